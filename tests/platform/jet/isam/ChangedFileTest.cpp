// Text and dBase tables whose files another program changes while the engine holds their rows:
// each open, Requery and statement reads a changed file again, and a write over another
// program's change is refused without touching the file, whether the folder is opened as a
// database or the table linked. The engine's own writes and rollbacks are no such change.
#include "platform/com/ClassRegistry.h"
#include "platform/jet/Dao.h"
#include "platform/jet/JetInstall.h"
#include "tests/platform/jet/isam/IsamTestSupport.h"
#include "tests/support/DaoChecks.h"
#include "tests/support/Printers.h"
#include "tests/support/TempHome.h"

#include <QDir>
#include <QFile>
#include <gtest/gtest.h>
#include <fcntl.h>
#include <sys/stat.h>

using namespace plat;
using namespace dao;
using isamtest::ErrorOf;
using testsupport::Column;

namespace {

struct TFormat {
    const char* Folder;
    const char* Connect;
    const char* Table;
    QStringList Files;
    const char* NameField;
    // Bytes of a name in the table's file and the same number of bytes naming it otherwise.
    QByteArray Name, SameSizeName;
    bool Linked;
};

const TFormat Formats[] = {
    {"text", "Text;", "orders#csv", {"orders.csv"}, "Name", "Bob", "Rob", false},
    {"text", "Text;", "orders#csv", {"orders.csv"}, "Name", "Bob", "Rob", true},
    {"dbase", "dBase 5.0;", "people", {"people.dbf", "people.dbt"}, "NAME", "O'Brien", "O'Bryen", false},
    {"dbase", "dBase 5.0;", "people", {"people.dbf", "people.dbt"}, "NAME", "O'Brien", "O'Bryen", true},
};

void PrintTo(const TFormat& format, std::ostream* os) {
    *os << format.Folder << (format.Linked ? " linked" : " opened");
}

class ChangedFileTest : public ::testing::TestWithParam<TFormat> {
protected:
    void SetUp() override {
        engine = isamtest::WritableFolders(home);
        ws = engine->DefaultWorkspace();
        const TFormat& f = GetParam();
        db = isamtest::OpenOrLink(ws, home, f.Folder, f.Connect, f.Table, f.Linked);
        rows = db->OpenRecordset(f.Table, dbOpenDynaset);
        names = Names(rows);
        // Another program: an engine of its own, with its own workspace.
        void* p = nullptr;
        OleCheck(CoCreateInstance(CLSIDFromProgID("DAO.DBEngine.36"), IID_DBEngine, &p));
        other = ComPtr<DBEngine>::Attach(static_cast<DBEngine*>(p));
    }

    QStringList Names(const RecordsetPtr& from) {
        from->MoveFirst();
        return Column(from, GetParam().NameField);
    }
    // The names as a statement of our database reads them.
    QStringList Selected() {
        return Names(db->OpenRecordset(QStringLiteral("SELECT * FROM [%1]").arg(GetParam().Table), dbOpenSnapshot));
    }

    void Rename(const RecordsetPtr& in, int row, const QString& name) {
        in->MoveFirst();
        in->Move(row);
        in->Edit();
        in->FieldByName(GetParam().NameField)->SetValue(Variant(name));
        in->Update();
    }
    void Add(const RecordsetPtr& in, const QString& name) {
        in->AddNew();
        in->FieldByName(GetParam().NameField)->SetValue(Variant(name));
        in->Update();
    }
    // Another program renames a row or adds one (row -1).
    void TheyChange(int row, const QString& name) {
        const DatabasePtr theirs = other->OpenDatabase(home.file(GetParam().Folder), false, false, GetParam().Connect);
        const RecordsetPtr table = theirs->OpenRecordset(GetParam().Table, dbOpenDynaset);
        row >= 0 ? Rename(table, row, name) : Add(table, name);
    }

    QList<QByteArray> Files() const {
        QList<QByteArray> files;
        for (const QString& name : GetParam().Files)
            files << isamtest::FileBytes(home.file(QString(GetParam().Folder) + '/' + name));
        return files;
    }

    testsupport::TempHome home;
    ComPtr<DBEngine> engine, other;
    WorkspacePtr ws;
    DatabasePtr db;
    RecordsetPtr rows;
    QStringList names;
};

}  // namespace

