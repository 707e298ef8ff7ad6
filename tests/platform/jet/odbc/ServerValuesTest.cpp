// Values of every kind a PostgreSQL server keeps, through linked tables: numbers at the limits of
// their types and texts at the limits of their lengths go and come back exactly, another user's
// change of a column of any type is a conflict, rows the server changed as it added them are
// found again, a transaction whose connection was lost never reports success, and conditions
// reach the server.
#include "platform/jet/engine/Values.h"
#include "platform/jet/engine/odbc/OdbcConnection.h"
#include "tests/platform/jet/odbc/OdbcTestSupport.h"

#include <QRegularExpression>
#include <cmath>
#include <limits>
#include <vector>

using namespace dao;
using namespace plat;
using namespace odbctest;

namespace {

// Connect string for every link in these tests.
constexpr const char* Login = PgShopLink;
// Names the server for RunSql and QuerySql, which work beside the links as another user.
constexpr const char* Server = PgShopServer;

// Fixture whose tests make their own server tables, dropping any of the same name first, and link
// them through Links.
class ServerValuesTest : public PostgresTest {
protected:
    // A local database with the server's tables linked under their own names.
    DatabasePtr Links(const QStringList& tables) {
        // The counter gives each call its own file, links1.mdb, links2.mdb and so on, so a test
        // may call Links many times, as the loop over kinds does.
        const DatabasePtr db =
            engine->CreateDatabase(home.file(QStringLiteral("links%1.mdb").arg(++databases)), dbLangGeneral, dbVersion40);
        for (const QString& table : tables)
            db->DbTableDefs()->Append(db->CreateTableDef(table, 0, table, Login));
        return db;
    }

