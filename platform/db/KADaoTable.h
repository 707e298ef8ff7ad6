#pragma once
// The DAO pack's table component: a dataset over an engine recordset of a table or a saved
// query of the connection's database.
//
// The rows come from the engine: the filter, the sort and the master link are given to the
// recordset (Filter and Sort), so they run inside the database, and rows are read only when
// visited. A table type of dbOpenTable opens the table's rows in table order as an updatable
// dynaset, so that filters, sorts and searches work on every kind; dbOpenSnapshot gives
// read-only rows.
#include "platform/db/DaoConnection.h"
#include "platform/db/DataSet.h"

#include <QStringList>
#include <deque>

namespace db {

class TKADaoTable : public TDataSet {
public:
    TKADaoTable();
    ~TKADaoTable() override;

    // Settings that choose the rows; changing them on an open table raises
    // "Cannot perform this operation on an open dataset".
    TDaoConnection* Database() const { return database_; }
    void SetDatabase(TDaoConnection* database);
    // The table name wins over the query definition name when both are set. A change of what
    // the table shows drops the sort and the filter set for the rows it showed before.
    const QString& TableName() const { return tableName_; }
    void SetTableName(const QString& name);
    const QString& QueryDefName() const { return queryDefName_; }
    void SetQueryDefName(const QString& name);
    // What the table shows: the table name, or the query definition's when there is no table.
    const QString& TableOrQueryName() const { return tableName_.isEmpty() ? queryDefName_ : tableName_; }
    int16_t TableType() const { return tableType_; }  // dao::dbOpenTable, dbOpenDynaset, dbOpenSnapshot
    void SetTableType(int16_t type);

    // Settings that shape the rows; on an open table they take effect at once (the table
    // re-reads its rows and goes to the first). When the engine refuses the new rows, the
    // old setting and rows stay and the engine's error is raised.
    // Filter: a Jet expression (the text after WHERE), applied while Filtered is set.
    const QString& Filter() const { return filter_; }
    void SetFilter(const QString& filter);
    bool Filtered() const { return filtered_; }
    void SetFiltered(bool filtered);
    // Sort lines such as "[field] ASC" or "[field] DESC", in order of precedence.
    const QStringList& SortedBy() const { return sortedBy_; }
    void SetSortedBy(const QStringList& lines);
    // Master link: while MasterSource has a dataset and MasterFields has lines
    // "detail field -> master field", the rows are those whose detail fields equal the
    // master fields of the master's current record (none when the master is closed, empty,
    // or has a Null there). They follow the master as it moves.
    TDataSource* MasterSource() const;
    void SetMasterSource(TDataSource* source);
    const QStringList& MasterFields() const { return masterFields_; }
    void SetMasterFields(const QStringList& lines);

    // Query definitions: one value per parameter of the query, in the query's order, bound
    // by the parameter's name; the text "NULL" gives a Null value, other text is converted
    // to the parameter's type where it reads as one. Taken when the rows are next read
    // (Open, Requery, Refresh).
    const QStringList& QueryDefParameters() const { return queryParameters_; }
    void SetQueryDefParameters(const QStringList& values) {
        queryParameters_ = values;
        textParameters_.clear();
    }
    // The same, with the values at the marked positions taken as the text they are: a value
    // read from elsewhere (an ACT! field holding "NULL") is never the keyword.
    void SetQueryDefParameters(const QStringList& values, const QList<bool>& asText) {
        queryParameters_ = values;
        textParameters_ = asText;
    }
    const QList<bool>& QueryDefTextParameters() const { return textParameters_; }
    // The names and type names ("Text", "Long", ...) of the query definition's parameters.
    void GetQueryDefParameters(QStringList& names, QStringList& types) const;

    // The indexes of the open table (none for a query): fields joined by ";", options
    // ixPrimary, ixUnique and ixDescending.
    // The table's indexes, read from the engine on first use after an open.
    const TIndexDefs& IndexDefs() const;

    // Re-reads the rows with the current parameters, filter, sort and link; goes to the first.
    void Requery();

    // A forward-only recordset over the rows as shown (filter, sort, link), for walking them
    // once from first to last without moving the current record; its memory does not grow
    // with the rows walked. Null while closed.
    dao::RecordsetPtr ForwardRows() const;

