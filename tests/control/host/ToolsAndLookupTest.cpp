// The tools dialog that empties ACT! 2005+ tables, and the Field Lookup Link dialog that
// Field Properties shows and whose choice it keeps in the column-control file.
#include "tests/control/host/HostFixture.h"

#include "acthost/store/ActStore.h"
#include "control/FieldLinksU.h"
#include "control/ToolsU.h"
#include "platform/datetime/DateTime.h"
#include "platform/files/Files.h"
#include "platform/inifiles/IniFiles.h"
#include "platform/jet/Dao.h"
#include "platform/widgets/DBGrid.h"
#include "platform/widgets/DateEdit.h"

#include <QCheckBox>
#include <QComboBox>
#include <QApplication>
#include <QFile>
#include <QAbstractItemView>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPlainTextEdit>
#include <QLabel>
#include <QTimer>
#include <QListWidget>
#include <QPushButton>
#include <QRadioButton>
#include <functional>

using namespace plat;
using namespace hosttest;

namespace {

// Collects the text of every row, in order, so whole lists can be compared at once.
QStringList Items(const QListWidget* list) {
    QStringList names;
    for (int i = 0; i < list->count(); ++i)
        names << list->item(i)->text();
    return names;
}

// The current row's text, or an empty string when no row is current.
QString Current(const QListWidget* list) { return list->currentItem() ? list->currentItem()->text() : QString(); }

// The fixture starts the 2005 host generation and the control, then adds one company, one activity
// and one opportunity linked to the contact ann_.
class Tools : public HostFixture {
protected:
    void SetUp() override {
        HostFixture::SetUp();
        StartAct(act::Generation::Act2005);
        StartControl();
        act::TActStore& db = session_->Db();
        db.Insert(act::Entity::Company, {{"NAME", "Acme"}});
        db.Insert(act::Entity::Activity, {{"REGARDING", "Call"}, {"CONTACTID", ann_}});
        db.Insert(act::Entity::Opportunity, {{"NAME", "Deal"}, {"CONTACTID", ann_}});
        // Recorded calls are cleared after seeding, so Emptied sees only the calls the test itself
        // causes.
        session_->ClearCalls();
    }

    // The user ticks the boxes and presses OK; the answers follow.
    void Run(const std::function<void(TToolsFrm&)>& tick, const QList<int>& answers, int presses = 1) {
        // The dialog answer is queued before the dialog opens. It ticks the boxes, clicks OK as
        // many times as asked and returns the dialog's result.
        ui_.AnswerDialog([=](QDialog& d) {
            auto& tools = dynamic_cast<TToolsFrm&>(d);
            tick(tools);
            for (int i = 0; i < presses; ++i)
                tools.BitBtn1->click();
            return d.result();
        });
        for (int answer : answers)
            ui_.AnswerMessage(answer);
        // Opens the tools dialog through the same handler the form's message uses.
        Form().UMToolsDialog();
        // Every queued answer must be used up, so any extra or missing prompt fails the test.
        EXPECT_TRUE(ui_.Unanswered().isEmpty());
    }

