// The connection component over the Jet engine: engine detection, database files, the name
// lists and the schema operations, and the table manager.
#include "tests/support/Raises.h"
#include "datasources/KDaoDataBase.h"
#include "datasources/TKADaoField.h"
#include "datasources/TKADaoTableManager.h"
#include "platform/db/KADaoTable.h"
#include "platform/files/Files.h"
#include "platform/jet/JetInstall.h"
#include "platform/ui/ScriptedUi.h"
#include "tests/support/TempHome.h"
#include "tests/support/Printers.h"

#include <QCoreApplication>
#include <QFile>
#include <functional>
#include <gtest/gtest.h>

namespace {

using testsupport::ExpectRaises;

struct FieldShape {
    QString name;
    int type;
    int size;
    bool autoIncrement;
    bool required;
    friend bool operator==(const FieldShape&, const FieldShape&) = default;
};

struct IndexShape {
    QString name;
    QStringList fields;
    bool primary;
    bool unique;
    friend bool operator==(const IndexShape&, const IndexShape&) = default;
};

std::ostream& operator<<(std::ostream& os, const FieldShape& f) {
    return os << f.name.toStdString() << '/' << f.type << '/' << f.size << '/' << f.autoIncrement << '/' << f.required;
}
std::ostream& operator<<(std::ostream& os, const IndexShape& i) {
    return os << i.name.toStdString() << '(' << i.fields.join(',').toStdString() << ')' << i.primary << i.unique;
}

class Schema : public ::testing::Test {
protected:
    // A new database file, connected.
    void open(const QString& name = "main.mdb") {
        const QString file = home.file(name);
        db.CreateDatabase(file);
        db.SetDatabase(file);
        db.SetConnected(true);
    }
    QList<FieldShape> fieldsOf(const QString& table) const {
        QList<FieldShape> shapes;
        const auto fields = db.CoreDatabase()->DbTableDefs()->Item(table)->TableFields();
        for (int i = 0; i < fields->Count(); ++i) {
            const auto f = fields->Item(i);
            shapes.append({f->Name(), f->Type(), f->Size(), (f->Attributes() & dao::dbAutoIncrField) != 0, f->Required()});
        }
        return shapes;
    }
    QList<IndexShape> indexesOf(const QString& table) const {
        QList<IndexShape> shapes;
        const auto indexes = db.CoreDatabase()->DbTableDefs()->Item(table)->TableIndexes();
        for (int i = 0; i < indexes->Count(); ++i) {
            const auto index = indexes->Item(i);
            QStringList fields;
            for (int f = 0; f < index->IndexFields()->Count(); ++f)
                fields.append(index->IndexFields()->Item(f)->Name());
            shapes.append({index->Name(), fields, index->Primary(), index->Unique()});
        }
        std::sort(shapes.begin(), shapes.end(), [](const IndexShape& a, const IndexShape& b) { return a.name < b.name; });
        return shapes;
    }
    void execute(const QString& sql) { db.CoreDatabase()->Execute(sql); }

