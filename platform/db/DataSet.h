#pragma once
// The class library's dataset model: a dataset with its fields, states and events, the data
// source that shows a dataset to controls and detail tables, and the data link through which
// they follow it.
//
// A dataset keeps one current record. Moving posts a modified edit first (an unmodified one
// is cancelled), as do Close and the other calls that leave the record. Eof is set by a move
// that finds no further record and by Last; Bof by a move that finds no earlier record and by
// First; an empty dataset is at both.
#include "platform/db/Fields.h"

#include <QList>
#include <functional>
#include <memory>
#include <optional>
#include <utility>
#include <vector>

namespace db {

enum TDataSetState { dsInactive, dsBrowse, dsEdit, dsInsert };

// The cursor refused to write an edited record because another user changed it since it was
// read. Post then leaves editing: the record shows what is stored now, nothing is written again
// unless the user edits and posts anew, and the message (the cursor's, then the values refused)
// tells the user what was not saved.
class EPostConflict : public EDatabaseError {
public:
    using EDatabaseError::EDatabaseError;
};

// What a dataset tells its data sources.
enum class TDataEvent {
    StateChange,    // the state changed (including opening and closing)
    DataSetChange,  // the rows changed: opened, requeried, filtered, a row posted or deleted
    RecordChange,   // another record became the current one
    FieldChange     // a field of the record being edited changed
};

enum TLocateOption : int { loCaseInsensitive = 1, loPartialKey = 2 };
using TLocateOptions = int;  // TLocateOption bits

class TDataSet;
class TDataSource;

// A follower of a data source (a detail table, a grid). It hears the source's dataset events
// unless the source is disabled or the dataset's controls are disabled.
class TDataLink {
public:
    TDataLink() = default;
    virtual ~TDataLink();
    TDataLink(const TDataLink&) = delete;
    TDataLink& operator=(const TDataLink&) = delete;

    TDataSource* DataSource() const { return source_; }
    void SetDataSource(TDataSource* source);
    TDataSet* DataSet() const;  // the source's dataset, or null
    bool Active() const;        // the dataset is open

protected:
    friend class TDataSource;
    virtual void DataEvent(TDataEvent event, TField* field) = 0;

private:
    TDataSource* source_ = nullptr;
};

class TDataSource {
public:
    explicit TDataSource(TDataSet* dataSet = nullptr);
    ~TDataSource();
    TDataSource(const TDataSource&) = delete;
    TDataSource& operator=(const TDataSource&) = delete;

    TDataSet* DataSet() const { return dataSet_; }
    void SetDataSet(TDataSet* dataSet);
    // A disabled source passes nothing on; enabling it again tells its links the data changed.
    bool Enabled() const { return enabled_; }
    void SetEnabled(bool enabled);
    TDataSetState State() const;  // the dataset's state; dsInactive without one

    // Record moves, row changes and field changes (field: the changed field, else null).
    std::function<void(TDataSource& sender, TField* field)> OnDataChange;
    std::function<void(TDataSource& sender)> OnStateChange;

private:
    friend class TDataSet;
    friend class TDataLink;
    void notify(TDataEvent event, TField* field);

    TDataSet* dataSet_ = nullptr;
    bool enabled_ = true;
    std::vector<TDataLink*> links_;
};

// The base of datasets. A descendant provides the cursor (the Internal... members); this
// class keeps the state, the fields, the edit buffer, the Eof/Bof flags and the events.
// Errors of the layer are EDatabaseError; the cursor's own errors pass through.
class TDataSet {
public:
    using TDataSetNotifyEvent = std::function<void(TDataSet& dataSet)>;

    // Events: assign, replace or clear (set to nullptr) at any time.
    TDataSetNotifyEvent BeforeOpen, AfterOpen, BeforeClose, AfterClose, AfterScroll;
    TDataSetNotifyEvent BeforeInsert, AfterInsert, OnNewRecord, BeforePost, AfterPost;

