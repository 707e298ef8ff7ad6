#pragma once
// Translation of Jet SQL and Jet expressions into SQLite SQL, and the Jet functions that
// translated statements call inside SQLite.
//
// Storage conventions shared by the translator and the engine (every "Access" table keeps
// its values this way, so that comparisons and sorting run inside SQLite):
// - Date/Time: TEXT "YYYY-MM-DD HH:MM:SS" (always both parts).
// - Yes/No: INTEGER -1 (True) or 0 (False).
// - GUID: TEXT "{XXXXXXXX-XXXX-XXXX-XXXX-XXXXXXXXXXXX}" in upper case.
// - Currency, Single, Double, Decimal: REAL; Byte, Integer, Long, BigInt: INTEGER.
// - Text and Memo: TEXT, compared as Jet compares text (columns use COLLATE NOCASE, which the
//   engine's connections define: case ignored for every letter, accented letters with their base).
// - Truth values: a comparison the statement uses as a value is -1 (True) or 0 (False).
// - Binary and Long Binary: BLOB.
// Literals never reach the SQL text: every literal of the source becomes a bound value.
#include "platform/com/Variant.h"

#include <QHash>
#include <QList>
#include <QString>
#include <QStringList>
#include <functional>
#include <optional>

struct sqlite3;

namespace jetsql {

// A parameter declared by PARAMETERS: its name and Jet type name (as written, e.g. "Text",
// "Long", "DateTime") and the DAO type it maps to.
struct DeclaredParameter {
    QString Name;
    QString TypeName;
    int16_t DaoType = 10;
};

// One placeholder of the translated SQL: either a literal of the source (bound as Value) or
// a named parameter (a name the statement does not resolve as a column, a "?" or a
// PARAMETERS name), bound by the caller.
// Literal values follow the storage conventions: text, dates and GUIDs as QString, Yes/No as
// the integer -1 or 0, numbers as integer or double.
struct Binding {
    bool IsParameter = false;
    // Parameters: the name as first written, without brackets ([Forms]![F]![C] gives
    // "Forms!F!C"); later uses of the same name in another case bind under the first
    // spelling. Each "?" of the source is a parameter of its own, named "?1", "?2", ...
    QString ParameterName;
    plat::Variant Value;  // literals
};

enum class StatementKind { Select, MakeTable, Insert, Update, Delete, CreateTable, AlterTable, DropTable, CreateIndex, DropIndex, Other };

struct Translation {
    StatementKind Kind = StatementKind::Other;
    QString Sql;                          // SQLite SQL with "?" placeholders
    QList<Binding> Bindings;              // one per "?", in order
    QList<DeclaredParameter> Declared;    // PARAMETERS declarations
    QStringList ParameterNames;           // every distinct parameter name, first-use order
    QString IntoTable;                    // SELECT ... INTO: the new table
    // An updatable single-table SELECT (no DISTINCT, grouping, aggregates or UNION), UPDATE,
    // DELETE and INSERT: the table; Jet DDL: the table created, altered, dropped or indexed;
    // else "".
    QString SourceTable;
    QString IndexName;         // CREATE INDEX / DROP INDEX: the index as Jet names it
    bool PrimaryIndex = false;  // CREATE INDEX ... WITH PRIMARY
    QString ColumnName;        // ALTER TABLE ... ADD / DROP COLUMN: the column
    // SELECT: computed columns whose type the statement tells (upper-case name -> DAO type): a
    // comparison is Yes/No, CCur and Sum or Avg of a Currency field are Currency.
    QHash<QString, int16_t> ColumnTypes;
};

// Raised for text that does not parse; Position is the offset of the fault in the source.
class ETranslateError : public plat::Exception {
public:
    ETranslateError(QString message, int position) : plat::Exception(std::move(message)), position_(position) {}
    int Position() const { return position_; }

private:
    int position_;
};

// Column lookup used to tell parameters from fields: returns true when the name (without
// brackets, case-insensitive) is a column or table visible to the statement. A null
// resolver treats every unknown bracketed or bare name as a column. Tables and aliases of
// the statement's FROM clauses and the aliases of its select list are always known; names
// declared by PARAMETERS and names of three or more parts ([Forms]![F]![C]) are always
// parameters; [T]![F] is a column when both T and F are known.
using NameResolver = std::function<bool(const QString& name)>;

// The fields of a table the statement reads (keys in upper case) with their DAO types; false
// when the fields of the name are not known (a saved query, a name of no table). Where every
// table a statement reads has known fields, a name that is none of them (nor an alias) is a
// parameter, and a field compared with a literal of another kind (a Text field with a number, a
// number field with a quoted text) is refused with "Data type mismatch in criteria expression.".
using FieldResolver = std::function<bool(const QString& table, QHash<QString, int16_t>& fields)>;

// The values the first column of a SELECT gives (a crosstab's column headings, when its
// PIVOT clause lists none); nullopt when they cannot be read now (the SELECT needs parameters).
using ValueLister = std::function<std::optional<QList<plat::Variant>>(const Translation& select)>;

// A whole statement (SELECT, action query, Jet DDL, crosstab).
Translation TranslateStatement(const QString& jetSql, const NameResolver& isKnownName = {},
                               const FieldResolver& fields = {}, const ValueLister& values = {});

// A filter or criteria expression (the text after WHERE), for Recordset.Filter, FindFirst and
// the data-access layer's filters. The result's Sql is an SQLite expression.
Translation TranslateExpression(const QString& jetExpression, const NameResolver& isKnownName = {});

// An ORDER BY list ("[a] DESC, b") as used by Recordset.Sort.
Translation TranslateOrderBy(const QString& jetOrderBy, const NameResolver& isKnownName = {});

// Registers the Jet functions (IIf, Nz, Format, DateAdd, DateDiff, Val, ...) and the NOCASE-aware
// helpers that translated statements call, on one SQLite connection. Every connection that
// runs translated SQL needs them.
void RegisterJetFunctions(sqlite3* db);

// SQLite keeps index names per database, Jet per table: the SQLite name of a table's index
// ("<table>.<index>"; Jet names never hold a ".").
QString IndexStorageName(const QString& table, const QString& index);

// Conversions between engine values and stored SQLite values (see the storage conventions).
// DateToStorage rounds to the second and raises EConvertError outside the years 1 to 9999;
// DateFromStorage also reads a date alone ("YYYY-MM-DD") and gives false for other text.
QString DateToStorage(const plat::TDateTime& value);
bool DateFromStorage(const QString& text, plat::TDateTime& value);

}  // namespace jetsql
