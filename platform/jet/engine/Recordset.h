#pragma once
// Recordsets. A recordset reads a SELECT of SQLite; rows are read when visited:
// - keyed recordsets (a table, or a single-table SELECT) carry each row's rowid as key: the
//   keys are taken in growing chunks as the recordset moves on (after the last key when the
//   order is the rowid's, by position otherwise), and the values of a window of rows around
//   the current one are read by key; the first chunk comes with its rows' values, so that
//   opening reads the first rows in one statement. Bookmarks are the keys; the keys read so
//   far stay the recordset's rows until Requery, as a dynaset's do. Where the order is known
//   (the key, an index, a Sort, each with the key last), finds, Seek and MoveLast find their
//   row inside SQLite and count the rows ordered before it for its position: only the keys of
//   its window are read, the ones before stay gaps read when visited (or before a write, while
//   positions are still theirs).
// - other recordsets (joins, groups) read windows of rows by position and are read-only.
// Filter and Sort of a recordset shape the recordsets opened from it, inside SQLite; these
// have its fields. A clone has the fields and the rows read so far of its original. A
// forward-only recordset keeps the keys of the pages around its window only.
#include "platform/jet/engine/Database.h"
#include "platform/jet/engine/KeyList.h"

#include <optional>
#include <vector>

namespace plat::jet {

// A column of a recordset or of a query's result.
struct TColumn {
    TFieldDesc Desc;      // the name the statement gives it, the type of its source
    QString SourceTable;  // where it comes from; "" for a computed column
    QString SourceField;
    QString WriteColumn;  // the column written by updates; "" when it cannot be updated
    QString ReadColumn;   // the column of the written table it shows; "" for others
};

// The columns a SELECT returns; keyed: the first column is the key and is left out;
// writeTable: the qualified table that updates write.
// types: computed columns whose type the statement tells (upper-case name -> DAO type); others
// take the type of their first value.
QList<TColumn> DescribeColumns(TDatabaseCore& core, const QString& sql, const TRow& binds, bool keyed,
                               const QString& writeTable, const QHash<QString, int16_t>& types = {});

class TRecordset final : public dao::Recordset {
public:
    // What a recordset reads.
    struct TSelect {
        QString Name;
        QString Sql;  // keyed: the key is the first column, named "__bm"
        TRow Binds;
        bool Keyed = false;
        bool NaturalOrder = false;  // ordered by the key alone
        QString WriteTable;         // qualified table that updates write; "" for read-only rows
        std::shared_ptr<TExternalWriter> Writer;  // an outside source's table: writes its rows too
        QString WriterTable;        // the table whose source Writer writes
        QString TableName;          // table recordsets: the table, for its indexes
        // Keyed: the terms of the rows' order over the statement's columns ("expr" or
        // "expr DESC"), the key last, so that a row's position is the count of rows before it;
        // empty when the order is the statement's own.
        QStringList Order;
        // The same rows without the order the engine gave them (same binds), for counting them:
        // SQLite would sort every row to count; empty when Sql is to be counted as it stands.
        QString CountSql;
        // Rows of one table without a key (an outside file's copy): read in the table's order,
        // which no other order replaces.
        bool OneTable = false;
        QHash<QString, int16_t> ColumnTypes;  // computed columns typed by the statement
    };

    // A recordset over a table (local or linked), a saved query or a Jet SELECT.
    static dao::RecordsetPtr OpenTable(const CorePtr& core, const QString& name, int16_t type, int32_t options);
    static dao::RecordsetPtr OpenSelect(const CorePtr& core, const QString& name, const QString& jetSql,
                                        const TParameterValues& parameters, int16_t type, int32_t options);

    ~TRecordset() override;

    // Rows stepped through in SQLite so far (keys and values), for tests of lazy reading.
    int64_t RowsRead() const { return rowsRead_; }
    // The rows held read together now.
    int64_t WindowRows() const { return int64_t(window_.size()); }
    // Before a write to the database: a key list that follows positions is taken in full,
    // since positions move with the write.
    void PrepareForWrite();
    // Whether its changes go to a source through this writer.
    bool WritesThrough(const TExternalWriter* writer) const { return writer && select_.Writer.get() == writer; }
    // The SQLite statement its rows are read by (it names the tables it reads).
    const QString& Statement() const { return select_.Sql; }

    // The fields' values: the current record's, or the edit buffer's while editing.
    Variant FieldValue(int column);
    void SetFieldValue(int column, const Variant& value);

    QString Name() const override { return select_.Name; }
    int16_t Type() const override { return type_; }
    bool Updatable() const override { return updatable_; }
    std::shared_ptr<dao::Fields> RecordFields() const override { return fields_; }
    dao::FieldPtr FieldByName(const QString& name) const override;

    bool Bof() const override;
    bool Eof() const override;
    int32_t RecordCount() const override;
    int32_t AbsolutePosition() const override;
    void SetAbsolutePosition(int32_t position) override;
    void MoveFirst() override;
    void MoveLast() override;
    void MoveNext() override;
    void MovePrevious() override;
    void Move(int32_t rows) override;