    // Keyed search. The key fields are names separated by ";"; values as for Locate.
    const QString& KeyFields() const { return keyFields_; }
    void SetKeyFields(const QString& fields) { keyFields_ = fields; }
    // The first record matching the values, from the start or from after the current
    // record. False, not moving, when none does (always on an empty table).
    bool Find_First(const QString& keyFields, const plat::Variant& keyValues, TLocateOptions options);
    bool Find_Next(const QString& keyFields, const plat::Variant& keyValues, TLocateOptions options);
    // The first record of the smallest key at or after the values on KeyFields (text compared
    // without regard to case, so "smi" finds "Smith"). Without one, goes to the last record
    // and returns false.
    bool Find_Nearest(const plat::Variant& keyValues);

    // Set by the connection when it closes the table on disconnecting; cleared by Open.
    bool ClosedByDatabase() const { return closedByDatabase_; }
    void SetClosedByDatabase(bool closed) { closedByDatabase_ = closed; }

protected:
    void InternalOpen() override;
    void InternalClose() override;
    bool InternalIsEmpty() const override;
    void InternalFirst() override;
    void InternalLast() override;
    int InternalMoveBy(int distance) override;
    int InternalRecordCount() const override;
    int InternalRecNo() const override;
    plat::Variant InternalValue(int fieldIndex) const override;
    plat::Variant InternalRecordValue(int recNo, int fieldIndex) override;
    QByteArray InternalBookmark() const override;
    void InternalGotoBookmark(const QByteArray& bookmark) override;
    bool InternalBookmarkValid(const QByteArray& bookmark) const override;
    void InternalPost(bool inserting, const QList<std::pair<int, plat::Variant>>& values) override;
    void InternalDelete() override;
    bool InternalLocate(const QList<TField*>& fields, const QList<plat::Variant>& values, TLocateOptions options,
                        bool fromStart) override;
    void InternalRefresh() override;
    bool InternalCanModify() const override;
    void InternalInitRecord() override;

private:
    class MasterLink;
    friend class MasterLink;

    // An open recordset with the fields read through it.
    struct Cursor {
        dao::RecordsetPtr Source;  // the table or query as opened
        dao::RecordsetPtr Rows;    // the rows shown: Source, or opened from it with Filter/Sort
        std::vector<dao::FieldPtr> Fields;
    };
    // A run of rows read for views.
    struct Window {
        int First = 0;  // position of the first row, from 0
        std::vector<std::vector<plat::Variant>> Rows;
    };

    void checkInactive() const;
    // Drops the sort and the filter when the table no longer shows the rows named `shown`.
    void rowsRenamed(const QString& shown);
    dao::DatabasePtr database() const;
    // The rows for the current settings, with an extra condition and another order if given.
    // A table's rows that are filtered or sorted are opened from the open cursor's source.
    Cursor openCursor(const QString& extraFilter = {}, const QString& order = {}) const;
    // Closes the recordsets of the cursor that the other one does not hold.
    static void closeCursor(Cursor& cursor, const Cursor& other = {});
    // Replaces the rows with freshly read ones, on the record of the bookmark when it is
    // given and still there, else on the first.
    void replaceCursor(const QByteArray& keep = {});
    // Applies a setting change: on an open table the rows are re-read, and on failure the
    // setting is put back.
    template <class Apply, class Undo>
    void reshape(Apply apply, Undo undo);
    // The master link as criteria: empty without a link, "False" without a master record.
    QString linkCriteria() const;
    std::optional<QList<plat::Variant>> masterValues() const;
    void masterChanged();
    void forgetRows();
    dao::Recordset& reader() const;

    TDaoConnection* database_ = nullptr;
    QString tableName_;
    QString queryDefName_;
    int16_t tableType_;
    QString filter_;
    bool filtered_ = false;
    QStringList sortedBy_;
    QStringList masterFields_;
    std::unique_ptr<MasterLink> masterLink_;
    QStringList queryParameters_;
    QList<bool> textParameters_;
    QString keyFields_;
    mutable TIndexDefs indexDefs_;
    mutable bool indexDefsLoaded_ = false;
    bool closedByDatabase_ = false;

    Cursor cursor_;
    // The master values the rows were chosen by (no value: no master record).
    std::optional<QList<plat::Variant>> linkValues_;
    // A second cursor on the rows for reading by number without moving the current record.
    mutable dao::RecordsetPtr reader_;
    mutable std::vector<dao::FieldPtr> readerFields_;
    std::deque<Window> windows_;
};

}  // namespace db
