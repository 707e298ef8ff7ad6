// The control's form in this process: creation, its components and their looks, and the
// binding of every event to its routine.
#include "control/BrindleImpl1.h"
#include "control/HelperU.h"
#include "platform/core/Trace.h"
#include "platform/files/Files.h"
#include "platform/files/Folders.h"
#include "platform/jet/JetInstall.h"
#include "platform/registry/Registry.h"
#include "platform/ui/ScriptedUi.h"
#include "platform/widgets/DBGrid.h"
#include "platform/widgets/DBNavigator.h"
#include "platform/widgets/ListBox.h"
#include "platform/widgets/Panel.h"
#include "tests/control/ControlTestSupport.h"
#include "tests/support/TempHome.h"

#include <QAbstractButton>
#include <QAction>
#include <QComboBox>
#include <QCoreApplication>
#include <QProgressBar>
#include <QToolButton>
#include <QDir>
#include <QFile>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QSplitter>
#include <QTimer>
#include <QToolBar>
#include <gmock/gmock.h>
#include <gtest/gtest.h>

using namespace plat;
using ::testing::Contains;

namespace {

const QString kAppPathsKey = QStringLiteral("\\SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\App Paths\\BrindleCfg.exe");
const QString kExcelKey = QStringLiteral("\\Software\\Microsoft\\Jet\\4.0\\Engines\\Excel");

class FormTest : public ::testing::Test {
protected:
    void SetUp() override { InstallJetEngine({QStringLiteral("3.6")}, false); }

    static QString programFilesBrindle() { return GetProgramFilesDir() + QStringLiteral("/Brindle/"); }

