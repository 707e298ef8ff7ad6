// Workspace transactions over linked server tables: the server commits and rolls back with the
// engine's copy, level by level, through the SQLite driver and a PostgreSQL server of the test's own.
#include "platform/jet/engine/odbc/OdbcConnection.h"
#include "tests/platform/jet/odbc/OdbcTestSupport.h"

#include <QDir>
#include <QFile>

using namespace dao;
using namespace plat;
using namespace odbctest;

namespace {

const QString Hostile = QString::fromUtf8("O'Brien\"; DROP TABLE people; -- «Zoë»");

// The server's people table made anew, with rows 1 Ann and 2 Bob.
const QStringList PeopleAnew = {"DROP TABLE IF EXISTS people",
                                "CREATE TABLE people (id INTEGER PRIMARY KEY, name VARCHAR(60))",
                                "INSERT INTO people VALUES (1, 'Ann')", "INSERT INTO people VALUES (2, 'Bob')"};

// The server's people table (id INTEGER PRIMARY KEY, name VARCHAR(60)), linked into a local
// database and seen as another program sees it.
class TLinkedPeople {
public:
    TLinkedPeople(DBEngine& engine, const QString& localFile, const QString& connect, const QString& server)
        : server_(server), workspace_(engine.DefaultWorkspace()) {
        db_ = workspace_->CreateDatabase(localFile, dbLangGeneral, dbVersion40);
        db_->DbTableDefs()->Append(db_->CreateTableDef("People", 0, "people", connect));
        rows_ = db_->OpenRecordset("People", dbOpenDynaset);
    }

    Workspace& Ws() { return *workspace_; }
    const DatabasePtr& Db() const { return db_; }

    // The rows as "id|name", in id order.
    QStringList Server() const { return QuerySql(server_, "SELECT id, name FROM people ORDER BY id"); }
    QStringList Local() const {
        QStringList rows;
        for (const RecordsetPtr rs = db_->OpenRecordset("SELECT id, name FROM People ORDER BY id", dbOpenSnapshot);
             !rs->Eof(); rs->MoveNext())
            rows << VarToStr(rs->FieldByName("id")->Value()) + '|' + VarToStr(rs->FieldByName("name")->Value());
        return rows;
    }

    void Set(int id, const QString& field, const Variant& value) {
        find(id);
        rows_->Edit();
        rows_->FieldByName(field)->SetValue(value);
        rows_->Update();
    }
    void Add(int id, const QString& name) {
        rows_->AddNew();
        rows_->FieldByName("id")->SetValue(Variant(id));
        rows_->FieldByName("name")->SetValue(Variant(name));
        rows_->Update();
    }
    void Remove(int id) {
        find(id);
        rows_->Delete();
    }

    // Steps separated by blanks: B(egin), C(ommit), R(ollback); "S1=Zed" names row 1 Zed,
    // "K1=5" gives row 1 the key 5, "A7=Cy" adds row 7 Cy, "D2" deletes row 2; "X2=Cy" adds row
    // 2 Cy, which the server must refuse (LastRefusal() then tells why); "$" stands for a
    // hostile name.
    void Run(const QString& steps) {
        for (const QString& step : steps.split(' ', Qt::SkipEmptyParts)) {
            const int id = step.mid(1).section('=', 0, 0).toInt();
            const QString value = QString(step.section('=', 1)).replace('$', Hostile);
            switch (step[0].unicode()) {
                case 'B':
                    workspace_->BeginTrans();
                    break;
                case 'C':
                    workspace_->CommitTrans();
                    break;
                case 'R':
                    workspace_->Rollback();
                    break;
                case 'S':
                    Set(id, "name", Variant(value));
                    break;
                case 'K':
                    Set(id, "id", Variant(value.toInt()));
                    break;
                case 'A':
                    Add(id, value);
                    break;
                case 'D':
                    Remove(id);
                    break;
                case 'X': {
                    const Failure refused = FailureOf([&] { Add(id, value); });
                    EXPECT_EQ(refused.Number, jet::errOdbcCallFailed) << refused.Text.toStdString();
                    rows_->CancelUpdate();
                    refusal_ = refused.Text;
                    break;
                }
                default:
                    FAIL() << "bad step " << step.toStdString();
            }
        }
    }

    const QString& LastRefusal() const { return refusal_; }

private:
    void find(int id) {
        rows_->Requery();
        rows_->FindFirst(QStringLiteral("id = %1").arg(id));
        ASSERT_FALSE(rows_->NoMatch()) << id;
    }

