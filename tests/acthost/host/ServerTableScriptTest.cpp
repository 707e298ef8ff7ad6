// A table of a PostgreSQL server, linked into the demo's database through the server's ODBC
// driver, as the user works with it in the host program: appends of hostile values, a post the
// server refuses, and marked rows deleted. The server is read back through its driver.
#include "tests/acthost/host/ServerScriptFixture.h"

#include <QElapsedTimer>
#include <QFile>
#include <QProcess>

namespace {

using namespace hostscript;
using odbctest::QuerySql;
using odbctest::RunSql;

constexpr const char* kServer = kShopServer;
const QString kTable = QStringLiteral("PgOrders");

class ServerTableScript : public ServerScriptFixture {
protected:
    void SetUp() override {
        ServerScriptFixture::SetUp();
        if (Stopped())
            return;
        // Chris has two orders on the server, someone else one. A company of "Refused Ltd" is
        // refused by the server itself.
        RunSql(kServer, {"DROP TABLE IF EXISTS orders",
                         "CREATE TABLE orders (id SERIAL PRIMARY KEY, email VARCHAR(128) NOT NULL, "
                         "company VARCHAR(64) CONSTRAINT company_accepted CHECK (company <> 'Refused Ltd'), "
                         "title VARCHAR(64), note TEXT)",
                         "INSERT INTO orders (email, company) VALUES ('" + kChrisEmail + "', 'First'), ('" +
                             kChrisEmail + "', 'Second'), ('else@example.org', 'Third')"});
        LinkServerTable(kTable, "orders");
        WriteSettingsFile(kTable, ".aal", {"E-mail -> email"});
        WriteSettingsFile(kTable, ".aam", {"Company -> company", "Title -> title", "User 10 -> note"});
        SetSetup("bAlwaysBlank", "1");
    }

    // The server's rows: "company|title|note" in the order they were made.
    static QStringList Rows() { return QuerySql(kServer, "SELECT company, title, note FROM orders ORDER BY id"); }

