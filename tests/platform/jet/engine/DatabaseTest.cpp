// Creating and opening databases: locale and format, passwords, files that are no database of
// ours, the Errors collection.
#include "tests/platform/jet/engine/EngineFixture.h"

#include "platform/jet/engine/Backends.h"

#include <QDir>
#include <QFile>
#include <unistd.h>

using namespace plat;
using namespace enginetest;

namespace {

using DatabaseTest = EngineTest;

}  // namespace

// Each case creates the file with one engine, closes it, then reads it with a new engine, so
// version and collating order come from the file itself. The expected order need not equal the
// LANGID: 0x0409 is 1033, but 0x0402 with code page 1251 expects 1049, and 0x0407 expects 1033
// too. Options of 0 take the engine's default format, 4.0 for engine 3.6 and 3.0 for engine 3.5.
TEST_F(DatabaseTest, CreateTakesLocaleAndFormat) {
    struct Case {
        const char* Engine;
        const char* Locale;
        int32_t Options;
        const char* Version;
        int32_t CollatingOrder;
    };
    const Case cases[] = {
        {"DAO.DBEngine.36", ";LANGID=0x0409;CP=1252;COUNTRY=0", dao::dbVersion40, "4.0", 1033},
        {"DAO.DBEngine.36", ";LANGID=0x0402;CP=1251;COUNTRY=0", dao::dbVersion30, "3.0", 1049},
        {"DAO.DBEngine.36", ";LANGID=0x0407;CP=1252;COUNTRY=0", 0, "4.0", 1033},
        {"DAO.DBEngine.35", ";LANGID=0x041D;CP=1252;COUNTRY=0", 0, "3.0", 1053},
        {"DAO.DBEngine.120", ";LANGID=0x0409;CP=1252;COUNTRY=0", dao::dbVersion120 | dao::dbEncrypt, "12.0", 1033},
    };
    // n names the files db1.mdb to db5.mdb, so no case creates over an earlier file, which would
    // fail with 3204.
    int n = 0;
    for (const Case& c : cases) {
        const QString file = Path(QString("db%1.mdb").arg(++n));
        CreateEngine(c.Engine)->CreateDatabase(file, c.Locale, c.Options)->Close();
        // A new engine reads what the file keeps.
        const dao::DatabasePtr db = CreateEngine(c.Engine)->OpenDatabase(file, false, false, "");
        EXPECT_EQ(db->Version(), c.Version) << c.Locale;
        EXPECT_EQ(db->CollatingOrder(), c.CollatingOrder) << c.Locale;
        EXPECT_TRUE(db->Updatable());
    }
}

TEST_F(DatabaseTest, CreateRefusesExistingFilesAndFormatsTheEngineLacks) {
    // An existing file, even one that is no database, is refused with 3204 and keeps its bytes.
    WriteFile(Path("there.mdb"), "keep me");
    EXPECT_EQ(FailureOf([&] { CreateDb("there.mdb"); }).Number, 3204);
    EXPECT_EQ(FileBytes(Path("there.mdb")), "keep me");
    // An engine of 3.6 makes no Access 12 file, one of 3.5 no Jet 4 file.
    EXPECT_EQ(FailureOf([&] { CreateDb("new.mdb", dao::dbLangGeneral, dao::dbVersion120); }).Number, 3001);
    EXPECT_EQ(
        FailureOf([&] {
            CreateEngine("DAO.DBEngine.35")->CreateDatabase(Path("new.mdb"), dao::dbLangGeneral, dao::dbVersion40);
        }).Number,
        3001);
    // A locale with a code page but no LANGID is refused with the same 3001 as an unsupported
    // format, and no refused call may leave new.mdb behind.
    EXPECT_EQ(FailureOf([&] { CreateDb("new.mdb", ";CP=1252"); }).Number, 3001);
    EXPECT_FALSE(QFile::exists(Path("new.mdb")));
    // A path through a folder that does not exist gives 3044.
    EXPECT_EQ(FailureOf([&] { CreateDb("no such folder/new.mdb"); }).Number, 3044);
}