    TDataSet() = default;
    virtual ~TDataSet();
    TDataSet(const TDataSet&) = delete;
    TDataSet& operator=(const TDataSet&) = delete;

    // Open: BeforeOpen, the cursor opens on its first record, AfterOpen, AfterScroll.
    // Close: a modified edit is posted (a failing post leaves the dataset open and editing),
    // then BeforeClose, the cursor closes, AfterClose. Both do nothing when already done.
    void Open();
    void Close();
    bool Active() const { return state_ != dsInactive; }
    void SetActive(bool active) { active ? Open() : Close(); }
    TDataSetState State() const { return state_; }

    bool ReadOnly() const { return readOnly_; }
    void SetReadOnly(bool readOnly) { readOnly_ = readOnly; }
    // Open, not read-only, and the cursor can write.
    bool CanModify() const { return Active() && !readOnly_ && InternalCanModify(); }
    // A field was changed since Edit, Append or Insert (values set by OnNewRecord do not count).
    bool Modified() const { return modified_; }

    // Fields of the open dataset in their order; FieldDefs stay after closing.
    int FieldCount() const { return static_cast<int>(fields_.size()); }
    TField& Fields(int index) const;
    TField* FindField(const QString& name) const;  // ignoring case; null when missing
    TField& FieldByName(const QString& name) const;  // raises "Field 'x' not found"
    const TFieldDefs& FieldDefs() const { return fieldDefs_; }

    void First();
    void Last();
    void Next() { MoveBy(1); }
    void Prior() { MoveBy(-1); }
    int MoveBy(int distance);  // the number of records moved, signed
    bool Eof() const { return eof_; }
    bool Bof() const { return bof_; }
    bool IsEmpty() const;
    // The current record's number from 1; -1 when closed, empty or inserting. Setting it
    // moves to that record (as far as there are records).
    int RecNo() const;
    void SetRecNo(int recNo);
    int RecordCount() const;  // exact; -1 when closed

    // A bookmark of the current record (empty when there is none); GotoBookmark raises for a
    // bookmark that names no record of this dataset.
    QByteArray Bookmark() const;
    void GotoBookmark(const QByteArray& bookmark);
    bool BookmarkValid(const QByteArray& bookmark) const;

    // Append and Insert begin a new record (BeforeInsert, OnNewRecord, AfterInsert,
    // AfterScroll); the engine places it, so both append. A detail table's new record
    // starts with the master's link values. Edit begins editing the current
    // record. Post writes (BeforePost, AfterPost); Post outside edit or insert raises
    // "Dataset not in edit or insert mode"; a refused edit of a record another user changed
    // raises EPostConflict (see there). Cancel discards. Delete removes the current
    // record (cancels an insert) and moves to the next one, or the last.
    void Append();
    void Insert() { Append(); }
    void Edit();
    void Post();
    void Cancel();
    void Delete();
    // Posts a modified edit, cancels an unmodified one.
    void CheckBrowseMode();

    // Moves to the first record whose fields (names separated by ";") hold the values (one
    // value, or an array of one per field). Text compares by case unless loCaseInsensitive;
    // loPartialKey matches text at its start. False, not moving, when none does.
    bool Locate(const QString& keyFields, const plat::Variant& keyValues, TLocateOptions options);

    // Re-reads the rows, keeping the current record when it still exists.
    void Refresh();

    // Controls (data sources and their links) hear nothing until as many EnableControls
    // calls; the last one tells them the data changed.
    void DisableControls();
    void EnableControls();
    bool ControlsDisabled() const { return disableCount_ > 0; }

