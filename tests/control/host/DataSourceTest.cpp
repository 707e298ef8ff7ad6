// Choosing the linked database: what the Data Source Selection dialog takes at OK (kinds,
// file types, the recently used lists), the lists kept in the settings INI, the choice of a
// database that the record follows at once, the hand-over of a known database, and opening
// the linked file on the desktop.
#include "tests/control/host/HostFixture.h"
#include "tests/control/host/LinkedTables.h"

#include "control/BrindleLinks.h"
#include "datasources/DataSrcU.h"
#include "control/MasterDetailU.h"
#include "datasources/INIFiles_X.h"
#include "platform/files/Files.h"
#include "platform/inifiles/IniFiles.h"
#include "platform/inifiles/Profile.h"
#include "platform/jet/Dao.h"
#include "platform/widgets/ListBox.h"
#include "platform/widgets/Panel.h"

#include <QCheckBox>
#include <QComboBox>
#include <QFile>
#include <QPushButton>
#include <QRadioButton>
#include <QScopeGuard>
#include <QTimer>
#include <QToolButton>


using namespace plat;
using namespace hosttest;
using tablestest::MakeDatabase;

namespace {

// The caption text that MoveTo sets after changing the current contact; Running sends it with a
// reload marker appended.
const QString kNotice = QStringLiteral("ACT2005:ContactChanged:, $$Brindle$$");

// Returns the texts of a combo box in list order, so tests can check how OK reorders a recently
// used list.
QStringList Items(const QComboBox* box) {
    QStringList items;
    for (int i = 0; i < box->count(); ++i)
        items << box->itemText(i);
    return items;
}

// The texts of the message boxes shown.
QStringList Messages(const ScriptedUi& ui) {
    // Keeps only the message box calls; dialogs, file choosers and shell opens are dropped, so a
    // test can count the reasons shown.
    QStringList texts;
    for (const UiCall& call : ui.Calls())
        if (call.Kind == UiCallKind::MessageBox)
            texts << call.Text;
    return texts;
}

// The folder is created first because QFile does not create missing directories. The ASSERT leaves
// only this helper, so the calling test carries on after a failed open.
void WriteFile(const QString& path, const QByteArray& bytes) {
    ForceDirectories(ExtractFilePath(path));
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(bytes);
}

// Gives the section as "key=value" lines in file order, so a test compares both the values and
// their key numbering.
QStringList SectionLines(const QString& ini, const QString& section) {
    return TIniFile(ini).ReadSectionValues(section);
}

// Each helper works on the single form returned by Form(); Running must come first in tests that
// move between contacts.
class DataSource : public HostFixture {
protected:
    // ACT! 2005 with Ann O'Brien in view and a running control.
    TBrindle& Running() {
        StartAct(act::Generation::Act2005);
        session_->SetCurrentId(act::ViewType::Contact, ann_);
        Pump();
        StartControl();
        TBrindle& f = Form();
        // Stopping the timer means only the captions the test sets drive the control between its
        // steps.
        f.Timer1->stop();
        f.Set_Caption(kNotice + QStringLiteral(", $$RELOAD$$"));  // the control's tab in front
        // Lets the reaction to the caption run before the form is handed back.
        Pump();
        return f;
    }

    // A database of this engine with customers of Ann and Bob.
    QString Customers(const QString& name) {
        const QString file = home_.file("data/" + name);
        ForceDirectories(ExtractFilePath(file));
        // Rows 1 and 3 share a name, so a link by name gives two rows for one contact and one row
        // for the other.
        MakeDatabase(file,
                     {"CREATE TABLE Customers (ID LONG, Name TEXT(50))",
                      "INSERT INTO Customers VALUES (1, 'Ann O''Brien')", "INSERT INTO Customers VALUES (2, 'Bob Smith')",
                      "INSERT INTO Customers VALUES (3, 'Ann O''Brien')"},
                     {}, QString());
        return file;
    }

    // The link pair that lets the table follow the contact's name.
    static void LinkByName(TBrindle& f, const QString& settingsKey, const QString& column) {
        // The file name joins the settings path, the key, the host table name and the link
        // extension. The key must be the one the form uses for the linked table, for example
        // "peoplecsv" for the people#csv table.
        WriteFile(f.SettingsPath + settingsKey + f.ACTTableName + f.LinkExt, ("Contact -> " + column).toUtf8());
    }

    // ACT! moves to the contact and the plug-in tells the control.
    void MoveTo(TBrindle& f, const QString& id) {
        // The id is set before the caption, so the control reads the new contact when it handles
        // the notice.
        session_->SetCurrentId(act::ViewType::Contact, id);
        f.Set_Caption(kNotice);
        Pump();
    }

