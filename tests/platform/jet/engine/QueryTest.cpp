// Saved queries with parameters, statements run with Execute, make-table queries, DDL and
// transactions.
#include "platform/datetime/DateTime.h"
#include "tests/platform/jet/engine/EngineFixture.h"

using namespace plat;
using namespace enginetest;
using namespace dao;

namespace {

// Fixture whose Orders table gets four rows through its counter: Ann 120, Bob 80, Ann 45.5 and Cid
// 300. The sums and counts in the tests below are worked out from these rows.
class QueryTest : public EngineTest {
protected:
    void SetUp() override {
        EngineTest::SetUp();
        db = CreateDb();
        db->Execute("CREATE TABLE Orders (ID COUNTER PRIMARY KEY, Customer TEXT(20), Placed DATETIME, Total CURRENCY)");
        // Dates use Jet's #month/day/year# form.
        const char* rows[] = {"'Ann', #1/5/2024#, 120", "'Bob', #2/10/2024#, 80", "'Ann', #3/15/2024#, 45.5",
                              "'Cid', #3/20/2024#, 300"};
        for (const char* row : rows)
            db->Execute(QString("INSERT INTO Orders (Customer, Placed, Total) VALUES (%1)").arg(row));
    }

    // Lists the names in the order the collection gives them. The first test expects Cleanup
    // before Spending even though Spending was created first.
    QStringList queryNames() const {
        QStringList names;
        const auto queries = db->DbQueryDefs();
        for (int i = 0; i < queries->Count(); ++i)
            names << queries->Item(i)->Name();
        return names;
    }

    DatabasePtr db;
};

}  // namespace

TEST_F(QueryTest, SavedQueriesKeepTheirSql) {
    const QString sql = "SELECT Customer, Sum(Total) AS Spent FROM Orders GROUP BY Customer";
    // A select query reports Type 0, and the delete query saved next reports 32 once it is
    // reopened.
    EXPECT_EQ(db->CreateQueryDef("Spending", sql)->Type(), 0);
    db->CreateQueryDef("Cleanup", "DELETE FROM Orders WHERE Total < 50");
    // Names clash regardless of case, and also with table names. Both fail with 3012.
    EXPECT_EQ(FailureOf([&] { db->CreateQueryDef("spending", "SELECT * FROM Orders"); }).Number, 3012);
    EXPECT_EQ(FailureOf([&] { db->CreateQueryDef("Orders", "SELECT * FROM Orders"); }).Number, 3012);
    // SQL that can't be parsed is refused when the query is created (3075), and nothing is saved,
    // as queryNames shows.
    EXPECT_EQ(FailureOf([&] { db->CreateQueryDef("Broken", "SELECT FROM WHERE"); }).Number, 3075);
    EXPECT_EQ(queryNames(), QStringList({"Cleanup", "Spending"}));
    // A table may not take a query's name either.
    EXPECT_EQ(FailureOf([&] { db->Execute("CREATE TABLE Spending (X LONG)"); }).Number, 3010);

    const DatabasePtr reopened = CreateEngine()->OpenDatabase(Path("test.mdb"), false, false, "");
    // Lookup by name ignores case.
    const QueryDefPtr spending = reopened->DbQueryDefs()->Item("SPENDING");
    EXPECT_EQ(spending->SQL(), sql);
    EXPECT_TRUE(spending->ReturnsRecords());
    EXPECT_EQ(reopened->DbQueryDefs()->Item("Cleanup")->Type(), 32);
    // Grouped by customer: Ann is 120 + 45.5 = 165.5, Bob is 80 and Cid is 300.
    EXPECT_EQ(Column(spending->OpenRecordset(dbOpenSnapshot, 0), "Spent"), QStringList({"165.5", "80", "300"}));
    const QStringList fields = [&] {
        QStringList names;
        for (int i = 0; i < spending->QueryFields()->Count(); ++i)
            names << spending->QueryFields()->Item(i)->Name();
        return names;
    }();
    EXPECT_EQ(fields, QStringList({"Customer", "Spent"}));

    spending->SetSQL("SELECT Customer FROM Orders WHERE Total > 100");
    spending->SetName("BigBuyers");
    // A query reads another one; it stays a table recordset's name source.
    reopened->CreateQueryDef("BigAnn", "SELECT * FROM BigBuyers WHERE Customer = 'Ann'");
    // BigBuyers keeps Total > 100, which is Ann (120) and Cid (300), and BigAnn then keeps only
    // Ann.
    EXPECT_EQ(Column(reopened->OpenRecordset("BigAnn"), "Customer"), QStringList{"Ann"});
    EXPECT_EQ(Column(reopened->OpenRecordset("BigBuyers"), "Customer"), QStringList({"Ann", "Cid"}));
    reopened->DbQueryDefs()->Delete("BigAnn");
    // Deleting a name that is already gone fails with 3265.
    EXPECT_EQ(FailureOf([&] { reopened->DbQueryDefs()->Delete("BigAnn"); }).Number, 3265);
    EXPECT_EQ(CreateEngine()->OpenDatabase(Path("test.mdb"), false, false, "")->DbQueryDefs()->Item("BigBuyers")->SQL(),
              "SELECT Customer FROM Orders WHERE Total > 100");

    // A temporary query is not saved until it is appended with a name.
    const QueryDefPtr temporary = db->CreateQueryDef("", "SELECT * FROM Orders");
    EXPECT_FALSE(db->DbQueryDefs()->Contains(""));
    temporary->SetName("AllOrders");
    db->DbQueryDefs()->Append(temporary);
    EXPECT_TRUE(db->DbQueryDefs()->Contains("AllOrders"));
}

