// The table component over the real engine: filters, sorts, master/detail, searches, query
// parameters, edits and lazy reading of large tables.
#include "platform/com/ClassRegistry.h"
#include "platform/datetime/DateTime.h"
#include "platform/db/KADaoTable.h"
#include "platform/jet/JetInstall.h"
#include "tests/platform/db/DaoDoubles.h"
#include "tests/support/TempHome.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <sqlite3.h>

using namespace db;
using namespace dbtest;
using ::testing::ElementsAre;
using ::testing::ElementsAreArray;

namespace {

// Runs TKADaoTable against a real DAO engine created through COM over a temporary .mdb file,
// seeded with a four-row People table whose rows cover quoted names, names differing only in case,
// nulls, a GUID and a time of day. Every table reaches the database through a TestConnection whose
// CountingDatabase tallies engine calls in counters, so the last test can bound how many rows are
// read. Expectations are lists of seed row IDs read by ids(), so they all depend on the seed rows.
// kGuidA is the GUID stored in row 1.
const char* const kGuidA = "{11111111-2222-3333-4444-555555555555}";

class EngineTest : public ::testing::Test {
protected:
    void SetUp() override {
        // The engine has to be installed before CoCreateInstance can resolve the DAO ProgID; the
        // returned object is attached, so the ComPtr owns it.
        plat::InstallJetEngine({QStringLiteral("3.6")}, false);
        void* object = nullptr;
        ASSERT_EQ(plat::CoCreateInstance(plat::CLSIDFromProgID(QStringLiteral("DAO.DBEngine.36")), dao::IID_DBEngine,
                                         &object),
                  plat::S_OK);
        engine = plat::ComPtr<dao::DBEngine>::Attach(static_cast<dao::DBEngine*>(object));
        path = home.file(QStringLiteral("test.mdb"));
        database = engine->CreateDatabase(path, dao::dbLangGeneral, dao::dbVersion40);
        database->Execute(QStringLiteral("CREATE TABLE People (ID COUNTER PRIMARY KEY, Name TEXT(50), Age LONG, "
                                         "Born DATETIME, City TEXT(50), UniqueID GUID, Paid BIT)"));
        // IDs are given explicitly so tests can name rows: 'smith' in row 3 differs from row 1
        // only in case, and row 4 shares Age 42 and City Paris with row 1 but has a time of day.
        for (const char* values : {"1, 'Smith', 42, #1/1/1900#, 'Paris', {guid {11111111-2222-3333-4444-555555555555}}, True",
                                   "2, 'O''Brien', 30, #3/15/2020#, 'Rome', Null, False",
                                   "3, 'smith', Null, Null, Null, Null, False",
                                   "4, 'Jones', 42, #3/15/2020 13:05:09#, 'Paris', Null, True"})
            database->Execute(QStringLiteral("INSERT INTO People (ID, Name, Age, Born, City, UniqueID, Paid) VALUES (%1)")
                                  .arg(QLatin1String(values)));
        // Each table in these tests goes through this wrapper, so counters sees the engine calls
        // they make.
        connection = std::make_unique<TestConnection>(std::make_shared<CountingDatabase>(database, counters));
        people.SetDatabase(connection.get());
        people.SetTableName(QStringLiteral("People"));
        people.SetTableType(dao::dbOpenTable);
    }

    void TearDown() override {
        // The table is closed before the database it reads from.
        people.Close();
        if (database)
            database->Close();
    }

    static QList<int> ids(TKADaoTable& table) {
        QList<int> result;
        // Walks from the first row to Eof, so it moves the cursor and leaves the table past its
        // last row.
        for (table.First(); !table.Eof(); table.Next())
            result << table.FieldByName(QStringLiteral("ID")).AsInteger();
        return result;
    }