    testsupport::TempHome home;
    struct Install {
        Install() { plat::InstallJetEngine(); }
    } install;
    plat::ScopedUi ui;
    TKADaoDatabase db;
};

TEST(EngineDetection, VersionsPresentAndTheirFallbacks) {
    testsupport::TempHome home;
    ExpectRaises([] { TKADaoDatabase none; }, "Cannot find DAO on your system!");

    plat::InstallJetEngine({"3.6"}, false);
    TKADaoDatabase only36;
    EXPECT_EQ(only36.DaoVersions(), QStringList({"3.6"}));
    only36.SetVersion("3.5");
    EXPECT_EQ(only36.Version(), "3.6");
    ExpectRaises([&] { only36.SetVersion("12.0"); },
                 "You does not have Microsoft DAO installed ot it is an OLD Version!");
    EXPECT_EQ(only36.Version(), "3.6");
    ExpectRaises([&] { only36.SetPrivateEngine(true); },
                 "You does not have Microsoft DAO installed ot it is an OLD Version!");
    EXPECT_FALSE(only36.PrivateEngine());

    plat::InstallJetEngine({"3.5", "12.0"});
    TKADaoDatabase both;
    EXPECT_EQ(both.DaoVersions(), QStringList({"3.5", "3.6", "12.0"}));
    EXPECT_EQ(both.Version(), "3.5");
    EXPECT_EQ(both.VersionDetails(), "3.51");
    EXPECT_EQ(both.VersionInfo(), "(In Access'97 mode)");
    EXPECT_TRUE(both.SystemDatabase().endsWith("system.mdb"));
    both.SetPrivateEngine(true);
    EXPECT_TRUE(both.PrivateEngine());
}

TEST_F(Schema, FormatsOfTheEngineRegistry) {
    EXPECT_TRUE(db.DatabaseTypes().mid(0, 2) == QStringList({"Access", "ODBC"}));
    EXPECT_TRUE(db.DatabaseTypes().contains("dBase 5.0"));
    EXPECT_EQ(db.GetISAMFilter("dBase 5.0"), "dBASE 5 (*.dbf)");
    EXPECT_EQ(db.GetISAMFilter("Exchange 4.0"), "");
    EXPECT_EQ(db.GetISAMFilter("No Such Format"), "");
    EXPECT_EQ(db.GetOneTablePerFile("dBase 5.0"), "1");
    EXPECT_EQ(db.GetOneTablePerFile("Excel 8.0"), "0");
    EXPECT_EQ(db.GetOneTablePerFile("No Such Format"), "");

    // The file chooser offers the format's files; a one-table-per-file format picks a folder.
    db.SetDatabaseType("Excel 8.0");
    ui.AnswerFile(home.file("x.xls"));
    EXPECT_TRUE(db.ChooseDatabase());
    EXPECT_EQ(db.Database(), home.file("x.xls"));
    EXPECT_EQ(ui.Calls().last().Caption, "Choose Excel 8.0 Database:");
    EXPECT_EQ(ui.Calls().last().FileOptions.Filter,
              "Microsoft Excel 97-2003 (*.xls)|*.xls|All files (*.*)|*.*");

    db.SetDatabaseType("dBase 5.0");
    ui.AnswerFolder(home.path());
    EXPECT_TRUE(db.ChooseDatabase());
    EXPECT_EQ(db.Database(), home.path());
    EXPECT_EQ(ui.Calls().last().Kind, plat::UiCallKind::ChooseFolder);

    db.SetVersion("12.0");
    db.SetDatabaseType("Access");
    ui.Cancel(plat::UiAnswerKind::File);
    EXPECT_FALSE(db.ChooseDatabase());
    EXPECT_EQ(ui.Calls().last().FileOptions.Filter,
              "Microsoft Access 12 (*.accdb)|*.accdb|Microsoft Access (*.mdb)|*.mdb|All files (*.*)|*.*");
    EXPECT_EQ(ui.Calls().last().FileOptions.DefaultExt, "mdb");
}

TEST_F(Schema, DatabaseFilesByEngineAndRequestedVersion) {
    const struct {
        const char* engine;
        const char* requested;
        const char* made;  // the new database's version; "" when no file is made
    } cases[] = {
        {"3.5", "40", "3.0"}, {"3.5", "120", "3.0"}, {"3.6", "30", "3.0"}, {"3.6", "40", "4.0"},
        {"3.6", "120", ""},   {"3.6", "99", ""},     {"12.0", "120", "12.0"},
    };
    int n = 0;
    for (const auto& c : cases) {
        db.SetVersion(c.engine);
        const QString file = home.file(QString("v%1.mdb").arg(++n));
        db.CreateAccessDatabase(file, ";LANGID=0x0409;CP=1252;COUNTRY=0", "", c.requested, false);
        ASSERT_EQ(QFile::exists(file), *c.made != 0) << c.engine << " " << c.requested;
        if (!*c.made)
            continue;
        db.SetDatabase(file);
        db.SetConnected(true);
        EXPECT_EQ(db.DatabaseVersionInfo(), c.made);
        EXPECT_EQ(db.DatabaseLanguage(), "General (English, French, German, Portuguese, Italian, and Modern Spanish)");
        db.SetConnected(false);
    }
    EXPECT_EQ(db.DatabaseLanguage(), "");

    // The scratch database's locale, and a file that is there already.
    db.SetVersion("3.6");
    const QString scratch = home.file("scratch.mdb");
    db.CreateAccessDatabaseEx(scratch, "0x0402", "1251", "0", "", "40", false);
    EXPECT_TRUE(QFile::exists(scratch));
    EXPECT_THROW(db.CreateAccessDatabaseEx(scratch, "0x0402", "1251", "0", "", "40", false), dao::EDaoError);

    // A database password is asked for when opening.
    const QString locked = home.file("locked.mdb");
    db.CreateAccessDatabase(locked, dao::dbLangGeneral, "se;cret", "40", false);
    db.SetDatabase(locked);
    try {
        db.SetConnected(true);
        ADD_FAILURE() << "opened without its password";
    } catch (const dao::EDaoError& e) {
        EXPECT_TRUE(e.Message().contains("password"));
    }
    db.SetDatabasePassword("se;cret");
    db.SetConnected(true);
    EXPECT_TRUE(db.Connected());
}

TEST_F(Schema, HeaderOfTheFileSwitchesTheVersion) {
    const auto header = [&](const QByteArray& at13, const QByteArray& at156, int size) {
        QByteArray bytes(size, 'x');
        bytes.replace(13, at13.size(), at13);
        if (size >= 158)
            bytes.replace(156, at156.size(), at156);
        const QString file = home.file("head.mdb");
        QFile f(file);
        EXPECT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
        f.write(bytes);
        return file;
    };
    const struct {
        QByteArray at13, at156;
        int size;
        const char* version;
    } cases[] = {
        {"ACE", "4.", 200, "12.0"},
        {"Jet", "4.", 159, "12.0"},  // too short: the version stays as it was
        {"Jet", "4.", 200, "3.6"},
        {"ACE", "3.", 200, "3.5"},
    };
    db.SetMdbVersionAutoDetect(true);
    for (const auto& c : cases) {
        db.SetDatabase(header(c.at13, c.at156, c.size));
        EXPECT_THROW(db.SetConnected(true), plat::Exception);  // not a database
        EXPECT_EQ(db.Version(), c.version) << c.at13.constData() << c.size;
    }
}

TEST_F(Schema, CreateTableWithKeysIndexesAndRequiredFields) {
    open();
    using D = TKADaoDatabase;
    ASSERT_TRUE(db.CreateTable("People", {"ID", "Code", "Name", "Notes", "Born"},
                               {D::AutoIncrementType, dao::dbText, dao::dbText, dao::dbMemo, dao::dbDate},
                               {0, 10, 50, 0, 0}, {D::PrimaryKeyFlag | D::UniqueIndexFlag, D::PrimaryKeyFlag, D::IndexFlag, 0, 0},
                               {0, 1, 0, 0, 1}));
    EXPECT_TRUE(db.TableNames().contains("People"));
    EXPECT_EQ(fieldsOf("People"), (QList<FieldShape>{{"ID", dao::dbLong, 4, true, false},
                                                     {"Code", dao::dbText, 10, false, true},
                                                     {"Name", dao::dbText, 50, false, false},
                                                     {"Notes", dao::dbMemo, 0, false, false},
                                                     {"Born", dao::dbDate, 8, false, true}}));
    EXPECT_EQ(indexesOf("People"), (QList<IndexShape>{{"ID", {"ID"}, false, true},
                                                     {"Name", {"Name"}, false, false},
                                                     {"PrimaryKey", {"ID", "Code"}, true, true}}));

    // A failing field leaves no table behind.
    EXPECT_THROW(db.CreateTable("Broken", {"A", "B"}, {dao::dbText, 1024}, {10, 0}, {0, 0}, {0, 0}), dao::EDaoError);
    EXPECT_FALSE(db.TableNames().contains("Broken"));

    const struct {
        std::function<void()> call;
        const char* text;
    } refusals[] = {
        {[&] { db.CreateTable("", {"A"}, {10}, {5}, {0}, {0}); },
         "TKADaoDatabase.CreateTable: TableName parameter is empty!"},
        {[&] { db.AddFieldsToTable("", {"A"}, {10}, {5}, {0}, {0}); },
         "TKADaoDatabase.AddFieldsToTable: TableName parameter is empty!"},
    };
    for (const auto& r : refusals)
        ExpectRaises(r.call, r.text);
}

TEST_F(Schema, AddFieldsToTableIsAllOrNothing) {
    open();
    execute("CREATE TABLE T (ID LONG CONSTRAINT PrimaryKey PRIMARY KEY, Name TEXT(20))");
    execute("INSERT INTO T (ID, Name) VALUES (1, 'one')");
    db.RefreshDefinitions();
    const auto fieldsBefore = fieldsOf("T");
    const auto indexesBefore = indexesOf("T");

    // A field that fails after a new key field was appended, or a required flag that the
    // table's rows refuse: nothing of the change stays.
    using D = TKADaoDatabase;
    const struct {
        const char* what;
        QList<int> types, flags, required;
    } failures[] = {
        {"bad type", {dao::dbLong, 1024}, {D::PrimaryKeyFlag, 0}, {0, 0}},
        {"required over a Null", {dao::dbLong, dao::dbText}, {D::PrimaryKeyFlag, D::IndexFlag}, {0, 1}},
    };
    for (const auto& f : failures) {
        EXPECT_THROW(db.AddFieldsToTable("T", {"Key2", "Other"}, f.types, {0, 10}, f.flags, f.required),
                     plat::Exception)
            << f.what;
        EXPECT_EQ(fieldsOf("T"), fieldsBefore) << f.what;
        EXPECT_EQ(indexesOf("T"), indexesBefore) << f.what;
        EXPECT_EQ(db.CoreDatabase()->DbTableDefs()->Item("T")->RecordCount(), 1) << f.what;
    }

    ASSERT_TRUE(db.AddFieldsToTable("T", {"Counter", "Field1"}, {D::AutoIncrementType, dao::dbText}, {0, 255},
                                    {0, D::IndexFlag}, {0, 0}));
    const auto fields = fieldsOf("T");
    ASSERT_EQ(fields.size(), 4);
    EXPECT_EQ(fields[2], (FieldShape{"Counter", dao::dbLong, 4, true, false}));
    EXPECT_EQ(fields[3], (FieldShape{"Field1", dao::dbText, 255, false, false}));
    EXPECT_TRUE(indexesOf("T").contains(IndexShape{"Field1", {"Field1"}, false, false}));
    EXPECT_EQ(db.CoreDatabase()->DbTableDefs()->Item("T")->RecordCount(), 1);
}

TEST_F(Schema, DeletingFieldsTakesTheirIndexesAlong) {
    open();
    execute("CREATE TABLE T (F LONG, G LONG, H LONG)");
    execute("CREATE INDEX F ON T (F)");
    execute("CREATE INDEX GF ON T (G, f)");
    execute("CREATE INDEX H ON T (H)");
    db.DeleteField("T", "f");
    EXPECT_EQ(indexesOf("T"), (QList<IndexShape>{{"H", {"H"}, false, false}}));
    EXPECT_EQ(fieldsOf("T").size(), 2);

    execute("CREATE INDEX GH ON T (G, H)");
    execute("CREATE INDEX HG ON T (H, G)");
    db.DeleteIndexOfField("T", "H");
    EXPECT_EQ(indexesOf("T"), (QList<IndexShape>{{"GH", {"G", "H"}, false, false}}));
    db.DeleteIndex("T", "GH");
    EXPECT_TRUE(indexesOf("T").isEmpty());

    EXPECT_FALSE(db.HasPrimaryIndex(db.CoreDatabase()->DbTableDefs()->Item("T")));
    db.CreateTable("P", {"K"}, {dao::dbLong}, {0}, {TKADaoDatabase::PrimaryKeyFlag}, {0});
    EXPECT_TRUE(db.HasPrimaryIndex(db.CoreDatabase()->DbTableDefs()->Item("P")));
    db.DeletePrimaryIndex(db.CoreDatabase()->DbTableDefs()->Item("P"));
    EXPECT_FALSE(db.HasPrimaryIndex(db.CoreDatabase()->DbTableDefs()->Item("P")));
}

TEST_F(Schema, LinkedTablesQueriesAndNames) {
    // The source database.
    const QString source = home.file("source.mdb");
    db.CreateDatabase(source);
    db.SetDatabase(source);
    db.SetConnected(true);
    execute("CREATE TABLE Src (ID LONG, Name TEXT(20))");
    execute("INSERT INTO Src (ID, Name) VALUES (7, 'seven')");
    db.SetConnected(false);

    open();
    db.CreateLinkedTable(source, "ByPlaceholder", "Src", ";DATABASE=%s", 0);
    db.CreateLinkedTable("ignored", "AsGiven", "Src", ";DATABASE=" + source, 0);
    db.RefreshDefinitions();
    for (const char* name : {"ByPlaceholder", "AsGiven"}) {
        const auto table = db.CoreDatabase()->DbTableDefs()->Item(name);
        EXPECT_EQ(table->Connect(), ";DATABASE=" + source) << name;
        EXPECT_TRUE(table->Attributes() & dao::dbAttachedTable) << name;
        const dao::RecordsetPtr rows = table->OpenRecordset(dao::dbOpenDynaset);
        ASSERT_EQ(rows->RecordCount(), 1) << name;
        rows->MoveFirst();
        EXPECT_EQ(rows->FieldByName("Name")->Value().ToString(), "seven") << name;
    }
    const QString moved = home.file("moved.mdb");
    ASSERT_TRUE(QFile::copy(source, moved));
    db.RefreshLink(moved, "AsGiven", ";DATABASE=%s");
    EXPECT_EQ(db.CoreDatabase()->DbTableDefs()->Item("AsGiven")->Connect(), ";DATABASE=" + moved);

    EXPECT_TRUE(db.CreateQueryDef("Q1", "SELECT * FROM Src"));
    EXPECT_EQ(db.QueryDefNames(), QStringList({"Q1"}));
    db.SetQueryDefSQL("Q1", "SELECT Name FROM AsGiven");
    EXPECT_EQ(db.GetQueryDefSQL("Q1"), "SELECT Name FROM AsGiven");
    EXPECT_EQ(db.GetQueryDefSQL("Missing"), "");
    EXPECT_EQ(db.LastDaoError().Number, 3265);
    db.DeleteQueryDef("Q1");
    EXPECT_TRUE(db.QueryDefNames().isEmpty());

    db.RenameTable("AsGiven", "Renamed");
    db.DeleteTable("ByPlaceholder");
    EXPECT_EQ(db.TableNames(), QStringList({"Renamed"}));

    // The engine's own catalogue shows only with ShowSystemObjects.
    db.SetShowSystemObjects(true);
    EXPECT_GT(db.TableNames().size(), 1);
    for (const QString& name : db.TableNames().mid(0, db.TableNames().size() - 1))
        EXPECT_TRUE(name.startsWith("MSys")) << name.toStdString();
}

TEST_F(Schema, SmartOpenFindsTheFileBesideTheLibrary) {
    const QString name = QString("smartopen-%1.mdb").arg(QCoreApplication::applicationPid());
    const QString beside = plat::ExtractFilePath(QCoreApplication::applicationFilePath()) + name;
    db.CreateDatabase(beside);
    struct Remove {
        QString file;
        ~Remove() { QFile::remove(file); }
    } cleanup{beside};
    db.SetDatabase(home.file(name));
    db.SetConnected(true);
    EXPECT_EQ(db.CoreDatabase()->Name(), beside);
    db.SetConnected(false);
    db.SetSmartOpen(false);
    ExpectRaises([&] { db.SetConnected(true); }, "Cannot find Database:\r\n" + home.file(name));
}

TEST_F(Schema, TablesAttachedToTheConnection) {
    open();
    execute("CREATE TABLE Full (ID LONG)");
    execute("INSERT INTO Full (ID) VALUES (1)");
    execute("INSERT INTO Full (ID) VALUES (2)");
    execute("CREATE TABLE Empty (ID LONG)");
    db::TKADaoTable full, empty;
    for (auto [table, name] : {std::pair{&full, "Full"}, std::pair{&empty, "Empty"}}) {
        table->SetDatabase(&db);
        table->SetTableName(name);
        table->Open();
    }
    full.Next();
    ASSERT_EQ(db.AttachedDataSets().size(), 2);

    db.BeginTrans();
    EXPECT_EQ(db.TransactionPositions(), QStringList({"Full=2,Empty=-1"}));
    db.CommitTrans();
    EXPECT_TRUE(db.TransactionPositions().isEmpty());

    // A rollback inside a transaction of the user's: the deleted row is back, the table on
    // the row it was on, and the outer transaction keeps its rows.
    db.BeginTrans();
    full.First();
    db.BeginTrans();
    EXPECT_EQ(db.TransactionPositions(), QStringList({"Full=2,Empty=-1", "Full=1,Empty=-1"}));
    full.Delete();
    EXPECT_EQ(full.RecordCount(), 1);
    db.RollbackTrans();
    EXPECT_EQ(db.TransactionPositions(), QStringList({"Full=2,Empty=-1"}));
    EXPECT_EQ(full.RecordCount(), 2);
    EXPECT_EQ(full.RecNo(), 1);
    full.First();
    db.RollbackTrans();
    EXPECT_TRUE(db.TransactionPositions().isEmpty());
    EXPECT_EQ(full.RecNo(), 2);

    db.SetConnected(false);
    EXPECT_FALSE(full.Active());
    EXPECT_TRUE(full.ClosedByDatabase());
    EXPECT_TRUE(db.AttachedDataSets().isEmpty());
    EXPECT_TRUE(db.TableNames().isEmpty());

    const struct {
        std::function<void()> call;
        const char* text;
    } refusals[] = {
        {[&] { db.BeginTrans(); }, "TKADaoDatabase.BeginTrans: Cannot start transactions while Database is NOT connected!"},
        {[&] { db.CommitTrans(); },
         "TKADaoDatabase.CommitTrans: Cannot commit transactions while Database is NOT connected!"},
        {[&] { db.RollbackTrans(); },
         "TKADaoDatabase.RollbackTrans: Cannot rollback transactions while Database is NOT connected!"},
        {[&] { db.CreateTable("T", {"A"}, {10}, {5}, {0}, {0}); },
         "TKADaoDatabase.CreateTable: Cannot create table while Database is NOT connected!"},
        {[&] { db.AddFieldsToTable("T", {"A"}, {10}, {5}, {0}, {0}); },
         "TKADaoDatabase.AddFieldsToTable: Cannot add fields to table while Database is NOT connected!"},
    };
    for (const auto& r : refusals)
        ExpectRaises(r.call, r.text);
}

TEST_F(Schema, TheTableManagerBuildsTablesFromDefinitions) {
    TKADaoTableManager manager(&db);
    ExpectRaises([&] { manager.CreateTable(); }, "Database is not connected!");
    TKADaoTableManager unset(nullptr);
    ExpectRaises([&] { unset.CreateTable(); }, "Database property not set!");
    open();
    manager.FieldDefs.Add("ID", db::ftAutoInc);
    manager.FieldDefs.Add("Code", db::ftString, 12, true);
    manager.FieldDefs.Add("Amount", db::ftFloat, 99);
    manager.FieldDefs.Add("Price", db::ftCurrency);
    manager.FieldDefs.Add("Small", db::ftSmallint);
    manager.FieldDefs.Add("Flag", db::ftBoolean);
    manager.FieldDefs.Add("When", db::ftDateTime);
    manager.FieldDefs.Add("Memo", db::ftMemo);
    manager.FieldDefs.Add("Picture", db::ftGraphic);
    manager.FieldDefs.Add("Guid", db::ftGuid, 38);
    manager.IndexDefs.Add("PK", "ID", db::ixPrimary);
    manager.IndexDefs.Add("", " Code ; Amount", db::ixUnique);
    manager.IndexDefs.Add("ByPrice", "Price", 0);
    manager.IndexDefs.Add("Down", "Small", db::ixDescending);
    ExpectRaises([&] { manager.CreateTable(); }, "Missing TableName!");
    EXPECT_FALSE(db.TableNames().contains("Made"));

    manager.TableName = "Made";
    manager.CreateTable();
    EXPECT_TRUE(db.TableNames().contains("Made"));
    const auto fields = fieldsOf("Made");
    ASSERT_EQ(fields.size(), 10);
    EXPECT_EQ(fields[0], (FieldShape{"ID", dao::dbLong, 4, true, false}));
    EXPECT_EQ(fields[1], (FieldShape{"Code", dao::dbText, 12, false, true}));
    EXPECT_EQ(fields[2].type, dao::dbDouble);
    EXPECT_EQ(fields[3].type, dao::dbCurrency);
    EXPECT_EQ(fields[4].type, dao::dbInteger);
    EXPECT_EQ(fields[5].type, dao::dbBoolean);
    EXPECT_EQ(fields[6].type, dao::dbDate);
    EXPECT_EQ(fields[7].type, dao::dbMemo);
    EXPECT_EQ(fields[8].type, dao::dbLongBinary);
    EXPECT_EQ(fields[9].type, dao::dbGUID);
    EXPECT_EQ(indexesOf("Made"), (QList<IndexShape>{{"ByPrice", {"Price"}, false, false},
                                                   {"Code", {"Code", "Amount"}, false, true},
                                                   {"PK", {"ID"}, true, true}}));

    // A type the engine has no column for is refused, and nothing is made.
    TKADaoTableManager odd(&db);
    odd.TableName = "Odd";
    odd.FieldDefs.Add("C", db::ftCursor);
    EXPECT_THROW(odd.CreateTable(), dao::EDaoError);
    EXPECT_FALSE(db.TableNames().contains("Odd"));
}

// The field component: every type it offers by name makes a column of its DAO type; a field
// is deleted by name; a failure raises with the reason and leaves the table as it was.
TEST_F(Schema, TheFieldComponentCreatesAndDeletesOneFieldAtATime) {
    TKADaoField field(&db);
    field.TableName = "T";
    field.FieldName = "F";
    field.FieldType = TKADaoField::dbLong;
    ExpectRaises([&] { field.Activate(); }, "Database is not connected!");
    open();
    execute("CREATE TABLE T (ID LONG)");
    db.RefreshDefinitions();

    // Each type by its name, with the DAO type made; text keeps its size.
    const struct {
        TKADaoField::TDaoFieldType type;
        int size;
        int dao;
    } cases[] = {
        {TKADaoField::dbText, 40, dao::dbText},         {TKADaoField::dbLong, 0, dao::dbLong},
        {TKADaoField::dbBoolean, 0, dao::dbBoolean},    {TKADaoField::dbDouble, 0, dao::dbDouble},
        {TKADaoField::dbCurrency, 0, dao::dbCurrency},  {TKADaoField::dbDate, 0, dao::dbDate},
        {TKADaoField::dbMemo, 0, dao::dbMemo},          {TKADaoField::dbLongBinary, 0, dao::dbLongBinary},
    };
    field.ActionType = TKADaoField::CreateField;
    for (const auto& c : cases) {
        field.FieldName = TKADaoField::TypeNames()[c.type].mid(2);
        field.FieldType = c.type;
        field.Size = c.size;
        field.Activate();
        const FieldShape last = fieldsOf("T").last();
        EXPECT_EQ(last.name, field.FieldName);
        EXPECT_EQ(last.type, c.dao) << last;
        if (c.type == TKADaoField::dbText)
            EXPECT_EQ(last.size, 40);
    }
    const auto made = fieldsOf("T");
    ASSERT_EQ(made.size(), 9);

    // Failures: no name, no type, a field that exists, a table that does not.
    const struct {
        const char* table;
        const char* name;
        TKADaoField::TDaoFieldType type;
        const char* reason;
    } failures[] = {
        {"", "G", TKADaoField::dbLong, "Missing TableName!"},
        {"T", "", TKADaoField::dbLong, "Missing FieldName!"},
        {"T", "G", TKADaoField::dbUnspecifyed, "The field \"G\" has no type."},
        {"T", "text", TKADaoField::dbLong, nullptr},
        {"None", "G", TKADaoField::dbLong, nullptr},
    };
    for (const auto& f : failures) {
        field.TableName = f.table;
        field.FieldName = f.name;
        field.FieldType = f.type;
        if (f.reason)
            ExpectRaises([&] { field.Activate(); }, f.reason);
        else
            EXPECT_THROW(field.Activate(), plat::Exception) << f.table << '.' << f.name;
        EXPECT_EQ(fieldsOf("T"), made) << f.table << '.' << f.name;
    }

    field.ActionType = TKADaoField::DeleteField;
    field.TableName = "T";
    field.FieldName = "currency";
    field.Activate();
    QList<FieldShape> kept = made;
    kept.removeAt(5);
    EXPECT_EQ(fieldsOf("T"), kept);
    field.FieldName = "Currency";
    EXPECT_THROW(field.Activate(), plat::Exception);
}

TEST(TableManagerTypes, FieldTypesMapToDaoTypesAndSizes) {
    const struct {
        db::TFieldType type;
        int dao;
    } cases[] = {
        {db::ftString, 10},   {db::ftSmallint, 3}, {db::ftInteger, 4},   {db::ftWord, 4},       {db::ftBoolean, 1},
        {db::ftFloat, 7},     {db::ftCurrency, 5}, {db::ftBCD, 5},       {db::ftDate, 8},       {db::ftTime, 8},
        {db::ftDateTime, 8},  {db::ftBytes, 15},   {db::ftGuid, 15},     {db::ftVarBytes, 12},  {db::ftMemo, 12},
        {db::ftFmtMemo, 12},  {db::ftAutoInc, 40000}, {db::ftBlob, 11},  {db::ftGraphic, 11},   {db::ftParadoxOle, 11},
        {db::ftDBaseOle, 11}, {db::ftTypedBinary, 11}, {db::ftUnknown, 1024}, {db::ftLargeint, 1024},
    };
    for (const auto& c : cases)
        EXPECT_EQ(TKADaoTableManager::DaoTypeOf(c.type), c.dao) << c.type;
    for (int daoType : {9, 10, 11, 12, 15, 17, 18, 107, 109})
        EXPECT_EQ(TKADaoTableManager::DaoSizeOf(daoType, 33), 33) << daoType;
    for (int daoType : {1, 4, 7, 8, 40000, 1024})
        EXPECT_EQ(TKADaoTableManager::DaoSizeOf(daoType, 33), 0) << daoType;
}

}  // namespace
