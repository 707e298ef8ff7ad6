// Tables, fields and indexes: what is appended reads back the same (also after reopening and
// from tables SQLite made), changes that SQLite cannot make in place keep the rows, names.
#include "tests/platform/jet/engine/EngineFixture.h"

using namespace plat;
using namespace enginetest;
using namespace dao;

namespace {

using SchemaTest = EngineTest;

// One row of AllTypes. Size is what CreateField gets and ReadSize is what the field reports once
// read back, and the two can differ: dbLong given 0 reads 4, and the text field "Plain" given 0
// reads 255. Of Attributes, only the dbAutoIncrField bit is compared after the round trip.
struct FieldCase {
    const char* Name;
    int16_t Type;
    int32_t Size;      // given to CreateField
    int32_t ReadSize;  // what the field reports
    bool Required;
    int32_t Attributes;  // given to the field
};

// Every DAO type, with sizes, required fields and an auto-increment key.
const FieldCase AllTypes[] = {
    {"ID", dbLong, 0, 4, false, dbAutoIncrField},
    {"Flag", dbBoolean, 0, 1, false, 0},
    {"Small", dbByte, 0, 1, false, 0},
    {"Count", dbInteger, 0, 2, false, 0},
    {"Amount", dbLong, 0, 4, true, 0},
    {"Price", dbCurrency, 0, 8, false, 0},
    {"Ratio", dbSingle, 0, 4, false, 0},
    {"Exact", dbDouble, 0, 8, false, 0},
    {"When", dbDate, 0, 8, false, 0},
    {"Raw", dbBinary, 16, 16, false, 0},
    {"Name", dbText, 40, 40, true, 0},
    {"Picture", dbLongBinary, 0, 0, false, 0},
    {"Notes", dbMemo, 0, 0, false, 0},
    {"Key", dbGUID, 0, 16, false, 0},
    {"Big", dbBigInt, 0, 8, false, 0},
    {"Bytes", dbVarBinary, 20, 20, false, 0},
    {"Code", dbChar, 3, 3, false, 0},
    {"Num", dbNumeric, 0, 16, false, 0},
    {"Dec", dbDecimal, 0, 16, false, 0},
    {"Flt", dbFloat, 0, 8, false, 0},
    {"At", dbTime, 0, 8, false, 0},
    {"Stamp", dbTimeStamp, 0, 8, false, 0},
    {"Plain", dbText, 0, 255, false, 0},
};

// Builds a definition with one field per AllTypes row, in array order, then three indexes: a
// primary key on ID, a unique index on Name, and one on When descending then Count. It appends the
// whole definition to the database at the end and returns it. The array order is what
// TableRoundTripsWithEveryType checks against OrdinalPosition.
TableDefPtr makeAllTypes(const DatabasePtr& db) {
    const TableDefPtr table = db->CreateTableDef("AllTypes");
    for (const FieldCase& f : AllTypes) {
        const FieldPtr field = table->CreateField(f.Name, f.Type, f.Size);
        // Attributes and Required are set before the field is appended, so the definition that
        // reaches Append already carries them.
        field->SetAttributes(f.Attributes);
        field->SetRequired(f.Required);
        table->TableFields()->Append(field);
    }
    const IndexPtr primary = table->CreateIndex("PrimaryKey");
    primary->SetPrimary(true);
    primary->IndexFields()->Append(primary->CreateField("ID"));
    table->TableIndexes()->Append(primary);
    const IndexPtr byName = table->CreateIndex("ByName");
    byName->SetUnique(true);
    byName->IndexFields()->Append(byName->CreateField("Name"));
    table->TableIndexes()->Append(byName);
    const IndexPtr latest = table->CreateIndex("Latest");
    const FieldPtr when = latest->CreateField("When");
    // Descending is set on the index's own field object, not on the table's field; indexesOf reads
    // it back as a trailing "-".
    when->SetAttributes(dbDescending);
    latest->IndexFields()->Append(when);
    latest->IndexFields()->Append(latest->CreateField("Count"));
    table->TableIndexes()->Append(latest);
    // Appending the definition to DbTableDefs is the step that makes the table in the database.
    // Until then the fields and indexes sit on the unappended definition.
    db->DbTableDefs()->Append(table);
    return table;
}

// "Name:primary:unique:field field-" for each index (a trailing "-" marks a descending field).
QStringList indexesOf(const TableDefPtr& table) {
    // The bools Primary() and Unique() are promoted to int by arg, so they print as 1 or 0. The
    // primary key of AllTypes becomes "PrimaryKey:1:1:ID" and the two-field index becomes
    // "Latest:0:0:When- Count".
    QStringList out;
    const auto indexes = table->TableIndexes();
    for (int i = 0; i < indexes->Count(); ++i) {
        const IndexPtr index = indexes->Item(i);
        QStringList fields;
        for (int f = 0; f < index->IndexFields()->Count(); ++f) {
            const FieldPtr field = index->IndexFields()->Item(f);
            // The "-" comes from the dbDescending bit of the index field, and the fields are later
            // joined with single spaces.
            fields << field->Name() + (field->Attributes() & dbDescending ? "-" : "");
        }
        out << QString("%1:%2:%3:%4")
                   .arg(index->Name())
                   .arg(index->Primary())
                   .arg(index->Unique())
                   .arg(fields.join(' '));
    }
    return out;
}

// Lists field names in collection order, so a test can check where appended fields land.
QStringList namesOf(const std::shared_ptr<Fields>& fields) {
    QStringList names;
    for (int i = 0; i < fields->Count(); ++i)
        names << fields->Item(i)->Name();
    return names;
}

}  // namespace