    // Counts the files Links made in this test.
    int databases = 0;
};

// U+1F600 lies outside the Basic Multilingual Plane: one character to the server but two UTF-16
// units in a QString, so Emoji(20) has length 40 yet fits VARCHAR(20).
QString Emoji(int count) {
    QString text;
    for (int i = 0; i < count; ++i)
        text += QString::fromUcs4(U"\U0001F600", 1);
    return text;
}

TEST_F(ServerValuesTest, ValuesAtTheirLimitsGoAndComeBackExact) {
    // Dropping first lets the table be made afresh whatever an earlier run left.
    RunSql(Server, {"DROP TABLE IF EXISTS limits",
                    "CREATE TABLE limits (id SERIAL PRIMARY KEY, big BIGINT, amount NUMERIC, precise NUMERIC(30,6), "
                    "name VARCHAR(20))"});
    const DatabasePtr db = Links({"limits"});
    struct Case {
        const char* Field;
        Variant Value;
        QString Stored;  // as the server keeps it
    };
    // 9007199254740993 is 2^53 + 1, which no double holds, so it must stay whole whether given as
    // int64 or as text; 0.1 must be stored as 0.1, not as its binary expansion; 19.99 at scale 6
    // is kept as 19.990000.
    const Case cases[] = {
        {"big", Variant(std::numeric_limits<int64_t>::max()), "9223372036854775807"},
        {"big", Variant(std::numeric_limits<int64_t>::min()), "-9223372036854775808"},
        {"big", Variant(int64_t(9007199254740993)), "9007199254740993"},
        {"big", Variant(QStringLiteral("9007199254740993")), "9007199254740993"},
        {"amount", Variant(0.1), "0.1"},
        {"amount", Variant(QStringLiteral("123456789012345678901234.123456")), "123456789012345678901234.123456"},
        {"precise", Variant(QStringLiteral("123456789012345678901234.123456")), "123456789012345678901234.123456"},
        {"precise", Variant(19.99), "19.990000"},
        {"name", Variant(Emoji(20)), Emoji(20)},
        {"name", Variant(QStringLiteral("x") + Emoji(19)), QStringLiteral("x") + Emoji(19)},
    };
    const RecordsetPtr rows = db->OpenRecordset("limits", dbOpenDynaset);
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.Field) + " " + c.Stored.toStdString());
        rows->AddNew();
        rows->FieldByName(c.Field)->SetValue(c.Value);
        rows->Update();
        // The newest row, highest id, is the one just added.
        const QStringList stored = QuerySql(Server, QStringLiteral("SELECT %1 FROM limits ORDER BY id DESC LIMIT 1").arg(c.Field));
        EXPECT_EQ(stored, QStringList{c.Stored});
        // Found by the value as stored, on the server; changed again over it.
        const QString condition = QStringLiteral("%1 = %2").arg(c.Field,
            QString(c.Field) == "name" ? "'" + c.Stored + "'" : c.Stored);
        const RecordsetPtr found =
            db->OpenRecordset(QStringLiteral("SELECT * FROM limits WHERE %1").arg(condition), dbOpenDynaset);
        ASSERT_FALSE(found->Eof()) << condition.toStdString();
        // Saving the same value over the row must neither fail as a conflict nor change what the
        // server keeps.
        found->Edit();
        found->FieldByName(c.Field)->SetValue(c.Value);
        found->Update();
        EXPECT_EQ(QuerySql(Server, QStringLiteral("SELECT %1 FROM limits ORDER BY id DESC LIMIT 1").arg(c.Field)),
                  QStringList{c.Stored});
    }
    // Only the four big cases set big, so NULL is left out and id order gives the values in the
    // order they were added.
    const RecordsetPtr big = db->OpenRecordset("SELECT big FROM limits WHERE big IS NOT NULL ORDER BY id", dbOpenSnapshot);
    QList<int64_t> read;
    for (; !big->Eof(); big->MoveNext())
        read << big->FieldByName("big")->Value().ToInt64();
    EXPECT_EQ(read, (QList<int64_t>{std::numeric_limits<int64_t>::max(), std::numeric_limits<int64_t>::min(),
                                    9007199254740993, 9007199254740993}));

    // One character too many is refused, counted as the server counts characters.
    rows->AddNew();
    // Emoji(21) is 21 characters though 42 UTF-16 units, and VARCHAR(20) refuses it already at
    // SetValue, before any Update.
    EXPECT_EQ(FailureOf([&] { rows->FieldByName("name")->SetValue(Variant(Emoji(21))); }).Number,
              jet::errFieldTooSmall);
    rows->CancelUpdate();

    // Values the server stored with more digits than a double keeps are changed as read.
    RunSql(Server, {"INSERT INTO limits (id, amount, precise) VALUES (1000, 0.10000000000000001, "
                    "123456789012345678901234.123456)"});
    for (const char* field : {"amount", "precise"}) {
        // A recordset is opened for each field, so each save starts from the row as the server has
        // it then.
        const RecordsetPtr row = db->OpenRecordset("SELECT * FROM limits WHERE id = 1000", dbOpenDynaset);
        row->Edit();
        row->FieldByName(field)->SetValue(Variant(7));
        row->Update();
    }
    // precise keeps scale 6, so 7 comes back as 7.000000.
    EXPECT_EQ(QuerySql(Server, "SELECT amount, precise FROM limits WHERE id = 1000"), QStringList{"7|7.000000"});

    // The server's own values read back exactly: sorted, filtered and summed by SQLite as by
    // their value, saved over without a conflict, and changed again.
    RunSql(Server, {"DROP TABLE IF EXISTS exact",
                    "CREATE TABLE exact (id INTEGER PRIMARY KEY, amount NUMERIC, precise NUMERIC(30,6), big BIGINT, "
                    "note VARCHAR(10))",
                    "INSERT INTO exact VALUES (1, 0.1, 123456789012345678901234.567890, 9223372036854775807, 'a'), "
                    "(2, 9007199254740993, -0.000001, -9223372036854775808, 'b'), "
                    "(3, -123456789012345678901234.5, 2.5, 9007199254740993, 'c'), "
                    "(4, 10, 123456789012345678901234.567891, 0, 'd'), (5, 9, 99, NULL, 'e')"});
    const DatabasePtr exact = Links({"exact"});
    struct Read {
        int Id;
        const char* Field;
        QString Text;
        // A Double where the value survives it, an 8-byte integer where it is whole and fits, else
        // text with all its digits.
        VARTYPE Type;  // a Double where one holds the value, else whole or as all its digits
    };
    // Row 1's 567890 reads as 56789: the trailing zero of the scale is dropped, while row 5's 99
    // is a Double though the column has scale 6.
    const Read values[] = {
        {1, "amount", "0.1", VT_R8},
        {2, "amount", "9007199254740993", VT_I8},
        {3, "amount", "-123456789012345678901234.5", VT_BSTR},
        {1, "precise", "123456789012345678901234.56789", VT_BSTR},
        {4, "precise", "123456789012345678901234.567891", VT_BSTR},
        {2, "precise", "-0.000001", VT_R8},
        {5, "precise", "99", VT_R8},
        {1, "big", "9223372036854775807", VT_I8},
        {2, "big", "-9223372036854775808", VT_I8},
        {3, "big", "9007199254740993", VT_I8},
    };
    // Dynaset and snapshot must give the same types and values.
    for (const int16_t type : {dbOpenDynaset, dbOpenSnapshot}) {
        const RecordsetPtr all = exact->OpenRecordset("SELECT * FROM exact ORDER BY id", type);
        for (const Read& r : values) {
            SCOPED_TRACE(QStringLiteral("%1 of %2 (%3)").arg(r.Field).arg(r.Id).arg(type).toStdString());
            all->FindFirst(QStringLiteral("id = %1").arg(r.Id));
            const Variant value = all->FieldByName(r.Field)->Value();
            EXPECT_EQ(value.Type(), r.Type);
            if (r.Type == VT_R8)
                EXPECT_EQ(value.ToDouble(), r.Text.toDouble());
            else if (r.Type == VT_I8)
                EXPECT_EQ(QString::number(value.ToInt64()), r.Text);
            else
                EXPECT_EQ(value.ToString(), r.Text);
        }
    }
    struct Query {
        QString Sql;
        QStringList Ids;
    };
    // Conditions joined by OR stay with SQLite, which compares them itself.
    const Query queries[] = {
        {"SELECT id FROM exact ORDER BY amount", {"3", "1", "5", "4", "2"}},
        {"SELECT id FROM exact ORDER BY amount DESC", {"2", "4", "5", "1", "3"}},
        {"SELECT id FROM exact ORDER BY precise", {"2", "3", "5", "1", "4"}},
        {"SELECT id FROM exact ORDER BY precise DESC, id", {"4", "1", "5", "3", "2"}},
        {"SELECT id FROM exact WHERE amount > 9 ORDER BY id", {"2", "4"}},
        {"SELECT id FROM exact WHERE amount > 9 OR note = 'zz' ORDER BY id", {"2", "4"}},
        {"SELECT id FROM exact WHERE amount = 9007199254740993 ORDER BY id", {"2"}},
        {"SELECT id FROM exact WHERE amount = 9007199254740993 OR note = 'zz' ORDER BY id", {"2"}},
        {"SELECT id FROM exact WHERE amount = 0.1 OR note = 'zz' ORDER BY id", {"1"}},
        {"SELECT id FROM exact WHERE precise < 0 OR note = 'zz' ORDER BY id", {"2"}},
        {"SELECT id FROM exact WHERE precise BETWEEN 2.5 AND 99 ORDER BY id", {"3", "5"}},
        {"SELECT id FROM exact WHERE precise > 100000000000000000000000 OR note = 'zz' ORDER BY id", {"1", "4"}},
        {"SELECT id FROM exact WHERE big = 9007199254740993 OR note = 'zz' ORDER BY id", {"3"}},
        {"SELECT Max(precise) AS x FROM exact", {"123456789012345678901234.567891"}},
        {"SELECT Min(amount) AS x FROM exact", {"-123456789012345678901234.5"}},
        {"SELECT Max(amount) AS x FROM exact WHERE id < 3", {"9007199254740993"}},
        {"SELECT Sum(amount) AS x FROM exact WHERE id > 3", {"19"}},
        {"SELECT Count(*) AS x FROM (SELECT DISTINCT precise FROM exact)", {"5"}},
    };
    for (const Query& q : queries) {
        const RecordsetPtr rows = exact->OpenRecordset(q.Sql, dbOpenSnapshot);
        // Aggregate queries name their column x; the others read id.
        const char* field = q.Sql.contains(" AS x") ? "x" : "id";
        EXPECT_EQ(Column(rows, field), q.Ids) << q.Sql.toStdString();
    }
    {
        const RecordsetPtr table = exact->OpenRecordset("exact", dbOpenDynaset);
        // The sorted recordset opened from this one must order 4 before 1 by the thirtieth digit,
        // as the ORDER BY query did.
        table->SetSort("precise DESC");
        EXPECT_EQ(Column(table->OpenRecordset(dbOpenDynaset), "id"), (QStringList{"4", "1", "5", "3", "2"}));
    }
    // Another column of each row saved: the values read match the server's.
    const RecordsetPtr table = exact->OpenRecordset("SELECT * FROM exact ORDER BY id", dbOpenDynaset);
    for (; !table->Eof(); table->MoveNext()) {
        table->Edit();
        table->FieldByName("note")->SetValue(Variant(QStringLiteral("saved")));
        table->Update();
    }
    // All five saves went through, so every value read compared equal to the server's when checked
    // for a conflict.
    EXPECT_EQ(QuerySql(Server, "SELECT count(*) FROM exact WHERE note = 'saved'"), QStringList{"5"});
    // The values themselves changed; the 30th digit another user changed is a conflict.
    table->FindFirst("id = 4");
    table->Edit();
    table->FieldByName("precise")->SetValue(Variant(QStringLiteral("123456789012345678901234.567892")));
    // 9007199254740995 is 2^53 + 3, again beyond a double, and must be stored and read back whole.
    table->FieldByName("amount")->SetValue(Variant(int64_t(9007199254740995)));
    table->Update();
    EXPECT_EQ(QuerySql(Server, "SELECT amount, precise FROM exact WHERE id = 4"),
              QStringList{"9007199254740995|123456789012345678901234.567892"});
    table->Requery();
    table->FindFirst("id = 4");
    EXPECT_EQ(table->FieldByName("precise")->Value().ToString(), "123456789012345678901234.567892");
    EXPECT_EQ(table->FieldByName("amount")->Value().ToInt64(), 9007199254740995);
    table->FindFirst("id = 1");
    // Reading the field loads row 1 with precise ending in 567890 before the other user's change.
    table->FieldByName("precise")->Value();
    // The other user changes only the thirtieth digit, 0 to 9.
    RunSql(Server, {"UPDATE exact SET precise = 123456789012345678901234.567899 WHERE id = 1"});
    table->Edit();
    table->FieldByName("precise")->SetValue(Variant(QStringLiteral("5")));
    // A difference only in the last of thirty digits is still a conflict.
    EXPECT_EQ(FailureOf([&] { table->Update(); }).Number, jet::errWriteConflict);
    table->CancelUpdate();
    // The other user's value is what the server keeps.
    EXPECT_EQ(QuerySql(Server, "SELECT precise FROM exact WHERE id = 1"),
              QStringList{"123456789012345678901234.567899"});
}