    // Gathers the first argument of each store call whose member name ends in EmptyTable: the
    // codes of the emptied tables, in call order.
    QList<int> Emptied() const {
        QList<int> codes;
        for (const act::TCall& call : session_->Calls())
            if (call.Member.endsWith("EmptyTable"))
                codes << call.Args.value(0).toInt();
        return codes;
    }
    int Count(act::Entity entity) const { return session_->Db().Count(entity); }
};

TEST_F(Tools, EmptiesExactlyTheTickedTablesInCodeOrder) {
    // The activity count is saved first, to show that an unticked table is left alone.
    const int activities = Count(act::Entity::Activity);
    Run(
        [](TToolsFrm& t) {
            EXPECT_EQ(t.windowTitle(), "Vantor Tools");
            t.GroupsChk->setChecked(true);
            t.ContactsChk->setChecked(true);
            t.OpportunitiesChk->setChecked(true);
        },
        {IDNO, IDYES}, 2);  // No keeps the dialog open with its ticks
    // The first confirmation is answered No, which keeps the dialog open; the second is answered
    // Yes. Only one emptying pass runs, giving codes 1, 3 and 5.
    EXPECT_EQ(Emptied(), QList<int>({1, 3, 5}));
    // Emptying contacts leaves one contact, the user's own record.
    EXPECT_EQ(Count(act::Entity::Contact), 1) << "the user's own record stays";
    EXPECT_EQ(Count(act::Entity::Group), 0);
    EXPECT_EQ(Count(act::Entity::Opportunity), 0);
    EXPECT_EQ(Count(act::Entity::Activity), activities);
    EXPECT_EQ(Count(act::Entity::Company), 1);
    const QList<UiCall> calls = ui_.Calls();
    // The second recorded call is the one that must carry the confirmation text and the dialog
    // caption.
    ASSERT_GE(calls.size(), 2);
    EXPECT_EQ(calls[1].Text, "PERMANENTLY Delete ALL records in selected table(s)?\r\n Are you sure?");
    EXPECT_EQ(calls[1].Caption, "Vantor Tools");
}

TEST_F(Tools, NothingTickedOrCancelDeletesNothing) {
    // Nothing ticked: even with Yes as the answer, no table is emptied.
    Run([](TToolsFrm&) {}, {IDYES});
    ui_.AnswerDialog([](QDialog& d) {
        dynamic_cast<TToolsFrm&>(d).ContactsChk->setChecked(true);
        // BitBtn2 closes the dialog with a box ticked, and no confirmation follows.
        dynamic_cast<TToolsFrm&>(d).BitBtn2->click();
        return d.result();
    });
    Form().UMToolsDialog();
    // A ticked box with No as the answer empties nothing either.
    Run([](TToolsFrm& t) { t.ContactsChk->setChecked(true); }, {IDNO});
    EXPECT_EQ(Emptied(), QList<int>());
    // All three contacts from the fixture remain.
    EXPECT_EQ(Count(act::Entity::Contact), 3);
}

TEST_F(Tools, AFailureSaysWhatWasEmptiedAndWhatNot) {
    // Every EmptyTable call on the session now fails.
    session_->FailMember("EmptyTable");
    Run(
        [](TToolsFrm& t) {
            t.ActivitiesChk->setChecked(true);
            t.GroupsChk->setChecked(true);
        },
        {IDYES, IDOK});
    // The last recorded call is the report shown after the failure, closed by the queued OK.
    const UiCall& report = ui_.Calls().last();
    // Groups is tried before Activities. Once Groups fails, Activities is never tried, and the
    // report says so alongside "Emptied: none".
    EXPECT_TRUE(report.Text.contains("Failed: Groups (")) << report.Text.toStdString();
    EXPECT_TRUE(report.Text.contains("Not tried: Activities")) << report.Text.toStdString();
    EXPECT_TRUE(report.Text.contains("Emptied: none")) << report.Text.toStdString();
    // The failed call removes nothing: the one group is still there.
    EXPECT_EQ(Count(act::Entity::Group), 1);
}

// ---- Field Lookup Link ---------------------------------------------------------------------

class Lookup : public HostFixture {
protected:
    void Start(act::Generation generation) {
        StartAct(generation);
        StartControl();
        TBrindle& f = Form();
        // Timer1 is stopped before the database is built, so its ticks do not run during the test.
        f.Timer1->stop();
        ConnectNewLinked(QStringLiteral("Orders.mdb"));
        const dao::DatabasePtr db = f.KADDatabase->CoreDatabase();
        db->Execute("CREATE TABLE Orders (ID COUNTER PRIMARY KEY, Customer TEXT(64), State TEXT(2), Notes MEMO, Placed DATETIME)");
        db->Execute("CREATE TABLE States (Code TEXT(2), Name TEXT(40))");
        db->Execute("INSERT INTO Orders (Customer, State) VALUES ('Ann', 'NY')");
        // "Big States" renames Code to BigCode, so its field list differs from the States table.
        db->CreateQueryDef("Big States", "SELECT Code AS BigCode FROM States");
        // This query's name starts with ~sq_; the dialog must not list it.
        db->CreateQueryDef("~sq_hidden", "SELECT Code FROM States");
        db->Execute("CREATE TABLE Gone (Code TEXT(2))");
        db->CreateQueryDef("Broken", "SELECT Code FROM Gone");
        // Gone is dropped after Broken is created, so Broken's fields can no longer be read.
        db->Execute("DROP TABLE Gone");
        // Definitions are refreshed so the form's database sees the new tables and queries.
        f.KADDatabase->RefreshDefinitions();
        f.KADTable->SetTableName(QStringLiteral("Orders"));
        f.KADTable->Open();
        // The column-control file sits beside the layout INI under the same base name, with .aac
        // in place of .ini.
        f.LayoutINIFN = home_.file("settings/CDataOrders.ini");
        ForceDirectories(ExtractFilePath(f.LayoutINIFN));
        // The columns are ID, Customer, State, so column 2 is State.
        f.Grid1->setCurrentIndex(f.Grid1->model()->index(0, 2));  // State
        ASSERT_EQ(f.Grid1->ColumnFieldName(f.Grid1->SelectedIndex()), "State");
    }

