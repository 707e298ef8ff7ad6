// Two users of one PostgreSQL table, each in a process of its own with a local database linking
// it, as a team following ACT! records into one server database works: no change is lost, each
// sees the other's rows when reading again, and the server is asked only for what is read.
#include "tests/platform/jet/odbc/OdbcTestSupport.h"

#include <QRegularExpression>
#include <stdexcept>
#include <unistd.h>
#include <vector>

using namespace dao;
using namespace plat;
using namespace odbctest;

namespace {

constexpr const char* Login = PgShopLink;
constexpr const char* Server = PgShopServer;

class SharedServerTableTest : public PostgresTest {
protected:
    static void SetUpTestSuite() {
        StartServer();
        if (Ready())
            RunSql(Server, {"CREATE TABLE big (id INTEGER PRIMARY KEY, contact INTEGER, name VARCHAR(40))",
                            "INSERT INTO big SELECT i, i / 10, 'Name ' || i FROM generate_series(1, 1000000) AS i",
                            "CREATE INDEX big_contact ON big (contact)", "ANALYZE big"});
    }

    void SetUp() override {
        PostgresTest::SetUp();
        if (IsSkipped() || HasFatalFailure())
            return;
        ResetOrders();
    }

    // Rows 1 to 200: status "new", total i, note Null for each 3rd row.
    static void ResetOrders() {
        RunSql(Server, {"DROP TABLE IF EXISTS orders",
                        "CREATE TABLE orders (id INTEGER PRIMARY KEY, status VARCHAR(20), total NUMERIC(10,2), "
                        "note VARCHAR(40))",
                        "INSERT INTO orders SELECT i, 'new', i, CASE WHEN i % 3 = 0 THEN NULL ELSE 'n' || i END "
                        "FROM generate_series(1, 200) AS i"});
    }

    // A user's local database with the server's orders and big tables linked as Orders and Big.
    DatabasePtr Links(const QString& file, const WorkspacePtr& workspace = nullptr) {
        const DatabasePtr db = (workspace ? workspace : engine->DefaultWorkspace())
                                   ->CreateDatabase(home.file(file), dbLangGeneral, dbVersion40);
        db->DbTableDefs()->Append(db->CreateTableDef("Orders", 0, "orders", Login));
        db->DbTableDefs()->Append(db->CreateTableDef("Big", 0, "big", Login));
        return db;
    }

    // The other user sets a field of an order through the engine, in a process of its own.
    void OtherSets(int id, const QString& field, const Variant& value) {
        AsOtherUser([&] {
            const RecordsetPtr rows = OtherLinks()->OpenRecordset(
                QStringLiteral("SELECT * FROM Orders WHERE id = %1").arg(id), dbOpenDynaset);
            rows->Edit();
            rows->FieldByName(field)->SetValue(value);
            rows->Update();
        });
    }

    // The other user's local database, in the other user's process, with a workspace of its own.
    DatabasePtr OtherLinks() {
        return Links(QStringLiteral("b%1.mdb").arg(getpid()),
                     engine->CreateWorkspace(QStringLiteral("other"), QStringLiteral("admin"), {}, dbUseJet));
    }

