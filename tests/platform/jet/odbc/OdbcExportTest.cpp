// The export of rows into a new table of a PostgreSQL data source: the values as the server
// keeps them, the table made and filled in one transaction, so that an abort, a refused row or
// a server stopped mid-run leaves no table; a table of that name is never replaced.
#include "platform/db/KADaoTable.h"
#include "platform/db/export/Export.h"
#include "platform/timing/Clock.h"
#include "tests/platform/db/DaoDoubles.h"
#include "tests/platform/jet/odbc/OdbcTestSupport.h"

#include <QDateTime>
#include <QFile>
#include <sqlite3.h>

using namespace plat;
using namespace plat::db;
using namespace odbctest;

namespace {

constexpr const char* Login = PgShopLink;
constexpr const char* Server = PgShopServer;
constexpr int kAccess = 0;
constexpr int kOdbc = 1;

const QList<TExportColumn> kColumns = {{"Name", TExportKind::Text},     {"Count", TExportKind::Integer},
                                       {"Amount", TExportKind::Double}, {"Day", TExportKind::DateTime},
                                       {"Note", TExportKind::Memo},     {"Paid", TExportKind::Boolean}};

// n rows, each taking 10 ms of the tick count (which the test holds): the run is told of its
// progress every fifth row.
std::function<bool(QVariantList&)> counting(int n) {
    auto at = std::make_shared<int>(0);
    SetTestTickCount(0);
    return [n, at](QVariantList& values) {
        if (*at >= n)
            return false;
        const int i = ++*at;
        SetTestTickCount(uint32_t(i) * 10);
        values = {QStringLiteral("Row %1").arg(i), i, i / 4.0, QDateTime(QDate(2000, 1, 1).addDays(i), QTime(8, 30)),
                  QStringLiteral("memo\r\n%1").arg(i), i % 2 == 0};
        return true;
    };
}

class OdbcExportTest : public PostgresTest {
protected:
    void TearDown() override { SetTestTickCount(std::nullopt); }
    TExportEnd Export(const QString& table, const std::function<bool(QVariantList&)>& rows, int total = 0,
                      const TExportProgress& progress = {}) {
        return ExportSource(kColumns, total, rows, TExportRequest{kOdbc, Login, table}, progress);
    }
    static bool TableThere(const QString& table) {
        return QuerySql(Server, QStringLiteral("SELECT count(*) FROM information_schema.tables WHERE table_name = '%1'")
                                    .arg(table)) == QStringList{"1"};
    }
};

TEST_F(OdbcExportTest, TheRowsGoIntoANewTableOfTheServer) {
    const QList<QVariantList> rows = {
        {QStringLiteral("O'Brien; \"Jr\" <<Name>>"), 7, 1.25, QDateTime(QDate(2020, 3, 15), QTime(13, 5, 9)),
         QStringLiteral("line 1\nit's \U0001F600"), true},
        {QVariant(), QVariant(), QVariant(), QVariant(), QVariant(), QVariant()},
    };
    qsizetype at = 0;
    ASSERT_EQ(Export("Exported People",
                     [&](QVariantList& values) {
                         if (at >= rows.size())
                             return false;
                         values = rows[at++];
                         return true;
                     }),
              TExportEnd::Done);
    EXPECT_EQ(QuerySql(Server, "SELECT \"Name\", \"Count\", \"Amount\", \"Day\", \"Note\", \"Paid\" FROM \"Exported People\" "
                               "ORDER BY \"Count\""),
              QStringList({"O'Brien; \"Jr\" <<Name>>|7|1.25|2020-03-15 13:05:09|line 1\nit's \U0001F600|1",
                           "NULL|NULL|NULL|NULL|NULL|NULL"}));
    // A second export of that name is refused and changes nothing.
    QString message;
    try {
        Export("Exported People", counting(3));
    } catch (const Exception& e) {
        message = e.Message();
    }
    EXPECT_EQ(message, "Table 'Exported People' already exists.");
    EXPECT_EQ(QuerySql(Server, "SELECT count(*) FROM \"Exported People\""), QStringList{"2"});
}

TEST_F(OdbcExportTest, AnAbortOrAFailureLeavesNoTable) {
    EXPECT_EQ(Export("aborted", counting(100), 100, [](int done, int) { return done >= 40; }), TExportEnd::Aborted);
    EXPECT_FALSE(TableThere("aborted"));

    // The server stops part-way through the rows.
    QString message;
    try {
        Export("stopped", counting(100), 100, [](int done, int) {
            if (done == 40)
                server->Stop();
            return false;
        });
    } catch (const Exception& e) {
        message = e.Message();
    }
    ASSERT_TRUE(server->Start()) << server->Log().toStdString();
    EXPECT_TRUE(message.startsWith("The rows cannot be written")) << message.toStdString();
    EXPECT_FALSE(message.contains("Shop-Pw1"));
    EXPECT_FALSE(TableThere("stopped"));
    EXPECT_EQ(Export("stopped", counting(5)), TExportEnd::Done);
    EXPECT_EQ(QuerySql(Server, "SELECT count(*) FROM stopped"), QStringList{"5"});
}

// What SQLite itself holds in a file: the rows of a statement, each cell as its storage class
// and text ("integer:7"), joined by "|".
QStringList rawRows(const QString& file, const QString& sql) {
    sqlite3* db = nullptr;
    sqlite3_open_v2(QFile::encodeName(file).constData(), &db, SQLITE_OPEN_READONLY, nullptr);
    sqlite3_stmt* stmt = nullptr;
    sqlite3_prepare_v2(db, sql.toUtf8().constData(), -1, &stmt, nullptr);
    QStringList rows;
    while (stmt && sqlite3_step(stmt) == SQLITE_ROW) {
        QStringList cells;
        for (int i = 0; i < sqlite3_column_count(stmt); ++i) {
            static const char* const classes[] = {"", "integer", "real", "text", "blob", "null"};
            const int type = sqlite3_column_type(stmt, i);
            cells << QString::fromUtf8(classes[type]) + ':' +
                         QString::fromUtf8(reinterpret_cast<const char*>(sqlite3_column_text(stmt, i)));
        }
        rows << cells.join('|');
    }
    sqlite3_finalize(stmt);
    sqlite3_close(db);
    return rows;
}

// A server table's numbers and texts go into an Access table of types that hold them: exact
// numbers wider than a Long or with decimals as Decimal fields with their values as read, texts
// of a stated length as Text fields of that size.
TEST_F(OdbcExportTest, AnAccessTableKeepsTheServerColumnsNumbersAndTextWidths) {
    RunSql(Server, {"DROP TABLE IF EXISTS kinds",
                    "CREATE TABLE kinds (id INTEGER PRIMARY KEY, plain NUMERIC, wide NUMERIC(30,6), cents NUMERIC(10,2), "
                    "big BIGINT, short VARCHAR(20), long TEXT)",
                    "INSERT INTO kinds VALUES (1, 0.1, 123456789.123456, 12345678.91, 9223372036854775807, "
                    "'twenty characters!!', repeat('x', 300)), "
                    "(2, -123456789012345, -0.000001, -0.01, -9223372036854775808, '', 'line'), "
                    "(3, 12345678901234.5, 0, 99999999.99, 9007199254740993, NULL, NULL), "
                    "(4, NULL, NULL, NULL, NULL, NULL, NULL)"});
    const QString source = home.file("links.mdb");
    const dao::DatabasePtr db = engine->CreateDatabase(source, dao::dbLangGeneral, dao::dbVersion40);
    db->DbTableDefs()->Append(db->CreateTableDef("kinds", 0, "kinds", Login));
    dbtest::TestConnection connection(db);
    ::db::TKADaoTable table;
    table.SetDatabase(&connection);
    table.SetTableName(QStringLiteral("kinds"));
    table.Open();
    const QString target = home.file("kinds.mdb");
    ASSERT_EQ(ExportRows(table, TExportRequest{kAccess, target, QStringLiteral("Kinds")}, {}), TExportEnd::Done);
    // Back to the server, the numbers keep their digits there too.
    RunSql(Server, {"DROP TABLE IF EXISTS \"Kinds Copy\""});
    ASSERT_EQ(ExportRows(table, TExportRequest{kOdbc, Login, QStringLiteral("Kinds Copy")}, {}), TExportEnd::Done);
    EXPECT_EQ(QuerySql(Server, "SELECT plain, wide, cents, big FROM \"Kinds Copy\" ORDER BY id"),
              QStringList({"0.1|123456789.123456|12345678.91|9223372036854775807",
                           "-123456789012345|-0.000001|-0.01|-9223372036854775808",
                           "12345678901234.5|0|99999999.99|9007199254740993", "NULL|NULL|NULL|NULL"}));
    table.Close();
    db->Close();

    struct Case {
        const char* Field;
        const char* Declared;   // the field's type in the file
        QStringList Stored;     // what SQLite holds of rows 1 to 4
    };
    const Case cases[] = {
        {"id", "LONG", {"integer:1", "integer:2", "integer:3", "integer:4"}},
        // SQLite keeps a whole number of a decimal field as an integer.
        {"plain", "DECIMAL", {"real:0.1", "integer:-123456789012345", "real:12345678901234.5", "null:"}},
        {"wide", "DECIMAL", {"real:123456789.123456", "real:-1.0e-06", "integer:0", "null:"}},
        {"cents", "DECIMAL", {"real:12345678.91", "real:-0.01", "real:99999999.99", "null:"}},
        {"big", "DECIMAL",
         {"integer:9223372036854775807", "integer:-9223372036854775808", "integer:9007199254740993", "null:"}},
        {"short", "VARCHAR(20)", {"text:twenty characters!!", "text:", "null:", "null:"}},
        {"long", "LONGTEXT", {"text:" + QString(300, 'x'), "text:line", "null:", "null:"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Field);
        EXPECT_EQ(rawRows(target, QStringLiteral("SELECT type FROM pragma_table_info('Kinds') WHERE name = '%1'").arg(c.Field)),
                  QStringList{QStringLiteral("text:") + c.Declared});
        EXPECT_EQ(rawRows(target, QStringLiteral("SELECT \"%1\" FROM Kinds ORDER BY id").arg(c.Field)), c.Stored);
    }
}

// Decimals of more digits than a double keeps reach a text file and another server table with
// every digit, and a value typed into the table reaches the server so.
TEST_F(OdbcExportTest, ATextFileAndAServerTableGetEveryDigitOfTheServersDecimals) {
    RunSql(Server, {"DROP TABLE IF EXISTS digits",
                    "CREATE TABLE digits (id INTEGER PRIMARY KEY, plain NUMERIC, wide NUMERIC(30,6))",
                    "INSERT INTO digits VALUES (1, 9007199254740993, 123456789012345678901234.567890), "
                    "(2, 0.1, -0.000001), (3, -123456789012345678901234.5, 7), (4, NULL, NULL)"});
    const QString source = home.file("digits.mdb");
    const dao::DatabasePtr db = engine->CreateDatabase(source, dao::dbLangGeneral, dao::dbVersion40);
    db->DbTableDefs()->Append(db->CreateTableDef("digits", 0, "digits", Login));
    dbtest::TestConnection connection(db);
    ::db::TKADaoTable table;
    table.SetDatabase(&connection);
    table.SetTableName(QStringLiteral("digits"));
    table.Open();
    constexpr int kText = 2;
    const QString text = home.file("digits.txt");
    ASSERT_EQ(ExportRows(table, TExportRequest{kText, text, QStringLiteral("digits")}, {}), TExportEnd::Done);
    QFile file(text);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    EXPECT_EQ(QString::fromUtf8(file.readAll()).remove(QChar(0xFEFF)).split("\r\n"),
              QStringList({"\"id\",\"plain\",\"wide\"", "1,9007199254740993,123456789012345678901234.56789",
                           "2,0.1,-0.000001", "3,-123456789012345678901234.5,7", "4,,", ""}));
    RunSql(Server, {"DROP TABLE IF EXISTS \"digits copy\""});
    ASSERT_EQ(ExportRows(table, TExportRequest{kOdbc, Login, QStringLiteral("digits copy")}, {}), TExportEnd::Done);
    EXPECT_EQ(QuerySql(Server, "SELECT plain, wide FROM \"digits copy\" ORDER BY id"),
              QStringList({"9007199254740993|123456789012345678901234.56789", "0.1|-0.000001",
                           "-123456789012345678901234.5|7", "NULL|NULL"}));
    table.First();
    table.Edit();
    table.FieldByName("wide").SetAsString(QStringLiteral("223456789012345678901234.567891"));
    table.FieldByName("plain").SetAsString(QStringLiteral("9007199254740995"));
    table.Post();
    EXPECT_EQ(QuerySql(Server, "SELECT plain, wide FROM digits WHERE id = 1"),
              QStringList{"9007199254740995|223456789012345678901234.567891"});
    EXPECT_EQ(table.FieldByName("wide").AsString(), "223456789012345678901234.567891");
    table.Close();
    db->Close();
}

}  // namespace