    QByteArray Bookmark() const override;
    void SetBookmark(const QByteArray& bookmark) override;
    bool Bookmarkable() const override { return true; }
    QByteArray LastModified() const override { return lastModified_; }

    int16_t EditMode() const override { return editMode_; }
    void AddNew() override;
    void Edit() override;
    void Update() override;
    void CancelUpdate() override;
    void Delete() override;

    void FindFirst(const QString& criteria) override;
    void FindLast(const QString& criteria) override;
    void FindNext(const QString& criteria) override;
    void FindPrevious(const QString& criteria) override;
    bool NoMatch() const override { return noMatch_; }

    QString IndexName() const override { return index_; }
    void SetIndexName(const QString& index) override;
    void Seek(const QString& comparison, const QList<Variant>& keys) override;

    QString Filter() const override { return filter_; }
    void SetFilter(const QString& filter) override { filter_ = filter; }
    QString Sort() const override { return sort_; }
    void SetSort(const QString& sort) override { sort_ = sort; }
    dao::RecordsetPtr OpenRecordset(int16_t type, int32_t options) override;
    dao::RecordsetPtr Clone() override;

    void Requery() override;
    void Close() override;

private:
    TRecordset(CorePtr core, TSelect select, int16_t type, int32_t options);
    // A recordset of the select, not yet positioned, with the columns of `like` when given (a
    // recordset of the same columns), else with columns described from the statement.
    static std::shared_ptr<TRecordset> create(const CorePtr& core, TSelect select, int16_t type, int32_t options,
                                              const TRecordset* like = nullptr);
    // Rows without a key are read by position: their statement is given an order that leaves no
    // two rows' places to the plan SQLite picks (its own order first).
    void orderRowsWithoutKey();
    TEngineContext& context() const { return core_->Context(); }
    void CheckOpen() const;
    // The fields' names in upper case, as translations look them up.
    const QSet<QString>& fieldNames() const;

    // Key list and row windows.
    void fetchKeys() const;
    // Reads the keys not yet read at positions [from, to) of a key list that has gaps.
    void fillKeys(int64_t from, int64_t to) const;
    bool exists(int64_t position) const;
    // A forward-only walk of a local recordset in key order: it never comes back, so its keys
    // are read with its rows.
    bool walksOn() const {
        return select_.Keyed && select_.NaturalOrder && !atServer_ &&
               (type_ == dao::dbOpenForwardOnly || (options_ & dao::dbForwardOnly));
    }
    int64_t completeCount() const;
    // The values of the query's current row, without the key.
    TRow rowOf(const TQuery& query) const;
    void readRow(const TQuery& query, TRow& row) const;
    // The row at a position (nullopt: deleted since its key was read); null past the end.
    const std::optional<TRow>* rowAt(int64_t position) const;
    const TRow& currentRow() const;
    int64_t positionOfKey(int64_t key) const;
    // A server's row found by its key stands current before its position is known: counting it
    // would read every key before it. The position is found by the walk when first needed.
    void placeFound() const;
    void reset();

    // Navigation.
    void moveTo(int64_t position);
    void requireCurrent() const;
    void requireUpdatable() const;
    void find(const QString& criteria, int64_t start, bool forward);
    // Finding by the order: the first row matching after (forward) or before the row at `anchor`
    // (none: from the start or the end), and its position by counting the rows ordered before
    // it; false when the order is not known or the keys read no longer match the rows.
    bool seekFind(const QString& condition, const TRow& conditionBinds, std::optional<int64_t> anchor, bool forward);
    // Finding after this recordset wrote rows: the few rows that match are each placed by their
    // key, the nearest past the start wins. False when many rows match, so that the positions
    // are tested in turn instead.
    bool matchFind(const QString& condition, const TRow& conditionBinds, int64_t start, bool forward);
    // The first of a server's rows that match (their keys), for a walk in key order: a row the
    // walk has read is moved to, one it has not yet stands current unplaced (placeFound). False
    // when the walk is in another order.
    bool findUnplaced(const QSet<int64_t>& matching);
    // The position of a row by the order, its keys around it read; -1 when it cannot be placed.
    int64_t placeKey(int64_t key) const;
    // Whether a far row may be placed by counting the rows before it, leaving the keys between as
    // gaps read when visited. Not for a server's rows: other users change them meanwhile, and the
    // keys read later would no longer be those the recordset had when it was positioned.
    bool ordered() const {
        return select_.Keyed && !select_.Order.isEmpty() && !writtenSinceRead_ && !atServer_;
    }
    // The order's values of a row, or nullopt when it is gone.
    std::optional<TRow> orderValues(int64_t key) const;
    // The order's terms, or the reverse order's.
    QString orderBy(bool forward) const;
    // Rows ordered before (or after) a row of these order values.
    QString orderCondition(const TRow& values, bool before, TRow& binds) const;
    // Rows of a local table are named by their number and matched by their key (the primary
    // key's fields among the columns) and by the values read of the columns written, so that a
    // save never lands on a row another user changed or added since.
    QList<int> keyColumns() const;
    QString rowMatch(const QList<bool>& columns) const;  // after "WHERE": number, then values
    TRow matchValues(const QList<bool>& columns, const TRow& read) const;
    // A write that matched no row: 3167 when the row is gone (or its number names another
    // row now), 3197 when another user changed it.
    [[noreturn]] void refuseLostRow(int64_t key, const TRow& read) const;
    // All the values of the written table's row of a key, in the table's column order.
    TRow storedRow(int64_t key) const;
    // Writes a change of the engine's copy to an outside source, in one unit with the copy.
    void writeThrough(const std::function<void()>& change);
    // Writes the edit to a source whose rows are read where they live (no copy): the columns
    // changed, from the values read.
    void updateAtSource();
    // Runs a change of such a source; one refused as a write conflict reads the row again.
    void atSource(const std::function<void()>& change);