    static QStringList Row(int id) {
        return QuerySql(Server, QStringLiteral("SELECT id, status, total, note FROM orders WHERE id = %1").arg(id));
    }
};

// Goes to the row of the key in a dynaset.
void Find(const RecordsetPtr& rows, int id) {
    rows->FindFirst(QStringLiteral("id = %1").arg(id));
    ASSERT_FALSE(rows->NoMatch()) << id;
}

void Set(const RecordsetPtr& rows, const QString& field, const Variant& value) {
    rows->Edit();
    rows->FieldByName(field)->SetValue(value);
    rows->Update();
}

TEST_F(SharedServerTableTest, AChangeOverAnotherUsersChangeIsAConflict) {
    const RecordsetPtr rows = Links("a.mdb")->OpenRecordset("Orders", dbOpenDynaset);
    Find(rows, 1);
    ASSERT_EQ(VarToStr(rows->FieldByName("status")->Value()), "new");
    OtherSets(1, "status", Variant(QStringLiteral("shipped")));

    rows->Edit();
    rows->FieldByName("status")->SetValue(Variant(QStringLiteral("cancelled")));
    rows->FieldByName("total")->SetValue(Variant(99));
    EXPECT_EQ(FailureOf([&] { rows->Update(); }).Number, jet::errWriteConflict);
    EXPECT_EQ(Row(1), QStringList{"1|shipped|1.00|n1"});
    // The edit goes on over the row as the other user left it: the fields this user did not
    // change show the row read again.
    EXPECT_EQ(rows->EditMode(), dbEditInProgress);
    rows->FieldByName("status")->SetValue(Variant(QStringLiteral("shipped")));
    rows->Update();
    EXPECT_EQ(Row(1), QStringList{"1|shipped|99.00|n1"});

    // A row whose note another user set from Null; a delete of a row changed since it was read.
    Find(rows, 3);
    ASSERT_TRUE(VarIsNull(rows->FieldByName("note")->Value()));
    OtherSets(3, "note", Variant(QStringLiteral("theirs")));
    rows->Edit();
    rows->FieldByName("note")->SetValue(Variant(QStringLiteral("mine")));
    EXPECT_EQ(FailureOf([&] { rows->Update(); }).Number, 3197);
    rows->CancelUpdate();
    EXPECT_EQ(VarToStr(rows->FieldByName("note")->Value()), "theirs");
    Find(rows, 4);
    ASSERT_EQ(VarToStr(rows->FieldByName("status")->Value()), "new");
    OtherSets(4, "total", Variant(7));
    EXPECT_EQ(FailureOf([&] { rows->Delete(); }).Number, 3197);
    EXPECT_EQ(Row(4), QStringList{"4|new|7.00|n4"});
}

TEST_F(SharedServerTableTest, ChangesOfDifferentColumnsAreBothKept) {
    const RecordsetPtr rows = Links("a.mdb")->OpenRecordset("Orders", dbOpenDynaset);
    Find(rows, 1);
    OtherSets(1, "status", Variant(QStringLiteral("shipped")));
    Set(rows, "total", Variant(12.5));
    EXPECT_EQ(Row(1), QStringList{"1|shipped|12.50|n1"});
    // Null-aware: a note read as Null is matched as Null.
    Find(rows, 3);
    OtherSets(3, "status", Variant(QStringLiteral("paid")));
    Set(rows, "note", Variant(QStringLiteral("mine")));
    EXPECT_EQ(Row(3), QStringList{"3|paid|3.00|mine"});
}

TEST_F(SharedServerTableTest, OtherUsersRowsAreSeenWhenReadAgain) {
    const DatabasePtr db = Links("a.mdb");
    const RecordsetPtr rows =
        db->OpenRecordset("SELECT id, status FROM Orders WHERE id <= 3 ORDER BY id", dbOpenDynaset);
    const auto ids = [](const RecordsetPtr& r) {
        r->MoveFirst();
        const QString ids = Column(r, "id").join(',');
        r->MoveFirst();
        return ids + ' ' + Column(r, "status").join(',');
    };
    ASSERT_EQ(ids(rows), "1,2,3 new,new,new");
    AsOtherUser([&] {
        const DatabasePtr other = OtherLinks();
        const RecordsetPtr theirs = other->OpenRecordset("Orders", dbOpenDynaset);
        theirs->AddNew();
        theirs->FieldByName("id")->SetValue(Variant(0));
        theirs->FieldByName("status")->SetValue(Variant(QStringLiteral("added")));
        theirs->Update();
        Find(theirs, 2);
        Set(theirs, "status", Variant(QStringLiteral("changed")));
        Find(theirs, 3);
        theirs->Delete();
    });
    EXPECT_EQ(ids(db->OpenRecordset("SELECT id, status FROM Orders WHERE id <= 3 ORDER BY id", dbOpenDynaset)),
              "0,1,2 added,new,changed");
    rows->Requery();
    EXPECT_EQ(ids(rows), "0,1,2 added,new,changed");
}

TEST_F(SharedServerTableTest, ARowDeletedByAnotherUserIsDeleted) {
    const RecordsetPtr rows = Links("a.mdb")->OpenRecordset("Orders", dbOpenDynaset);
    // The keys are read; the rows beyond the first screen are not yet.
    rows->MoveLast();
    ASSERT_EQ(rows->RecordCount(), 200);
    AsOtherUser([&] {
        const RecordsetPtr theirs = OtherLinks()->OpenRecordset("Orders", dbOpenDynaset);
        Find(theirs, 150);
        theirs->Delete();
    });
    rows->SetAbsolutePosition(149);
    EXPECT_EQ(FailureOf([&] { rows->FieldByName("status")->Value(); }).Number, jet::errRecordDeleted);
    rows->MoveNext();
    EXPECT_EQ(VarToStr(rows->FieldByName("id")->Value()), "151");
}

// A walk on forward reads the rows past the keys read with their keys; rows another user
// deletes or adds meanwhile are seen as a dynaset sees them: a place read before stays (read as
// deleted), a row added after the keys read joins the end, and no row comes twice.
TEST_F(SharedServerTableTest, AForwardWalkSeesOtherUsersChangesOnce) {
    struct Case {
        const char* Name;
        int After;  // rows visited before the other user's change
        QStringList Changes;
        QString Visited;  // ids visited from then on, "-" for a place read as deleted
    };
    const Case cases[] = {
        {"the next window's first row deleted", 50, {"DELETE FROM orders WHERE id = 51"}, "-,52-200"},
        {"rows beyond deleted and added", 50,
         {"DELETE FROM orders WHERE id IN (120, 200)", "INSERT INTO orders VALUES (150000, 'new', 1, NULL)"},
         "51-119,121-199,150000"},
        {"a row added among those read", 50, {"INSERT INTO orders VALUES (0, 'new', 1, NULL)"}, "51-200"},
        {"the next window's rows all deleted", 50, {"DELETE FROM orders WHERE id >= 51"}, "-"},
    };
    int n = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Name);
        ResetOrders();
        const RecordsetPtr rows = Links(QStringLiteral("walk%1.mdb").arg(++n))->OpenRecordset("Orders", dbOpenDynaset);
        QStringList visited;
        for (int visits = 0; !rows->Eof(); rows->MoveNext(), ++visits) {
            if (visits == c.After)
                RunSql(Server, c.Changes);
            QString id = QStringLiteral("-");
            const int failure = FailureOf([&] { id = VarToStr(rows->FieldByName("id")->Value()); }).Number;
            EXPECT_TRUE(failure == 0 || failure == jet::errRecordDeleted) << failure;
            if (visits >= c.After)
                visited << id;
        }
        // Runs of following ids written as "first-last".
        QStringList runs;
        for (qsizetype i = 0; i < visited.size();) {
            qsizetype j = i;
            while (j + 1 < visited.size() && visited[j] != "-" && visited[j + 1] != "-" &&
                   visited[j + 1].toLongLong() == visited[j].toLongLong() + 1)
                ++j;
            runs << (j > i ? visited[i] + '-' + visited[j] : visited[i]);
            i = j + 1;
        }
        EXPECT_EQ(runs.join(','), c.Visited);
    }
}