// Makes AllTypes in test.mdb, opens and closes a table recordset on it, then reads the definitions
// back through a second engine from CreateEngine.
TEST_F(SchemaTest, TableRoundTripsWithEveryType) {
    makeAllTypes(CreateDb())->OpenRecordset(dbOpenTable)->Close();
    const DatabasePtr db = CreateEngine()->OpenDatabase(Path("test.mdb"), false, false, "");
    // Asked for in lower case while Name() must still return "AllTypes": lookup ignores case but
    // the stored name keeps its case.
    const TableDefPtr table = db->DbTableDefs()->Item("alltypes");
    EXPECT_EQ(table->Name(), "AllTypes");
    EXPECT_EQ(table->Attributes(), 0);
    const auto fields = table->TableFields();
    // ASSERT rather than EXPECT, so the loop below never reads AllTypes past its end when the
    // counts differ.
    ASSERT_EQ(fields->Count(), static_cast<int>(std::size(AllTypes)));
    for (int i = 0; i < fields->Count(); ++i) {
        const FieldCase& expected = AllTypes[i];
        const FieldPtr f = fields->Item(i);
        EXPECT_EQ(f->Name(), expected.Name);
        EXPECT_EQ(f->Type(), expected.Type) << expected.Name;
        // Compared against ReadSize, not Size. For example "Raw" is given 16 and reads 16, while
        // "Flag" is given 0 and reads 1.
        EXPECT_EQ(f->Size(), expected.ReadSize) << expected.Name;
        EXPECT_EQ(f->Required(), expected.Required) << expected.Name;
        // Only the auto-increment bit is compared, so other attribute bits the engine reports on a
        // field do not fail the test.
        EXPECT_EQ(f->Attributes() & dbAutoIncrField, expected.Attributes & dbAutoIncrField) << expected.Name;
        // Positions count from zero and follow AllTypes order.
        EXPECT_EQ(f->OrdinalPosition(), i);
    }
    EXPECT_EQ(indexesOf(table), QStringList({"PrimaryKey:1:1:ID", "ByName:0:1:Name", "Latest:0:0:When- Count"}));
}

// After one user table is made in a fresh file, every other table must carry dbSystemObject, start
// with "MSys" and have exactly the one attribute value checked below.
TEST_F(SchemaTest, CatalogueTablesAreSystemObjects) {
    const DatabasePtr db = CreateDb();
    makeAllTypes(db);
    QStringList system, user;
    const auto tables = db->DbTableDefs();
    for (int i = 0; i < tables->Count(); ++i)
        (tables->Item(i)->Attributes() & dbSystemObject ? system : user) << tables->Item(i)->Name();
    EXPECT_EQ(user, QStringList{"AllTypes"});
    EXPECT_FALSE(system.isEmpty());
    for (const QString& name : system) {
        EXPECT_TRUE(name.startsWith("MSys")) << name.toStdString();
        EXPECT_EQ(tables->Item(name)->Attributes(), static_cast<int32_t>(0x80000002));
    }
}