    // Walks the whole table from First, so the cursor is left at the end.
    static QStringList Column(db::TKADaoTable& table, const QString& field) {
        QStringList values;
        for (table.First(); !table.Eof(); table.Next())
            values << table.FieldByName(field).AsString();
        return values;
    }
};

// ---- the dialog at OK ------------------------------------------------------------------------

TEST_F(DataSource, OkTakesAFileOnlyWhenItCanBeLinked) {
    // Files the engine made are taken by their content. That is why "Own.dat" is accepted, while
    // "notes.dat" below is refused.
    Customers("Sales.mdb");
    Customers("Own.accdb");  // made by this engine: it opens
    Customers("Own.dat");
    // A file with an .accdb name whose content this engine does not open. The reason expected
    // below is the one for that format.
    WriteFile(home_.file("data/Office.accdb"), QByteArray("\0\1\0\0Standard ACE DB\0", 20) + QByteArray(2000, '\0'));
    WriteFile(home_.file("data/people.csv"), "Name\r\nAnn\r\n");
    WriteFile(home_.file("data/page.html"), "<html><table><tr><td>x</td></tr></table></html>");
    // Empty files are still taken by extension alone; the upper-case ".XLS" maps to the same type.
    WriteFile(home_.file("data/Book.XLS"), "");
    WriteFile(home_.file("data/old.wk3"), "");
    WriteFile(home_.file("data/Link.udl"), "[oledb]\r\nProvider=SQLOLEDB.1\r\n");
    WriteFile(home_.file("data/notes.dat"), QByteArray(3000, 'x'));
    const struct {
        const char* File;
        const char* Type;     // empty: refused
        const char* Message;  // the start of the reason shown
    } cases[] = {
        {"Sales.mdb", "Access", ""},
        {"Own.accdb", "Access", ""},
        {"Own.dat", "Access", ""},
        {"people.csv", "Text", ""},
        {"page.html", "HTML Import", ""},
        {"Book.XLS", "Excel 8.0", ""},
        {"old.wk3", "Lotus WK4", ""},
        {"Office.accdb", "", "Access 2007 files (*.accdb) are not a format this database engine reads:\r\n"},
        {"notes.dat", "", "This file is not a database that can be linked:\r\n"},
        {"Link.udl", "", "A data link file (*.udl) names a connection"},
        {"Gone.mdb", "", "The file does not exist:\r\n"},
        {"", "", "Select a database file first."},
    };
    // A path that is never checked; only its place in the list shows whether OK moved the choice
    // to the front.
    const QString kept = home_.file("data/Kept.mdb");
    for (const auto& c : cases) {
        SCOPED_TRACE(c.File);
        ScopedUi ui;
        TDataSrcDlg dlg;
        // The preset folder lets a refusal be seen leaving DbPath as it was.
        dlg.DbPath = home_.file("before/");
        // An empty name leaves the list entry empty; that case must report that no file was
        // selected.
        const QString file = *c.File ? home_.file(QStringLiteral("data/") + c.File) : QString();
        dlg.DatabaseFN->addItems({kept, file});
        dlg.DatabaseFN->setCurrentIndex(1);
        dlg.FileRad->setChecked(true);

        // A case is expected to be taken exactly when it names a type.
        const bool taken = *c.Type != 0;
        EXPECT_EQ(dlg.OKBtnClick(), taken);
        const QStringList shown = Messages(ui);
        if (taken) {
            EXPECT_TRUE(shown.isEmpty()) << shown.value(0).toStdString();
            EXPECT_EQ(dlg.DbType, c.Type);
            EXPECT_EQ(dlg.DbPath, file);
            EXPECT_EQ(Items(dlg.DatabaseFN), QStringList({file, kept})) << "the choice goes first";
        } else {
            // A refusal shows one reason, leaves DbPath alone and keeps the list order.
            ASSERT_EQ(shown.size(), 1);
            EXPECT_TRUE(shown[0].startsWith(c.Message)) << shown[0].toStdString();
            EXPECT_EQ(dlg.DbPath, home_.file("before/"));
            EXPECT_EQ(Items(dlg.DatabaseFN), QStringList({kept, file}));
        }
    }
}

// The file kind is chosen, yet the site and server lists still move their current text to the
// front. The DSN list has no selection and stays unchanged.
TEST_F(DataSource, OkKeepsEachChoiceFirstInItsList) {
    const QString mdb = Customers("Sales.mdb");
    const struct {
        const char* Name;
        QStringList Sites;
        QString SiteText;
        QStringList After;
    } cases[] = {
        {"already first", {"http://a", "http://b"}, "http://a", {"http://a", "http://b"}},
        {"further down", {"http://a", "http://b"}, "http://b", {"http://b", "http://a"}},
        {"typed, not listed", {"http://a"}, "http://new", {"http://new", "http://a"}},
        {"nothing", {"http://a"}, "", {"http://a"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Name);
        TDataSrcDlg dlg;
        dlg.DatabaseFN->addItem(mdb);
        dlg.SQLDatabases->addItems({"\\\\srv|one", "\\\\srv|two"});
        dlg.SQLDatabases->setCurrentIndex(1);
        dlg.OtherDatasources->addItems({"Sales DSN"});
        // With no current item, DsnName ends empty and the DSN list keeps its order.
        dlg.OtherDatasources->setCurrentIndex(-1);
        dlg.SharePointSites->addItems(c.Sites);
        dlg.SharePointSites->setEditText(c.SiteText);
        // A remembered site checks that OK clears it when the chosen kind is not a site.
        dlg.SPSite = "http://remembered";
        dlg.FileRad->setChecked(true);

        ASSERT_TRUE(dlg.OKBtnClick());
        EXPECT_EQ(Items(dlg.SharePointSites), c.After);
        EXPECT_EQ(Items(dlg.SQLDatabases), QStringList({"\\\\srv|two", "\\\\srv|one"}));
        EXPECT_EQ(dlg.SqlCon, "\\\\srv|two");
        EXPECT_EQ(dlg.DsnName, "");
        EXPECT_EQ(Items(dlg.OtherDatasources), QStringList({"Sales DSN"}));
        EXPECT_EQ(dlg.SPSite, "") << "the site is kept only for a SharePoint source";
    }
}

// Index 1 is the server kind and 3 the folder kind; neither can be linked here.
TEST_F(DataSource, KindsThatCannotBeLinkedKeepTheDialogOpen) {
    const struct {
        int SourceIndex;
        const char* Message;
    } cases[] = {
        {1, "Select a SQL Server and a database first."},  // after the connection dialog was cancelled
        {3, "Outlook/Exchange folders are not available on this platform."},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.SourceIndex);
        ScopedUi ui;
        TDataSrcDlg dlg;
        dlg.SourceIndex = c.SourceIndex;
        dlg.SPSite = "http://site";
        // The answer clicks OK inside the modal loop. The refusal keeps the dialog visible, so the
        // returned result is not OK and ShowModal reports mrCancel.
        ui.AnswerDialog([](QDialog& d) {
            auto& dlg = dynamic_cast<TDataSrcDlg&>(d);
            dlg.OKBtn->click();
            EXPECT_TRUE(dlg.isVisible()) << "still open";
            return dlg.result();
        });
        EXPECT_EQ(Ui().ShowModal(dlg), mrCancel);
        EXPECT_EQ(Messages(ui), QStringList({c.Message}));
        // The refusal comes before any field is written, so the preset site survives.
        EXPECT_EQ(dlg.SPSite, "http://site");
        EXPECT_FALSE(dlg.MasterDB->Connected());
    }
    // Their buttons say the same; the SharePoint button does nothing; the SQL Server button
    // opens the connection dialog, whose Cancel changes nothing.
    ScopedUi ui;
    TDataSrcDlg dlg;
    // All three buttons are enabled first so their clicks are not ignored. Only the folder button
    // adds a message.
    for (QToolButton* button : {dlg.ConnectBtn, dlg.OutlookBtn, dlg.SharePointBtn}) {
        button->setEnabled(true);
        button->click();
    }
    EXPECT_EQ(Messages(ui), QStringList({"Outlook/Exchange folders are not available on this platform."}));
    ASSERT_FALSE(ui.Calls().isEmpty());
    // The first recorded call is the connection dialog opened by the server button.
    EXPECT_EQ(ui.Calls()[0].DialogClass, "TOpenSQLServerForm");
    EXPECT_FALSE(dlg.MasterDB->Connected());
}

TEST_F(DataSource, AnOdbcSourceIsChosenAndOpenedOrTheEngineSaysWhy) {
    ScopedUi ui;
    TDataSrcDlg dlg;
    dlg.OtherDatasourcesRad->setChecked(true);
    // No source named: the chooser lists the machine's sources; giving it up keeps the dialog.
    EXPECT_FALSE(dlg.OKBtnClick());
    ASSERT_EQ(ui.Calls().size(), 1);
    EXPECT_EQ(ui.Calls()[0].DialogClass, "TOdbcSourceChooser");

    // A source that does not open: the engine's reason, without the stored password.
    TIniFile_X().WriteString("Nowhere", "UP", "s3cret");
    dlg.OtherDatasources->addItem("Nowhere");
    dlg.OtherDatasources->setCurrentIndex(0);
    dlg.OKBtn->click();
    EXPECT_NE(dlg.result(), mrOk);
    const QStringList shown = Messages(ui);
    ASSERT_EQ(shown.size(), 1);
    EXPECT_TRUE(shown[0].contains("Nowhere")) << shown[0].toStdString();
    EXPECT_FALSE(shown[0].contains("s3cret")) << shown[0].toStdString();
    // The database object keeps the type and name it tried, but it stays unconnected.
    EXPECT_EQ(dlg.MasterDB->DatabaseType(), "ODBC");
    EXPECT_EQ(dlg.MasterDB->Database(), "Nowhere");
    EXPECT_FALSE(dlg.MasterDB->Connected());
}

TEST_F(DataSource, ShowingPresetsTheKindTheProfileAndTheSite) {
    // Pointers to members map each SourceIndex to the radio button that must be checked and the
    // only list that must be enabled.
    const struct {
        int SourceIndex;
        QRadioButton* TDataSrcDlg::* Checked;
        QComboBox* TDataSrcDlg::* Enabled;
    } cases[] = {
        {0, &TDataSrcDlg::FileRad, &TDataSrcDlg::DatabaseFN},
        {1, &TDataSrcDlg::SQLServerRad, &TDataSrcDlg::SQLDatabases},
        {2, &TDataSrcDlg::OtherDatasourcesRad, &TDataSrcDlg::OtherDatasources},
        {3, &TDataSrcDlg::OutlookRad, &TDataSrcDlg::OutlookProfiles},
        {4, &TDataSrcDlg::SharePointRad, &TDataSrcDlg::SharePointSites},
        {7, &TDataSrcDlg::FileRad, &TDataSrcDlg::DatabaseFN},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.SourceIndex);
        TDataSrcDlg dlg;
        dlg.SourceIndex = c.SourceIndex;
        dlg.OutlookProfiles->addItems({"Work", "Home"});
        dlg.OutlookProfile = "Home";
        dlg.SharePointSites->addItems({"http://a"});
        dlg.SPSite = "http://elsewhere";
        dlg.FormShow();
        EXPECT_TRUE((dlg.*c.Checked)->isChecked());
        for (QComboBox* list : {dlg.DatabaseFN, dlg.SQLDatabases, dlg.OtherDatasources, dlg.OutlookProfiles, dlg.SharePointSites})
            EXPECT_EQ(list->isEnabled(), list == dlg.*c.Enabled) << list->objectName().toStdString();
        // The open button follows the file list's enabled state.
        EXPECT_EQ(dlg.OpenDBBtn->isEnabled(), dlg.DatabaseFN->isEnabled());
        EXPECT_EQ(dlg.OutlookProfiles->currentText(), "Home");
        // A remembered site that is not in the list is shown as edit text but is not added to the
        // list.
        EXPECT_EQ(dlg.SharePointSites->currentText(), "http://elsewhere");
        EXPECT_EQ(Items(dlg.SharePointSites), QStringList({"http://a"}));
    }
}

