// Linking tables of a PostgreSQL server into the linked database (Link External Table, with the
// login asked for when the driver wants one) and reading a server-linked table again (Refresh
// Database), which must never write to the server.
#include "tests/platform/jet/odbc/OdbcTestSupport.h"

#include "control/BrindleImpl1.h"
#include "dataview/LinkTableU.h"
#include "dataview/LoginDlg.h"
#include "datasources/INIFiles_X.h"
#include "datasources/KDaoForms.h"
#include "platform/files/Files.h"
#include "platform/ui/ScriptedUi.h"

#include <QLineEdit>
#include <QListWidget>
#include <QRadioButton>
#include <memory>

using namespace plat;
using namespace odbctest;

namespace {

constexpr const char* Server = "DSN=PgShop;UID=brindle;PWD=Shop-Pw1";

class DatabaseCommands : public PostgresTest {
protected:
    void SetUp() override {
        PostgresTest::SetUp();
        // A skipped or failed base setup leaves no server to work with, so nothing below may run.
        if (IsSkipped() || HasFatalFailure())
            return;
        // Each test starts from the same two server tables. In orders, row 2 has a NULL total, a
        // NULL date and the note 'it''s', so the row text checked later is "2|||it's": NULLs come
        // through as empty fields, and the doubled quote in the SQL becomes one apostrophe.
        RunSql(Server, {"DROP TABLE IF EXISTS orders", "DROP TABLE IF EXISTS lines",
                        "CREATE TABLE orders (id INTEGER PRIMARY KEY, total NUMERIC(10,2), placed DATE, note VARCHAR(40))",
                        "INSERT INTO orders VALUES (1, 12.50, '2024-02-29', NULL), (2, NULL, NULL, 'it''s')",
                        "CREATE TABLE lines (id INTEGER PRIMARY KEY, item VARCHAR(20))",
                        "INSERT INTO lines VALUES (1, 'bolt')"});
        form_ = std::make_unique<TBrindle>();
        local_ = home.file("linked/Local.mdb");
        ForceDirectories(ExtractFilePath(local_));
        TKADaoDatabase& db = *form_->KADDatabase;
        db.CreateAccessDatabaseEx(local_, "0x0409", "1252", "0", QString(), "40", false);
        db.SetDatabase(local_);
        db.SetConnected(true);
        // The local database gets its own orders table, so a link that asks for that name has to
        // take another. RefreshDefinitions makes the new table visible to the Def and TableNames
        // lookups.
        db.CoreDatabase()->Execute("CREATE TABLE orders (ID LONG)");
        db.RefreshDefinitions();
    }
    void TearDown() override {
        // The form is released before the base class tears down what the tests ran against.
        form_.reset();
        PostgresTest::TearDown();
    }

    // Answers the source chooser with PgShop, from whichever list holds it.
    void ChoosePgShop() {
        ui_.AnswerDialog(
            [](QDialog& d) {
                auto& chooser = static_cast<TOdbcSourceChooser&>(d);
                for (QRadioButton* list : {chooser.UserSources, chooser.SystemSources}) {
                    // The search runs after each click, so it looks at whichever list that button
                    // selects.
                    list->click();
                    const auto found = chooser.Sources->findItems("PgShop", Qt::MatchExactly);
                    if (!found.isEmpty()) {
                        chooser.Sources->setCurrentItem(found.first());
                        return mrOk;
                    }
                }
                // When neither list names PgShop, the chooser is cancelled and no source is
                // chosen.
                return mrCancel;
            },
            "Select ODBC Database:");
    }
    void Login(const QString& user, const QString& password) {
        // This queues the answer for the next "Database Login" dialog. The lambda captures user
        // and password by copy, so the caller's strings need not outlive the call.
        ui_.AnswerDialog(
            [=](QDialog& d) {
                auto& login = static_cast<TLoginDlg&>(d);
                login.Username->setText(user);
                login.Password->setText(password);
                return mrOk;
            },
            "Database Login");
    }
    // Picks the tables in the Link Table dialog, with the new name; remembers what it listed.
    void PickTables(const QStringList& tables, const QString& newName) {
        ui_.AnswerDialog(
            [=, this](QDialog& d) {
                auto& dialog = static_cast<TLinkTableDlg&>(d);
                for (int i = 0; i < dialog.ListBox1->count(); ++i) {
                    // listed_ is never cleared, so it gathers every entry offered across all calls
                    // of this helper.
                    listed_ << dialog.ListBox1->item(i)->text();
                    // Selection follows exact text. An empty list therefore selects nothing, which
                    // the last step of the first test relies on.
                    dialog.ListBox1->item(i)->setSelected(tables.contains(dialog.ListBox1->item(i)->text()));
                }
                dialog.Edit1->setText(newName);
                return mrOk;
            },
            "Link External Table(s)");
    }
    QStringList Rows(const QString& table) {
        // Rows are ordered by the first column so tests can compare them by position. The name is
        // bracketed so names holding # or spaces still work.
        return testsupport::RowTexts(form_->KADDatabase->CoreDatabase()->OpenRecordset("SELECT * FROM [" + table + "] ORDER BY 1",
                                                                          dao::dbOpenSnapshot));
    }
    dao::TableDefPtr Def(const QString& name) { return form_->KADDatabase->CoreDatabase()->DbTableDefs()->Item(name); }

