// The tools dialog that empties ACT! 2005+ tables, and the Field Lookup Link dialog that
// Field Properties shows and whose choice it keeps in the column-control file.
#include "tests/control/host/HostFixture.h"

#include "acthost/store/ActStore.h"
#include "control/FieldLinksU.h"
#include "control/ToolsU.h"
#include "platform/files/Files.h"
#include "platform/inifiles/IniFiles.h"
#include "platform/jet/Dao.h"
#include "platform/widgets/DBGrid.h"

#include <QCheckBox>
#include <QLabel>
#include <QTimer>
#include <QListWidget>
#include <QPushButton>
#include <QRadioButton>
#include <functional>

using namespace plat;
using namespace hosttest;

namespace {

QStringList Items(const QListWidget* list) {
    QStringList names;
    for (int i = 0; i < list->count(); ++i)
        names << list->item(i)->text();
    return names;
}

QString Current(const QListWidget* list) { return list->currentItem() ? list->currentItem()->text() : QString(); }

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
    }

    // The user ticks the boxes and presses OK; the answers follow.
    void Run(const std::function<void(TToolsFrm&)>& tick, const QList<int>& answers, int presses = 1) {
        ui_.AnswerDialog([=](QDialog& d) {
            auto& tools = dynamic_cast<TToolsFrm&>(d);
            tick(tools);
            for (int i = 0; i < presses; ++i)
                tools.BitBtn1->click();
            return d.result();
        });
        for (int answer : answers)
            ui_.AnswerMessage(answer);
        Form().UMToolsDialog();
        EXPECT_TRUE(ui_.Unanswered().isEmpty());
    }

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
    const int activities = Count(act::Entity::Activity);
    Run(
        [](TToolsFrm& t) {
            EXPECT_EQ(t.windowTitle(), "Vantor Tools");
            t.GroupsChk->setChecked(true);
            t.ContactsChk->setChecked(true);
            t.OpportunitiesChk->setChecked(true);
        },
        {IDNO, IDYES}, 2);  // No keeps the dialog open with its ticks
    EXPECT_EQ(Emptied(), QList<int>({1, 3, 5}));
    EXPECT_EQ(Count(act::Entity::Contact), 1) << "the user's own record stays";
    EXPECT_EQ(Count(act::Entity::Group), 0);
    EXPECT_EQ(Count(act::Entity::Opportunity), 0);
    EXPECT_EQ(Count(act::Entity::Activity), activities);
    EXPECT_EQ(Count(act::Entity::Company), 1);
    const QList<UiCall> calls = ui_.Calls();
    ASSERT_GE(calls.size(), 2);
    EXPECT_EQ(calls[1].Text, "PERMANENTLY Delete ALL records in selected table(s)?\r\n Are you sure?");
    EXPECT_EQ(calls[1].Caption, "Vantor Tools");
}

TEST_F(Tools, NothingTickedOrCancelDeletesNothing) {
    Run([](TToolsFrm&) {}, {IDYES});
    ui_.AnswerDialog([](QDialog& d) {
        dynamic_cast<TToolsFrm&>(d).ContactsChk->setChecked(true);
        dynamic_cast<TToolsFrm&>(d).BitBtn2->click();
        return d.result();
    });
    Form().UMToolsDialog();
    Run([](TToolsFrm& t) { t.ContactsChk->setChecked(true); }, {IDNO});
    EXPECT_EQ(Emptied(), QList<int>());
    EXPECT_EQ(Count(act::Entity::Contact), 3);
}

TEST_F(Tools, AFailureSaysWhatWasEmptiedAndWhatNot) {
    session_->FailMember("EmptyTable");
    Run(
        [](TToolsFrm& t) {
            t.ActivitiesChk->setChecked(true);
            t.GroupsChk->setChecked(true);
        },
        {IDYES, IDOK});
    const UiCall& report = ui_.Calls().last();
    EXPECT_TRUE(report.Text.contains("Failed: Groups (")) << report.Text.toStdString();
    EXPECT_TRUE(report.Text.contains("Not tried: Activities")) << report.Text.toStdString();
    EXPECT_TRUE(report.Text.contains("Emptied: none")) << report.Text.toStdString();
    EXPECT_EQ(Count(act::Entity::Group), 1);
}

// ---- Field Lookup Link ---------------------------------------------------------------------