// ---- the recently used lists of the settings INI -------------------------------------------

TEST_F(DataSource, RecentListsComeBackAndCancelChangesNothing) {
    TBrindle& f = Running();
    const QString sales = Customers("Sales.mdb");
    const QString older = Customers("Older.mdb");
    const QString ini = f.SettingsINI;
    {
        TIniFile settings(ini);
        // The list holds a missing file, which is kept, and an empty entry, which is skipped. The
        // two site entries are the same and show up once.
        settings.WriteString("MRU_dbf", "dbf0", home_.file("gone.mdb"));
        settings.WriteString("MRU_dbf", "dbf1", "");
        settings.WriteString("MRU_dbf", "dbf2", older);
        settings.WriteString("MRU_dbf", "dbf3", sales);
        settings.WriteString("MRU_SQLcon", "con0", "\\\\srv|one");
        settings.WriteString("MRU_DSN", "dsn0", "Sales DSN");
        settings.WriteString("MRU_DSN", "dsn1", "Stock DSN");
        settings.WriteString("MRU_Outlook", "out0", "Work");
        settings.WriteString("MRU_SharePoint", "SP0", "http://a");
        settings.WriteString("MRU_SharePoint", "SP1", "http://a");
        settings.WriteString("Setup", "LastdbPath", sales);
        settings.WriteString("Setup", "LastDSN", "Stock DSN");
        settings.WriteString("Setup", "LastOut", "Work");
        settings.WriteString("Setup", "LastSP", "http://a");
    }
    // A folder that does not exist makes the dialog start in the folder of the host's database
    // file.
    f.LastDBPath = home_.file("missing/");
    ui_.AnswerDialog([&](QDialog& d) {
        auto& dlg = dynamic_cast<TDataSrcDlg&>(d);
        EXPECT_EQ(dlg.DbPath, ExtractFilePath(f.ACTDbFile)) << "a missing folder gives way to ACT!'s";
        EXPECT_TRUE(dlg.OpenDialog1.Filter.startsWith("MS Access (*.mdb)|*.mdb|MS Access 2007 (*.accdb)|*.accdb|"));
        EXPECT_TRUE(dlg.OpenDialog1.Filter.contains("|dBASE 5 (*.dbf)|*.dbf|")) << dlg.OpenDialog1.Filter.toStdString();
        EXPECT_TRUE(dlg.OpenDialog1.Filter.endsWith("|All Files (*.*)|*.*"));
        EXPECT_EQ(Items(dlg.DatabaseFN), QStringList({home_.file("gone.mdb"), older, sales}));
        EXPECT_EQ(dlg.DatabaseFN->currentText(), sales) << "the last file";
        EXPECT_EQ(dlg.SQLDatabases->currentText(), "\\\\srv|one");
        EXPECT_EQ(dlg.OtherDatasources->currentText(), "Stock DSN");
        EXPECT_EQ(dlg.OutlookProfiles->currentText(), "Work");
        EXPECT_EQ(Items(dlg.SharePointSites), QStringList({"http://a"}));
        EXPECT_EQ(dlg.SharePointSites->currentText(), "http://a");
        EXPECT_TRUE(dlg.FileRad->isChecked());
        dlg.OKBtn->click();
        return dlg.result();
    });
    f.OpenDBBtnClick();
    // After OK the chosen file is first and the rest keep their old order; keys are renumbered
    // from 0.
    EXPECT_EQ(SectionLines(ini, "MRU_dbf"), QStringList({"dbf0=" + sales, "dbf1=" + home_.file("gone.mdb"), "dbf2=" + older}));
    EXPECT_EQ(SectionLines(ini, "MRU_SQLcon"), QStringList({"con0=\\\\srv|one"}));
    // The last DSN was the current item, so it moved to the front as well.
    EXPECT_EQ(SectionLines(ini, "MRU_DSN"), QStringList({"dsn0=Stock DSN", "dsn1=Sales DSN"}));
    EXPECT_EQ(SectionLines(ini, "MRU_Outlook"), QStringList({"out0=Work"}));
    EXPECT_EQ(SectionLines(ini, "MRU_Sharepoint"), QStringList({"SP0=http://a"}));
    EXPECT_EQ(SetupValue(ini, "LastdbPath"), sales);
    EXPECT_EQ(SetupValue(ini, "LastDSN"), "Stock DSN");
    // The last site is cleared because the chosen kind is not a site.
    EXPECT_EQ(SetupValue(ini, "LastSP"), "") << "no SharePoint source";
    EXPECT_EQ(f.KADDatabase->Database(), sales);

    // Next time the lists are as left; a cancel then changes nothing.
    f.WriteINI();
    QFile file(ini);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    const QByteArray before = file.readAll();
    file.close();
    ui_.AnswerDialog([&](QDialog& d) {
        auto& dlg = dynamic_cast<TDataSrcDlg&>(d);
        EXPECT_EQ(Items(dlg.DatabaseFN), QStringList({sales, home_.file("gone.mdb"), older}));
        EXPECT_EQ(dlg.DatabaseFN->currentText(), sales);
        EXPECT_EQ(Items(dlg.OtherDatasources), QStringList({"Stock DSN", "Sales DSN"}));
        // The selection and read-only box are changed before Cancel, to show that neither is
        // carried over.
        dlg.DatabaseFN->setCurrentIndex(2);
        dlg.ReadOnlyChk->setChecked(true);
        return int(mrCancel);
    });
    f.OpenDBBtnClick();
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    EXPECT_EQ(file.readAll(), before);
    EXPECT_FALSE(f.bOpenReadOnly);
    EXPECT_EQ(f.KADDatabase->Database(), sales);
    EXPECT_TRUE(f.KADDatabase->Connected());
    EXPECT_TRUE(ui_.Unanswered().isEmpty());
}

