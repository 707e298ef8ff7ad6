// Lookups from rows of the linked table into ACT!, against a live ACT! of either generation:
// the ACT! 6 query texts and the ACT! 2005+ calls with their flags, hostile values, the id,
// e-mail and group paths, Abort answered during a run, and table-master mode.
#include "tests/control/host/HostFixture.h"

#include "control/HelperU.h"
#include "platform/com/ClassRegistry.h"
#include "platform/jet/Dao.h"
#include "platform/widgets/DBGrid.h"
#include "platform/widgets/Panel.h"

#include <QCoreApplication>
#include <QLabel>
#include <QProgressBar>
#include <QMouseEvent>
#include <QTimer>
#include <QToolBar>
#include <QToolButton>

using namespace plat;
using namespace hosttest;

namespace {

const QString kZoe = QStringLiteral("Zoë \"Q\" ; <<Contact>>");

// A running control beside ACT! with the linked table People open:
//   ID  Name             City    Email           ContactID (stored id)  Contact_UniqueID
//   1   Ann O'Brien      Berlin  ann@firm.com    Ann's                  Ann's
//   2   Bob Smith        Berlin  two@firm.com    Bob's                  Bob's
//   3   Zoë "Q" ; <<..>> Paris   zoe@firm.com    Zoë's                  Zoë's
//   4   Nobody           Rome    (null)          an id ACT! lacks       (null)
//   5   Chris Huffman    Paris   two@firm.com    Chris's                Chris's
// ACT!'s contacts live in Berlin (Ann, Bob) and Paris (Zoë, Chris); Bob and Chris share an
// e-mail address. The group VIP is in Berlin, the group Staff in Paris.
class Lookups : public HostFixture, public ::testing::WithParamInterface<act::Generation> {
protected:
    void SetUp() override {
        HostFixture::SetUp();
        StartWithAnn(GetParam());
        act::TActStore& db = session_->Db();
        chris_ = db.Lookup(act::Entity::Contact, "FULLNAME", "=", "Chris Huffman").value(0);
        zoe_ = db.Insert(act::Entity::Contact, {{"FULLNAME", kZoe}, {"CITY", "Paris"}, {"EMAIL", "zoe@firm.com"}});
        db.Update(act::Entity::Contact, ann_, {{"CITY", "Berlin"}, {"EMAIL", "ann@firm.com"}});
        db.Update(act::Entity::Contact, bob_, {{"CITY", "Berlin"}, {"EMAIL", "two@firm.com"}});
        db.Update(act::Entity::Contact, chris_, {{"CITY", "Paris"}, {"EMAIL", "two@firm.com"}});
        db.Update(act::Entity::Group, vip_, {{"CITY", "Berlin"}});
        staff_ = db.Insert(act::Entity::Group, {{"NAME", "Staff"}, {"CITY", "Paris"}});

        TBrindle& f = Form();
        const QString linked = ConnectNewLinked(QStringLiteral("People.mdb"));
        const dao::DatabasePtr linkedDb = f.KADDatabase->CoreDatabase();
        linkedDb->Execute("CREATE TABLE People (ID COUNTER PRIMARY KEY, Name TEXT(64), City TEXT(40), "
                          "Email TEXT(64), ContactID TEXT(255), Contact_UniqueID GUID)");
        const auto row = [&](const QString& name, const char* city, const char* email, const QString& id) {
            const bool known = id != kUnknownId;
            linkedDb->Execute(QStringLiteral("INSERT INTO People (Name, City, Email, ContactID, Contact_UniqueID) "
                                             "VALUES ('%1', '%2', %3, '%4', %5)")
                                  .arg(QString(name).replace('\'', "''"), QLatin1String(city),
                                       email ? QStringLiteral("'%1'").arg(QLatin1String(email)) : QStringLiteral("Null"),
                                       Stored(id), known && !Act6() ? "{guid {" + id + "}}" : QStringLiteral("Null")));
        };
        row("Ann O'Brien", "Berlin", "ann@firm.com", ann_);
        row("Bob Smith", "Berlin", "two@firm.com", bob_);
        row(kZoe, "Paris", "zoe@firm.com", zoe_);
        row("Nobody", "Rome", nullptr, kUnknownId);
        row("Chris Huffman", "Paris", "two@firm.com", chris_);
        f.KADDatabase->RefreshDefinitions();
        f.AddLinkedDatabase(linked, QStringLiteral("People"), QString());
        f.KADTable->SetTableName(QStringLiteral("People"));
        f.KADTable->Open();
        f.Grid1->setEnabled(true);
    }

