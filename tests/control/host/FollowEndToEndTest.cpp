// Following the ACT! record end to end, in both host generations: the demo's linked database
// with its link files and settings made for the session's database, record moves in (the
// plug-in's notifications, ACT! 6's view events and polling), the rows of the linked table out
// (the table component, the grid, the counter, the table list); the placeholder query; the
// grid layout across a restart of the control.
#include "tests/control/host/HostFixture.h"
#include "tests/control/host/LinkedOrders.h"

#include "acthost/store/DemoLinked.h"
#include "platform/com/ClassRegistry.h"
#include "platform/files/Files.h"
#include "platform/inifiles/Profile.h"
#include "platform/jet/Dao.h"
#include "platform/widgets/DBGrid.h"
#include "platform/widgets/Panel.h"

#include <QComboBox>
#include <QTimer>
#include <algorithm>

using namespace plat;
using namespace hosttest;

namespace {

const QString kTab = QStringLiteral("Vantor");
const QString kNotice = QStringLiteral("ACT2005:ContactChanged:, $$Vantor$$");


// The grid's columns by field name, hidden ones included, in column order.
QStringList ColumnNames(const TDBGrid& grid) {
    QStringList names;
    for (int column = 0; column < grid.ColumnCount(); ++column)
        names << grid.ColumnFieldName(column);
    return names;
}

// What the grid shows of one field, row by row.
QStringList GridColumn(TDBGrid& grid, const QString& field) {
    QStringList values;
    const int column = static_cast<int>(ColumnNames(grid).indexOf(field));
    for (int row = 0; column >= 0 && row < grid.model()->rowCount(); ++row)
        values << grid.model()->index(row, column).data().toString();
    return values;
}

class FollowEndToEnd : public HostFixture, public ::testing::WithParamInterface<act::Generation> {
protected:
    // ACT! with customers of two companies, one of them with an apostrophe, and the linked
    // database made from them with the control's settings for the tab.
    void SetUp() override {
        HostFixture::SetUp();
        StartAct(GetParam());
        act::TActStore& db = session_->Db();
        db.Insert(act::Entity::Company, {{"NAME", "Acme Widgets"}, {"CITY", "Boston"}});
        db.Insert(act::Entity::Company, {{"NAME", "O'Brien & Sons"}, {"CITY", "Cork"}});
        db.Update(act::Entity::Contact, ann_, {{"EMAIL", "ann@obrien.example"}, {"COMPANYNAME", "O'Brien & Sons"}});
        db.Update(act::Entity::Contact, bob_, {{"EMAIL", "bob@acme.example"}, {"COMPANYNAME", "Acme Widgets"}});
        db.Insert(act::Entity::Contact, {{"FULLNAME", "Dee Jones"}, {"LASTNAME", "Jones"}, {"EMAIL", "dee@acme.example"},
                                         {"COMPANYNAME", "Acme Widgets"}});
        db.Insert(act::Entity::Contact, {{"FULLNAME", "Eve Young"}, {"LASTNAME", "Young"}, {"EMAIL", "eve@obrien.example"},
                                         {"COMPANYNAME", "O'Brien & Sons"}});
        linked_ = home_.file("linked/Vantor Demo.mdb");
        act::CreateDemoLinkedDatabase(linked_, db);
        act::WriteDemoFollowSettings(db, linked_, kTab);
    }

    bool Act6() const { return GetParam() == act::Generation::Act6; }

    // Starts a control as the host does and lets it link the database its settings name: the
    // polling picks the record in view up and connects the default database.
    void StartFollowing(TBrindle& f) {
        f.Set_Caption(Act6() ? QStringLiteral("Create") : QStringLiteral("ACTDBFN:") + dbFile_);
        Pump();
        f.ShowTimerTimer();
        Pump();
        f.Timer1->stop();
        if (!Act6()) {
            f.Set_Caption(kNotice + QStringLiteral(", $$RELOAD$$"));  // the control's tab comes to the front
            Pump();
        }
        f.Timer1Timer();
        Pump();
    }

    // ACT! moves to the contact and tells the control as its generation does.
    void MoveTo(TBrindle& f, const QString& id) {
        session_->SetCurrentId(act::ViewType::Contact, id);  // ACT! 6: the position event
        Pump();
        if (!Act6())
            f.Set_Caption(kNotice);
        Pump();
    }

