// A data source of the SQLite ODBC driver, opened through the engine as the system opens one.
#include "platform/jet/engine/Connect.h"
#include "platform/jet/engine/odbc/OdbcSource.h"
#include "tests/platform/jet/odbc/OdbcTestSupport.h"

#include "platform/datetime/DateTime.h"

#include <QFile>

using namespace dao;
using namespace plat;
using namespace odbctest;

namespace {

class SqliteOdbcTest : public OdbcEngineTest {
protected:
    void SetUp() override {
        OdbcEngineTest::SetUp();
        QFile::remove(SQLiteFile());
        RunSql("DSN=ShopFile",
               {"CREATE TABLE Customers (Id INTEGER PRIMARY KEY, Name VARCHAR(40), Notes TEXT, Balance DOUBLE, "
                "Joined DATE, Seen TIMESTAMP, Active BIT, Photo BLOB, Visits SMALLINT)",
                "INSERT INTO Customers VALUES (1, 'O''Hara', NULL, 12.5, '2021-03-04', '2021-03-04 05:06:07', 1, "
                "X'00FF10', 3)",
                "INSERT INTO Customers VALUES (2, 'Zoë', '" + QString(40000, 'm') +
                    "', 7.25, '1999-12-31', NULL, 0, NULL, NULL)",
                "INSERT INTO Customers VALUES (3, 'Abel', 'x', 99, NULL, NULL, 1, NULL, 1)",
                // Names that are patterns, quotes and semicolons to the server.
                "CREATE TABLE a_b (Left1 INTEGER)", "CREATE TABLE axb (Right1 INTEGER, Right2 INTEGER)",
                "CREATE TABLE \"it's \"\"odd\"\"; 50%\" (v VARCHAR(10))",
                "INSERT INTO \"it's \"\"odd\"\"; 50%\" VALUES ('odd')"});
    }

