// A PostgreSQL server of the test's own, reached through its ODBC driver as the system reaches a
// server database: login, table list, rows, and the server going away while a source is open.
#include "platform/jet/engine/Connect.h"
#include "platform/jet/engine/odbc/OdbcConnection.h"
#include "platform/jet/engine/odbc/OdbcSource.h"
#include "platform/files/Folders.h"
#include "tests/platform/jet/odbc/OdbcTestSupport.h"

#include <QFile>

using namespace dao;
using namespace plat;
using namespace odbctest;

namespace {

// The connect string that opens the server database and every link made in these tests; only the
// wrong-password test writes its own.
constexpr const char* Login = PgShopLink;

// Fixture over PostgresTest, from which these tests take engine, home, server and the SQL helpers;
// the server tables are made once and shared by every test of the suite.
class PostgresOdbcTest : public PostgresTest {
protected:
    static void SetUpTestSuite() {
        StartServer();
        // Without a running server no tables are made.
        if (!Ready())
            return;
        // Row 1 fills every column of items, with 'Zoë' for non-ASCII text; row 2 has a doubled
        // quote in 'O''Hara' and leaves seven columns NULL. sales.orders sits outside the default
        // schema so the table list must qualify it.
        RunSql(PgShopServer,
               {"CREATE TABLE items (id INTEGER PRIMARY KEY, name VARCHAR(40), price NUMERIC(10,2), "
                "born DATE, seen TIMESTAMP, opens TIME, active BOOLEAN, tag UUID, bits BYTEA, big BIGINT, "
                "notes TEXT)",
                "INSERT INTO items VALUES (1, 'Zoë', 12.50, '2021-03-04', '2021-03-04 05:06:07.25', '13:30:00', "
                "true, 'a0eebc99-9c0b-4ef8-bb6d-6bb9bd380a11', '\\x00ff', 9000000000, 'first')",
                "INSERT INTO items VALUES (2, 'O''Hara', 3, NULL, NULL, NULL, false, NULL, NULL, NULL, NULL)",
                "CREATE TABLE people (id INTEGER PRIMARY KEY, name VARCHAR(60), born DATE, "
                "score DOUBLE PRECISION, active BOOLEAN)",
                "INSERT INTO people VALUES (1, 'Ann', NULL, 1.5, true), (2, 'Bob', NULL, NULL, false)",
                "CREATE TABLE loose (v VARCHAR(10))", "INSERT INTO loose VALUES ('x')", "CREATE SCHEMA sales", "CREATE TABLE sales.orders (id INTEGER, item INTEGER)",
                "INSERT INTO sales.orders VALUES (10, 1)"});
    }

