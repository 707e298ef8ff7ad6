// Linked tables: Access sources read and written through the link, links refreshed and
// renamed, outside sources through a backend, and the errors when a source is out of reach.
#include "platform/jet/engine/Backends.h"
#include "platform/files/Folders.h"
#include "tests/platform/jet/engine/EngineFixture.h"

#include <QDir>
#include <QFile>

using namespace plat;
using namespace enginetest;
using namespace dao;

namespace {

// Fixture for the link tests. It builds source1.mdb with no password and source2.mdb with password
// "pw". Each holds a Contacts table with one row whose Name is the file's own name, so a read
// shows which source a link reached. It then creates the database db, which the tests later reopen
// as test.mdb.
class LinkTest : public EngineTest {
protected:
    void SetUp() override {
        EngineTest::SetUp();
        for (const char* name : {"source1.mdb", "source2.mdb"}) {
            const DatabasePtr source =
                CreateDb(name, dbLangGeneral + (QString(name) == "source2.mdb" ? ";PWD=pw" : ""));
            source->Execute("CREATE TABLE Contacts (ID COUNTER PRIMARY KEY, [Name] TEXT(20))");
            source->Execute(QString("INSERT INTO Contacts ([Name]) VALUES ('%1')").arg(name));
            // The sources are closed before any link is made, so each link has to open its file by
            // itself.
            source->Close();
        }
        db = CreateDb();
    }

    // Makes the linked TableDef from a local name, a source table and a connect text, then appends
    // it. The append is what reaches the source, so a source out of reach makes this helper throw
    // and leaves no table behind.
    TableDefPtr link(const QString& name, const QString& source, const QString& connect) {
        const TableDefPtr table = db->CreateTableDef(name, 0, source, connect);
        db->DbTableDefs()->Append(table);
        return table;
    }

    DatabasePtr db;
};

// A source of one table "Items" with two columns; counts how often the table is read.
class TFakeSource : public jet::TExternalSource {
public:
    // Shared by every instance, and each OpenTable call adds one. Tests set it to 0 before they
    // count reads.
    static inline int Reads = 0;
    QStringList TableNames() override { return {"Items"}; }
    // Each call returns a new reader that starts at row 0, so every read of the table sees all
    // three rows again.
    std::unique_ptr<jet::TExternalTable> OpenTable(const QString& name) override {
        ++Reads;
        struct Rows : jet::TExternalTable {
            int next = 0;
            // Code is a text column of size 10 with its type left at the default, and Count is
            // dbLong.
            QList<jet::TFieldDesc> Columns() const override {
                jet::TFieldDesc code, count;
                code.Name = "Code";
                code.Size = 10;
                count.Name = "Count";
                count.Type = dbLong;
                return {code, count};
            }
            // Gives ("item0", 0), ("item1", 10) and ("item2", 20), then returns false on the
            // fourth call.
            bool Next(jet::TRow& row) override {
                if (next == 3)
                    return false;
                row = {QString("item%1").arg(next), int64_t(next * 10)};
                ++next;
                return true;
            }
        };
        EXPECT_EQ(name, "Items");
        return std::make_unique<Rows>();
    }
};

}  // namespace

