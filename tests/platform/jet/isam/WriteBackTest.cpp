// Edits of Text and dBase tables through recordsets reach their files, whether the folder is
// opened as a database or the table is linked; action queries on outside sources are refused.
#include "platform/com/ClassRegistry.h"
#include "platform/jet/Dao.h"
#include "platform/jet/JetInstall.h"
#include "tests/platform/jet/isam/IsamTestSupport.h"
#include "tests/support/TempHome.h"
#include "tests/support/Printers.h"

#include <QDir>
#include <QFile>
#include <gtest/gtest.h>

using namespace plat;
using namespace dao;
using isamtest::ErrorOf;

namespace {

using isamtest::OrdersCsv;

class WriteBackTest : public ::testing::TestWithParam<bool> {
protected:
    void SetUp() override { engine = isamtest::WritableFolders(home); }

    // The text folder's orders and the dBase folder's people, opened as the folders (false) or
    // linked into an "Access" database (true) under the same names.
    DatabasePtr OpenText() { return Open("text", "Text;", "orders#csv"); }
    DatabasePtr OpenDbase() { return Open("dbase", "dBase 5.0;", "people"); }

    DatabasePtr Open(const QString& folder, const QString& connect, const QString& table) {
        if (!GetParam())
            return engine->OpenDatabase(home.file(folder), false, false, connect);
        const DatabasePtr db = engine->CreateDatabase(home.file(folder + ".mdb"), dbLangGeneral, dbVersion40);
        db->DbTableDefs()->Append(db->CreateTableDef(table, 0, table, connect + "DATABASE=" + home.file(folder)));
        return db;
    }

    // A column of a table as a fresh engine open of the folder reads it.
    QStringList Reread(const QString& folder, const QString& connect, const QString& sql, const QString& field) {
        const DatabasePtr db = engine->OpenDatabase(home.file(folder), false, true, connect);
        QStringList values;
        for (const RecordsetPtr rs = db->OpenRecordset(sql); !rs->Eof(); rs->MoveNext())
            values << VarToStr(rs->FieldByName(field)->Value());
        return values;
    }

    QByteArray Bytes(const QString& file) {
        QFile in(home.file(file));
        in.open(QIODevice::ReadOnly);
        return in.readAll();
    }

    testsupport::TempHome home;
    ComPtr<DBEngine> engine;
};

}  // namespace

TEST_P(WriteBackTest, TextEditsAndAppendsReachTheFile) {
    const DatabasePtr db = OpenText();
    const RecordsetPtr rs = db->OpenRecordset("orders#csv");
    rs->MoveNext();
    rs->Edit();
    rs->FieldByName("Name")->SetValue(Variant("Bea"));
    rs->Update();
    rs->AddNew();
    rs->FieldByName("ID")->SetValue(Variant(4));
    rs->FieldByName("Name")->SetValue(Variant("Dee"));
    rs->Update();
    // The added row is edited again: it keeps its place in the file.
    rs->SetBookmark(rs->LastModified());
    rs->Edit();
    rs->FieldByName("Amount")->SetValue(Variant(45));
    rs->Update();

    EXPECT_EQ(Reread("text", "Text;", "SELECT * FROM [orders#csv] ORDER BY ID", "Name"),
              QStringList({"Ann", "Bea", "Cy", "Dee"}));
    EXPECT_EQ(Reread("text", "Text;", "SELECT * FROM [orders#csv] ORDER BY ID", "Amount"),
              QStringList({"10", "20", "30", "45"}));
    // The copy the database reads agrees.
    const RecordsetPtr copy = db->OpenRecordset("SELECT Name FROM [orders#csv] WHERE Amount = 45");
    EXPECT_EQ(VarToStr(copy->FieldByName("Name")->Value()), "Dee");
}

TEST_P(WriteBackTest, DbaseEditsAppendsAndDeletesReachTheFile) {
    // Record 2 of people is marked deleted: the second row read is record 3.
    const DatabasePtr db = OpenDbase();
    const RecordsetPtr rs = db->OpenRecordset("people");
    rs->MoveNext();
    ASSERT_EQ(VarToStr(rs->FieldByName("NAME")->Value()), "O'Brien, Pat");
    rs->Edit();
    rs->FieldByName("SALARY")->SetValue(Variant(99.5));
    rs->Update();
    rs->AddNew();
    rs->FieldByName("NAME")->SetValue(Variant("Neu"));
    rs->FieldByName("NOTES")->SetValue(Variant("a memo"));
    rs->Update();
    rs->MoveFirst();
    rs->Delete();

    EXPECT_EQ(Reread("dbase", "dBase 5.0;", "SELECT * FROM people WHERE NAME IS NOT NULL ORDER BY NAME", "NAME"),
              QStringList({"Neu", "O'Brien, Pat"}));
    EXPECT_EQ(Reread("dbase", "dBase 5.0;", "SELECT * FROM people WHERE NAME = 'Neu'", "NOTES"),
              QStringList{"a memo"});
    EXPECT_EQ(Reread("dbase", "dBase 5.0;", "SELECT * FROM people WHERE NAME LIKE 'O*'", "SALARY"),
              QStringList{"99.5"});
}