TEST_F(QueryTest, ParametersAreDeclaredOrFound) {
    const QueryDefPtr query =
        db->CreateQueryDef("ByCustomer",
                           "PARAMETERS [Who] Text(20), [Since] DateTime; SELECT * FROM Orders WHERE Customer = [Who] "
                           "AND Placed >= [Since] AND Total > [Minimum total]");
    const auto parameters = query->QueryParameters();
    ASSERT_EQ(parameters->Count(), 3);
    const std::pair<const char*, int16_t> expected[] = {{"Who", dbText}, {"Since", dbDate}, {"Minimum total", dbText}};
    for (int i = 0; i < 3; ++i) {
        EXPECT_EQ(parameters->Item(i)->Name(), expected[i].first);
        EXPECT_EQ(parameters->Item(i)->Type(), expected[i].second);
    }
    const Failure missing = FailureOf([&] { query->OpenRecordset(dbOpenDynaset, 0); });
    EXPECT_EQ(missing.Number, 3061);
    // The count covers every parameter still without a value.
    EXPECT_EQ(missing.Text, "Too few parameters. Expected 3.");
    EXPECT_EQ(FailureOf([&] { db->OpenRecordset("ByCustomer"); }).Number, 3061);

    // Parameter lookup ignores case.
    parameters->Item("who")->SetValue(Variant("ann"));
    parameters->Item("Since")->SetValue(Variant(EncodeDate(2024, 2, 1)));
    EXPECT_EQ(FailureOf([&] { query->OpenRecordset(dbOpenDynaset, 0); }).Text, "Too few parameters. Expected 1.");
    query->QueryParameters()->Item("Minimum total")->SetValue(Variant(10));
    // 'ann' matches Ann, and Since 2024-02-01 leaves only Ann's 3/15 order. That total is 45.5,
    // which passes > 10.
    EXPECT_EQ(Column(query->OpenRecordset(dbOpenDynaset, 0), "Total"), QStringList{"45.5"});
    // Null is a value.
    query->QueryParameters()->Item("Who")->SetValue(Variant::Null());
    // Customer = Null matches no row, so a Null parameter gives an empty result rather than the
    // missing-parameter error.
    EXPECT_TRUE(query->OpenRecordset(dbOpenDynaset, 0)->Eof());
    // A misspelt field is a parameter nobody gave.
    EXPECT_EQ(FailureOf([&] { db->OpenRecordset("SELECT * FROM Orders WHERE Custmer = 'Ann'"); }).Number, 3061);
}

