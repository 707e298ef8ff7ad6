// The exchange's file rules that stand without ACT!: map lines, map extensions, profile names
// and the list of the profiles used last.
#include "exchange/AddFieldsU.h"
#include "exchange/MapLines.h"

#include "platform/classes/Classes.h"
#include "platform/files/Files.h"
#include "platform/inifiles/IniFiles.h"
#include "tests/support/TempHome.h"

#include <gtest/gtest.h>

using namespace plat;

TEST(ExchangeRules, MapLines) {
    const struct {
        const char* Line;
        bool Pair;
        const char* Act;
        const char* Table;
        bool ToTable;
    } cases[] = {
        {"Contact -> Customer", true, "Contact", "Customer", true},
        {"City <- Town", true, "City", "Town", false},
        {"A->B", true, "A", "B", true},
        {"  E-mail Address   ->   Mail  ", true, "E-mail Address", "Mail", true},
        {"Phone <- Tel -> x", true, "Phone <- Tel", "x", true},  // the first "->" wins over "<-"
        {"Name <- a->b", true, "Name <- a", "b", true},
        {"Contact - Customer", false, "", "", true},
        {"", false, "", "", true},
        {"x'); DROP TABLE T; -- -> \"Q\";<<x>>", true, "x'); DROP TABLE T; --", "\"Q\";<<x>>", true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Line);
        TMapLine pair;
        ASSERT_EQ(ReadMapLine(QString::fromUtf8(c.Line), pair), c.Pair);
        if (!c.Pair)
            continue;
        EXPECT_EQ(pair.ACTField, QString::fromUtf8(c.Act));
        EXPECT_EQ(pair.TableField, QString::fromUtf8(c.Table));
        EXPECT_EQ(pair.ToTable, c.ToTable);
        TMapLine again;  // written back, a pair reads as itself
        // Writing a pair back with MapLineText and reading it again must give the same two field
        // names.
        ASSERT_TRUE(ReadMapLine(MapLineText(pair.ACTField, pair.TableField, pair.ToTable), again));
        EXPECT_EQ(again.ACTField, pair.ACTField);
        EXPECT_EQ(again.TableField, pair.TableField);
    }
}

TEST(ExchangeRules, DirectionAndExtensions) {
    const struct {
        QStringList Lines;
        bool ToTable;
    } maps[] = {
        {{"A -> B", "C <- D"}, true},
        {{"A <- B", "C -> D"}, false},  // the first line decides
        {{"no arrow", "A -> B"}, false},
        {{}, false},
    };
    for (const auto& m : maps)
        EXPECT_EQ(MapGoesToTable(TStringList(m.Lines)), m.ToTable) << m.Lines.join('|').toStdString();

    const char* const extensions[] = {".aam", ".aaa", ".aas", ".aag", ".anh", ".anc"};
    // Entities 0 to 5 pick their own extension, and the out-of-range values -1 and 6 both fall
    // back to ".aam".
    for (int entity = -1; entity <= 6; ++entity)
        EXPECT_EQ(MapExtension(entity), QLatin1String(entity >= 0 && entity <= 5 ? extensions[entity] : ".aam"))
            << entity;
}

TEST(ExchangeRules, ProfileNames) {
    const struct {
        QString Name;
        bool Valid;
    } names[] = {
        {"Firm Orders", true},   {"Firm.Orders", true},       {"..x", true},
        {"", false},             {".", false},                {"..", false},
        {"a/b", false},          {"..\\..\\x", false},        {"../etc/passwd", false},
        {QString("a\nb"), false}, {QString("tab\there"), false}, {QString::fromUtf8("Müller"), true},
    };
    for (const auto& n : names)
        EXPECT_EQ(IsValidProfileName(n.Name), n.Valid) << n.Name.toStdString();

    const struct {
        const char* ActDb;
        const char* Database;
        const char* Table;
        const char* Name;
    } defaults[] = {
        {"/act/Firm.ADF", "/data/Orders.mdb", "Orders", "FirmOrdersOrders"},
        {"/act/Firm.2.ADF", "/data/Sales.v1.mdb", "Q", "FirmSalesQ"},  // up to the first "."
        {"/act/Firm", "/data/Orders.mdb", "Orders", "OrdersOrders"},    // a part without "." is empty
        {"/act/Firm.ADF", "", "Order/Details\\x", "FirmOrderDetailsx"},  // unsafe characters dropped
        {"", "", "..", ""},                                             // nothing usable: no name
        {"", "", "", ""},
    };
    for (const auto& d : defaults)
        EXPECT_EQ(DefaultProfileName(d.ActDb, d.Database, d.Table), QLatin1String(d.Name)) << d.Table;
}

TEST(ExchangeRules, MostRecentlyUsedProfiles) {
    const struct {
        QStringList Items;
        QString Used;
        QStringList After;
    } uses[] = {
        {{"a", "b", "c"}, "c", {"c", "a", "b"}},
        {{"a", "b"}, "a", {"a", "b"}},
        {{"a", "b"}, "new", {"new", "a", "b"}},
        {{"a", "b"}, "", {"a", "b"}},
        {{}, "x", {"x"}},
    };
    for (const auto& u : uses) {
        QStringList items = u.Items;
        UseProfile(items, u.Used);
        EXPECT_EQ(items, u.After) << u.Used.toStdString();
    }

    testsupport::TempHome home;
    const QString folder = home.path() + "/";
    TIniFile ini(folder + "Settings.ini");
    // The stale key must vanish, which shows the section is rewritten rather than added to.
    ini.WriteString(kMRUSection, "stale", "old");
    QStringList items;
    for (int i = 0; i < 30; ++i)
        items << QStringLiteral("p%1").arg(i);
    // Of the 31 names, only the first 25 are kept, stored as "prf0" to "prf24".
    items << "../x";
    WriteMRUProfiles(ini, items);
    const QStringList keys = ini.ReadSection(kMRUSection);
    EXPECT_EQ(keys.size(), kMRUMax) << "at most 25, the section rewritten";
    EXPECT_EQ(keys.first(), "prf0");
    EXPECT_EQ(ini.ReadString(kMRUSection, "prf24", ""), "p24");
    const QString settings = folder + "settings/";
    ForceDirectories(settings);
    // x.ini sits beside the settings folder, where "../x" would lead. Leaving it out of the list
    // shows the name is refused even though its file exists. p1 comes before p3 because it comes
    // first in the section.
    for (const char* name : {"settings/p3", "settings/p1", "x"})
        TStringList().SaveToFile(folder + name + ".ini");
    // Listed in file order, only those whose profile file exists and whose name is safe.
    ini.WriteString(kMRUSection, "prf25", "../x");
    EXPECT_EQ(ListedProfiles(ini, settings), QStringList({"p1", "p3"}));
}

TEST(ExchangeRules, CheckedACTFieldNames) {
    const struct {
        const char* Field;
        const char* Checked;
    } cases[] = {
        {"E-mail Address", "E-mail Address"},
        {"Home_Phone", "HomePhone"},
        {" ID/Status ", "IDStatus"},
        {"Müller's #1", "Mllers 1"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(CheckedFieldName(QString::fromUtf8(c.Field)), QString::fromUtf8(c.Checked)) << c.Field;
}
