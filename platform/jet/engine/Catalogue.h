#pragma once
// The structure of an "Access" database: what SQLite keeps of its tables (columns, declared
// types, NOT NULL, primary keys, indexes) and what our catalogue tables keep beside it in the
// same file (exact DAO types, field attributes and defaults, index and key names, table
// attributes, linked tables, saved queries, the database's properties). The catalogue tables
// are named like the engine's system objects (MSys...) and made when first needed, so a file
// made by plain SQLite opens as it is.
#include "platform/jet/engine/Sqlite.h"

#include <optional>
#include <utility>

namespace plat::jet {

struct TFieldDesc {
    QString Name;
    int16_t Type = dao::dbText;
    int32_t Size = 0;
    int32_t Attributes = 0;  // with dbAutoIncrField for an auto-increment field
    bool Required = false;
    bool AllowZeroLength = false;
    QString DefaultValue;  // a Jet expression, applied by AddNew
    bool AutoIncrement() const { return Attributes & dao::dbAutoIncrField; }
};

struct TIndexField {
    QString Name;
    bool Descending = false;
};

struct TIndexDesc {
    QString Name;        // the DAO name
    QString SqliteName;  // the SQLite index; "" for a primary key without one of its own
    bool Primary = false;
    bool Unique = false;
    bool Required = false;
    bool IgnoreNulls = false;
    QList<TIndexField> Fields;
};

struct TTableDesc {
    QString Schema = QStringLiteral("main");
    QString Name;
    int32_t Attributes = 0;   // as kept (linked tables: with their attached bit)
    QString Connect;          // linked tables: the source's connect text
    QString SourceTableName;  // linked tables: the table in the source
    bool HasRowid = true;
    QList<TFieldDesc> Fields;
    QList<TIndexDesc> Indexes;  // the primary key first

    bool IsLinked() const { return !Connect.isEmpty(); }
    const TFieldDesc* Field(const QString& name) const;
    TFieldDesc* Field(const QString& name) { return const_cast<TFieldDesc*>(std::as_const(*this).Field(name)); }
    const TIndexDesc* PrimaryKey() const;
    // The auto-increment Long field that is the whole primary key (SQLite's rowid), if any.
    const TFieldDesc* RowidField() const;
};

// The catalogue tables, for lists of system objects.
const QStringList& CatalogueTables();

// Jet's name rules: 1 to 64 characters, no ".", "!", "`", "[", "]", no control characters, no
// leading blank; raises 3125 otherwise.
void CheckName(TEngineContext& context, const QString& name);

// "schema"."name"
QString QualifiedName(const QString& schema, const QString& name);

// ---- reading ---------------------------------------------------------------------------------

bool HasCatalogue(TSqlite& db, const QString& schema = QStringLiteral("main"));
// A property of the database (Version, CollatingOrder, Password); "" when missing.
QString DatabaseProperty(TSqlite& db, const QString& name, const QString& schema = QStringLiteral("main"));
// The tables SQLite keeps (without its own), by name.
QStringList LocalTableNames(TSqlite& db, const QString& schema = QStringLiteral("main"));
// A table as SQLite and the catalogue describe it; nullopt when there is none of that name.
std::optional<TTableDesc> ReadTable(TSqlite& db, const QString& schema, const QString& name);
// The linked tables of the catalogue (their fields are the source's, read elsewhere).
QList<TTableDesc> LinkedTables(TSqlite& db);
struct TSavedQuery {
    QString Name;
    QString Sql;
    QString Connect;
};
QList<TSavedQuery> SavedQueries(TSqlite& db);

// ---- writing (the main schema; callers hold a transaction) -----------------------------------

void EnsureCatalogue(TSqlite& db);
void SetDatabaseProperty(TSqlite& db, const QString& name, const QString& value);
// Files made before text was compared beyond A-Z kept their text indexes in the order of
// SQLite's own NOCASE, which the engine's collation of the same name changes for letters outside
// A-Z: a writable file whose catalogue does not say it is in the engine's order has its indexes
// rebuilt, once. MarkTextOrder says so for a new file.
void AdoptTextOrder(TSqlite& db);
void MarkTextOrder(TSqlite& db);
// Creates the table with its primary key, indexes and catalogue entries.
void CreateTable(TSqlite& db, const TTableDesc& desc);
// Adds a field to an existing table (ALTER TABLE, or a rebuild where SQLite cannot alter).
void AddField(TSqlite& db, const TTableDesc& table, const TFieldDesc& field);
void DropField(TSqlite& db, const TTableDesc& table, const QString& field);
void RenameField(TSqlite& db, const TTableDesc& table, const QString& from, const QString& to);
// Writes the catalogue entry of a field (type, attributes, default, zero-length rule).
void WriteFieldEntry(TSqlite& db, const QString& table, const TFieldDesc& field);
// Creates an index on an existing table; a primary key rebuilds the table.
void CreateIndex(TSqlite& db, const TTableDesc& table, const TIndexDesc& index);
void DropIndex(TSqlite& db, const TTableDesc& table, const TIndexDesc& index);
// Makes the table anew as desc says, keeping its rows (fields matched by name).
void RebuildTable(TSqlite& db, const TTableDesc& current, const TTableDesc& desc);
void DropTable(TSqlite& db, const QString& name);
void RenameTable(TSqlite& db, const QString& from, const QString& to);
// Linked tables and saved queries.
void WriteLinkedTable(TSqlite& db, const TTableDesc& desc);
void WriteLinkedTables(TSqlite& db, const QList<TTableDesc>& links);
void DeleteLinkedTable(TSqlite& db, const QString& name);
void WriteSavedQuery(TSqlite& db, const TSavedQuery& query);
void DeleteSavedQuery(TSqlite& db, const QString& name);
// After DDL run as SQL: drops catalogue entries of tables and fields that no longer exist and
// gives new counter columns their numbering.
void TidyCatalogue(TSqlite& db);

}  // namespace plat::jet
