// The export of rows into a new table of a PostgreSQL data source: the values as the server
// keeps them, the table made and filled in one transaction, so that an abort, a refused row or
// a server stopped mid-run leaves no table; a table of that name is never replaced.
#include "platform/db/export/Export.h"
#include "platform/timing/Clock.h"
#include "tests/platform/jet/odbc/OdbcTestSupport.h"

#include <QDateTime>

using namespace plat;
using namespace plat::db;
using namespace odbctest;

namespace {

constexpr const char* Login = PgShopLink;
constexpr const char* Server = PgShopServer;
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

}  // namespace
