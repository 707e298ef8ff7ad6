// The export as a user drives it in the host program: the rows of the master table written to
// a text file, read back through the engine and opened by LibreOffice, and an export stopped
// with the Abort button part-way through a large table.
#include "tests/acthost/host/ScriptFixture.h"
#include "acthost/store/ActStore.h"
#include "acthost/store/DemoLinked.h"
#include "platform/com/ClassRegistry.h"
#include "platform/jet/Dao.h"
#include "platform/jet/JetInstall.h"
#include "tests/support/DaoChecks.h"
#include "tests/support/TempHome.h"

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QStandardPaths>
#include <algorithm>
#include <gtest/gtest.h>
#include <sqlite3.h>

namespace {

using namespace hostscript;

class ExportScript : public ScriptFixture {
protected:
    // The rows of a table as the engine reads them, sorted, each value as text.
    QList<TRow> Read(const QString& database, const QString& connect, const QString& table) const {
        QList<TRow> result = testsupport::TableRows(database, table, connect);
        std::sort(result.begin(), result.end(), [](const TRow& a, const TRow& b) { return a.values() < b.values(); });
        return result;
    }

};

TEST_P(ExportScript, TheContactsOrdersGoToATextFileThatLibreOfficeReadsAlike) {
    const QString csv = home_.file("out/orders.csv");
    QDir(home_.path()).mkpath("out");
    EXPECT_RUNS("click Export1\nexpect window Export\nchoose FormatList Text\ntype TargetEdit " + csv +
                "\nclick OKBtn\n");
    // The rows in view: the orders of the contact the control follows.
    QList<TRow> expected;
    for (const TRow& row : Read(Linked(), {}, act::kDemoLinkedTable))
        if (row["Email"] == kChrisEmail)
            expected << row;
    ASSERT_FALSE(expected.isEmpty());
    EXPECT_EQ(Read(home_.file("out"), "Text;", "orders#csv"), expected);
    EXPECT_EQ(QDir(home_.file("out")).entryList(QDir::Files | QDir::Hidden), QStringList{"orders.csv"});

    const QString office = QStandardPaths::findExecutable("soffice");
    if (office.isEmpty())
        GTEST_SKIP() << "LibreOffice (libreoffice-calc-nogui) is not installed";
    QProcess convert;
    convert.setWorkingDirectory(home_.path());
    convert.start(office, {"-env:UserInstallation=file://" + home_.file("lo"), "--headless", "--infilter=CSV:44,34,76,1",
                           "--convert-to", "xlsx", "--outdir", home_.file("lo-out"), csv});
    ASSERT_TRUE(convert.waitForFinished(180000));
    ASSERT_TRUE(QFile::exists(home_.file("lo-out/orders.xlsx"))) << convert.readAllStandardError().toStdString();
    EXPECT_EQ(Read(home_.file("lo-out/orders.xlsx"), "Excel 12.0;HDR=YES", "orders$"), expected);
}

TEST_P(ExportScript, AnExportAbortedPartWayLeavesNoFile) {
    {
        // A large table beside the demo's, written by SQLite itself.
        void* object = nullptr;
        ASSERT_EQ(plat::CoCreateInstance(plat::CLSIDFromProgID("DAO.DBEngine.36"), dao::IID_DBEngine, &object), plat::S_OK);
        const auto engine = plat::ComPtr<dao::DBEngine>::Attach(static_cast<dao::DBEngine*>(object));
        const dao::DatabasePtr db = engine->OpenDatabase(Linked(), plat::Variant(false), false, {});
        db->Execute("CREATE TABLE Big (ID LONG, Name TEXT(50))");
        db->Close();
        sqlite3* raw = nullptr;
        ASSERT_EQ(sqlite3_open(QFile::encodeName(Linked()).constData(), &raw), SQLITE_OK);
        ASSERT_EQ(sqlite3_exec(raw,
                               "WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < 2000000) "
                               "INSERT INTO Big SELECT i, 'Name ' || i FROM n",
                               nullptr, nullptr, nullptr),
                  SQLITE_OK);
        sqlite3_close(raw);
    }
    QDir(home_.path()).mkpath("out");
    const QString csv = home_.file("out/big.csv");
    EXPECT_RUNS("choose TableList Big\nclick Export1\nexpect window Export\nchoose FormatList Text\ntype TargetEdit " +
                csv + "\nclick OKBtn\nanswer message Yes\nclick AbortBtn\n");
    EXPECT_TRUE(UiLog().contains("Cancel current operation?")) << UiLog().toStdString();
    EXPECT_EQ(QDir(home_.file("out")).entryList(QDir::Files | QDir::Hidden), QStringList());
}

// What SQLite holds: the first column of each row of a statement on a file.
QStringList rawColumn(const QString& file, const char* sql) {
    sqlite3* raw = nullptr;
    sqlite3_open_v2(QFile::encodeName(file).constData(), &raw, SQLITE_OPEN_READONLY, nullptr);
    sqlite3_stmt* stmt = nullptr;
    sqlite3_prepare_v2(raw, sql, -1, &stmt, nullptr);
    QStringList values;
    while (stmt && sqlite3_step(stmt) == SQLITE_ROW)
        values << QString::fromUtf8(reinterpret_cast<const char*>(sqlite3_column_text(stmt, 0)));
    sqlite3_finalize(stmt);
    sqlite3_close(raw);
    return values;
}

// Rows typed SQL selects without an order, where the table's rows and an index of it that
// SQLite prefers for the keys run in different orders (new orders of companies that sort
// first): the grid and an export into an Access table each take every order once.
TEST_P(ExportScript, EveryRowOfSqlWithoutAnOrderIsExportedOnce) {
    {
        sqlite3* raw = nullptr;
        ASSERT_EQ(sqlite3_open(QFile::encodeName(Linked()).constData(), &raw), SQLITE_OK);
        ASSERT_EQ(sqlite3_exec(raw,
                               "WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < 200) "
                               "INSERT INTO Orders (\"Order Date\", Email, Company, Total, Status) "
                               "SELECT '2025-01-01 00:00:00', 'new' || i || '@early.example', 'Aa Early ' || i, i, 'Open' "
                               "FROM n",
                               nullptr, nullptr, nullptr),
                  SQLITE_OK);
        sqlite3_close(raw);
    }
    const QStringList numbers = rawColumn(Linked(), "SELECT \"Order Number\" FROM Orders ORDER BY 1");
    QDir(home_.path()).mkpath("out");
    const QString target = home_.file("out/all.mdb");
    EXPECT_RUNS(QStringLiteral("click SQLBtn\ntype Memo1 SELECT * FROM Orders\nclick OK\nexpect rows Grid1 %1\n"
                               "click Export1\nexpect window Export\nchoose FormatList Access\ntype TargetEdit %2\n"
                               "type NameEdit All Orders\nclick OKBtn\n")
                    .arg(numbers.size())
                    .arg(target));
    EXPECT_EQ(rawColumn(target, "SELECT \"Order Number\" FROM \"All Orders\" ORDER BY 1"), numbers);
}

INSTANTIATE_TEST_SUITE_P(Generations, ExportScript, ::testing::Values(act::Generation::Act2005, act::Generation::Act6),
                         [](const auto& info) { return info.param == act::Generation::Act6 ? "Act6" : "Act2005"; });

}  // namespace