    bool Act6() const { return GetParam() == act::Generation::Act6; }

    static QString Stored(const QString& id) {
        QString stored;
        ACTIDToAccessID(id, stored);
        return stored;
    }

    // Marks the rows (from 1) in Grid1.
    void Select(const QList<int>& rows) {
        TBrindle& f = Form();
        f.Grid1->UnselectAll();
        for (int row : rows) {
            f.KADTable->SetRecNo(row);
            f.Grid1->SelectCurrentRow();
        }
    }

    // Runs a menu command over the lookup pairs of the lines; the lookup designer shown
    // first is cancelled, which keeps them.
    void Run(const QStringList& lines, bool allRows) {
        TBrindle& f = Form();
        f.RebuildLookupLink(TStringList(lines));
        ui_.AnswerDialog([](QDialog&) { return mrCancel; });
        session_->ClearCalls();
        allRows ? f.LookupALLRecords1Click() : f.Lookupselectedrecords1Click();
        EXPECT_FALSE(f.FollowSuspended);
        EXPECT_FALSE(f.AbortRequested);
        EXPECT_TRUE(f.StatusToolbar->isHidden());
        EXPECT_FALSE(f.KADTable->ControlsDisabled());
    }

    // The texts the run gave ACT! 6's record sets to query, and the plug-in's lookup calls.
    QStringList Queries() const { return Calls("Contact.Query", true); }
    QStringList NetCalls() const { return Calls("ACTNet.LookupRecords", false); }
    QStringList Calls(const QString& member, bool nonEmptyOnly) const {
        QStringList calls;
        for (const act::TCall& call : session_->Calls())
            if (call.Member == member && !(nonEmptyOnly && call.Args.value(0).isEmpty()))
                calls << call.Args.join('|');
        return calls;
    }

    // The records ACT!'s view of the type walks, by name.
    QStringList Shown(act::ViewType view = act::ViewType::Contact) const {
        QStringList names;
        for (const QString& id : session_->LookupIds(view))
            names << session_->Db().RecordName(act::EntityOfView(view), id);
        return names;
    }