// A find of a row far into a server's table takes its row at once; the keys before it are read
// only when its place is asked for (a move, its position, an edit), by the same walk that
// visits each row once, whatever happened to the row meanwhile.
TEST_F(SharedServerTableTest, AFoundRowIsPlacedByTheWalkWhenItsPlaceIsNeeded) {
    const DatabasePtr db = Links("a.mdb");
    {
        const TStatementLog log(*server);
        const RecordsetPtr rows = db->OpenRecordset("Big", dbOpenDynaset);
        rows->FindFirst("id = 999990");
        ASSERT_FALSE(rows->NoMatch());
        EXPECT_EQ(VarToStr(rows->FieldByName("name")->Value()), "Name 999990");
        const QStringList fetches = log.Statements().filter(QRegularExpression("^fetch ", QRegularExpression::CaseInsensitiveOption));
        EXPECT_LT(fetches.size(), 10) << fetches.join('\n').toStdString();
        EXPECT_EQ(rows->AbsolutePosition(), 999989);
        rows->MoveNext();
        EXPECT_EQ(VarToStr(rows->FieldByName("id")->Value()), "999991");
    }
    const auto id = [](const RecordsetPtr& rows) { return VarToStr(rows->FieldByName("id")->Value()); };
    struct Case {
        const char* Name;
        const char* Criteria;
        std::function<QString(const RecordsetPtr&)> Step;
        QString Expected;
    };
    const Case cases[] = {
        {"position", "id = 150", [](const RecordsetPtr& r) { return QString::number(r->AbsolutePosition()); }, "149"},
        {"next", "id = 150", [&](const RecordsetPtr& r) { r->MoveNext(); return id(r) + QString::number(r->AbsolutePosition()); }, "151150"},
        {"previous", "id = 150", [&](const RecordsetPtr& r) { r->MovePrevious(); return id(r); }, "149"},
        {"move back", "id = 150", [&](const RecordsetPtr& r) { r->Move(-100); return id(r); }, "50"},
        {"bookmark", "id = 150",
         [&](const RecordsetPtr& r) {
             const QByteArray mark = r->Bookmark();
             r->MoveFirst();
             r->SetBookmark(mark);
             return id(r) + QString::number(r->AbsolutePosition());
         },
         "150149"},
        {"find next", "id = 150", [&](const RecordsetPtr& r) { r->FindNext("total > 150"); return id(r); }, "151"},
        {"edit", "id = 150",
         [&](const RecordsetPtr& r) {
             Set(r, "note", Variant(QStringLiteral("edited")));
             return id(r) + Row(150).join(',');
         },
         "150150|new|150.00|edited"},
        {"delete", "id = 150",
         [&](const RecordsetPtr& r) {
             r->Delete();
             r->MoveNext();
             return id(r) + QString::number(Row(150).size());
         },
         "1510"},
        {"deleted by another user", "id = 150",
         [&](const RecordsetPtr& r) {
             RunSql(Server, {"DELETE FROM orders WHERE id = 150"});
             const int32_t position = r->AbsolutePosition();
             r->MoveNext();
             return QString::number(position) + ' ' + id(r);
         },
         "-1 151"},
        {"a match among the keys read", "id = 10", [](const RecordsetPtr& r) { return QString::number(r->AbsolutePosition()); }, "9"},
        // A row added before the keys read is not one of the dynaset's rows: the walk never visits it.
        {"a match the walk passed", "status = 'new'",
         [&](const RecordsetPtr& r) { return id(r); }, "1"},
        {"each row once", "id = 150",
         [&](const RecordsetPtr& r) {
             QSet<QString> seen;
             int visits = 0;
             for (; !r->Bof(); r->MovePrevious(), ++visits)
                 seen.insert(id(r));
             for (r->FindFirst("id = 150"); !r->Eof(); r->MoveNext(), ++visits)
                 seen.insert(id(r));
             return QStringLiteral("%1 %2").arg(visits).arg(seen.size());
         },
         "201 200"},
    };
    int n = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Name);
        ResetOrders();
        const RecordsetPtr rows = Links(QStringLiteral("case%1.mdb").arg(++n))->OpenRecordset("Orders", dbOpenDynaset);
        if (QString(c.Name) == "a match the walk passed")
            RunSql(Server, {"INSERT INTO orders VALUES (0, 'new', 0, NULL)"});
        rows->FindFirst(c.Criteria);
        ASSERT_FALSE(rows->NoMatch());
        EXPECT_EQ(c.Step(rows), c.Expected);
    }
}

