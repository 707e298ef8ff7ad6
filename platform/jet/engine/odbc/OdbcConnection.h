#pragma once
// One connection to an ODBC data source through unixODBC: its handles, the driver's messages
// made into engine errors, and cells read in the engine's stored form.
#include "platform/jet/engine/Backends.h"
#include "platform/jet/engine/Errors.h"
#include "platform/jet/engine/Sqlite.h"

#include <sql.h>
#include <sqlext.h>

#include <QStringList>
#include <memory>
#include <vector>

namespace plat::jet {

// A text as the driver manager's wide characters (UTF-16, as QString keeps it).
inline SQLWCHAR* OdbcText(const QString& text) {
    return reinterpret_cast<SQLWCHAR*>(const_cast<ushort*>(text.utf16()));
}

// "ODBC--call failed.": a call on an open connection that the driver refused.
constexpr int32_t errOdbcCallFailed = 3146;
// "Operation not supported in transactions."
constexpr int32_t errNotInTransaction = 3246;

// One diagnostic record of a call: its SQLSTATE and the driver's words.
struct TOdbcMessage {
    QString State;
    QString Text;
};

// An ODBC handle, freed with its owner.
class TOdbcHandle {
public:
    TOdbcHandle(SQLSMALLINT type, SQLHANDLE parent);
    ~TOdbcHandle();
    TOdbcHandle(const TOdbcHandle&) = delete;
    TOdbcHandle& operator=(const TOdbcHandle&) = delete;

    SQLHANDLE Get() const { return handle_; }
    SQLSMALLINT Type() const { return type_; }
    void Swap(TOdbcHandle& other) {
        std::swap(type_, other.type_);
        std::swap(handle_, other.handle_);
    }
    // What the last call on the handle left.
    QList<TOdbcMessage> Diagnostics() const;

private:
    SQLSMALLINT type_;
    SQLHANDLE handle_ = SQL_NULL_HANDLE;
};

// Whether a column of the ODBC type keeps decimal numbers exactly (DECIMAL, NUMERIC).
inline bool IsExactNumber(SQLSMALLINT sqlType) { return sqlType == SQL_DECIMAL || sqlType == SQL_NUMERIC; }

// How a cell is fetched and stored. A Decimal is a DECIMAL or NUMERIC of more digits than a
// double keeps (or of no declared precision): fetched as its text, and kept as that text in
// one form for each value (DecimalText), whatever its size, so that SQLite sees one kind of
// value in the column and orders them with the collation DECIMAL. Those of at most 15 digits
// are Reals.
enum class TOdbcCell { Integer, Boolean, Real, Text, Date, Guid, Bytes, Decimal };

// A server column as a statement's parameter: its ODBC type, size and digits, and the cell kind
// its values have.
struct TOdbcColumn {
    SQLSMALLINT SqlType = SQL_WVARCHAR;
    SQLULEN Size = 0;
    SQLSMALLINT Digits = 0;
    TOdbcCell Cell = TOdbcCell::Text;
};

// A stored value bound to a parameter of the column's type.
struct TOdbcValue {
    TStored Value;
    TOdbcColumn Column;
};

// A value as a parameter's buffer, with the types it is bound under.
struct TBound {
    QByteArray Data;
    SQLLEN Length = 0;
    SQLSMALLINT CType = SQL_C_WCHAR;
    SQLSMALLINT SqlType = SQL_WVARCHAR;
    SQLULEN Size = 0;
    SQLSMALLINT Digits = 0;
};

class TOdbcConnection {
public:
    // Connects without a prompt, with the login and query timeouts set. A refused login raises
    // 3031 whose text speaks of the password; any other failure raises 3151. label names the
    // source in error texts; secrets (the passwords of the connect text) never appear in them.
    TOdbcConnection(TEngineContext& context, const QString& connectionString, const QString& label,
                    const QStringList& secrets);
    ~TOdbcConnection();

    TEngineContext& Context() const { return context_; }
    // A new statement with the query timeout set. A connection the server lost is made again
    // first, once no server transaction depends on it; while one does, every statement raises
    // 3146 until the workspace transaction ends.
    std::unique_ptr<TOdbcHandle> Statement() const;
    // Raises 3146 with the driver's messages unless rc tells success. A failure that cost the
    // server its open transaction (the connection was lost, or the server abandons a
    // transaction after any failed statement) is kept: the transaction cannot commit.
    void Check(SQLRETURN rc, const TOdbcHandle& handle) const;

    // Runs one statement with values bound to its marks, in order; returns the number of rows
    // it changed. returned, when given, takes the cells (of the kinds given) of the first row
    // the statement gives back (an INSERT ... RETURNING); it stays empty when none.
    int64_t Execute(const QString& sql, const QList<TOdbcValue>& values, TRow* returned = nullptr,
                    const QList<TOdbcCell>& kinds = {}) const;
    // Whether an INSERT gives back the columns it names after RETURNING.
    bool Returns() const { return returns_; }

    // A name quoted for the server's SQL; "schema"."name" when schema is not empty.
    QString Quoted(const QString& schema, const QString& name) const;
    // A name as a catalogue function's search pattern matching only itself.
    QString Pattern(const QString& name) const;
    // The login's schema ("" when the driver does not say).
    QString UserName() const;
    // The connection string as the driver completed it.
    const QString& CompletedConnectionString() const { return completed_; }

