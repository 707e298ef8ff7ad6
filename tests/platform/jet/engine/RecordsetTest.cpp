// Recordsets: reading only what is visited, moving, bookmarks, filters and sorting inside the
// database, finding, seeking, changing rows and the engine's errors for it.
#include "platform/datetime/DateTime.h"
#include "platform/jet/engine/Recordset.h"
#include "tests/platform/jet/engine/EngineFixture.h"

#include <QSet>

using namespace plat;
using namespace enginetest;
using namespace dao;

namespace {

// Every test gets a fresh database from CreateDb holding five People rows. Their COUNTER IDs 1 to
// 5 follow insertion order, Ann to Eve, and the later expectations lean on that order, on Name
// being unique and at most 10 characters, and on Age being a SHORT.
class RecordsetTest : public EngineTest {
protected:
    void SetUp() override {
        EngineTest::SetUp();
        db = CreateDb();
        // The unique ByName index is what makes "bob" a duplicate of "Bob" in the error cases and
        // what SetIndexName("ByName") orders Seek by. Eve is the one row whose City is Null, and
        // Ann the only one with a Tag.
        db->Execute(
            "CREATE TABLE People (ID COUNTER CONSTRAINT PK PRIMARY KEY, [Name] TEXT(10) NOT NULL, City TEXT(20), "
            "Age SHORT, Born DATETIME, Member YESNO, Fee CURRENCY, Tag GUID)");
        db->Execute("CREATE UNIQUE INDEX ByName ON People ([Name])");
        const char* rows[] = {
            "'Ann', 'Oslo', 31, #3/1/1993#, True, 10.5, {guid {0F1E2D3C-4B5A-4968-8776-A5B4C3D2E1F0}}",
            "'Bob', 'Paris', 45, #12/24/1979#, False, 0, Null",
            "'Cid', 'Paris', 28, Null, True, 99.99, Null",
            "'Dee', 'Rome', 52, #7/4/1972#, False, 12, Null",
            "'Eve', Null, 39, Null, False, Null, Null",
        };
        for (const char* row : rows)
            db->Execute(QString("INSERT INTO People ([Name], City, Age, Born, Member, Fee, Tag) VALUES (%1)").arg(row));
    }

    // Cast by reference, so a recordset of any other class fails the cast with std::bad_cast
    // instead of returning a count. RowsRead is the engine's running count of rows it has fetched,
    // and the tests compare it before and after a step.
    static int64_t rowsRead(const RecordsetPtr& rs) { return dynamic_cast<jet::TRecordset&>(*rs).RowsRead(); }

    DatabasePtr db;
};

}  // namespace

TEST_F(RecordsetTest, ValuesComeAsTheirTypes) {
    const RecordsetPtr rs = db->OpenRecordset("People", dbOpenTable);
    const auto value = [&](const char* field) { return rs->FieldByName(field)->Value(); };
    // A COUNTER comes back as a 4-byte integer and a SHORT as a 2-byte one, not as a generic
    // number.
    EXPECT_EQ(value("ID").Type(), VT_I4);
    EXPECT_EQ(value("Name"), Variant("Ann"));
    EXPECT_EQ(value("Age").Type(), VT_I2);
    EXPECT_EQ(value("Born").Type(), VT_DATE);
    EXPECT_EQ(value("Born").ToDateTime(), EncodeDate(1993, 3, 1));
    EXPECT_EQ(value("Member").Type(), VT_BOOL);
    EXPECT_TRUE(value("Member").ToBool());
    EXPECT_EQ(value("Fee").Type(), VT_CY);
    // Currency is held scaled by 10000, so the stored 10.5 reads back as 105000.
    EXPECT_EQ(value("Fee").ToCurrency(), Currency(105000));
    // The GUID comes back as text in braces, upper case, whatever case it was written in.
    EXPECT_EQ(value("Tag"), Variant("{0F1E2D3C-4B5A-4968-8776-A5B4C3D2E1F0}"));
    // The last row in table order is Eve, whose City and Born were inserted as Null.
    rs->MoveLast();
    EXPECT_TRUE(VarIsNull(value("City")));
    EXPECT_TRUE(VarIsNull(value("Born")));
    EXPECT_EQ(rs->FieldByName("Name")->SourceTable(), "People");
    // An unknown field name fails with 3265 at lookup time, before any value is read.
    EXPECT_EQ(FailureOf([&] { rs->FieldByName("Nope"); }).Number, 3265);
}

TEST_F(RecordsetTest, OpeningALargeTableReadsOnlyTheRowsVisited) {
    // 200000 rows with Grp = i % 1000, so each group holds 200 rows, and Label is the text "row
    // i".
    RawSql(Path("big.db"),
           {"CREATE TABLE Big (ID INTEGER PRIMARY KEY, Grp INTEGER, Label TEXT)", "CREATE INDEX ByGrp ON Big (Grp)",
            "WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < 200000) "
            "INSERT INTO Big SELECT i, i % 1000, 'row ' || i FROM n"});
    const DatabasePtr big = engine->OpenDatabase(Path("big.db"), false, false, "");
    // Two plain openings of the table, one filtered query served by the ByGrp index, and one text
    // sort the database must order itself. Each must serve 50 moves without reading the whole
    // table.
    const RecordsetPtr sources[] = {
        big->OpenRecordset("Big", dbOpenTable),
        big->OpenRecordset("Big", dbOpenDynaset),
        big->OpenRecordset("SELECT * FROM Big WHERE Grp = 7", dbOpenDynaset),
        big->OpenRecordset("SELECT * FROM Big ORDER BY Label DESC", dbOpenSnapshot),
    };
    for (const RecordsetPtr& rs : sources) {
        // After 50 moves from the first row the current row is the 51st.
        for (int i = 0; i < 50; ++i)
            rs->MoveNext();
        EXPECT_FALSE(rs->Eof());
        EXPECT_LT(rowsRead(rs), 2000) << rs->Name().toStdString();
    }
    // Table order is ID order, so the 51st row is ID 51.
    EXPECT_EQ(VarToStr(sources[1]->FieldByName("Label")->Value()), "row 51");
    // Grp 7 holds IDs 7, 1007, 2007 and so on, so the 51st is 7 + 50 * 1000 = 50007.
    EXPECT_EQ(VarToStr(sources[2]->FieldByName("ID")->Value()), "50007");
    // Descending text order runs "row 99999" to "row 99990", then "row 9999", which makes 11
    // labels per 4-digit prefix. Rows 45 to 55 are the "row 9995" block, and the 51st is "row
    // 99953".
    EXPECT_EQ(VarToStr(sources[3]->FieldByName("Label")->Value()), "row 99953");
    // The count is exact and costs no rows.
    const int64_t before = rowsRead(sources[1]);
    EXPECT_EQ(sources[1]->RecordCount(), 200000);
    EXPECT_EQ(sources[2]->RecordCount(), 200);
    EXPECT_EQ(rowsRead(sources[1]), before);
    // The last ID below 200001 with ID % 1000 == 7 is 199007, and positions are zero-based, so it
    // stands at 199 of 200.
    sources[2]->MoveLast();
    EXPECT_EQ(VarToStr(sources[2]->FieldByName("ID")->Value()), "199007");
    EXPECT_EQ(sources[2]->AbsolutePosition(), 199);
}

// A walk on forward reads growing windows, so that a large table takes few statements, but
// never more than a few megabytes of long values at a time.
TEST_F(RecordsetTest, AWalkReadsGrowingWindowsOfBoundedSize) {
    // Journaling is off only to speed up the bulk insert. Long holds 300 rows of 200000 characters
    // each.
    RawSql(Path("walk.db"),
           {"PRAGMA journal_mode = OFF", "CREATE TABLE Small (ID INTEGER PRIMARY KEY, Label TEXT)",
            "CREATE TABLE Long (ID INTEGER PRIMARY KEY, Body TEXT)",
            "WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < 5000) "
            "INSERT INTO Small SELECT i, 'row ' || i FROM n",
            "WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < 300) "
            "INSERT INTO Long SELECT i, printf('%.*c', 200000, 'x') FROM n"});
    const DatabasePtr walk = engine->OpenDatabase(Path("walk.db"), false, false, "");
    // The most rows held at once: small rows grow to a large window; rows of 400 KB each never
    // beyond the first window, a screen's.
    const struct {
        // Table to walk, its row count, and the bounds the largest window must fall within.
        const char* Table;
        int Rows;
        int64_t AtLeast, AtMost;
    } cases[] = {{"Small", 5000, 1000, 5000}, {"Long", 300, 1, 50}};
    for (const auto& c : cases) {
        const RecordsetPtr rs = walk->OpenRecordset(c.Table, dbOpenDynaset);
        // WindowRows is only on the engine's class, so the recordset is cast once and kept.
        auto& recordset = dynamic_cast<jet::TRecordset&>(*rs);
        int64_t most = 0, seen = 0;
        for (; !rs->Eof(); rs->MoveNext()) {
            // IDs must come 1, 2, 3 and so on: a window boundary must neither skip nor repeat a
            // row.
            EXPECT_EQ(rs->FieldByName("ID")->Value().ToInt(), ++seen) << c.Table;
            // Tracks the largest window reached during the walk, not the last one.
            most = std::max(most, recordset.WindowRows());
        }
        EXPECT_EQ(seen, c.Rows) << c.Table;
        // Small rows must let the window grow to at least 1000, and long rows must keep it at 50
        // or fewer.
        EXPECT_GE(most, c.AtLeast) << c.Table;
        EXPECT_LE(most, c.AtMost) << c.Table;
    }
}