    DatabasePtr Open(const QString& connect = "ODBC;DSN=ShopFile") {
        return engine->OpenDatabase("ShopFile", false, true, connect);
    }
};

TEST_F(SqliteOdbcTest, OpensWithTablesTypesAndRows) {
    const DatabasePtr db = Open();
    // The connect text is the one the driver completed: the data source's file is named in it.
    EXPECT_TRUE(db->Connect().startsWith("ODBC;DSN=ShopFile")) << db->Connect().toStdString();
    EXPECT_TRUE(db->Connect().contains(SQLiteFile(), Qt::CaseInsensitive)) << db->Connect().toStdString();
    const auto tables = db->DbTableDefs();
    for (const QString name : {"Customers", "a_b", "axb", "it's \"odd\"; 50%"})
        EXPECT_TRUE(tables->Contains(name)) << name.toStdString();

    struct FieldCase {
        const char* Name;
        int16_t Type;
        int32_t Size;
    };
    const auto fields = tables->Item("Customers")->TableFields();
    for (const FieldCase& c : {FieldCase{"Id", dbLong, 4}, {"Name", dbText, 40}, {"Notes", dbMemo, 0},
                               {"Balance", dbDouble, 8}, {"Joined", dbDate, 8}, {"Seen", dbDate, 8},
                               {"Active", dbBoolean, 1}, {"Photo", dbLongBinary, 0}, {"Visits", dbInteger, 2}}) {
        const FieldPtr field = fields->Item(c.Name);
        EXPECT_EQ(field->Type(), c.Type) << c.Name;
        EXPECT_EQ(field->Size(), c.Size) << c.Name;
    }

    const RecordsetPtr rows = db->OpenRecordset("SELECT * FROM Customers ORDER BY Id", dbOpenSnapshot);
    EXPECT_EQ(VarToStr(rows->FieldByName("Name")->Value()), "O'Hara");
    EXPECT_TRUE(VarIsNull(rows->FieldByName("Notes")->Value()));
    EXPECT_EQ(ToQDateTime(rows->FieldByName("Seen")->Value().ToDateTime()),
              QDateTime(QDate(2021, 3, 4), QTime(5, 6, 7)));
    EXPECT_TRUE(rows->FieldByName("Active")->Value().ToBool());
    rows->MoveNext();
    EXPECT_EQ(VarToStr(rows->FieldByName("Name")->Value()), "Zoë");
    EXPECT_EQ(VarToStr(rows->FieldByName("Notes")->Value()), QString(40000, 'm'));
    EXPECT_FALSE(rows->FieldByName("Active")->Value().ToBool());

    // Filters and sorting of the engine's SQL run over the source's rows.
    EXPECT_EQ(Column(db->OpenRecordset("SELECT Name FROM Customers WHERE Balance > 10 AND Active ORDER BY Name",
                                       dbOpenSnapshot),
                     "Name"),
              QStringList({"Abel", "O'Hara"}));
    EXPECT_EQ(Column(db->OpenRecordset("SELECT Name FROM Customers WHERE Joined < #1/1/2000#", dbOpenSnapshot),
                     "Name"),
              QStringList({"Zoë"}));
}

TEST_F(SqliteOdbcTest, EveryCellOfManyRowsIsReadWhole) {
    // SQLite keeps values longer than a column's declared size.
    RunSql("DSN=ShopFile",
           {"CREATE TABLE readings (id INTEGER PRIMARY KEY, label VARCHAR(10), amount DOUBLE, day DATE, "
            "memo TEXT, bits BLOB)",
            // The driver takes no characters beyond U+FFFF in statements: char() makes them.
            "INSERT INTO readings WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < 301) "
            "SELECT i, CASE WHEN i % 7 = 0 THEN NULL WHEN i % 50 = 0 THEN replace(hex(zeroblob(200)), '00', "
            "char(128512) || '\"x') || i ELSE 'L' || i END, i * 1.25, date('2000-01-01', '+' || i || ' days'), "
            "CASE WHEN i % 3 = 0 THEN NULL ELSE 'line 1' || char(10) || 'it''s ' || i END, CASE WHEN i % 5 = 0 "
            "THEN NULL ELSE CAST('b' || i AS BLOB) END FROM n"});
    EXPECT_EQ(LoadedRows("ODBC;DSN=ShopFile", "ShopFile", "readings"), ReadingsRows(301));
}

TEST_F(SqliteOdbcTest, NamesAreTakenLiterally) {
    const DatabasePtr db = Open();
    // "_" matches any character in the server's name patterns: each table keeps its own columns.
    EXPECT_EQ(db->DbTableDefs()->Item("a_b")->TableFields()->Count(), 1);
    EXPECT_EQ(db->DbTableDefs()->Item("axb")->TableFields()->Count(), 2);
    EXPECT_EQ(Column(db->OpenRecordset("SELECT v FROM [it's \"odd\"; 50%]", dbOpenSnapshot), "v"),
              QStringList({"odd"}));
}

TEST_F(SqliteOdbcTest, LinkedTablesReadTheServerTable) {
    const DatabasePtr db = engine->CreateDatabase(home.file("links.mdb"), dbLangGeneral, dbVersion40);
    db->DbTableDefs()->Append(db->CreateTableDef("Clients", 0, "Customers", "ODBC;DSN=ShopFile"));
    EXPECT_TRUE(db->DbTableDefs()->Item("Clients")->Attributes() & dbAttachedODBC);
    EXPECT_EQ(Column(db->OpenRecordset("SELECT Name FROM Clients WHERE Visits = 1"), "Name"), QStringList({"Abel"}));
    EXPECT_EQ(FailureOf([&] {
                  db->DbTableDefs()->Append(db->CreateTableDef("Ghost", 0, "NoSuchTable", "ODBC;DSN=ShopFile"));
              }).Number,
              jet::errObjectNotFound);
}

TEST_F(SqliteOdbcTest, LinkedTablesWriteTheServerTable) {
    RunSql("DSN=ShopFile", {"CREATE TABLE people (id INTEGER PRIMARY KEY, name VARCHAR(60), born DATE, "
                            "score DOUBLE, active BIT)",
                            "INSERT INTO people VALUES (1, 'Ann', NULL, 1.5, 1)",
                            "INSERT INTO people VALUES (2, 'Bob', NULL, NULL, 0)",
                            "CREATE TABLE loose (v VARCHAR(10))", "INSERT INTO loose VALUES ('x')"});
    CheckLinkedWrites(*engine.get(), home.file("links.mdb"), "ODBC;DSN=ShopFile", "DSN=ShopFile");
    // The data source opened as the database stays read only.
    EXPECT_EQ(FailureOf([&] { Open()->OpenRecordset("people", dbOpenDynaset)->Edit(); }).Number, jet::errReadOnly);
}

// A link refreshed inside a transaction that is rolled back is read again when next used, so
// changes reach the rows the copy shows.
TEST_F(SqliteOdbcTest, LinkRefreshedInARolledBackTransactionIsReadAgain) {
    RunSql("DSN=ShopFile", {"CREATE TABLE people (id INTEGER PRIMARY KEY, name VARCHAR(60))",
                            "INSERT INTO people VALUES (1, 'Ann'), (2, 'Bob'), (3, 'Cy')"});
    const WorkspacePtr ws = engine->DefaultWorkspace();
    const DatabasePtr db = ws->CreateDatabase(home.file("links.mdb"), dbLangGeneral, dbVersion40);
    db->DbTableDefs()->Append(db->CreateTableDef("People", 0, "people", "ODBC;DSN=ShopFile"));
    RunSql("DSN=ShopFile", {"DELETE FROM people WHERE id = 1"});  // another program
    ws->BeginTrans();
    db->DbTableDefs()->Item("People")->RefreshLink();
    ws->Rollback();
    const RecordsetPtr rows = db->OpenRecordset("People", dbOpenDynaset);
    EXPECT_EQ(Column(db->OpenRecordset("SELECT name FROM People ORDER BY id"), "name"), QStringList({"Bob", "Cy"}));
    rows->FindFirst("id = 2");
    ASSERT_FALSE(rows->NoMatch());
    rows->Delete();
    EXPECT_EQ(QuerySql("DSN=ShopFile", "SELECT id, name FROM people ORDER BY id"), QStringList({"3|Cy"}));
}

TEST_F(SqliteOdbcTest, DriverConnectWithoutDataSource) {
    const DatabasePtr db =
        engine->OpenDatabase("", false, true, "ODBC;DRIVER={SQLite3};DATABASE=" + SQLiteFile());
    EXPECT_TRUE(db->DbTableDefs()->Contains("Customers"));
}

TEST_F(SqliteOdbcTest, FailedConnectsSayWhyWithoutThePassword) {
    const Failure missing = FailureOf([&] { Open("ODBC;DSN=NoSuchSource;UID=ann;PWD=Sekr3t-Value"); });
    EXPECT_EQ(missing.Number, jet::errOdbcConnectionFailed);
    EXPECT_TRUE(missing.Text.startsWith("ODBC--connection to 'NoSuchSource' failed.")) << missing.Text.toStdString();
    EXPECT_TRUE(missing.Text.contains("Data source name not found")) << missing.Text.toStdString();
    EXPECT_FALSE(missing.Text.contains("Sekr3t")) << missing.Text.toStdString();
    EXPECT_FALSE(missing.Text.contains("password")) << missing.Text.toStdString();
    // A database name that is a connect text is never quoted whole.
    const Failure named =
        FailureOf([&] { engine->OpenDatabase("ODBC;DSN=NoSuchSource;PWD=Sekr3t-Value", false, true, "ODBC;"); });
    EXPECT_EQ(named.Number, jet::errOdbcConnectionFailed);
    EXPECT_FALSE(named.Text.contains("Sekr3t")) << named.Text.toStdString();

    const Failure driver = FailureOf([&] { Open("ODBC;DRIVER={No Such Driver}"); });
    EXPECT_EQ(driver.Number, jet::errOdbcConnectionFailed);
}

TEST(OdbcConnectionString, KeepsEveryValueInsideItsKey) {
    struct Case {
        const char* Connect;
        const char* Database;
        const char* Expected;
    };
    const Case cases[] = {
        {"ODBC;UID=ann;PWD=pw", "Shop", "DSN=Shop;PWD=pw;UID=ann"},
        {"ODBC;UID=ann;DSN=Other", "Shop", "DSN=Other;UID=ann"},
        {"odbc;Uid=ann;Driver={SQLite3};Database=/tmp/a b.db", "", "DRIVER=SQLite3;DATABASE=/tmp/a b.db;UID=ann"},
        {"ODBC;DSN=Shop;PWD={a;DRIVER=x}}}", "", "DSN=Shop;PWD={a;DRIVER=x}}}"},
        {"ODBC;DSN=Shop;PWD={ pad }", "", "DSN=Shop;PWD={ pad }"},
        {"ODBC;UID=ann", "odbc;DSN=Shop;UID=bob;PWD=pw", "DSN=Shop;PWD=pw;UID=ann"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(jet::OdbcConnectionString(jet::TConnect::Parse(c.Connect), c.Database), QString(c.Expected))
            << c.Connect;
}

}  // namespace
