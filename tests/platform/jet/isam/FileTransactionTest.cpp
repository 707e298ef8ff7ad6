// Workspace transactions over Text and dBase tables: the files commit and roll back with the
// engine's copy of their rows, level by level, whether the folder is opened or the table linked.
#include "platform/com/ClassRegistry.h"
#include "platform/jet/Dao.h"
#include "platform/jet/JetInstall.h"
#include "platform/jet/engine/isam/TextWriter.h"
#include "tests/platform/jet/isam/IsamTestSupport.h"
#include "tests/support/TempHome.h"
#include "tests/support/Printers.h"

#include <QDir>
#include <QFile>
#include <gtest/gtest.h>
#include <memory>

using namespace plat;
using namespace dao;
using isamtest::ErrorOf;

namespace {

// Quotes, a field separator, a delimiter and letters outside ASCII.
const QString Hostile = QString::fromUtf8("\"Q\"; «Zoë»,x");

struct TFormat {
    const char* Folder;
    const char* Connect;
    const char* Table;
    QStringList Files;
    const char* NameField;
    const char* MemoField;  // "" for none
    bool Linked;
};

const TFormat Formats[] = {
    {"text", "Text;", "orders#csv", {"orders.csv"}, "Name", "", false},
    {"text", "Text;", "orders#csv", {"orders.csv"}, "Name", "", true},
    {"dbase", "dBase 5.0;", "people", {"people.dbf", "people.dbt"}, "NAME", "NOTES", false},
    {"dbase", "dBase 5.0;", "people", {"people.dbf", "people.dbt"}, "NAME", "NOTES", true},
};

void PrintTo(const TFormat& format, std::ostream* os) {
    *os << format.Folder << (format.Linked ? " linked" : " opened");
}

class FileTransactionTest : public ::testing::TestWithParam<TFormat> {
protected:
    void SetUp() override {
        engine = isamtest::WritableFolders(home);
        ws = engine->DefaultWorkspace();
        original = Files();
        originalNames = Reread();

        const TFormat& f = GetParam();
        db = isamtest::OpenOrLink(ws, home, f.Folder, f.Connect, f.Table, f.Linked);
        rows = db->OpenRecordset(f.Table, dbOpenDynaset);
    }

    // The bytes of the table's files.
    QList<QByteArray> Files() const {
        QList<QByteArray> files;
        for (const QString& name : GetParam().Files) {
            QFile in(home.file(QString(GetParam().Folder) + '/' + name));
            in.open(QIODevice::ReadOnly);
            files << in.readAll();
        }
        return files;
    }
    // What the folder holds, hidden files too.
    QStringList Folder() const {
        return QDir(home.file(GetParam().Folder)).entryList(QDir::Files | QDir::Hidden, QDir::Name);
    }
    // The names as a fresh open of the folder reads them, and as the engine's copy has them.
    QStringList Reread() {
        const DatabasePtr fresh = engine->OpenDatabase(home.file(GetParam().Folder), false, true, GetParam().Connect);
        return Names(fresh);
    }
    QStringList Names(const DatabasePtr& from) const {
        return testsupport::Column(
            from->OpenRecordset(QStringLiteral("SELECT * FROM [%1]").arg(GetParam().Table), dbOpenSnapshot),
            GetParam().NameField);
    }

    void Rename(int row, const QString& name, RecordsetPtr in = nullptr) {
        if (!in)
            in = rows;
        in->MoveFirst();
        in->Move(row);
        in->Edit();
        in->FieldByName(GetParam().NameField)->SetValue(Variant(name));
        in->Update();
    }
    void Add(const QString& name) {
        rows->AddNew();
        rows->FieldByName(GetParam().NameField)->SetValue(Variant(name));
        if (*GetParam().MemoField)
            rows->FieldByName(GetParam().MemoField)->SetValue(Variant("memo of " + name));
        rows->Update();
    }

    // The files, the folder and the engine's copy are as they were before the transaction.
    void ExpectUnchanged() {
        EXPECT_EQ(Files(), original);
        EXPECT_EQ(Folder(), GetParam().Files);
        EXPECT_EQ(Names(db), originalNames);
    }