// A forward-only walk in key order reads each row once, its key with it (a key pass and a
// window read by the keys' range would read it twice), around the first window's bounds too;
// rows changed, removed or added ahead of the walk are read as they stand when it gets there.
TEST_F(RecordsetTest, AForwardOnlyWalkReadsEachRowOnceAsItStandsWhenReached) {
    // 5000 rows whose Label is "row " followed by the ID, which walk checks on every row.
    RawSql(Path("forward.db"),
           {"PRAGMA journal_mode = OFF", "CREATE TABLE T (ID INTEGER PRIMARY KEY, Label TEXT)",
            "WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < 5000) "
            "INSERT INTO T SELECT i, 'row ' || i FROM n"});
    const DatabasePtr forward = engine->OpenDatabase(Path("forward.db"), false, false, "");
    // Walks rs to its end and returns the IDs met. When atRow is given, ID 3000 must read
    // "changed". ID 6000 always reads "added". Every other row must keep "row " plus its ID.
    const auto walk = [&](const RecordsetPtr& rs, const std::function<void(int)>& atRow = {}) {
        QList<int> ids;
        for (; !rs->Eof(); rs->MoveNext()) {
            ids << rs->FieldByName("ID")->Value().ToInt();
            EXPECT_EQ(VarToStr(rs->FieldByName("Label")->Value()), ids.back() == 3000 && atRow ? "changed"
                                                                   : ids.back() == 6000   ? "added"
                                                                   : QString("row %1").arg(ids.back()));
            // atRow gets the count of rows met so far, 1 for the first row.
            if (atRow)
                atRow(int(ids.size()));
        }
        return ids;
    };
    // Builds the list 1..last that a full walk in key order must return; upTo(0) is empty.
    const auto upTo = [](int last) {
        QList<int> ids;
        for (int i = 1; i <= last; ++i)
            ids << i;
        return ids;
    };
    // Row counts of 0, 1, 50, 51, 52, 101 and 5000 sit on and just past window bounds. A
    // forward-only walk is asked for both as its own type and as a snapshot with the dbForwardOnly
    // option.
    const struct {
        int Rows;
        int16_t Type;
        int32_t Options;
    } cases[] = {{0, dbOpenForwardOnly, 0},    {1, dbOpenForwardOnly, 0},      {50, dbOpenForwardOnly, 0},
                 {51, dbOpenSnapshot, dbForwardOnly}, {52, dbOpenForwardOnly, 0}, {101, dbOpenSnapshot, dbForwardOnly},
                 {5000, dbOpenForwardOnly, 0}};
    for (const auto& c : cases) {
        // Each case walks a query limited to ID <= Rows. The bare table name is walked only in the
        // 5000 case, where it covers the same rows.
        for (const QString& source : {QString("SELECT * FROM T WHERE ID <= %1").arg(c.Rows), QString("T")}) {
            if (source == "T" && c.Rows != 5000)
                continue;
            const RecordsetPtr rs = forward->OpenRecordset(source, c.Type, c.Options);
            EXPECT_EQ(walk(rs), upTo(c.Rows)) << source.toStdString();
            // At most one row more than the rows walked may be fetched, so no row is read twice,
            // as a key pass followed by a range read would do.
            EXPECT_LE(rowsRead(rs), c.Rows + 1) << source.toStdString();
        }
    }
    // Ahead of the walk: a row removed, one changed, one added at the end.
    const RecordsetPtr rs = forward->OpenRecordset("T", dbOpenForwardOnly);
    // ID 2000 drops out and 6000 is met last, after 5000, because it is appended at the end of key
    // order.
    QList<int> expected = upTo(5000);
    expected.removeOne(2000);
    expected << 6000;
    EXPECT_EQ(walk(rs,
                   [&](int row) {
                       if (row != 100)
                           return;
                       forward->Execute("DELETE FROM T WHERE ID = 2000");
                       forward->Execute("UPDATE T SET Label = 'changed' WHERE ID = 3000");
                       forward->Execute("INSERT INTO T (ID, Label) VALUES (6000, 'added')");
                   }),
              expected);
}

TEST_F(RecordsetTest, FindsOnAMillionRowsReadAboutAScreen) {
    // The ByGrp index is built after the million rows go in, and it serves only the Seek at the
    // end. Grp = ID % 1000, so every group has 1000 rows.
    RawSql(Path("million.db"),
           {"PRAGMA journal_mode = OFF", "CREATE TABLE Big (ID INTEGER PRIMARY KEY, Grp INTEGER, Label TEXT)",
            "WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < 1000000) "
            "INSERT INTO Big SELECT i, i % 1000, 'row ' || i FROM n",
            "CREATE INDEX ByGrp ON Big (Grp)"});
    const DatabasePtr big = engine->OpenDatabase(Path("million.db"), false, false, "");
    const auto id = [](const RecordsetPtr& rs) { return rs->FieldByName("ID")->Value().ToInt(); };

    const RecordsetPtr rs = big->OpenRecordset("Big", dbOpenDynaset);
    // Later reads are measured against this count, so the opening's own reads are not counted.
    int64_t before = rowsRead(rs);
    rs->FindFirst("Label = 'row 999990'");
    ASSERT_FALSE(rs->NoMatch());
    EXPECT_EQ(id(rs), 999990);
    // A find jumps straight to ID 999990 without reading the rows before it, yet it still knows
    // the row's zero-based position, 999989.
    EXPECT_EQ(rs->AbsolutePosition(), 999989);
    // About a screen of rows around the found row, not the 999989 rows before it.
    EXPECT_LT(rowsRead(rs) - before, 300);
    // The rows around the jump are the table's, either way.
    rs->MovePrevious();
    EXPECT_EQ(id(rs), 999989);
    EXPECT_EQ(rs->AbsolutePosition(), 999988);
    // The bookmark of ID 999989 is used twice later: once to come back, once after a delete to
    // show its position moved.
    const QByteArray mark = rs->Bookmark();
    for (int i = 0; i < 3; ++i)
        rs->MoveNext();
    EXPECT_EQ(id(rs), 999992);
    // From 999992, the next ID with ID % 1000 == 0 is 1000000, the table's last row.
    rs->FindNext("Grp = 0");
    EXPECT_EQ(id(rs), 1000000);
    rs->MoveNext();
    EXPECT_TRUE(rs->Eof());
    // From Eof, FindPrevious searches backward from the end. The last ID ending in 989 is 999989;
    // the next backward match is 998989, 1000 earlier.
    rs->FindPrevious("Grp = 989");
    EXPECT_EQ(id(rs), 999989);
    EXPECT_EQ(rs->AbsolutePosition(), 999988);
    rs->FindPrevious("Grp = 989");
    EXPECT_EQ(id(rs), 998989);
    EXPECT_EQ(rs->AbsolutePosition(), 998988);
    rs->SetBookmark(mark);
    EXPECT_EQ(id(rs), 999989);
    EXPECT_EQ(rs->RecordCount(), 1000000);
    // The last ID with ID % 1000 == 1 is 999001.
    rs->FindLast("Grp = 1");
    EXPECT_EQ(id(rs), 999001);
    rs->MoveFirst();
    EXPECT_EQ(id(rs), 1);
    rs->MoveLast();
    EXPECT_EQ(id(rs), 1000000);
    EXPECT_EQ(rs->AbsolutePosition(), 999999);
    // After all these jumps, fewer than 2000 rows have been read across the whole million.
    EXPECT_LT(rowsRead(rs) - before, 2000);
    // A row in the gap left by the jump is read when visited.
    rs->SetAbsolutePosition(500000);
    EXPECT_EQ(id(rs), 500001);
    // A write reads the gaps first: the rows keep their places.
    rs->Delete();
    rs->MoveNext();
    EXPECT_EQ(id(rs), 500002);
    EXPECT_EQ(rs->AbsolutePosition(), 500000);
    rs->MovePrevious();
    EXPECT_EQ(id(rs), 500000);
    rs->SetBookmark(mark);
    EXPECT_EQ(rs->AbsolutePosition(), 999987);
    EXPECT_EQ(rs->RecordCount(), 999999);

    // Seek on an index places the row by the index's order.
    const RecordsetPtr table = big->OpenRecordset("Big", dbOpenTable);
    // Seek needs a current index on a table-type recordset; ByGrp orders rows by Grp, then ID, as
    // the expectations show.
    table->SetIndexName("ByGrp");
    before = rowsRead(table);
    // The first row of group 999 in index order is ID 999.
    table->Seek(">=", {Variant(999)});
    EXPECT_EQ(id(table), 999);
    // Groups 0 to 998 hold 999 * 1000 = 999000 rows, less the deleted 500001 of group 1, which
    // gives 998999.
    EXPECT_EQ(table->AbsolutePosition(), 998999);  // row 500001 of group 1 is gone
    table->MoveNext();
    // Next in the index is the group's second row, 999 + 1000.
    EXPECT_EQ(id(table), 1999);
    EXPECT_LT(rowsRead(table) - before, 300);
}