    QString Open() const { return "choose TableList " + kTable + "\nexpect rows Grid1 2\n"; }
};

TEST_P(ServerTableScript, HostileValuesArriveWhole) {
    const QString company = QString::fromUtf8("Zoë O'Brien \"Ltd\"; <<Company>>");
    QString note;
    while (note.size() < 10000)
        note += QString::fromUtf8("O'Brien; Zoë <<Company>> \"1\",");
    note.truncate(10000);
    EXPECT_RUNS(Open() + "set Company=" + company + "\nset Title=x'); DROP TABLE orders; --\nset User 10=" + note +
                "\nsave\n" + PostLine() + "expect rows Grid1 3\nscreenshot server.png\n");
    const QStringList rows = Rows();
    ASSERT_EQ(rows.size(), 4);
    EXPECT_EQ(rows[3], company + "|x'); DROP TABLE orders; --|" + note);
    EXPECT_EQ(UiLog(), "");
}

// The server refuses the row: none is stored, the fields chosen for blanking keep their values
// in ACT!, and the user reads the table and the server's reason.
TEST_P(ServerTableScript, ARefusedPostLeavesNothingHalfWritten) {
    WriteSettingsFile(kTable, ".aab", {"Title"});
    EXPECT_RUNS(Open() + "set Company=Refused Ltd\nset Title=Buyer\nsave\nanswer message OK\n" + PostLine() +
                "expect rows Grid1 2\n");
    EXPECT_EQ(Rows().size(), 3);
    EXPECT_EQ(Chris("JOBTITLE"), "Buyer");
    const QString said = UiLog();
    EXPECT_TRUE(said.contains("\"" + kTable + "\"")) << said.toStdString();
    EXPECT_TRUE(said.contains("company_accepted")) << said.toStdString();
    EXPECT_FALSE(said.contains("Shop-Pw1")) << said.toStdString();
}

// Rows marked in the master grid and deleted are gone on the server, the others stay.
TEST_P(ServerTableScript, MarkedRowsAreDeletedOnTheServer) {
    EXPECT_RUNS(Open() + "grid Grid1 select 1\nanswer message No\nkey Grid1 Delete\nexpect rows Grid1 2\n"
                         "grid Grid1 select 1\nanswer message Yes\nkey Grid1 Delete\nexpect rows Grid1 1\n"
                         "expect rows Grid1 1/1\n");
    EXPECT_EQ(Rows(), QStringList({"Second|NULL|NULL", "Third|NULL|NULL"}));
}

// Two users edit the title of one order in two host programs. The second saver is told that
// another user changed the row, with the value refused; the row then shows what the server
// holds, and neither a click on another row nor closing the program posts the refused value.
TEST_P(ServerTableScript, TheSecondSaverOfARowIsToldAndNothingIsPostedAgain) {
    QFile script(home_.file("second.txt"));
    ASSERT_TRUE(script.open(QIODevice::WriteOnly));
    // The second user saves once the first has saved (the file the first one's script writes last).
    script.write((StartLines(Act6()) + Open() + "dump Grid1 read.txt\ngrid Grid1 dblclick 1 title\nkey b\nkey b\n" +
                  "wait file " + home_.file("saved.txt") +
                  "\nanswer message OK\nkey Return\ngrid Grid1 cell 2 title\ndump Grid1 refused.txt\n"
                  "grid Grid1 cell 1 title\nwait 300\nuilog second-ui.txt\n")
                     .toUtf8());
    script.close();
    const std::unique_ptr<QProcess> second = StartHost(home_, Act6(), home_.file("second.txt"));
    QElapsedTimer waited;
    waited.start();
    while (!QFile::exists(home_.file("read.txt")) && second->state() != QProcess::NotRunning && waited.elapsed() < 60000)
        second->waitForFinished(100);
    ASSERT_TRUE(QFile::exists(home_.file("read.txt"))) << second->readAllStandardError().toStdString();

    // The first user saves the same row meanwhile, while the second edits it.
    EXPECT_RUNS(Open() + "grid Grid1 dblclick 1 title\nkey a\nkey a\nkey Return\ngrid Grid1 cell 2 title\nwait 300\n" +
                "dump Grid1 " + home_.file("saved.txt") + "\n");
    const QStringList saved = QuerySql(kServer, "SELECT title FROM orders ORDER BY id");
    EXPECT_EQ(saved, QStringList({"aa", "NULL", "NULL"}));
    ASSERT_NE(second->state(), QProcess::NotRunning) << "the second user saves after the first";

    ASSERT_TRUE(second->waitForFinished(180000));
    EXPECT_EQ(second->exitCode(), 0) << second->readAllStandardError().toStdString();
    QFile told(home_.file("second-ui.txt"));
    ASSERT_TRUE(told.open(QIODevice::ReadOnly));
    const QString said = QString::fromUtf8(told.readAll());
    EXPECT_EQ(said.count("another user"), 1) << said.toStdString();
    EXPECT_TRUE(said.contains("title = \"bb\"")) << said.toStdString();
    const QList<TRow> shown = Dumped(home_.file("refused.txt"));
    ASSERT_FALSE(shown.isEmpty());
    EXPECT_EQ(shown[0]["title"], "aa") << "the row shows what the server holds";
    EXPECT_EQ(QuerySql(kServer, "SELECT title FROM orders ORDER BY id"), saved) << "nothing was posted again";
}

// Decimals of more digits than a double keeps: the grid shows every digit, a save of another
// column of the row goes through, and a value typed into the cell reaches the server whole.
TEST_P(ServerTableScript, DecimalsShowAndSaveEveryDigit) {
    RunSql(kServer, {"ALTER TABLE orders ADD COLUMN amount NUMERIC(30,6), ADD COLUMN plain NUMERIC",
                     "UPDATE orders SET amount = 123456789012345678901234.567890, plain = 9007199254740993"});
    EXPECT_RUNS(Open() + "dump Grid1 " + home_.file("shown.txt") +
                "\ngrid Grid1 dblclick 1 title\ntype InplaceEditor Buyer\nkey InplaceEditor Return\n"
                "grid Grid1 cell 2 title\ngrid Grid1 dblclick 2 amount\n"
                "type InplaceEditor 223456789012345678901234.567891\nkey InplaceEditor Return\n"
                "grid Grid1 cell 1 title\nwait 300\n");
    const QList<TRow> shown = Dumped(home_.file("shown.txt"));
    ASSERT_EQ(shown.size(), 2);
    EXPECT_EQ(shown[0]["amount"], "123456789012345678901234.56789");
    EXPECT_EQ(shown[0]["plain"], "9007199254740993");
    EXPECT_EQ(QuerySql(kServer, "SELECT title, amount, plain FROM orders ORDER BY id"),
              QStringList({"Buyer|123456789012345678901234.567890|9007199254740993",
                           "NULL|223456789012345678901234.567891|9007199254740993",
                           "NULL|123456789012345678901234.567890|9007199254740993"}));
    EXPECT_EQ(UiLog(), "");
}

INSTANTIATE_TEST_SUITE_P(Generations, ServerTableScript, ::testing::Values(act::Generation::Act6, act::Generation::Act2005),
                         GenerationName);

}  // namespace