    // The value of a column of the fetched row; Null as the empty variant.
    TStored Cell(const TOdbcHandle& statement, int column, TOdbcCell kind) const;
    // A bit mask of what the driver can do (SQL_GETDATA_EXTENSIONS, ...); 0 when it does not say.
    SQLUINTEGER Abilities(SQLUSMALLINT item) const;

    // Runs a writer's change (as Execute). Outside workspace transactions it is one statement the
    // server commits at once.
    //
    // Workspace transactions, as the connection's writers are told of them (see
    // TExternalWriter): the first change inside one turns autocommit off, the first change at
    // each deeper level takes a savepoint; a driver without transactions, or a server without
    // savepoints, raises 3246 before the change. A change the server refuses undoes only itself:
    // where the server keeps savepoints, each change runs inside one of its own. Where the refusal
    // may have cost the server the whole transaction (no savepoints; the driver rolled it back),
    // its error says so, and every later change and commit raises 3146 until level 1 ends.
    // Ending a level commits, releases its savepoint, or rolls back to what it took; the
    // outermost level turns autocommit back on. A commit the server refuses raises 3146 with the
    // server rolled back.
    int64_t Change(const QString& sql, const QList<TOdbcValue>& values, TRow* returned = nullptr,
                   const QList<TOdbcCell>& kinds = {}) const;
    void BeginTrans(int level) const { undo_.Begin(level); }
    void EndTrans(int level, bool commit) const;

    static constexpr SQLULEN LoginTimeoutSeconds = 20;
    static constexpr SQLULEN QueryTimeoutSeconds = 60;

private:
    friend class TOdbcRows;
    std::vector<TBound> bind(const TOdbcHandle& statement, const QList<TOdbcValue>& values) const;
    QString info(SQLUSMALLINT item) const;
    // Before a change: the server transaction and the level's savepoint.
    void beforeChange() const;
    // Whether savepoints last until they are rolled back to or released.
    bool keepsSavepoints() const;
    // Connects handle; raises as the constructor tells.
    void connect(const TOdbcHandle& handle, const QString& connectionString) const;
    // After a failed statement: whether the connection is gone, and whether the server still
    // keeps the open transaction; the transaction is marked lost when not.
    void afterFailure(const QList<TOdbcMessage>& messages) const;
    // Raises 3146: the transaction was lost; said tells the failure.
    [[noreturn]] void raiseRolledBack(const QString& said) const;
    // Raises 3146: the transaction was lost for reason (a sentence without its end).
    [[noreturn]] void raiseLost(const QString& reason) const;
    // The driver's messages as one text, without the secrets.
    QString driverText(const QList<TOdbcMessage>& messages) const;
    // The whole of a long value, fetched in parts; false for Null.
    bool readLong(const TOdbcHandle& statement, int column, SQLSMALLINT type, QByteArray& bytes) const;

    TEngineContext& context_;
    TOdbcHandle environment_;
    TOdbcHandle connection_;
    // Connections the server lost, kept until the statements made on them are gone.
    mutable std::vector<std::unique_ptr<TOdbcHandle>> lostConnections_;
    QString label_;
    QStringList secrets_;
    bool connected_ = false;
    QString quote_, escape_;
    mutable QString completed_;  // the connection string as the driver completed it
    // The server transaction's savepoints by level, "" for its start; they change with the
    // writes, which go through the connection as it is shared (const).
    mutable TUndoMarks<QString> undo_;
    mutable int savepoints_ = 0;
    mutable std::optional<bool> keepsSavepoints_;  // tried as the first transaction begins
    // Why the server lost the open transaction; empty while it keeps it.
    mutable QString lostTransaction_;
    mutable bool returns_ = false;
    mutable bool lostConnection_ = false;  // made again at the next statement outside a transaction
    mutable bool guarded_ = false;         // a failure now is undone by the caller's savepoint
};

// The rows of a query, fetched many at a time into buffers bound to their columns: numbers, and
// where the driver can read a bound cell again, texts it gives a size of at most 255 characters.
// The other cells (long values, bytes, a text longer than its size) are read one by one.
class TOdbcRows {
public:
    // Runs "SELECT names FROM from" with values bound to the marks of from (which may go on with
    // WHERE and ORDER BY); names are quoted for the server, columns tell how their cells are read.
    // A driver that would hold the whole result in memory otherwise is asked for a cursor (see
    // OpenOdbcSource): the rows come from the server a block at a time.
    TOdbcRows(std::shared_ptr<const TOdbcConnection> connection, const QStringList& names,
              const QList<TOdbcColumn>& columns, const QString& from, const QList<TOdbcValue>& values = {});
    ~TOdbcRows();
    TOdbcRows(const TOdbcRows&) = delete;
    TOdbcRows& operator=(const TOdbcRows&) = delete;

    // The next row, one stored value per column in the order given; false at the end.
    bool Next(TRow& row);

private:
    struct TBuffer;
    void fetch();

    std::shared_ptr<const TOdbcConnection> connection_;
    QList<TOdbcCell> kinds_;
    std::vector<TBuffer> buffers_;  // the bound columns, first in the query
    QList<int> unbound_;            // the other columns, after them in the query
    SQLULEN block_ = 1;             // rows fetched at a time
    std::vector<SQLUSMALLINT> statuses_;
    SQLULEN fetched_ = 0, next_ = 0;  // rows in the block, the next one to give
    QList<int> late_;                 // the query's columns of the row's cells read one by one
    std::unique_ptr<TOdbcHandle> statement_;
};

}  // namespace plat::jet