    // Rows by number for views: the value of a field of record recNo (from 1) without moving
    // the current record. Rows are read in windows and kept until the rows change.
    plat::Variant RecordValue(int recNo, int fieldIndex);

protected:
    // ---- the cursor -------------------------------------------------------------------
    // Opens the cursor on its first record and fills the field definitions. On failure it
    // leaves nothing open.
    virtual void InternalOpen() = 0;
    virtual void InternalClose() = 0;
    virtual bool InternalIsEmpty() const = 0;
    virtual void InternalFirst() = 0;
    virtual void InternalLast() = 0;
    // Moves up to distance records, staying on a record; returns the records moved.
    virtual int InternalMoveBy(int distance) = 0;
    virtual int InternalRecordCount() const = 0;
    virtual int InternalRecNo() const = 0;  // from 1
    virtual plat::Variant InternalValue(int fieldIndex) const = 0;  // of the current record
    virtual plat::Variant InternalRecordValue(int recNo, int fieldIndex) = 0;
    virtual QByteArray InternalBookmark() const = 0;
    virtual void InternalGotoBookmark(const QByteArray& bookmark) = 0;
    virtual bool InternalBookmarkValid(const QByteArray& bookmark) const = 0;
    // Writes the values (field index, value) as an update of the current record or as a new
    // record, which then becomes the current one. On failure nothing is written; an update
    // refused because another user changed the record raises EPostConflict, with the record
    // read again.
    virtual void InternalPost(bool inserting, const QList<std::pair<int, plat::Variant>>& values) = 0;
    // Deletes the current record; the next one (else the last) becomes current.
    virtual void InternalDelete() = 0;
    // Moves to the first record from the start (or after the current one) matching the
    // values, which are of the fields' kinds; stays in place and returns false otherwise.
    virtual bool InternalLocate(const QList<TField*>& fields, const QList<plat::Variant>& values,
                                TLocateOptions options, bool fromStart) = 0;
    // Re-reads the rows, keeping the current record when it still exists, else on the first.
    virtual void InternalRefresh() = 0;
    virtual bool InternalCanModify() const = 0;
    // Gives a new record the values it starts with, before OnNewRecord.
    virtual void InternalInitRecord() {}

    // ---- for descendants ------------------------------------------------------------------
    TFieldDefs& MutableFieldDefs() { return fieldDefs_; }
    void CheckActive() const;
    void DataEvent(TDataEvent event, TField* field = nullptr);
    // The cursor was re-read by the descendant: new flags, the controls hear the rows
    // changed, AfterScroll.
    void Resynced();
    // The descendant moved the cursor to another record: the controls hear of it, AfterScroll.
    void Repositioned();
    // Locate and its relatives: keys checked, the edit left, the cursor searched.
    bool LocateRecord(const QString& keyFields, const plat::Variant& keyValues, TLocateOptions options,
                      bool fromStart);
    // The fields named in a ";"-separated list; raises for a missing one.
    QList<TField*> FieldList(const QString& names) const;
    // Key values: the items of an array, else the one value; one per field (raises otherwise),
    // each converted to its field's kind.
    QList<plat::Variant> KeyValues(const QList<TField*>& fields, const plat::Variant& keyValues) const;
    // Closes without events or posting (for destructors).
    void CloseQuietly() noexcept;

private:
    friend class TField;
    friend class TDataSource;

    plat::Variant fieldValue(int index) const;
    TField* findField(QStringView name) const;
    void setFieldValue(TField& field, const plat::Variant& value);
    void setState(TDataSetState state);
    void scrolled();
    static void fire(const TDataSetNotifyEvent& event, TDataSet& dataSet);

    mutable std::optional<std::pair<QString, QList<TField*>>> lastFieldList_;  // FieldList's last answer
    TDataSetState state_ = dsInactive;
    bool readOnly_ = false;
    bool eof_ = true;
    bool bof_ = true;
    bool modified_ = false;
    TFieldDefs fieldDefs_;
    std::vector<std::unique_ptr<TField>> fields_;
    // Edit buffer: a value per field while editing or inserting; no value means the
    // record's own.
    std::vector<std::optional<plat::Variant>> buffer_;
    std::vector<TDataSource*> sources_;
    int disableCount_ = 0;
    bool eventPending_ = false;
    TDataSetState stateAtDisable_ = dsInactive;
};

}  // namespace db
