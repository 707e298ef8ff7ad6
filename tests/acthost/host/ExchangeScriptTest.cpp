// The data exchange from ACT! into the linked table as a user and the host drive it: the
// Update button and the host's ":TRIGGER" (both count the wizard down unattended), an abort
// through the status area, and a table of a PostgreSQL server. Both databases and the
// control's log are read afterwards.
#include "tests/acthost/host/ServerScriptFixture.h"

namespace {

using namespace hostscript;

// Every ACT! record of the lookup, every row of the table (no record for just the current one).
void SetAllRecords(const std::function<void(const QString&, const QString&)>& set) {
    set("bSingleUpdate", "0");
    set("bSingleAccessUpdate", "0");
    set("bAllAccess", "1");
    set("bAutoAppend", "1");
    set("bImportOnly", "0");
}

class ExchangeScript : public ScriptFixture {
protected:
    void SetUp() override {
        ScriptFixture::SetUp();
        if (HasFatalFailure())
            return;
        SetAllRecords([this](const QString& key, const QString& value) { SetSetup(key, value); });
        SetSetup("ACTMaster", "1");
        // The link field and Company have indexes of their own: rows there keep them.
        WriteSettingsFile(".aam", {"E-mail -> Email", "Title -> Status"});
    }

    // "Status" of every row of the first contact.
    QStringList ChrisStatuses() const {
        QStringList statuses;
        for (const TRow& row : Orders())
            if (row["Email"] == kChrisEmail)
                statuses << row["Status"];
        return statuses;
    }
};

TEST_P(ExchangeScript, TheUpdateButtonAndTheTriggerWriteEveryRecordsRows) {
    SetSetup("bAutoUpdate", "0");
    EXPECT_RUNS("set Title=Buyer\nsave\nanswer message OK\nclick UpdateBtn\nwait 300\nexpect window Data Exchange Confirmation\nclock advance 31\nwait idle\nuilog ui.txt\n");
    QStringList statuses = ChrisStatuses();
    ASSERT_FALSE(statuses.isEmpty());
    EXPECT_EQ(statuses, QStringList(statuses.size(), "Buyer")) << "every row of the key";
    const int appended = Added().size();
    EXPECT_GT(appended, 0) << "contacts without a row got one";
    EXPECT_TRUE(UiLog().contains("Update Complete!")) << UiLog().toStdString();
    QString log = ControlLog(home_);
    EXPECT_TRUE(log.contains("Sync Results: Update AccessFrom ACT Complete!\r\n\r\n")) << log.toStdString();
    EXPECT_TRUE(log.contains(QStringLiteral("\r\n%1\t NEW record(s) created\r\n").arg(appended))) << log.toStdString();

    // The host's trigger runs unattended with automatic update on: no box; nothing appended twice.
    SetSetup("bAutoUpdate", "1");
    EXPECT_RUNS("set Title=Seller\nsave\ncaption Job:TRIGGER\nwait 300\nexpect window Data Exchange Confirmation\nclock advance 31\nwait idle\nuilog ui.txt\n");
    statuses = ChrisStatuses();
    EXPECT_EQ(statuses, QStringList(statuses.size(), "Seller"));
    EXPECT_EQ(Added().size(), appended);
    EXPECT_FALSE(UiLog().contains("Update Complete!")) << UiLog().toStdString();
    EXPECT_EQ(ControlLog(home_).count("Sync Event End: "), 1) << "the log starts afresh with each load";
}

TEST_P(ExchangeScript, AnAbortKeepsWhatWasWrittenAndTheNextRunDoesTheRest) {
    {
        // Enough contacts that the run lasts while the line after it acts.
        const auto db = act::TActStore::Open(act::DefaultDemoPath(GetParam()));
        db->Begin();
        for (int i = 0; i < 20000; ++i)
            db->Insert(act::Entity::Contact, {{"FULLNAME", QStringLiteral("Bulk %1").arg(i)},
                                              {"EMAIL", QStringLiteral("bulk%1@example.org").arg(i)}});
        db->Commit();
    }
    SetSetup("bAutoUpdate", "1");
    // The abort's question is answered first, then the result box of the Update button; the
    // answers wait in line, so that the click is the one line acting while the run goes on.
    EXPECT_RUNS("menu Lookup All\nanswer message Yes\nanswer message OK\nclick UpdateBtn\nwait 300\nexpect window Data Exchange Confirmation\nclock advance 31\nclick AbortBtn\nwait idle\n");
    const int afterAbort = Added().size();
    EXPECT_TRUE(ControlLog(home_).contains("Sync Results: Update AccessFrom ACT Complete!"));
    EXPECT_RUNS("menu Lookup All\nanswer message OK\nclick UpdateBtn\nwait 300\nexpect window Data Exchange Confirmation\nclock advance 31\nwait idle\n");
    const int afterAll = Added().size();
    EXPECT_GT(afterAll, afterAbort) << "the abort stopped the walk part-way";
    EXPECT_RUNS("menu Lookup All\nanswer message OK\nclick UpdateBtn\nwait 300\nexpect window Data Exchange Confirmation\nclock advance 31\nwait idle\n");
    EXPECT_EQ(Added().size(), afterAll) << "a full run appends nothing again";
}

INSTANTIATE_TEST_SUITE_P(Generations, ExchangeScript,
                         ::testing::Values(act::Generation::Act6, act::Generation::Act2005), GenerationName);

using odbctest::QuerySql;
using odbctest::RunSql;

constexpr const char* kServer = kShopServer;
const QString kTable = QStringLiteral("PgOrders");

// A table of the private PostgreSQL server, linked into the demo's database: Chris has two
// rows there, someone else one.
class ServerExchangeScript : public ServerScriptFixture {
protected:
    void SetUp() override {
        ServerScriptFixture::SetUp();
        if (Stopped())
            return;
        RunSql(kServer, {"DROP TABLE IF EXISTS orders",
                         "CREATE TABLE orders (id SERIAL PRIMARY KEY, email VARCHAR(128), title VARCHAR(64))",
                         "INSERT INTO orders (email, title) VALUES ('" + kChrisEmail + "', 'a'), ('" +
                             kChrisEmail + "', 'b'), ('else@example.org', 'Keep')"});
        LinkServerTable(kTable, "orders");
        WriteSettingsFile(kTable, ".aal", {"E-mail -> email"});
        WriteSettingsFile(kTable, ".aam", {"E-mail -> email", "Title -> title"});
        SetAllRecords([this](const QString& key, const QString& value) { SetSetup(key, value); });
        SetSetup("ACTMaster", "1");
    }
};

TEST_P(ServerExchangeScript, EveryRowOfAKeyIsUpdatedOnTheServer) {
    const QString hostile = QStringLiteral("x'); DROP TABLE orders; -- \"q\";<<Title>>");
    EXPECT_RUNS("choose TableList " + kTable + "\nexpect rows Grid1 2\nset Title=" + hostile +
                "\nsave\nanswer message OK\nclick UpdateBtn\nwait 300\nexpect window Data Exchange Confirmation\nclock advance 31\nwait idle\n");
    const QStringList rows = QuerySql(kServer, "SELECT email, title FROM orders ORDER BY id");
    ASSERT_GE(rows.size(), 3);
    EXPECT_EQ(rows[0], kChrisEmail + "|" + hostile);
    EXPECT_EQ(rows[1], kChrisEmail + "|" + hostile) << "every row of the key";
    EXPECT_EQ(rows[2], "else@example.org|Keep");
    EXPECT_GT(rows.size(), 3) << "contacts without a row got one";
    EXPECT_TRUE(ControlLog(home_).contains("Sync Results: Update AccessFrom ACT Complete!"));
}

// The server refuses the run's commit (a check it defers to the commit): no row changes there,
// the report counts the rows as failed and says why, and nothing is reported as done.
TEST_P(ServerExchangeScript, ARefusedCommitChangesNoRowAndSaysSo) {
    RunSql(kServer, {"CREATE OR REPLACE FUNCTION refuse_orders() RETURNS trigger LANGUAGE plpgsql AS "
                     "$$ BEGIN RAISE EXCEPTION 'orders are closed'; END $$",
                     "CREATE CONSTRAINT TRIGGER refuse AFTER INSERT OR UPDATE ON orders DEFERRABLE INITIALLY DEFERRED "
                     "FOR EACH ROW EXECUTE FUNCTION refuse_orders()"});
    SetSetup("bAutoUpdate", "0");
    SetSetup("bDataExchangeChk", "1");
    const QStringList before = QuerySql(kServer, "SELECT id, email, title FROM orders ORDER BY id");
    EXPECT_RUNS("choose TableList " + kTable + "\nset Title=Closed\nsave\nanswer message OK\nclick UpdateBtn\nwait 300\n"
                "expect window Data Exchange Confirmation\nclock advance 31\nwait idle\n");
    EXPECT_EQ(QuerySql(kServer, "SELECT id, email, title FROM orders ORDER BY id"), before);
    const QString log = ControlLog(home_);
    EXPECT_TRUE(log.contains("Sync Results: Update AccessFrom ACT Stopped!\r\n\r\nThe rows could not be stored: ")) << log.toStdString();
    EXPECT_TRUE(log.contains("orders are closed")) << log.toStdString();
    EXPECT_TRUE(log.contains("\r\n0\t record(s) updated\r\n0\t NEW record(s) created\r\n")) << log.toStdString();
    EXPECT_FALSE(log.contains("\r\n0\t record(s) failed\r\n")) << log.toStdString();
    EXPECT_TRUE(UiLog().contains("Update Stopped!")) << UiLog().toStdString();
    EXPECT_FALSE(UiLog().contains("Complete")) << UiLog().toStdString();
}

INSTANTIATE_TEST_SUITE_P(Generations, ServerExchangeScript,
                         ::testing::Values(act::Generation::Act6, act::Generation::Act2005), GenerationName);

}  // namespace