TEST_F(LinkTest, AccessTablesAreReadAndWrittenThroughTheLink) {
    const TableDefPtr linked = link("People", "Contacts", ";DATABASE=" + Path("source1.mdb"));
    // The link is stored as an attached table, and its source table keeps its own name, Contacts.
    EXPECT_EQ(linked->Attributes() & dbAttachedTable, dbAttachedTable);
    EXPECT_EQ(linked->SourceTableName(), "Contacts");
    // A linked table reports -1 as its record count, while the field sizes still come from the
    // source (Name is 20).
    EXPECT_EQ(linked->RecordCount(), -1);
    EXPECT_EQ(linked->TableFields()->Item("Name")->Size(), 20);
    // Fields can't be appended through a link, which fails with 3057.
    EXPECT_EQ(FailureOf([&] { linked->TableFields()->Append(linked->CreateField("X", dbLong)); }).Number, 3057);

    const RecordsetPtr rs = db->OpenRecordset("People", dbOpenTable);
    // Asking for a table-type recordset on a link gives a dynaset.
    EXPECT_EQ(rs->Type(), dbOpenDynaset);
    rs->AddNew();
    rs->FieldByName("Name")->SetValue(Variant("added"));
    rs->Update();
    // Ordered by ID, the source's first row comes before the new one, which shows the row was
    // written into source1.mdb.
    EXPECT_EQ(Column(db->OpenRecordset("SELECT [Name] FROM People ORDER BY ID"), "Name"),
              QStringList({"source1.mdb", "added"}));
    // Opening the source file directly confirms it now holds 2 rows.
    const DatabasePtr source = CreateEngine()->OpenDatabase(Path("source1.mdb"), false, false, "");
    EXPECT_EQ(source->DbTableDefs()->Item("Contacts")->RecordCount(), 2);

    // The link outlives the database being closed.
    db->Close();
    // A fresh engine opens the file again, so nothing is served from memory.
    const DatabasePtr reopened = CreateEngine()->OpenDatabase(Path("test.mdb"), false, false, "");
    EXPECT_EQ(Column(reopened->OpenRecordset("People"), "Name"), QStringList({"source1.mdb", "added"}));
    EXPECT_EQ(reopened->DbTableDefs()->Item("People")->Connect(), ";DATABASE=" + Path("source1.mdb"));
}

TEST_F(LinkTest, RefreshLinkRenameAndDelete) {
    const TableDefPtr linked = link("People", "Contacts", ";DATABASE=" + Path("source1.mdb"));
    // The connect text is changed to the passworded source with a wrong password, and it takes
    // effect only when RefreshLink succeeds.
    linked->SetConnect(";DATABASE=" + Path("source2.mdb") + ";PWD=wrong");
    EXPECT_EQ(FailureOf([&] { linked->RefreshLink(); }).Number, 3031);
    // A failed refresh leaves the link as it was.
    EXPECT_EQ(Column(db->OpenRecordset("People"), "Name"), QStringList{"source1.mdb"});
    linked->SetConnect(";DATABASE=" + Path("source2.mdb") + ";PWD=pw");
    // With the right password the refresh goes through, and the link now reads source2.mdb's row.
    linked->RefreshLink();
    EXPECT_EQ(Column(db->OpenRecordset("People"), "Name"), QStringList{"source2.mdb"});

    // After the rename only the new name is known, and SQL can use it at once.
    linked->SetName("Folks");
    EXPECT_FALSE(db->DbTableDefs()->Contains("People"));
    EXPECT_EQ(Column(db->OpenRecordset("SELECT * FROM Folks"), "Name"), QStringList{"source2.mdb"});
    // Deleting the link removes only the local entry, and opening it afterwards fails with 3078.
    db->DbTableDefs()->Delete("Folks");
    EXPECT_FALSE(db->DbTableDefs()->Contains("Folks"));
    EXPECT_EQ(FailureOf([&] { db->OpenRecordset("Folks"); }).Number, 3078);
    // The source keeps its table.
    EXPECT_EQ(CreateEngine()
                  ->OpenDatabase(Path("source2.mdb"), false, false, ";PWD=pw")
                  ->DbTableDefs()
                  ->Item("Contacts")
                  ->RecordCount(),
              1);
}