    testsupport::TempHome home;
    plat::ComPtr<dao::DBEngine> engine;
    QString path;
    dao::DatabasePtr database;
    DaoCounters counters;
    std::unique_ptr<TestConnection> connection;
    TKADaoTable people;
};

TEST_F(EngineTest, FiltersSelectTheRightRows) {
    // Name comparisons ignore case, so 'Smith' matches rows 1 and 3; AND binds tighter than OR, so
    // the eighth case is the Paris rows 1 and 4 plus no row that is both 'smith' and aged 30.
    const struct {
        const char* filter;
        QList<int> ids;
    } cases[] = {
        {"([Name] = 'Smith')", {1, 3}},
        {"([Name] = 'O''Brien')", {2}},
        {"([Age] = 42)", {1, 4}},
        {"([Age] = -9999)", {}},
        {"([Born] = #01/01/1900#)", {1}},
        {"([UniqueID] = {guid {11111111-2222-3333-4444-555555555555}})", {1}},
        {"([Name] = 'Smith') AND ([Age] = 42) OR ([City] = 'Rome')", {1, 2}},
        {"([City] = 'Paris') OR ([Name] = 'smith') AND ([Age] = 30)", {1, 4}},
        {"[Age] Is Null", {3}},
        {"[Name] Like 'J*'", {4}},
        {"[Paid] = True", {1, 4}},
        {"[Born] > #1/1/2000#", {2, 4}},
        {"[City] = \"Rome\"", {2}},
    };
    people.Open();
    people.SetFiltered(true);
    for (const auto& c : cases) {
        SCOPED_TRACE(c.filter);
        people.SetFilter(QString::fromUtf8(c.filter));
        EXPECT_EQ(ids(people), c.ids);
        // RecordCount follows the filter, not the whole table.
        EXPECT_EQ(people.RecordCount(), c.ids.size());
    }
    people.SetFiltered(false);
    EXPECT_EQ(ids(people), QList<int>({1, 2, 3, 4}));

    // A filter the engine rejects leaves the rows as they were.
    people.SetFiltered(true);
    people.SetFilter(QStringLiteral("[City] = 'Rome'"));
    EXPECT_THROW(people.SetFilter(QStringLiteral("([Name] = ")), plat::Exception);
    EXPECT_EQ(people.Filter(), QStringLiteral("[City] = 'Rome'"));
    EXPECT_EQ(ids(people), QList<int>({2}));
    // The table still takes new filters after the rejected one.
    people.SetFilter(QStringLiteral("[City] = 'Paris'"));
    EXPECT_EQ(ids(people), QList<int>({1, 4}));
}

TEST_F(EngineTest, AFieldAddedWhileOpenShowsAfterReopening) {
    people.Open();
    people.SetFiltered(true);
    people.SetFilter(QStringLiteral("[City] = 'Paris'"));
    const dao::TableDefPtr table = database->DbTableDefs()->Item(QStringLiteral("People"));
    table->TableFields()->Append(table->CreateField(QStringLiteral("Phone"), dao::dbText, 20));
    // Changing the table's structure under an open table makes the next filter fail; reopening
    // rebuilds the fields, and the Paris filter set before the close still applies.
    EXPECT_THROW(people.SetFilter(QStringLiteral("[City] = 'Rome'")), EDatabaseError);
    people.Close();
    people.Open();
    EXPECT_NE(people.FindField(QStringLiteral("Phone")), nullptr);
    EXPECT_EQ(ids(people), QList<int>({1, 4}));
}

TEST_F(EngineTest, SortedByOrdersTheRows) {
    // The filter drops ID 2, so it is removed from each expected list. Names compare without case,
    // so in the second case Smith and smith tie and [ID] DESC puts 3 before 1; a Null sorts last
    // under DESC (row 3 in the first case) and first under ASC (row 3 in the third); no sort lines
    // gives table order.
    const struct {
        QStringList lines;
        QList<int> ids;
    } cases[] = {
        {{"[Age] DESC", "[Name] ASC"}, {4, 1, 2, 3}},
        {{"[Name] ASC", "[ID] DESC"}, {4, 2, 3, 1}},
        {{"[Born] ASC"}, {3, 1, 2, 4}},
        {{}, {1, 2, 3, 4}},
    };
    people.Open();
    people.SetFiltered(true);
    people.SetFilter(QStringLiteral("[ID] <> 2"));
    for (const auto& c : cases) {
        SCOPED_TRACE(c.lines.join(", ").toStdString());
        people.SetSortedBy(c.lines);
        QList<int> expected = c.ids;
        expected.removeAll(2);
        EXPECT_EQ(ids(people), expected);
    }
    // A sort on an unknown field throws and SortedBy is left empty.
    EXPECT_THROW(people.SetSortedBy({QStringLiteral("[Nope] ASC")}), plat::Exception);
    EXPECT_TRUE(people.SortedBy().isEmpty());
}

TEST_F(EngineTest, DetailRowsFollowTheMaster) {
    // Item D has no owner, so it can only show once the link is removed.
    database->Execute(QStringLiteral("CREATE TABLE Items (ItemID COUNTER PRIMARY KEY, OwnerID LONG, Product TEXT(20))"));
    for (const char* values : {"1, 'A'", "1, 'B'", "2, 'C'", "Null, 'D'"})
        database->Execute(QStringLiteral("INSERT INTO Items (OwnerID, Product) VALUES (%1)").arg(QLatin1String(values)));
    TDataSource master(&people);
    TKADaoTable items;
    items.SetDatabase(connection.get());
    items.SetTableName(QStringLiteral("Items"));
    items.SetMasterSource(&master);
    // OwnerID -> ID ties the detail field OwnerID to the master's ID.
    items.SetMasterFields({QStringLiteral("OwnerID -> ID")});
    auto products = [&] {
        QStringList result;
        for (items.First(); !items.Eof(); items.Next())
            result << items.FieldByName(QStringLiteral("Product")).AsString();
        return result;
    };
    items.Open();
    EXPECT_TRUE(products().isEmpty()) << "the master is closed";
    people.Open();
    EXPECT_THAT(products(), ElementsAre("A", "B"));
    // Moving the master re-selects the details: person 2 owns C and person 3 owns nothing.
    people.Next();
    EXPECT_THAT(products(), ElementsAre("C"));
    people.Next();
    EXPECT_TRUE(products().isEmpty());

    // A master with its controls disabled is not followed until they are enabled.
    people.DisableControls();
    people.First();
    EXPECT_TRUE(products().isEmpty());
    people.EnableControls();
    EXPECT_THAT(products(), ElementsAre("A", "B"));

    items.SetFiltered(true);
    // The detail filter applies on top of the master link, hiding A.
    items.SetFilter(QStringLiteral("[Product] <> 'A'"));
    EXPECT_THAT(products(), ElementsAre("B"));
    people.Append();
    EXPECT_TRUE(products().isEmpty()) << "a new master record has no details";
    people.Cancel();
    EXPECT_THAT(products(), ElementsAre("B"));
    // Appending a detail fills OwnerID from the current master row, ID 1, and the posted row joins
    // the list.
    items.Append();
    EXPECT_EQ(items.FieldByName(QStringLiteral("OwnerID")).AsInteger(), 1);
    items.FieldByName(QStringLiteral("Product")).SetAsString(QStringLiteral("E"));
    items.Post();
    EXPECT_EQ(items.FieldByName(QStringLiteral("Product")).AsString(), QStringLiteral("E"));
    EXPECT_THAT(products(), ElementsAre("B", "E"));

    // The entry 'OwnerID' alone, with no master field, throws.
    EXPECT_THROW(items.SetMasterFields({QStringLiteral("OwnerID")}), EDatabaseError);
    // Clearing the link shows every item the filter allows, including D with its Null owner.
    items.SetMasterFields({});
    EXPECT_THAT(products(), ElementsAre("B", "C", "D", "E"));
    items.Close();
}

TEST_F(EngineTest, LocateHonoursItsOptions) {
    // Each search starts at RecNo 4, so a miss shows as the cursor staying on ID 4. Without
    // loCaseInsensitive 'smith' finds only row 3; loPartialKey matches prefixes but 'J*' is not a
    // wildcard; field names ignore case; the text '30' matches the Long 30, and Null finds row 3.
    const struct {
        const char* fields;
        Variant values;
        TLocateOptions options;
        int id;  // 0: not found
    } cases[] = {
        {"Name", Variant("smith"), 0, 3},
        {"Name", Variant("SMITH"), 0, 0},
        {"Name", Variant("SMITH"), loCaseInsensitive, 1},
        {"name", Variant("smi"), loPartialKey, 3},
        {"Name", Variant("SMI"), loPartialKey | loCaseInsensitive, 1},
        {"Name", Variant("Jo"), loCaseInsensitive, 0},
        {"Name", Variant("J*"), loPartialKey, 0},
        {"Name", Variant("O'Brien"), 0, 2},
        {"Age", Variant("30"), 0, 2},
        {"Age", Variant::Null(), 0, 3},
        {"Born", Variant("3/15/2020"), 0, 2},
        {"UniqueID", Variant(kGuidA), 0, 1},
    };
    people.Open();
    for (const auto& c : cases) {
        SCOPED_TRACE(c.fields + (" = " + plat::VarToStr(c.values)).toStdString());
        people.SetRecNo(4);
        EXPECT_EQ(people.Locate(QString::fromLatin1(c.fields), c.values, c.options), c.id != 0);
        EXPECT_EQ(people.FieldByName(QStringLiteral("ID")).AsInteger(), c.id != 0 ? c.id : 4);
    }
    // Several fields take their values as a variant array in the order of the ';'-separated names;
    // a single value for two fields throws, as does an unknown field.
    Variant pair = plat::VarArrayCreate(0, 1, plat::VT_VARIANT);
    plat::VarArrayPut(pair, Variant("jones"), 0);
    plat::VarArrayPut(pair, Variant(int32_t(42)), 1);
    EXPECT_TRUE(people.Locate(QStringLiteral("Name;Age"), pair, loCaseInsensitive));
    EXPECT_EQ(people.FieldByName(QStringLiteral("ID")).AsInteger(), 4);
    EXPECT_THROW(people.Locate(QStringLiteral("Name;Age"), Variant("x"), 0), EDatabaseError);
    EXPECT_THROW(people.Locate(QStringLiteral("Nope"), Variant("x"), 0), EDatabaseError);
}

// The fields are made again when the table opens: a search naming the same fields as before
// searches the new ones, wherever they stand now.
TEST_F(EngineTest, SearchesAfterReopeningUseTheFieldsOfTheTableOpen) {
    // Pets holds Name and ID in other column positions than People, so each open must resolve the
    // named fields afresh.
    database->Execute(QStringLiteral("CREATE TABLE Pets (Kind TEXT(20), Age LONG, ID LONG, Name TEXT(50))"));
    database->Execute(QStringLiteral("INSERT INTO Pets (Kind, Age, ID, Name) VALUES ('cat', 3, 7, 'Jones')"));
    database->Execute(QStringLiteral("INSERT INTO Pets (Kind, Age, ID, Name) VALUES ('dog', 42, 8, 'Rex')"));
    const struct {
        const char* table;
        const char* name;
        int id;
    } cases[] = {{"People", "Jones", 4}, {"Pets", "Jones", 7}, {"Pets", "rex", 8}, {"People", "O'Brien", 2}};
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.table) + ": " + c.name);
        people.Close();
        people.SetTableName(QString::fromLatin1(c.table));
        people.Open();
        ASSERT_TRUE(people.Locate(QStringLiteral("Name"), Variant(QString::fromLatin1(c.name)), loCaseInsensitive));
        EXPECT_EQ(people.FieldByName(QStringLiteral("ID")).AsInteger(), c.id);
    }
}