    QString Stored() const {
        return TIniFile(home_.file("settings/CDataOrders.aac")).ReadString("ControlSetup", "State", "<none>");
    }

    // Field Properties with the user's part played by the script.
    void Properties(const std::function<int(TFieldLinksDlg&)>& user) {
        ui_.AnswerDialog([=](QDialog& d) { return user(dynamic_cast<TFieldLinksDlg&>(d)); });
        Form().FieldProperties1Click();
        // The busy flag must be cleared again after Field Properties finishes.
        EXPECT_FALSE(Form().BatchBusy);
    }
};

TEST_F(Lookup, TablesAndQueriesStoredAndPreselected) {
    Start(act::Generation::Act2005);
    Properties([this](TFieldLinksDlg& d) {
        EXPECT_EQ(d.windowTitle(), "Lookup table for \"State\" field.");
        EXPECT_TRUE(d.ACTDropDownsRad->isHidden());
        // Tables are listed before queries; the ~sq_ query is left out.
        EXPECT_EQ(Items(d.AccessTables), QStringList({"Orders", "States", "Big States", "Broken"}));
        // Choosing Broken leaves the field list empty and shows a message dialog.
        d.AccessTables->setCurrentRow(3);  // a query whose fields cannot be read: the engine says why
        EXPECT_TRUE(Items(d.ACTPopups).isEmpty());
        EXPECT_EQ(ui_.Calls().last().Kind, UiCallKind::MessageDlg);
        d.AccessTables->setCurrentRow(2);
        EXPECT_EQ(Items(d.ACTPopups), QStringList({"BigCode"}));
        // Pressing OK with no field chosen only beeps, and the dialog stays open.
        d.OKBtn->click();  // no field chosen: a beep, the dialog stays
        EXPECT_EQ(d.result(), 0);
        d.AccessTables->setCurrentRow(1);
        EXPECT_EQ(Items(d.ACTPopups), QStringList({"Code", "Name"}));
        d.ACTPopups->setCurrentRow(0);
        d.OKBtn->click();
        return d.result();
    });
    // The stored value is the source kind (0 for a table or query), a semicolon, then the source
    // and field joined by two underscores.
    EXPECT_EQ(Stored(), "0;States__Code");
    EXPECT_EQ(Form().ColumnControls.Values("State"), "0;States__Code");
    ASSERT_GE(ui_.Calls().size(), 3);
    // The beep is the third recorded call.
    EXPECT_EQ(ui_.Calls()[2].Kind, UiCallKind::Beep);

    Properties([](TFieldLinksDlg& d) {
        // Reopening preselects the stored table and field.
        EXPECT_EQ(Current(d.AccessTables), "States");
        EXPECT_EQ(Current(d.ACTPopups), "Code");
        d.ClearLinkBtn->click();
        // Clearing the link leaves no source kind chosen, and the State line is removed from both
        // the file and ColumnControls.
        EXPECT_EQ(d.DataSourceIndex(), -1);
        return d.result();
    });
    EXPECT_EQ(Stored(), "<none>");
    EXPECT_EQ(Form().ColumnControls.IndexOfName("State"), -1);
}

TEST_F(Lookup, ACT6DropDownsAndTheirValues) {
    Start(act::Generation::Act6);
    Properties([](TFieldLinksDlg& d) {
        // The drop-down option is offered only for the 6 generation; the 2005 test above found it
        // hidden.
        EXPECT_FALSE(d.ACTDropDownsRad->isHidden());
        d.ACTDropDownsRad->click();
        EXPECT_EQ(d.Label1->text(), "ACT Dropdowns:");
        // With drop-downs chosen, the right-hand list only shows values and cannot be picked from.
        EXPECT_FALSE(d.ACTPopups->isEnabled());
        const QStringList fields = Items(d.AccessTables);
        EXPECT_TRUE(fields.contains("State"));
        // Only fields that have a drop-down list are offered.
        EXPECT_FALSE(fields.contains("City")) << "a field without a drop-down list";
        d.AccessTables->setCurrentRow(static_cast<int>(fields.indexOf("State")));
        EXPECT_TRUE(Items(d.ACTPopups).contains("NY"));
        d.OKBtn->click();
        return d.result();
    });
    // The drop-down choice is stored with source kind 1 and the field name alone.
    EXPECT_EQ(Stored(), "1;State");
    Properties([](TFieldLinksDlg& d) {
        EXPECT_EQ(d.DataSourceIndex(), 1);
        EXPECT_EQ(Current(d.AccessTables), "State");
        d.AccessTablesRad->click();
        EXPECT_EQ(d.Label1->text(), "Access Tables:");
        d.AccessTables->setCurrentRow(1);
        // Switching kinds restores each kind's own last selection: State for drop-downs, and row 1
        // ("States") for tables.
        d.ACTDropDownsRad->click();  // each kind comes back with its last selection
        EXPECT_EQ(Current(d.AccessTables), "State");
        d.AccessTablesRad->click();
        EXPECT_EQ(Current(d.AccessTables), "States");
        // Cancel leaves the stored value as it was.
        return static_cast<int>(mrCancel);
    });
    EXPECT_EQ(Stored(), "1;State");
}

// ---- cell controls read from the column-control file ----------------------------------------

class CellControls : public Lookup {
protected:
    // The ACT! 6 host and a table whose name holds "__".
    void SetUp() override {
        Lookup::SetUp();
        // The 6 generation is started, since the drop-down lines in the cases need it.
        Start(act::Generation::Act6);
        TBrindle& f = Form();
        const dao::DatabasePtr db = f.KADDatabase->CoreDatabase();
        // A table whose own name contains "__" tests how the source and key field are split.
        db->Execute("CREATE TABLE [Big__Codes] (Code TEXT(2))");
        db->Execute("INSERT INTO States (Code, Name) VALUES ('NY', 'New York')");
        db->Execute("INSERT INTO States (Code, Name) VALUES ('TX', 'Texas')");
        f.KADDatabase->RefreshDefinitions();
        // The table is open: its commands and grid are usable, as after a database is chosen.
        f.ApplyUserPermissions();
    }
    // Writes the file's [ControlSetup] lines and rebuilds the cell controls from them.
    void Load(const QString& setup) {
        // Writing the file replaces all earlier [ControlSetup] lines.
        QFile file(home_.file("settings/CDataOrders.aac"));
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(("[ControlSetup]\n" + setup).toUtf8());
        file.close();
        Form().SetupGridControls();
    }
    // Returns the grid column showing the field, or -1 when none does.
    int Col(const QString& name) {
        for (int c = 0; c < Form().Grid1->ColumnCount(); ++c)
            if (Form().Grid1->ColumnFieldName(c) == name)
                return c;
        return -1;
    }
    // The expected pick list is the host's State drop-down with empty entries and duplicates
    // removed.
    QStringList ActStates() {
        EXPECT_TRUE(Form().OpenACTDatabase(true));
        QStringList values = TBrindle::ACTDropDownValues(Form().ACTDatabase, QStringLiteral("State"));
        values.removeAll(QString());
        values.removeDuplicates();
        return values;
    }
    // Opens the cell editor of the field's cell in the first row; null when none opens.
    QWidget* Edit(const QString& field) {
        TDBGrid* grid = Form().Grid1;
        const QModelIndex cell = grid->model()->index(0, Col(field));
        grid->setCurrentIndex(cell);
        // The cast reaches the view's index-taking edit; the editor that opens, if any, is
        // returned through indexWidget.
        static_cast<QAbstractItemView*>(grid)->edit(cell);
        return grid->indexWidget(cell);
    }
};

TEST_F(CellControls, TheFileSetsLookupsAndPickListsAndSkipsBadLines) {
    const QString lookup = QStringLiteral("DBLookupComboBox1");
    const struct {
        const char* Name;
        const char* Setup;
        QString Customer;  // the Customer column's cell control
        bool StatePicks;   // the State column's pick list holds ACT!'s drop-down
        const char* Trace;
    } cases[] = {
        {"a table named with __", "Customer=0;Big__Codes__Code\n", lookup, false, nullptr},
        {"an ACT! drop-down", "State=1;State\n", "", true, nullptr},
        {"a field the table lacks", "Nowhere=0;States__Code\nCustomer=0;States__Code\n", lookup, false,
         "SetupGridControls: no shown field \"Nowhere\"; line skipped"},
        {"a source the database lacks", "Customer=0;Missing__Code\nState=1;State\n", "", true,
         "SetupGridControls: no table or query in \"Customer=0;Missing__Code\"; line skipped"},
        {"an empty value ends the lines", "Customer=\nState=1;State\n", "", false, nullptr},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Name);
        Load(QString::fromUtf8(c.Setup));
        TBrindle& f = Form();
        EXPECT_EQ(f.Grid1->ColumnCellControl(Col("Customer")), c.Customer);
        EXPECT_EQ(f.Grid1->ColumnPickList(Col("State")), c.StatePicks ? ActStates() : QStringList());
        if (c.Trace) {
            EXPECT_TRUE(Traced(QString::fromUtf8(c.Trace)));
        }
        // Loading a second time must not repeat any pick-list value.
        f.SetupGridControls();
        EXPECT_EQ(f.Grid1->ColumnPickList(Col("State")), c.StatePicks ? ActStates() : QStringList())
            << "a reload repeats no value";
    }
}

