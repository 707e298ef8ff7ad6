// Deleting the rows marked in the master grid: the question counts them, Yes deletes exactly
// those in one transaction, and a failure part-way rolls every deletion back, in a table of
// the linked database and in a PostgreSQL server's table linked through ODBC.
#include "tests/control/host/HostFixture.h"
#include "tests/control/host/LinkedTables.h"
#include "tests/platform/jet/odbc/OdbcTestSupport.h"

#include "platform/widgets/DBGrid.h"
#include "platform/widgets/Panel.h"

#include <QCoreApplication>
#include <QMouseEvent>
#include <sqlite3.h>

using namespace plat;
using namespace hosttest;
using tablestest::Link;
using tablestest::MakeDatabase;
using odbctest::QuerySql;
using odbctest::RunSql;
using odbctest::TPostgresServer;

namespace {

class RowDelete : public HostFixture {
protected:
    void SetUp() override {
        HostFixture::SetUp();
        file_ = home_.file("People.mdb");
        QStringList statements{"CREATE TABLE People (ID LONG, Name TEXT(20))", "CREATE TABLE Pets (Owner LONG, Pet TEXT(20))",
                               "INSERT INTO Pets VALUES (1, 'Rex')"};
        for (int id = 1; id <= 5; ++id)
            statements << QStringLiteral("INSERT INTO People VALUES (%1, 'P%1')").arg(id);
        MakeDatabase(file_, statements, {}, QString());
        Show();
    }

    // The control shows People of file_ in its master grid.
    void Show() {
        TBrindle& f = Form();
        f.ACTTableName = "TBL_CONTACT";
        f.SettingsINI = home_.file("People_TBL_CONTACT.INI");
        Link(f, file_, "People");
        Pump();
        f.resize(900, 700);
        f.show();
        Pump();
    }

    // Ctrl+clicks on the rows (from 0) of the master grid, as the user marks them.
    void Mark(const QList<int>& rows) {
        TDBGrid* grid = Form().Grid1;
        for (const int row : rows) {
            const QPoint at = grid->visualRect(grid->model()->index(row, 0)).center();
            const QPoint global = grid->viewport()->mapToGlobal(at);
            QMouseEvent press(QEvent::MouseButtonPress, at, global, Qt::LeftButton, Qt::LeftButton, Qt::ControlModifier);
            QCoreApplication::sendEvent(grid->viewport(), &press);
            QMouseEvent release(QEvent::MouseButtonRelease, at, global, Qt::LeftButton, Qt::NoButton, Qt::ControlModifier);
            QCoreApplication::sendEvent(grid->viewport(), &release);
        }
    }

    void PressDelete() {
        int key = Qt::Key_Delete;
        Form().Grid1KeyDown(key, Qt::NoModifier);
        Pump();
    }

    QStringList Ids() {
        QStringList ids;
        db::TKADaoTable& t = *Form().KADTable;
        for (t.First(); !t.Eof(); t.Next())
            ids << t.FieldByName("ID").AsString();
        return ids;
    }

    QString file_;
};

TEST_F(RowDelete, YesDeletesExactlyTheMarkedRowsAndOtherAnswersOrStatesNothing) {
    TBrindle& f = Form();
    PressDelete();
    EXPECT_TRUE(ui_.Calls().isEmpty()) << "no marked rows: no question";

    Mark({1, 3});
    ui_.AnswerMessage(IDNO);
    PressDelete();
    ASSERT_EQ(ui_.Calls().size(), 1);
    EXPECT_EQ(ui_.Calls().last().Text, "PERMANENTLY Delete ALL 2 selected Access record(s)?\r\n Are you sure?");
    EXPECT_EQ(Ids(), QStringList({"1", "2", "3", "4", "5"}));

    f.KADTable->Edit();
    PressDelete();
    EXPECT_EQ(ui_.Calls().size(), 1) << "a row being edited takes the key";
    f.KADTable->Cancel();

    f.Grid2Enter();
    PressDelete();
    EXPECT_EQ(ui_.Calls().size(), 1) << "the detail grid deletes no rows this way";
    f.Grid1Enter();

    ui_.AnswerMessage(IDYES);
    PressDelete();
    EXPECT_EQ(Ids(), QStringList({"1", "3", "5"}));
    EXPECT_TRUE(f.KADDatabase->TransactionPositions().isEmpty());
    EXPECT_TRUE(f.Grid1->SelectedRows().isEmpty());
    EXPECT_EQ(f.panCounter->Caption(), TBrindle::RecordPositionText(*f.KADTable));
    EXPECT_TRUE(f.panCounter->Caption().endsWith("/3")) << f.panCounter->Caption().toStdString();
}

TEST_F(RowDelete, AFailurePartWayRollsEveryDeletionBackAndKeepsTheMarks) {
    TBrindle& f = Form();
    {
        sqlite3* other = nullptr;
        ASSERT_EQ(sqlite3_open(file_.toUtf8().constData(), &other), SQLITE_OK);
        ASSERT_EQ(sqlite3_exec(other,
                               "CREATE TRIGGER KeepFour BEFORE DELETE ON People WHEN old.ID = 4 "
                               "BEGIN SELECT RAISE(ABORT, 'row 4 is kept'); END",
                               nullptr, nullptr, nullptr),
                  SQLITE_OK);
        sqlite3_close(other);
    }
    Mark({0, 1, 3});
    f.KADTable->SetRecNo(5);
    ui_.AnswerMessage(IDYES);
    ui_.AnswerMessage(mrOk);
    PressDelete();
    EXPECT_EQ(f.KADTable->RecNo(), 5) << "back on the row it was on";
    EXPECT_TRUE(f.KADDatabase->TransactionPositions().isEmpty());
    EXPECT_EQ(Ids(), QStringList({"1", "2", "3", "4", "5"})) << "all or nothing";
    EXPECT_EQ(f.Grid1->SelectedRows().size(), 3);
    ASSERT_EQ(ui_.Calls().size(), 2);
    EXPECT_TRUE(ui_.Calls().last().Text.contains("row 4 is kept")) << ui_.Calls().last().Text.toStdString();
}

// The same on a table of a private PostgreSQL server linked into the database: the rows go on
// the server in one transaction, or none of them.
class ServerRowDelete : public RowDelete {
protected:
    static constexpr const char* Server = "DSN=PgShop;UID=brindle;PWD=Shop-Pw1";