TEST_F(RecordsetTest, FindsInASortPlaceRowsAsTheOrderHasThem) {
    // Nulls, ties and a descending term: each row found lands where reading the rows puts it.
    db->Execute("INSERT INTO People ([Name], City, Age) VALUES ('Fay', Null, 39)");
    // The three extra rows add ties: Fay ties Eve on a Null City and Age 39, and Hal ties Cid on
    // Paris and 28. Gus brings a lower-case city and a Null age.
    db->Execute("INSERT INTO People ([Name], City, Age) VALUES ('Gus', 'oslo', Null)");
    db->Execute("INSERT INTO People ([Name], City, Age) VALUES ('Hal', 'Paris', 28)");
    const RecordsetPtr people = db->OpenRecordset("People", dbOpenDynaset);
    // Each sort mixes Null keys, ties and a descending term. The expected order is whatever a
    // plain read in that sort returns, so finds are checked against reading, not against a fixed
    // list.
    for (const char* sort : {"City, Age DESC", "City DESC, Age", "Age", "[Name] DESC"}) {
        people->SetSort(sort);
        // Opening from the recordset applies its Sort; Column reads the Name of every row in that
        // order.
        const QStringList order = Column(people->OpenRecordset(dbOpenDynaset, 0), "Name");
        for (int i = 0; i < order.size(); ++i) {
            // A fresh recordset for each name, so each find starts from the same place.
            const RecordsetPtr rs = people->OpenRecordset(dbOpenDynaset, 0);
            rs->FindFirst(QString("[Name] = '%1'").arg(order[i]));
            EXPECT_EQ(rs->AbsolutePosition(), i) << sort << " " << order[i].toStdString();
            // The criterion True matches every row, so FindNext lands on the very next row in sort
            // order and FindPrevious on the row just before. Past the last or first row, each
            // reports NoMatch.
            rs->FindNext("True");
            if (i + 1 < order.size())
                EXPECT_EQ(VarToStr(rs->FieldByName("Name")->Value()), order[i + 1]) << sort;
            else
                EXPECT_TRUE(rs->NoMatch()) << sort;
            rs->FindLast(QString("[Name] = '%1'").arg(order[i]));
            rs->FindPrevious("True");
            if (i > 0)
                EXPECT_EQ(VarToStr(rs->FieldByName("Name")->Value()), order[i - 1]) << sort;
            else
                EXPECT_TRUE(rs->NoMatch()) << sort;
        }
    }
}

TEST_F(RecordsetTest, MovingAndPositions) {
    const RecordsetPtr rs = db->OpenRecordset("SELECT * FROM People ORDER BY Age");
    // Ordered by Age: Cid 28, Ann 31, Eve 39, Bob 45, Dee 52. Reading the column leaves rs at Eof,
    // as the next check shows.
    EXPECT_EQ(Column(rs, "Name"), QStringList({"Cid", "Ann", "Eve", "Bob", "Dee"}));
    EXPECT_TRUE(rs->Eof());
    EXPECT_FALSE(rs->Bof());
    // At Eof, moving further and reading a value both fail with 3021.
    EXPECT_EQ(FailureOf([&] { rs->MoveNext(); }).Number, 3021);
    EXPECT_EQ(FailureOf([&] { rs->FieldByName("Name")->Value(); }).Number, 3021);
    rs->MovePrevious();
    EXPECT_EQ(VarToStr(rs->FieldByName("Name")->Value()), "Dee");
    // From Dee at position 4, Move(-3) lands on position 1, Ann.
    rs->Move(-3);
    EXPECT_EQ(VarToStr(rs->FieldByName("Name")->Value()), "Ann");
    EXPECT_EQ(rs->AbsolutePosition(), 1);
    // Moving past the first row stops at Bof, which has no position, so AbsolutePosition reports
    // -1.
    rs->Move(-5);
    EXPECT_TRUE(rs->Bof());
    EXPECT_EQ(rs->AbsolutePosition(), -1);
    rs->SetAbsolutePosition(4);
    EXPECT_EQ(VarToStr(rs->FieldByName("Name")->Value()), "Dee");
    // Valid positions are 0 to RecordCount - 1, so 5 fails with 3001.
    EXPECT_EQ(FailureOf([&] { rs->SetAbsolutePosition(5); }).Number, 3001);
    EXPECT_EQ(rs->RecordCount(), 5);

    const RecordsetPtr empty = db->OpenRecordset("SELECT * FROM People WHERE Age > 100");
    // An empty result is at Bof and Eof at once, and MoveFirst and MoveLast fail on it like a move
    // past the end.
    EXPECT_TRUE(empty->Bof() && empty->Eof());
    EXPECT_EQ(empty->RecordCount(), 0);
    EXPECT_EQ(FailureOf([&] { empty->MoveFirst(); }).Number, 3021);
    EXPECT_EQ(FailureOf([&] { empty->MoveLast(); }).Number, 3021);
}

TEST_F(RecordsetTest, BookmarksFindTheirRows) {
    // Name descending gives Eve, Dee, Cid, Bob, Ann, so Move(2) from Eve stands on Cid and
    // MoveLast on Ann.
    const RecordsetPtr rs = db->OpenRecordset("SELECT * FROM People ORDER BY [Name] DESC");
    rs->Move(2);
    const QByteArray cid = rs->Bookmark();
    rs->MoveLast();
    const QByteArray ann = rs->Bookmark();
    rs->SetBookmark(cid);
    EXPECT_EQ(VarToStr(rs->FieldByName("Name")->Value()), "Cid");
    // A clone shares the bookmarks; it starts without a current record.
    const RecordsetPtr clone = rs->Clone();
    EXPECT_EQ(FailureOf([&] { clone->Bookmark(); }).Number, 3021);
    // The bookmark was taken on rs, yet the clone finds Ann with it.
    clone->SetBookmark(ann);
    EXPECT_EQ(VarToStr(clone->FieldByName("Name")->Value()), "Ann");
    // A positional snapshot (a join) has bookmarks too.
    const RecordsetPtr joined = db->OpenRecordset(
        "SELECT a.[Name], b.[Name] AS Other FROM People AS a, People AS b "
        "WHERE a.City = b.City AND a.ID < b.ID",
        dbOpenSnapshot);
    const QByteArray first = joined->Bookmark();
    joined->MoveNext();
    EXPECT_TRUE(joined->Eof());
    joined->SetBookmark(first);
    EXPECT_EQ(VarToStr(joined->FieldByName("Other")->Value()), "Cid");
    // A one-byte bookmark and an 8-byte bookmark that names no row are both refused with 3159.
    for (const QByteArray& bad : {QByteArray("x"), QByteArray(8, '\x7F')})
        EXPECT_EQ(FailureOf([&] { rs->SetBookmark(bad); }).Number, 3159);
    rs->SetBookmark(cid);
    // Once its row is deleted, Cid's bookmark is refused like a malformed one.
    rs->Delete();
    EXPECT_EQ(FailureOf([&] { rs->SetBookmark(cid); }).Number, 3159);
}

