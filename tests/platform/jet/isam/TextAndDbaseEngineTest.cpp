// Text and dBase folders reached through the engine as the system reaches them: opened as a
// database with their connect text, and linked into an "Access" database.
#include "platform/com/ClassRegistry.h"
#include "platform/core/ChildProcess.h"
#include "platform/jet/Dao.h"
#include "platform/jet/JetInstall.h"
#include "tests/support/TempHome.h"
#include "tests/support/Printers.h"

#include <QDir>
#include <QFile>
#include <functional>
#include <gtest/gtest.h>
#include <sys/resource.h>
#include <unistd.h>

using namespace plat;
using namespace dao;

namespace {

// Each test works on its own TempHome holding copies of the text, dbase and dbase/damaged fixture
// folders, plus an engine created through its program id after the engine is installed.
class TextAndDbaseEngineTest : public ::testing::Test {
protected:
    void SetUp() override {
        // Only plain files are copied (QDir::Files), so the damaged subfolder of dbase gets its
        // files from its own entry in this list and not from the "dbase" pass; mkpath is needed
        // first because QFile::copy does not create folders.
        for (const QString format : {"text", "dbase", "dbase/damaged"}) {
            QDir().mkpath(home.file(format));
            const QString from = BRINDLE_FIXTURES "/isam/" + format;
            for (const QString& name : QDir(from).entryList(QDir::Files))
                QFile::copy(from + "/" + name, home.file(format + "/" + name));
        }
        InstallJetEngine();
        // CoCreateInstance fills p with the new engine and OleCheck checks its result; Attach then
        // hands that pointer to the ComPtr.
        void* p = nullptr;
        OleCheck(CoCreateInstance(CLSIDFromProgID("DAO.DBEngine.36"), IID_DBEngine, &p));
        engine = ComPtr<DBEngine>::Attach(static_cast<DBEngine*>(p));
    }

    // Only EDaoError is caught, so any other exception still fails the test; a call that returns
    // normally gives 0, which is why the tests read 0 as "no engine error".
    static int32_t ErrorOf(const std::function<void()>& call) {
        try {
            call();
        } catch (const EDaoError& e) {
            return e.Number();
        }
        return 0;
    }

    // Reads from the recordset's current row to its end and leaves it at Eof, so a recordset can
    // be passed in only once; each value goes through VarToStr.
    static QStringList Column(const RecordsetPtr& recordset, const QString& field) {
        QStringList values;
        for (; !recordset->Eof(); recordset->MoveNext())
            values << VarToStr(recordset->FieldByName(field)->Value());
        return values;
    }

    testsupport::TempHome home;
    ComPtr<DBEngine> engine;
};

}  // namespace