    CorePtr core_;
    TSelect select_;
    int16_t type_;
    int32_t options_;
    bool updatable_ = false;
    bool closed_ = false;
    QList<TColumn> columns_;
    uint64_t structureVersion_ = 0;  // the database's when the columns were described
    std::shared_ptr<dao::Fields> fields_;
    mutable std::optional<QSet<QString>> upperFieldNames_;

    // Rows read so far; mutable since reading happens behind const accessors.
    // Keys in the order; a far jump leaves gaps (Unread) that are read when visited.
    mutable TKeyList keys_;
    mutable int64_t runStart_ = 0;  // where the keys read in chunks began (0, or a jump's window)
    bool writtenSinceRead_ = false;  // the rows changed since the keys were read: positions by count may differ
    mutable bool keysComplete_ = false;
    mutable int64_t keysFromQuery_ = 0;
    mutable int64_t lastQueryKey_ = 0;
    // Key lists read by count: what others had committed when the last chunk was read.
    mutable std::optional<TDatabaseCore::TCommitStamp> keysStamp_;
    mutable int64_t knownCount_ = -1;  // positional recordsets, once the end was seen
    // The rows from a position become the window, read as one (or as a row visited alone).
    void keepWindow(int64_t start, QList<std::optional<TRow>> rows, bool alone) const;
    // A walk in key order read on forward past the keys read (a forward-only walk, or any walk
    // of a server's rows): the window's rows and their keys in one statement, into the lists of
    // rows given. False, reading nothing and leaving rows as given, where it does not apply.
    bool readOnward(int64_t start, int64_t size, QList<std::optional<TRow>>& rows) const;
    // Reads the rows of the window (from start) that the statement no longer returns.
    void readUnfiltered(int64_t start, QList<std::optional<TRow>>& rows) const;
    int64_t windowRows_ = 0;  // rows of a keyed window at most
    bool atServer_ = false;   // its rows are read where they live (a server's table)
    mutable int64_t windowStart_ = -1;
    mutable QList<std::optional<TRow>> window_;
    mutable bool windowAlone_ = false;  // the window is a row visited alone
    mutable uint64_t windowGeneration_ = 0;
    mutable std::optional<TDatabaseCore::TCommitStamp> windowStamp_;
    mutable std::optional<QList<int>> keyColumns_;
    mutable std::optional<int64_t> count_;
    mutable uint64_t countGeneration_ = 0;
    mutable int64_t rowsRead_ = 0;

    // Mutable since a found row is placed behind const accessors (AbsolutePosition).
    mutable int64_t position_ = -1;
    bool bof_ = true;
    bool eof_ = true;
    mutable bool currentDeleted_ = false;
    // The current row while its position is unknown: its key, and its values as read.
    mutable std::optional<int64_t> foundKey_;
    mutable TRow foundRow_;
    mutable uint64_t foundGeneration_ = 0;

    int16_t editMode_ = dao::dbEditNone;
    TRow buffer_;
    QHash<int, std::pair<QString, TRow>> defaults_;  // the statements of the fields' default values
    TRow read_;  // the row's values as the edit began, or as read again after a conflict
    QList<bool> changed_;
    // The statements of the last edit and the last addition, with the columns they name.
    struct TWrite {
        QString Sql;
        QList<bool> Columns;
    };
    TWrite writes_[2];
    QByteArray lastModified_;
    bool noMatch_ = true;
    // The criteria of the last find as translated, and the rows the last find after writes
    // took (matchFind).
    struct TCriteria {
        QString Criteria;
        QString Shape;  // null: served only by the same text
        QString Sql;
        TRow Binds;
        QList<int> TextBinds;  // where the text literals are bound, in order
    };
    std::optional<TCriteria> lastCriteria_;
    struct TMatches {
        QString Condition, Sql;
        TRow Binds;
        uint64_t Generation = 0;
        TDatabaseCore::TCommitStamp Others;
        QList<int64_t> Keys;
        QList<TRow> Rows;  // the values of the rows of Keys
        bool Valid = false;  // the keys are the whole answer to these
    };
    TMatches lastMatches_;
    QString filter_, sort_, index_;
};

}  // namespace plat::jet