TEST_F(RecordsetTest, FilterSortAndFindRunInTheDatabase) {
    const RecordsetPtr all = db->OpenRecordset("People");
    // The comparison ignores case, so 'paris' matches Paris. The filter keeps Bob 45, Cid 28 and
    // Eve with her Null City, and Age DESC orders them Bob, Eve, Cid.
    all->SetFilter("City = 'paris' OR City Is Null");
    all->SetSort("[Age] DESC");
    const RecordsetPtr some = all->OpenRecordset(dbOpenDynaset, 0);
    EXPECT_EQ(Column(some, "Name"), QStringList({"Bob", "Eve", "Cid"}));
    EXPECT_EQ(some->RecordCount(), 3);
    EXPECT_TRUE(some->Updatable());
    // Only Bob (1979) and Dee (1972) were born before 1990 and are not members. Ann was born
    // later, and Cid and Eve have no Born date. The empty Sort leaves table order.
    all->SetFilter("Born < #1/1/1990# AND Member = False");
    all->SetSort("");
    EXPECT_EQ(Column(all->OpenRecordset(dbOpenSnapshot, 0), "Name"), QStringList({"Bob", "Dee"}));
    all->SetFilter("Nonsense = 1");
    // Filter errors surface when a recordset is opened from it: an unknown name gives 3061 and a
    // broken expression 3075.
    EXPECT_EQ(FailureOf([&] { all->OpenRecordset(dbOpenDynaset, 0); }).Number, 3061);
    all->SetFilter("Age > ");
    EXPECT_EQ(FailureOf([&] { all->OpenRecordset(dbOpenDynaset, 0); }).Number, 3075);

    // Finds on all ignore its Filter and search its own rows in table order, Ann to Eve.
    all->FindFirst("Age > 40");
    EXPECT_FALSE(all->NoMatch());
    EXPECT_EQ(VarToStr(all->FieldByName("Name")->Value()), "Bob");
    all->FindNext("Age > 40");
    EXPECT_EQ(VarToStr(all->FieldByName("Name")->Value()), "Dee");
    // A failed find leaves the current row where it was, on Dee.
    all->FindNext("Age > 40");
    EXPECT_TRUE(all->NoMatch());
    EXPECT_EQ(VarToStr(all->FieldByName("Name")->Value()), "Dee");
    // Like also ignores case, so 'a*' matches Ann. Searching backward, the last match is Cid.
    all->FindLast("[Name] Like 'a*' OR [Name] Like 'C*'");
    EXPECT_EQ(VarToStr(all->FieldByName("Name")->Value()), "Cid");
    all->FindPrevious("[Name] Like 'a*' OR [Name] Like 'C*'");
    EXPECT_EQ(VarToStr(all->FieldByName("Name")->Value()), "Ann");
    // An unknown name in find criteria fails with 3070, not the 3061 an opening gives.
    EXPECT_EQ(FailureOf([&] { all->FindFirst("Nonsense = 1"); }).Number, 3070);
}

TEST_F(RecordsetTest, SeekOnTheCurrentIndex) {
    const RecordsetPtr rs = db->OpenRecordset("People", dbOpenTable);
    // Seek without a current index fails with 3019, and naming an index the table lacks fails with
    // 3800.
    EXPECT_EQ(FailureOf([&] { rs->Seek("=", {Variant("Bob")}); }).Number, 3019);
    EXPECT_EQ(FailureOf([&] { rs->SetIndexName("Nope"); }).Number, 3800);
    rs->SetIndexName("ByName");
    // With ByName current, a table recordset is read in index order.
    EXPECT_EQ(Column(rs, "Name"), QStringList({"Ann", "Bob", "Cid", "Dee", "Eve"}));
    // Each case is an operator, a key and the name expected, or null for no match. "cid" finds Cid
    // because keys compare without case. ">" and "<" take the nearest key strictly after or before
    // Cid.
    const std::tuple<const char*, const char*, const char*> cases[] = {
        {"=", "cid", "Cid"}, {">=", "C", "Cid"},   {">", "Cid", "Dee"},
        {"<", "Cid", "Bob"}, {"<=", "Cid", "Cid"}, {"=", "Zed", nullptr},
    };
    for (const auto& [op, key, found] : cases) {
        rs->Seek(op, {Variant(key)});
        EXPECT_EQ(rs->NoMatch(), found == nullptr) << op << key;
        if (found) {
            EXPECT_EQ(VarToStr(rs->FieldByName("Name")->Value()), found) << op << key;
        }
    }
    // An operator other than the five comparisons fails with 3001.
    EXPECT_EQ(FailureOf([&] { rs->Seek("~", {Variant("x")}); }).Number, 3001);
}

// Rows a recordset writes stand at its end, wherever its order would put them: finds after
// writes meet the rows where moving through the recordset meets them, in a sorted dynaset and
// in a table's own order.
TEST_F(RecordsetTest, FindsAfterWritesMeetRowsWhereTheRecordsetHasThem) {
    // Counts rows added across both sources, so the second recordset sees the first one's two rows
    // as well as its own.
    int added = 0;
    for (const char* source : {"SELECT * FROM People ORDER BY [Name]", "People"}) {
        const RecordsetPtr rs = db->OpenRecordset(source, dbOpenDynaset);
        // The list is built once before the loop, so both names carry the same number: Aa0 and Ab0
        // first, then Aa2 and Ab2. Both would sort before Ann, yet they stand at the end.
        for (const QString name : {QString("Aa%1").arg(added), QString("Ab%1").arg(added)}) {
            ++added;
            rs->AddNew();
            rs->FieldByName("Name")->SetValue(Variant(name));
            rs->FieldByName("City")->SetValue(Variant("Paris"));
            rs->Update();
        }
        // The first row is Ann in both orders, and her City becomes Lima.
        rs->MoveFirst();
        rs->Edit();
        rs->FieldByName("City")->SetValue(Variant("Lima"));
        rs->Update();
        QStringList names;
        for (rs->MoveFirst(); !rs->Eof(); rs->MoveNext())
            names << VarToStr(rs->FieldByName("Name")->Value());
        // The first source holds 5 + 2 rows; the second is opened fresh and holds the 5, the first
        // source's 2 and its own 2, which is 5 + 4.
        ASSERT_EQ(names.size(), 5 + added) << source;
        for (const char* criteria : {"City = 'Paris'", "[Name] = 'Aa0'", "City = 'Lima'", "City = 'Nowhere'",
                                     "Age > 30", "[Name] <> 'Bob'"}) {
            // The rows that match are taken from a separate query. Their positions in the walked
            // order, gathered in at, are where every find must land.
            const QStringList matching =
                Column(db->OpenRecordset(QString("SELECT [Name] FROM People WHERE %1").arg(criteria)), "Name");
            QList<int> at;
            for (int i = 0; i < names.size(); ++i)
                if (matching.contains(names[i]))
                    at << i;
            // Maps NoMatch to -1 so that a miss and an empty at compare equal.
            const auto where = [&] { return rs->NoMatch() ? -1 : rs->AbsolutePosition(); };
            rs->FindFirst(criteria);
            EXPECT_EQ(where(), at.value(0, -1)) << source << ": " << criteria;
            for (int i = 1; i < at.size(); ++i) {
                rs->FindNext(criteria);
                EXPECT_EQ(where(), at[i]) << source << ": " << criteria;
            }
            // After the last match, one more FindNext must report NoMatch instead of wrapping
            // around.
            if (!at.isEmpty()) {
                rs->FindNext(criteria);
                EXPECT_TRUE(rs->NoMatch()) << source << ": " << criteria;
            }
            rs->FindLast(criteria);
            EXPECT_EQ(where(), at.isEmpty() ? -1 : at.last()) << source << ": " << criteria;
            for (int i = static_cast<int>(at.size()) - 2; i >= 0; --i) {
                rs->FindPrevious(criteria);
                EXPECT_EQ(where(), at[i]) << source << ": " << criteria;
            }
        }
    }
}