// ---- choosing a database end to end ---------------------------------------------------------

TEST_F(DataSource, AChosenDatabaseIsFollowedAtOnceAndAMissingOneReplacesNothing) {
    TBrindle& f = Running();
    const QString first = Customers("First.mdb");
    const QString sales = Customers("Sales.mdb");
    LinkByName(f, "Customers", "Name");
    // First.mdb is linked and followed before the dialog, so the test can see it replaced rather
    // than joined.
    f.AddLinkedDatabase(first, "Customers", QString());
    f.ContactChange(QString(), true);
    ASSERT_TRUE(f.KADDatabase->Connected());
    ASSERT_EQ(f.KADDatabase->Database(), first);

    // The user picks a file that has gone: told, the dialog stays; then picks another.
    ui_.AnswerDialog([&](QDialog& d) {
        auto& dlg = dynamic_cast<TDataSrcDlg&>(d);
        // The missing file is put first and selected, so OK refuses it while the dialog is still
        // open.
        dlg.DatabaseFN->insertItem(0, home_.file("data/Gone.mdb"));
        dlg.DatabaseFN->setCurrentIndex(0);
        dlg.OKBtn->click();
        EXPECT_TRUE(dlg.isVisible());
        EXPECT_EQ(Messages(ui_).value(0), "The file does not exist:\r\n" + home_.file("data/Gone.mdb"));
        // The open button takes the queued file answer and puts that file in the list as the
        // current text.
        dlg.OpenDBBtn->click();
        EXPECT_EQ(dlg.DatabaseFN->currentText(), sales);
        dlg.OKBtn->click();
        return dlg.result();
    });
    // Answers are given in the order they are asked for: first the message box about the missing
    // file, then the file chooser.
    ui_.AnswerMessage(IDOK);
    ui_.AnswerFile(sales);
    f.OpenDBBtnClick();
    Pump();
    EXPECT_TRUE(ui_.Unanswered().isEmpty());
    ASSERT_TRUE(f.KADDatabase->Connected());
    EXPECT_EQ(f.KADDatabase->Database(), sales);
    const auto* entry = dynamic_cast<TTableObj*>(f.DBList->Objects(0));
    // Only one entry remains, so the new database took the old one's place in the list.
    ASSERT_EQ(f.DBList->Count(), 1);
    EXPECT_EQ(entry->DatabasePath, sales);
    EXPECT_EQ(Items(f.TableList), QStringList({"Customers"}));
    EXPECT_EQ(f.DefaultDatabaseType, "Access");
    EXPECT_EQ(f.DataSrcIndex, 0);
    // The rows that match the current contact by name, through the link file written above.
    EXPECT_EQ(Column(*f.KADTable, "ID"), QStringList({"1", "3"})) << "Ann's rows";
    MoveTo(f, bob_);
    EXPECT_EQ(Column(*f.KADTable, "ID"), QStringList({"2"})) << "Bob's rows";
}