TEST_F(TextAndDbaseEngineTest, FoldersOpenAsDatabases) {
    // The folder itself is the database, and each file is a table whose name has its dot replaced
    // by '#', as in "orders#csv".
    const DatabasePtr text = engine->OpenDatabase(home.file("text"), false, false, "Text;HDR=Yes");
    EXPECT_TRUE(text->DbTableDefs()->Contains("orders#csv"));
    EXPECT_EQ(text->DbTableDefs()->Item("orders#csv")->TableFields()->Item("Remarks")->Type(), dbMemo);
    EXPECT_EQ(Column(text->OpenRecordset("SELECT Customer FROM [orders#csv] WHERE Amount > 2 ORDER BY OrderID"),
                     "Customer"),
              QStringList({"Smith, J", "Café Zoë"}));

    const DatabasePtr dbase = engine->OpenDatabase(home.file("dbase"), false, false, "dBase 5.0;");
    EXPECT_EQ(dbase->DbTableDefs()->Item("stock")->TableFields()->Item("SERIAL")->Type(), dbLong);
    EXPECT_EQ(Column(dbase->OpenRecordset("SELECT NAME FROM people WHERE ACTIVE"), "NAME"), QStringList{"Müller"});

    // A folder that does not exist fails at OpenDatabase itself, with 3044, before any table is
    // touched.
    EXPECT_EQ(ErrorOf([&] { engine->OpenDatabase(home.file("nowhere"), false, false, "Text;"); }), 3044);
    // A table not read yet answers for itself; the folder's tables keep their names and stay.
    const DatabasePtr fresh = engine->OpenDatabase(home.file("text"), false, false, "Text;HDR=Yes");
    // Nothing has read the file through this database yet, so RecordCount must come from the table
    // definition alone and still match the number of rows a query returns.
    EXPECT_EQ(fresh->DbTableDefs()->Item("orders#csv")->RecordCount(),
              Column(fresh->OpenRecordset("SELECT OrderID FROM [orders#csv]"), "OrderID").size());
    const DatabasePtr other = engine->OpenDatabase(home.file("text"), false, false, "Text;HDR=Yes");
    EXPECT_EQ(ErrorOf([&] { other->DbTableDefs()->Delete("orders#csv"); }), 3027);
    EXPECT_EQ(ErrorOf([&] { other->DbTableDefs()->Item("orders#csv")->SetName("gone"); }), 3027);
    EXPECT_TRUE(other->DbTableDefs()->Contains("orders#csv"));

    // A folder's files are read when their tables are used: a damaged one fails then.
    const DatabasePtr damaged = engine->OpenDatabase(home.file("dbase/damaged"), false, false, "dBase 5.0;");
    // Contains must succeed for each damaged table, so listing the folder does not parse the
    // files; both ways of opening one are expected to raise 3274.
    for (const char* table : {"cutheader", "garbage", "overcount"}) {
        EXPECT_TRUE(damaged->DbTableDefs()->Contains(table)) << table;
        EXPECT_EQ(ErrorOf([&] { damaged->OpenRecordset(table); }), 3274) << table;
        EXPECT_EQ(ErrorOf([&] { damaged->OpenRecordset(QString("SELECT * FROM ") + table); }), 3274) << table;
    }
}

// After RefreshLink a recordset that writes through the link's earlier copy is closed: its row
// places would name other lines of the file now.
TEST_F(TextAndDbaseEngineTest, RefreshLinkClosesRecordsetsOfTheEarlierCopy) {
    QDir().mkpath(home.file("small"));
    // WriteOnly truncates the file, so each call replaces its whole content; the QFile closes when
    // the lambda returns, so the bytes are on disk before the next step.
    const auto write = [&](const QByteArray& text) {
        QFile out(home.file("small/names.csv"));
        ASSERT_TRUE(out.open(QIODevice::WriteOnly));
        out.write(text);
    };
    write("ID,Name\r\n1,Ann\r\n2,Bob\r\n3,Cy\r\n");
    const DatabasePtr db = engine->CreateDatabase(home.file("links.mdb"), dbLangGeneral, dbVersion40);
    db->DbTableDefs()->Append(db->CreateTableDef("Names", 0, "names#csv", "Text;DATABASE=" + home.file("small")));
    // After MoveNext the dynaset stands on Bob, its second row; the rewrite then makes Bob the
    // file's first line.
    const RecordsetPtr old = db->OpenRecordset("Names", dbOpenDynaset);
    old->MoveNext();  // Bob, the file's second row
    write("ID,Name\r\n2,Bob\r\n3,Cy\r\n");  // another program drops Ann
    db->DbTableDefs()->Item("Names")->RefreshLink();
    // The recordset opened before RefreshLink is expected to refuse Edit with 3420 rather than
    // write to the line its old position now names.
    EXPECT_EQ(ErrorOf([&] { old->Edit(); }), 3420);
    const RecordsetPtr fresh = db->OpenRecordset("Names", dbOpenDynaset);
    fresh->Edit();
    fresh->FieldByName("Name")->SetValue(Variant(QStringLiteral("Bobby")));
    fresh->Update();
    QFile in(home.file("small/names.csv"));
    ASSERT_TRUE(in.open(QIODevice::ReadOnly));
    // Only Bob's line changes, and its name is written quoted; Cy's line keeps its unquoted bytes.
    EXPECT_EQ(in.readAll(), "ID,Name\r\n2,\"Bobby\"\r\n3,Cy\r\n");

    // A refresh that fails leaves no copy to read: each use says why.
    ASSERT_TRUE(QFile::remove(home.file("small/names.csv")));
    // The test does not fix the failing refresh's number, only that there is one; the next
    // OpenRecordset must give exactly that number again.
    const int32_t gone = ErrorOf([&] { db->DbTableDefs()->Item("Names")->RefreshLink(); });
    EXPECT_NE(gone, 0);
    EXPECT_EQ(ErrorOf([&] { db->OpenRecordset("Names"); }), gone);
}