// A batch that finds and edits row after row reads the rows it visits, not a screen around each;
// what changed between the visits (its own writes, another statement's, another connection's)
// is what it reads and finds.
TEST_F(RecordsetTest, AFindAndEditLoopReadsTheRowsItVisitsAndSeesEveryChange) {
    // 3000 rows with Grp = ID % 10 and unique labels, indexed by Label, so finds by Label can go
    // straight to one row.
    RawSql(Path("loop.db"), {"CREATE TABLE Big (ID INTEGER PRIMARY KEY, Grp INTEGER, Label TEXT)",
                             "CREATE INDEX ByLabel ON Big (Label)",
                             "WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < 3000) "
                             "INSERT INTO Big SELECT i, i % 10, 'row ' || i FROM n"});
    const DatabasePtr big = engine->OpenDatabase(Path("loop.db"), false, false, "");
    const RecordsetPtr rs = big->OpenRecordset("Big", dbOpenDynaset);
    const auto value = [&](const char* field) { return rs->FieldByName(field)->Value().ToInt(); };
    const int64_t before = rowsRead(rs);
    // The Grp written for each visited ID; every other row keeps ID % 10.
    QHash<int, int> groups;  // the groups written
    for (int k = 0; k < 100; ++k) {
        // 7919 shares no factor with 3000, so the 100 IDs are all different. k = 0 gives 1, k = 1
        // gives 1920, k = 2 gives 839.
        const int id = (k * 7919) % 3000 + 1;  // back and forth over the table
        rs->FindFirst(QString("Label = 'row %1'").arg(id));
        ASSERT_FALSE(rs->NoMatch()) << id;
        ASSERT_EQ(value("ID"), id);
        rs->Edit();
        rs->FieldByName("Grp")->SetValue(Variant(-id));
        rs->Update();
        // Labels are unique, so the same criteria must find nothing after the row just found.
        rs->FindNext(QString("Label = 'row %1'").arg(id));
        EXPECT_TRUE(rs->NoMatch()) << id;
        groups.insert(id, -id);
    }
    // Every key once (finds after writes place rows by their keys), and a few rows per visit.
    EXPECT_LT(rowsRead(rs) - before, 3000 + 5 * 100);

    // Changed by another statement after the last visit: read as stored, walking either way.
    big->Execute("UPDATE Big SET Label = 'changed' WHERE ID IN (1, 1500, 2999)");
    // Checks the current row against the stored state: the ID it must have, its written or default
    // Grp, and "changed" for the three relabelled rows.
    const auto expectRow = [&](int id) {
        ASSERT_EQ(value("ID"), id);
        EXPECT_EQ(value("Grp"), groups.value(id, id % 10)) << id;
        const QString label = VarToStr(rs->FieldByName("Label")->Value());
        EXPECT_EQ(label, id == 1 || id == 1500 || id == 2999 ? QString("changed") : QString("row %1").arg(id));
    };
    rs->MoveFirst();
    // MoveNext sits in the loop's step, so after ID 3000 one more MoveNext must leave rs at Eof.
    for (int id = 1; id <= 3000; ++id, rs->MoveNext())
        expectRow(id);
    EXPECT_TRUE(rs->Eof());
    // Made between the two walks, so the backward walk must read 2998's new Grp instead of a value
    // kept from the forward walk.
    big->Execute("UPDATE Big SET Grp = 7 WHERE ID = 2998");
    groups.insert(2998, 7);
    rs->MoveLast();
    for (int id = 3000; id >= 1; --id, rs->MovePrevious())
        expectRow(id);

    // The next find of the same criteria looks again once rows changed meanwhile, from here or
    // from another connection.
    big->Execute("UPDATE Big SET Grp = 100 WHERE ID = 10");
    // No row held Grp 100 before these updates, so each find can only succeed by seeing the newest
    // change.
    rs->FindFirst("Grp = 100");
    ASSERT_FALSE(rs->NoMatch());
    EXPECT_EQ(value("ID"), 10);
    big->Execute("UPDATE Big SET Grp = 100 WHERE ID = 20");
    rs->FindNext("Grp = 100");
    ASSERT_FALSE(rs->NoMatch());
    EXPECT_EQ(value("ID"), 20);
    // A second connection to the same file, whose write the same recordset must find next.
    const DatabasePtr other = engine->OpenDatabase(Path("loop.db"), false, false, "");
    other->Execute("UPDATE Big SET Grp = 100 WHERE ID = 30");
    rs->FindNext("Grp = 100");
    ASSERT_FALSE(rs->NoMatch());
    EXPECT_EQ(value("ID"), 30);
    rs->FindNext("Grp = 100");
    EXPECT_TRUE(rs->NoMatch());
}

// Finds after writes keep their answer while this connection holds the file's write lock, and
// look again once it let the lock go: another connection may have committed meanwhile.
TEST_F(RecordsetTest, FindsInAndAroundTransactionsSeeWhatOtherConnectionsCommitted) {
    // Grp = ID % 10 never reaches 100, so found only ever returns the IDs set to 100 by the steps.
    RawSql(Path("held.db"), {"CREATE TABLE Big (ID INTEGER PRIMARY KEY, Grp INTEGER)",
                             "WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < 200) "
                             "INSERT INTO Big SELECT i, i % 10 FROM n"});
    const DatabasePtr mine = engine->OpenDatabase(Path("held.db"), false, false, "");
    const DatabasePtr other = engine->OpenDatabase(Path("held.db"), false, false, "");
    const WorkspacePtr workspace = engine->DefaultWorkspace();
    const RecordsetPtr rs = mine->OpenRecordset("Big", dbOpenDynaset);
    // Writes Grp 100 through rs itself, finding the row by its ID first.
    const auto setGroup = [&](int id) {
        rs->FindFirst(QString("ID = %1").arg(id));
        ASSERT_FALSE(rs->NoMatch()) << id;
        rs->Edit();
        rs->FieldByName("Grp")->SetValue(Variant(100));
        rs->Update();
    };
    // Gathers every ID with Grp 100 by one find-first and repeated find-next; sorting makes the
    // list independent of find order.
    const auto found = [&] {
        QList<int> ids;
        for (rs->FindFirst("Grp = 100"); !rs->NoMatch(); rs->FindNext("Grp = 100"))
            ids << rs->FieldByName("ID")->Value().ToInt();
        std::sort(ids.begin(), ids.end());
        return ids;
    };
    const struct {
        const char* step;
        std::function<void()> act;
        QList<int> expected;
    } steps[] = {
        {"a write in a transaction", [&] { workspace->BeginTrans(); setGroup(10); }, {10}},
        {"the lock let go by the commit", [&] { workspace->CommitTrans(); other->Execute("UPDATE Big SET Grp = 100 WHERE ID = 20"); }, {10, 20}},
        {"read first in the next transaction", [&] { workspace->BeginTrans(); }, {10, 20}},
        {"written in it", [&] { setGroup(30); }, {10, 20, 30}},
        {"the lock let go by a rollback", [&] { workspace->Rollback(); other->Execute("UPDATE Big SET Grp = 100 WHERE ID = 40"); }, {10, 20, 40}},
        {"outside transactions", [&] { setGroup(50); other->Execute("UPDATE Big SET Grp = 100 WHERE ID = 60"); }, {10, 20, 40, 50, 60}},
    };
    // The expected lists show a rollback undoing ID 30. The other connection's writes at 20 and 40
    // come only after this connection's transaction ended.
    for (const auto& step : steps) {
        step.act();
        EXPECT_EQ(found(), step.expected) << step.step;
        EXPECT_EQ(found(), step.expected) << step.step << ", asked again";
    }
}

// Finds one after another whose criteria differ only in their texts (a batch finding row after
// row by key): each finds the rows of its own texts, before and after the recordset wrote.
TEST_F(RecordsetTest, FindsOfOneShapeFindTheRowsOfTheirOwnTexts) {
    // Doubled quotes give O'Neil a real apostrophe, and City holds a '#', the character that wraps
    // dates in criteria.
    db->Execute("INSERT INTO People ([Name], City) VALUES ('O''Neil', 'Paris #1')");
    const struct {
        const char* criteria;
        // Criteria keep one shape while their texts change. A quote inside a name, double quotes,
        // an empty string, a missing wildcard and dates all must match rows by their own text.
        const char* name;  // null: no row matches
    } cases[] = {
        {"[Name] = 'Ann'", "Ann"},
        {"[Name] = 'Bob'", "Bob"},
        {"[Name] = 'O''Neil'", "O'Neil"},
        {"[Name] = \"Cid\"", "Cid"},
        {"[Name] = ''", nullptr},
        {"[Name] = 'Dee' AND City = 'Rome'", "Dee"},
        {"[Name] = 'Dee' AND City = 'Oslo'", nullptr},
        {"City = 'Paris #1'", "O'Neil"},
        {"City = 'Paris'", "Bob"},
        {"[Name] Like 'E'", nullptr},
        {"[Name] Like 'E*'", "Eve"},
        {"[Name] Like 'C*'", "Cid"},
        {"Born = #12/24/1979#", "Bob"},
        {"Born = #7/4/1972#", "Dee"},
    };
    // Each list is run twice, once on a fresh recordset and once after that recordset wrote a row,
    // since finds after writes take another path.
    for (const bool written : {false, true}) {
        const RecordsetPtr rs = db->OpenRecordset("People", dbOpenDynaset);
        if (written) {
            // The first row, Ann, gets a new age; no case here depends on Age.
            rs->Edit();
            rs->FieldByName("Age")->SetValue(Variant(32));
            rs->Update();
        }
        for (const auto& c : cases) {
            rs->FindFirst(c.criteria);
            ASSERT_EQ(rs->NoMatch(), c.name == nullptr) << c.criteria << (written ? " after a write" : "");
            if (c.name)
                EXPECT_EQ(VarToStr(rs->FieldByName("Name")->Value()), c.name) << c.criteria;
        }
    }
}