TEST_F(DataSource, AFolderOfTextFilesIsLinkedByTheChosenFile) {
    TBrindle& f = Running();
    const QString folder = home_.file("text/");
    // Text files are linked by their folder; each file becomes a table whose name has '#' in place
    // of the dot.
    WriteFile(folder + "people.csv", "ID,Name\r\n1,Ann O'Brien\r\n2,Bob Smith\r\n3,Ann O'Brien\r\n");
    // Listed first, so only the chosen file's name can open the other table.
    WriteFile(folder + "areas.txt", "Zone\r\nNorth\r\n");
    LinkByName(f, "peoplecsv", "Name");
    ui_.AnswerDialog([&](QDialog& d) {
        auto& dlg = dynamic_cast<TDataSrcDlg&>(d);
        dlg.OpenDBBtn->click();
        dlg.OKBtn->click();
        return dlg.result();
    });
    // The chosen file comes with filter index 5, which the form keeps as iLastFilterIndex.
    ui_.AnswerFile(folder + "people.csv", 5);
    f.OpenDBBtnClick();
    Pump();
    ASSERT_TRUE(f.KADDatabase->Connected());
    EXPECT_EQ(f.KADDatabase->DatabaseType(), "Text");
    EXPECT_EQ(f.DefaultTableType, "1");
    EXPECT_EQ(f.iLastFilterIndex, 5);
    const auto* entry = dynamic_cast<TTableObj*>(f.DBList->Objects(0));
    ASSERT_NE(entry, nullptr);
    EXPECT_EQ(entry->DatabasePath, folder);
    EXPECT_EQ(Items(f.TableList), QStringList({"areas#txt", "people#csv"}));
    // The table opened is the chosen file's, not the first one in the list.
    EXPECT_EQ(f.KADTable->TableName(), "people#csv");
    EXPECT_EQ(Column(*f.KADTable, "ID"), QStringList({"1", "3"}));
    MoveTo(f, bob_);
    EXPECT_EQ(Column(*f.KADTable, "ID"), QStringList({"2"}));
}