TEST_P(ChangedFileTest, EachOpenRequeryAndStatementReadsAChangedFileAgain) {
    TheyChange(-1, "Added");
    names << "Added";
    const TFormat& f = GetParam();
    const std::pair<const char*, std::function<QStringList()>> uses[] = {
        {"New recordset", [&] { return Names(db->OpenRecordset(f.Table, dbOpenDynaset)); }},
        {"Requery", [&] {
             rows->Requery();
             return Names(rows);
         }},
        {"Statement", [&] { return Selected(); }},
        {"Saved query", [&] {
             if (!f.Linked)
                 return Selected();  // a folder opened as a database keeps no queries
             db->CreateQueryDef("AllRows", QStringLiteral("SELECT * FROM [%1]").arg(f.Table));
             return Names(db->OpenRecordset("AllRows", dbOpenSnapshot));
         }},
    };
    for (const auto& [use, read] : uses) {
        names[0] = use;  // as long as a dBase name may be
        TheyChange(0, names[0]);
        EXPECT_EQ(read(), names) << use;
    }
}

TEST_P(ChangedFileTest, AWriteOverAnotherProgramsChangeIsRefused) {
    TheyChange(1, "Theirs");
    const QList<QByteArray> theirs = Files();
    rows->MoveFirst();
    rows->Edit();
    rows->FieldByName(GetParam().NameField)->SetValue(Variant("Mine"));
    const testsupport::Failure refused = testsupport::FailureOf([&] { rows->Update(); });
    EXPECT_EQ(refused.Number, 3197);
    EXPECT_TRUE(refused.Text.contains(GetParam().Files.first())) << refused.Text.toStdString();
    rows->CancelUpdate();
    rows->AddNew();
    rows->FieldByName(GetParam().NameField)->SetValue(Variant("Mine too"));
    EXPECT_EQ(ErrorOf([&] { rows->Update(); }), 3197);
    if (QString(GetParam().Folder) == "dbase") {
        rows->MoveFirst();
        EXPECT_EQ(ErrorOf([&] { rows->Delete(); }), 3197);
    }
    EXPECT_EQ(Files(), theirs);

    // Requeried, the recordset writes through the file as it is now: both changes stay.
    rows->Requery();
    Rename(rows, 0, "Mine");
    names[0] = "Mine";
    names[1] = "Theirs";
    EXPECT_EQ(Names(rows), names);
    EXPECT_EQ(Names(other->OpenDatabase(home.file(GetParam().Folder), false, true, GetParam().Connect)
                        ->OpenRecordset(GetParam().Table, dbOpenSnapshot)),
              names);
}

// A recordset open while its table is read again keeps its rows: it reads them from the new copy,
// but writes through the copy it read before only after a Requery.
TEST_P(ChangedFileTest, ARecordsetOpenWhileItsTableIsReadAgainKeepsBrowsing) {
    rows->MoveFirst();
    rows->MoveNext();
    TheyChange(1, "Theirs");
    names[1] = "Theirs";
    EXPECT_EQ(Selected(), names);
    EXPECT_EQ(VarToStr(rows->FieldByName(GetParam().NameField)->Value()), "Theirs");
    EXPECT_EQ(Names(rows), names);
    rows->MoveFirst();
    rows->Edit();
    rows->FieldByName(GetParam().NameField)->SetValue(Variant("Mine"));
    EXPECT_EQ(ErrorOf([&] { rows->Update(); }), 3197);
    rows->CancelUpdate();
    rows->Requery();
    Rename(rows, 0, "Mine");
    names[0] = "Mine";
    EXPECT_EQ(Selected(), names);
}

TEST_P(ChangedFileTest, OwnWritesAndRollbacksAreNoOtherProgramsChange) {
    const RecordsetPtr second = db->OpenRecordset(GetParam().Table, dbOpenDynaset);
    Rename(rows, 0, "A");
    Rename(second, 1, "B");
    Rename(rows, 0, "C");
    Add(rows, "New");

    // Levels rolled back put the files back as the engine's copy is again.
    ws->BeginTrans();
    Rename(rows, 0, "D");
    ws->BeginTrans();
    Rename(second, 1, "E");
    ws->CommitTrans();
    ws->BeginTrans();
    Rename(rows, 1, "F");
    ws->Rollback();
    Rename(rows, 1, "G");
    ws->Rollback();
    Rename(second, 0, "H");
    names[0] = "H";
    names[1] = "B";
    names << "New";
    EXPECT_EQ(Selected(), names);
    EXPECT_EQ(Names(rows), names);

    // A level rolled back that changed nothing puts back nothing: another program's change made
    // meanwhile still counts.
    ws->BeginTrans();
    TheyChange(1, "Theirs");
    ws->Rollback();
    EXPECT_EQ(ErrorOf([&] { Rename(rows, 0, "Mine"); }), 3197);
}