TEST_F(LinkTest, SourcesOutOfReachAreRefused) {
    struct Case {
        const char* What;
        QString Source;
        QString Connect;
        int32_t Number;
    };
    // Each case pairs a connect text with the number its refusal must carry. A Quattro Pro text
    // fails with 3170 because no backend is registered at this point, and an ODBC text fails with
    // 3151.
    const Case cases[] = {
        {"missing file", "Contacts", ";DATABASE=" + Path("nowhere.mdb"), 3024},
        {"missing table", "Nobody", ";DATABASE=" + Path("source1.mdb"), 3011},
        {"no password", "Contacts", ";DATABASE=" + Path("source2.mdb"), 3031},
        {"ISAM format", "Sheet1$", "Quattro Pro;DATABASE=" + Path("book.wq1"), 3170},
        {"ODBC source", "dbo.Contacts", "ODBC;DSN=Sales;UID=sa;PWD=pw", 3151},
    };
    for (const Case& c : cases) {
        const Failure failure = FailureOf([&] { link("Linked", c.Source, c.Connect); });
        EXPECT_EQ(failure.Number, c.Number) << c.What;
        // A refused link must not stay half-appended under its name.
        EXPECT_FALSE(db->DbTableDefs()->Contains("Linked")) << c.What;
    }
    // A link whose source went away fails when it is used, not when the database opens.
    link("People", "Contacts", ";DATABASE=" + Path("source1.mdb"));
    db->Close();
    // The source file is removed while no connection holds it, so the next open finds the link's
    // target missing.
    QFile::remove(Path("source1.mdb"));
    const DatabasePtr reopened = CreateEngine()->OpenDatabase(Path("test.mdb"), false, false, "");
    // The catalogue still lists the link, and only opening it reaches for the file and fails with
    // 3024.
    EXPECT_TRUE(reopened->DbTableDefs()->Contains("People"));
    EXPECT_EQ(FailureOf([&] { reopened->OpenRecordset("People"); }).Number, 3024);
}

TEST_F(LinkTest, OutsideSourcesPlugInThroughABackend) {
    // Before any backend is registered, opening with a Quattro Pro connect text fails with 3170.
    EXPECT_EQ(FailureOf([&] { engine->OpenDatabase(Path("folder"), false, false, "Quattro Pro;"); }).Number, 3170);
    jet::RegisterExternalBackend("quattro pro",
                                 [](jet::TEngineContext&, const jet::TConnect& connect, const QString& database) {
                                     // connect.Type keeps the spelling of the connect text, not
                                     // the spelling used at registration.
                                     EXPECT_EQ(connect.Type, "Quattro Pro");
                                     EXPECT_FALSE(database.isEmpty());
                                     return std::make_unique<TFakeSource>();
                                 });
    TFakeSource::Reads = 0;
    // The folder opened through the backend acts as a database that can't be updated.
    const DatabasePtr text = engine->OpenDatabase(Path("folder"), false, false, "Quattro Pro;HDR=Yes");
    EXPECT_FALSE(text->Updatable());
    EXPECT_TRUE(text->DbTableDefs()->Contains("Items"));
    EXPECT_EQ(TFakeSource::Reads, 0);  // a source's tables are read when first used
    // [Count] > 5 drops item0 (0) and keeps item1 (10) and item2 (20). This is the first read, so
    // Reads becomes 1.
    EXPECT_EQ(Column(text->OpenRecordset("SELECT * FROM Items WHERE [Count] > 5"), "Code"),
              QStringList({"item1", "item2"}));
    // Asking for the field count uses the table already loaded and does not read it again.
    EXPECT_EQ(text->DbTableDefs()->Item("Items")->TableFields()->Count(), 2);
    // Read inside a transaction that is rolled back, the table is read again when next used.
    const DatabasePtr again = engine->OpenDatabase(Path("folder"), false, false, "Quattro Pro;HDR=Yes");
    engine->DefaultWorkspace()->BeginTrans();
    EXPECT_EQ(Column(again->OpenRecordset("Items"), "Code"), QStringList({"item0", "item1", "item2"}));
    engine->DefaultWorkspace()->Rollback();
    EXPECT_EQ(Column(again->OpenRecordset("Items"), "Count"), QStringList({"0", "10", "20"}));
    EXPECT_EQ(TFakeSource::Reads, 3);

    // A link from db to the backend gets its field types from the source, so Count arrives as
    // dbLong.
    const TableDefPtr linked = link("Stock", "Items", "Quattro Pro;DATABASE=" + Path("folder"));
    EXPECT_EQ(linked->TableFields()->Item("Count")->Type(), dbLong);
    const RecordsetPtr rs = db->OpenRecordset("Stock");
    EXPECT_FALSE(rs->Updatable());
    EXPECT_EQ(Column(rs, "Count"), QStringList({"0", "10", "20"}));
    // An empty function removes the backend, and opening with that type fails with 3170 again.
    jet::RegisterExternalBackend("Quattro Pro", {});
    EXPECT_EQ(FailureOf([&] { engine->OpenDatabase(Path("folder"), false, false, "Quattro Pro;"); }).Number, 3170);
}

