// A workbook and a site chosen in the Data Source Selection dialog as a user chooses them, in
// either ACT! generation: the workbook is linked and its column-format INI written; the site
// is read from a responder on the loopback interface and the control says nothing came of it.
#include "tests/acthost/host/ScriptFixture.h"
#include "tests/support/ListSite.h"

#include "platform/inifiles/IniFiles.h"

#include <QCoreApplication>
#include <QDir>
#include <QDirIterator>
#include <QFile>

namespace {

using namespace hostscript;
using namespace testsupport;

class SourcesScript : public ScriptFixture {};

TEST_P(SourcesScript, AWorkbookIsLinkedWithItsColumnFormats) {
    ASSERT_TRUE(QDir().mkpath(home_.file("books")));
    ASSERT_TRUE(QFile::copy(QStringLiteral(BRINDLE_FIXTURES) + "/office/headers.xlsx", home_.file("books/Prices.xlsx")));
    EXPECT_RUNS("click OpenDBBtn\nanswer file books/Prices.xlsx 3\nclick OpenDBBtn\nclick OK\nexpect TableList Prices$\n");
    QDirIterator found(home_.path(), {"Prices.ini"}, QDir::Files, QDirIterator::Subdirectories);
    ASSERT_TRUE(found.hasNext());
    const QString ini = found.next();
    EXPECT_TRUE(ini.endsWith("/Vantor/ColumnFormats/Prices.ini")) << ini.toStdString();
    EXPECT_EQ(plat::TIniFile(ini).ReadSectionValues("Prices"),
              QStringList({"Item=Normal", "Rate=percent", "Price=Money", "Tax=percent", "Note=Normal"}));
    EXPECT_FALSE(UiLog().contains("message")) << UiLog().toStdString();
}

TEST_P(SourcesScript, ASiteIsReadAndNothingComesOfIt) {
    TLoopbackResponder responder;
    ASSERT_TRUE(responder.Start());
    responder.SetScript(ListSite(TwoLists()));
    const QString site = responder.Base() + "/sites/team";
    EXPECT_RUNS("click OpenDBBtn\nclick SharePointRad\ntype SharePointSites " + site +
                "\nanswer message OK\nclick OK\n");
    EXPECT_TRUE(UiLog().contains("Could not establish connection with: " + site)) << UiLog().toStdString();
    EXPECT_EQ(ViewListNames(responder.Requests()), QStringList({"Tasks", "R&D Notes"}));

    // With no database chosen before, the site's local database lands in the install folder,
    // which for the built host is the build's own bin folder: leave nothing behind there.
    const QString local = QCoreApplication::applicationDirPath() + "/http127001" +
                          QString::number(responder.serverPort()) + "sitesteam.mdb";
    EXPECT_TRUE(QFile::exists(local)) << local.toStdString();
    for (const char* suffix : {"", "-wal", "-shm", "-journal"})
        QFile::remove(local + suffix);
}

INSTANTIATE_TEST_SUITE_P(Generations, SourcesScript, ::testing::Values(act::Generation::Act6, act::Generation::Act2005),
                         GenerationName);

}  // namespace