// The server is asked for the rows of the conditions it can take (the driver writes the values
// bound into the statements it logs); SQLite checks them all again.
TEST_F(SharedServerTableTest, FiltersRunOnTheServer) {
    const DatabasePtr db = Links("a.mdb");
    struct Case {
        QString Jet;     // a statement, or a filter of the table's recordset
        QString Sent;    // what the server's statement holds
        QString Values;  // the rows' ids
    };
    const Case cases[] = {
        {"SELECT * FROM Orders WHERE total >= 198", R"("total" >= '198')", "198,199,200"},
        {"SELECT * FROM Orders WHERE id IN (5, 7, 400)", R"("id" IN (5, 7, 400))", "5,7"},
        {"SELECT * FROM Orders WHERE note IS NULL AND id < 10", R"("note" IS NULL AND "id" < 10)", "3,6,9"},
        {"SELECT * FROM Orders WHERE note LIKE 'n19*' AND Len(note) = 4", R"("note" LIKE 'n19%')",
         "190,191,193,194,196,197,199"},
        {"SELECT * FROM Orders WHERE note = 'n5' OR id = 4 ORDER BY id", R"("id" = 4)", "4,5"},
        {"filter: id = 12 OR id = 14", R"("id" IN (12, 14))", "12,14"},
        {"filter: id = '21'", R"("id" = 21)", "21"},
        {"filter: note = 'n8'", R"("note" = 'n8')", "8"},
        // Texts compare as the server compares them.
        {"SELECT * FROM Orders WHERE note = 'N8'", R"("note" = 'N8')", ""},
        {"SELECT * FROM Orders WHERE note = 'n''8''); DROP TABLE orders; --'", R"("note" = 'n''8'')", ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Jet.toStdString());
        const TStatementLog log(*server);
        RecordsetPtr rows;
        if (c.Jet.startsWith("filter: ")) {
            const RecordsetPtr table = db->OpenRecordset("Orders", dbOpenTable);
            table->SetFilter(c.Jet.mid(8));
            rows = table->OpenRecordset(dbOpenDynaset, 0);
        } else {
            rows = db->OpenRecordset(c.Jet, dbOpenDynaset);
        }
        EXPECT_EQ(Column(rows, "id").join(','), c.Values);
        const QStringList sent = log.Statements().filter("\"orders\"");
        ASSERT_FALSE(sent.isEmpty());
        if (!c.Sent.isEmpty()) {
            EXPECT_TRUE(sent.filter(c.Sent).size() > 0) << sent.join('\n').toStdString();
        }
    }
    EXPECT_EQ(QuerySql(Server, "SELECT count(*) FROM orders"), QStringList{"200"});
}