// Defaults are expressions the table keeps: each row added takes them, unless a value is given.
TEST_F(RecordsetTest, EveryRowAddedTakesTheFieldsDefaultValues) {
    const TableDefPtr orders = db->CreateTableDef("Orders");
    const FieldPtr status = orders->CreateField("Status", dbText, 10);
    // The default is an expression: "'new'" is a quoted text literal, and "2 * 3" evaluates to 6
    // for every row.
    status->SetDefaultValue(Variant("'new'"));
    const FieldPtr quantity = orders->CreateField("Qty", dbLong);
    quantity->SetDefaultValue(Variant("2 * 3"));
    orders->TableFields()->Append(status);
    orders->TableFields()->Append(quantity);
    orders->TableFields()->Append(orders->CreateField("Note", dbText, 20));
    db->DbTableDefs()->Append(orders);
    const RecordsetPtr rs = db->OpenRecordset("Orders", dbOpenDynaset);
    for (const char* note : {"first", "held", "third"}) {
        rs->AddNew();
        rs->FieldByName("Note")->SetValue(Variant(note));
        // Only the "held" row sets Status itself; the other two must take the default.
        if (QString(note) == "held")
            rs->FieldByName("Status")->SetValue(Variant("held"));
        rs->Update();
    }
    const auto column = [&](const char* field) {
        return Column(db->OpenRecordset("SELECT * FROM Orders ORDER BY Note"), field);
    };
    EXPECT_EQ(column("Status"), QStringList({"new", "held", "new"}));
    // Ordered by Note: first, held, third.
    EXPECT_EQ(column("Qty"), QStringList({"6", "6", "6"}));
}

TEST_F(RecordsetTest, AddEditDelete) {
    const RecordsetPtr rs = db->OpenRecordset("People", dbOpenDynaset);
    rs->AddNew();
    // AddNew puts the recordset in add mode until Update or CancelUpdate.
    EXPECT_EQ(rs->EditMode(), dbEditAdd);
    rs->FieldByName("Name")->SetValue(Variant("Fay"));
    rs->FieldByName("Born")->SetValue(Variant(EncodeDate(2001, 2, 3)));
    rs->FieldByName("Member")->SetValue(Variant(true));
    rs->FieldByName("Tag")->SetValue(Variant("{aaaaaaaa-bbbb-cccc-dddd-eeeeeeeeeeee}"));
    rs->Update();
    EXPECT_EQ(rs->EditMode(), dbEditNone);
    // The current row stays; the new one is at the end and is the last modified.
    EXPECT_EQ(VarToStr(rs->FieldByName("Name")->Value()), "Ann");
    // The new row is the sixth COUNTER value, and LastModified's bookmark reaches it.
    rs->SetBookmark(rs->LastModified());
    EXPECT_EQ(rs->FieldByName("ID")->Value().ToInt(), 6);
    // The GUID given in lower case reads back in upper case.
    EXPECT_EQ(rs->FieldByName("Tag")->Value(), Variant("{AAAAAAAA-BBBB-CCCC-DDDD-EEEEEEEEEEEE}"));
    EXPECT_EQ(rs->FieldByName("Born")->Value().ToDateTime(), EncodeDate(2001, 2, 3));
    EXPECT_EQ(rs->RecordCount(), 6);

    rs->MoveFirst();
    rs->Edit();
    rs->FieldByName("City")->SetValue(Variant("Bergen"));
    // CancelUpdate drops the Bergen change, so Ann's City stays Oslo. The next edit sets Age from
    // text "32", stored as the number 32.
    rs->CancelUpdate();
    rs->Edit();
    rs->FieldByName("Age")->SetValue(Variant("32"));
    rs->Update();
    EXPECT_EQ(Column(db->OpenRecordset("SELECT City, Age FROM People WHERE [Name] = 'Ann'"), "Age"), QStringList{"32"});
    EXPECT_EQ(Column(db->OpenRecordset("SELECT City FROM People WHERE [Name] = 'Ann'"), "City"), QStringList{"Oslo"});

    // From Ann to Bob. Bob is deleted, and his place stays current, so reading it fails with 3167
    // until the next move, which lands on Cid.
    rs->MoveNext();
    rs->Delete();
    EXPECT_EQ(FailureOf([&] { rs->FieldByName("Name")->Value(); }).Number, 3167);
    rs->MoveNext();
    EXPECT_EQ(VarToStr(rs->FieldByName("Name")->Value()), "Cid");
    EXPECT_EQ(rs->RecordCount(), 5);
    // The table definition counts the same 5 rows as the recordset.
    EXPECT_EQ(db->DbTableDefs()->Item("People")->RecordCount(), 5);
}

// Values are bound in place from buffers their statement holds: texts of every width (beyond
// the buffer a statement keeps inline too), empty text apart from Null, and bytes with zeros
// come back as given, row after row through the same statements, and finds by such texts
// (bound from rows made for the call) meet their rows.
TEST_F(RecordsetTest, TextsAndBytesAreWrittenAndFoundAsGiven) {
    // Title is limited text, Body a memo and Data long binary, so both short and long values go
    // through the same bound statements.
    db->Execute("CREATE TABLE Notes (ID COUNTER PRIMARY KEY, Title TEXT(255), Body MEMO, Data LONGBINARY)");
    // Accented, CJK and a character outside the basic plane, plus quotes and other punctuation
    // that the criteria must escape.
    const QString wide = QString::fromUtf8("Zo\u00eb \u65e5\u672c \U0001F600 O'Brien \"q\" ;<<x>>");
    QString longText;
    // Repeats wide with a running number until the text is at least 5000 characters, longer than
    // any small inline buffer.
    for (int i = 0; longText.size() < 5000; ++i)
        longText += wide + QString::number(i);
    const auto bytes = [](const QByteArray& data) {
        // A byte array from 0 to size - 1; every row's data here is non-empty.
        Variant array = VarArrayCreate(0, static_cast<int32_t>(data.size()) - 1, VT_UI1);
        for (int i = 0; i < data.size(); ++i)
            VarArrayPut(array, Variant(static_cast<uint8_t>(data[i])), i);
        return array;
    };
    struct Row {
        Variant Title, Body;
        QByteArray Data;
    };
    // Row 0 has bytes with a zero in the middle and 0xFF. Row 1 has an empty Title, a Null Body
    // and a single zero byte. Row 2 has 3000 equal bytes and a three-fold wide Body.
    const Row rows[] = {{Variant(wide), Variant(longText), QByteArray("a\0b\xff", 4)},
                        {Variant(QString("")), Variant::Null(), QByteArray("\0", 1)},
                        {Variant(QString("plain")), Variant(wide.repeated(3)), QByteArray(3000, '\x7f')}};
    const RecordsetPtr rs = db->OpenRecordset("Notes", dbOpenDynaset);
    for (const Row& row : rows) {
        rs->AddNew();
        rs->FieldByName("Title")->SetValue(row.Title);
        rs->FieldByName("Body")->SetValue(row.Body);
        rs->FieldByName("Data")->SetValue(bytes(row.Data));
        rs->Update();
    }
    // Rewritten through the edit statement: the second row takes the first one's values.
    rs->MoveFirst();
    // Only row 1 has an empty Title, and an empty text must match while Null would not. Its Body
    // is then set to longText, the text row 0 was written with.
    rs->FindFirst("Title = ''");
    ASSERT_FALSE(rs->NoMatch());
    rs->Edit();
    rs->FieldByName("Body")->SetValue(Variant(longText));
    rs->Update();
    // Finds the row by criteria, then compares Title, Body and every byte of Data with what was
    // written. An empty Title must stay empty text, not turn into Null.
    const auto check = [&](const QString& criteria, const Row& row, const QString& body) {
        rs->FindFirst(criteria);
        ASSERT_FALSE(rs->NoMatch()) << criteria.toStdString();
        EXPECT_EQ(VarToStr(rs->FieldByName("Title")->Value()), VarToStr(row.Title));
        EXPECT_FALSE(VarIsNull(rs->FieldByName("Title")->Value()));
        EXPECT_EQ(VarToStr(rs->FieldByName("Body")->Value()), body);
        const Variant data = rs->FieldByName("Data")->Value();
        QByteArray read;
        // The array's upper bound plus one is its length, since arrays here start at 0.
        for (int i = 0; i < VarArrayHighBound(data) + 1; ++i)
            read += static_cast<char>(VarArrayGet(data, i).ToInt());
        EXPECT_EQ(read, row.Data);
    };
    QString quoted = wide;
    // Single quotes are doubled so wide can sit inside a quoted criterion.
    quoted.replace('\'', "''");
    check("Title = '" + quoted + "'", rows[0], longText);
    check("Title = ''", rows[1], longText);
    check("Body = '" + wide.repeated(3).replace('\'', "''") + "'", rows[2], wide.repeated(3));
    // After the edit, no row's Body is Null any longer.
    EXPECT_EQ(Column(db->OpenRecordset("SELECT Title FROM Notes WHERE Body Is Null"), "Title"), QStringList{});
}