// plain.db is written straight through RawSql, so its declared types are ordinary SQLite text. The
// engine must map each one to a DAO type, for example VARCHAR(30) to dbText 30, TEXT with no
// length and the untyped y to dbMemo, NUMBER to dbDouble, and COUNTER to dbLong with
// auto-increment.
TEST_F(SchemaTest, TablesMadeBySqliteReadWithSensibleTypes) {
    RawSql(Path("plain.db"),
           {"CREATE TABLE Plain (a VARCHAR(30), b TEXT(12), c TEXT, d MEMO, e INTEGER, f INT, g SMALLINT, "
            "h TINYINT, i BIT, j BOOLEAN, k CURRENCY, l MONEY, m REAL, n FLOAT, o DOUBLE, p DATETIME, "
            "q DATE, r BLOB, s IMAGE, t BINARY(8), u GUID, v COUNTER, w DECIMAL(10,2), x BIGINT, y, "
            "z NUMBER NOT NULL, PRIMARY KEY (a, b DESC))",
            "CREATE UNIQUE INDEX ix ON Plain (e)", "CREATE TABLE Auto (id INTEGER PRIMARY KEY AUTOINCREMENT)"});
    const DatabasePtr db = engine->OpenDatabase(Path("plain.db"), false, false, "");
    // Pairs of type and size, one per column from a to z in declared order.
    const std::pair<int16_t, int32_t> expected[] = {
        {dbText, 30},      {dbText, 12},  {dbMemo, 0},    {dbMemo, 0},    {dbLong, 4},     {dbLong, 4},
        {dbInteger, 2},    {dbByte, 1},   {dbBoolean, 1}, {dbBoolean, 1}, {dbCurrency, 8}, {dbCurrency, 8},
        {dbSingle, 4},     {dbDouble, 8}, {dbDouble, 8},  {dbDate, 8},    {dbDate, 8},     {dbLongBinary, 0},
        {dbLongBinary, 0}, {dbBinary, 8}, {dbGUID, 16},   {dbLong, 4},    {dbDecimal, 16}, {dbBigInt, 8},
        {dbMemo, 0},       {dbDouble, 8},
    };
    const TableDefPtr plain = db->DbTableDefs()->Item("Plain");
    const auto fields = plain->TableFields();
    ASSERT_EQ(fields->Count(), static_cast<int>(std::size(expected)));
    for (int i = 0; i < fields->Count(); ++i) {
        EXPECT_EQ(fields->Item(i)->Type(), expected[i].first) << fields->Item(i)->Name().toStdString();
        EXPECT_EQ(fields->Item(i)->Size(), expected[i].second) << fields->Item(i)->Name().toStdString();
    }
    EXPECT_TRUE(fields->Item("v")->Attributes() & dbAutoIncrField);
    EXPECT_TRUE(fields->Item("z")->Required());
    // The composite primary key reads as an index named PrimaryKey with b descending, and the
    // unique index ix keeps its own name.
    EXPECT_EQ(indexesOf(plain), QStringList({"PrimaryKey:1:1:a b-", "ix:0:1:e"}));
    // An INTEGER PRIMARY KEY AUTOINCREMENT column also reads as auto-increment.
    EXPECT_TRUE(db->DbTableDefs()->Item("Auto")->TableFields()->Item("id")->Attributes() & dbAutoIncrField);
    // Nothing of ours was written to the file for reading it.
    EXPECT_EQ(db->DbTableDefs()->Count(), 2);
}