TEST_F(QueryTest, ExecuteRunsActionQueries) {
    struct Case {
        const char* Sql;
        int32_t Affected;
    };
    // Counts trace from the fixture. Ann's rows become 240 and 91. Dee 5 makes five rows. Copying
    // Total > 200 adds Ann 240 and Cid 300. Deleting < 100 removes Bob 80, Ann 91 and Dee 5,
    // leaving four rows.
    const Case cases[] = {
        {"UPDATE Orders SET Total = Total * 2 WHERE Customer = 'Ann'", 2},
        {"INSERT INTO Orders (Customer, Total) VALUES ('Dee', 5)", 1},
        {"INSERT INTO Orders (Customer, Total) SELECT Customer, Total FROM Orders WHERE Total > 200", 2},
        {"DELETE FROM Orders WHERE Total < 100", 3},
        {"DELETE * FROM Orders WHERE Customer = 'Nobody'", 0},
    };
    for (const Case& c : cases) {
        db->Execute(c.Sql);
        EXPECT_EQ(db->RecordsAffected(), c.Affected) << c.Sql;
    }
    const QueryDefPtr action = db->CreateQueryDef("", "UPDATE Orders SET Customer = UCase(Customer)");
    action->Execute(0);
    // Those four remaining rows are all updated.
    EXPECT_EQ(action->RecordsAffected(), 4);
    EXPECT_EQ(action->Type(), 48);
    // A select statement can't be run with Execute and fails with 3065.
    EXPECT_EQ(FailureOf([&] { db->Execute("SELECT * FROM Orders"); }).Number, 3065);
    for (const char* wrong : {"UPDATE Orders SET", "DELETE FROM Nowhere", "INSERT INTO Orders (Nope) VALUES (1)",
                              "\x01\x02garbage", "SELECT * FROM Orders; DROP TABLE Orders"}) {
        const Failure failure = FailureOf([&] { db->Execute(wrong); });
        EXPECT_NE(failure.Number, 0) << wrong;
        EXPECT_FALSE(failure.Text.isEmpty()) << wrong;
    }
    // The two-statement case must not have dropped the table.
    EXPECT_TRUE(db->DbTableDefs()->Contains("Orders"));
}