// A million rows on the server: a linked table opens, shows its first rows and finds one row
// by its key or by the link field as a record move does, each with a statement the server ends
// early (a cursor read a block at a time) or one that names the rows wanted.
TEST_F(SharedServerTableTest, AMillionRowTableIsNeverReadWhole) {
    const DatabasePtr db = Links("a.mdb");
    const TStatementLog log(*server);
    const RecordsetPtr rows = db->OpenRecordset("Big", dbOpenDynaset);
    EXPECT_EQ(VarToStr(rows->FieldByName("name")->Value()), "Name 1");
    rows->Move(40);
    EXPECT_EQ(VarToStr(rows->FieldByName("id")->Value()), "41");
    EXPECT_EQ(Column(db->OpenRecordset("SELECT name FROM Big WHERE id = 12345", dbOpenSnapshot), "name"),
              QStringList{"Name 12345"});
    const RecordsetPtr table = db->OpenRecordset("Big", dbOpenTable);
    table->SetFilter("contact = 4242");
    const RecordsetPtr followed = table->OpenRecordset(dbOpenDynaset, 0);
    followed->MoveLast();
    EXPECT_EQ(followed->RecordCount(), 10);

    const QStringList sent = log.Statements().filter("\"big\"");
    ASSERT_FALSE(sent.isEmpty());
    for (const QString& statement : sent)
        EXPECT_TRUE(statement.contains("WHERE") || statement.contains(QRegularExpression("cursor", QRegularExpression::CaseInsensitiveOption)))
            << statement.toStdString();
    // The cursors give blocks of rows; none is read to its end.
    const QStringList fetches = log.Statements().filter(QRegularExpression("^fetch ", QRegularExpression::CaseInsensitiveOption));
    EXPECT_FALSE(fetches.filter(QRegularExpression("fetch all", QRegularExpression::CaseInsensitiveOption)).size() > 0);
    EXPECT_LT(fetches.size(), 10) << fetches.join('\n').toStdString();
}

