// The database linked to the record (DBList), the link and lookup pairs read from their
// files, and the small helpers of the same unit.
#include "tests/control/host/HostFixture.h"

#include "control/ActFieldsU.h"
#include "control/BrindleLinks.h"
#include "platform/files/Files.h"
#include "platform/registry/Registry.h"
#include "platform/widgets/DBGrid.h"
#include "platform/widgets/ListBox.h"

#include <QDir>

using namespace plat;
using namespace hosttest;

namespace {

using Links = HostFixture;

TStringList Lines(const QStringList& lines) { return TStringList(lines); }

const TActField* EntryOf(const TStringList& pairs, int index) {
    return dynamic_cast<const TActField*>(pairs.Objects(index));
}

// Each case reads a spec into the table name and the rest. A bracketed spec "[Brindle;table;rest]"
// gives its trimmed second and third parts, and text outside the brackets is dropped. So
// "x[Brindle;Orders;Lines]ignored;more" gives Orders and Lines. An unbracketed spec is the table
// name cut at its first ']', so "Cust]omers" gives "Cust".
TEST(LinkSpec, NamesTheTableAndTheDetail) {
    const struct {
        const char* Spec;
        const char* Table;
        const char* Rest;
    } cases[] = {
        {"Customers", "Customers", ""},
        {"[Brindle; Orders ;Order Details]", "Orders", "Order Details"},
        {"[Brindle;Orders]", "Orders", ""},
        {"Cust]omers", "Cust", ""},
        {"x[Brindle;Orders;Lines]ignored;more", "Orders", "Lines"},
        {"", "", ""},
    };
    for (const auto& c : cases) {
        // The database path is stored as given, whatever the spec.
        const TTableObj entry(QStringLiteral("/data/a.mdb"), QString::fromUtf8(c.Spec));
        EXPECT_EQ(entry.DatabasePath, "/data/a.mdb");
        EXPECT_EQ(entry.TableName, c.Table) << c.Spec;
        EXPECT_EQ(entry.LinkRest, c.Rest) << c.Spec;
    }
}

// The cases show surrounding blanks and control characters being trimmed, then one delimiter taken
// from each end where present. A blank just inside the opening delimiter goes, while one inside
// the closing delimiter stays. A lone delimiter gives "". "a;b;" and "$12.50" each lose only the
// end that has the delimiter.
TEST(LinkHelpers, StripDelimiters) {
    const struct {
        const char* Text;
        char Delimiter;
        const char* Result;
    } cases[] = {
        {"  'Order Details'  ", '\'', "Order Details"},
        {"\t' a '\x01", '\'', "a "},  // a blank just inside the closing delimiter stays
        {"'", '\'', ""},
        {"''", '\'', ""},
        {"a;b;", ';', "a;b"},
        {"$12.50", '$', "12.50"},
        {"plain", '"', "plain"},
        {"", '"', ""},
    };
    for (const auto& c : cases)
        EXPECT_EQ(StripDelimiters(QString::fromUtf8(c.Text), QLatin1Char(c.Delimiter)), c.Result) << c.Text;
}

// The value under Columns makes Orders a key with a subkey that holds data. Keep is a sibling
// under Grids that must survive the deletion.
TEST_F(Links, DeleteRegistryTreeRemovesTheKeyWithItsSubkeys) {
    {
        // The inner scope ends this registry object before the tree is deleted.
        TRegistry registry(HKEY_CURRENT_USER);
        ASSERT_TRUE(registry.OpenKey(QStringLiteral("\\Software\\Vantor\\Grids\\Orders\\Columns"), true));
        registry.WriteString(QStringLiteral("Width"), QStringLiteral("64"));
        ASSERT_TRUE(registry.OpenKey(QStringLiteral("\\Software\\Vantor\\Grids\\Keep"), true));
    }
    // DeleteRegistryTree takes the path without the leading backslash that OpenKey and KeyExists
    // use here.
    DeleteRegistryTree(HKEY_CURRENT_USER, QStringLiteral("Software\\Vantor\\Grids\\Orders"));
    // Deleting a key that does not exist must neither fail nor beep, which the empty UI call log
    // checks.
    DeleteRegistryTree(HKEY_CURRENT_USER, QStringLiteral("Software\\Vantor\\Nothing"));

    const TRegistry registry(HKEY_CURRENT_USER);
    EXPECT_FALSE(registry.KeyExists(QStringLiteral("\\Software\\Vantor\\Grids\\Orders")));
    EXPECT_TRUE(registry.KeyExists(QStringLiteral("\\Software\\Vantor\\Grids\\Keep")));
    EXPECT_TRUE(ui_.Calls().isEmpty()) << "no beep";
}

// Entries are keyed by file name without regard to case. The second call, for ORDERS.MDB in
// another folder, adds nothing, and the first entry keeps its /data path and spec.
TEST_F(Links, AddLinkedDatabaseKeepsOneEntryPerFileName) {
    StartAct(act::Generation::Act2005);
    StartControl();
    TBrindle& f = Form();
    f.AddLinkedDatabase(QStringLiteral("/data/Orders.mdb"), QStringLiteral("[Brindle;Orders;Order Details]"), QString());
    f.AddLinkedDatabase(QStringLiteral("/other/ORDERS.MDB"), QStringLiteral("Customers"), QString());
    // A non-empty third argument makes the entry folder-based. The path becomes the folder with a
    // trailing delimiter, the file name becomes the table, and the spec "Ignored" is not used.
    f.AddLinkedDatabase(QStringLiteral("/csv/folder/People.txt"), QStringLiteral("Ignored"), QStringLiteral("1"));

    ASSERT_EQ(f.DBList->Count(), 2);
    const auto* orders = dynamic_cast<TTableObj*>(f.DBList->Objects(0));
    EXPECT_EQ(f.DBList->Strings(0), "Orders.mdb");
    EXPECT_EQ(orders->DatabasePath, "/data/Orders.mdb");
    EXPECT_EQ(orders->TableName, "Orders");
    EXPECT_EQ(orders->LinkRest, "Order Details");
    const auto* folder = dynamic_cast<TTableObj*>(f.DBList->Objects(1));
    EXPECT_EQ(folder->DatabasePath, "/csv/folder/");
    EXPECT_EQ(folder->TableName, "People.txt");
}

// An ACT! 6 form whose control was never started adds no entry.
TEST_F(Links, AddLinkedDatabaseNeedsTheAct6Database) {
    StartAct(act::Generation::Act6);
    TBrindle& f = Form();  // not started: ACT!'s database is unknown
    f.AddLinkedDatabase(QStringLiteral("/data/Orders.mdb"), QStringLiteral("Orders"), QString());
    EXPECT_EQ(f.DBList->Count(), 0);
}

// A line reads an optional "[OR]:" or other prefix, an ACT! field, "->" and a table field. A line
// is dropped when its ACT! field is unknown, it has no arrow, or its table field is blank. Kept
// pairs stay in line order across three parallel lists, and LinkJoinOr is true only for "[OR]:".
TEST_F(Links, LinkLinesBecomePairsWithTheirOwnJoins) {
    StartAct(act::Generation::Act2005);
    StartControl();
    TBrindle& f = Form();
    // This filter, filtering and master link must all be cleared by the rebuild, and the table
    // closed.
    f.KADTable->SetFilter(QStringLiteral("([ID] = 1)"));
    f.KADTable->SetFiltered(true);
    f.KADTable->SetMasterFields({QStringLiteral("A -> Field1")});
    f.RebuildLink(Lines({
        "City -> Town",
        "[OR]:Contact -> Customer",
        "[AND]:Contact->Buyer Name",  // no blanks around the arrow
        "[OR]:Nonsense -> X",         // not an ACT! field
        "[AND]:Phone",                // no arrow
        "ZIP ->   ",                  // no table field
        "  e-mail  -> Mail ",         // names ignore case
        "[XOR]:Title -> Job",         // any other prefix joins by AND
    }));

    // Names are trimmed but keep the case of the line: "e-mail" stays lower-case even though it
    // matched the catalogue.
    EXPECT_EQ(f.LinkACTFields.toQStringList(), QStringList({"City", "Contact", "Contact", "e-mail", "Title"}));
    EXPECT_EQ(f.LinkTableFields.toQStringList(), QStringList({"Town", "Customer", "Buyer Name", "Mail", "Job"}));
    EXPECT_EQ(f.LinkJoinOr, std::vector<bool>({false, true, false, false, false}));
    // Each pair carries the very object of its catalogue entry, not a copy of its name.
    for (int i = 0; i < f.LinkACTFields.Count(); ++i)
        EXPECT_EQ(f.LinkACTFields.Objects(i), f.ContactFields.Objects(f.ContactFields.IndexOf(f.LinkACTFields[i])));
    EXPECT_FALSE(f.KADTable->Active());
    EXPECT_FALSE(f.KADTable->Filtered());
    EXPECT_TRUE(f.KADTable->Filter().isEmpty());
    EXPECT_TRUE(f.KADTable->MasterFields().isEmpty());

    // An empty list empties all three lists.
    f.RebuildLink(TStringList());
    EXPECT_EQ(f.LinkACTFields.Count(), 0);
    EXPECT_EQ(f.LinkTableFields.Count(), 0);
    EXPECT_TRUE(f.LinkJoinOr.empty());
}

// RecordType chooses the catalogue searched: 1 contacts, 3 groups, 8 companies. Of the three
// lines, only the one whose name that catalogue holds becomes a pair.
TEST_F(Links, PairsComeFromTheCatalogueOfTheView) {
    StartAct(act::Generation::Act2005);
    StartControl();
    TBrindle& f = Form();
    const TStringList lines(QStringList{"Contact -> A", "Group Name -> B", "Industry -> C"});
    const struct {
        int RecordType;
        TStringList& Catalogue;
        QStringList Names;
    } views[] = {{1, f.ContactFields, {"Contact"}}, {3, f.GroupFields, {"Group Name"}}, {8, f.CompanyFields, {"Industry"}}};
    for (const auto& view : views) {
        f.RecordType = view.RecordType;
        f.RebuildLink(lines);
        EXPECT_EQ(f.LinkACTFields.toQStringList(), view.Names) << view.RecordType;
        // The object check runs only when exactly one pair was kept.
        if (f.LinkACTFields.Count() == 1) {
            EXPECT_EQ(f.LinkACTFields.Objects(0), view.Catalogue.Objects(view.Catalogue.IndexOf(view.Names[0])));
        }
    }
}

// The group view is set before the control starts, so the form reads RecordType 3 from it.
TEST_F(Links, Act6GroupViewTakesTheGroupField) {
    StartAct(act::Generation::Act6);
    session_->SetView(act::ViewType::Group);
    StartControl();
    TBrindle& f = Form();
    ASSERT_EQ(f.RecordType, 3);
    ASSERT_GT(f.ContactFields.Count(), 0);
    f.RebuildLink(Lines({"City -> A", "Contact -> B", "Group Name -> C", "Regarding -> D"}));

    // "City" is a contact and a group field; "Contact" only a contact field; "Regarding" a
    // field of notes and of activities, whose second entry is taken.
    EXPECT_EQ(f.LinkACTFields.toQStringList(), QStringList({"City", "Group Name", "Regarding"}));
    EXPECT_EQ(f.LinkTableFields.toQStringList(), QStringList({"A", "C", "D"}));
    // Entity on the pair's object shows which catalogue entry was chosen. City and Group Name take
    // group entries (3), and Regarding takes its second entry (1).
    EXPECT_EQ(EntryOf(f.LinkACTFields, 0)->Entity, 3);
    EXPECT_EQ(EntryOf(f.LinkACTFields, 1)->Entity, 3);
    EXPECT_EQ(EntryOf(f.LinkACTFields, 2)->Entity, 1);
    // Choosing an entry must not rename or remove names in the contact catalogue.
    EXPECT_GE(f.ContactFields.IndexOf("City"), 0) << "the catalogue keeps its names";
    EXPECT_EQ(f.ContactFields[f.ContactFields.IndexOf("City")], "City");

    // In the contact view, the same name takes its first entry, whose Entity is 0.
    f.RecordType = 1;
    f.RebuildLink(Lines({"City -> A"}));
    EXPECT_EQ(EntryOf(f.LinkACTFields, 0)->Entity, 0) << "the contact view takes the first entry";
}

// Lookup lines always search the contact catalogue, even with RecordType 3, so Group Name is
// dropped. The "[OR]:City" line is dropped too, and Phone has no arrow.
TEST_F(Links, LookupLinesUseTheContactCatalogue) {
    StartAct(act::Generation::Act2005);
    StartControl();
    TBrindle& f = Form();
    f.RecordType = 3;
    f.RebuildLookupLink(Lines({"Contact -> Customer", "[OR]:City -> Town", "Group Name -> G", "E-mail->Mail", "Phone"}));
    EXPECT_EQ(f.LookupACTFields.toQStringList(), QStringList({"Contact", "E-mail"}));
    EXPECT_EQ(f.LookupTableFields.toQStringList(), QStringList({"Customer", "Mail"}));
    EXPECT_EQ(f.LookupACTFields.Objects(0), f.ContactFields.Objects(f.ContactFields.IndexOf("Contact")));

    // Catalogues read anew free their entries: the pairs take the new ones.
    f.RecordType = 1;
    // Rereading the catalogues replaces their entries, so the objects of the link pairs and lookup
    // pairs must point to the new entries, not the freed ones.
    f.RebuildLink(Lines({"City -> Town"}));
    f.ReadACT2005Fields();
    EXPECT_EQ(f.LinkACTFields.Objects(0), f.ContactFields.Objects(f.ContactFields.IndexOf("City")));
    EXPECT_EQ(f.LookupACTFields.Objects(1), f.ContactFields.Objects(f.ContactFields.IndexOf("E-mail")));
}

// Both file names are the settings folder, then the table name, then "TBL_CONTACT", then an
// extension: LinkExt for links and ".lal" for lookups.
TEST_F(Links, LinkFilesAreNamedByTheTableAndClearedWithTheLinks) {
    StartAct(act::Generation::Act2005);
    StartControl();
    TBrindle& f = Form();
    ASSERT_EQ(f.LinkExt, ".aal");
    f.KADTable->SetTableName(QStringLiteral("Order Details"));
    const QString folder = IncludeTrailingPathDelimiter(f.SettingsPath);
    EXPECT_EQ(f.LinkFile(), folder + "Order DetailsTBL_CONTACT.aal");
    EXPECT_EQ(f.LookupFile(), folder + "Order DetailsTBL_CONTACT.lal");

    TStringList lines(QStringList{"Contact -> Customer"});
    lines.SaveToFile(f.LinkFile());
    f.RebuildLink(lines);
    f.KADTable->SetFilter(QStringLiteral("([Customer] = 'x')"));
    f.KADTable->SetFiltered(true);
    f.KADTable->SetMasterFields({QStringLiteral("Customer -> Field1")});
    f.sFormFilter = QStringLiteral("([Customer] = 'x')");
    // Clearing deletes the link file and empties the pairs, the table's filter and master fields,
    // and sFormFilter.
    f.ClearLinksShowAllrecords1Click();
    EXPECT_FALSE(FileExists(folder + "Order DetailsTBL_CONTACT.aal"));
    EXPECT_EQ(f.LinkACTFields.Count(), 0);
    EXPECT_EQ(f.LinkTableFields.Count(), 0);
    EXPECT_TRUE(f.LinkJoinOr.empty());
    EXPECT_FALSE(f.KADTable->Filtered());
    EXPECT_TRUE(f.KADTable->Filter().isEmpty());
    EXPECT_TRUE(f.KADTable->MasterFields().isEmpty());
    EXPECT_TRUE(f.sFormFilter.isEmpty());

    // With no table name, both file names are empty.
    f.KADTable->SetTableName(QString());
    EXPECT_EQ(f.LinkFile(), "");
    EXPECT_EQ(f.LookupFile(), "");
    const QStringList before = QDir(folder).entryList(QDir::Files);
    f.ClearLinksShowAllrecords1Click();
    // Clearing with empty names must leave the folder's files exactly as they were.
    EXPECT_EQ(QDir(folder).entryList(QDir::Files), before) << "no file is named without a key";
}

}  // namespace