TEST_F(DatabaseTest, AFolderThatCannotBeWrittenIsNamed) {
    const dao::DatabasePtr source = CreateDb("source.mdb");
    source->Close();
    QStringList folders{"/proc"};  // takes no file, whoever asks
    // Root can write into a folder whatever its mode bits, so the read-and-search-only folder is
    // tried only for other users; /proc is tried for everyone.
    if (geteuid() != 0) {
        ASSERT_TRUE(QDir().mkpath(Path("locked")));
        QFile::setPermissions(Path("locked"), QFile::ReadOwner | QFile::ExeOwner);
        folders << Path("locked");
    }
    for (const QString& folder : folders) {
        SCOPED_TRACE(folder.toStdString());
        // Creating and compacting both make a new file, and both must fail the same way: number
        // 3051, the folder's own path in the text, and no file left.
        const std::function<void()> makers[] = {
            [&] { engine->CreateDatabase(folder + "/new.mdb", dao::dbLangGeneral, dao::dbVersion40); },
            [&] { engine->CompactDatabase(Path("source.mdb"), folder + "/new.mdb"); },
        };
        for (const auto& make : makers) {
            const Failure failure = FailureOf(make);
            EXPECT_EQ(failure.Number, 3051);
            EXPECT_TRUE(failure.Text.contains("the folder '" + folder + "' cannot be written")) << failure.Text.toStdString();
            EXPECT_FALSE(QFile::exists(folder + "/new.mdb"));
        }
    }
}

TEST_F(DatabaseTest, RunningOutOfMemoryReadingASourceNamesIt) {
    // A source whose reading needs more memory than there is: when opened, or when a table is read.
    struct TGreedySource : jet::TExternalSource {
        QStringList TableNames() override { return {"Huge"}; }
        QStringList Files(const QString&) override { return {"/data/huge.txt"}; }
        std::unique_ptr<jet::TExternalTable> OpenTable(const QString&) override { throw std::bad_alloc(); }
    };
    jet::RegisterExternalBackend("Greedy", [](jet::TEngineContext&, const jet::TConnect& connect, const QString&)
                                               -> std::unique_ptr<jet::TExternalSource> {
        if (connect.Value("OPEN") == "fail")
            throw std::bad_alloc();
        return std::make_unique<TGreedySource>();
    });
    // Running out at opening must give 3035 naming the database path. Running out while reading a
    // table must give 3035 naming the file the source lists for that table, here /data/huge.txt.
    const Failure opening =
        FailureOf([&] { engine->OpenDatabase(Path("greedy.txt"), false, false, "Greedy;OPEN=fail"); });
    EXPECT_EQ(opening.Number, 3035);
    EXPECT_TRUE(opening.Text.contains(Path("greedy.txt"))) << opening.Text.toStdString();
    const dao::DatabasePtr greedy = engine->OpenDatabase(Path("greedy.txt"), false, false, "Greedy;");
    const Failure reading = FailureOf([&] { greedy->OpenRecordset("Huge", dao::dbOpenSnapshot); });
    EXPECT_EQ(reading.Number, 3035);
    EXPECT_TRUE(reading.Text.contains("/data/huge.txt")) << reading.Text.toStdString();
    const dao::DatabasePtr db = CreateDb();
    // Appending a table linked through the same backend must also fail with 3035.
    const Failure linking = FailureOf([&] {
        db->DbTableDefs()->Append(db->CreateTableDef("Linked", 0, "Huge", "Greedy;DATABASE=" + Path("greedy.txt")));
    });
    EXPECT_EQ(linking.Number, 3035);
    jet::RegisterExternalBackend("Greedy", {});
}