TEST_F(DataSource, AnOdbcSourceIsFollowedAtOnce) {
    // The data source "Shop" reads a database file through the machine's SQLite driver.
    const QString shop = Customers("Shop.mdb");
    // Both INI files sit in a test folder; the environment variables below point the ODBC driver
    // manager at them.
    WriteFile(home_.file("odbc/odbcinst.ini"), "[SQLite3]\nDriver=/usr/lib/x86_64-linux-gnu/odbc/libsqlite3odbc.so\n");
    WriteFile(home_.file("odbc/odbc.ini"),
              ("[ODBC Data Sources]\nShop=SQLite3\n\n[Shop]\nDriver=SQLite3\nDatabase=" + shop + "\n").toUtf8());
    qputenv("ODBCSYSINI", home_.file("odbc").toUtf8());
    qputenv("ODBCINI", home_.file("odbc/odbc.ini").toUtf8());
    // The guard clears the variables when the test ends, even when an ASSERT returns early.
    const auto restore = qScopeGuard([] {
        qunsetenv("ODBCSYSINI");
        qunsetenv("ODBCINI");
    });
    TBrindle& f = Running();
    LinkByName(f, "Customers", "Name");
    // Seeds the DSN list so "Shop" is the first item the dialog shows.
    WritePrivateProfileString("MRU_DSN", "dsn0", "Shop", f.SettingsINI);
    ui_.AnswerDialog([&](QDialog& d) {
        auto& dlg = dynamic_cast<TDataSrcDlg&>(d);
        dlg.OtherDatasourcesRad->setChecked(true);
        dlg.OtherDatasources->setCurrentIndex(0);
        dlg.OKBtn->click();
        return dlg.result();
    });
    f.OpenDBBtnClick();
    Pump();
    // The only UI call expected is the dialog itself; any message box would make the count larger.
    EXPECT_EQ(ui_.Calls().size(), 1) << Messages(ui_).join("|").toStdString();
    ASSERT_TRUE(f.KADDatabase->Connected());
    EXPECT_EQ(f.KADDatabase->DatabaseType(), "ODBC");
    EXPECT_EQ(f.KADDatabase->Database(), "Shop");
    EXPECT_EQ(f.DataSrcIndex, 2);
    // An ODBC source has no folder, so the last path is emptied.
    EXPECT_EQ(f.LastDBPath, "");
    // The table from the ODBC source is opened as a snapshot.
    EXPECT_EQ(f.KADTable->TableType(), dao::dbOpenSnapshot);
    EXPECT_TRUE(Items(f.TableList).contains("Customers")) << Items(f.TableList).join("|").toStdString();
    EXPECT_EQ(SetupValue(f.SettingsINI, "LastDSN"), "Shop");
    EXPECT_EQ(Column(*f.KADTable, "ID"), QStringList({"1", "3"}));
    MoveTo(f, bob_);
    EXPECT_EQ(Column(*f.KADTable, "ID"), QStringList({"2"}));
}