TEST_F(SchemaTest, AppendRefusesBadDefinitions) {
    const DatabasePtr db = CreateDb();
    makeAllTypes(db);
    // Each call makes a fresh definition named "Bad", lets fill add fields, appends it, and
    // returns the error Number raised by either step.
    const auto failing = [&](const std::function<void(const TableDefPtr&)>& fill) {
        const TableDefPtr table = db->CreateTableDef("Bad");
        return FailureOf([&] {
                   fill(table);
                   db->DbTableDefs()->Append(table);
               })
            .Number;
    };
    // A table with no fields is refused with 3264.
    EXPECT_EQ(failing([](const TableDefPtr&) {}), 3264);
    // Both 1024 and 13 are refused as field types with 3259.
    EXPECT_EQ(failing([](const TableDefPtr& t) { t->TableFields()->Append(t->CreateField("X", 1024)); }), 3259);
    EXPECT_EQ(failing([](const TableDefPtr& t) { t->TableFields()->Append(t->CreateField("X", 13)); }), 3259);
    // Names that differ only in case count as duplicates: "X" then "x" gives 3191.
    EXPECT_EQ(failing([](const TableDefPtr& t) {
                  t->TableFields()->Append(t->CreateField("X", dbLong));
                  t->TableFields()->Append(t->CreateField("x", dbText));
              }),
              3191);
    // Each name holds a refused character or shape (dot, bang, brackets, a leading space,
    // backtick, tab), and the last is 65 characters long. Each gets 3125.
    for (const char* name : {"a.b", "a!b", "[a]", " a", "a`b", "tab\tname",
                             "x123456789012345678901234567890123456789012345678901234567890abcd"})
        EXPECT_EQ(failing([&](const TableDefPtr& t) { t->TableFields()->Append(t->CreateField(name, dbLong)); }), 3125)
            << name;
    // "alltypes" matches the existing AllTypes when case is ignored, so Append raises 3010.
    const TableDefPtr table = db->CreateTableDef("alltypes");
    table->TableFields()->Append(table->CreateField("X", dbLong));
    EXPECT_EQ(FailureOf([&] { db->DbTableDefs()->Append(table); }).Number, 3010);
    // Nothing of a refused table is left.
    EXPECT_FALSE(db->DbTableDefs()->Contains("Bad"));
}

// Changes an existing table that holds two rows by adding an auto-increment field, a primary key,
// a required flag and a plain field. It then checks that values, order, bookmarks and numbering
// survive, and that refused indexes leave nothing behind.
TEST_F(SchemaTest, ChangesSqliteCannotMakeInPlaceKeepTheRows) {
    const DatabasePtr db = CreateDb();
    db->Execute("CREATE TABLE People ([Name] TEXT(20), [City] TEXT(20))");
    db->Execute("INSERT INTO People ([Name], [City]) VALUES ('Ann', 'Oslo')");
    db->Execute("INSERT INTO People ([Name], [City]) VALUES ('Bob', 'Rome')");
    const TableDefPtr people = db->DbTableDefs()->Item("People");
    // The bookmark of the first row in table order is taken before any change. The recordset is
    // released at the end of the lambda, and only the bookmark bytes are kept.
    const QByteArray annBookmark = [&] {
        const RecordsetPtr rs = db->OpenRecordset("People", dbOpenTable);
        return rs->Bookmark();
    }();

    // An auto-increment field numbers the rows there are.
    const FieldPtr id = people->CreateField("ID", dbLong);
    id->SetAttributes(dbAutoIncrField);
    people->TableFields()->Append(id);
    // A primary key, a required field, a plain new field.
    const IndexPtr primary = people->CreateIndex("PK");
    primary->SetPrimary(true);
    primary->IndexFields()->Append(primary->CreateField("Name"));
    people->TableIndexes()->Append(primary);
    // Making City required succeeds because both existing rows have a City.
    people->TableFields()->Item("City")->SetRequired(true);
    people->TableFields()->Append(people->CreateField("Age", dbInteger));

    // ORDER BY Name makes the Column lists deterministic, and the recordset is rewound between
    // Column calls so each reads from the first row.
    const RecordsetPtr rs = db->OpenRecordset("SELECT * FROM People ORDER BY [Name]");
    EXPECT_EQ(Column(rs, "Name"), QStringList({"Ann", "Bob"}));
    rs->MoveFirst();
    EXPECT_EQ(Column(rs, "City"), QStringList({"Oslo", "Rome"}));
    rs->MoveFirst();
    EXPECT_EQ(Column(rs, "ID"), QStringList({"1", "2"}));
    // New fields follow the existing ones in the order they were appended.
    EXPECT_EQ(namesOf(people->TableFields()), QStringList({"Name", "City", "ID", "Age"}));
    EXPECT_TRUE(people->TableFields()->Item("City")->Required());
    EXPECT_EQ(indexesOf(people), QStringList{"PK:1:1:Name"});
    // Rows keep their bookmarks.
    const RecordsetPtr table = db->OpenRecordset("People", dbOpenTable);
    // A bookmark taken before the changes still finds Ann.
    table->SetBookmark(annBookmark);
    EXPECT_EQ(VarToStr(table->FieldByName("Name")->Value()), "Ann");
    // New rows are numbered on.
    db->Execute("INSERT INTO People ([Name], [City]) VALUES ('Cid', 'Bonn')");
    // Numbering continues after the two existing rows, so Cid gets 3.
    EXPECT_EQ(Column(db->OpenRecordset("SELECT ID FROM People WHERE [Name] = 'Cid'"), "ID"), QStringList{"3"});

    const IndexPtr second = people->CreateIndex("Other");
    second->SetPrimary(true);
    second->IndexFields()->Append(second->CreateField("City"));
    // A second primary key is refused with 3283.
    EXPECT_EQ(FailureOf([&] { people->TableIndexes()->Append(second); }).Number, 3283);
    // Dan shares Oslo with Ann, so a unique index on City finds a duplicate and is refused with
    // 3022. Neither refused index shows in the list below.
    db->Execute("INSERT INTO People ([Name], [City]) VALUES ('Dan', 'Oslo')");
    const IndexPtr unique = people->CreateIndex("OneCity");
    unique->SetUnique(true);
    unique->IndexFields()->Append(unique->CreateField("City"));
    EXPECT_EQ(FailureOf([&] { people->TableIndexes()->Append(unique); }).Number, 3022);
    EXPECT_EQ(indexesOf(people), QStringList{"PK:1:1:Name"});
}