// Many rows written through recordsets read to their end: each write names its own columns,
// and every row is met once, by the recordset that wrote them and by one in another order.
TEST_F(RecordsetTest, ManyRowsWrittenAfterReadingToTheEndKeepTheirColumnsAndPlaces) {
    const RecordsetPtr byName = db->OpenRecordset("SELECT * FROM People ORDER BY [Name]", dbOpenDynaset);
    const RecordsetPtr rs = db->OpenRecordset("People", dbOpenDynaset);
    // Both recordsets are read to their end before any row is added.
    byName->MoveLast();
    rs->MoveLast();
    // Names are N0000 to N2499. Even i sets only City to Even, and odd i sets only Age, i % 100,
    // which is never 0 for odd i.
    constexpr int added = 2500;  // more than a page of keys
    for (int i = 0; i < added; ++i) {
        rs->AddNew();
        rs->FieldByName("Name")->SetValue(Variant(QStringLiteral("N%1").arg(i, 4, 10, QChar('0'))));
        if (i % 2 == 0)
            rs->FieldByName("City")->SetValue(Variant("Even"));
        else
            rs->FieldByName("Age")->SetValue(Variant(i % 100));
        rs->Update();
        // Halfway, at i == 1250, the first row, Ann, is edited, and the additions carry on after
        // it.
        if (i == added / 2) {
            // An edit between the additions changes that row alone.
            rs->MoveFirst();
            rs->Edit();
            rs->FieldByName("Age")->SetValue(Variant(77));
            rs->Update();
        }
    }
    // Even i gives 1250 rows with City Even and no Age; odd i gives another 1250 with Age and no
    // City.
    EXPECT_EQ(Column(db->OpenRecordset("SELECT Count(*) AS n FROM People WHERE City = 'Even' AND Age IS NULL"), "n"),
              QStringList{QString::number(added / 2)});
    EXPECT_EQ(Column(db->OpenRecordset("SELECT Count(*) AS n FROM People WHERE [Name] LIKE 'N*' AND City IS NULL "
                                       "AND Age IS NOT NULL"),
                     "n"),
              QStringList{QString::number(added / 2)});
    EXPECT_EQ(Column(db->OpenRecordset("SELECT Age FROM People WHERE [Name] = 'Ann'"), "Age"), QStringList{"77"});

    // The recordset that added the rows holds them; the other one keeps the rows it had.
    for (const auto& [walked, expected] : {std::pair{rs, 5 + added}, std::pair{byName, 5}}) {
        QSet<int> ids;
        int rows = 0;
        for (walked->MoveFirst(); !walked->Eof(); walked->MoveNext(), ++rows)
            ids.insert(walked->FieldByName("ID")->Value().ToInt());
        EXPECT_EQ(rows, expected);
        EXPECT_EQ(ids.size(), expected);
        EXPECT_EQ(walked->RecordCount(), expected);
    }
}

TEST_F(RecordsetTest, ChangesFailWithTheEnginesErrors) {
    const RecordsetPtr rs = db->OpenRecordset("People", dbOpenTable);
    // Runs Edit, SetValue and Update as one call and returns the failure; a refusal can leave the
    // edit pending.
    const auto edited = [&](const char* field, const Variant& value) {
        return FailureOf([&] {
            rs->Edit();
            rs->FieldByName(field)->SetValue(value);
            rs->Update();
        });
    };
    struct Case {
        const char* What;
        std::function<Failure()> Call;
        int32_t Number;
    };
    // Each change is refused with the number shown. "bob" repeats Bob under the case-blind unique
    // index. "Bartholomew" is 11 characters against TEXT(10). 70000 is beyond a SHORT.
    const Case cases[] = {
        {"update without edit", [&] { return FailureOf([&] { rs->Update(); }); }, 3020},
        {"value without edit", [&] { return FailureOf([&] { rs->FieldByName("Age")->SetValue(Variant(1)); }); }, 3020},
        {"duplicate key", [&] { return edited("Name", Variant("bob")); }, 3022},
        {"required field", [&] { return edited("Name", Variant::Null()); }, 3314},
        {"text too long", [&] { return edited("Name", Variant("Bartholomew")); }, 3163},
        {"counter", [&] { return edited("ID", Variant(99)); }, 3164},
        {"not a number", [&] { return edited("Age", Variant("old")); }, 3421},
        {"number too big", [&] { return edited("Age", Variant(70000)); }, 3349},
        {"not a date", [&] { return edited("Born", Variant("someday")); }, 3421},
        {"not a guid", [&] { return edited("Tag", Variant("{123}")); }, 3421},
    };
    for (const Case& c : cases) {
        // Every case starts on the first row. A refused change is cancelled, so the next case is
        // not still in edit mode.
        rs->MoveFirst();
        EXPECT_EQ(c.Call().Number, c.Number) << c.What;
        if (rs->EditMode() != dbEditNone)
            rs->CancelUpdate();
    }
    // The message names the table and field. The refusal leaves the edit pending, hence the
    // CancelUpdate that follows.
    EXPECT_TRUE(edited("Name", Variant::Null()).Text.contains("People.Name"));
    rs->CancelUpdate();
    rs->MoveLast();
    // Past the last row, Edit and Delete both fail with 3021.
    rs->MoveNext();
    EXPECT_EQ(FailureOf([&] { rs->Edit(); }).Number, 3021);
    EXPECT_EQ(FailureOf([&] { rs->Delete(); }).Number, 3021);
    // Nothing of the refused changes reached the table.
    EXPECT_EQ(Column(db->OpenRecordset("SELECT [Name] FROM People"), "Name"),
              QStringList({"Ann", "Bob", "Cid", "Dee", "Eve"}));
}

// A file keeps a decimal as a whole number of 64 bits or a double: a value of more digits than
// those hold would be rounded as it is stored, so it is refused and nothing is written.
TEST_F(RecordsetTest, AFilesDecimalTakesExactlyWhatItCanHoldAndRefusesTheRest) {
    // Amount is a DECIMAL; Note is written on every row so each stored row can be told apart.
    db->Execute("CREATE TABLE Amounts (ID COUNTER CONSTRAINT PK PRIMARY KEY, Amount DECIMAL, Note TEXT(10))");
    struct Case {
        Variant Given;
        const char* Stored;  // as SQLite holds it; nullptr: refused
    };
    // INT64 max and 2^53 + 1 are kept exact as 64-bit whole numbers. 0.1, a trimmed
    // -12345678901.2345 and 2.5 are stored as given. A 30-digit value, 17 digits with a fraction,
    // and a 20-digit whole number above INT64 max are refused.
    const Case cases[] = {
        {Variant(int64_t(9223372036854775807)), "9223372036854775807"},
        {Variant("9007199254740993"), "9007199254740993"},
        {Variant("0.1"), "0.1"},
        {Variant(" -12345678901.2345 "), "-12345678901.2345"},
        {Variant(2.5), "2.5"},
        {Variant("123456789012345678901234.567890"), nullptr},
        {Variant("12345678901234567.5"), nullptr},
        {Variant("99999999999999999999"), nullptr},
    };
    const RecordsetPtr rs = db->OpenRecordset("Amounts", dbOpenDynaset);
    QStringList expected;
    for (const Case& c : cases) {
        const Failure added = FailureOf([&] {
            rs->AddNew();
            rs->FieldByName("Note")->SetValue(Variant("new"));
            rs->FieldByName("Amount")->SetValue(c.Given);
            rs->Update();
        });
        // Failure number 0 stands for success.
        EXPECT_EQ(added.Number, c.Stored ? 0 : 3349) << c.Given.ToString().toStdString();
        if (rs->EditMode() != dbEditNone)
            rs->CancelUpdate();
        if (c.Stored)
            expected << QString::number(expected.size() + 1) + "|" + c.Stored + "|new";
    }
    // An edit of a row is refused the same way and leaves it as it was.
    rs->MoveFirst();
    rs->Edit();
    // An edit is refused in SetValue itself, before Update, and the row keeps its first amount.
    EXPECT_EQ(FailureOf([&] { rs->FieldByName("Amount")->SetValue(Variant("1.00000000000000000001")); }).Number, 3349);
    rs->CancelUpdate();
    // The database is closed before StoredRows reads test.mdb's Amounts rows directly.
    db->Close();
    EXPECT_EQ(StoredRows(Path("test.mdb"), "Amounts"), expected);
}

