// Formats the engine names but does not read here answer with a clear error, whether a
// database of theirs is opened or one of their tables is linked.
#include "tests/platform/jet/isam/ExcelEngineFixture.h"

using namespace dao;
using namespace sheettest;

namespace {

class UnavailableTest : public SheetEngineTest {};

}  // namespace

TEST_F(UnavailableTest, OpeningOrLinkingRaisesTheIsamError) {
    const DatabasePtr local = engine->CreateDatabase(home.file("local.mdb"), dbLangGeneral, dbVersion40);
    for (const QString type : {"Paradox 5.X", "Lotus WK4", "Exchange 4.0"}) {
        const QString expected = type + " files are not available on this platform.";
        const QString connect = type.toLower() + ";PWD=secret;DATABASE=" + home.path();
        const Failure opened = FailureOf([&] { engine->OpenDatabase(home.path(), false, false, connect); });
        EXPECT_EQ(opened.Number, 3170);
        EXPECT_EQ(opened.Text, expected);
        const Failure linked = FailureOf(
            [&] { local->DbTableDefs()->Append(local->CreateTableDef("Linked", 0, "Anything", connect)); });
        EXPECT_EQ(linked.Number, 3170);
        EXPECT_EQ(linked.Text, expected);
        EXPECT_FALSE(local->DbTableDefs()->Contains("Linked"));
    }
}