TEST_F(DataSource, ANewDefaultDatabaseIsLinkedWithoutTheDialog) {
    TBrindle& f = Running();
    const QString first = Customers("First.mdb");
    const QString other = Customers("Other.mdb");
    f.AddLinkedDatabase(first, "Customers", QString());
    // The type is preset because OpenNewDB links the file with the default type and shows no
    // dialog.
    f.DefaultDatabaseType = "Access";
    f.OpenNewDB(other);
    Pump();
    // The folder of the new file, not the file itself, is stored as the last path.
    EXPECT_EQ(SetupValue(f.SettingsINI, "LastdbPath"), ExtractFilePath(other));
    EXPECT_EQ(f.LastDBPath, ExtractFilePath(other));
    ASSERT_EQ(f.DBList->Count(), 1);
    EXPECT_EQ(dynamic_cast<TTableObj*>(f.DBList->Objects(0))->DatabasePath, other);
    EXPECT_TRUE(f.KADDatabase->Connected());
    EXPECT_EQ(f.KADDatabase->Database(), other);
    EXPECT_EQ(Items(f.TableList), QStringList({"Customers"}));
    EXPECT_TRUE(ui_.Calls().isEmpty());
}

// ---- opening the linked file on the desktop ------------------------------------------------

TEST_F(DataSource, LaunchOpensOnlyAnExistingDatabaseFile) {
    // Form() is enough here; Launch1Click needs no running host.
    TBrindle& f = Form();
    const QString mdb = Customers("Sales.mdb");
    WriteFile(home_.file("data/Book.xlsx"), "");
    WriteFile(home_.file("data/run.sh"), "#!/bin/sh\n");
    const struct {
        QString Database;
        bool Opened;
        bool Reconnected;  // a workbook is followed again once handed over
    } cases[] = {
        {mdb, true, false},
        {home_.file("data/Book.xlsx"), true, true},
        {home_.file("data/run.sh"), false, false},
        {home_.file("data/"), false, false},
        {home_.file("data/Gone.mdb"), false, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Database.toStdString());
        ScopedUi ui;
        // Clearing the traces means Traced sees only this case's calls.
        traces_.clear();
        // The database name is set directly, so each case tests only how Launch1Click treats that
        // path.
        f.KADDatabase->SetDatabase(c.Database);
        f.Launch1Click();
        QStringList opened;
        for (const UiCall& call : ui.Calls())
            if (call.Kind == UiCallKind::ShellOpen)
                opened << call.Text;
        // Only an existing database or workbook file is opened. A script, a folder and a missing
        // file are not.
        EXPECT_EQ(opened, c.Opened ? QStringList({c.Database}) : QStringList());
        // Only the workbook case makes the control follow the contact again after opening.
        EXPECT_EQ(Traced("ContactChange"), c.Reconnected);
    }
}