    // The server's table made by the statements, linked as name (the table's name in lower case)
    // into a local database of its own.
    DatabasePtr Linked(const QString& name, const QStringList& statements) {
        // The statements run first, so the server table exists before the link to it is made.
        RunSql(PgShopServer, statements);
        // Each linked name gets its own file in home, so tests linking different names do not
        // share a database.
        const DatabasePtr db = engine->CreateDatabase(home.file(name + ".mdb"), dbLangGeneral, dbVersion40);
        // PostgreSQL folds unquoted names to lower case, so a link named "Lines" points at the
        // server table lines.
        db->DbTableDefs()->Append(db->CreateTableDef(name, 0, name.toLower(), Login));
        return db;
    }
};

TEST_F(PostgresOdbcTest, ListsTablesAndReadsRows) {
    // DAO argument order: not exclusive, read-only, then the connect string; the DSN name opens
    // the server database itself, not a link.
    const DatabasePtr db = engine->OpenDatabase("PgShop", false, true, Login);
    QStringList names;
    for (int i = 0; i < db->DbTableDefs()->Count(); ++i)
        names << db->DbTableDefs()->Item(i)->Name();
    // Sorting makes the check independent of the order in which the table definitions are listed.
    names.sort();
    // The default schema's tables by their names, other schemas' qualified; no system tables.
    EXPECT_EQ(names, QStringList({"items", "loose", "people", "sales.orders"}));

    struct FieldCase {
        const char* Name;
        int16_t Type;
    };
    const auto fields = db->DbTableDefs()->Item("items")->TableFields();
    // TIMESTAMP and TIME both map to dbDate, NUMERIC to dbDecimal, TEXT to dbMemo and BYTEA to
    // dbLongBinary.
    for (const FieldCase& c : {FieldCase{"id", dbLong}, {"name", dbText}, {"price", dbDecimal}, {"born", dbDate},
                               {"seen", dbDate}, {"opens", dbDate}, {"active", dbBoolean}, {"tag", dbGUID},
                               {"bits", dbLongBinary}, {"big", dbBigInt}, {"notes", dbMemo}})
        EXPECT_EQ(fields->Item(c.Name)->Type(), c.Type) << c.Name;
    // The declared VARCHAR(40) length becomes the field size.
    EXPECT_EQ(fields->Item("name")->Size(), 40);

    // Only row 1 has active true, so the snapshot's current row is row 1.
    const RecordsetPtr rows = db->OpenRecordset("SELECT * FROM items WHERE active", dbOpenSnapshot);
    EXPECT_EQ(VarToStr(rows->FieldByName("name")->Value()), "Zoë");
    EXPECT_DOUBLE_EQ(rows->FieldByName("price")->Value().ToDouble(), 12.5);
    // A UUID comes back in braces and upper case, not in the server's lower-case form.
    EXPECT_EQ(VarToStr(rows->FieldByName("tag")->Value()), "{A0EEBC99-9C0B-4EF8-BB6D-6BB9BD380A11}");
    // 9000000000 is larger than any 32-bit integer, so it can only match if the BIGINT is read as
    // 64 bits.
    EXPECT_EQ(rows->FieldByName("big")->Value().ToInt64(), 9000000000);
    // The brackets make the dotted name one identifier; its one row has item 1.
    EXPECT_EQ(Column(db->OpenRecordset("SELECT item FROM [sales.orders]", dbOpenSnapshot), "item"),
              QStringList({"1"}));
}

// Label is NULL for every seventh row before the fiftieth-row rule is tried, so i = 350 gets NULL
// and i = 50 gets the long text of 200 emoji-quote-x runs followed by 50.
TEST_F(PostgresOdbcTest, EveryCellOfManyRowsIsReadWhole) {
    // An unsized VARCHAR is said to hold 255 characters, yet holds any length.
    RunSql(PgShopServer,
           {"CREATE TABLE readings (id INTEGER PRIMARY KEY, label VARCHAR, amount NUMERIC(12,2), day DATE, "
            "memo TEXT, bits BYTEA)",
            QString::fromUtf8("INSERT INTO readings SELECT i, CASE WHEN i % 7 = 0 THEN NULL WHEN i % 50 = 0 THEN "
                              "repeat('\U0001F600\"x', 200) || i ELSE 'L' || i END, i * 1.25, "
                              "DATE '2000-01-01' + i, CASE WHEN i % 3 = 0 THEN NULL ELSE 'line 1' || chr(10) || "
                              "'it''s ' || i END, CASE WHEN i % 5 = 0 THEN NULL ELSE convert_to('b' || i, 'UTF8') "
                              "END FROM generate_series(1, 601) AS i")});
    // The rows read through the DSN must equal ReadingsRows' rows for the same 601 values of i.
    EXPECT_EQ(LoadedRows(Login, "PgShop", "readings"), ReadingsRows(601));
}

TEST_F(PostgresOdbcTest, LinkedTablesWriteTheServerTable) {
    // The shared linked-write checks run against this server and a link file of their own.
    CheckLinkedWrites(*engine.get(), home.file("links.mdb"), Login, PgShopServer);
}

// A key of more than one column, or of a text, names the rows the engine reads by a number it
// gives each key it meets: rows are found, changed, renamed, added and deleted by their keys.
TEST_F(PostgresOdbcTest, RowsOfAKeyOfSeveralColumnsAreWrittenByTheirKeys) {
    const DatabasePtr db =
        Linked("Lines", {"CREATE TABLE lines (region VARCHAR(10), num INTEGER, qty INTEGER, PRIMARY KEY (region, num))",
                         "INSERT INTO lines VALUES ('north', 1, 5), ('north', 2, 6), ('south', 1, 7)"});
    // Rows come back as "region|num|qty", sorted by the key, so the expected list has a fixed
    // order.
    const auto server = [] {
        return QuerySql(PgShopServer,
                        "SELECT region, num, qty FROM lines ORDER BY region, num");
    };
    const RecordsetPtr rows = db->OpenRecordset("Lines", dbOpenDynaset);
    EXPECT_EQ(rows->RecordCount(), 3);
    rows->FindFirst("region = 'south' AND num = 1");
    ASSERT_FALSE(rows->NoMatch());
    rows->Edit();
    rows->FieldByName("qty")->SetValue(Variant(70));
    // The key column itself changes, so the row must afterwards be found under ('west', 1) and not
    // ('south', 1).
    rows->FieldByName("region")->SetValue(Variant(QStringLiteral("west")));
    rows->Update();
    // LastModified names the row just saved; reading 'west' through it shows the bookmark follows
    // the row's new key.
    rows->SetBookmark(rows->LastModified());
    EXPECT_EQ(VarToStr(rows->FieldByName("region")->Value()), "west");
    // qty is left unset, so the server gets NULL for it until the edit below.
    rows->AddNew();
    rows->FieldByName("region")->SetValue(Variant(QStringLiteral("east")));
    rows->FieldByName("num")->SetValue(Variant(3));
    rows->Update();
    rows->SetBookmark(rows->LastModified());
    // A row added in this recordset can be edited at once by the key it was given.
    rows->Edit();
    rows->FieldByName("qty")->SetValue(Variant(1));
    rows->Update();
    rows->FindFirst("region = 'north' AND num = 1");
    rows->Delete();
    // Traced from north 1/5, north 2/6, south 1/7: south 1 becomes west 1 with 70, east 3 is added
    // and given 1, north 1 is deleted.
    EXPECT_EQ(server(), QStringList({"east|3|1", "north|2|6", "west|1|70"}));

    rows->FindFirst("region = 'north' AND num = 2");
    ASSERT_EQ(VarToStr(rows->FieldByName("qty")->Value()), "6");
    // Only north 2 has num = 2 by now, so the other user's change hits exactly the row this
    // recordset read with qty 6.
    RunSql(PgShopServer, {"UPDATE lines SET qty = 60 WHERE num = 2"});
    rows->Edit();
    rows->FieldByName("qty")->SetValue(Variant(66));
    // The server's 60 differs from the 6 read, so the save of 66 is refused.
    EXPECT_EQ(FailureOf([&] { rows->Update(); }).Number, jet::errWriteConflict);
    rows->CancelUpdate();
    // The server's 60 for north 2 shows the refused save wrote nothing.
    EXPECT_EQ(Column(db->OpenRecordset("SELECT region & num & '=' & qty AS v FROM Lines ORDER BY region, num"), "v"),
              QStringList({"east3=1", "north2=60", "west1=70"}));
}

// A table without a key: its rows are numbered by their places in the whole table, the same in
// every statement, and cannot be changed.
TEST_F(PostgresOdbcTest, RowsOfATableWithoutAKeyKeepTheirPlaces) {
    const DatabasePtr db = Linked("Plain", {"CREATE TABLE plain (v INTEGER, w VARCHAR(10))",
                                            "INSERT INTO plain SELECT i, 'x' || i % 50 FROM generate_series(1, 300) AS i"});
    const RecordsetPtr rows = db->OpenRecordset("Plain", dbOpenDynaset);
    // Moving to the end makes RecordCount the whole table's 300 rather than only the rows visited
    // so far.
    rows->MoveLast();
    EXPECT_EQ(rows->RecordCount(), 300);
    // Positions count from 0, so position 250 is the 251st row, whose v is 251.
    rows->SetAbsolutePosition(250);
    EXPECT_EQ(VarToStr(rows->FieldByName("v")->Value()), "251");
    // The first v above 200 with v % 50 = 7 is 207, at position 206.
    rows->FindFirst("w = 'x7' AND v > 200");
    EXPECT_EQ(rows->AbsolutePosition(), 206);
    EXPECT_EQ(VarToStr(rows->FieldByName("v")->Value()), "207");
    // w = 'x3' holds where v % 50 = 3: 3, 53, … 253, six rows of the 300.
    rows->SetFilter("w = 'x3'");
    EXPECT_EQ(Column(rows->OpenRecordset(dbOpenDynaset, 0), "v"),
              QStringList({"3", "53", "103", "153", "203", "253"}));
    // With no key to find a row by, editing is refused.
    EXPECT_EQ(FailureOf([&] { rows->Edit(); }).Number, jet::errReadOnly);
}

// A key the server makes: the added row is found by it afterwards.
TEST_F(PostgresOdbcTest, ARowAddedWithoutItsKeyIsNamedByTheKeyTheServerMade) {
    const DatabasePtr db = Linked("Notes", {"CREATE TABLE notes (id SERIAL PRIMARY KEY, body VARCHAR(20))",
                                            "INSERT INTO notes (body) VALUES ('a')"});
    const RecordsetPtr rows = db->OpenRecordset("Notes", dbOpenDynaset);
    // Neither row sets id, so the server's SERIAL gives them 2 and 3 after the existing row's 1.
    for (const QString body : {"b", "c"}) {
        rows->AddNew();
        rows->FieldByName("body")->SetValue(Variant(body));
        rows->Update();
        rows->SetBookmark(rows->LastModified());
        EXPECT_EQ(VarToStr(rows->FieldByName("body")->Value()), body);
    }
    // The current row after the loop is the one bookmarked for "c", whose id was made by the
    // server.
    EXPECT_EQ(VarToStr(rows->FieldByName("id")->Value()), "3");
}

TEST_F(PostgresOdbcTest, WrongPasswordSaysPassword) {
    const Failure failure =
        FailureOf([&] { engine->OpenDatabase("PgShop", false, true, "ODBC;DSN=PgShop;UID=brindle;PWD=Wr0ng-Pw"); });
    // The failure is reported as a password error, and its text must not repeat the password that
    // was tried.
    EXPECT_EQ(failure.Number, jet::errNotValidPassword);
    EXPECT_TRUE(failure.Text.contains("password")) << failure.Text.toStdString();
    EXPECT_FALSE(failure.Text.contains("Wr0ng-Pw")) << failure.Text.toStdString();
}

TEST_F(PostgresOdbcTest, LinkedTablesKeepTheirPasswordInTheLoginStore) {
    const QString file = home.file("kept.mdb");
    DatabasePtr db = engine->CreateDatabase(file, dbLangGeneral, dbVersion40);
    db->DbTableDefs()->Append(db->CreateTableDef("Items", 0, "items", Login));
    // The stored connect string keeps DSN and user but no PWD part, yet the reopened file below
    // still reads the table.
    EXPECT_EQ(db->DbTableDefs()->Item("Items")->Connect(), "ODBC;DSN=PgShop;UID=brindle;");
    EXPECT_EQ(db->DbTableDefs()->Item("Items")->Attributes() & dbAttachedODBC, dbAttachedODBC);
    db->Close();
    // An empty connect string: the link's own stored connect string and the login store are all
    // there is to log in with.
    db = engine->OpenDatabase(file, false, false, "");
    EXPECT_EQ(Column(db->OpenRecordset("SELECT name FROM Items ORDER BY id", dbOpenSnapshot), "name"),
              QStringList({"Zoë", "O'Hara"}));
    db->Close();

    // Another user's login store lacks the password: the server asks for it.
    ASSERT_TRUE(QFile::remove(GetWindowsDirectory() + "/vantorx"));
    // Opening the local file still succeeds; the missing password only shows when the linked table
    // is read.
    db = engine->OpenDatabase(file, false, false, "");
    const Failure failure = FailureOf([&] { db->OpenRecordset("Items"); });
    EXPECT_EQ(failure.Number, jet::errNotValidPassword);
    EXPECT_TRUE(failure.Text.contains("password")) << failure.Text.toStdString();
}

TEST_F(PostgresOdbcTest, ServerGoneGivesErrorsNotHangs) {
    jet::TEngineContext context;
    // A source opened directly on the engine layer, beside the DAO database below, so both paths
    // are checked once the server stops.
    const auto source = jet::OpenOdbcSource(context, jet::TConnect::Parse(Login), "PgShop");
    EXPECT_TRUE(source->TableNames().contains("items"));
    const DatabasePtr db = engine->OpenDatabase("PgShop", false, true, Login);
    const RecordsetPtr items = db->OpenRecordset("items", dbOpenDynaset);

    ASSERT_TRUE(server->Stop()) << server->Log().toStdString();
    // Rows are read from the server when read again.
    EXPECT_EQ(FailureOf([&] { items->Requery(); }).Number, jet::errOdbcCallFailed);
    EXPECT_EQ(FailureOf([&] { source->TableNames(); }).Number, jet::errOdbcCallFailed);
    EXPECT_EQ(FailureOf([&] { source->OpenTable("items"); }).Number, jet::errOdbcCallFailed);
    // A fresh open cannot connect at all, which is reported as a connection failure rather than a
    // call failure.
    EXPECT_EQ(FailureOf([&] { engine->OpenDatabase("PgShop", false, true, Login); }).Number,
              jet::errOdbcConnectionFailed);
    // The server is started again for the later tests of the suite.
    ASSERT_TRUE(server->Start()) << server->Log().toStdString();
}

}  // namespace