TEST_F(SchemaTest, RenamesAndDeletes) {
    const DatabasePtr db = CreateDb();
    makeAllTypes(db);
    // Only the two required fields are given, and ID is filled by the counter.
    db->Execute("INSERT INTO AllTypes ([Name], [Amount]) VALUES ('x', 1)");
    const TableDefPtr table = db->DbTableDefs()->Item("AllTypes");
    // Renaming the appended definition renames the table. Rows, field types and all three indexes
    // follow it, and the old name is gone.
    table->SetName("Renamed");
    EXPECT_FALSE(db->DbTableDefs()->Contains("AllTypes"));
    const TableDefPtr renamed = db->DbTableDefs()->Item("Renamed");
    EXPECT_EQ(renamed->RecordCount(), 1);
    EXPECT_EQ(renamed->TableFields()->Item("Notes")->Type(), dbMemo);
    EXPECT_EQ(indexesOf(renamed), QStringList({"PrimaryKey:1:1:ID", "ByName:0:1:Name", "Latest:0:0:When- Count"}));
    // New rows still get numbers and the unique index still holds.
    db->Execute("INSERT INTO Renamed ([Name], [Amount]) VALUES ('y', 2)");
    // 'Y' clashes with the 'y' inserted just before, so the unique index on Name compares without
    // case.
    EXPECT_EQ(FailureOf([&] { db->Execute("INSERT INTO Renamed ([Name], [Amount]) VALUES ('Y', 3)"); }).Number, 3022);
    // A catalogue table's name is refused with 3010 like any existing name.
    EXPECT_EQ(FailureOf([&] { renamed->SetName("MSysTables"); }).Number, 3010);

    renamed->TableFields()->Item("Notes")->SetName("Remarks");
    EXPECT_EQ(renamed->TableFields()->Item("Remarks")->Type(), dbMemo);
    // Name is still used by ByName, so deleting it raises 3280. The index is deleted first below.
    EXPECT_EQ(FailureOf([&] { renamed->TableFields()->Delete("Name"); }).Number, 3280);
    renamed->TableIndexes()->Delete("ByName");
    renamed->TableFields()->Delete("Name");
    renamed->TableFields()->Delete("Remarks");
    EXPECT_FALSE(renamed->TableFields()->Contains("Remarks"));
    // Two fewer than AllTypes: Name and Remarks are gone.
    EXPECT_EQ(renamed->TableFields()->Count(), static_cast<int>(std::size(AllTypes)) - 2);
    renamed->TableIndexes()->Delete("PrimaryKey");
    EXPECT_EQ(indexesOf(renamed), QStringList{"Latest:0:0:When- Count"});
    // Rows x and y remain, and the refused 'Y' insert added none.
    EXPECT_EQ(renamed->RecordCount(), 2);
    db->DbTableDefs()->Delete("Renamed");
    EXPECT_FALSE(db->DbTableDefs()->Contains("Renamed"));
    // Deleting a table that is no longer there raises 3265.
    EXPECT_EQ(FailureOf([&] { db->DbTableDefs()->Delete("Renamed"); }).Number, 3265);
}