    static inline const QString kUnknownId = QStringLiteral("ZZZZZZZZZZZZ");
    QString chris_, zoe_, staff_;
};

TEST_P(Lookups, Act6QueriesTheRowsAndShowsWhatTheyFound) {
    if (!Act6())
        GTEST_SKIP();
    const struct {
        const char* Name;
        QStringList Pairs;
        QList<int> Rows;
        QStringList Queries;
        QStringList Shown;
    } cases[] = {
        {"one pair", {"Contact -> Name"}, {1, 2}, {R"( ("Contact" = "Ann O'Brien"))", R"( ("Contact" = "Bob Smith"))"},
         {"Ann O'Brien", "Bob Smith"}},
        {"quotes, ';' and '<<...>>' stay inside the literal", {"Contact -> Name"}, {3, 1},
         {R"( ("Contact" = "Zoë ""Q"" ; <<Contact>>"))", R"( ("Contact" = "Ann O'Brien"))"}, {kZoe, "Ann O'Brien"}},
        {"two pairs join by AND", {"Contact -> Name", "City -> City"}, {3, 5},
         {R"( ("Contact" = "Zoë ""Q"" ; <<Contact>>") AND ("City" = "Paris"))",
          R"( ("Contact" = "Chris Huffman") AND ("City" = "Paris"))"},
         {kZoe, "Chris Huffman"}},
        {"rows finding as many records as the row before still count", {"City -> City"}, {1, 3},
         {R"( ("City" = "Berlin"))", R"( ("City" = "Paris"))"}, {"Ann O'Brien", "Bob Smith", kZoe, "Chris Huffman"}},
        {"an e-mail pair asks ACT!'s e-mail table; a shared address finds nobody", {"E-mail -> Email"}, {1, 2, 4},
         {}, {"Ann O'Brien"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Name);
        session_->LookupAll(act::ViewType::Contact);
        Select(c.Rows);
        Run(c.Pairs, false);
        EXPECT_EQ(Queries(), c.Queries);
        EXPECT_EQ(Shown(), c.Shown);
    }
}

TEST_P(Lookups, Act2005SendsEachConditionOnceWithTheRowFlags) {
    if (Act6())
        GTEST_SKIP();
    const QString annGuid = GUIDToString(StringToGUID("{" + ann_ + "}"));
    const struct {
        const char* Name;
        QStringList Pairs;
        QList<int> Rows;
        QStringList Calls;
        QStringList Shown;
    } cases[] = {
        {"first and last row flags", {"Contact -> Name"}, {1, 2, 5},
         {"TBL_CONTACT|FULLNAME|=|Ann O'Brien|1|0", "TBL_CONTACT|FULLNAME|=|Bob Smith|0|0",
          "TBL_CONTACT|FULLNAME|=|Chris Huffman|0|1"},
         {"Ann O'Brien", "Bob Smith", "Chris Huffman"}},
        {"a repeated condition goes once; the closing call carries the last-row flag", {"City -> City"}, {1, 2},
         {"TBL_CONTACT|CITY|=|Berlin|1|0", "TBL_CONTACT|CITY|=|Berlin|0|1"}, {"Ann O'Brien", "Bob Smith"}},
        {"one row, two pairs: both calls carry both flags and ACT! shows both", {"Contact -> Name", "City -> City"},
         {3},
         {"TBL_CONTACT|FULLNAME|=|" + kZoe + "|1|1", "TBL_CONTACT|CITY|=|Paris|1|1"},
         {kZoe, "Chris Huffman"}},
        {"a unique id goes as a braced GUID", {"UniqueID -> Contact_UniqueID"}, {1, 4},
         {"TBL_CONTACT|UniqueID|=|" + annGuid + "|1|0", "TBL_CONTACT|UniqueID|=|" + annGuid + "|0|1"},
         {"Ann O'Brien"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Name);
        Pump();  // each run starts from the user's click
        session_->LookupAll(act::ViewType::Contact);
        Select(c.Rows);
        Run(c.Pairs, false);
        EXPECT_EQ(NetCalls(), c.Calls);
        EXPECT_EQ(Shown(), c.Shown);
    }
}

TEST_P(Lookups, NoRowSelectedLooksNothingUp) {
    Select({});
    const QStringList before = session_->LookupIds(act::ViewType::Contact);
    Run({"Contact -> Name"}, false);
    EXPECT_EQ(ui_.PendingAnswers(), 0) << "the lookup designer was shown";
    EXPECT_TRUE(Queries().isEmpty());
    EXPECT_TRUE(NetCalls().isEmpty());
    EXPECT_EQ(session_->LookupIds(act::ViewType::Contact), before);
}

TEST_P(Lookups, AllRowsInTableOrder) {
    Run({"Contact -> Name"}, true);
    EXPECT_EQ(Shown(), QStringList({"Ann O'Brien", "Bob Smith", kZoe, "Chris Huffman"}));
    if (Act6())
        EXPECT_EQ(Queries().value(2), R"( ("Contact" = "Zoë ""Q"" ; <<Contact>>"))")
            << "the label ACT!'s record set gives for the field";
    else
        EXPECT_EQ(NetCalls().size(), 5);
    EXPECT_TRUE(Form().Grid1->SelectedRows().isEmpty());
}

// A stored record id turns back into ACT!'s id and is looked up directly. One row of several
// whose record ACT! lacks matches nothing and the run goes on; a single such row shows nothing.
TEST_P(Lookups, Act6TranslatedIds) {
    if (!Act6())
        GTEST_SKIP();
    Form().bTranslateID = true;
    Select({1, 4, 2});
    Run({"Unique ID -> ContactID"}, false);
    EXPECT_EQ(Shown(), QStringList({"Ann O'Brien", "Bob Smith"}));
    EXPECT_TRUE(Queries().isEmpty());

    session_->LookupAll(act::ViewType::Contact);
    session_->SetCurrentId(act::ViewType::Contact, chris_);
    Select({4});
    Run({"Unique ID -> ContactID"}, false);
    EXPECT_EQ(session_->CurrentId(act::ViewType::Contact), chris_);
    EXPECT_EQ(Shown().size(), session_->Db().Count(act::Entity::Contact)) << "the lookup stays as it was";

    Select({2});
    Run({"Unique ID -> ContactID"}, false);
    EXPECT_EQ(session_->CurrentId(act::ViewType::Contact), bob_) << "one row goes to its record";
}

// In the group view the queries run on the groups, and the groups they find are shown.
TEST_P(Lookups, Act6GroupViewShowsTheGroupsFound) {
    if (!Act6())
        GTEST_SKIP();
    TBrindle& f = Form();
    session_->SetView(act::ViewType::Group);
    f.RecordType = 3;
    const OleVariant app(Variant(CreateOleObject(QStringLiteral("ACTOLE.APPOBJECT"))));
    f.ContactViewObj = app.Get(QStringLiteral("Views")).Call(QStringLiteral("GetView"), 3);
    Select({1, 3});
    Run({"City -> City"}, false);
    EXPECT_EQ(Calls("Group.Query", true), QStringList({R"( ("City" = "Berlin"))", R"( ("City" = "Paris"))"}));
    EXPECT_EQ(Shown(act::ViewType::Group), QStringList({"VIP", "Staff"}));
}

// Abort answered during a run over five rows, at the progress of the fourth: Yes shows what
// the first four rows found, No lets the run finish; either way the flag is clear afterwards.
TEST_P(Lookups, AbortDuringARun) {
    TBrindle& f = Form();
    for (const bool yes : {true, false}) {
        SCOPED_TRACE(yes ? "Yes" : "No");
        Pump();
        session_->LookupAll(act::ViewType::Contact);
        Select({1, 2, 3, 4, 5});
        QString status;
        bool areaShown = false, toolBarHidden = false;
        QTimer poll;
        poll.setInterval(0);
        QObject::connect(&poll, &QTimer::timeout, [&] {
            if (f.StatusToolbar->isHidden() || f.ProgressBar1->value() < 4 || !status.isEmpty())
                return;
            status = f.StatusLbl->text();
            areaShown = !f.StatusToolbar->isHidden() && !f.AbortBtn->isHidden() && !f.ProgressBar1->isHidden();
            toolBarHidden = f.ToolBar->isHidden();
            ui_.AnswerMessage(yes ? mrYes : mrNo);
            f.AbortBtn->click();
        });
        poll.start();
        Run({"Contact -> Name"}, false);
        poll.stop();
        EXPECT_EQ(status, "Searching: 4 of 5, Found: " + QString(Act6() ? "3" : "1"));
        EXPECT_TRUE(areaShown);
        EXPECT_TRUE(toolBarHidden);
        EXPECT_FALSE(f.ToolBar->isHidden());
        EXPECT_EQ(Shown(), yes ? QStringList({"Ann O'Brien", "Bob Smith", kZoe})
                               : QStringList({"Ann O'Brien", "Bob Smith", kZoe, "Chris Huffman"}));
    }
}

// In table-master mode a move to another row looks that row up; a Ctrl-click that extends the
// selection does not.
TEST_P(Lookups, TableMasterModeFollowsTheRowMovedTo) {
    TBrindle& f = Form();
    f.RebuildLink(TStringList({"Contact -> Name"}));
    f.KADTable->Open();
    f.iMode = 1;
    f.resize(900, 600);
    f.show();
    Pump();
    f.KADTable->SetRecNo(2);
    EXPECT_EQ(Shown(), QStringList({"Bob Smith"}));
    EXPECT_EQ(f.panCounter->Caption(), "2/5");
    EXPECT_FALSE(f.FollowSuspended);

    const QRect cell = f.Grid1->visualRect(f.Grid1->model()->index(4, 1));
    ASSERT_TRUE(cell.isValid());
    for (const QEvent::Type type : {QEvent::MouseButtonPress, QEvent::MouseButtonRelease}) {
        QMouseEvent click(type, cell.center(), f.Grid1->viewport()->mapToGlobal(cell.center()), Qt::LeftButton,
                          type == QEvent::MouseButtonPress ? Qt::LeftButton : Qt::NoButton, Qt::ControlModifier);
        QCoreApplication::sendEvent(f.Grid1->viewport(), &click);
    }
    EXPECT_EQ(f.KADTable->RecNo(), 5);
    EXPECT_EQ(Shown(), QStringList({"Bob Smith"}));

    f.Grid1->UnselectAll();
    f.KADTable->SetRecNo(3);
    EXPECT_EQ(Shown(), QStringList({kZoe}));
}

INSTANTIATE_TEST_SUITE_P(Generations, Lookups, ::testing::Values(act::Generation::Act6, act::Generation::Act2005),
                         [](const ::testing::TestParamInfo<act::Generation>& info) {
                             return std::string(info.param == act::Generation::Act6 ? "Act6" : "Act2005");
                         });

}  // namespace