TEST_F(CellControls, SourceAndKeyFieldSplitAtTheNameOfATableOrQuery) {
    const struct {
        const char* Setting;
        const char* Source;
        const char* Key;
    } cases[] = {
        {"Big__Codes__Code", "Big__Codes", "Code"},
        {"States__Code", "States", "Code"},
        {"Big States__BigCode", "Big States", "BigCode"},
        {"Nowhere__Near__Code", "Nowhere", "Near__Code"},
    };
    for (const auto& c : cases) {
        QString source, key;
        ASSERT_TRUE(Form().SplitLookupSource(QString::fromUtf8(c.Setting), source, key)) << c.Setting;
        EXPECT_EQ(source, c.Source);
        EXPECT_EQ(key, c.Key);
    }
    QString source, key;
    // A setting with no "__" cannot be split.
    EXPECT_FALSE(Form().SplitLookupSource("States", source, key));
}

TEST_F(CellControls, PickListAndLookupEditorsOfferTheirValuesAndTypedValuesJoinOnce) {
    Load("State=1;State\nCustomer=0;States__Code\n");
    TBrindle& f = Form();
    auto* picks = qobject_cast<QComboBox*>(Edit("State"));
    ASSERT_NE(picks, nullptr) << "the pick list edits the cell";
    // Opening the pick-list editor sets PickListReady.
    EXPECT_TRUE(f.PickListReady);
    EXPECT_EQ(picks->count(), ActStates().size());
    // "Q1" is not among the drop-down values, so it is typed rather than picked.
    picks->setCurrentText("Q1");
    const auto enter = [picks] {
        QKeyEvent key(QEvent::KeyPress, Qt::Key_Return, Qt::NoModifier);
        QApplication::sendEvent(picks, &key);
    };
    enter();
    EXPECT_TRUE(picks->view()->isVisible()) << "the first Enter opens the drop-down";
    picks->hidePopup();
    picks->setCurrentText("Q1");
    enter();  // the second takes the value
    QApplication::processEvents();
    // After the second Enter, the editor is gone from the cell.
    EXPECT_EQ(f.Grid1->indexWidget(f.Grid1->model()->index(0, Col("State"))), nullptr);
    // Post is needed only while the table is still being edited.
    if (f.KADTable->State() != db::dsBrowse)
        f.KADTable->Post();
    EXPECT_EQ(f.KADTable->FieldByName("State").AsString(), "Q1");
    f.Grid1->SetSelectedIndex(Col("State"));
    f.DataSourceDataChange(*f.DataSource, &f.KADTable->FieldByName("State"));
    // The change handler runs twice for the same field, yet "Q1" joins the pick list only once.
    f.DataSourceDataChange(*f.DataSource, &f.KADTable->FieldByName("State"));
    EXPECT_EQ(f.Grid1->ColumnPickList(Col("State")).count("Q1"), 1) << "a typed value joins once";

    auto* lookup = qobject_cast<QComboBox*>(Edit("Customer"));
    ASSERT_NE(lookup, nullptr) << "the lookup combo edits the cell";
    // The lookup editor opens KADLookupTable on the source named in the setting.
    EXPECT_EQ(f.KADLookupTable->TableName(), "States");
    EXPECT_EQ(lookup->toolTip(), "\"Code\" field from \"States\" table");
    QStringList offered;
    for (int i = 0; i < lookup->count(); ++i)
        offered << lookup->itemText(i);
    // The values come in insertion order, NY then TX.
    EXPECT_EQ(offered, QStringList({"NY", "TX"}));
}