// Table, field, counter and index names carry quotes, semicolons and comment markers. Each must be
// stored and found back as written, and the Victim table must still exist at the end.
TEST_F(SchemaTest, HostileNamesStayNames) {
    const DatabasePtr db = CreateDb();
    db->Execute("CREATE TABLE Victim (A LONG)");
    const QString tableName = "Robert\"); DROP TABLE Victim;--";
    const QString fieldName = "it's \"quoted\"";
    const TableDefPtr table = db->CreateTableDef(tableName);
    table->TableFields()->Append(table->CreateField(fieldName, dbText, 30));
    const FieldPtr counter = table->CreateField("N'o", dbLong);
    counter->SetAttributes(dbAutoIncrField);
    table->TableFields()->Append(counter);
    const IndexPtr index = table->CreateIndex("ix\"; --");
    index->IndexFields()->Append(index->CreateField(fieldName));
    table->TableIndexes()->Append(index);
    db->DbTableDefs()->Append(table);
    // Renaming after the append adds one more apostrophe, and later lookups use the new name.
    table->SetName(tableName + "'2");

    const RecordsetPtr rs = db->OpenRecordset(tableName + "'2", dbOpenTable);
    rs->AddNew();
    rs->FieldByName(fieldName)->SetValue(Variant("'); DELETE FROM Victim; --"));
    rs->Update();
    // Requery reads the row again, so the compared value is what was stored, not what was set.
    rs->Requery();
    EXPECT_EQ(VarToStr(rs->FieldByName(fieldName)->Value()), "'); DELETE FROM Victim; --");
    // The counter field named with an apostrophe still numbers the first row 1.
    EXPECT_EQ(rs->FieldByName("N'o")->Value().ToInt(), 1);
    EXPECT_EQ(indexesOf(db->DbTableDefs()->Item(tableName + "'2")), QStringList{"ix\"; --:0:0:" + fieldName});
    EXPECT_TRUE(db->DbTableDefs()->Contains("Victim"));
}

// Each name reads like an SQL statement or keyword. It is made as a table in source.mdb by a
// definition, in test.mdb by SQL, and as a linked table in test.mdb pointing back at source.mdb.
TEST_F(SchemaTest, TablesNamedLikeStatementsAreTables) {
    const DatabasePtr source = CreateDb("source.mdb");
    const DatabasePtr db = CreateDb();
    const char* const names[] = {"Select", "Delete", "Update Log", "Select Customers", "Select * From Nothing",
                                 "Drop"};
    db->Execute("CREATE TABLE Victim (A LONG)");
    db->Execute("INSERT INTO Victim (A) VALUES (1)");
    for (const char* name : names) {
        SCOPED_TRACE(name);
        // Made by a definition in one file, by SQL in the other, then linked back.
        const TableDefPtr table = source->CreateTableDef(name);
        table->TableFields()->Append(table->CreateField("Word", dbText, 40));
        source->DbTableDefs()->Append(table);
        db->Execute(QString("CREATE TABLE [%1] (Word TEXT(40))").arg(name));
        // Attributes 0, the source table's name and a ";DATABASE=" connect string make this
        // definition a link to the table in source.mdb.
        db->DbTableDefs()->Append(db->CreateTableDef(QString("Linked %1").arg(name), 0, name,
                                                     ";DATABASE=" + Path("source.mdb")));
        const QString linkedName = QString("Linked %1").arg(name);
        // Opens the source table, the local table and the linked table in each of the three types.
        // Each recordset's Name must be the name it was opened by.
        for (const auto& [database, table] : {std::pair{source, QString(name)}, std::pair{db, QString(name)},
                                              std::pair{db, linkedName}}) {
            for (int16_t type : {dbOpenTable, dbOpenDynaset, dbOpenSnapshot}) {
                const RecordsetPtr rs = database->OpenRecordset(table, type);
                EXPECT_EQ(rs->Name(), table);
                // Snapshots are checked only for Name. Table and dynaset recordsets each add one
                // row.
                if (type == dbOpenSnapshot)
                    continue;
                rs->AddNew();
                rs->FieldByName("Word")->SetValue(Variant(table));
                rs->Update();
            }
        }
        // The local table gets two rows. The source gets its own two plus the two added through
        // the link, which makes four.
        EXPECT_EQ(db->OpenRecordset(name, dbOpenSnapshot)->RecordCount(), 2);
        EXPECT_EQ(source->OpenRecordset(name, dbOpenSnapshot)->RecordCount(), 4);
    }
    // Statements are still statements.
    EXPECT_EQ(db->OpenRecordset("SELECT * FROM Victim", dbOpenSnapshot)->RecordCount(), 1);
}
