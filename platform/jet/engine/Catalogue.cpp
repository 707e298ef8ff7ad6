/*
 * Keeps DAO table descriptions on top of SQLite tables: SQLite holds the columns, keys and
 * indexes, and five MSys catalogue tables in main hold what SQLite cannot say (DAO types, field
 * and table attributes, index names and flags, the primary key's name, linked tables, saved
 * queries). ReadTable merges the two into a TTableDesc, with SQLite's schema first and catalogue
 * rows overriding it where they exist. The schema changes write SQLite and catalogue together and
 * then remake the numbering triggers of counter fields, which name the table and field and so go
 * stale after any such change. The catalogue is made lazily by EnsureCatalogue, and MSysDatabase
 * alone is taken as the sign that it exists.
 */
#include "platform/jet/engine/Catalogue.h"

#include "platform/jet/engine/JetSql.h"
#include "platform/jet/engine/Values.h"

#include <QRegularExpression>
#include <algorithm>
#include <sqlite3.h>

using namespace dao;

namespace plat::jet {
namespace {

// The primary key's default name: a table whose key has this name and whose attributes are 0 needs
// no MSysTables row, and ReadTable uses it when none says otherwise.
const QString PrimaryKeyName = QStringLiteral("PrimaryKey");
// Numbering triggers are named "MSysCounter <table>.<field>"; dropCounters finds them by this
// prefix alone.
const QString CounterPrefix = QStringLiteral("MSysCounter ");

// Text as it is, an integer in decimal (42 gives "42"); Null and any other stored kind give an
// empty string.
QString text(const TStored& value) {
    if (const auto* s = std::get_if<QString>(&value))
        return *s;
    if (const auto* i = std::get_if<int64_t>(&value))
        return QString::number(*i);
    return {};
}

// An integer as it is; anything else through its text, so Null or text that is no number gives 0.
int64_t number(const TStored& value) {
    if (const auto* i = std::get_if<int64_t>(&value))
        return *i;
    return text(value).toLongLong();
}

QString master(const QString& schema) { return QuoteName(schema) + QStringLiteral(".sqlite_master"); }

// The names by which a table with a rowid gives it (those its columns do not take).
const char* const RowidNames[] = {"rowid", "_rowid_", "oid"};

// Whether the schema has a table (not a view) of the name, any case; with column, whether that
// column of it is the rowid's AUTOINCREMENT key. SQLite finds a table by its name in its own
// hash, where sqlite_master has no index: a database of thousands of tables asks in no longer.
bool hasTable(TSqlite& db, const QString& schema, const QString& name, const QString& column = {},
              bool* autoIncrement = nullptr) {
    // Starts at 0, so that autoIncrement reads false when the lookup sets nothing.
    int autoinc = 0;
    // Called up to twice; the UTF-8 temporaries live until the call returns, so their constData
    // pointers stay valid for it.
    const auto lookUp = [&] {
        return sqlite3_table_column_metadata(db.Handle(), schema.toUtf8().constData(), name.toUtf8().constData(),
                                             column.isEmpty() ? nullptr : column.toUtf8().constData(), nullptr,
                                             nullptr, nullptr, nullptr, &autoinc) == SQLITE_OK;
    };
    // The hash is the schema as this connection last read it: a table another connection made
    // since is found once a statement has read the file's schema again.
    bool found = lookUp();
    if (!found) {
        // Only the schema reload matters here; the value is discarded.
        db.Scalar("SELECT 1 FROM " + master(schema) + " LIMIT 1");
        found = lookUp();
    }
    // Left false when the table or column was not found.
    if (autoIncrement)
        *autoIncrement = found && autoinc;
    return found;
}

// Any object of main (table, index, view, trigger) of the name, in any case; used to find a free
// index name.
bool objectExists(TSqlite& db, const QString& name) {
    return !IsNull(db.Scalar("SELECT 1 FROM main.sqlite_master WHERE name = ? COLLATE NOCASE", {name}));
}

// Each field's quoted name, with " DESC" after descending ones, joined by ", " in index order.
QString indexFieldList(const TIndexDesc& index) {
    QStringList fields;
    for (const TIndexField& f : index.Fields)
        fields << QuoteName(f.Name) + (f.Descending ? QStringLiteral(" DESC") : QString());
    return fields.join(", ");
}

// Builds the CREATE TABLE under name rather than desc.Name, so that RebuildTable can make the new
// table beside the old one under a work name.
QString createTableSql(const TTableDesc& desc, const QString& name) {
    const TFieldDesc* rowidField = desc.RowidField();
    const TIndexDesc* pk = desc.PrimaryKey();
    // Key fields are matched by name in any case, as Field does.
    const auto inPrimaryKey = [pk](const TFieldDesc& f) {
        return pk && std::any_of(pk->Fields.begin(), pk->Fields.end(), [&](const TIndexField& k) {
                   return k.Name.compare(f.Name, Qt::CaseInsensitive) == 0;
               });
    };
    QStringList parts;
    for (const TFieldDesc& f : desc.Fields) {
        // Compared by address: RowidField returns a pointer into desc.Fields, so only that very
        // element matches.
        if (&f == rowidField) {
            parts << QuoteName(f.Name) + QStringLiteral(" INTEGER PRIMARY KEY AUTOINCREMENT");
            continue;
        }
        QString column = QuoteName(f.Name) + ' ' + DeclaredTypeOf(f.Type, f.Size, f.AutoIncrement());
        if (IsTextType(f.Type))
            column += QStringLiteral(" COLLATE NOCASE");
        // Key fields take no Null, as the engine's primary keys do.
        if ((f.Required || inPrimaryKey(f)) && !f.AutoIncrement())
            column += QStringLiteral(" NOT NULL");
        parts << column;
    }
    // The rowid field already declared itself the key, and SQLite refuses a second PRIMARY KEY
    // clause.
    if (pk && !rowidField)
        parts << QStringLiteral("PRIMARY KEY (%1)").arg(indexFieldList(*pk));
    return QStringLiteral("CREATE TABLE %1 (%2)").arg(QualifiedName("main", name), parts.join(", "));
}

// Creates a secondary index under its SQLite name (a new one when it has none yet) and keeps
// its DAO name in the catalogue.
void createSqliteIndex(TSqlite& db, const QString& table, const TIndexDesc& index) {
    // A name beginning "sqlite_" is SQLite's own automatic index and cannot be reused, so such an
    // index gets a new name; when that is taken the suffixes 2, 3, ... are tried until
    // objectExists finds none, e.g. a clash with the base name yields base+"2".
    QString name = index.SqliteName;
    if (name.isEmpty() || name.startsWith("sqlite_", Qt::CaseInsensitive)) {
        name = jetsql::IndexStorageName(table, index.Name);
        for (int n = 2; objectExists(db, name); ++n)
            name = jetsql::IndexStorageName(table, index.Name) + QString::number(n);
    }
    db.Exec(
        QStringLiteral("CREATE %1INDEX %2 ON %3 (%4)")
            .arg(index.Unique ? "UNIQUE " : "", QualifiedName("main", name), QuoteName(table), indexFieldList(index)));
    // The row is keyed by the SQLite name, so ReadTable finds the DAO name, Required and
    // IgnoreNulls of the index again; a row already under that name is replaced.
    EnsureCatalogue(db);
    db.Exec("INSERT OR REPLACE INTO main.MSysIndexes (SqliteName, Name, Required, IgnoreNulls) VALUES (?, ?, ?, ?)",
            {name, index.Name, int64_t(index.Required), int64_t(index.IgnoreNulls)});
}

// A table with attributes 0 and the default key name keeps no row, and any old one is deleted;
// otherwise the row is replaced whole, with Connect and SourceTableName left Null as for a local
// table.
void writeTableEntry(TSqlite& db, const TTableDesc& desc) {
    const TIndexDesc* pk = desc.PrimaryKey();
    const QString pkName = pk ? pk->Name : PrimaryKeyName;
    if (desc.Attributes == 0 && pkName == PrimaryKeyName) {
        if (HasCatalogue(db))
            db.Exec("DELETE FROM main.MSysTables WHERE Name = ?", {desc.Name});
        return;
    }
    EnsureCatalogue(db);
    db.Exec("INSERT OR REPLACE INTO main.MSysTables (Name, Attributes, PrimaryKeyName) VALUES (?, ?, ?)",
            {desc.Name, int64_t(desc.Attributes), pkName});
}

// The names are gathered in their own block so the query is finished before any trigger is
// dropped.
void dropCounters(TSqlite& db, const QString& table) {
    QStringList triggers;
    {
        TQuery query(db,
                     "SELECT name FROM main.sqlite_master WHERE type = 'trigger' AND tbl_name = ? COLLATE NOCASE "
                     "AND name LIKE 'MSysCounter %'",
                     {table});
        while (query.Next())
            triggers << text(query.Value(0));
    }
    for (const QString& trigger : triggers)
        db.Exec("DROP TRIGGER " + QualifiedName("main", trigger));
}

// Counter fields that are not the table's rowid are numbered by a trigger of their own, which
// names the table and the field; it is made again whenever either changes.
void resetCounters(TSqlite& db, const QString& table) {
    // Reads the table again after the drop, so the triggers follow its current columns; a table
    // without rowid gets none, since the trigger finds the new row by rowid.
    dropCounters(db, table);
    const std::optional<TTableDesc> desc = ReadTable(db, "main", table);
    if (!desc || !desc->HasRowid)
        return;
    for (const TFieldDesc& f : desc->Fields) {
        if (!f.AutoIncrement() || &f == desc->RowidField())
            continue;
        // Each trigger fills a Null counter with the table's largest value plus one: over values
        // 1, 2 and 5 a new row gets 6; in an empty table ifnull makes it 1.
        const QString t = QuoteName(desc->Name), c = QuoteName(f.Name);
        db.Exec(
            QStringLiteral("CREATE TRIGGER %1 AFTER INSERT ON %2 WHEN new.%3 IS NULL BEGIN "
                           "UPDATE %2 SET %3 = (SELECT ifnull(max(%3), 0) + 1 FROM %2) WHERE rowid = new.rowid; END")
                .arg(QualifiedName("main", CounterPrefix + desc->Name + '.' + f.Name), t, c));
    }
}

}  // namespace

// The first field of the name in any case, or null; the pointer is into Fields and holds only
// while that list is unchanged.
const TFieldDesc* TTableDesc::Field(const QString& name) const {
    for (const TFieldDesc& f : Fields)
        if (f.Name.compare(name, Qt::CaseInsensitive) == 0)
            return &f;
    return nullptr;
}

// The first index marked Primary; CreateIndex relies on this by prepending a new primary key.
const TIndexDesc* TTableDesc::PrimaryKey() const {
    for (const TIndexDesc& i : Indexes)
        if (i.Primary)
            return &i;
    return nullptr;
}

// The field that is the table's rowid: only a Long counter that alone makes up the primary key of
// a table with rowid. A two-field key, or a key of a Text field, gives null.
const TFieldDesc* TTableDesc::RowidField() const {
    const TIndexDesc* pk = PrimaryKey();
    if (!pk || pk->Fields.size() != 1 || !HasRowid)
        return nullptr;
    const TFieldDesc* f = Field(pk->Fields[0].Name);
    return f && f->AutoIncrement() && f->Type == dbLong ? f : nullptr;
}

const QStringList& CatalogueTables() {
    static const QStringList names = {"MSysDatabase", "MSysTables", "MSysFields", "MSysIndexes", "MSysQueries"};
    return names;
}

// Valid: 1 to 64 characters, no leading space, no control character below 32 and none of . ! ` [
// ]; "Order.Date" fails on the dot. The message quotes at most 100 characters of the name.
void CheckName(TEngineContext& context, const QString& name) {
    bool valid = !name.isEmpty() && name.size() <= 64 && !name.startsWith(' ');
    for (QChar c : name)
        valid = valid && c.unicode() >= 32 && !QStringLiteral(".!`[]").contains(c);
    if (!valid)
        context.Raise(errInvalidName,
                      QStringLiteral("'%1' isn't a valid name. Make sure that it doesn't include invalid "
                                     "characters or punctuation and that it isn't too long.")
                          .arg(name.left(100)));
}

QString QualifiedName(const QString& schema, const QString& name) { return QuoteName(schema) + '.' + QuoteName(name); }

// Only MSysDatabase is looked for; EnsureCatalogue creates it together with the other four.
bool HasCatalogue(TSqlite& db, const QString& schema) { return hasTable(db, schema, QStringLiteral("MSysDatabase")); }

// Empty when there is no catalogue or no row of the name.
QString DatabaseProperty(TSqlite& db, const QString& name, const QString& schema) {
    if (!HasCatalogue(db, schema))
        return {};
    return text(db.Scalar("SELECT Value FROM " + QualifiedName(schema, "MSysDatabase") + " WHERE Name = ?", {name}));
}

// Every table of the schema except SQLite's own, the MSys catalogue tables included; the
// underscore is escaped because LIKE takes "_" for any character.
QStringList LocalTableNames(TSqlite& db, const QString& schema) {
    QStringList names;
    TQuery query(
        db, "SELECT name FROM " + master(schema) + " WHERE type = 'table' AND name NOT LIKE 'sqlite\\_%' ESCAPE '\\'");
    while (query.Next())
        names << text(query.Value(0));
    return names;
}

std::optional<TTableDesc> ReadTable(TSqlite& db, const QString& schema, const QString& name) {
    TTableDesc desc;
    desc.Schema = schema;
    if (!hasTable(db, schema, name))
        return std::nullopt;
    // The name as the table was made (a statement's column says it), and whether it has a
    // rowid (a table without one has none of its names): both found by name, as above.
    {
        sqlite3_stmt* stmt = nullptr;
        // The statement is only prepared, never stepped: its column metadata gives the table's
        // name as made, e.g. asking for "orders" gives "Orders".
        const QByteArray select = ("SELECT * FROM " + QualifiedName(schema, name)).toUtf8();
        if (sqlite3_prepare_v2(db.Handle(), select.constData(), int(select.size()), &stmt, nullptr) != SQLITE_OK ||
            !stmt || sqlite3_column_count(stmt) == 0) {
            sqlite3_finalize(stmt);
            return std::nullopt;
        }
        desc.Name = QString::fromUtf8(sqlite3_column_table_name(stmt, 0));
        sqlite3_finalize(stmt);
        // A rowid table answers to at least one of the three names; a table without rowid has none
        // of them unless a column takes one.
        desc.HasRowid = std::any_of(std::begin(RowidNames), std::end(RowidNames),
                                    [&](const char* rowid) { return hasTable(db, schema, desc.Name, rowid); });
    }

    TIndexDesc primary{PrimaryKeyName, {}, true, true, true, false, {}};
    QString rowidType;
    {
        TQuery columns(db, "SELECT name, type, \"notnull\", dflt_value, pk FROM pragma_table_info(?, ?) ORDER BY cid",
                       {desc.Name, schema});
        // Pairs of a column's place in the key (from 1) and its name; sorting puts the key in key
        // order, not column order: B at place 2 and A at place 1 give the key A, B.
        QList<std::pair<int64_t, QString>> keyColumns;
        while (columns.Next()) {
            const TDeclaredType declared = ReadDeclaredType(text(columns.Value(1)));
            TFieldDesc f;
            f.Name = text(columns.Value(0));
            f.Type = declared.Type;
            f.Size = declared.Size;
            f.Attributes = declared.AutoIncrement ? dbAutoIncrField : 0;
            f.Required = number(columns.Value(2)) != 0;
            f.DefaultValue = text(columns.Value(3));
            if (const int64_t key = number(columns.Value(4)); key > 0) {
                keyColumns.append({key, f.Name});
                // Only used when the key has a single column, so the last one kept is that
                // column's.
                rowidType = text(columns.Value(1)).trimmed();
            }
            desc.Fields.append(f);
        }
        std::sort(keyColumns.begin(), keyColumns.end());
        for (const auto& [key, column] : keyColumns)
            primary.Fields.append({column, false});
        // INTEGER PRIMARY KEY is the rowid itself and has no index of its own.
        if (keyColumns.size() == 1 && desc.HasRowid && rowidType.compare("INTEGER", Qt::CaseInsensitive) == 0) {
            TFieldDesc* f = desc.Field(keyColumns[0].second);
            if (bool autoIncrement = false; hasTable(db, schema, desc.Name, f->Name, &autoIncrement) && autoIncrement)
                f->Attributes |= dbAutoIncrField;
            desc.Indexes.append(primary);
        }
    }
    const bool catalogue = HasCatalogue(db, schema);
    // Catalogue rows override SQLite's type (only with a valid DAO type), attributes, default and
    // AllowZeroLength; rows of columns the table no longer has are skipped.
    if (catalogue) {
        TQuery entries(db,
                       "SELECT Name, Type, Attributes, DefaultValue, AllowZeroLength FROM " +
                           QualifiedName(schema, "MSysFields") + " WHERE TableName = ?",
                       {desc.Name});
        while (entries.Next()) {
            TFieldDesc* f = desc.Field(text(entries.Value(0)));
            if (!f)
                continue;
            if (const int16_t type = static_cast<int16_t>(number(entries.Value(1))); IsValidDaoType(type))
                f->Type = type;
            // The counter bit stays as SQLite's declaration says: a catalogue counter flag on a
            // column not declared as one is dropped, and one declared there is kept.
            f->Attributes =
                (static_cast<int32_t>(number(entries.Value(2))) & ~dbAutoIncrField) | (f->Attributes & dbAutoIncrField);
            f->DefaultValue = text(entries.Value(3));
            f->AllowZeroLength = number(entries.Value(4)) != 0;
        }
        TQuery table(
            db, "SELECT Attributes, PrimaryKeyName FROM " + QualifiedName(schema, "MSysTables") + " WHERE Name = ?",
            {desc.Name});
        if (table.Next()) {
            desc.Attributes = static_cast<int32_t>(number(table.Value(0)));
            // The INTEGER key was copied into Indexes before this name was known, so it is renamed
            // in place; the key found among SQLite's indexes takes primary's name later.
            if (const QString pkName = text(table.Value(1)); !pkName.isEmpty()) {
                primary.Name = pkName;
                if (!desc.Indexes.isEmpty())
                    desc.Indexes[0].Name = pkName;
            }
        }
    }
    QList<TIndexDesc> secondary;
    {
        // origin is "pk" for a PRIMARY KEY constraint, "u" for UNIQUE and "c" for CREATE INDEX.
        TQuery list(db, "SELECT name, \"unique\", origin FROM pragma_index_list(?, ?)", {desc.Name, schema});
        while (list.Next()) {
            TIndexDesc index;
            index.SqliteName = text(list.Value(0));
            index.Unique = number(list.Value(1)) != 0;
            index.Primary = text(list.Value(2)) == "pk";
            bool onColumns = true;
            // Only key columns, in index order; an index on an expression has Null names and is
            // left out.
            TQuery columns(db, "SELECT name, \"desc\" FROM pragma_index_xinfo(?, ?) WHERE key = 1 ORDER BY seqno",
                           {index.SqliteName, schema});
            while (columns.Next()) {
                onColumns = onColumns && !IsNull(columns.Value(0));
                index.Fields.append({text(columns.Value(0)), number(columns.Value(1)) != 0});
            }
            if (!onColumns)
                continue;
            // The constraint's automatic index becomes the primary key, under the catalogue's or
            // the default name and keeping the "sqlite_" SQLite name that DropIndex looks for.
            if (index.Primary) {
                primary.SqliteName = index.SqliteName;
                primary.Fields = index.Fields;
                desc.Indexes.prepend(primary);
                continue;
            }
            // SQL names a table's index "<table>.<index>".
            const QString prefix = desc.Name + '.';
            // "Orders.ByDate" on table Orders becomes "ByDate"; other names are kept whole, and a
            // catalogue row overrides either.
            index.Name = index.SqliteName.startsWith(prefix, Qt::CaseInsensitive) ? index.SqliteName.mid(prefix.size())
                                                                                  : index.SqliteName;
            if (catalogue) {
                TQuery entry(db,
                             "SELECT Name, Required, IgnoreNulls FROM " + QualifiedName(schema, "MSysIndexes") +
                                 " WHERE SqliteName = ?",
                             {index.SqliteName});
                if (entry.Next()) {
                    index.Name = text(entry.Value(0));
                    index.Required = number(entry.Value(1)) != 0;
                    index.IgnoreNulls = number(entry.Value(2)) != 0;
                }
            }
            secondary.append(index);
        }
    }
    std::sort(secondary.begin(), secondary.end(),
              [](const TIndexDesc& a, const TIndexDesc& b) { return a.Name.compare(b.Name, Qt::CaseInsensitive) < 0; });
    desc.Indexes += secondary;
    return desc;
}

// Rows whose Connect is Null do not pass "<> ''", so only entries with a connect text are listed;
// their fields are not read here.
QList<TTableDesc> LinkedTables(TSqlite& db) {
    QList<TTableDesc> tables;
    if (!HasCatalogue(db))
        return tables;
    TQuery query(db, "SELECT Name, Attributes, Connect, SourceTableName FROM main.MSysTables WHERE Connect <> ''");
    while (query.Next()) {
        TTableDesc desc;
        desc.Name = text(query.Value(0));
        desc.Attributes = static_cast<int32_t>(number(query.Value(1)));
        desc.Connect = text(query.Value(2));
        desc.SourceTableName = text(query.Value(3));
        tables.append(desc);
    }
    return tables;
}

QList<TSavedQuery> SavedQueries(TSqlite& db) {
    QList<TSavedQuery> queries;
    if (!HasCatalogue(db))
        return queries;
    TQuery query(db, "SELECT Name, SQL, Connect FROM main.MSysQueries ORDER BY Name");
    while (query.Next())
        queries.append({text(query.Value(0)), text(query.Value(1)), text(query.Value(2))});
    return queries;
}

// Makes all five tables only when MSysDatabase is missing; every name column is a NOCASE primary
// key, so names differing only in case share one row.
void EnsureCatalogue(TSqlite& db) {
    if (HasCatalogue(db))
        return;
    db.Exec("CREATE TABLE main.MSysDatabase (Name TEXT PRIMARY KEY COLLATE NOCASE, Value TEXT)");
    db.Exec(
        "CREATE TABLE main.MSysTables (Name TEXT PRIMARY KEY COLLATE NOCASE, Attributes INTEGER NOT NULL DEFAULT 0, "
        "Connect TEXT, SourceTableName TEXT, PrimaryKeyName TEXT)");
    db.Exec(
        "CREATE TABLE main.MSysFields (TableName TEXT COLLATE NOCASE, Name TEXT COLLATE NOCASE, Type INTEGER, "
        "Attributes INTEGER, DefaultValue TEXT, AllowZeroLength INTEGER, PRIMARY KEY (TableName, Name))");
    db.Exec(
        "CREATE TABLE main.MSysIndexes (SqliteName TEXT PRIMARY KEY COLLATE NOCASE, Name TEXT, Required INTEGER, "
        "IgnoreNulls INTEGER)");
    db.Exec("CREATE TABLE main.MSysQueries (Name TEXT PRIMARY KEY COLLATE NOCASE, SQL TEXT, Connect TEXT)");
}

void SetDatabaseProperty(TSqlite& db, const QString& name, const QString& value) {
    EnsureCatalogue(db);
    db.Exec("INSERT OR REPLACE INTO main.MSysDatabase (Name, Value) VALUES (?, ?)", {name, value});
}

namespace {
const char* const TextOrderProperty = "TextOrder";
const char* const TextOrder = "Jet";
}  // namespace

void MarkTextOrder(TSqlite& db) { SetDatabaseProperty(db, TextOrderProperty, TextOrder); }

// Rebuilds every index using the NOCASE collation once per database, then marks it; a database
// without catalogue is left as it is.
void AdoptTextOrder(TSqlite& db) {
    if (!HasCatalogue(db) || DatabaseProperty(db, TextOrderProperty) == TextOrder)
        return;
    // A file another user holds is rebuilt by a later open.
    if (!db.TryExec("BEGIN IMMEDIATE"))
        return;
    // A failure rolls the work back and is swallowed, leaving the mark unset so a later open tries
    // again, and the open itself goes on.
    try {
        db.Exec("REINDEX NOCASE");
        MarkTextOrder(db);
        db.Exec("COMMIT");
    } catch (const plat::Exception&) {
        db.TryExec("ROLLBACK");
    }
}

// Order matters: the table first, then its secondary indexes (the primary is part of the CREATE),
// one catalogue row per field, the table row, and last the triggers, which ReadTable reads from
// the finished schema.
void CreateTable(TSqlite& db, const TTableDesc& desc) {
    db.Exec(createTableSql(desc, desc.Name));
    for (const TIndexDesc& index : desc.Indexes)
        if (!index.Primary)
            createSqliteIndex(db, desc.Name, index);
    for (const TFieldDesc& f : desc.Fields)
        WriteFieldEntry(db, desc.Name, f);
    writeTableEntry(db, desc);
    resetCounters(db, desc.Name);
}

void AddField(TSqlite& db, const TTableDesc& table, const TFieldDesc& field) {
    // SQLite's ADD COLUMN cannot add a NOT NULL column without default to a table with rows, and a
    // counter must number rows already there, so both go through a rebuild.
    if (field.AutoIncrement() || field.Required) {
        TTableDesc desc = table;
        desc.Fields.append(field);
        RebuildTable(db, table, desc);
        return;
    }
    db.Exec(QStringLiteral("ALTER TABLE %1 ADD COLUMN %2 %3%4")
                .arg(QualifiedName("main", table.Name), QuoteName(field.Name),
                     DeclaredTypeOf(field.Type, field.Size, false),
                     IsTextType(field.Type) ? QStringLiteral(" COLLATE NOCASE") : QString()));
    WriteFieldEntry(db, table.Name, field);
}

// Refuses (errFieldInIndex) before changing anything when any index, the primary key included,
// uses the field in any case.
void DropField(TSqlite& db, const TTableDesc& table, const QString& field) {
    for (const TIndexDesc& index : table.Indexes)
        for (const TIndexField& f : index.Fields)
            if (f.Name.compare(field, Qt::CaseInsensitive) == 0)
                db.Context().Raise(errFieldInIndex);
    // Triggers name the table's counter columns, so they are dropped before the column and remade
    // for the counters that remain.
    dropCounters(db, table.Name);
    db.Exec(QStringLiteral("ALTER TABLE %1 DROP COLUMN %2").arg(QualifiedName("main", table.Name), QuoteName(field)));
    if (HasCatalogue(db))
        db.Exec("DELETE FROM main.MSysFields WHERE TableName = ? AND Name = ?", {table.Name, field});
    resetCounters(db, table.Name);
}

// Trigger names carry field names, so they are made again under the new one; the field's catalogue
// row moves with it.
void RenameField(TSqlite& db, const TTableDesc& table, const QString& from, const QString& to) {
    db.Exec(QStringLiteral("ALTER TABLE %1 RENAME COLUMN %2 TO %3")
                .arg(QualifiedName("main", table.Name), QuoteName(from), QuoteName(to)));
    if (HasCatalogue(db))
        db.Exec("UPDATE main.MSysFields SET Name = ? WHERE TableName = ? AND Name = ?", {to, table.Name, from});
    resetCounters(db, table.Name);
}

void WriteFieldEntry(TSqlite& db, const QString& table, const TFieldDesc& field) {
    EnsureCatalogue(db);
    db.Exec(
        "INSERT OR REPLACE INTO main.MSysFields (TableName, Name, Type, Attributes, DefaultValue, AllowZeroLength) "
        "VALUES (?, ?, ?, ?, ?, ?)",
        {table, field.Name, int64_t(field.Type), int64_t(field.Attributes), field.DefaultValue,
         int64_t(field.AllowZeroLength)});
}

// SQLite declares a primary key only in CREATE TABLE, so a new one rebuilds the table with it
// first, where PrimaryKey finds it before any older one.
void CreateIndex(TSqlite& db, const TTableDesc& table, const TIndexDesc& index) {
    if (!index.Primary) {
        createSqliteIndex(db, table.Name, index);
        return;
    }
    TTableDesc desc = table;
    desc.Indexes.prepend(index);
    RebuildTable(db, table, desc);
}

void DropIndex(TSqlite& db, const TTableDesc& table, const TIndexDesc& index) {
    // A primary key or a constraint's automatic index cannot be dropped by DROP INDEX, so the
    // table is rebuilt without the index of that name (compared case-sensitively).
    if (index.Primary || index.SqliteName.startsWith("sqlite_", Qt::CaseInsensitive)) {
        TTableDesc desc = table;
        desc.Indexes.removeIf([&](const TIndexDesc& i) { return i.Name == index.Name; });
        RebuildTable(db, table, desc);
        return;
    }
    db.Exec("DROP INDEX " + QualifiedName("main", index.SqliteName));
    if (HasCatalogue(db))
        db.Exec("DELETE FROM main.MSysIndexes WHERE SqliteName = ?", {index.SqliteName});
}

// Makes desc under the work name, copies the columns both tables have (matched in any case, read
// by their old names), swaps the tables, then remakes indexes, catalogue rows and triggers, and
// tidies rows of fields and indexes that are gone.
void RebuildTable(TSqlite& db, const TTableDesc& current, const TTableDesc& desc) {
    const QString work = QStringLiteral("MSysRebuild");
    db.Exec(createTableSql(desc, work));
    QStringList targets, sources;
    for (const TFieldDesc& f : desc.Fields)
        if (const TFieldDesc* old = current.Field(f.Name)) {
            targets << QuoteName(f.Name);
            sources << QuoteName(old->Name);
        }
    // Rows keep their rowids (and so their bookmarks); a new rowid field takes them as values.
    const TFieldDesc* rowidField = desc.RowidField();
    // The rowid is carried over unless the new rowid field is an old column, which then carries
    // it: adding a counter key ID to rows of rowid 1, 2 and 7 gives ID 1, 2 and 7.
    if (current.HasRowid && (!rowidField || !current.Field(rowidField->Name))) {
        targets << (rowidField ? QuoteName(rowidField->Name) : QStringLiteral("rowid"));
        sources << QStringLiteral("rowid");
    }
    try {
        db.Exec(QStringLiteral("INSERT INTO %1 (%2) SELECT %3 FROM %4")
                    .arg(QualifiedName("main", work), targets.join(", "), sources.join(", "),
                         QualifiedName("main", current.Name)));
    } catch (const dao::EDaoError& e) {
        // The rows went into the work table; the failure is the table's.
        db.Context().Raise(e.Number(), QString(e.Message()).replace("'" + work + '.', "'" + current.Name + '.'));
    }
    // Dropping the old table also drops its indexes and triggers, which is why they are made again
    // below.
    db.Exec("DROP TABLE " + QualifiedName("main", current.Name));
    db.Exec(QStringLiteral("ALTER TABLE %1 RENAME TO %2").arg(QualifiedName("main", work), QuoteName(current.Name)));
    // New counter fields number the rows that are there already.
    for (const TFieldDesc& f : desc.Fields)
        if (f.AutoIncrement() && &f != rowidField && !current.Field(f.Name))
            db.Exec(
                QStringLiteral("UPDATE %1 SET %2 = rowid").arg(QualifiedName("main", current.Name), QuoteName(f.Name)));
    // The work table now has the old name, so indexes and catalogue rows are written under
    // current.Name.
    TTableDesc made = desc;
    made.Name = current.Name;
    for (const TIndexDesc& index : made.Indexes)
        if (!index.Primary)
            createSqliteIndex(db, made.Name, index);
    for (const TFieldDesc& f : made.Fields)
        WriteFieldEntry(db, made.Name, f);
    writeTableEntry(db, made);
    resetCounters(db, made.Name);
    TidyCatalogue(db);
}

void DropTable(TSqlite& db, const QString& name) {
    db.Exec("DROP TABLE " + QualifiedName("main", name));
    // Tidying removes the table's field rows, its row unless it carries a connect text, and its
    // index rows.
    TidyCatalogue(db);
}

void RenameTable(TSqlite& db, const QString& from, const QString& to) {
    // Indexes keep their SQLite names, which name the old table: the catalogue keeps their
    // DAO names.
    if (const std::optional<TTableDesc> table = ReadTable(db, "main", from))
        for (const TIndexDesc& index : table->Indexes)
            if (!index.SqliteName.isEmpty() && !index.SqliteName.startsWith("sqlite_", Qt::CaseInsensitive)) {
                EnsureCatalogue(db);
                db.Exec(
                    "INSERT OR IGNORE INTO main.MSysIndexes (SqliteName, Name, Required, IgnoreNulls) VALUES (?, ?, ?, "
                    "?)",
                    {index.SqliteName, index.Name, int64_t(index.Required), int64_t(index.IgnoreNulls)});
            }
    db.Exec(QStringLiteral("ALTER TABLE %1 RENAME TO %2").arg(QualifiedName("main", from), QuoteName(to)));
    // MSysIndexes rows need no change: SQLite names of indexes are not changed by the rename.
    if (HasCatalogue(db)) {
        db.Exec("UPDATE main.MSysFields SET TableName = ? WHERE TableName = ?", {to, from});
        db.Exec("UPDATE main.MSysTables SET Name = ? WHERE Name = ?", {to, from});
    }
    // Trigger names carry the table's name, so they are made again under the new one.
    resetCounters(db, to);
}

void WriteLinkedTable(TSqlite& db, const TTableDesc& desc) { WriteLinkedTables(db, {desc}); }

// Each row is replaced whole, its Connect and source table set and PrimaryKeyName left Null.
void WriteLinkedTables(TSqlite& db, const QList<TTableDesc>& links) {
    EnsureCatalogue(db);
    for (const TTableDesc& desc : links)
        db.Exec("INSERT OR REPLACE INTO main.MSysTables (Name, Attributes, Connect, SourceTableName) VALUES (?, ?, ?, ?)",
                {desc.Name, int64_t(desc.Attributes), desc.Connect, desc.SourceTableName});
}

void DeleteLinkedTable(TSqlite& db, const QString& name) {
    db.Exec("DELETE FROM main.MSysTables WHERE Name = ?", {name});
}

void WriteSavedQuery(TSqlite& db, const TSavedQuery& query) {
    EnsureCatalogue(db);
    db.Exec("INSERT OR REPLACE INTO main.MSysQueries (Name, SQL, Connect) VALUES (?, ?, ?)",
            {query.Name, query.Sql, query.Connect});
}

void DeleteSavedQuery(TSqlite& db, const QString& name) {
    db.Exec("DELETE FROM main.MSysQueries WHERE Name = ?", {name});
}

// Drops field rows for columns a table no longer has, local table rows for tables that are gone
// (rows with a connect text stay), and index rows for indexes that are gone.
void TidyCatalogue(TSqlite& db) {
    if (HasCatalogue(db)) {
        db.Exec(
            "DELETE FROM main.MSysFields WHERE NOT EXISTS (SELECT 1 FROM pragma_table_info(MSysFields.TableName, "
            "'main') "
            "AS c WHERE c.name = MSysFields.Name COLLATE NOCASE)");
        db.Exec(
            "DELETE FROM main.MSysTables WHERE ifnull(Connect, '') = '' AND Name NOT IN "
            "(SELECT name FROM main.sqlite_master WHERE type = 'table')");
        db.Exec(
            "DELETE FROM main.MSysIndexes WHERE SqliteName NOT IN (SELECT name FROM main.sqlite_master WHERE type = "
            "'index')");
    }
    // Counter columns made by SQL get their numbering trigger.
    QStringList tables;
    {
        // The join gives one row per counter column, so a table with two counters comes twice; the
        // contains check keeps one, and resetCounters makes the triggers of all its counters at
        // once.
        TQuery query(db,
                     "SELECT t.name FROM main.sqlite_master AS t, pragma_table_info(t.name, 'main') AS c "
                     "WHERE t.type = 'table' AND upper(c.type) IN ('COUNTER', 'AUTOINCREMENT') AND NOT EXISTS "
                     "(SELECT 1 FROM main.sqlite_master AS g WHERE g.type = 'trigger' AND g.tbl_name = t.name "
                     "AND g.name LIKE 'MSysCounter %')");
        while (query.Next())
            if (!tables.contains(text(query.Value(0))))
                tables << text(query.Value(0));
    }
    for (const QString& table : tables)
        resetCounters(db, table);
}

}  // namespace plat::jet