TEST_F(TextAndDbaseEngineTest, LinkedTablesReadTheirFiles) {
    const DatabasePtr db = engine->CreateDatabase(home.file("links.mdb"), dbLangGeneral, dbVersion40);
    db->DbTableDefs()->Append(db->CreateTableDef("Orders", 0, "orders#csv", "Text;DATABASE=" + home.file("text")));
    db->DbTableDefs()->Append(db->CreateTableDef("People", 0, "people", "dBase 5.0;DATABASE=" + home.file("dbase")));
    // The date field is compared as VarToStr renders it, "2/3/2001".
    EXPECT_EQ(Column(db->OpenRecordset("SELECT Placed FROM Orders WHERE OrderID = 3"), "Placed"),
              QStringList{"2/3/2001"});
    EXPECT_EQ(Column(db->OpenRecordset("SELECT SALARY FROM People ORDER BY SALARY"), "SALARY"),
              QStringList({"", "-7.25", "1234.5"}));
    // The failure is expected at Append, with 3011, not later at first use.
    EXPECT_EQ(ErrorOf([&] {
                  db->DbTableDefs()->Append(
                      db->CreateTableDef("Ghost", 0, "ghost", "dBase 5.0;DATABASE=" + home.file("dbase")));
              }),
              3011);
}

TEST_F(TextAndDbaseEngineTest, AFieldTooLargeForMemoryIsTheEnginesError) {
    // One field of 64 MB read where the process may take only 200 MB more: the engine's error
    // 3035, not a failure of the program (the child that reads it answers with the error).
    QFile big(home.file("text/big.csv"));
    ASSERT_TRUE(big.open(QIODevice::WriteOnly));
    // The file is a "Note" header followed by one quoted field of 64 blocks of 1 << 20 bytes,
    // 67108864 bytes in all, so the whole field must be held at once to be read.
    big.write("Note\r\n\"");
    const QByteArray block(1 << 20, 'x');
    for (int i = 0; i < 64; ++i)
        big.write(block);
    big.write("\"\r\n");
    big.close();
    // The reading runs in a child process, so a crash or a hang there does not take the test with
    // it; has_value is asserted, so the child must finish within the given timeout and answer.
    const std::optional<QByteArray> answer = RunInChild(
        [&] {
            QFile statm("/proc/self/statm");
            statm.open(QIODevice::ReadOnly);
            // The first field of /proc/self/statm is the process's size in pages; times the page
            // size and plus 200 << 20 (209715200 bytes) it becomes the soft address-space limit.
            // For example, 50000 pages of 4096 bytes give 204800000 + 209715200 bytes, while the
            // hard limit stays infinite.
            const rlim_t pages = statm.readAll().split(' ').first().toULongLong();
            const rlimit limit{pages * sysconf(_SC_PAGESIZE) + (200 << 20), RLIM_INFINITY};
            setrlimit(RLIMIT_AS, &limit);
            // The third argument true opens the folder read only, as the many-tables test passes
            // !Writable there.
            const DatabasePtr db = engine->OpenDatabase(home.file("text"), false, true, "Text;");
            // RecordCount makes the engine read the big row; the error number goes back to the
            // parent as decimal text, hence the comparison with "3035".
            return QByteArray::number(ErrorOf([&] { db->OpenRecordset("big#csv")->RecordCount(); }));
        },
        60000);
    ASSERT_TRUE(answer.has_value());
    EXPECT_EQ(*answer, "3035");
}