    // The grid shows exactly the orders, and the counter their number.
    static void ExpectOrders(TBrindle& f, QStringList orders) {
        std::sort(orders.begin(), orders.end());
        QStringList shown = GridColumn(*f.Grid1, "Order Number");
        std::sort(shown.begin(), shown.end());
        EXPECT_EQ(shown, orders);
        EXPECT_EQ(f.KADTable->RecordCount(), orders.size());
        EXPECT_EQ(f.panCounter->Caption(), orders.isEmpty() ? "0/0" : QStringLiteral("1/%1").arg(orders.size()));
    }

    QStringList Contacts() const { return session_->Db().Ids(act::Entity::Contact); }
    QString ContactValue(const QString& id, const char* column) const {
        return session_->Db().Value(act::Entity::Contact, id, column);
    }

    QString linked_;
};

TEST_P(FollowEndToEnd, RowsFollowTheContactInView) {
    TBrindle& f = Form();
    StartFollowing(f);
    ASSERT_TRUE(f.KADDatabase->Connected());
    EXPECT_EQ(f.KADDatabase->Database(), linked_);
    QStringList items;
    for (int i = 0; i < f.TableList->count(); ++i)
        items << f.TableList->itemText(i);
    for (const char* item : {"Customers", "Orders", "Order Lines", "Company Orders"})
        EXPECT_TRUE(items.contains(item)) << item;
    EXPECT_EQ(f.TableList->currentText(), "Orders");

    // The user's own record has no e-mail: it shows the orders without one, never every row.
    const QMultiMap<QString, QString> byEmail = OrdersBy(linked_, "Email");
    int without = 0, with = 0;
    for (const QString& id : Contacts()) {
        const QString email = ContactValue(id, "EMAIL");
        SCOPED_TRACE(email.toStdString());
        MoveTo(f, id);
        const QStringList orders = byEmail.values(email);
        ExpectOrders(f, orders);
        ++(orders.isEmpty() ? without : with);
    }
    EXPECT_GT(without, 0) << "a customer without orders shows none";
    EXPECT_GT(with, 0);
    EXPECT_TRUE(ui_.Calls().isEmpty());
}

TEST_P(FollowEndToEnd, TheDemoShowsTheLinesOfTheOrderInViewUnderIt) {
    TBrindle& f = Form();
    StartFollowing(f);
    const QMultiMap<QString, QString> byEmail = OrdersBy(linked_, "Email");
    QString customer;
    for (const QString& id : Contacts())
        if (byEmail.contains(ContactValue(id, "EMAIL")))
            customer = id;
    ASSERT_FALSE(customer.isEmpty());
    MoveTo(f, customer);
    EXPECT_EQ(f.DetailList->currentText(), "Order Lines");
    EXPECT_FALSE(f.Grid2->isHidden());
    ASSERT_TRUE(f.KADTable2->Active());
    for (int order = 0; order < 2 && !f.KADTable->Eof(); ++order, f.KADTable->Next()) {
        const QString number = f.KADTable->FieldByName("Order Number").AsString();
        int lines = 0;
        for (f.KADTable2->First(); !f.KADTable2->Eof(); f.KADTable2->Next(), ++lines)
            EXPECT_EQ(f.KADTable2->FieldByName("Order Number").AsString(), number);
        EXPECT_GT(lines, 0) << number.toStdString();
    }
}

TEST_P(FollowEndToEnd, CompanyViewShowsTheCompanysOrders) {
    if (Act6())
        GTEST_SKIP() << "the ACT! 6 control follows the view it started in";
    TBrindle& f = Form();
    StartFollowing(f);
    session_->SetView(act::ViewType::Company);
    const QMultiMap<QString, QString> byCompany = OrdersBy(linked_, "Company");
    for (const QString& id : session_->Db().Ids(act::Entity::Company)) {
        const QString name = session_->Db().Value(act::Entity::Company, id, "NAME");
        SCOPED_TRACE(name.toStdString());
        session_->SetCurrentId(act::ViewType::Company, id);
        f.Set_Caption("ACT2005:CompanyChanged:, $$Vantor$$");
        Pump();
        ExpectOrders(f, byCompany.values(name));
    }
}

TEST_P(FollowEndToEnd, PlaceholderQueryFollowsTheContactsCompany) {
    TBrindle& f = Form();
    StartFollowing(f);
    f.TableList->setCurrentIndex(f.TableList->findText("Company Orders"));
    f.TableListChange();
    ASSERT_EQ(f.KADTable->QueryDefName(), "Company Orders");

    const QMultiMap<QString, QString> byCompany = OrdersBy(linked_, "Company");
    for (const QString& id : {bob_, ann_, bob_}) {
        const QString company = ContactValue(id, "COMPANYNAME");
        SCOPED_TRACE(company.toStdString());
        MoveTo(f, id);
        ExpectOrders(f, byCompany.values(company));
        EXPECT_TRUE(f.KADDatabase->GetQueryDefSQL("Company Orders").contains("\"" + company + "\""));
    }
}

TEST_P(FollowEndToEnd, GridLayoutSurvivesARestart) {
    TBrindle& f = Form();
    StartFollowing(f);
    TDBGrid& grid = *f.Grid1;
    const auto column = [](const TDBGrid& g, const char* name) { return static_cast<int>(ColumnNames(g).indexOf(name)); };
    ASSERT_GE(column(grid, "Status"), 1);
    grid.MoveColumn(column(grid, "Status"), 0);
    grid.SetColumnWidth(column(grid, "Company"), 177);
    grid.SetColumnVisible(column(grid, "Email"), false);
    const QStringList order = ColumnNames(grid);
    f.Set_Caption("finis");
    Pump();

    TBrindle again;
    StartFollowing(again);
    const TDBGrid& restored = *again.Grid1;
    EXPECT_EQ(ColumnNames(restored), order);
    EXPECT_EQ(restored.ColumnWidth(column(restored, "Company")), 177);
    EXPECT_FALSE(restored.ColumnVisible(column(restored, "Email")));
    EXPECT_TRUE(restored.ColumnVisible(column(restored, "Total")));
}

TEST_P(FollowEndToEnd, DemoSettingsLeaveTheUsersOwn) {
    TBrindle& f = Form();
    StartFollowing(f);
    const QString settings = f.SettingsINI;
    const QString links = f.LinkFile();
    ASSERT_TRUE(FileExists(links));
    ASSERT_TRUE(WritePrivateProfileString("Setup", "DefaultDB", "", settings));  // the user unlinked the database
    TStringList own;
    own.Add("Contact -> Email");
    own.SaveToFile(links);

    act::WriteDemoFollowSettings(session_->Db(), linked_, kTab);
    EXPECT_EQ(SetupValue(settings, "DefaultDB"), "");
    TStringList lines;
    lines.LoadFromFile(links);
    EXPECT_EQ(lines.toQStringList(), QStringList{"Contact -> Email"});
}

TEST_P(FollowEndToEnd, TheDemoAppendsTheContactInViewAtOnce) {
    TBrindle& f = Form();
    StartFollowing(f);
    MoveTo(f, ann_);
    const int before = static_cast<int>(OrdersBy(linked_, "Email").count("ann@obrien.example"));
    f.bAlwaysBlank = true;
    if (Act6()) {
        f.TransActionBtnClick();
    } else {
        f.Set_Caption("PostTransaction:$$Vantor$$");
        Pump();
    }
    const QMultiMap<QString, QString> byEmail = OrdersBy(linked_, "Email");
    EXPECT_EQ(byEmail.count("ann@obrien.example"), before + 1);
    EXPECT_EQ(OrdersBy(linked_, "Company").count("O'Brien & Sons"), byEmail.count("ann@obrien.example") +
                                                                        byEmail.count("eve@obrien.example"));
    EXPECT_TRUE(ui_.Calls().isEmpty());
}

INSTANTIATE_TEST_SUITE_P(Generations, FollowEndToEnd, ::testing::Values(act::Generation::Act6, act::Generation::Act2005),
                         [](const ::testing::TestParamInfo<act::Generation>& info) {
                             return std::string(info.param == act::Generation::Act6 ? "Act6" : "Act2005");
                         });

}  // namespace