TEST_F(DatabaseTest, PasswordIsCheckedAndNeverKeptInTheClear) {
    CreateDb("secret.mdb", dao::dbLangGeneral + ";PWD=Sesame 42")->Close();
    // The file's bytes must not contain the password text.
    EXPECT_FALSE(FileBytes(Path("secret.mdb")).contains("Sesame"));
    // A missing, a wrong-case and an empty password each fail with 3031 and a text about the
    // password. Only the exact text opens the file, and Connect then returns the string as given.
    for (const char* connect : {"", ";PWD=sesame 42", ";PWD="}) {
        const Failure failure = FailureOf([&] { engine->OpenDatabase(Path("secret.mdb"), false, false, connect); });
        EXPECT_EQ(failure.Number, 3031) << connect;
        EXPECT_TRUE(failure.Text.contains("password")) << connect;
    }
    EXPECT_EQ(engine->OpenDatabase(Path("secret.mdb"), false, false, ";PWD=Sesame 42")->Connect(), ";PWD=Sesame 42");
    // A braced value may hold ";".
    CreateDb("braced.mdb", dao::dbLangGeneral + ";PWD={a;b}}c}")->Close();
    // Opening with the same braced text followed by a UID must succeed, which needs the value's
    // end to be found after the doubled } and before ;UID=admin.
    EXPECT_NO_THROW(engine->OpenDatabase(Path("braced.mdb"), false, false, ";PWD={a;b}}c};UID=admin"));
}

TEST_F(DatabaseTest, OnlyPasswordFailuresSpeakOfPasswords) {
    const dao::DatabasePtr db = CreateDb();
    db->Execute("CREATE TABLE [password] ([password] TEXT(5) NOT NULL)");
    // Five failures unrelated to passwords: a missing file, an unknown parameter, a Null in a NOT
    // NULL field, an unknown field and a syntax error. File, table, field and parameter names all
    // contain the word, yet no failure text may.
    const std::function<void()> failures[] = {
        [&] { engine->OpenDatabase(Path("password.mdb"), false, false, ""); },
        [&] { db->OpenRecordset("SELECT * FROM [password] WHERE [password] = [password2]"); },
        [&] { db->Execute("INSERT INTO [password] ([password]) VALUES (Null)"); },
        [&] { db->DbTableDefs()->Item("password")->TableFields()->Item("passwords"); },
        [&] { db->Execute("SELEC * FROM password"); },
    };
    for (const auto& call : failures) {
        const Failure failure = FailureOf(call);
        EXPECT_NE(failure.Number, 0);
        EXPECT_FALSE(failure.Text.contains("password")) << failure.Text.toStdString();
    }
}

TEST_F(DatabaseTest, FilesOfOtherKindsAreRefusedUntouched) {
    // Each fake header puts its marker text at byte offset 4 of a 2048-byte zero page. damaged.mdb
    // starts with SQLite's 16-byte header, terminating zero included, followed by 4080 filler
    // bytes.
    QByteArray jet(2048, '\0');
    jet.replace(4, 15, "Standard Jet DB");
    QByteArray ace(2048, '\0');
    ace.replace(4, 15, "Standard ACE DB");
    QByteArray damaged = QByteArray("SQLite format 3", 16) + QByteArray(4080, '\x5A');
    const std::pair<const char*, QByteArray> files[] = {
        {"jet.mdb", jet},  {"ace.accdb", ace},       {"garbage.mdb", QByteArray(5000, '\x7F')},
        {"empty.mdb", {}}, {"damaged.mdb", damaged},
    };
    // Every foreign or broken file is refused with 3343, with its path in the text, and is left
    // byte for byte as written.
    for (const auto& [name, bytes] : files) {
        WriteFile(Path(name), bytes);
        const Failure failure = FailureOf([&] { engine->OpenDatabase(Path(name), false, false, ""); });
        EXPECT_EQ(failure.Number, 3343) << name;
        EXPECT_TRUE(failure.Text.contains(Path(name))) << failure.Text.toStdString();
        EXPECT_EQ(FileBytes(Path(name)), bytes) << name;
    }
    EXPECT_TRUE(FailureOf([&] { engine->OpenDatabase(Path("jet.mdb"), false, false, ""); }).Text.contains("Microsoft"));
    // A file that does not exist gives 3024, not the 3343 of a foreign file.
    EXPECT_EQ(FailureOf([&] { engine->OpenDatabase(Path("missing.mdb"), false, false, ""); }).Number, 3024);
}