class Lookup : public HostFixture {
protected:
    void Start(act::Generation generation) {
        StartAct(generation);
        StartControl();
        TBrindle& f = Form();
        f.Timer1->stop();
        ConnectNewLinked(QStringLiteral("Orders.mdb"));
        const dao::DatabasePtr db = f.KADDatabase->CoreDatabase();
        db->Execute("CREATE TABLE Orders (ID COUNTER PRIMARY KEY, Customer TEXT(64), State TEXT(2))");
        db->Execute("CREATE TABLE States (Code TEXT(2), Name TEXT(40))");
        db->Execute("INSERT INTO Orders (Customer, State) VALUES ('Ann', 'NY')");
        db->CreateQueryDef("Big States", "SELECT Code AS BigCode FROM States");
        db->CreateQueryDef("~sq_hidden", "SELECT Code FROM States");
        db->Execute("CREATE TABLE Gone (Code TEXT(2))");
        db->CreateQueryDef("Broken", "SELECT Code FROM Gone");
        db->Execute("DROP TABLE Gone");
        f.KADDatabase->RefreshDefinitions();
        f.KADTable->SetTableName(QStringLiteral("Orders"));
        f.KADTable->Open();
        f.LayoutINIFN = home_.file("settings/CDataOrders.ini");
        ForceDirectories(ExtractFilePath(f.LayoutINIFN));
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
        EXPECT_FALSE(Form().BatchBusy);
    }
};

TEST_F(Lookup, TablesAndQueriesStoredAndPreselected) {
    Start(act::Generation::Act2005);
    Properties([this](TFieldLinksDlg& d) {
        EXPECT_EQ(d.windowTitle(), "Lookup table for \"State\" field.");
        EXPECT_TRUE(d.ACTDropDownsRad->isHidden());
        EXPECT_EQ(Items(d.AccessTables), QStringList({"Orders", "States", "Big States", "Broken"}));
        d.AccessTables->setCurrentRow(3);  // a query whose fields cannot be read: the engine says why
        EXPECT_TRUE(Items(d.ACTPopups).isEmpty());
        EXPECT_EQ(ui_.Calls().last().Kind, UiCallKind::MessageDlg);
        d.AccessTables->setCurrentRow(2);
        EXPECT_EQ(Items(d.ACTPopups), QStringList({"BigCode"}));
        d.OKBtn->click();  // no field chosen: a beep, the dialog stays
        EXPECT_EQ(d.result(), 0);
        d.AccessTables->setCurrentRow(1);
        EXPECT_EQ(Items(d.ACTPopups), QStringList({"Code", "Name"}));
        d.ACTPopups->setCurrentRow(0);
        d.OKBtn->click();
        return d.result();
    });
    EXPECT_EQ(Stored(), "0;States__Code");
    EXPECT_EQ(Form().ColumnControls.Values("State"), "0;States__Code");
    ASSERT_GE(ui_.Calls().size(), 3);
    EXPECT_EQ(ui_.Calls()[2].Kind, UiCallKind::Beep);

    Properties([](TFieldLinksDlg& d) {
        EXPECT_EQ(Current(d.AccessTables), "States");
        EXPECT_EQ(Current(d.ACTPopups), "Code");
        d.ClearLinkBtn->click();
        EXPECT_EQ(d.DataSourceIndex(), -1);
        return d.result();
    });
    EXPECT_EQ(Stored(), "<none>");
    EXPECT_EQ(Form().ColumnControls.IndexOfName("State"), -1);
}

TEST_F(Lookup, ACT6DropDownsAndTheirValues) {
    Start(act::Generation::Act6);
    Properties([](TFieldLinksDlg& d) {
        EXPECT_FALSE(d.ACTDropDownsRad->isHidden());
        d.ACTDropDownsRad->click();
        EXPECT_EQ(d.Label1->text(), "ACT Dropdowns:");
        EXPECT_FALSE(d.ACTPopups->isEnabled());
        const QStringList fields = Items(d.AccessTables);
        EXPECT_TRUE(fields.contains("State"));
        EXPECT_FALSE(fields.contains("City")) << "a field without a drop-down list";
        d.AccessTables->setCurrentRow(static_cast<int>(fields.indexOf("State")));
        EXPECT_TRUE(Items(d.ACTPopups).contains("NY"));
        d.OKBtn->click();
        return d.result();
    });
    EXPECT_EQ(Stored(), "1;State");
    Properties([](TFieldLinksDlg& d) {
        EXPECT_EQ(d.DataSourceIndex(), 1);
        EXPECT_EQ(Current(d.AccessTables), "State");
        d.AccessTablesRad->click();
        EXPECT_EQ(d.Label1->text(), "Access Tables:");
        d.AccessTables->setCurrentRow(1);
        d.ACTDropDownsRad->click();  // each kind comes back with its last selection
        EXPECT_EQ(Current(d.AccessTables), "State");
        d.AccessTablesRad->click();
        EXPECT_EQ(Current(d.AccessTables), "States");
        return static_cast<int>(mrCancel);
    });
    EXPECT_EQ(Stored(), "1;State");
}

}  // namespace