    testsupport::TempHome home;
    ComPtr<DBEngine> engine;
    WorkspacePtr ws;
    DatabasePtr db;
    RecordsetPtr rows;
    QList<QByteArray> original;
    QStringList originalNames;
};

}  // namespace

TEST_P(FileTransactionTest, RollbackRestoresTheFilesAndCommitKeepsThem) {
    ws->BeginTrans();
    Rename(0, Hostile);
    Add("Neu");
    Add("Neu2");
    ws->Rollback();
    ExpectUnchanged();

    ws->BeginTrans();
    Rename(0, Hostile);
    Add("Neu");
    ws->CommitTrans();
    QStringList expected = originalNames;
    expected[0] = Hostile;
    expected << "Neu";
    EXPECT_EQ(Reread(), expected);
    EXPECT_EQ(Names(db), expected);
    EXPECT_EQ(Folder(), GetParam().Files);

    // Outside a transaction a change reaches the file at once.
    Rename(1, "Now");
    expected[1] = "Now";
    EXPECT_EQ(Reread(), expected);
}

TEST_P(FileTransactionTest, ATableFirstReadInsideATransactionTakesPart) {
    const TFormat& f = GetParam();
    rows.reset();
    db->Close();
    db = f.Linked ? ws->OpenDatabase(home.file("links.mdb"), false, false, "")
                  : ws->OpenDatabase(home.file(f.Folder), false, false, f.Connect);
    ws->BeginTrans();
    rows = db->OpenRecordset(f.Table, dbOpenDynaset);
    Rename(0, Hostile);
    Add("Neu");
    ws->Rollback();
    ExpectUnchanged();
}

TEST_P(FileTransactionTest, NestedLevelsUndoTheirOwnChanges) {
    ws->BeginTrans();
    Rename(0, "Outer");
    const QList<QByteArray> afterOuter = Files();
    ws->BeginTrans();
    Rename(1, "Inner");
    Add("Deep");
    ws->Rollback();
    EXPECT_EQ(Files(), afterOuter);
    Rename(1, "Again");
    ws->CommitTrans();
    QStringList expected = originalNames;
    expected[0] = "Outer";
    expected[1] = "Again";
    EXPECT_EQ(Reread(), expected);
    EXPECT_EQ(Names(db), expected);
    EXPECT_EQ(Folder(), GetParam().Files);

    // A committed inner level belongs to the level around it, however deep.
    const QList<QByteArray> before = Files();
    ws->BeginTrans();
    ws->BeginTrans();
    ws->BeginTrans();
    Add("Gone");
    ws->CommitTrans();
    ws->CommitTrans();
    ws->Rollback();
    EXPECT_EQ(Files(), before);
    EXPECT_EQ(Names(db), expected);
    EXPECT_EQ(Folder(), GetParam().Files);
}

TEST_P(FileTransactionTest, FailedChangeLeavesTheTransactionUsable) {
    ws->BeginTrans();
    Rename(0, "First");
    // Text files refuse deletes; a dBase field refuses a number wider than itself.
    if (QString(GetParam().Folder) == "text") {
        rows->MoveLast();
        EXPECT_EQ(ErrorOf([&] { rows->Delete(); }), 3251);
    } else {
        rows->MoveLast();
        rows->Edit();
        rows->FieldByName("SALARY")->SetValue(Variant(1e12));
        EXPECT_EQ(ErrorOf([&] { rows->Update(); }), 3349);
        rows->CancelUpdate();
    }
    Rename(1, "Second");
    ws->Rollback();
    ExpectUnchanged();
}

// While a transaction holds copies of the files, the folder lists the same tables.
TEST_P(FileTransactionTest, CopiesAreNoTables) {
    const auto tables = [&] {
        QStringList names;
        const DatabasePtr fresh = engine->OpenDatabase(home.file(GetParam().Folder), false, true, GetParam().Connect);
        for (int i = 0; i < fresh->DbTableDefs()->Count(); ++i)
            names << fresh->DbTableDefs()->Item(i)->Name();
        return names;
    };
    const QStringList before = tables();
    ws->BeginTrans();
    Add("Neu");
    EXPECT_GT(Folder().size(), GetParam().Files.size());
    EXPECT_EQ(tables(), before);
    ws->Rollback();
    ExpectUnchanged();
}

