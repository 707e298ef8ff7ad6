#include "platform/db/DataSet.h"

#include <QStringList>
#include <QStringTokenizer>
#include <algorithm>

namespace db {

using plat::Variant;

// ---- links and sources --------------------------------------------------------------------

TDataLink::~TDataLink() { SetDataSource(nullptr); }

void TDataLink::SetDataSource(TDataSource* source) {
    if (source == source_)
        return;
    if (source_)
        std::erase(source_->links_, this);
    source_ = source;
    if (source_)
        source_->links_.push_back(this);
}

TDataSet* TDataLink::DataSet() const { return source_ ? source_->DataSet() : nullptr; }

bool TDataLink::Active() const {
    const TDataSet* ds = DataSet();
    return ds && ds->Active();
}

TDataSource::TDataSource(TDataSet* dataSet) { SetDataSet(dataSet); }

TDataSource::~TDataSource() {
    // Quietly: the links and handlers hear nothing of a source that is going.
    if (dataSet_)
        std::erase(dataSet_->sources_, this);
    for (TDataLink* link : links_)
        link->source_ = nullptr;
}

void TDataSource::SetDataSet(TDataSet* dataSet) {
    if (dataSet == dataSet_)
        return;
    if (dataSet_)
        std::erase(dataSet_->sources_, this);
    dataSet_ = dataSet;
    if (dataSet_)
        dataSet_->sources_.push_back(this);
    notify(TDataEvent::StateChange, nullptr);
    notify(TDataEvent::DataSetChange, nullptr);
}

void TDataSource::SetEnabled(bool enabled) {
    if (enabled == enabled_)
        return;
    enabled_ = enabled;
    notify(TDataEvent::DataSetChange, nullptr);
}

TDataSetState TDataSource::State() const { return dataSet_ ? dataSet_->State() : dsInactive; }

void TDataSource::notify(TDataEvent event, TField* field) {
    if (!enabled_)
        return;
    for (TDataLink* link : std::vector<TDataLink*>(links_))
        if (std::find(links_.begin(), links_.end(), link) != links_.end())
            link->DataEvent(event, field);
    if (event == TDataEvent::StateChange) {
        if (const auto handler = OnStateChange)
            handler(*this);
    } else if (const auto handler = OnDataChange) {
        handler(*this, field);
    }
}

// ---- dataset ------------------------------------------------------------------------------

namespace {

[[noreturn]] void fail(const QString& message) { throw EDatabaseError(message); }

const QString kNotEditing = QStringLiteral("Dataset not in edit or insert mode");

}  // namespace

TDataSet::~TDataSet() {
    for (TDataSource* source : std::vector<TDataSource*>(sources_))
        source->SetDataSet(nullptr);
}

void TDataSet::fire(const TDataSetNotifyEvent& event, TDataSet& dataSet) {
    // A copy, so that a handler may replace or clear itself while it runs.
    if (const TDataSetNotifyEvent handler = event)
        handler(dataSet);
}

void TDataSet::Open() {
    if (Active())
        return;
    fire(BeforeOpen, *this);
    InternalOpen();
    fields_.clear();
    lastFieldList_.reset();
    for (int i = 0; i < fieldDefs_.Count(); ++i)
        fields_.push_back(std::make_unique<TField>(*this, i, fieldDefs_.Items(i)));
    bof_ = true;
    eof_ = InternalIsEmpty();
    modified_ = false;
    setState(dsBrowse);
    DataEvent(TDataEvent::DataSetChange);
    fire(AfterOpen, *this);
    fire(AfterScroll, *this);
}

void TDataSet::Close() {
    if (!Active())
        return;
    CheckBrowseMode();
    fire(BeforeClose, *this);
    CloseQuietly();
    DataEvent(TDataEvent::StateChange);
    fire(AfterClose, *this);
}

void TDataSet::CloseQuietly() noexcept {
    if (!Active())
        return;
    try {
        InternalClose();
    } catch (...) {
    }
    buffer_.clear();
    fields_.clear();
    lastFieldList_.reset();
    modified_ = false;
    bof_ = eof_ = true;
    state_ = dsInactive;
}

void TDataSet::CheckActive() const {
    if (!Active())
        fail(QStringLiteral("Cannot perform this operation on a closed dataset"));
}

void TDataSet::setState(TDataSetState state) {
    if (state == state_)
        return;
    state_ = state;
    if (state != dsEdit && state != dsInsert)
        buffer_.clear();
    DataEvent(TDataEvent::StateChange);
}

void TDataSet::DataEvent(TDataEvent event, TField* field) {
    if (disableCount_ > 0) {
        eventPending_ = true;
        return;
    }
    for (TDataSource* source : std::vector<TDataSource*>(sources_))
        if (std::find(sources_.begin(), sources_.end(), source) != sources_.end())
            source->notify(event, field);
}

void TDataSet::DisableControls() {
    if (disableCount_++ == 0) {
        stateAtDisable_ = state_;
        eventPending_ = false;
    }
}

void TDataSet::EnableControls() {
    if (disableCount_ == 0 || --disableCount_ > 0 || !eventPending_)
        return;
    eventPending_ = false;
    if (state_ != stateAtDisable_)
        DataEvent(TDataEvent::StateChange);
    DataEvent(TDataEvent::DataSetChange);
}

// ---- fields -------------------------------------------------------------------------------

TField& TDataSet::Fields(int index) const {
    if (index < 0 || index >= FieldCount())
        fail(QStringLiteral("List index out of bounds (%1)").arg(index));
    return *fields_[index];
}

TField* TDataSet::FindField(const QString& name) const { return findField(name); }

TField* TDataSet::findField(QStringView name) const {
    for (const auto& field : fields_)
        if (QStringView(field->FieldName()).compare(name, Qt::CaseInsensitive) == 0)
            return field.get();
    return nullptr;
}

TField& TDataSet::FieldByName(const QString& name) const {
    if (TField* field = FindField(name))
        return *field;
    fail(QStringLiteral("Field '%1' not found").arg(name));
}

QList<TField*> TDataSet::FieldList(const QString& names) const {
    // A search by key names the same fields for every record it finds: the last list is kept
    // (until the fields are made again) and a new one read in place.
    if (lastFieldList_ && lastFieldList_->first == names)
        return lastFieldList_->second;
    QList<TField*> fields;
    for (const QStringView part : QStringTokenizer(names, QLatin1Char(';'))) {
        const QStringView name = part.trimmed();
        if (name.isEmpty())
            continue;
        TField* field = findField(name);
        fields.append(field ? field : &FieldByName(name.toString()));
    }
    if (fields.isEmpty())
        fail(QStringLiteral("No key fields given"));
    lastFieldList_.emplace(names, fields);
    return fields;
}

QList<Variant> TDataSet::KeyValues(const QList<TField*>& fields, const Variant& keyValues) const {
    QList<Variant> values;
    if (plat::VarIsArray(keyValues)) {
        const int32_t high = plat::VarArrayHighBound(keyValues);
        for (int32_t i = plat::VarArrayLowBound(keyValues); i <= high; ++i)
            values.append(plat::VarArrayGet(keyValues, i));
    } else {
        values.append(keyValues);
    }
    if (values.size() != fields.size())
        fail(QStringLiteral("%1 key values given for %2 key fields").arg(values.size()).arg(fields.size()));
    for (int i = 0; i < values.size(); ++i)
        values[i] = fields[i]->Coerce(values[i]);
    return values;
}

Variant TDataSet::fieldValue(int index) const {
    CheckActive();
    if (state_ == dsEdit || state_ == dsInsert) {
        if (buffer_[index])
            return *buffer_[index];
        if (state_ == dsInsert)
            return Variant::Null();
    }
    return InternalIsEmpty() ? Variant::Null() : InternalValue(index);
}

void TDataSet::setFieldValue(TField& field, const Variant& value) {
    CheckActive();
    if (state_ != dsEdit && state_ != dsInsert)
        fail(kNotEditing);
    if (field.ReadOnly())
        fail(QStringLiteral("Field '%1' cannot be modified").arg(field.FieldName()));
    buffer_[field.Index()] = value;
    modified_ = true;
    DataEvent(TDataEvent::FieldChange, &field);
}

// ---- navigation ---------------------------------------------------------------------------

void TDataSet::scrolled() {
    DataEvent(TDataEvent::RecordChange);
    fire(AfterScroll, *this);
}

void TDataSet::Repositioned() {
    bof_ = eof_ = false;
    scrolled();
}

void TDataSet::Resynced() {
    bof_ = eof_ = InternalIsEmpty();
    DataEvent(TDataEvent::DataSetChange);
    fire(AfterScroll, *this);
}

void TDataSet::First() {
    CheckBrowseMode();
    InternalFirst();
    bof_ = true;
    eof_ = InternalIsEmpty();
    scrolled();
}

void TDataSet::Last() {
    CheckBrowseMode();
    InternalLast();
    eof_ = true;
    bof_ = InternalIsEmpty();
    scrolled();
}

int TDataSet::MoveBy(int distance) {
    CheckBrowseMode();
    if (distance == 0 || (distance > 0 && eof_) || (distance < 0 && bof_))
        return 0;
    const int moved = InternalMoveBy(distance);
    if (moved != distance)
        (distance > 0 ? eof_ : bof_) = true;
    if (moved != 0) {
        (distance > 0 ? bof_ : eof_) = false;
        scrolled();
    }
    return moved;
}

bool TDataSet::IsEmpty() const { return !Active() || InternalIsEmpty(); }

int TDataSet::RecNo() const {
    if (!Active() || state_ == dsInsert || InternalIsEmpty())
        return -1;
    return InternalRecNo();
}

void TDataSet::SetRecNo(int recNo) {
    CheckBrowseMode();
    if (!InternalIsEmpty())
        MoveBy(recNo - InternalRecNo());
}

int TDataSet::RecordCount() const { return Active() ? InternalRecordCount() : -1; }

QByteArray TDataSet::Bookmark() const {
    if (!Active() || state_ == dsInsert || InternalIsEmpty())
        return {};
    return InternalBookmark();
}

void TDataSet::GotoBookmark(const QByteArray& bookmark) {
    CheckBrowseMode();
    InternalGotoBookmark(bookmark);
    Repositioned();
}

bool TDataSet::BookmarkValid(const QByteArray& bookmark) const {
    return Active() && !bookmark.isEmpty() && InternalBookmarkValid(bookmark);
}

bool TDataSet::Locate(const QString& keyFields, const Variant& keyValues, TLocateOptions options) {
    return LocateRecord(keyFields, keyValues, options, true);
}

bool TDataSet::LocateRecord(const QString& keyFields, const Variant& keyValues, TLocateOptions options,
                            bool fromStart) {
    CheckBrowseMode();
    const QList<TField*> fields = FieldList(keyFields);
    const QList<Variant> values = KeyValues(fields, keyValues);
    if (InternalIsEmpty() || !InternalLocate(fields, values, options, fromStart))
        return false;
    Repositioned();
    return true;
}

void TDataSet::Refresh() {
    CheckBrowseMode();
    InternalRefresh();
    Resynced();
}

Variant TDataSet::RecordValue(int recNo, int fieldIndex) {
    CheckActive();
    Fields(fieldIndex);
    if (recNo < 1 || recNo > InternalRecordCount())
        fail(QStringLiteral("Record %1 is out of range").arg(recNo));
    if (state_ == dsEdit && recNo == InternalRecNo())
        return fieldValue(fieldIndex);
    return InternalRecordValue(recNo, fieldIndex);
}

// ---- editing ------------------------------------------------------------------------------

void TDataSet::CheckBrowseMode() {
    CheckActive();
    if (state_ == dsEdit || state_ == dsInsert)
        modified_ ? Post() : Cancel();
}

void TDataSet::Append() {
    CheckBrowseMode();
    if (!CanModify())
        fail(QStringLiteral("Cannot modify a read-only dataset"));
    fire(BeforeInsert, *this);
    buffer_.assign(fields_.size(), std::nullopt);
    setState(dsInsert);
    try {
        InternalInitRecord();
        fire(OnNewRecord, *this);
    } catch (...) {
        Cancel();
        throw;
    }
    modified_ = false;
    DataEvent(TDataEvent::DataSetChange);
    fire(AfterInsert, *this);
    fire(AfterScroll, *this);
}

void TDataSet::Edit() {
    CheckActive();
    if (state_ == dsEdit || state_ == dsInsert)
        return;
    if (!CanModify())
        fail(QStringLiteral("Cannot modify a read-only dataset"));
    if (InternalIsEmpty())
        fail(QStringLiteral("Cannot perform this operation on an empty dataset"));
    buffer_.assign(fields_.size(), std::nullopt);
    modified_ = false;
    setState(dsEdit);
}

void TDataSet::Post() {
    CheckActive();
    if (state_ != dsEdit && state_ != dsInsert)
        fail(kNotEditing);
    fire(BeforePost, *this);
    QList<std::pair<int, Variant>> values;
    values.reserve(static_cast<qsizetype>(buffer_.size()));
    for (int i = 0; i < static_cast<int>(buffer_.size()); ++i)
        if (buffer_[i])
            values.append({i, *buffer_[i]});
    try {
        InternalPost(state_ == dsInsert, values);
    } catch (const EPostConflict& conflict) {
        // The other user's values stand; the refused ones are named, never kept for a second
        // post that would overwrite them unseen.
        QStringList refused;
        for (const auto& [index, value] : values) {
            const QString text = plat::VarIsNull(value) ? QStringLiteral("(empty)") : plat::VarToStr(value);
            refused << fields_[index]->DisplayLabel() + QStringLiteral(" = \"") + text + QLatin1Char('"');
        }
        Cancel();
        throw EPostConflict(conflict.Message() + QStringLiteral("\n\nYour changes were not saved: ") +
                            refused.join(QStringLiteral(", ")) +
                            QStringLiteral(".\nThe record now shows what the table holds; edit and save it again "
                                           "to replace those values."));
    }
    modified_ = false;
    bof_ = eof_ = false;
    setState(dsBrowse);
    DataEvent(TDataEvent::DataSetChange);
    fire(AfterPost, *this);
}

void TDataSet::Cancel() {
    CheckActive();
    if (state_ != dsEdit && state_ != dsInsert)
        return;
    modified_ = false;
    setState(dsBrowse);
    DataEvent(TDataEvent::DataSetChange);
}

void TDataSet::Delete() {
    CheckActive();
    if (state_ == dsInsert) {
        Cancel();
        return;
    }
    if (!CanModify())
        fail(QStringLiteral("Cannot modify a read-only dataset"));
    if (InternalIsEmpty())
        fail(QStringLiteral("Cannot perform this operation on an empty dataset"));
    modified_ = false;
    setState(dsBrowse);
    InternalDelete();
    Resynced();
}

}  // namespace db