TEST_F(EngineTest, KeyedSearchFindsFirstNextAndNearest) {
    people.Open();
    // Find_First and Find_Next walk the matches in order; when there is no further match Find_Next
    // returns false and leaves the cursor on the last one found.
    EXPECT_TRUE(people.Find_First(QStringLiteral("Name"), Variant("SMITH"), loCaseInsensitive));
    EXPECT_EQ(people.RecNo(), 1);
    EXPECT_TRUE(people.Find_Next(QStringLiteral("Name"), Variant("SMITH"), loCaseInsensitive));
    EXPECT_EQ(people.RecNo(), 3);
    EXPECT_FALSE(people.Find_Next(QStringLiteral("Name"), Variant("SMITH"), loCaseInsensitive));
    EXPECT_EQ(people.RecNo(), 3);

    // Find_Nearest searches on the key fields set here; the cases expect 'o' to land on O'Brien,
    // 'SMI' on Smith, 'a' on Jones, and a value past every name to return false with the cursor on
    // ID 4.
    people.SetKeyFields(QStringLiteral("Name"));
    const struct {
        const char* text;
        bool found;
        int id;
    } nearest[] = {{"o", true, 2}, {"SMI", true, 1}, {"a", true, 4}, {"zz", false, 4}};
    for (const auto& n : nearest) {
        SCOPED_TRACE(n.text);
        people.First();
        EXPECT_EQ(people.Find_Nearest(Variant(n.text)), n.found);
        EXPECT_EQ(people.FieldByName(QStringLiteral("ID")).AsInteger(), n.id);
    }
}