// A new user's first link: a database chosen in the dialog, two fields linked in the
// designer, and the rows change as ACT! moves between contacts.
TEST_F(DataSource, ChosenDatabaseLinkedInTheDesignerFollowsTheContacts) {
    TBrindle& f = Running();
    const QString clients = home_.file("data/Clients.mdb");
    ForceDirectories(ExtractFilePath(clients));
    // Rows 1 and 3 share a surname but not a name, so only an OR join can return both for one
    // contact.
    MakeDatabase(clients,
                 {"CREATE TABLE Clients (ID LONG, Name TEXT(50), Surname TEXT(50))",
                  "INSERT INTO Clients VALUES (1, 'Ann O''Brien', 'O''Brien')",
                  "INSERT INTO Clients VALUES (2, 'Bob Smith', 'Smith')",
                  "INSERT INTO Clients VALUES (3, 'Cora O''Brien', 'O''Brien')",
                  "INSERT INTO Clients VALUES (4, 'Dan Jones', 'Jones')"},
                 {}, QString());
    ui_.AnswerDialog([&](QDialog& d) {
        auto& dlg = dynamic_cast<TDataSrcDlg&>(d);
        dlg.OpenDBBtn->click();
        dlg.OKBtn->click();
        return dlg.result();
    });
    ui_.AnswerFile(clients);
    f.OpenDBBtnClick();
    Pump();
    ASSERT_EQ(f.KADDatabase->Database(), clients);
    // With no link file yet, the table shows every row.
    EXPECT_EQ(Column(*f.KADTable, "ID"), QStringList({"1", "2", "3", "4"})) << "no links yet: every row";

    ui_.AnswerDialog([](QDialog& d) {
        auto& dlg = dynamic_cast<TMasterDetailDlg&>(d);
        // Selects the host field and the table field by their text, then adds the pair to the link
        // list.
        const auto link = [&](const QString& act, const QString& field) {
            dlg.ListBox1->setCurrentRow(dlg.ListBox1->IndexOf(act));
            dlg.ListBox2->setCurrentRow(dlg.ListBox2->IndexOf(field));
            dlg.AddBtn->click();
        };
        link("Contact", "Name");
        link("Last Name", "Surname");
        // The OR box is on the second link; the first link has nothing before it to join to.
        QListWidgetItem* second = dlg.Listbox3->item(1);
        second->setCheckState(Qt::Checked);  // joined by OR
        dlg.OKBtn->click();
        return mrOk;
    });
    f.LinkDBBtnClick();
    Pump();
    EXPECT_TRUE(ui_.Unanswered().isEmpty());
    // One flag is kept per link; the first stays false because the first link is not joined to
    // anything.
    EXPECT_EQ(f.LinkJoinOr, std::vector<bool>({false, true}));
    // Row 1 matches by name and by surname, row 3 by surname only.
    EXPECT_EQ(Column(*f.KADTable, "ID"), QStringList({"1", "3"})) << "Ann's name or surname";
    MoveTo(f, bob_);
    EXPECT_EQ(Column(*f.KADTable, "ID"), QStringList({"2"}));
    // Moving back gives the same rows again, so the filter is rebuilt on each move.
    MoveTo(f, ann_);
    EXPECT_EQ(Column(*f.KADTable, "ID"), QStringList({"1", "3"}));
}

}  // namespace