TEST_P(FileTransactionTest, ClosingTheWorkspaceRollsBack) {
    ws->BeginTrans();
    Rename(0, "Lost");
    Add("Lost too");
    ws->Close();
    EXPECT_EQ(Files(), original);
    EXPECT_EQ(Folder(), GetParam().Files);
    EXPECT_EQ(ErrorOf([&] { ws->Rollback(); }), 3034);
}

// Two writers of one table's files: two links to it, or the opened folder and a link of another
// database, the second read inside the transaction. Whichever writer ends a level first, the files
// go back as they were when the level began.
TEST_P(FileTransactionTest, WritersOfOneTableShareItsCopies) {
    const TFormat& f = GetParam();
    const DatabasePtr other = f.Linked ? db : ws->CreateDatabase(home.file("other.mdb"), dbLangGeneral, dbVersion40);
    other->DbTableDefs()->Append(
        other->CreateTableDef("Second", 0, f.Table, QString(f.Connect) + "DATABASE=" + home.file(f.Folder)));
    const auto second = [&] { return other->OpenRecordset("Second", dbOpenDynaset); };

    ws->BeginTrans();
    Rename(0, "ByFirst");
    Rename(1, "BySecond", second());
    ws->Rollback();
    ExpectUnchanged();

    // The second writer's copy of an inner level serves the outer one once the inner commits.
    ws->BeginTrans();
    Rename(0, "Outer");
    ws->BeginTrans();
    Rename(1, "Inner", second());
    ws->CommitTrans();
    ws->Rollback();
    ExpectUnchanged();

    ws->BeginTrans();
    Rename(0, "One");
    Rename(1, "Two", second());
    ws->CommitTrans();
    QStringList expected = originalNames;
    expected[0] = "One";
    expected[1] = "Two";
    EXPECT_EQ(Reread(), expected);
    EXPECT_EQ(Folder(), f.Files);
}

INSTANTIATE_TEST_SUITE_P(Formats, FileTransactionTest, ::testing::ValuesIn(Formats), [](const auto& info) {
    return QStringLiteral("%1%2").arg(info.param.Folder, info.param.Linked ? "Linked" : "Opened").toStdString();
});

// Writers dropped with levels open: a file goes back once the last writer that changed it is
// gone, and no copy stays.
TEST(FileUndoTest, TheLastDroppedWriterPutsTheFileBack) {
    testsupport::TempHome home;
    isamtest::WritableFolders(home);
    jet::TEngineContext context;
    const QString folder = home.file("text");
    const auto writer = [&] {
        return std::make_unique<jet::TTextWriter>(context, folder, "orders#csv", jet::TConnect::Parse("Text;"));
    };
    const auto file = [&] {
        QFile in(folder + "/orders.csv");
        in.open(QIODevice::ReadOnly);
        return in.readAll();
    };
    const auto folderFiles = [&] { return QDir(folder).entryList(QDir::Files | QDir::Hidden); };

    // The writer left in the transaction rolls back what both changed.
    auto first = writer(), second = writer();
    first->BeginTrans(1);
    second->BeginTrans(1);
    first->Update(0, {int64_t(1), QString("One"), int64_t(10)});
    second->Update(1, {int64_t(2), QString("Two"), int64_t(20)});
    const QByteArray changed = file();
    first.reset();
    EXPECT_EQ(file(), changed);
    second->EndTrans(1, false);
    EXPECT_EQ(file(), isamtest::OrdersCsv);
    EXPECT_EQ(folderFiles(), QStringList{"orders.csv"});

    // The file goes back past every level, whichever writer changed it there.
    first = writer();
    first->BeginTrans(1);
    second->BeginTrans(1);
    first->Update(0, {int64_t(1), QString("Outer"), int64_t(10)});
    first->BeginTrans(2);
    second->BeginTrans(2);
    second->Append({{int64_t(4), QString("Inner"), int64_t(40)}});
    second.reset();
    EXPECT_NE(file(), isamtest::OrdersCsv);
    first.reset();
    EXPECT_EQ(file(), isamtest::OrdersCsv);
    EXPECT_EQ(folderFiles(), QStringList{"orders.csv"});
}
