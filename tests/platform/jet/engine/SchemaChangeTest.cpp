// A change of a table's fields shows at once wherever the table is read next, whichever
// connection made it; rows read after another connection dropped a field raise.
#include "tests/platform/jet/engine/EngineFixture.h"

using namespace plat;
using namespace enginetest;
using namespace dao;

namespace {

QStringList fieldNames(const RecordsetPtr& rs) {
    QStringList names;
    const auto fields = rs->RecordFields();
    for (int i = 0; i < fields->Count(); ++i)
        names << fields->Item(i)->Name();
    return names;
}

class SchemaChangeTest : public EngineTest {
protected:
    void SetUp() override {
        EngineTest::SetUp();
        db = CreateDb();
        db->Execute("CREATE TABLE Table1 (Dummy TEXT(10))");
        db->Execute("INSERT INTO Table1 (Dummy) VALUES ('x')");
    }

    static void appendField(const DatabasePtr& to) {
        const TableDefPtr table = to->DbTableDefs()->Item("Table1");
        table->TableFields()->Append(table->CreateField("Field1", dbText, 20));
    }

    DatabasePtr db;
};

TEST_F(SchemaChangeTest, AppendedFieldShowsInTheTableOpenedByName) {
    const QStringList both{"Dummy", "Field1"};
    {
        SCOPED_TRACE("appended in a transaction of this connection");
        const RecordsetPtr before = db->OpenRecordset("Table1", dbOpenDynaset);
        const WorkspacePtr workspace = engine->DefaultWorkspace();
        workspace->BeginTrans();
        appendField(db);
        workspace->CommitTrans();
        EXPECT_EQ(fieldNames(db->OpenRecordset("Table1", dbOpenDynaset)), both);
        EXPECT_EQ(fieldNames(db->OpenRecordset("Table1", dbOpenTable)), both);
        // Rows opened from a recordset of before the change have the fields as they are now.
        before->SetFilter("[Dummy] = 'x'");
        EXPECT_EQ(fieldNames(before->OpenRecordset(dbOpenDynaset)), both);
    }
    {
        SCOPED_TRACE("deleted by another connection");
        const DatabasePtr other = engine->OpenDatabase(Path("test.mdb"), false, false, "");
        other->DbTableDefs()->Item("Table1")->TableFields()->Delete("Field1");
        EXPECT_EQ(fieldNames(db->OpenRecordset("Table1", dbOpenDynaset)), QStringList{"Dummy"});
        other->Close();
    }
}

TEST_F(SchemaChangeTest, RowsReadAfterAnotherConnectionDroppedAFieldRaise) {
    db->Execute("CREATE TABLE Wide (A LONG, B LONG)");
    RawSql(Path("test.mdb"), {"WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < 200) "
                              "INSERT INTO Wide (A, B) SELECT i, i FROM n"});
    const RecordsetPtr rs = db->OpenRecordset("Wide", dbOpenDynaset);
    EXPECT_EQ(VarToStr(rs->FieldByName("B")->Value()), "1");
    RawSql(Path("test.mdb"), {"ALTER TABLE Wide DROP COLUMN B"});
    rs->Move(150);  // past the rows read so far
    EXPECT_EQ(FailureOf([&] { rs->FieldByName("B")->Value(); }).Number, 3420);
}

}  // namespace