TEST_F(ServerValuesTest, PatternsOutsideTheBasicPlaneMatch) {
    RunSql(Server, {"DROP TABLE IF EXISTS faces", "CREATE TABLE faces (id INTEGER PRIMARY KEY, name VARCHAR(20))",
                    QStringLiteral("INSERT INTO faces VALUES (1, 'a%1b'), (2, '%1%1'), (3, 'plain')").arg(Emoji(1))});
    const DatabasePtr db = Links({"faces"});
    struct Case {
        QString Pattern;
        QStringList Ids;
    };
    const Case cases[] = {{"*" + Emoji(1) + "*", {"1", "2"}},
                          {"a" + Emoji(1) + "?", {"1"}},
                          {Emoji(1) + "?", {"2"}},
                          {"[" + Emoji(1) + "]*", {"2"}},
                          {"??", {"2"}}};
    for (const Case& c : cases) {
        const RecordsetPtr rows = db->OpenRecordset(
            QStringLiteral("SELECT id FROM faces WHERE name LIKE '%1' ORDER BY id").arg(c.Pattern), dbOpenSnapshot);
        EXPECT_EQ(Column(rows, "id"), c.Ids) << c.Pattern.toStdString();
    }
}

// Another user changes one column of the row between this user's read and save: the save answers
// 3197 and writes nothing, whatever the column's type; unchanged, the save goes through.
TEST_F(ServerValuesTest, AnotherUsersChangeOfAnyColumnTypeIsAConflict) {
    // One value for every column of kinds; the loop inserts it as row 1 and, with its id changed,
    // as row 2.
    const QString initial =
        "INSERT INTO kinds VALUES (1, '2024-05-01 13:30:00.25', '2024-05-01 13:30:00.25+02', '13:30:00.5', "
        "'2024-05-01', 'a0eebc99-9c0b-4ef8-bb6d-6bb9bd380a11', '\\x00ff', true, 12.5, '{1,2}', 0.1, "
        "123456789012345678901234.123456, 0.1, 0.1, 'text', 5000000000)";
    struct Case {
        const char* Column;
        // The SQL literal the other user writes to the column, while Mine is the value this user
        // saves.
        const char* Theirs;  // SQL
        Variant Mine;
    };
    const Case cases[] = {
        {"ts", "'2024-05-01 13:30:05'", Variant(QStringLiteral("2024-05-02 10:00:00"))},
        {"tz", "'2024-05-01 13:30:05+02'", Variant(QStringLiteral("2024-05-02 10:00:00"))},
        {"t", "'13:30:07'", Variant(QStringLiteral("10:00:00"))},
        {"d", "'2024-05-03'", Variant(QStringLiteral("2024-05-04"))},
        {"u", "'b0eebc99-9c0b-4ef8-bb6d-6bb9bd380a11'", Variant(QStringLiteral("{C0EEBC99-9C0B-4EF8-BB6D-6BB9BD380A11}"))},
        {"b", "'\\x0102'", jet::BytesToVariant(QByteArray("\x07\x08", 2))},
        {"flag", "false", Variant(false)},
        {"m", "13.5", Variant(QStringLiteral("14.5"))},
        {"arr", "'{3}'", Variant(QStringLiteral("{4,5}"))},
        {"n", "0.2", Variant(0.3)},
        {"n30", "223456789012345678901234.123456", Variant(QStringLiteral("323456789012345678901234.5"))},
        {"f", "0.2", Variant(0.3)},
        {"r", "0.2", Variant(0.3)},
        {"txt", "'theirs'", Variant(QStringLiteral("mine"))},
        {"big", "5000000001", Variant(int64_t(5000000002))},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Column);
        // The table is made afresh for each case, so each case starts from the two initial rows.
        RunSql(Server, {"DROP TABLE IF EXISTS kinds",
                        "CREATE TABLE kinds (id INTEGER PRIMARY KEY, ts TIMESTAMP, tz TIMESTAMPTZ, t TIME, d DATE, "
                        "u UUID, b BYTEA, flag BOOLEAN, m MONEY, arr INTEGER[], n NUMERIC, n30 NUMERIC(30,6), "
                        "f DOUBLE PRECISION, r REAL, txt TEXT, big BIGINT)",
                        initial, QString(initial).replace("(1,", "(2,")});
        // Each case links through its own new file.
        const DatabasePtr db = Links({"kinds"});
        const RecordsetPtr rows = db->OpenRecordset("kinds", dbOpenDynaset);
        const QString column = QString::fromLatin1(c.Column);
        const auto server = [&](int id) {
            return QuerySql(Server, QStringLiteral("SELECT %1 FROM kinds WHERE id = %2").arg(column).arg(id));
        };
        // Unchanged by anyone else: saved.
        rows->FindFirst("id = 2");
        const QStringList before = server(2);
        rows->Edit();
        rows->FieldByName(column)->SetValue(c.Mine);
        rows->Update();
        // With no other change in between, the save reaches the server.
        EXPECT_NE(server(2), before);
        // Changed by another user meanwhile: refused.
        rows->FindFirst("id = 1");
        rows->FieldByName(column)->Value();  // the row as read before the other user's change
        // The other user changes only the one column under test, on row 1.
        RunSql(Server, {QStringLiteral("UPDATE kinds SET %1 = %2 WHERE id = 1").arg(column, c.Theirs)});
        const QStringList theirs = server(1);
        rows->Edit();
        rows->FieldByName(column)->SetValue(c.Mine);
        EXPECT_EQ(FailureOf([&] { rows->Update(); }).Number, jet::errWriteConflict);
        // The refused save left the other user's value in place.
        EXPECT_EQ(server(1), theirs);
        rows->CancelUpdate();
        // Closing before the next case lets its DROP TABLE start over.
        db->Close();
    }
}