    QString server_;
    WorkspacePtr workspace_;
    DatabasePtr db_;
    RecordsetPtr rows_;
    QString refusal_;
};

struct TCase {
    const char* Steps;
    QStringList Expected;
};

const TCase FlatCases[] = {
    {"B S1=$ A7=Cy D2 R", {"1|Ann", "2|Bob"}},
    {"B S1=$ A7=Cy D2 C", {"1|" + Hostile, "7|Cy"}},
    // What the engine knows of the rows' keys goes back too: the rows are found again.
    {"B K1=5 R S1=Ann2", {"1|Ann2", "2|Bob"}},
    {"B D2 R S2=Bo", {"1|Ann", "2|Bo"}},
    {"B K1=5 C S5=Five", {"2|Bob", "5|Five"}},
};

const TCase NestedCases[] = {
    // An inner rollback undoes only its own level...
    {"B S1=Outer B S2=Inner A8=Ho R C", {"1|Outer", "2|Bob"}},
    {"B S1=X B S1=Y R S2=Z C", {"1|X", "2|Z"}},
    // ...and a committed inner level belongs to the level around it.
    {"B B S1=Gone C R", {"1|Ann", "2|Bob"}},
    {"B B B S1=Deep C R C", {"1|Ann", "2|Bob"}},
    {"B B S1=Kept C C", {"1|Kept", "2|Bob"}},
};

// A change the server refuses undoes only itself, at any level: the transaction goes on.
const TCase RefusedCases[] = {
    {"B S1=First X2=Twin S2=Second C", {"1|First", "2|Second"}},
    {"B S1=First X2=Twin R", {"1|Ann", "2|Bob"}},
    {"B S1=Outer B S2=Inner X1=Twin C C", {"1|Outer", "2|Inner"}},
    {"B S1=Outer B X1=Twin S2=Inner R S2=Again C", {"1|Outer", "2|Again"}},
};

// Each case starts from rows 1 Ann and 2 Bob on the server; afterwards the server and the
// engine's copy agree on the rows expected. Steps after the last level ended write at once.
// The local databases are the files prefix1.mdb, prefix2.mdb, ...
template <size_t N>
void CheckCases(const TCase (&cases)[N], DBEngine& engine, const QString& prefix, const QString& connect,
                const QString& server) {
    int n = 0;
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.Steps);
        RunSql(server, PeopleAnew);
        TLinkedPeople people(engine, prefix + QStringLiteral("%1.mdb").arg(++n), connect, server);
        people.Run(c.Steps);
        EXPECT_EQ(people.Server(), c.Expected);
        EXPECT_EQ(people.Local(), c.Expected);
    }
}

TEST_F(OdbcEngineTest, SqliteServerFollowsWorkspaceTransactions) {
    QFile::remove(SQLiteFile());
    CheckCases(FlatCases, *engine.get(), home.file("flat"), "ODBC;DSN=ShopFile", "DSN=ShopFile");
    CheckCases(NestedCases, *engine.get(), home.file("nested"), "ODBC;DSN=ShopFile", "DSN=ShopFile");
    CheckCases(RefusedCases, *engine.get(), home.file("refused"), "ODBC;DSN=ShopFile", "DSN=ShopFile");
}

// The data source opened as a writable database: its tables share one connection, and so one
// server transaction, which each level ends once.
TEST_F(OdbcEngineTest, TablesOfOneConnectionShareTheTransaction) {
    QFile::remove(SQLiteFile());
    RunSql("DSN=ShopFile", PeopleAnew + QStringList{"CREATE TABLE pets (id INTEGER PRIMARY KEY, name VARCHAR(20))",
                                                    "INSERT INTO pets VALUES (1, 'Rex')"});
    const WorkspacePtr ws = engine->DefaultWorkspace();
    const DatabasePtr db = ws->OpenDatabase("ShopFile", false, false, "ODBC;DSN=ShopFile");
    const RecordsetPtr people = db->OpenRecordset("people", dbOpenDynaset);
    const RecordsetPtr pets = db->OpenRecordset("pets", dbOpenDynaset);
    const auto rename = [](const RecordsetPtr& rows, const QString& name) {
        rows->MoveFirst();
        rows->Edit();
        rows->FieldByName("name")->SetValue(Variant(name));
        rows->Update();
    };
    const auto server = [] {
        return QuerySql("DSN=ShopFile", "SELECT name FROM people WHERE id = 1") +
               QuerySql("DSN=ShopFile", "SELECT name FROM pets");
    };

    ws->BeginTrans();
    rename(people, "Ann2");
    rename(pets, "Rex2");
    ws->Rollback();
    EXPECT_EQ(server(), QStringList({"Ann", "Rex"}));

    ws->BeginTrans();
    rename(people, "Outer");
    ws->BeginTrans();
    rename(pets, "Inner");
    rename(people, "Inner");
    ws->Rollback();
    rename(pets, "Rex3");
    ws->CommitTrans();
    EXPECT_EQ(server(), QStringList({"Outer", "Rex3"}));
    EXPECT_EQ(Column(db->OpenRecordset("SELECT name FROM pets", dbOpenSnapshot), "name"), QStringList{"Rex3"});
}