    static void SetUpTestSuite() {
        if (!TPostgresServer::Installed())
            return;
        server_ = new TPostgresServer;
        ready_ = odbctest::StartShopServer(*server_);
    }
    static void TearDownTestSuite() {
        delete server_;
        server_ = nullptr;
    }

    void SetUp() override {
        if (!TPostgresServer::Installed())
            GTEST_SKIP() << "PostgreSQL is not installed on this machine";
        ASSERT_TRUE(ready_) << server_->Log().toStdString();
        HostFixture::SetUp();
        RunSql(Server, {"DROP TABLE IF EXISTS people",
                        "CREATE TABLE people (id INTEGER PRIMARY KEY, name VARCHAR(20))",
                        "INSERT INTO people SELECT i, 'P' || i FROM generate_series(1, 5) AS i"});
        file_ = home_.file("Server.mdb");
        MakeDatabase(file_, {}, {}, QString());
        {
            TKADaoDatabase db;
            db.SetDatabase(file_);
            db.SetConnected(true);
            db.CoreDatabase()->DbTableDefs()->Append(db.CoreDatabase()->CreateTableDef(
                "People", 0, "people", QStringLiteral("ODBC;") + Server));
            db.SetConnected(false);
        }
        Show();
    }

    static QStringList ServerIds() { return QuerySql(Server, "SELECT id FROM people ORDER BY id"); }

    static inline TPostgresServer* server_ = nullptr;
    static inline bool ready_ = false;
};

TEST_F(ServerRowDelete, YesDeletesTheMarkedRowsOnTheServer) {
    TBrindle& f = Form();
    ASSERT_TRUE(f.KADTable->Active());
    Mark({1, 3});
    ui_.AnswerMessage(IDYES);
    PressDelete();
    EXPECT_EQ(Ids(), QStringList({"1", "3", "5"}));
    EXPECT_EQ(ServerIds(), QStringList({"1", "3", "5"}));
    EXPECT_TRUE(f.Grid1->SelectedRows().isEmpty());
    EXPECT_TRUE(f.panCounter->Caption().endsWith("/3")) << f.panCounter->Caption().toStdString();
}

TEST_F(ServerRowDelete, AServerRefusalPartWayLeavesEveryRowOnTheServer) {
    TBrindle& f = Form();
    RunSql(Server, {"CREATE FUNCTION keep_four() RETURNS trigger AS $$ BEGIN IF OLD.id = 4 THEN "
                    "RAISE EXCEPTION 'row 4 is kept'; END IF; RETURN OLD; END $$ LANGUAGE plpgsql",
                    "CREATE TRIGGER keep_four BEFORE DELETE ON people FOR EACH ROW EXECUTE FUNCTION keep_four()"});
    Mark({0, 1, 3});
    ui_.AnswerMessage(IDYES);
    ui_.AnswerMessage(mrOk);
    PressDelete();
    EXPECT_EQ(ServerIds(), QStringList({"1", "2", "3", "4", "5"})) << "all or nothing";
    EXPECT_EQ(Ids(), QStringList({"1", "2", "3", "4", "5"}));
    EXPECT_EQ(f.Grid1->SelectedRows().size(), 3);
    ASSERT_EQ(ui_.Calls().size(), 2);
    EXPECT_TRUE(ui_.Calls().last().Text.contains("row 4 is kept")) << ui_.Calls().last().Text.toStdString();
}

}  // namespace