TEST_F(ServerValuesTest, ARowTheServerChangedAsItWasAddedIsFoundByItsKey) {
    // The trigger upper-cases note and NUMERIC(10,2) rounds total, so the row saved differs from
    // the row sent.
    RunSql(Server, {"DROP TABLE IF EXISTS rounded",
                    "CREATE TABLE rounded (id SERIAL PRIMARY KEY, total NUMERIC(10,2), note VARCHAR(10), "
                    "made TIMESTAMP DEFAULT now())",
                    "CREATE FUNCTION shout() RETURNS trigger AS $$ BEGIN NEW.note := upper(NEW.note); RETURN NEW; "
                    "END $$ LANGUAGE plpgsql",
                    "CREATE TRIGGER shouting BEFORE INSERT ON rounded FOR EACH ROW EXECUTE FUNCTION shout()"});
    const RecordsetPtr rows = Links({"rounded"})->OpenRecordset("rounded", dbOpenDynaset);
    for (const double total : {19.999, 5.0, 0.001}) {
        rows->AddNew();
        rows->FieldByName("total")->SetValue(Variant(total));
        rows->FieldByName("note")->SetValue(Variant(QStringLiteral("new")));
        rows->Update();
        rows->SetBookmark(rows->LastModified());
        EXPECT_EQ(VarToStr(rows->FieldByName("note")->Value()), "NEW");
        // 19.999 comes back as 20, 5.0 as 5 and 0.001 as 0, the server's rounded values.
        EXPECT_DOUBLE_EQ(rows->FieldByName("total")->Value().ToDouble(), std::round(total * 100) / 100);
        // The row is found by its server-made key and saved again without a conflict over the
        // server's changed values.
        rows->Edit();
        rows->FieldByName("note")->SetValue(Variant(QStringLiteral("again")));
        rows->Update();
    }
    // Every row has the server's rounding and the note from the second save.
    EXPECT_EQ(QuerySql(Server, "SELECT total, note FROM rounded ORDER BY id"),
              QStringList({"20.00|again", "5.00|again", "0.00|again"}));
}