TEST_F(DatabaseTest, FailuresFillTheErrorsCollection) {
    const dao::DatabasePtr db = CreateDb();
    const Failure failure = FailureOf([&] { db->OpenRecordset("NoSuchTable"); });
    // One failure leaves exactly one record, matching the thrown number and text, with source
    // DAO.Database; ClearErrors empties the collection.
    const QList<dao::DaoErrorRecord> errors = engine->Errors();
    ASSERT_EQ(errors.size(), 1);
    EXPECT_EQ(errors[0].Number, failure.Number);
    EXPECT_EQ(errors[0].Description, failure.Text);
    EXPECT_EQ(errors[0].Source, "DAO.Database");
    engine->ClearErrors();
    EXPECT_TRUE(engine->Errors().isEmpty());
}

TEST_F(DatabaseTest, ReadOnlyAndExclusiveOpening) {
    const dao::DatabasePtr created = CreateDb();
    created->Execute("CREATE TABLE T (A LONG)");
    // The third argument opens read-only: the database and its table recordsets report not
    // updatable, and an INSERT fails with 3027.
    const dao::DatabasePtr readOnly = engine->OpenDatabase(Path("test.mdb"), false, true, "");
    EXPECT_FALSE(readOnly->Updatable());
    EXPECT_EQ(FailureOf([&] { readOnly->Execute("INSERT INTO T (A) VALUES (1)"); }).Number, 3027);
    EXPECT_FALSE(readOnly->OpenRecordset("T", dao::dbOpenTable)->Updatable());
    readOnly->Close();
    // After Close, the same object refuses further use with 3420.
    EXPECT_EQ(FailureOf([&] { readOnly->OpenRecordset("T"); }).Number, 3420);

    // Exclusive use needs the file to be free.
    EXPECT_EQ(FailureOf([&] { engine->OpenDatabase(Path("test.mdb"), true, false, ""); }).Number, 3045);
    // The exclusive open just before failed because created still held the file; only after this
    // Close can it succeed.
    created->Close();
    const dao::DatabasePtr exclusive = engine->OpenDatabase(Path("test.mdb"), true, false, "");
    // The second engine's call both opens and reads, so 3045 is expected whichever of the two
    // steps meets the exclusive lock.
    EXPECT_EQ(
        FailureOf([&] { CreateEngine()->OpenDatabase(Path("test.mdb"), false, false, "")->OpenRecordset("T"); }).Number,
        3045);
}

TEST_F(DatabaseTest, CompactCopiesWithNewSettings) {
    const dao::DatabasePtr db = CreateDb("old.mdb", dao::dbLangGeneral + ";PWD=old");
    db->Execute("CREATE TABLE T (A LONG)");
    db->Execute("INSERT INTO T (A) VALUES (7)");
    db->Close();
    // The source password goes last; a wrong one stops compacting with 3031.
    EXPECT_EQ(FailureOf([&] { engine->CompactDatabase(Path("old.mdb"), Path("new.mdb"), "", 0, "wrong"); }).Number,
              3031);
    // The copy gets a new locale, format 3.0 and password new, while old unlocks the source. The
    // checks that follow expect collating order 1049, version 3.0 and the row kept.
    engine->CompactDatabase(Path("old.mdb"), Path("new.mdb"), ";LANGID=0x0419;CP=1251;COUNTRY=0;PWD=new",
                            dao::dbVersion30, "old");
    const dao::DatabasePtr copy = engine->OpenDatabase(Path("new.mdb"), false, false, ";PWD=new");
    EXPECT_EQ(copy->CollatingOrder(), 1049);
    EXPECT_EQ(copy->Version(), "3.0");
    EXPECT_EQ(Column(copy->OpenRecordset("T"), "A"), QStringList{"7"});
    // Compacting onto the now existing new.mdb is refused with 3204, as creating over a file is.
    EXPECT_EQ(FailureOf([&] { engine->CompactDatabase(Path("old.mdb"), Path("new.mdb"), "", 0, "old"); }).Number, 3204);
}