TEST_F(LinkTest, OutsideSourcesAreLoadedWhenFirstUsed) {
    // Static so the capture-free lambda can count how often a source object is made.
    static int opened = 0;
    jet::RegisterExternalBackend("Quattro Pro", [](jet::TEngineContext&, const jet::TConnect&, const QString&) {
        ++opened;
        return std::make_unique<TFakeSource>();
    });
    TFakeSource::Reads = 0;
    link("Stock", "Items", "Quattro Pro;DATABASE=" + Path("folder"));
    // Other letter case and a trailing ";" still name the same source as the link above.
    link("Stock2", "Items", "quattro pro;database=" + Path("folder") + ";");
    EXPECT_EQ(opened, 1);  // links to one source share it, however their texts spell it
    db->CreateQueryDef("Busy", "SELECT Code FROM Stock WHERE [Count] > 5");
    db->Execute("CREATE TABLE Stockroom (Code TEXT(10))");
    db->Close();
    // One source object is shared, but each of the two links reads the table once when it is
    // appended, which gives 2.
    EXPECT_EQ(TFakeSource::Reads, 2);  // read once when linked

    // Opening the database, listing its tables and reading their catalogue entries leaves the
    // source alone; so does a statement that names only a table whose name holds the link's.
    db = CreateEngine()->OpenDatabase(Path("test.mdb"), false, false, "");
    const TableDefPtr stock = db->DbTableDefs()->Item("Stock");
    EXPECT_EQ(stock->Attributes() & dbAttachedTable, dbAttachedTable);
    EXPECT_EQ(stock->SourceTableName(), "Items");
    // Stockroom contains "Stock" at the start of its name, but a statement naming only Stockroom
    // must not load the link.
    EXPECT_TRUE(db->OpenRecordset("SELECT * FROM Stockroom")->Eof());
    EXPECT_EQ(TFakeSource::Reads, 2);
    // A saved query that reads the link loads it; later uses read the loaded copy.
    EXPECT_EQ(Column(db->OpenRecordset("Busy"), "Code"), QStringList({"item1", "item2"}));
    EXPECT_EQ(Column(db->OpenRecordset("Stock"), "Count"), QStringList({"0", "10", "20"}));
    EXPECT_EQ(stock->TableFields()->Count(), 2);
    EXPECT_EQ(TFakeSource::Reads, 3);

    // Loaded inside a transaction that is rolled back, the table is still there afterwards.
    const ComPtr<DBEngine> other = CreateEngine();
    db = other->OpenDatabase(Path("test.mdb"), false, false, "");
    other->DefaultWorkspace()->BeginTrans();
    EXPECT_EQ(Column(db->OpenRecordset("Stock"), "Code"), QStringList({"item0", "item1", "item2"}));
    other->DefaultWorkspace()->Rollback();
    // The rollback must not throw away a loaded outside table, so it still reads the same three
    // rows.
    EXPECT_EQ(Column(db->OpenRecordset("Stock"), "Code"), QStringList({"item0", "item1", "item2"}));
    EXPECT_EQ(db->DbTableDefs()->Item("Stock")->TableFields()->Count(), 2);

    // A source out of reach: the table is listed, and it fails when it is read.
    jet::RegisterExternalBackend("Quattro Pro", {});
    db = CreateEngine()->OpenDatabase(Path("test.mdb"), false, false, "");
    EXPECT_TRUE(db->DbTableDefs()->Contains("Stock"));
    // With the backend gone the link is still listed, but it has no fields.
    EXPECT_EQ(db->DbTableDefs()->Item("Stock")->TableFields()->Count(), 0);
    EXPECT_EQ(FailureOf([&] { db->OpenRecordset("Stock"); }).Number, 3170);
    // A bracketed name in SQL is treated the same as the bare table name.
    EXPECT_EQ(FailureOf([&] { db->OpenRecordset("SELECT * FROM [Stock]"); }).Number, 3170);
    // A statement that only speaks of it (in a text, a longer name) does not need it.
    EXPECT_TRUE(db->OpenRecordset("SELECT * FROM Stockroom WHERE Code = 'Stock' OR Code = 'from Stock'")->Eof());
}