// A walk over a million rows of the server visits each row once, however the server starts its
// scans of the table (another reading of it runs meanwhile, and each of the walk's statements
// may start where that one is).
TEST_F(SharedServerTableTest, AWalkVisitsEachRowOnce) {
    const DatabasePtr db = Links("a.mdb");
    struct Case {
        const char* Source;
        int16_t Type;
    };
    const Case cases[] = {{"SELECT id FROM Big", dbOpenDynaset},
                          {"SELECT id, name FROM Big WHERE contact >= 0", dbOpenSnapshot},
                          {"Big", dbOpenDynaset}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Source);
        const RecordsetPtr rows = db->OpenRecordset(c.Source, c.Type);
        std::vector<char> seen(1000001, 0);
        int64_t visits = 0, twice = 0;
        for (int64_t n = 0; !rows->Eof(); rows->MoveNext(), ++n) {
            const int64_t id = rows->FieldByName("id")->Value().ToInt64();
            ASSERT_TRUE(id >= 1 && id <= 1000000);
            twice += seen[id]++ ? 1 : 0;
            ++visits;
            // Another reading of the table, part-way through the walk.
            if (n == 3000)
                QuerySql(Server, "SELECT count(*) FROM (SELECT * FROM big OFFSET 400000) AS part");
        }
        EXPECT_EQ(visits, 1000000);
        EXPECT_EQ(twice, 0);
    }
}

// Conditions on timestamps and the conditions of a find go to the server; a timestamp compares
// as the engine reads it, to the second.
TEST_F(SharedServerTableTest, ConditionsOfTimestampsAndFindsRunOnTheServer) {
    RunSql(Server, {"DROP TABLE IF EXISTS events",
                    "CREATE TABLE events (id INTEGER PRIMARY KEY, created TIMESTAMP, seen TIMESTAMPTZ)",
                    "INSERT INTO events SELECT i, TIMESTAMP '2025-11-19 23:59:58' + i * INTERVAL '0.5 second', "
                    "TIMESTAMPTZ '2025-11-19 23:59:58+00' + i * INTERVAL '0.5 second' FROM generate_series(1, 8) AS i"});
    const DatabasePtr db = Links("a.mdb");
    db->DbTableDefs()->Append(db->CreateTableDef("Events", 0, "events", Login));
    // Ids 1 to 8 are 23:59:58.5, 59, 59.5, 00:00:00, 00.5, 01, 01.5, 02.
    struct Case {
        QString Condition;
        QString Ids;
    };
    const Case cases[] = {
        {"created >= #2025-11-20#", "4,5,6,7,8"},   {"created > #2025-11-20#", "6,7,8"},
        {"created < #2025-11-20#", "1,2,3"},        {"created <= #2025-11-20#", "1,2,3,4,5"},
        {"created = #2025-11-20#", "4,5"},          {"created BETWEEN #2025-11-19 23:59:59# AND #2025-11-20 00:00:01#", "2,3,4,5,6,7"},
        {"seen >= #2025-11-20 00:00:01#", "6,7,8"}, {"created IN (#2025-11-20#, #2025-11-20 00:00:02#)", "4,5,8"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Condition.toStdString());
        const TStatementLog log(*server);
        const RecordsetPtr rows =
            db->OpenRecordset("SELECT id FROM Events WHERE " + c.Condition + " ORDER BY id", dbOpenSnapshot);
        EXPECT_EQ(Column(rows, "id").join(','), c.Ids);
        const QStringList sent = log.Statements().filter("\"events\"");
        if (!c.Condition.contains(" IN "))
            EXPECT_TRUE(sent.filter("WHERE").size() > 0) << sent.join('\n').toStdString();
    }

    // A find near the end of a million rows asks the server for the row.
    const TStatementLog log(*server);
    for (const char* source : {"Big", "SELECT * FROM Big"}) {
        const RecordsetPtr rows = db->OpenRecordset(source, dbOpenDynaset);
        rows->FindFirst("id = 999990");
        ASSERT_FALSE(rows->NoMatch());
        EXPECT_EQ(VarToStr(rows->FieldByName("name")->Value()), "Name 999990");
        rows->FindNext("name LIKE 'Name 99999*'");
        EXPECT_EQ(VarToStr(rows->FieldByName("id")->Value()), "999991");
    }
    EXPECT_LT(log.Statements().filter("\"big\"").size(), 100) << log.Statements().size();
}