TEST_P(WriteBackTest, FailedWritesLeaveFileAndCopyUnchanged) {
    const DatabasePtr text = OpenText();
    const RecordsetPtr orders = text->OpenRecordset("orders#csv");
    // Deleting would move the places of the rows after it: refused.
    EXPECT_EQ(ErrorOf([&] { orders->Delete(); }), 3251);
    EXPECT_EQ(Bytes("text/orders.csv"), OrdersCsv);
    EXPECT_EQ(text->OpenRecordset("SELECT ID FROM [orders#csv] WHERE ID = 1")->Eof(), false);

    // Another program cut the file short: the row being edited is no longer there, and the
    // write is refused before it could name another row; the copy follows the file.
    const QByteArray shorter = "ID,Name,Amount\r\n1,\"Ann\",10\r\n";
    QFile out(home.file("text/orders.csv"));
    out.open(QIODevice::WriteOnly);
    out.write(shorter);
    out.close();
    orders->MoveLast();
    orders->Edit();
    orders->FieldByName("Name")->SetValue(Variant("Zed"));
    EXPECT_EQ(ErrorOf([&] { orders->Update(); }), 3197);
    EXPECT_EQ(Bytes("text/orders.csv"), shorter);
    EXPECT_TRUE(text->OpenRecordset("SELECT Name FROM [orders#csv] WHERE ID = 3")->Eof());

    // A salary wider than its ten-digit field.
    const QByteArray dbf = Bytes("dbase/people.dbf"), dbt = Bytes("dbase/people.dbt");
    const DatabasePtr dbase = OpenDbase();
    const RecordsetPtr people = dbase->OpenRecordset("people");
    people->Edit();
    people->FieldByName("SALARY")->SetValue(Variant(1e12));
    EXPECT_EQ(ErrorOf([&] { people->Update(); }), 3349);
    people->AddNew();
    people->FieldByName("NAME")->SetValue(Variant("Rich"));
    people->FieldByName("NOTES")->SetValue(Variant("memo of a failed row"));
    people->FieldByName("SALARY")->SetValue(Variant(1e12));
    EXPECT_EQ(ErrorOf([&] { people->Update(); }), 3349);
    EXPECT_EQ(Bytes("dbase/people.dbf"), dbf);
    EXPECT_EQ(Bytes("dbase/people.dbt"), dbt);
    EXPECT_TRUE(dbase->OpenRecordset("SELECT NAME FROM people WHERE SALARY > 1e6 OR NAME = 'Rich'")->Eof());
}

TEST_P(WriteBackTest, ActionQueriesAreRefused) {
    const DatabasePtr text = OpenText();
    const DatabasePtr dbase = OpenDbase();
    for (const auto& [db, sql] : std::initializer_list<std::pair<DatabasePtr, QString>>{
             {text, "DELETE FROM [orders#csv]"},
             {text, "INSERT INTO [orders#csv] (ID) VALUES (9)"},
             {dbase, "UPDATE people SET SALARY = 0"},
         })
        EXPECT_EQ(ErrorOf([&] { db->Execute(sql); }), 3027) << sql.toStdString();
    if (GetParam()) {
        text->CreateQueryDef("Raise", "UPDATE [orders#csv] SET Amount = Amount + 1");
        EXPECT_EQ(ErrorOf([&] { text->Execute("Raise"); }), 3027);
        EXPECT_EQ(ErrorOf([&] { text->DbQueryDefs()->Item("Raise")->Execute(); }), 3027);
    }
    EXPECT_EQ(Bytes("text/orders.csv"), OrdersCsv);
    EXPECT_EQ(VarToStr(text->OpenRecordset("SELECT Amount FROM [orders#csv] WHERE ID = 1")
                           ->FieldByName("Amount")
                           ->Value()),
              "10");
}

INSTANTIATE_TEST_SUITE_P(OpenedAndLinked, WriteBackTest, ::testing::Bool(),
                         [](const auto& info) { return info.param ? "Linked" : "Opened"; });

TEST(WriteBackReadOnly, ReadOnlySourcesRefuseChanges) {
    testsupport::TempHome home;
    QDir().mkpath(home.file("text"));
    QFile out(home.file("text/orders.csv"));
    out.open(QIODevice::WriteOnly);
    out.write(OrdersCsv);
    out.close();
    InstallJetEngine();
    void* p = nullptr;
    OleCheck(CoCreateInstance(CLSIDFromProgID("DAO.DBEngine.36"), IID_DBEngine, &p));
    const auto engine = ComPtr<DBEngine>::Attach(static_cast<DBEngine*>(p));

    // A text folder opened read-only.
    const DatabasePtr text = engine->OpenDatabase(home.file("text"), false, true, "Text;");
    EXPECT_EQ(ErrorOf([&] { text->OpenRecordset("orders#csv")->AddNew(); }), 3027);

    // Action queries on links to a workbook and to HTML tables change nothing.
    const DatabasePtr db = engine->CreateDatabase(home.file("links.mdb"), dbLangGeneral, dbVersion40);
    const QString fixtures = BRINDLE_FIXTURES "/isam/";
    db->DbTableDefs()->Append(
        db->CreateTableDef("Sheet", 0, "totals$", "Excel 8.0;HDR=YES;DATABASE=" + fixtures + "excel/book.xls"));
    db->DbTableDefs()->Append(
        db->CreateTableDef("Html", 0, "Table2", "HTML Import;HDR=YES;DATABASE=" + fixtures + "html/book.html"));
    for (const QString name : {"Sheet", "Html"}) {
        const int32_t rows = db->OpenRecordset("SELECT * FROM " + name, dbOpenSnapshot)->RecordCount();
        EXPECT_EQ(ErrorOf([&] { db->Execute("DELETE FROM " + name); }), 3027) << name.toStdString();
        EXPECT_EQ(ErrorOf([&] { db->Execute("UPDATE " + name + " SET Month = 'x'"); }), 3027) << name.toStdString();
        const RecordsetPtr after = db->OpenRecordset("SELECT * FROM " + name, dbOpenSnapshot);
        after->MoveLast();
        EXPECT_EQ(after->RecordCount(), rows) << name.toStdString();
        EXPECT_GT(rows, 0);
    }
}