TEST_F(EngineTest, QueryParametersTakeTheirValuesByName) {
    database->CreateQueryDef(QStringLiteral("ByCity"),
                             QStringLiteral("PARAMETERS [Which City] Text; SELECT * FROM People "
                                            "WHERE [City] = [Which City] OR ([Which City] Is Null AND [City] Is Null)"));
    // The table name is cleared so the table opens the stored query instead.
    people.SetTableName({});
    people.SetQueryDefName(QStringLiteral("ByCity"));
    QStringList names, types;
    people.GetQueryDefParameters(names, types);
    EXPECT_THAT(names, ElementsAre("Which City"));
    EXPECT_THAT(types, ElementsAre("Text"));
    // Opening with a declared parameter left unset fails with the engine's own EDaoError.
    EXPECT_THROW(people.Open(), dao::EDaoError) << "a parameter without a value";

    people.SetQueryDefParameters({QStringLiteral("Paris")});
    people.Open();
    EXPECT_EQ(ids(people), QList<int>({1, 4}));
    // The text NULL passes a Null, which matches the row with no city through the query's Is Null
    // branch; Requery and Refresh both rerun the query with the new value.
    people.SetQueryDefParameters({QStringLiteral("NULL")});
    people.Requery();
    EXPECT_EQ(ids(people), QList<int>({3}));
    people.SetQueryDefParameters({QStringLiteral("Rome")});
    people.Refresh();
    EXPECT_EQ(ids(people), QList<int>({2}));
    // A query has no index definitions.
    EXPECT_EQ(people.IndexDefs().Count(), 0);
}

