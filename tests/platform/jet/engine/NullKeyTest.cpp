// Key fields never hold Null: adding or changing a row so that a field of the primary key (or of
// an index that requires values) is Null fails with 3058 and writes nothing, whoever made the
// file and whether or not SQLite would take the Null.
#include "tests/platform/jet/engine/EngineFixture.h"


using namespace plat;
using namespace enginetest;
using namespace dao;

namespace {

struct TTable {
    const char* Name;
    const char* Key;    // a key field
    const char* Other;  // a field outside the keys
};

// Tables of each maker: SQLite with keys that take Null, Jet SQL, a definition, a unique index
// that requires values, a key of two fields.
const TTable Tables[] = {
    {"Raw", "Code", "Label"},
    {"RawPair", "Part", "Label"},
    {"Ddl", "Code", "Label"},
    {"Defined", "Code", "Label"},
    {"Required", "Mail", "Label"},
};

class NullKeyTest : public EngineTest {
protected:
    void SetUp() override {
        EngineTest::SetUp();
        RawSql(Path("keys.mdb"), {"CREATE TABLE Raw (Code TEXT PRIMARY KEY, Label TEXT)",
                                  "CREATE TABLE RawPair (Code TEXT, Part INTEGER, Label TEXT, PRIMARY KEY (Code, Part))",
                                  "INSERT INTO Raw VALUES ('a', 'first')", "INSERT INTO RawPair VALUES ('a', 1, 'first')"});
        db = engine->OpenDatabase(Path("keys.mdb"), false, false, "");
        db->Execute("CREATE TABLE Ddl (Code TEXT(10) PRIMARY KEY, Label TEXT(20))");
        db->Execute("INSERT INTO Ddl VALUES ('a', 'first')");
        const TableDefPtr defined = db->CreateTableDef("Defined");
        defined->TableFields()->Append(defined->CreateField("Code", dbText, 10));
        defined->TableFields()->Append(defined->CreateField("Label", dbText, 20));
        const IndexPtr pk = defined->CreateIndex("PrimaryKey");
        pk->SetPrimary(true);
        pk->IndexFields()->Append(pk->CreateField("Code"));
        defined->TableIndexes()->Append(pk);
        db->DbTableDefs()->Append(defined);
        db->Execute("INSERT INTO Defined VALUES ('a', 'first')");
        db->Execute("CREATE TABLE Required (ID COUNTER PRIMARY KEY, Mail TEXT(30), Label TEXT(20))");
        const TableDefPtr required = db->DbTableDefs()->Item("Required");
        const IndexPtr byMail = required->CreateIndex("ByMail");
        byMail->SetUnique(true);
        byMail->SetRequired(true);
        byMail->IndexFields()->Append(byMail->CreateField("Mail"));
        required->TableIndexes()->Append(byMail);
        db->Execute("INSERT INTO Required (Mail, Label) VALUES ('a', 'first')");
    }

    DatabasePtr db;
};

}  // namespace

TEST_F(NullKeyTest, NullInAKeyFieldIsRefusedAndNothingIsWritten) {
    struct TWrite {
        const char* What;
        std::function<void(const TTable&)> Write;
    };
    const auto open = [&](const TTable& t, int16_t type) {
        return db->OpenRecordset(type == dbOpenTable ? QString(t.Name) : QString("SELECT * FROM [%1]").arg(t.Name),
                                 type);
    };
    const TWrite writes[] = {
        {"AddNew without the key",
         [&](const TTable& t) {
             const RecordsetPtr rs = open(t, dbOpenTable);
             rs->AddNew();
             rs->FieldByName(t.Other)->SetValue(Variant("new"));
             rs->Update();
         }},
        {"AddNew with the key set to Null",
         [&](const TTable& t) {
             const RecordsetPtr rs = open(t, dbOpenDynaset);
             rs->AddNew();
             rs->FieldByName(t.Key)->SetValue(Variant::Null());
             rs->FieldByName(t.Other)->SetValue(Variant("new"));
             rs->Update();
         }},
        {"Edit setting the key to Null",
         [&](const TTable& t) {
             const RecordsetPtr rs = open(t, dbOpenDynaset);
             rs->Edit();
             rs->FieldByName(t.Key)->SetValue(Variant::Null());
             rs->FieldByName(t.Other)->SetValue(Variant("changed"));
             rs->Update();
         }},
        {"INSERT without the key",
         [&](const TTable& t) { db->Execute(QString("INSERT INTO [%1] ([%2]) VALUES ('new')").arg(t.Name, t.Other)); }},
        {"INSERT of rows of which one has no key",
         [&](const TTable& t) {
             db->Execute(QString("INSERT INTO [%1] ([%2], [%3]) SELECT 'b', 'x' FROM [%1] UNION ALL "
                                 "SELECT Null, 'y' FROM [%1]")
                             .arg(t.Name, t.Key, t.Other));
         }},
        {"UPDATE setting the key to Null",
         [&](const TTable& t) { db->Execute(QString("UPDATE [%1] SET [%2] = Null, [%3] = 'changed'").arg(t.Name, t.Key, t.Other)); }},
    };
    for (const TTable& t : Tables) {
        const QStringList before = StoredRows(Path("keys.mdb"), t.Name);
        for (const TWrite& w : writes) {
            SCOPED_TRACE(std::string(t.Name) + ": " + w.What);
            const Failure failure = FailureOf([&] { w.Write(t); });
            EXPECT_EQ(failure.Number, 3058);
            EXPECT_EQ(failure.Text, "Index or primary key cannot contain a Null value.");
            EXPECT_EQ(StoredRows(Path("keys.mdb"), t.Name), before);
        }
        // Rows with keys are still written, and fields outside the keys still take Null.
        SCOPED_TRACE(t.Name);
        const RecordsetPtr rs = open(t, dbOpenDynaset);
        rs->AddNew();
        rs->FieldByName(t.Key)->SetValue(t.Key == QString("Part") ? Variant(2) : Variant("k"));
        if (t.Key == QString("Part"))
            rs->FieldByName("Code")->SetValue(Variant("a"));
        rs->Update();
        db->Execute(QString("UPDATE [%1] SET [%2] = Null").arg(t.Name, t.Other));
        EXPECT_EQ(StoredRows(Path("keys.mdb"), t.Name).size(), before.size() + 1);
    }
    // Jet SQL declares its key fields so that other programs cannot store Null in them either.
    const QStringList ddl = StoredRows(Path("keys.mdb"), "sqlite_master").filter("CREATE TABLE \"Ddl\"");
    ASSERT_EQ(ddl.size(), 1);
    EXPECT_TRUE(ddl[0].contains("NOT NULL")) << ddl[0].toStdString();
}