// A source table whose reading fails half-way leaves nothing behind: each use fails alike.
TEST_F(LinkTest, ATableWhoseReadingFailsLeavesNothingBehind) {
    struct TBrokenSource : jet::TExternalSource {
        QStringList TableNames() override { return {"Items"}; }
        std::unique_ptr<jet::TExternalTable> OpenTable(const QString&) override {
            struct Rows : jet::TExternalTable {
                int next = 0;
                QList<jet::TFieldDesc> Columns() const override {
                    jet::TFieldDesc code;
                    code.Name = "Code";
                    code.Size = 10;
                    return {code};
                }
                bool Next(jet::TRow& row) override {
                    // next++ compares the old value, so rows item1 to item250 come back and the
                    // 251st call throws 3146.
                    if (next++ == 250)
                        throw EDaoError(3146, "ODBC--call failed.");
                    row = {QString("item%1").arg(next)};
                    return true;
                }
            };
            return std::make_unique<Rows>();
        }
    };
    jet::RegisterExternalBackend("Quattro Pro", [](jet::TEngineContext&, const jet::TConnect&, const QString&) {
        return std::make_unique<TBrokenSource>();
    });
    const DatabasePtr broken = engine->OpenDatabase(Path("folder"), false, false, "Quattro Pro;");
    // Two attempts give the same error each time, which shows no partial table was cached by the
    // first failure.
    for (int attempt = 0; attempt < 2; ++attempt) {
        EXPECT_EQ(FailureOf([&] { broken->OpenRecordset("Items"); }).Number, 3146) << attempt;
        EXPECT_EQ(FailureOf([&] { broken->DbTableDefs()->Item("Items")->RecordCount(); }).Number, 3146) << attempt;
    }
    // Removes the backend again after the test.
    jet::RegisterExternalBackend("Quattro Pro", {});
}

TEST_F(LinkTest, PasswordsOfLinksAreKeptInTheLoginStore) {
    const QString password = "Pa55;w}rd";
    // Braces quote the value so its ";" does not end the item, and "}}" inside them stands for one
    // "}". The TConnect::Item check at the end of this file shows the same rule.
    const DatabasePtr source = CreateDb("guarded.mdb", dbLangGeneral + QString(";PWD={Pa55;w}}rd}"));
    source->Execute("CREATE TABLE Notes (A LONG)");
    source->Execute("INSERT INTO Notes VALUES (1)");
    source->Close();
    const QString kept = ";DATABASE=" + Path("guarded.mdb") + ";";
    // The returned Connect drops the PWD item but keeps the ";" in front of it.
    EXPECT_EQ(link("Guarded", "Notes", kept + "PWD={Pa55;w}}rd}")->Connect(), kept);
    db->Close();
    // Every file whose name starts with test.mdb is searched, and none may contain the password in
    // plain text.
    for (const QString& name : QDir(home.file("")).entryList({"test.mdb*"}, QDir::Files)) {
        QFile file(Path(name));
        ASSERT_TRUE(file.open(QIODevice::ReadOnly));
        EXPECT_FALSE(file.readAll().contains("Pa55")) << name.toStdString();
    }

    // Opened again, the link reads its source with the stored password.
    db = CreateEngine()->OpenDatabase(Path("test.mdb"), false, false, "");
    EXPECT_EQ(db->DbTableDefs()->Item("Guarded")->Connect(), kept);
    EXPECT_FALSE(db->OpenRecordset("Guarded")->Eof());

    // Without the store (another user, another machine) the source asks for its password;
    // RefreshLink with the password stores it again.
    db->Close();
    // Removing this file takes away the stored password, which the 3031 on the next open bears
    // out.
    ASSERT_TRUE(QFile::remove(GetWindowsDirectory() + "/vantorx"));
    db = CreateEngine()->OpenDatabase(Path("test.mdb"), false, false, "");
    EXPECT_EQ(FailureOf([&] { db->OpenRecordset("Guarded"); }).Number, 3031);
    const TableDefPtr guarded = db->DbTableDefs()->Item("Guarded");
    // The first four characters ("Pa55") are the wrong password, so the refresh fails and stores
    // nothing.
    guarded->SetConnect(kept + "PWD=" + password.left(4));
    EXPECT_EQ(FailureOf([&] { guarded->RefreshLink(); }).Number, 3031);
    guarded->SetConnect(kept + "PWD={Pa55;w}}rd}");
    guarded->RefreshLink();
    // A successful refresh stores the password and again leaves Connect without it, so the next
    // reopen can read the source.
    EXPECT_EQ(guarded->Connect(), kept);
    db->Close();
    db = CreateEngine()->OpenDatabase(Path("test.mdb"), false, false, "");
    EXPECT_FALSE(db->OpenRecordset("Guarded")->Eof());
}

