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
                               "WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < 50000) "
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

INSTANTIATE_TEST_SUITE_P(Generations, ExportScript, ::testing::Values(act::Generation::Act2005, act::Generation::Act6),
                         [](const auto& info) { return info.param == act::Generation::Act6 ? "Act6" : "Act2005"; });

}  // namespace