// A join of server tables keeps a cursor of the connection open while others come and go on it,
// with and without a transaction of the server open; and a local table joins a server's one.
TEST_F(SharedServerTableTest, CursorsShareTheConnection) {
    const WorkspacePtr ws = engine->DefaultWorkspace();
    const DatabasePtr db = Links("a.mdb");
    db->Execute("CREATE TABLE Picked (Id LONG, Label TEXT(10))");
    db->Execute("INSERT INTO Picked VALUES (150, 'a')");
    db->Execute("INSERT INTO Picked VALUES (3, 'b')");
    const QString join =
        "SELECT count(*) AS n, sum(b.contact) AS s FROM Big AS a INNER JOIN Big AS b ON b.id = a.id + 1 "
        "WHERE a.id <= 600";
    const auto result = [&] {
        const RecordsetPtr rows = db->OpenRecordset(join, dbOpenSnapshot);
        return VarToStr(rows->FieldByName("n")->Value()) + ' ' + VarToStr(rows->FieldByName("s")->Value());
    };
    EXPECT_EQ(result(), "600 17820");
    ws->BeginTrans();
    Set(db->OpenRecordset("SELECT * FROM Orders WHERE id = 2", dbOpenDynaset), "status", Variant(QStringLiteral("x")));
    EXPECT_EQ(result(), "600 17820");
    ws->Rollback();
    EXPECT_EQ(Column(db->OpenRecordset("SELECT o.status & p.Label AS v FROM Orders AS o INNER JOIN Picked AS p ON "
                                       "p.Id = o.id ORDER BY p.Id",
                                       dbOpenSnapshot),
                     "v"),
              QStringList({"newb", "newa"}));
    EXPECT_EQ(Row(2), QStringList{"2|new|2.00|n2"});
}

// Workspace transactions of one user and the changes of another: the other sees a change once it
// is committed, never one rolled back, and each keeps the other's changes.
TEST_F(SharedServerTableTest, TransactionsAndSavepointsBesideAnotherUser) {
    const WorkspacePtr ws = engine->DefaultWorkspace();
    const DatabasePtr db = Links("a.mdb");
    const RecordsetPtr rows = db->OpenRecordset("Orders", dbOpenDynaset);
    const auto otherSees = [&](int id, const QString& expected) {
        AsOtherUser([&] {
            const QString seen = Column(OtherLinks()->OpenRecordset(
                                            QStringLiteral("SELECT status FROM Orders WHERE id = %1").arg(id)),
                                        "status")
                                     .join(',');
            if (seen != expected)
                throw std::runtime_error(("saw " + seen + " not " + expected).toStdString());
        });
    };
    ws->BeginTrans();
    Find(rows, 1);
    Set(rows, "status", Variant(QStringLiteral("outer")));
    ws->BeginTrans();
    Find(rows, 2);
    Set(rows, "status", Variant(QStringLiteral("inner")));
    otherSees(1, "new");
    OtherSets(5, "status", Variant(QStringLiteral("theirs")));
    ws->Rollback();
    Find(rows, 2);
    EXPECT_EQ(VarToStr(rows->FieldByName("status")->Value()), "new");
    ws->CommitTrans();
    otherSees(1, "outer");
    otherSees(2, "new");
    EXPECT_EQ(Row(5), QStringList{"5|theirs|5.00|n5"});
    rows->Requery();
    Find(rows, 5);
    EXPECT_EQ(VarToStr(rows->FieldByName("status")->Value()), "theirs");
}

}  // namespace