// A row added with every field set goes in as its edit stands: refused, it keeps its values for
// the same edit to be mended and saved; rows added after it take only their own values. The
// same statement run again while it is still open serves both.
TEST_F(RecordsetTest, RowsAddedWholeKeepTheirEditWhenRefused) {
    // No primary key, only a unique index on K, so duplicate keys are refused by the index.
    db->Execute("CREATE TABLE Pairs (K TEXT(10), V LONG)");
    db->Execute("CREATE UNIQUE INDEX ByK ON Pairs (K)");
    const RecordsetPtr rs = db->OpenRecordset("Pairs", dbOpenDynaset);
    const auto add = [&](const char* key, const Variant& value) {
        rs->AddNew();
        rs->FieldByName("K")->SetValue(Variant(key));
        rs->FieldByName("V")->SetValue(value);
        rs->Update();
    };
    add("a", Variant(1));
    // The duplicate leaves the add pending with V still 2. Changing K alone to "b" saves the row
    // as b=2.
    EXPECT_EQ(FailureOf([&] { add("a", Variant(2)); }).Number, 3022);
    EXPECT_EQ(rs->EditMode(), dbEditAdd);
    rs->FieldByName("K")->SetValue(Variant("b"));
    rs->Update();
    // c is given an explicit Null and d no V at all, and neither takes the 2 left from b's edit.
    add("c", Variant::Null());
    rs->AddNew();
    rs->FieldByName("K")->SetValue(Variant("d"));
    rs->Update();
    const RecordsetPtr outer = db->OpenRecordset("SELECT K FROM Pairs ORDER BY K", dbOpenSnapshot);
    QStringList pairs;
    for (; !outer->Eof(); outer->MoveNext()) {
        // The same query runs again while outer is still open, and each run must count all 4 rows.
        const RecordsetPtr inner = db->OpenRecordset("SELECT K FROM Pairs ORDER BY K", dbOpenSnapshot);
        pairs << VarToStr(outer->FieldByName("K")->Value()) + "=" + QString::number(inner->RecordCount());
    }
    EXPECT_EQ(pairs, QStringList({"a=4", "b=4", "c=4", "d=4"}));
    // Null V reads back as empty text.
    EXPECT_EQ(Column(db->OpenRecordset("SELECT V FROM Pairs ORDER BY K"), "V"), QStringList({"1", "2", "", ""}));
}

TEST_F(RecordsetTest, SnapshotsAndComputedResultsAreReadOnly) {
    const RecordsetPtr snapshot = db->OpenRecordset("People", dbOpenSnapshot);
    const RecordsetPtr grouped = db->OpenRecordset("SELECT City, Count(*) AS N FROM People GROUP BY City");
    const RecordsetPtr readOnly = db->OpenRecordset("People", dbOpenDynaset, dbReadOnly);
    // A plain snapshot, a grouped query and a dynaset opened read-only all refuse AddNew, Edit and
    // Delete with 3027.
    for (const RecordsetPtr& rs : {snapshot, grouped, readOnly}) {
        EXPECT_FALSE(rs->Updatable());
        EXPECT_EQ(FailureOf([&] { rs->AddNew(); }).Number, 3027);
        EXPECT_EQ(FailureOf([&] { rs->Edit(); }).Number, 3027);
        EXPECT_EQ(FailureOf([&] { rs->Delete(); }).Number, 3027);
    }
    // Count comes back as a long.
    EXPECT_EQ(grouped->FieldByName("N")->Type(), dbLong);
    grouped->MoveLast();
    // Cities group as Null, Oslo, Paris and Rome, so the last group is Rome.
    EXPECT_EQ(VarToStr(grouped->FieldByName("City")->Value()), "Rome");
    // A single-table SELECT is a dynaset that writes its table.
    const RecordsetPtr single = db->OpenRecordset("SELECT [Name], Age * 2 AS Twice FROM People WHERE Age > 40");
    EXPECT_TRUE(single->Updatable());
    single->Edit();
    // The computed column is refused like the counter, with 3164.
    EXPECT_EQ(FailureOf([&] { single->FieldByName("Twice")->SetValue(Variant(1)); }).Number, 3164);
    single->FieldByName("Name")->SetValue(Variant("Bo"));
    single->Update();
    EXPECT_EQ(VarToStr(single->FieldByName("Name")->Value()), "Bo");
    EXPECT_EQ(single->FieldByName("Twice")->Value().ToInt(), 90);
}

TEST_F(RecordsetTest, DynasetsSeeOtherChangesAndKeepTheirRows) {
    // Ordered by Age: Dee, Bob, Eve, Ann, Cid. Dee is current.
    const RecordsetPtr rs = db->OpenRecordset("SELECT * FROM People ORDER BY Age DESC");
    db->Execute("UPDATE People SET City = 'Milan' WHERE [Name] = 'Dee'");
    // The current row shows the other statement's change without a move or requery.
    EXPECT_EQ(VarToStr(rs->FieldByName("City")->Value()), "Milan");
    db->Execute("DELETE FROM People WHERE [Name] = 'Bob'");
    rs->MoveNext();
    // Bob's place stays in the recordset after his row is deleted, and reading it fails with 3167.
    // The next move goes on to Eve.
    EXPECT_EQ(FailureOf([&] { rs->FieldByName("Name")->Value(); }).Number, 3167);
    rs->MoveNext();
    EXPECT_EQ(VarToStr(rs->FieldByName("Name")->Value()), "Eve");
    rs->Requery();
    // Requery drops Bob and reads the rows anew.
    EXPECT_EQ(Column(rs, "Name"), QStringList({"Dee", "Eve", "Ann", "Cid"}));
}

TEST_F(RecordsetTest, ARowChangedOutOfTheConditionsStaysUntilRequery) {
    // Eve's Null City fails City <> 'Nowhere', so before is Ann, Bob, Cid, Dee.
    const RecordsetPtr rs = db->OpenRecordset("SELECT * FROM People WHERE City <> 'Nowhere' ORDER BY [Name]");
    const QStringList before = Column(rs, "Name");
    ASSERT_GE(before.size(), 3);
    rs->MoveFirst();
    rs->MoveNext();
    // Changed through the recordset and by another statement: both stay in place with their
    // new values; a deleted row is still a deleted one.
    rs->Edit();
    rs->FieldByName("City")->SetValue(Variant("Nowhere"));
    rs->Update();
    // Ann leaves the conditions through another statement and Cid is deleted, but both keep their
    // places until Requery.
    db->Execute("UPDATE People SET City = 'Nowhere' WHERE [Name] = '" + before[0] + "'");
    db->Execute("DELETE FROM People WHERE [Name] = '" + before[2] + "'");
    rs->MoveFirst();
    EXPECT_EQ(VarToStr(rs->FieldByName("City")->Value()), "Nowhere");
    rs->MoveNext();
    EXPECT_EQ(VarToStr(rs->FieldByName("Name")->Value()), before[1]);
    EXPECT_EQ(VarToStr(rs->FieldByName("City")->Value()), "Nowhere");
    rs->MoveNext();
    EXPECT_EQ(FailureOf([&] { rs->FieldByName("Name")->Value(); }).Number, 3167);
    rs->Requery();
    // Requery drops Ann and Bob, now Nowhere, and Cid, now deleted, which leaves Dee alone.
    EXPECT_EQ(Column(rs, "Name"), before.mid(3));
}