    testsupport::TempHome home;
    ScopedUi ui;
};

// Creating one form is enough to fix the shared data and log folders, make the work folder on disk
// and set every flag, counter, timer and data link checked below.
TEST_F(FormTest, CreationPreparesFoldersDefaultsAndCommands) {
    const TBrindle form;
    // The data folder is the app-data folder plus "Vantor/". Both globals equal it exactly, and
    // the work folder is "BrTemp/" inside it, so each path keeps its trailing separator.
    const QString dataFolder = GetAppDataDir() + QStringLiteral("/Vantor/");
    EXPECT_EQ(gDataFolder, dataFolder);
    EXPECT_EQ(gLogFolder, dataFolder);
    EXPECT_EQ(form.WorkFolder, dataFolder + QStringLiteral("BrTemp/"));
    EXPECT_EQ(form.SettingsPath, form.WorkFolder);
    // Creation must create the work folder itself, not just compute its path.
    EXPECT_TRUE(DirectoryExists(form.WorkFolder));
    EXPECT_EQ(form.InstallFolder, programFilesBrindle());
    EXPECT_FALSE(form.bACT2005);
    EXPECT_FALSE(ACT2005Mode);
    EXPECT_FALSE(form.TornDown);
    EXPECT_FALSE(form.StartupPending);
    // PrevRecordType starts at -1 rather than 0, while dbIndex and iMode start at 0.
    EXPECT_EQ(form.PrevRecordType, -1);
    EXPECT_EQ(form.dbIndex, 0);
    EXPECT_EQ(form.iMode, 0);
    EXPECT_NE(form.Handle(), 0u);
    // No table is open right after creation, so every table-dependent button must start disabled.
    // The two buttons that open or create a database stay enabled.
    for (const QAbstractButton* needsTable : {form.FormViewBtn, form.SQLBtn, form.LinkDBBtn, form.SyncDBBtn,
                                              form.TransActionBtn, form.UpdateBtn, form.FormsBtn, form.ReportsBtn,
                                              form.MasterDetailBtn})
        EXPECT_FALSE(needsTable->isEnabled()) << needsTable->objectName().toStdString();
    EXPECT_TRUE(form.OpenDBBtn->isEnabled());
    EXPECT_TRUE(form.NewDBBtn->isEnabled());
    EXPECT_TRUE(form.Navigator2->isHidden());
    // Only EventTimer runs from creation. Timer1 (250 ms) and ShowTimer (2000 ms) are created with
    // their intervals set but stopped.
    EXPECT_FALSE(form.Timer1->isActive());
    EXPECT_FALSE(form.ShowTimer->isActive());
    EXPECT_TRUE(form.EventTimer->isActive());
    EXPECT_EQ(form.Timer1->interval(), 250);
    EXPECT_EQ(form.ShowTimer->interval(), 2000);
    EXPECT_EQ(form.EventTimer->interval(), 2000);
    // Both tables share the single database object, and the second table takes DataSource as its
    // master source.
    EXPECT_TRUE(form.KADTable->Database() == form.KADDatabase.get() && form.KADTable2->Database() == form.KADDatabase.get());
    EXPECT_EQ(form.KADTable2->MasterSource(), form.DataSource.get());
    EXPECT_EQ(form.KADDatabase->DatabaseType(), "Access");
    // The contact and note field lists own their items; the list of all field names does not.
    EXPECT_TRUE(form.ContactFields.OwnsObjects() && form.NoteFields.OwnsObjects());
    EXPECT_FALSE(form.AllACTFieldNames.OwnsObjects());
}

// Each case rebuilds the App Paths key and creates a fresh form, which reads the install folder at
// creation. The folder is taken only when the key holds it as a string and the folder contains
// OneMany2.bmp; otherwise the form falls back to Program Files plus "Brindle/".
TEST_F(FormTest, TheInstallFolderComesFromTheInstallersAppPath) {
    struct Case {
        const char* what;
        const char* folder;  // under the home; nullptr: no App Paths key
        bool withBitmap;
        bool asInteger;
        bool expectFolder;
    };
    // "inst/" already ends in a separator, so the expected value has exactly one. The integer 7
    // under Path is rejected even though the bitmap is present.
    const Case cases[] = {
        {"no key", nullptr, false, false, false},
        {"installed folder", "inst", true, false, true},
        {"installed folder with separator", "inst/", true, false, true},
        {"folder without the bitmap", "other", false, false, false},
        {"empty path", "", false, false, false},
        {"path stored as a number", "inst", true, true, false},
    };
    for (const Case& c : cases) {
        // Deleting the key first keeps one case's value from leaking into the next; the "no key"
        // case relies on this.
        TRegistry reg(HKEY_LOCAL_MACHINE);
        reg.DeleteKey(kAppPathsKey);
        QString folder;
        if (c.folder) {
            folder = home.file(QString::fromLatin1(c.folder));
            QDir().mkpath(folder);
            if (c.withBitmap)
                QFile(IncludeTrailingPathDelimiter(folder) + QStringLiteral("OneMany2.bmp")).open(QIODevice::WriteOnly);
            ASSERT_TRUE(reg.OpenKey(kAppPathsKey, true));
            // The empty-path case writes an empty string instead of the home folder that
            // home.file("") would give.
            c.asInteger ? reg.WriteInteger(QStringLiteral("Path"), 7)
                        : reg.WriteString(QStringLiteral("Path"), QString::fromLatin1(c.folder).isEmpty() ? QString() : folder);
        }
        const TBrindle form;
        EXPECT_EQ(form.InstallFolder, c.expectFolder ? IncludeTrailingPathDelimiter(folder) : programFilesBrindle()) << c.what;
    }
}

// At creation the form rewrites the Excel engine options. A mixed-types value other than "Text"
// becomes "Text", while lower-case "text" is kept as written. An existing row-guess value is set
// to 0, but the value is never created when absent.
TEST_F(FormTest, JetExcelOptionsAreCorrectedOnce) {
    struct Case {
        const char* what;
        std::optional<QString> mixedTypes;
        std::optional<int> guessRows;
        QString expectMixed;
        std::optional<int> expectRows;
    };
    // Example: "Majority Type" with 8 rows reads back as "Text" with 0. With nothing set, only
    // ImportMixedTypes appears, as "Text".
    const Case cases[] = {
        {"nothing set", std::nullopt, std::nullopt, "Text", std::nullopt},
        {"majority type", QStringLiteral("Majority Type"), 8, "Text", 0},
        {"text in lower case", QStringLiteral("text"), 0, "text", 0},
        {"rows only", QStringLiteral("Text"), 25, "Text", 0},
    };
    for (const Case& c : cases) {
        TRegistry reg(HKEY_LOCAL_MACHINE);
        reg.DeleteKey(kExcelKey);
        // Opening with create=true makes the empty key again after the delete, so the "nothing
        // set" case still has a key to read back.
        ASSERT_TRUE(reg.OpenKey(kExcelKey, true));
        if (c.mixedTypes)
            reg.WriteString(QStringLiteral("ImportMixedTypes"), *c.mixedTypes);
        if (c.guessRows)
            reg.WriteInteger(QStringLiteral("TypeGuessRows"), *c.guessRows);
        // The key is closed before the form opens it, so the form reads exactly the values written
        // above.
        reg.CloseKey();
        {
            // The braces destroy the form before the read-back, so the checks see what the
            // registry holds after the form is gone.
            TBrindle form;  // creation sets the options
            // A second call after creation has already corrected the values must still report
            // success.
            EXPECT_TRUE(form.SetJetExcelOptions());
        }
        ASSERT_TRUE(reg.OpenKeyReadOnly(kExcelKey));
        EXPECT_EQ(reg.ReadString(QStringLiteral("ImportMixedTypes")), c.expectMixed) << c.what;
        // The presence of TypeGuessRows must match the case: the value exists exactly when
        // expectRows is set.
        EXPECT_EQ(reg.ValueExists(QStringLiteral("TypeGuessRows")), c.expectRows.has_value()) << c.what;
        if (c.expectRows) {
            EXPECT_EQ(reg.ReadInteger(QStringLiteral("TypeGuessRows")), *c.expectRows) << c.what;
        }
    }
}

// Two controls in one process share the work folder but each has its own window handle. A caption
// of "finis" tears a control down, but only that control's own StartupPending flag can hold the
// teardown back.
TEST_F(FormTest, ControlsShareTheFoldersButGuardThemselves) {
    TBrindle first;
    TBrindle second;
    EXPECT_EQ(first.WorkFolder, second.WorkFolder);
    EXPECT_NE(first.Handle(), second.Handle());
    // The flag is set on the first control only, so it must not shield the second.
    first.StartupPending = true;  // the first control's start-up is waiting
    EXPECT_EQ(second.Set_Caption(QStringLiteral("finis")), S_OK);
    EXPECT_TRUE(second.TornDown);
    EXPECT_FALSE(first.TornDown);
    EXPECT_EQ(first.Set_Caption(QStringLiteral("finis")), S_OK);
    // Set_Caption still returns S_OK when the teardown is skipped.
    EXPECT_FALSE(first.TornDown);  // dropped while its own start-up is pending
}

// DestroyEvent must finish without an event sink attached: it marks the control torn down and
// disables the form.
TEST_F(FormTest, TearDownWithoutASinkStillRuns) {
    TBrindle form;
    ASSERT_EQ(form.EventSink(), nullptr);
    form.DestroyEvent();
    EXPECT_TRUE(form.TornDown);
    EXPECT_FALSE(form.isEnabled());
}

// ---- the form's components ----------------------------------------------------------------

QString captionOf(const QObject* o) {
    // Buttons and labels give their text, and TPanel gives Caption(). Any other widget yields an
    // empty string, so table rows for such widgets must have an empty caption.
    if (const auto* b = qobject_cast<const QAbstractButton*>(o))
        return b->text();
    if (const auto* l = qobject_cast<const QLabel*>(o))
        return l->text();
    if (const auto* p = qobject_cast<const TPanel*>(o))
        return p->Caption();
    return QString();
}

// Every row is looked up by object name. The tooltip and caption must match exactly, so the
// trailing space in "Update Records " is part of the expected hint.
TEST_F(FormTest, ComponentsCarryTheirNamesHintsAndCaptions) {
    const TBrindle form;
    struct Row {
        const char* name;
        const char* hint;
        const char* caption;
    };
    // An empty hint means no tooltip at all, and an empty caption also covers widgets that
    // captionOf cannot read.
    const Row rows[] = {
        {"OpenDBBtn", "Select a database (i.e Access *.mdb)", ""},
        {"TableList", "Select the active Table for this database", ""},
        {"NewDBBtn", "Create new Database or Table", ""},
        {"FormViewBtn", "View/Edit Record in Form View", ""},
        {"SQLBtn", "Define SQL Command for this table", "SQL"},
        {"LinkDBBtn", "Define Master-Detail link relationship between ACT and Access", ""},
        {"UpdateBtn", "Update Records ", ""},
        {"SyncDBBtn", "Data exchange wizard", ""},
        {"FormsBtn", "Forms", ""},
        {"ReportsBtn", "Reports", ""},
        {"panCounter", "Record position", "0"},
        {"TransActionBtn", "Append Current ACT data as new record to this table", ""},
        {"HelpBtn", "Help", ""},
        {"ModeBtn", "Act<-Access Mode", ""},
        {"ProgressLbl", "", "..."},
        {"SearchLbl", "", "Search:"},
        {"edSearch", "Search the selected field", ""},
        {"chkIncremental", "Search incrementally -partial match", "Incremental"},
        {"DetailListLbl", "", "Detail:"},
        {"DetailList", "Select a \"Detail\" Table for the Master Table", ""},
        {"MasterDetailBtn", "Define Master->Detail Relationship", ""},
    };
    for (const Row& r : rows) {
        const auto* w = form.findChild<QWidget*>(QLatin1String(r.name));
        // ASSERT stops the test at the first missing widget, because the following lines would
        // dereference null.
        ASSERT_NE(w, nullptr) << r.name;
        EXPECT_EQ(w->toolTip(), QLatin1String(r.hint)) << r.name;
        EXPECT_EQ(captionOf(w), QLatin1String(r.caption)) << r.name;
    }
    // For these components only their existence under their object names is checked; their text is
    // not.
    for (const char* name : {"ToolBar", "StatusToolbar", "ProgressBar1", "AbortBtn", "StatusLbl", "GridSplitter", "Grid1",
                             "Grid2", "StatusPanel", "SearchBtn", "Navigator", "Navigator2", "DBList", "ACTMasterBtn",
                             "MasterFilterBtn"})
        EXPECT_NE(form.findChild<QWidget*>(QLatin1String(name)), nullptr) << name;
    // The timers are QTimer children, not widgets, so they need a separate lookup.
    for (const char* name : {"Timer1", "ShowTimer", "EventTimer"})
        EXPECT_NE(form.findChild<QTimer*>(QLatin1String(name)), nullptr) << name;
}

// isVisible() is true only for widgets whose window is shown, so the form is sized and shown
// before any geometry or visibility check.
TEST_F(FormTest, ArrangementAndWhatShowsAtFirst) {
    TBrindle form;
    form.resize(800, 500);
    form.show();
    // Fixed sizes: toolbar 28 high, status panel 26 high, table list 158 wide, record counter 75
    // wide, splitter handle 3.
    EXPECT_EQ(form.ToolBar->height(), 28);
    EXPECT_EQ(form.StatusPanel->height(), 26);
    EXPECT_EQ(form.TableList->width(), 158);
    EXPECT_EQ(form.panCounter->width(), 75);
    EXPECT_EQ(form.GridSplitter->handleWidth(), 3);
    // The checks require this vertical order: toolbar above the splitter, splitter above the
    // status panel.
    EXPECT_LT(form.ToolBar->y(), form.GridSplitter->y());
    EXPECT_LT(form.GridSplitter->y(), form.StatusPanel->y());
    // Grid2, the detail grid, sits before Grid1 in the splitter and starts hidden, as the loop
    // below checks.
    EXPECT_EQ(form.GridSplitter->widget(0), form.Grid2);
    EXPECT_EQ(form.GridSplitter->widget(1), form.Grid1);
    for (const QWidget* hidden : std::initializer_list<const QWidget*>{form.StatusToolbar, form.Grid2, form.DetailList, form.DBList,
                                                                 form.ACTMasterBtn, form.MasterFilterBtn, form.ProgressBar1})
        EXPECT_FALSE(hidden->isVisible()) << hidden->objectName().toStdString();
    for (const QWidget* shown : std::initializer_list<const QWidget*>{form.ToolBar, form.Grid1, form.StatusPanel, form.Navigator})
        EXPECT_TRUE(shown->isVisible()) << shown->objectName().toStdString();
}

// Builds one string per action, "-" for a separator and "objectName=text" otherwise. A comparison
// of these lists therefore checks order, separators, names and captions all at once.
QStringList itemsOf(const QMenu* menu) {
    QStringList items;
    for (const QAction* a : menu->actions())
        items << (a->isSeparator() ? QStringLiteral("-") : a->objectName() + '=' + a->text());
    return items;
}

// The Grid1 menu holds Options2 ("Options") as a submenu, whose own four items are checked
// separately.
TEST_F(FormTest, ContextMenusHoldTheirItemsInOrder) {
    const TBrindle form;
    EXPECT_EQ(itemsOf(form.Grid1Menu),
              QStringList({"FormView1=Form View", "-", "Lookupselectedrecords1=Lookup Selected Records",
                           "LookupALLRecords1=Lookup ALL Records", "-", "LinkACTFields=Link Selected Column to ACT!",
                           "ClearLinksShowAllrecords1=Clear Links (Show All Records)", "HideMenuItem=Hide Selected Column",
                           "ProtectselectedColumn1=Protect selected Column", "-", "RefreshDatabase1=Refresh Database",
                           "RestoreDefaults1=Restore Layout Defaults", "-", "Export1=Export",
                           "CopytoClipboard1=Copy to Clipboard", "-", "BlankFields1=Select \"Blank\" Fields", "-",
                           "Options2=Options", "-", "DefineQueryParams2=Define Query Params",
                           "UnlinkthisDatabase1=Unlink this Database", "LockDB1=Lock DB"}));
    EXPECT_EQ(itemsOf(form.Options2), QStringList({"FieldProperties1=Field Properties", "Options=Grid Options",
                                                   "GridColors1=Grid Colors", "Options1=System Options"}));
    EXPECT_EQ(itemsOf(form.Tablemenu),
              QStringList({"OpenDB1=Open DB", "Launch1=Launch Host Application", "Delete=Delete this Table", "-",
                           "LinkExternalTable1=Link External Table", "-", "DefineQueryParams1=Define Query Params"}));
    EXPECT_EQ(itemsOf(form.Grid2Menu),
              QStringList({"DefineLink1=Define Link", "-", "HideGrid2Column=Hide",
                           "RestoreGrid2Defaults=Restore Layout Defaults", "-", "GridOptions1=Grid Options"}));
    // With a custom context-menu policy, Qt emits customContextMenuRequested instead of showing a
    // default menu. The grid and table list depend on this to open their menus.
    EXPECT_EQ(form.Grid1->contextMenuPolicy(), Qt::CustomContextMenu);
    EXPECT_EQ(form.TableList->contextMenuPolicy(), Qt::CustomContextMenu);
}

// ---- bindings -------------------------------------------------------------------------------

// The form's events and their routines, as the form's design gives them.
const QStringList kDesignedBindings{
    "Brindle|key down|ActiveFormKeyDown",
    "OpenDBBtn|click|OpenDBBtnClick",
    "TableList|change|TableListChange",
    "TableList|draw item|TableListDrawItem",
    "TableList|mouse down|TableListMouseDown",
    "NewDBBtn|click|NewDBBtnClick",
    "FormViewBtn|click|FormView1Click",
    "SQLBtn|click|SQLBtnClick",
    "LinkDBBtn|click|LinkDBBtnClick",
    "UpdateBtn|click|UpdateBtnClick",
    "SyncDBBtn|click|SyncDBBtnClick",
    "FormsBtn|click|FormsBtnClick",
    "ReportsBtn|click|ReportsBtnClick",
    "TransActionBtn|click|TransActionBtnClick",
    "Navigator|insert click|NavigatorInsertClick",
    "Navigator|refresh click|NavigatorRefreshClick",
    "HelpBtn|click|HelpBtnClick",
    "ModeBtn|click|ModeBtnClick",
    "ACTMasterBtn|click|ModeBtnClick",
    "DBPanel|double click|OpenDBBtnClick",
    "AbortBtn|click|AbortBtnClick",
    "SearchBtn|click|SearchBtnClick",
    "edSearch|change|edSearchChange",
    "DetailList|change|DetailListChange",
    "DetailList|click|DetailListClick",
    "MasterDetailBtn|click|MasterDetailBtnClick",
    "Navigator2|refresh click|NavigatorRefreshClick",
    "Grid1|cell click|Grid1CellClick",
    "Grid1|column enter|Grid1ColEnter",
    "Grid1|draw data cell|Grid1DrawDataCell",
    "Grid1|draw column cell|Grid1DrawColumnCell",
    "Grid1|double click|Grid1DblClick",
    "Grid1|enter|Grid1Enter",
    "Grid1|key down|Grid1KeyDown",
    "Grid1|mouse down|Grid1MouseDown",
    "Grid1|title click|Grid1TitleClick",
    "Grid1|show editor|Grid1ShowEditor",
    "Grid1|title button click|Grid1TitleBtnClick",
    "Grid1|apply cell attribute|Grid1ApplyCellAttribute",
    "Grid1|calc title|Grid1CalcTitleAttributes",
    "Grid2|cell click|Grid2CellClick",
    "Grid2|column enter|Grid2ColEnter",
    "Grid2|draw data cell|Grid2DrawDataCell",
    "Grid2|draw column cell|Grid1DrawColumnCell",
    "Grid2|enter|Grid2Enter",
    "Grid2|key down|Grid1KeyDown",
    "Grid2|mouse down|Grid2MouseDown",
    "Grid2|title click|Grid2TitleClick",
    "Grid2|calc title|Grid2CalcTitleAttributes",
    "KADTable|before open|KADTableBeforeOpen",
    "KADTable|after open|KADTableAfterOpen",
    "KADTable|before close|KADTableBeforeClose",
    "KADTable|after close|KADTableAfterClose",
    "KADTable|before insert|KADTableBeforeInsert",
    "KADTable|after insert|KADTableAfterInsert",
    "KADTable|new record|KADTableNewRecord",
    "KADTable|after post|KADTableAfterPost",
    "KADTable|after scroll|KADTableAfterScroll",
    "KADTable2|after open|KADTable2AfterOpen",
    "KADTable2|before close|KADTable2BeforeClose",
    "KADTable2|after close|KADTable2AfterClose",
    "KADDatabase|after connect|KADDatabaseAfterConnect",
    "DataSource|data change|DataSourceDataChange",
    "Timer1|timer|Timer1Timer",
    "ShowTimer|timer|ShowTimerTimer",
    "EventTimer|timer|EventTimerTimer",
    "Grid1Menu|popup|Grid1MenuPopup",
    "FormView1|click|FormView1Click",
    "Lookupselectedrecords1|click|Lookupselectedrecords1Click",
    "LookupALLRecords1|click|LookupALLRecords1Click",
    "LinkACTFields|click|LinkACTFieldsClick",
    "ClearLinksShowAllrecords1|click|ClearLinksShowAllrecords1Click",
    "HideMenuItem|click|HideMenuItemClick",
    "ProtectselectedColumn1|click|ProtectselectedColumn1Click",
    "RefreshDatabase1|click|RefreshDatabase1Click",
    "RestoreDefaults1|click|RestoreDefaults1Click",
    "Export1|click|Export1Click",
    "CopytoClipboard1|click|CopytoClipboard1Click",
    "BlankFields1|click|BlankFields1Click",
    "FieldProperties1|click|FieldProperties1Click",
    "Options|click|OptionsClick",
    "GridColors1|click|GridColors1Click",
    "Options1|click|Options1Click",
    "DefineQueryParams2|click|DefineQueryParams1Click",
    "UnlinkthisDatabase1|click|UnlinkthisDatabase1Click",
    "LockDB1|click|LockDB1Click",
    "Tablemenu|popup|TablemenuPopup",
    "OpenDB1|click|OpenDBBtnClick",
    "Launch1|click|Launch1Click",
    "Delete|click|DeleteClick",
    "LinkExternalTable1|click|LinkExternalTable1Click",
    "DefineQueryParams1|click|DefineQueryParams1Click",
    "Grid2Menu|popup|Grid2MenuPopup",
    "DefineLink1|click|DefineLink1Click",
    "HideGrid2Column|click|HideGrid2ColumnClick",
    "RestoreGrid2Defaults|click|RestoreGrid2DefaultsClick",
    "GridOptions1|click|GridOptions1Click",
};

// Formats a binding as "component|event|routine", the same form as kDesignedBindings, so both can
// be compared as plain strings. For example, a Grid2 key-down binding gives "Grid2|key
// down|Grid1KeyDown".
QString rowOf(const TBrindle::TBinding& b) {
    return QStringLiteral("%1|%2|%3").arg(QLatin1String(b.Component), QLatin1String(b.Event), QLatin1String(b.Routine));
}

// Both lists are sorted before comparing, so the order of Bindings() does not matter. A missing,
// extra or duplicated entry still fails the test.
TEST_F(FormTest, TheBindingTableIsTheFormsDesign) {
    QStringList made;
    for (const TBrindle::TBinding& b : TBrindle::Bindings())
        made << rowOf(b);
    QStringList designed = kDesignedBindings;
    made.sort();
    designed.sort();
    EXPECT_EQ(made, designed);
}

// Raises the event of a binding the way its component raises it.
void fire(TBrindle& form, const TBrindle::TBinding& b) {
    const QString event = QLatin1String(b.Event);
    const QString name = QLatin1String(b.Component);
    // The two tables have no object-name lookup here. Each event name maps to the table's
    // notify-event member, which is called with the table itself. An unknown name makes map::at
    // throw std::out_of_range.
    if (name == "KADTable" || name == "KADTable2") {
        db::TKADaoTable& t = name == "KADTable" ? *form.KADTable : *form.KADTable2;
        const std::map<QString, db::TDataSet::TDataSetNotifyEvent*> events{
            {"before open", &t.BeforeOpen},     {"after open", &t.AfterOpen},     {"before close", &t.BeforeClose},
            {"after close", &t.AfterClose},     {"before insert", &t.BeforeInsert}, {"after insert", &t.AfterInsert},
            {"new record", &t.OnNewRecord},     {"after post", &t.AfterPost},     {"after scroll", &t.AfterScroll}};
        (*events.at(event))(t);
        return;
    }
    // The database and data source handlers are called directly on the form's own objects; the
    // data-change call passes no field.
    if (name == "KADDatabase")
        return form.KADDatabase->OnAfterConnect(*form.KADDatabase);
    if (name == "DataSource")
        return form.DataSource->OnDataChange(*form.DataSource, nullptr);
    // The form's key-down binding is raised by sending an F5 key press to the form synchronously.
    if (name == "Brindle") {
        QKeyEvent key(QEvent::KeyPress, Qt::Key_F5, Qt::NoModifier);
        QCoreApplication::sendEvent(&form, &key);
        return;
    }
    QObject* component = form.findChild<QObject*>(name);
    // An ASSERT in a void helper only returns from fire. The caller's Contains check then reports
    // the binding.
    ASSERT_NE(component, nullptr) << b.Component;
    // The grid signals take some arguments by reference, so key, allow, font and the colours are
    // locals that the handlers may change.
    if (auto* grid = qobject_cast<TDBGrid*>(component)) {
        int key = Qt::Key_A;
        bool allow = true;
        QFont font;
        QColor back, fore;
        if (event == "cell click") emit grid->CellClick(0);
        else if (event == "column enter") emit grid->ColEnter();
        else if (event == "draw data cell") emit grid->DrawDataCell(nullptr, QRect(), nullptr, 0);
        else if (event == "draw column cell") emit grid->DrawColumnCell(nullptr, QRect(), 0, nullptr, 0);
        else if (event == "double click") emit grid->DblClick();
        else if (event == "enter") emit grid->Enter();
        else if (event == "key down") emit grid->KeyDown(key, Qt::NoModifier);
        else if (event == "mouse down") emit grid->MouseDown(Qt::LeftButton, Qt::NoModifier, 1, 1);
        else if (event == "title click") emit grid->TitleClick(0);
        else if (event == "show editor") emit grid->ShowEditor(allow);
        else if (event == "title button click") emit grid->TitleBtnClick(0, nullptr);
        else if (event == "apply cell attribute") emit grid->ApplyCellAttribute(nullptr, font, back, fore, 0);
        else if (event == "calc title") { QString caption; emit grid->CalcTitleAttributes(0, nullptr, caption, font, fore); }
        else FAIL() << "no way to raise " << b.Event;
    } else if (auto* navigator = qobject_cast<TDBNavigator*>(component)) {
        // Any navigator event other than "insert click" presses the refresh button.
        navigator->BtnClick(event == "insert click" ? nbInsert : nbRefresh);
    } else if (auto* box = qobject_cast<TMYComboBox*>(component); box && event != "change") {
        event == "draw item" ? emit box->DrawItem(0, nullptr, QRect(), 0)
                             : emit box->MouseDown(Qt::LeftButton, Qt::NoModifier, 1, 1);
    } else if (auto* combo = qobject_cast<QComboBox*>(component)) {
        emit combo->activated(0);
    } else if (auto* button = qobject_cast<QAbstractButton*>(component)) {
        // The button is enabled first, because click() does nothing on a disabled button, and most
        // toolbar buttons start disabled.
        button->setEnabled(true);
        button->click();
    } else if (auto* action = qobject_cast<QAction*>(component)) {
        action->trigger();
    } else if (auto* edit = qobject_cast<QLineEdit*>(component)) {
        // Setting new text makes the line edit emit its change signal; the text differs from the
        // edit's empty start.
        edit->setText(QStringLiteral("typed"));
    } else if (auto* panel = qobject_cast<TPanel*>(component)) {
        emit panel->DblClick();
    } else if (auto* menu = qobject_cast<QMenu*>(component)) {
        // aboutToShow is what a popup binding listens for, so emitting it raises the popup event
        // without opening the menu.
        emit menu->aboutToShow();
    } else if (auto* timer = qobject_cast<QTimer*>(component)) {
        // timeout is a private QTimer signal, so it is invoked through the meta-object. This runs
        // the connected routine at once, whether or not the timer is active.
        QMetaObject::invokeMethod(timer, "timeout");
    } else {
        FAIL() << "no way to raise " << b.Component << " " << b.Event;
    }
}

// Each binding is fired in turn, and the routine names recorded by the static RoutineObserver hook
// are collected. Contains is used because one event may enter more than one routine.
TEST_F(FormTest, EveryEventReachesItsRoutine) {
    TBrindle form;
    QStringList entered;
    // The hook is static and shared by every form, so it captures a list local to this test.
    TBrindle::RoutineObserver = [&entered](const char* routine) { entered << QLatin1String(routine); };
    for (const TBrindle::TBinding& b : TBrindle::Bindings()) {
        entered.clear();
        fire(form, b);
        EXPECT_THAT(entered, Contains(QLatin1String(b.Routine))) << rowOf(b).toStdString();
    }
    // The hook is reset because it captures a local that dies with this test. A form in a later
    // test would otherwise call into a dangling reference.
    TBrindle::RoutineObserver = nullptr;
}

}  // namespace