TEST_P(ChangedFileTest, ASameSizeChangeWithinTheSameSecondIsSeen) {
    const QString file = home.file(QString(GetParam().Folder) + '/' + GetParam().Files.first());
    struct stat before {};
    ASSERT_EQ(::stat(QFile::encodeName(file).constData(), &before), 0);
    // Written in place, same size, and its modification time set back to what it was.
    QByteArray bytes = isamtest::FileBytes(file);
    ASSERT_EQ(bytes.count(GetParam().Name), 1);
    bytes.replace(GetParam().Name, GetParam().SameSizeName);
    QFile out(file);
    ASSERT_TRUE(out.open(QIODevice::ReadWrite));
    out.write(bytes);
    out.close();
    const timespec times[2] = {before.st_atim, before.st_mtim};
    ASSERT_EQ(::utimensat(AT_FDCWD, QFile::encodeName(file).constData(), times, 0), 0);

    const QStringList seen = Selected();
    EXPECT_EQ(seen.filter(QString::fromLatin1(GetParam().SameSizeName)).size(), 1) << seen.join('|').toStdString();
    rows->MoveFirst();
    rows->Edit();
    rows->FieldByName(GetParam().NameField)->SetValue(Variant("Mine"));
    EXPECT_EQ(ErrorOf([&] { rows->Update(); }), 3197);
    EXPECT_EQ(isamtest::FileBytes(file), bytes);
}

INSTANTIATE_TEST_SUITE_P(Formats, ChangedFileTest, ::testing::ValuesIn(Formats), [](const auto& info) {
    return QStringLiteral("%1%2").arg(info.param.Folder, info.param.Linked ? "Linked" : "Opened").toStdString();
});

// A text table's layout is part of what was read: a schema.ini written since is read with it.
TEST(ChangedFileLayout, ASchemaIniWrittenSinceIsRead) {
    testsupport::TempHome home;
    const auto engine = isamtest::WritableFolders(home);
    const DatabasePtr db = engine->OpenDatabase(home.file("text"), false, false, "Text;");
    const auto names = [&] {
        QStringList names;
        const RecordsetPtr rows = db->OpenRecordset("orders#csv", dbOpenSnapshot);
        for (int i = 0; i < rows->RecordFields()->Count(); ++i)
            names << rows->RecordFields()->Item(i)->Name();
        return names;
    };
    EXPECT_EQ(names(), QStringList({"ID", "Name", "Amount"}));
    QFile schema(home.file("text/schema.ini"));
    ASSERT_TRUE(schema.open(QIODevice::WriteOnly));
    schema.write("[orders.csv]\r\nColNameHeader=True\r\nCol1=ID Long\r\nCol2=Who Text\r\nCol3=Amount Long\r\n");
    schema.close();
    EXPECT_EQ(names(), QStringList({"ID", "Who", "Amount"}));
}

// Read-only formats are read again too: a linked HTML table shows the file as it is now.
TEST(ChangedFileReadOnly, ALinkedHtmlTableIsReadAgain) {
    testsupport::TempHome home;
    const auto engine = isamtest::WritableFolders(home);
    const auto write = [&](const QString& city) {
        QFile out(home.file("cities.html"));
        out.open(QIODevice::WriteOnly);
        out.write(QStringLiteral("<html><body><table><tr><th>City</th></tr><tr><td>%1</td></tr></table></body></html>")
                      .arg(city)
                      .toUtf8());
    };
    write("Oslo");
    const DatabasePtr db = engine->CreateDatabase(home.file("links.mdb"), dbLangGeneral, dbVersion40);
    db->DbTableDefs()->Append(db->CreateTableDef("Cities", 0, "Table1", "HTML Import;DATABASE=" + home.file("cities.html")));
    EXPECT_EQ(Column(db->OpenRecordset("Cities", dbOpenSnapshot), "City"), QStringList{"Oslo"});
    write("Bergen");
    EXPECT_EQ(Column(db->OpenRecordset("Cities", dbOpenSnapshot), "City"), QStringList{"Bergen"});
}