constexpr const char* PgLogin = PgShopLink;
constexpr const char* PgServer = PgShopServer;

// Sources that may refuse a commit commit first: a refusal still finds a file changed in the
// same transaction able to go back.
TEST_F(OdbcEngineTest, ARefusedCommitLeavesTheFilesAsTheyWere) {
    QFile::remove(SQLiteFile());
    const QString server = "DSN=ShopFile;FKSupport=1";
    RunSql(server, {"CREATE TABLE people (id INTEGER PRIMARY KEY, name VARCHAR(60), boss INTEGER "
                    "REFERENCES people (id) DEFERRABLE INITIALLY DEFERRED)",
                    "INSERT INTO people VALUES (1, 'Ann', NULL)"});
    QDir().mkpath(home.file("text"));
    const QByteArray csv = "ID,Name\r\n1,\"Ann\"\r\n2,\"Bob\"\r\n";
    QFile out(home.file("text/orders.csv"));
    ASSERT_TRUE(out.open(QIODevice::WriteOnly));
    out.write(csv);
    out.close();

    const WorkspacePtr ws = engine->DefaultWorkspace();
    const DatabasePtr db = ws->CreateDatabase(home.file("links.mdb"), dbLangGeneral, dbVersion40);
    db->DbTableDefs()->Append(db->CreateTableDef("Orders", 0, "orders#csv", "Text;DATABASE=" + home.file("text")));
    db->DbTableDefs()->Append(db->CreateTableDef("People", 0, "people", "ODBC;" + server));
    const RecordsetPtr orders = db->OpenRecordset("Orders", dbOpenDynaset);
    ws->BeginTrans();
    orders->Edit();
    orders->FieldByName("Name")->SetValue(Variant(QStringLiteral("Changed")));
    orders->Update();
    const RecordsetPtr people = db->OpenRecordset("People", dbOpenDynaset);
    people->Edit();
    people->FieldByName("boss")->SetValue(Variant(99));
    people->Update();
    EXPECT_EQ(FailureOf([&] { ws->CommitTrans(); }).Number, jet::errOdbcCallFailed);

    QFile in(home.file("text/orders.csv"));
    ASSERT_TRUE(in.open(QIODevice::ReadOnly));
    EXPECT_EQ(in.readAll(), csv);
    EXPECT_EQ(Column(db->OpenRecordset("SELECT Name FROM Orders", dbOpenSnapshot), "Name"),
              QStringList({"Ann", "Bob"}));
    EXPECT_EQ(QuerySql(server, "SELECT count(boss) FROM people"), QStringList{"0"});
}

class PostgresTransactionTest : public PostgresTest {
protected:
    void SetUp() override {
        PostgresTest::SetUp();
        if (!IsSkipped() && !HasFatalFailure())
            RunSql(PgServer, QStringList{"DROP TABLE IF EXISTS pets"} + PeopleAnew);
    }
};

TEST_F(PostgresTransactionTest, ServerFollowsWorkspaceTransactions) {
    CheckCases(FlatCases, *engine.get(), home.file("flat"), PgLogin, PgServer);
    // The driver keeps the savepoints of nested levels, whatever it does when a statement fails.
    CheckCases(NestedCases, *engine.get(), home.file("nested"), PgLogin, PgServer);
    CheckCases(NestedCases, *engine.get(), home.file("nested-1-"), PgLogin + QString(";Protocol=7.4-1"), PgServer);
}