TEST_F(EngineTest, EditsAreWrittenThroughTheEngine) {
    people.Open();
    people.Append();
    people.FieldByName(QStringLiteral("Name")).SetAsString(QStringLiteral("New 'one'"));
    // Born is written from month/day/year 12-hour text and reads back the same after reopening.
    people.FieldByName(QStringLiteral("Born")).SetAsString(QStringLiteral("12/31/1999 11:59:58 PM"));
    // Sixteen raw bytes go into the GUID field; read back, the first three groups have their bytes
    // reversed and the last eight come as given.
    people.FieldByName(QStringLiteral("UniqueID")).SetAsBytes(QByteArray::fromHex("0102030405060708090a0b0c0d0e0f10"));
    people.FieldByName(QStringLiteral("Paid")).SetAsBoolean(true);
    people.Post();
    const int id = people.FieldByName(QStringLiteral("ID")).AsInteger();
    EXPECT_GT(id, 4);
    people.Close();

    people.Open();
    ASSERT_TRUE(people.Locate(QStringLiteral("ID"), Variant(int32_t(id)), 0));
    EXPECT_EQ(people.FieldByName(QStringLiteral("Name")).AsString(), QStringLiteral("New 'one'"));
    EXPECT_EQ(people.FieldByName(QStringLiteral("Born")).AsString(), QStringLiteral("12/31/1999 11:59:58 PM"));
    EXPECT_EQ(people.FieldByName(QStringLiteral("UniqueID")).AsString(),
              QStringLiteral("{04030201-0605-0807-090A-0B0C0D0E0F10}"));
    EXPECT_TRUE(people.FieldByName(QStringLiteral("Paid")).AsBoolean());
    EXPECT_TRUE(people.FieldByName(QStringLiteral("Age")).IsNull());

    // The engine's own errors come through as they are; the record stays in insert state.
    people.Append();
    // Reusing the primary key 1 makes Post fail.
    people.FieldByName(QStringLiteral("ID")).SetAsInteger(1);
    EXPECT_THROW(people.Post(), dao::EDaoError);
    EXPECT_EQ(people.State(), dsInsert);
    people.Cancel();

    // After Cancel the current row is the one added above, so Delete removes it and the count
    // returns to the four seed rows.
    people.Delete();
    EXPECT_EQ(people.RecordCount(), 4);
    EXPECT_FALSE(people.Locate(QStringLiteral("ID"), Variant(int32_t(id)), 0));
}