TEST_F(CellControls, MemoCellsEditInAMemoBoxWhosePopupWritesBack) {
    Load({});
    TBrindle& f = Form();
    // With an empty setup, the memo field still gets the DBMemo1 control.
    EXPECT_EQ(f.Grid1->ColumnCellControl(Col("Notes")), "DBMemo1");
    auto* box = qobject_cast<QPlainTextEdit*>(Edit("Notes"));
    ASSERT_NE(box, nullptr);
    // The popup's answer writes two lines into its text box and closes with OK.
    ui_.AnswerDialog([](QDialog& d) {
        d.findChild<QPlainTextEdit*>()->setPlainText("two\nlines");
        return static_cast<int>(mrOk);
    });
    // Double-clicking the box's viewport opens the popup editor.
    QMouseEvent twice(QEvent::MouseButtonDblClick, QPointF(2, 2), QPointF(2, 2), Qt::LeftButton, Qt::LeftButton,
                      Qt::NoModifier);
    QApplication::sendEvent(box->viewport(), &twice);
    EXPECT_EQ(box->toPlainText(), "two\nlines");
    // Moving to another cell commits the memo to the field.
    f.Grid1->setCurrentIndex(f.Grid1->model()->index(0, Col("Customer")));  // commits the cell
    if (f.KADTable->State() != db::dsBrowse)
        f.KADTable->Post();
    EXPECT_EQ(f.KADTable->FieldByName("Notes").AsString(), "two\nlines");

    f.Grid1->SetColumnReadOnly(Col("Notes"), true);
    EXPECT_EQ(Edit("Notes"), nullptr) << "a protected memo opens neither box nor popup";
}