TEST_F(QueryTest, MakeTableAndDdlKeepFieldTypes) {
    // Total > 50 keeps 120, 80 and 300 and leaves out 45.5, which gives 3 rows.
    db->Execute("SELECT Customer, Placed, Total, Total * 2 AS Twice INTO Copy FROM Orders WHERE Total > 50");
    EXPECT_EQ(db->RecordsAffected(), 3);
    const TableDefPtr copy = db->DbTableDefs()->Item("Copy");
    const std::tuple<const char*, int16_t, int32_t> fields[] = {
        {"Customer", dbText, 20}, {"Placed", dbDate, 8}, {"Total", dbCurrency, 8}, {"Twice", dbDouble, 8}};
    for (const auto& [name, type, size] : fields) {
        EXPECT_EQ(copy->TableFields()->Item(name)->Type(), type) << name;
        EXPECT_EQ(copy->TableFields()->Item(name)->Size(), size) << name;
    }
    EXPECT_EQ(copy->RecordCount(), 3);
    // Making a table that already exists fails with 3010.
    EXPECT_EQ(FailureOf([&] { db->Execute("SELECT * INTO Copy FROM Orders"); }).Number, 3010);

    db->Execute("CREATE TABLE Made (Code TEXT(5) NOT NULL, Seq COUNTER, Note MEMO, CONSTRAINT PK PRIMARY KEY (Code))");
    db->Execute("CREATE INDEX BySeq ON Made (Seq DESC)");
    db->Execute("ALTER TABLE Made ADD COLUMN Extra SHORT");
    const TableDefPtr made = db->DbTableDefs()->Item("Made");
    EXPECT_EQ(made->TableFields()->Item("Code")->Size(), 5);
    EXPECT_TRUE(made->TableFields()->Item("Seq")->Attributes() & dbAutoIncrField);
    EXPECT_EQ(made->TableFields()->Item("Note")->Type(), dbMemo);
    // SHORT in DDL becomes dbInteger.
    EXPECT_EQ(made->TableFields()->Item("Extra")->Type(), dbInteger);
    EXPECT_EQ(made->TableIndexes()->Item("BySeq")->IndexFields()->Item("Seq")->Attributes() & dbDescending,
              dbDescending);
    // A counter that is not the key still numbers new rows.
    db->Execute("INSERT INTO Made (Code) VALUES ('a')");
    db->Execute("INSERT INTO Made (Code) VALUES ('b')");
    // The counter gives 1 and 2 in insert order even though it is not the key.
    EXPECT_EQ(Column(db->OpenRecordset("SELECT Seq FROM Made ORDER BY Code"), "Seq"), QStringList({"1", "2"}));
    // Indexes keep their names when their table is renamed; a primary key can be made by SQL.
    made->SetName("Made2");
    // A second primary index is refused while one exists (3283).
    EXPECT_EQ(FailureOf([&] { db->Execute("CREATE INDEX Second ON Made2 (Extra) WITH PRIMARY"); }).Number, 3283);
    db->Execute("DROP INDEX PrimaryKey ON Made2");
    // Extra was never given a value, so both rows hold Null there. The failure text names the
    // field as 'Made2.Extra'.
    EXPECT_TRUE(FailureOf([&] {
                    db->Execute("CREATE INDEX Second ON Made2 (Extra) WITH PRIMARY");
                }).Text.contains("'Made2.Extra'"));
    // Seq holds 1 and 2, both present and distinct, so it can become the primary key.
    db->Execute("CREATE INDEX Second ON Made2 (Seq) WITH PRIMARY");
    EXPECT_EQ(FailureOf([&] { db->Execute("CREATE INDEX Third ON Made2 (Note) WITH PRIMARY"); }).Number, 3283);
    db->Execute("ALTER TABLE Made2 DROP COLUMN Code");
    const TableDefPtr made2 = db->DbTableDefs()->Item("Made2");
    // Dropping Code leaves BySeq and the new primary index in place.
    EXPECT_TRUE(made2->TableIndexes()->Item("BySeq")->IndexFields()->Contains("Seq"));
    EXPECT_TRUE(made2->TableIndexes()->Item("Second")->Primary());
    db->Execute("DROP INDEX BySeq ON Made2");
    db->Execute("DROP INDEX Second ON Made2");
    // Both indexes are gone, the primary one included.
    EXPECT_EQ(made2->TableIndexes()->Count(), 0);
    db->Execute("ALTER TABLE Made2 DROP COLUMN Extra");
    db->Execute("DROP TABLE Made2");
    EXPECT_FALSE(db->DbTableDefs()->Contains("Made2"));
}

// A database opened while the workspace's transactions are open takes part in them.
TEST_F(QueryTest, ADatabaseOpenedInsideATransactionTakesPart) {
    const WorkspacePtr workspace = engine->DefaultWorkspace();
    // other.mdb is created outside any transaction.
    CreateDb("other.mdb")->Execute("CREATE TABLE Notes (A LONG)");
    for (const bool commit : {false, true}) {
        workspace->BeginTrans();
        workspace->BeginTrans();
        // Opened two levels deep, this database joins both open transactions.
        const DatabasePtr other = workspace->OpenDatabase(Path("other.mdb"), false, false, "");
        other->Execute("INSERT INTO Notes VALUES (1)");
        workspace->Rollback();  // the inner level
        other->Execute("INSERT INTO Notes VALUES (2)");
        // The outer level decides the result: rollback leaves nothing, and commit keeps only the
        // 2, because the inner rollback already discarded the 1.
        commit ? workspace->CommitTrans() : workspace->Rollback();
        EXPECT_EQ(Column(other->OpenRecordset("SELECT A FROM Notes"), "A"),
                  commit ? QStringList{"2"} : QStringList{})
            << commit;
        // Once the outermost level ends, no transaction is left, so another Rollback fails with
        // 3034.
        EXPECT_EQ(FailureOf([&] { workspace->Rollback(); }).Number, 3034);
    }
}