    ScopedUi ui_;
    std::unique_ptr<TBrindle> form_;
    QString local_;
    QStringList listed_;
};

TEST_F(DatabaseCommands, LinkExternalTableAsksTheLoginAndKeepsThePasswordInTheStore) {
    TBrindle& f = *form_;
    ChoosePgShop();
    Login("brindle", "Shop-Pw1");
    PickTables({"public.orders", "public.lines"}, "shop");
    f.LinkExternalTable1Click();
    // Every queued answer must have been used. The failure message names the call of the first
    // answer that was not.
    ASSERT_TRUE(ui_.Unanswered().isEmpty()) << UiCallLine(ui_.Unanswered().first()).toStdString();
    // The tables are listed with their schemas.
    EXPECT_TRUE(listed_.contains("public.orders")) << listed_.join(',').toStdString();
    EXPECT_TRUE(listed_.contains("public.lines"));

    // The new name goes to the first table (in list order) and stays for the next, renamed as
    // a duplicate.
    f.KADDatabase->RefreshDefinitions();
    EXPECT_EQ(Def("shop")->SourceTableName(), "public.lines");
    EXPECT_EQ(Def("shop1")->SourceTableName(), "public.orders");
    for (const char* link : {"shop", "shop1"}) {
        EXPECT_TRUE(Def(link)->Attributes() & dao::dbAttachedODBC);
        EXPECT_FALSE(Def(link)->Connect().contains("Shop-Pw1")) << "the password lives in the saved-login store";
    }
    const QStringList orders = Rows("shop1");
    ASSERT_EQ(orders.size(), 2);
    // Only the start of row 1 is checked, so the text form of its date and NULL note is left open
    // here.
    EXPECT_TRUE(orders[0].startsWith("1|12.5|")) << orders[0].toStdString();
    EXPECT_EQ(orders[1], "2|||it's");
    EXPECT_EQ(Rows("shop"), QStringList({"1|bolt"}));
    EXPECT_EQ(TIniFile_X().ReadString("PgShop", "UN", QString()), "brindle") << "the source's login is kept for next time";
    // UP is only checked to be non-empty; its stored form is not compared.
    EXPECT_FALSE(TIniFile_X().ReadString("PgShop", "UP", QString()).isEmpty());

    // Next time the source connects with the kept login; a name the database holds already
    // (the local "orders") is not taken from the edit, and the link takes the table's name with
    // its schema.
    ChoosePgShop();
    // No Login is queued this time. If the link asked for a login again, the unanswered check
    // below would fail.
    PickTables({"public.orders"}, "orders");
    f.LinkExternalTable1Click();
    EXPECT_TRUE(ui_.Unanswered().isEmpty());
    f.KADDatabase->RefreshDefinitions();
    // The link name is the source name with the schema's dot turned into #.
    EXPECT_EQ(Def("public#orders")->SourceTableName(), "public.orders");
    EXPECT_EQ(Rows("public#orders").size(), 2);
    EXPECT_EQ(Rows("orders"), QStringList()) << "the local table is untouched";

    // These names are taken before the empty pick, so the test can prove the pick adds none.
    const QStringList names = f.KADDatabase->TableNames();
    ChoosePgShop();
    PickTables({}, "other");
    f.LinkExternalTable1Click();
    f.KADDatabase->RefreshDefinitions();
    EXPECT_EQ(f.KADDatabase->TableNames(), names) << "nothing selected links nothing";
}

TEST_F(DatabaseCommands, ACancelledLoginLinksNothing) {
    TBrindle& f = *form_;
    ChoosePgShop();
    // The cancel answers the dialog that follows the chooser, which here is the login.
    ui_.Cancel(UiAnswerKind::Dialog);
    f.LinkExternalTable1Click();
    f.KADDatabase->RefreshDefinitions();
    // Only the local orders table from SetUp remains.
    EXPECT_EQ(f.KADDatabase->TableNames(), QStringList({"orders"}));
    EXPECT_FALSE(f.LoginCancelled) << "the record's own login state is left as it was";
}

TEST_F(DatabaseCommands, RefreshOfAServerLinkWritesNothing) {
    TBrindle& f = *form_;
    // A link named Server is made to the server's orders, with the login in its connect text. It
    // is opened in KADTable before the refresh so the test can check that it is still active
    // afterwards.
    f.KADDatabase->CreateLinkedTable(QString(), "Server", "orders", QStringLiteral("ODBC;") + Server, 0);
    f.KADDatabase->RefreshDefinitions();
    f.KADTable->SetTableName("Server");
    f.KADTable->Open();
    const QStringList before = QuerySql(Server, "SELECT * FROM orders ORDER BY id");
    // The log starts after the before snapshot is read, so it holds only what the refresh sends.
    const TStatementLog log(*server);
    f.RefreshDatabase1Click();
    EXPECT_EQ(QuerySql(Server, "SELECT * FROM orders ORDER BY id"), before);
    // Any UPDATE or INSERT sent during the refresh fails the test, even if the rows stayed the
    // same.
    for (const QString& statement : log.Statements())
        EXPECT_FALSE(statement.contains("UPDATE", Qt::CaseInsensitive) || statement.contains("INSERT", Qt::CaseInsensitive))
            << statement.toStdString();
    EXPECT_TRUE(f.KADTable->Active());
}

}  // namespace