// The server stops while a workspace transaction has changes pending: every later statement and
// the commit raise 3146 saying that nothing was saved; once the server is back, the database
// works again without being opened anew.
TEST_F(ServerValuesTest, ATransactionWhoseConnectionWasLostNeverCommits) {
    // Dropped first, so this table is made with only the two columns written here.
    RunSql(Server, {"DROP TABLE IF EXISTS people", "CREATE TABLE people (id INTEGER PRIMARY KEY, name VARCHAR(60))",
                    "INSERT INTO people VALUES (1, 'Ann')"});
    const WorkspacePtr ws = engine->DefaultWorkspace();
    const DatabasePtr db = Links({"people"});
    const RecordsetPtr rows = db->OpenRecordset("people", dbOpenDynaset);
    // A loss of connection during the transaction: a call failure whose text says nothing was
    // saved and does not show the login's password.
    const auto lost = [](const Failure& f) {
        return f.Number == jet::errOdbcCallFailed && f.Text.contains("none of the transaction's changes were saved") &&
               !f.Text.contains("Shop-Pw1");
    };
    // With readFirst a statement meets the stopped server before the restart and another meets the
    // restarted one; without it the commit is the first statement after the restart.
    for (const bool readFirst : {true, false}) {
        SCOPED_TRACE(readFirst);
        ws->BeginTrans();
        // Five rows, ids 10 to 14, left pending in the transaction.
        for (int id = 10; id < 15; ++id) {
            rows->AddNew();
            rows->FieldByName("id")->SetValue(Variant(id));
            rows->FieldByName("name")->SetValue(Variant(QStringLiteral("new")));
            rows->Update();
        }
        ASSERT_TRUE(server->Stop()) << server->Log().toStdString();
        if (readFirst) {
            EXPECT_EQ(FailureOf([&] { rows->Requery(); }).Number, jet::errOdbcCallFailed);
            ASSERT_TRUE(server->Start()) << server->Log().toStdString();
            EXPECT_PRED1(lost, FailureOf([&] { db->OpenRecordset("SELECT * FROM people", dbOpenSnapshot); }));
        } else {
            ASSERT_TRUE(server->Start()) << server->Log().toStdString();
        }
        const Failure commit = FailureOf([&] { ws->CommitTrans(); });
        EXPECT_PRED1(lost, commit) << commit.Number << " " << commit.Text.toStdString();
        // None of the five pending rows reached the server.
        EXPECT_EQ(QuerySql(Server, "SELECT id FROM people ORDER BY id"), QStringList{"1"});
        // The next statement connects afresh.
        rows->Requery();
        EXPECT_EQ(Column(rows, "id"), QStringList{"1"});
        // A save outside any transaction works without reopening the database.
        rows->AddNew();
        rows->FieldByName("id")->SetValue(Variant(2));
        rows->Update();
        EXPECT_EQ(QuerySql(Server, "SELECT id FROM people ORDER BY id"), QStringList({"1", "2"}));
        // Removing row 2 and reading again leaves the table as the second pass expects it.
        RunSql(Server, {"DELETE FROM people WHERE id = 2"});
        rows->Requery();
    }
}