// A second engine on the same file adds a link, a table and a query. The first connection must see
// all three without reopening.
TEST_F(LinkTest, WhatAnotherConnectionMakesIsSeen) {
    EXPECT_FALSE(db->DbTableDefs()->Contains("People"));
    EXPECT_FALSE(db->DbQueryDefs()->Contains("Recent"));
    const DatabasePtr other = CreateEngine()->OpenDatabase(Path("test.mdb"), false, false, "");
    other->DbTableDefs()->Append(other->CreateTableDef("People", 0, "Contacts", ";DATABASE=" + Path("source1.mdb")));
    other->Execute("CREATE TABLE Fresh (A LONG)");
    other->CreateQueryDef("Recent", "SELECT * FROM Fresh");
    EXPECT_TRUE(db->DbQueryDefs()->Contains("Recent"));
    EXPECT_TRUE(db->DbTableDefs()->Contains("Fresh"));
    EXPECT_EQ(db->DbTableDefs()->Item("People")->Attributes() & dbAttachedTable, dbAttachedTable);
    EXPECT_EQ(Column(db->OpenRecordset("People"), "Name"), QStringList{"source1.mdb"});
}

TEST(ConnectText, PasswordItemsLeaveTheRestAsItStands) {
    // Keys match regardless of case, as the "pwd" and "Password" cases show.
    const QStringList keys = {"PWD", "PASSWORD"};
    // A braced value such as "{a;b}}c}" is removed whole. "DSN={PWD=y}" stays because that PWD
    // sits inside a value. "b.mdb", which has no "=", is left alone. When the last item is
    // removed, the ";" before it stays.
    const std::pair<QString, QString> cases[] = {
        {"ODBC;DSN=S;UID=u;PWD=p;Integrated Security=false;", "ODBC;DSN=S;UID=u;Integrated Security=false;"},
        {"ODBC;DSN=S;UID=u;PWD=p", "ODBC;DSN=S;UID=u;"},
        {"ODBC;pwd={a;b}}c};DSN=S", "ODBC;DSN=S"},
        {"ODBC;Password=x;DSN={PWD=y};PWD=z;", "ODBC;DSN={PWD=y};"},
        {";DATABASE=C:\\a;b.mdb;PWD=p;", ";DATABASE=C:\\a;b.mdb;"},
        {"Text;HDR=Yes;", "Text;HDR=Yes;"},
        {"ODBC;PWD", "ODBC;PWD"},  // no "=": not an item
    };
    for (const auto& [text, kept] : cases)
        EXPECT_EQ(jet::TConnect::WithoutKeys(text, keys), kept) << text.toStdString();
    EXPECT_EQ(jet::TConnect::Item("PWD", "a;b}c"), "PWD={a;b}}c}");
    // A value made by Item and read back by Parse comes out unchanged, keeping its spaces and
    // braces.
    EXPECT_EQ(jet::TConnect::Parse("ODBC;" + jet::TConnect::Item("PWD", " {x} ")).Value("PWD"), " {x} ");
}