// The date editor shows the cell's text and writes only what the user typed or picked, at any
// year from 100: an editor closed unchanged writes nothing, an empty date stays empty.
TEST_F(CellControls, DateCellsEditInADateEditorWhileDisplayDateTime) {
    Load({});
    TBrindle& f = Form();
    const auto placed = [&]() -> db::TField& { return f.KADTable->FieldByName("Placed"); };
    const auto commit = [&] {
        f.Grid1->setCurrentIndex(f.Grid1->model()->index(0, Col("Customer")));  // commits the cell
        if (f.KADTable->State() != db::dsBrowse)
            f.KADTable->Post();
    };
    const struct {
        const char* Name;
        QDate Stored;       // invalid: empty
        const char* Typed;  // nullptr: closed unchanged; "" emptied
        QDate Picked;       // picked from the calendar instead
        QDate After;        // invalid: empty
    } cases[] = {
        {"unchanged", QDate(2026, 3, 4), nullptr, {}, QDate(2026, 3, 4)},
        {"empty stays empty", {}, nullptr, {}, {}},
        {"typed old", {}, "1600-01-02", {}, QDate(1600, 1, 2)},
        {"typed in the user's format", QDate(2026, 3, 4), "1/1/0100", {}, QDate(100, 1, 1)},
        {"picked", {}, nullptr, QDate(9999, 12, 31), QDate(9999, 12, 31)},
        {"emptied", QDate(2026, 3, 4), "", {}, {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Name);
        // Each case first stores its starting value and posts it, so the editor opens on a saved
        // row.
        f.KADTable->First();
        f.KADTable->Edit();
        if (c.Stored.isValid())
            placed().SetAsDateTime(FromQDateTime(QDateTime(c.Stored, QTime())));
        else
            placed().Clear();
        f.KADTable->Post();
        auto* editor = qobject_cast<TDateEdit*>(Edit("Placed"));
        ASSERT_NE(editor, nullptr);
        EXPECT_EQ(editor->text(), placed().AsString()) << "the cell's own text";
        if (c.Typed) {
            // Selecting all and then inserting replaces the whole text with what was typed.
            editor->selectAll();
            editor->insert(QString::fromLatin1(c.Typed));
        } else if (c.Picked.isValid()) {
            editor->PickDate(c.Picked);
        }
        commit();
        if (c.After.isValid())
            EXPECT_EQ(ToQDateTime(placed().AsDateTime()).date(), c.After);
        else
            EXPECT_TRUE(placed().IsNull());
    }

    f.Grid1->SetColumnReadOnly(Col("Placed"), true);
    EXPECT_EQ(Edit("Placed"), nullptr) << "a protected date opens no editor";
    f.Grid1->SetColumnReadOnly(Col("Placed"), false);
    TDBGridSettings plain = f.Grid1->Settings();
    // With DisplayDateTime off, the Placed cell gets an editor other than the date editor.
    plain.DisplayDateTime = false;
    f.Grid1->SetSettings(plain);
    QWidget* editor = Edit("Placed");
    ASSERT_NE(editor, nullptr);
    EXPECT_EQ(qobject_cast<TDateEdit*>(editor), nullptr) << "without the option dates edit as text";
}

TEST_F(CellControls, AProtectedColumnOpensNoEditorAndItsRowStays) {
    TBrindle& f = Form();
    const QString before = f.KADTable->FieldByName("State").AsString();
    // Three setups are checked: no control, a drop-down pick list, and a lookup.
    for (const char* setting : {"", "State=1;State\n", "State=0;States__Code\n"}) {
        SCOPED_TRACE(setting);
        Load(QString::fromUtf8(setting));
        f.Grid1->SetColumnReadOnly(Col("State"), true);
        EXPECT_EQ(Edit("State"), nullptr);
        bool allow = true;
        f.PickListReady = false;
        // The show-editor handler refuses and leaves PickListReady unset.
        f.Grid1ShowEditor(allow);
        EXPECT_FALSE(allow);
        EXPECT_FALSE(f.PickListReady);
        const QModelIndex cell = f.Grid1->model()->index(0, Col("State"));
        // Writing through the model is refused; the field keeps its value and the table never
        // leaves browse state.
        EXPECT_FALSE(f.Grid1->model()->setData(cell, "ZZ", Qt::EditRole));
        EXPECT_EQ(f.KADTable->FieldByName("State").AsString(), before);
        EXPECT_EQ(f.KADTable->State(), db::dsBrowse);
    }
}

}  // namespace
