#pragma once
// A thin layer over one SQLite connection: statements with bound values, stored values as
// SQLite keeps them, and SQLite failures turned into the engine's errors.
#include "platform/jet/engine/Errors.h"

#include <QByteArray>
#include <QHash>
#include <QList>
#include <QString>
#include <QStringList>
#include <QVarLengthArray>
#include <exception>
#include <optional>
#include <variant>

struct sqlite3;
struct sqlite3_stmt;
struct sqlite3_context;

namespace plat::jet {

// A value as SQLite stores it: Null, integer, real, text or blob.
using TStored = std::variant<std::monostate, int64_t, double, QString, QByteArray>;
using TRow = QList<TStored>;

inline bool IsNull(const TStored& v) { return std::holds_alternative<std::monostate>(v); }

// Readies a connection for the engine: double-quoted texts are names only, and the collation
// NOCASE compares text as Jet does (case ignored for every letter, accented letters sorted with
// their base letter; for ASCII text the order of SQLite's own NOCASE). Every connection that
// reads the engine's files needs it (TSqlite does it for its own).
void PrepareConnection(sqlite3* db);
// Two texts compared as the collation compares them (<0, 0, >0).
int CompareText(const QString& a, const QString& b);

// Decimal numbers of more digits than a double keeps travel as their text ("-12.5", digits
// around one point). DecimalText gives such a text in one form for each value: no sign for
// zero or "+", no leading zeros, no zeros ending the fraction, nor a point ending it; nullopt
// for a text that is no decimal number (a server's "NaN").
std::optional<QString> DecimalText(QStringView text);
// The collation DECIMAL orders texts of decimal numbers by their value, exactly, before every
// other text (which it orders byte for byte); columns whose cells are such texts name it, so
// that ORDER BY, GROUP BY, Min and Max see numbers. PrepareConnection adds it.
int CompareDecimalTexts(QStringView a, QStringView b);

// "name" with inner quotes doubled.
QString QuoteName(const QString& name);

// A failure of the engine inside a call SQLite makes (a virtual table's), given to SQLite as the
// message returned: when the statement fails with that message, the failure is raised as it was
// (with its number) rather than as SQLite's.
QByteArray KeepCallbackFailure(std::exception_ptr failure, const QString& message);

// Gives text as the result of a call SQLite makes (a function's, a virtual table's column).
void ResultText(sqlite3_context* context, QStringView text);

class TSqlite {
public:
    // Takes over an open connection.
    TSqlite(ContextPtr context, sqlite3* db);
    ~TSqlite();
    TSqlite(const TSqlite&) = delete;
    TSqlite& operator=(const TSqlite&) = delete;

    sqlite3* Handle() const { return db_; }
    TEngineContext& Context() const { return *context_; }

    // Runs a statement to its end; the rows it returns are dropped.
    void Exec(const QString& sql, const TRow& binds = {});
    // The first column of the first row (Null when there is none).
    TStored Scalar(const QString& sql, const TRow& binds = {});
    // Runs a statement without raising (for undoing after a failure); false when it failed.
    bool TryExec(const QString& sql);
    // The names of the columns a SELECT returns, without running it.
    QStringList ColumnNames(const QString& sql);
    int64_t Changes() const;
    int64_t LastInsertRowid() const;

    // Raises the engine's error for the connection's last failure (code: SQLite's result code).
    [[noreturn]] void RaiseLast(int code) const;

    // Drops the kept statements: after a change of structure they would still describe the
    // columns as they were when prepared. Statements in use are dropped when given back.
    void ForgetStatements();

private:
    friend class TQuery;
    // Statements stay prepared for the next query of the same text; one in use is taken out.
    sqlite3_stmt* takeStatement(const QString& sql);
    void keepStatement(const QString& sql, sqlite3_stmt* stmt, uint64_t generation);

    ContextPtr context_;
    sqlite3* db_;
    // The statement given back last stays out of the hash: a statement run row after row
    // (an insert of each added row) is taken again without hashing its text.
    QString lastSql_;
    sqlite3_stmt* last_ = nullptr;
    QHash<QString, sqlite3_stmt*> statements_;
    uint64_t generation_ = 0;  // counts ForgetStatements
};

// A prepared statement of the connection, reset and given back to it with the object.
class TQuery {
public:
    TQuery(TSqlite& db, const QString& sql, const TRow& binds = {});
    ~TQuery();
    TQuery(const TQuery&) = delete;
    TQuery& operator=(const TQuery&) = delete;

    bool Next();  // steps to the next row; false at the end
    int ColumnCount() const;
    QString ColumnName(int column) const;
    TStored Value(int column) const;
    // The values of the columns from `from` on.
    TRow Row(int from = 0) const;
    // The same into a row whose storage is used again: a walk reads row after row into the
    // lists of the rows it let go, without an allocation for each.
    void ReadRow(TRow& row, int from = 0) const;
    // Where a column comes from: schema ("main", an attached name), table and column; empty
    // for a computed column.
    QString OriginSchema(int column) const;
    QString OriginTable(int column) const;
    QString OriginColumn(int column) const;
    QString DeclaredType(int column) const;

private:
    // Binds the values in place: texts converted into text_, blobs held by blobs_, both kept
    // until the statement is given back (which clears its bindings) with the query.
    int bindAll(const TRow& binds);

    TSqlite& db_;
    QString sql_;
    sqlite3_stmt* stmt_ = nullptr;
    uint64_t generation_;  // the connection's when the statement was taken
    QVarLengthArray<char, 1024> text_;  // the bound texts in UTF-8, one after another
    QList<QByteArray> blobs_;
};

}  // namespace plat::jet