// Tables whose names differ only in case are each what the user chose.
TEST_F(ServerValuesTest, NamesDifferingOnlyInCaseAreTheTablesChosen) {
    // Unquoted mixed is folded to lower case while the quoted "MiXeD" keeps its case, so two
    // different tables exist.
    RunSql(Server, {"DROP TABLE IF EXISTS mixed", "DROP TABLE IF EXISTS \"MiXeD\"",
                    "CREATE TABLE mixed (id INTEGER PRIMARY KEY, lower_only VARCHAR(10))",
                    "CREATE TABLE \"MiXeD\" (id INTEGER PRIMARY KEY, \"Upper\" VARCHAR(10))",
                    "INSERT INTO mixed VALUES (1, 'lower')", "INSERT INTO \"MiXeD\" VALUES (1, 'upper')"});
    const DatabasePtr db = engine->CreateDatabase(home.file("cases.mdb"), dbLangGeneral, dbVersion40);
    // Each link names its server table with its exact case.
    db->DbTableDefs()->Append(db->CreateTableDef("LowerOne", 0, "mixed", Login));
    db->DbTableDefs()->Append(db->CreateTableDef("UpperOne", 0, "MiXeD", Login));
    const RecordsetPtr lower = db->OpenRecordset("LowerOne", dbOpenDynaset);
    const RecordsetPtr upper = db->OpenRecordset("UpperOne", dbOpenDynaset);
    EXPECT_EQ(Column(lower, "lower_only"), QStringList{"lower"});
    EXPECT_EQ(Column(upper, "Upper"), QStringList{"upper"});
    upper->MoveFirst();
    upper->Edit();
    upper->FieldByName("Upper")->SetValue(Variant(QStringLiteral("UP")));
    upper->Update();
    upper->AddNew();
    upper->FieldByName("id")->SetValue(Variant(2));
    upper->Update();
    // Writes through UpperOne reach only "MiXeD": the unset "Upper" of the added row reads as
    // NULL, and mixed keeps its single row.
    EXPECT_EQ(QuerySql(Server, "SELECT id, \"Upper\" FROM \"MiXeD\" ORDER BY id"), QStringList({"1|UP", "2|NULL"}));
    EXPECT_EQ(QuerySql(Server, "SELECT id, lower_only FROM mixed ORDER BY id"), QStringList({"1|lower"}));
}

}  // namespace