// A recordset that cannot take its keys before a rollback does not keep the transaction open:
// the rollback happens, and later work outside it is kept.
TEST_F(QueryTest, RollbackHappensWhenARecordsetCannotFollow) {
    const WorkspacePtr workspace = engine->DefaultWorkspace();
    db->Execute("CREATE TABLE T (Id LONG, [Name] TEXT(20))");
    // 300 rows give the sorted dynaset enough keys to track before the table is dropped.
    for (int i = 0; i < 300; ++i)
        db->Execute(QStringLiteral("INSERT INTO T VALUES (%1, 'n%1')").arg(i));
    RecordsetPtr sorted = db->OpenRecordset("SELECT * FROM T ORDER BY [Name]", dbOpenDynaset);
    workspace->BeginTrans();
    db->Execute("DROP TABLE T");
    FailureOf([&] { sorted->Requery(); });
    // The results of both calls are ignored, because the test only checks that the rollback still
    // took place.
    FailureOf([&] { workspace->Rollback(); });
    EXPECT_TRUE(db->DbTableDefs()->Contains("T"));
    // The recordset is released before the later work, which must be kept outside the transaction.
    sorted.reset();
    db->Execute("DELETE FROM T WHERE Id > 0");
    db->Close();
    // Only Id 0 survives the delete, and a fresh engine sees that single row.
    EXPECT_EQ(CreateEngine()->OpenDatabase(Path("test.mdb"), false, false, "")->DbTableDefs()->Item("T")->RecordCount(),
              1);
}

TEST_F(QueryTest, TransactionsCommitOrRollBack) {
    const WorkspacePtr workspace = engine->DefaultWorkspace();
    // Commit with no transaction open fails with 3034.
    EXPECT_EQ(FailureOf([&] { workspace->CommitTrans(); }).Number, 3034);
    workspace->BeginTrans();
    db->Execute("DELETE FROM Orders WHERE Customer = 'Ann'");
    workspace->BeginTrans();
    db->Execute("DELETE FROM Orders WHERE Customer = 'Bob'");
    workspace->Rollback();
    // Ann's two rows are gone and Bob's delete was rolled back, which leaves Bob and Cid.
    EXPECT_EQ(db->DbTableDefs()->Item("Orders")->RecordCount(), 2);
    workspace->CommitTrans();
    EXPECT_EQ(
        CreateEngine()->OpenDatabase(Path("test.mdb"), false, false, "")->DbTableDefs()->Item("Orders")->RecordCount(),
        2);

    workspace->BeginTrans();
    const RecordsetPtr rs = db->OpenRecordset("Orders");
    rs->AddNew();
    rs->FieldByName("Customer")->SetValue(Variant("Eve"));
    rs->Update();
    db->DbTableDefs()->Item("Orders")->TableFields()->Append(
        db->DbTableDefs()->Item("Orders")->CreateField("Extra", dbLong));
    // The rollback undoes both the new row and the appended field.
    workspace->Rollback();
    EXPECT_EQ(Column(db->OpenRecordset("SELECT Customer FROM Orders"), "Customer"), QStringList({"Bob", "Cid"}));
    EXPECT_FALSE(db->DbTableDefs()->Item("Orders")->TableFields()->Contains("Extra"));
}

TEST_F(QueryTest, WorkspacesAndTheirDatabases) {
    EXPECT_EQ(engine->DefaultWorkspace()->Name(), "#Default Workspace#");
    const WorkspacePtr workspace = engine->CreateWorkspace("DaoWorkspace", "Admin", "", dbUseJet);
    engine->EngineWorkspaces()->Append(workspace);
    // Workspace names clash regardless of case, which fails with 3367.
    EXPECT_EQ(FailureOf([&] {
                  engine->EngineWorkspaces()->Append(engine->CreateWorkspace("daoworkspace", "x", "", dbUseJet));
              }).Number,
              3367);
    // The default workspace is at index 0, so the appended one is at 1.
    EXPECT_EQ(engine->EngineWorkspaces()->Item(1)->UserName(), "Admin");
    const DatabasePtr opened = workspace->OpenDatabase(Path("test.mdb"), false, false, "");
    EXPECT_EQ(workspace->WorkspaceDatabases()->Count(), 1);
    // The database's name is the full path it was opened with.
    EXPECT_EQ(workspace->WorkspaceDatabases()->Item(0)->Name(), Path("test.mdb"));
    opened->Close();
    // Closing a database removes it from its workspace's collection.
    EXPECT_EQ(workspace->WorkspaceDatabases()->Count(), 0);
    // dbUseJet is accepted, while type 7 is refused with 3001.
    EXPECT_EQ(FailureOf([&] { engine->CreateWorkspace("W", "", "", 7); }).Number, 3001);
}