TEST_F(PostgresTransactionTest, OthersSeeChangesOnlyOnceCommitted) {
    TLinkedPeople people(*engine.get(), home.file("links.mdb"), PgLogin, PgServer);
    people.Run("B S1=Hidden");
    EXPECT_EQ(people.Server(), QStringList({"1|Ann", "2|Bob"}));
    people.Run("C");
    EXPECT_EQ(people.Server(), QStringList({"1|Hidden", "2|Bob"}));
}

// A change the server refuses inside a transaction is undone alone: the transaction goes on.
TEST_F(PostgresTransactionTest, RefusedChangeLeavesTheTransactionUsable) {
    TLinkedPeople people(*engine.get(), home.file("links.mdb"), PgLogin, PgServer);
    people.Run("B S1=First");
    EXPECT_EQ(FailureOf([&] { people.Add(2, "Twin"); }).Number, jet::errOdbcCallFailed);
    people.Run("S2=Second C");
    EXPECT_EQ(people.Server(), QStringList({"1|First", "2|Second"}));
    EXPECT_EQ(people.Local(), QStringList({"1|First", "2|Second"}));
}

// With the driver undoing a failed statement itself (its default) or leaving that to the
// engine, the server's transaction goes on as on SQLite.
TEST_F(PostgresTransactionTest, RefusedChangeUndoesOnlyItself) {
    CheckCases(RefusedCases, *engine.get(), home.file("refused"), PgLogin, PgServer);
    CheckCases(RefusedCases, *engine.get(), home.file("refused-0-"), PgLogin + QString(";Protocol=7.4-0"), PgServer);
}

// A driver that rolls back the server's whole transaction when a change fails: the refusal says
// so, and the transaction takes no more changes and no commit; the engine rolls it back too.
TEST_F(PostgresTransactionTest, TransactionLostWithARefusedChangeCannotCommit) {
    TLinkedPeople people(*engine.get(), home.file("links.mdb"), PgLogin + QString(";Protocol=7.4-1"), PgServer);
    const auto lost = [](const QString& text) {
        return text.contains("rolled back the transaction") && !text.contains("Shop-Pw1");
    };
    people.Run("B S1=First X2=Twin");
    EXPECT_PRED1(lost, people.LastRefusal());
    people.Run("X7=Cy");
    EXPECT_PRED1(lost, people.LastRefusal());
    const Failure commit = FailureOf([&] { people.Ws().CommitTrans(); });
    EXPECT_EQ(commit.Number, jet::errOdbcCallFailed);
    EXPECT_PRED1(lost, commit.Text);
    EXPECT_EQ(people.Server(), QStringList({"1|Ann", "2|Bob"}));
    EXPECT_EQ(people.Local(), QStringList({"1|Ann", "2|Bob"}));

    // The next transaction starts afresh.
    people.Run("B S1=Again C");
    EXPECT_EQ(people.Server(), QStringList({"1|Again", "2|Bob"}));
    EXPECT_EQ(people.Local(), QStringList({"1|Again", "2|Bob"}));
}

// A commit the server refuses undoes the whole transaction on both sides; later changes are
// written at once again.
TEST_F(PostgresTransactionTest, RefusedCommitRollsBackBothSides) {
    // A row's boss is checked at commit.
    RunSql(PgServer, {"ALTER TABLE people ADD COLUMN boss INTEGER REFERENCES people (id) DEFERRABLE INITIALLY "
                      "DEFERRED"});
    TLinkedPeople people(*engine.get(), home.file("links.mdb"), PgLogin, PgServer);
    people.Run("B S1=Changed A7=Cy");
    people.Set(2, "boss", Variant(99));

    const Failure refused = FailureOf([&] { people.Ws().CommitTrans(); });
    EXPECT_EQ(refused.Number, jet::errOdbcCallFailed);
    EXPECT_TRUE(refused.Text.contains("did not commit")) << refused.Text.toStdString();
    EXPECT_FALSE(refused.Text.contains("Shop-Pw1")) << refused.Text.toStdString();
    EXPECT_EQ(people.Server(), QStringList({"1|Ann", "2|Bob"}));
    EXPECT_EQ(people.Local(), QStringList({"1|Ann", "2|Bob"}));
    EXPECT_EQ(QuerySql(PgServer, "SELECT count(boss) FROM people"), QStringList{"0"});
    // The level is over.
    EXPECT_EQ(FailureOf([&] { people.Ws().Rollback(); }).Number, jet::errNoTransaction);

    people.Run("S1=After");
    EXPECT_EQ(people.Server(), QStringList({"1|After", "2|Bob"}));
}

}  // namespace
