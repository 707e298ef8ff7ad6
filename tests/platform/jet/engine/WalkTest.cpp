// Walks over recordsets: every row a statement selects is visited exactly once, in one order
// that stays the same however SQLite plans each read (forward, backward, far jumps, finds,
// bookmarks, counts and Requery all agree with it).
#include "tests/platform/jet/engine/EngineFixture.h"

#include <QHash>
#include <QSet>

using namespace plat;
using namespace enginetest;
using namespace dao;

namespace {

constexpr int Orders = 900;
constexpr int Customers = 40;

class WalkTest : public EngineTest {
protected:
    void SetUp() override {
        EngineTest::SetUp();
        // Made by another program, as the demo's linked database is: text keys, an index the
        // planner prefers for reading keys alone (it is smaller than the table), rows whose
        // rowids do not follow the index.
        RawSql(Path("orders.mdb"),
               {"CREATE TABLE Customers ([Account Number] TEXT PRIMARY KEY, Company TEXT, City TEXT)",
                "CREATE INDEX [Customers.ByCompany] ON Customers (Company)",
                "CREATE TABLE Orders ([Order Number] TEXT PRIMARY KEY, Company TEXT, Total REAL, "
                "Note TEXT)",
                "CREATE INDEX [Orders.ByCompany] ON Orders (Company)",
                QString("WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < %1) "
                        "INSERT INTO Customers SELECT 'A' || (1000 + i), 'Company ' || ((i * 7) % %1), "
                        "'City ' || (i % 5) FROM n")
                    .arg(Customers),
                QString("WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < %1) "
                        "INSERT INTO Orders SELECT 'O' || (100000 + (i * 7919) % %1), "
                        "'Company ' || ((i * 13) % %2), i % 97, substr(hex(randomblob(40)), 1, 60) FROM n")
                    .arg(Orders)
                    .arg(Customers),
                "ANALYZE"});
        db = engine->OpenDatabase(Path("orders.mdb"), false, false, "");
        db->CreateQueryDef("Unordered", "SELECT * FROM Orders WHERE Total >= 0");
    }

    DatabasePtr db;
};

struct TWalk {
    const char* Source;
    int16_t Type;
    const char* Key;  // the field naming a row: each of its values once
    int Rows;
};

// The key values of a walk from the first row to the last.
QStringList forward(const RecordsetPtr& rs, const char* key) {
    QStringList keys;
    if (rs->Bof() && rs->Eof())
        return keys;
    rs->MoveFirst();
    for (; !rs->Eof(); rs->MoveNext())
        keys << VarToStr(rs->FieldByName(key)->Value());
    return keys;
}

QStringList backward(const RecordsetPtr& rs, const char* key) {
    QStringList keys;
    rs->MoveLast();
    for (; !rs->Bof(); rs->MovePrevious())
        keys.prepend(VarToStr(rs->FieldByName(key)->Value()));
    return keys;
}

}  // namespace

TEST_F(WalkTest, EveryRowOnceInOneOrderWhateverTheRead) {
    const TWalk walks[] = {
        {"Orders", dbOpenTable, "Order Number", Orders},
        {"Orders", dbOpenDynaset, "Order Number", Orders},
        {"SELECT * FROM Orders", dbOpenDynaset, "Order Number", Orders},
        {"SELECT * FROM Orders", dbOpenSnapshot, "Order Number", Orders},
        {"SELECT [Order Number], Company FROM Orders WHERE Company >= 'Company 1'", dbOpenDynaset, "Order Number",
         -1},
        {"SELECT * FROM Orders ORDER BY Company", dbOpenDynaset, "Order Number", Orders},
        {"SELECT * FROM Orders ORDER BY Total DESC", dbOpenSnapshot, "Order Number", Orders},
        {"SELECT TOP 300 * FROM Orders", dbOpenDynaset, "Order Number", 300},
        {"Unordered", dbOpenDynaset, "Order Number", Orders},
        {"Unordered", dbOpenSnapshot, "Order Number", Orders},
        {"SELECT o.[Order Number], c.City FROM Orders AS o INNER JOIN Customers AS c ON o.Company = c.Company",
         dbOpenSnapshot, "Order Number", -1},
        {"SELECT o.[Order Number], c.City FROM Orders AS o, Customers AS c WHERE o.Company = c.Company "
         "ORDER BY c.City",
         dbOpenDynaset, "Order Number", -1},
        {"SELECT Company, Count(*) AS N FROM Orders GROUP BY Company", dbOpenSnapshot, "Company", Customers},
        {"SELECT DISTINCT Company FROM Orders", dbOpenSnapshot, "Company", Customers},
    };
    for (const TWalk& walk : walks) {
        SCOPED_TRACE(walk.Source);
        const RecordsetPtr rs = db->OpenRecordset(walk.Source, walk.Type);
        const QStringList keys = forward(rs, walk.Key);
        const QSet<QString> distinct(keys.cbegin(), keys.cend());
        EXPECT_EQ(distinct.size(), keys.size());
        if (walk.Rows >= 0)
            EXPECT_EQ(keys.size(), walk.Rows);
        EXPECT_EQ(rs->RecordCount(), keys.size());
        // The same order backward, after a Requery, and from a clone.
        EXPECT_EQ(backward(rs, walk.Key), keys);
        rs->Requery();
        EXPECT_EQ(forward(rs, walk.Key), keys);
        EXPECT_EQ(forward(rs->Clone(), walk.Key), keys);
        // A fresh recordset that jumps first has each row where the walk had it.
        const RecordsetPtr jumping = db->OpenRecordset(walk.Source, walk.Type);
        for (int position : {int(keys.size()) - 1, int(keys.size()) / 2, 7, int(keys.size()) * 3 / 4}) {
            if (position < 0 || position >= keys.size())
                continue;
            jumping->SetAbsolutePosition(position);
            EXPECT_EQ(VarToStr(jumping->FieldByName(walk.Key)->Value()), keys[position]) << position;
        }
        // Finds and bookmarks land on the row of the walk's place.
        const RecordsetPtr finding = db->OpenRecordset(walk.Source, walk.Type);
        for (int position : {int(keys.size()) - 2, 3, int(keys.size()) / 3}) {
            if (position < 0 || position >= keys.size())
                continue;
            finding->FindFirst(QString("[%1] = '%2'").arg(walk.Key, keys[position]));
            ASSERT_FALSE(finding->NoMatch());
            EXPECT_EQ(finding->AbsolutePosition(), position);
            const QByteArray mark = finding->Bookmark();
            finding->MoveFirst();
            finding->SetBookmark(mark);
            EXPECT_EQ(VarToStr(finding->FieldByName(walk.Key)->Value()), keys[position]);
        }
        // A walk that starts from the end meets every row as well.
        const RecordsetPtr fromEnd = db->OpenRecordset(walk.Source, walk.Type);
        EXPECT_EQ(backward(fromEnd, walk.Key), keys);
    }
}