TEST_F(EngineTest, IndexDefsDescribeTheTable) {
    database->Execute(QStringLiteral("CREATE INDEX ByCity ON People (City DESC, Name)"));
    people.Open();
    const TIndexDefs& indexes = people.IndexDefs();
    QStringList described;
    for (int i = 0; i < indexes.Count(); ++i)
        described << QStringLiteral("%1 %2").arg(indexes.Items(i).Fields).arg(indexes.Items(i).Options);
    EXPECT_THAT(described, ::testing::UnorderedElementsAre(QStringLiteral("ID %1").arg(ixPrimary | ixUnique),
                                                           QStringLiteral("City;Name %1").arg(ixDescending)));
}

TEST_F(EngineTest, AMillionRowsAreReadOnlyWhereShown) {
    // The engine's handle is closed so SQLite can write the file directly; a recursive CTE makes
    // IDs 1 to 1000000 with Grp = ID % 100.
    database->Close();
    sqlite3* raw = nullptr;
    ASSERT_EQ(sqlite3_open(path.toUtf8().constData(), &raw), SQLITE_OK);
    ASSERT_EQ(sqlite3_exec(raw,
                           "CREATE TABLE Big (ID INTEGER PRIMARY KEY, Grp INTEGER, Name VARCHAR(50));"
                           "CREATE INDEX BigGrp ON Big (Grp);"
                           "WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < 1000000) "
                           "INSERT INTO Big SELECT i, i % 100, 'Row ' || i FROM n;",
                           nullptr, nullptr, nullptr),
              SQLITE_OK);
    sqlite3_close(raw);
    // The database and connection are made again because the old handle was closed.
    database = engine->OpenDatabase(path, Variant(false), false, {});
    connection = std::make_unique<TestConnection>(std::make_shared<CountingDatabase>(database, counters));

    TKADaoTable big;
    big.SetDatabase(connection.get());
    big.SetTableName(QStringLiteral("Big"));
    for (const bool filtered : {false, true}) {
        SCOPED_TRACE(filtered ? "filtered on an indexed field" : "whole table");
        // The filter is set in both passes and only switched on in the second.
        big.SetFilter(QStringLiteral("[Grp] = 7"));
        big.SetFiltered(filtered);
        // Counters are reset so each pass counts only its own reads.
        counters = DaoCounters();
        big.Open();
        // Filtered, record n is ID 100 * (n - 1) + 7, so record 1 is Row 7 and record 2 is Row
        // 107; unfiltered, record n is Row n.
        for (int recNo = 1; recNo <= 50; ++recNo)
            EXPECT_EQ(plat::VarToStr(big.RecordValue(recNo, 2)),
                      QStringLiteral("Row %1").arg(filtered ? 100 * (recNo - 1) + 7 : recNo));
        // Fifty records of three fields allow at most 150 value reads and 51 moves, so opening
        // must not read the rest of the table.
        EXPECT_LE(counters.ValueReads, 3 * 50);
        EXPECT_LE(counters.Moves, 51);
        // Grp = 7 holds every hundredth ID, 10000 of the million.
        EXPECT_EQ(big.RecordCount(), filtered ? 10000 : 1000000);
        big.Last();
        EXPECT_EQ(big.RecNo(), big.RecordCount());
        // Jumping to the last row and counting must not read any further values.
        EXPECT_LE(counters.ValueReads, 3 * 50);
        big.Close();
    }
}

}  // namespace
