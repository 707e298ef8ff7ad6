#include "platform/db/KADaoTable.h"

#include "platform/db/Criteria.h"

#include <algorithm>
#include <utility>

namespace db {

using plat::Variant;

namespace {

constexpr int kWindowRows = 50;  // rows read at a time for views
constexpr size_t kWindows = 4;   // windows kept
// The engine's error for a record another user changed since it was read.
constexpr int32_t kWriteConflict = 3197;

[[noreturn]] void fail(const QString& message) { throw EDatabaseError(message); }

void closeQuietly(const dao::RecordsetPtr& rs) {
    if (!rs)
        return;
    try {
        rs->Close();
    } catch (const plat::Exception&) {
    }
}

std::vector<dao::FieldPtr> fieldsOf(const dao::Recordset& rs) {
    std::vector<dao::FieldPtr> fields;
    const auto all = rs.RecordFields();
    for (int i = 0; i < all->Count(); ++i)
        fields.push_back(all->Item(i));
    return fields;
}

int sizeOf(TFieldType type, const dao::Field& field) {
    switch (type) {
    case ftString:
    case ftFixedChar:
    case ftWideString:
    case ftBytes:
    case ftVarBytes: return field.Size();
    case ftGuid: return 16;
    default: return 0;
    }
}

// A parameter value from its text: "NULL" is Null (unless the text is marked as such); other text is taken as the parameter's
// type when it reads as one, else as text.
Variant parameterValue(const QString& text, int16_t daoType, bool asText) {
    if (!asText && text == QLatin1String("NULL"))
        return Variant::Null();
    try {
        return CoerceValue(Variant(text), FieldTypeOfDao(daoType, 0));
    } catch (const plat::Exception&) {
        return Variant(text);
    }
}

bool matches(const TField& field, const Variant& actual, const Variant& wanted, TLocateOptions options) {
    const bool wantedNull = plat::VarIsNull(wanted) || plat::VarIsEmpty(wanted);
    if (plat::VarIsNull(actual) || plat::VarIsEmpty(actual))
        return wantedNull;
    if (wantedNull)
        return false;
    if (IsTextType(field.DataType()) || field.DataType() == ftGuid) {
        const Qt::CaseSensitivity cs =
            (options & loCaseInsensitive) || field.DataType() == ftGuid ? Qt::CaseInsensitive : Qt::CaseSensitive;
        const QString a = actual.ToString();
        const QString w = wanted.ToString();
        return (options & loPartialKey) && field.DataType() != ftGuid ? a.startsWith(w, cs) : a.compare(w, cs) == 0;
    }
    return field.Coerce(actual) == wanted;
}

QList<TKeyTerm> termsOf(const QList<TField*>& fields, const QList<Variant>& values) {
    QList<TKeyTerm> terms;
    for (int i = 0; i < fields.size(); ++i)
        terms.append({fields[i]->FieldName(), fields[i]->DataType(), values[i]});
    return terms;
}

// "detail -> master" lines as pairs; blank lines are skipped, others must hold both names.
QList<std::pair<QString, QString>> linkPairs(const QStringList& lines) {
    QList<std::pair<QString, QString>> pairs;
    for (const QString& line : lines) {
        if (line.trimmed().isEmpty())
            continue;
        const int arrow = line.indexOf(QLatin1String("->"));
        const QString detail = arrow < 0 ? QString() : line.left(arrow).trimmed();
        const QString master = arrow < 0 ? QString() : line.mid(arrow + 2).trimmed();
        if (detail.isEmpty() || master.isEmpty())
            fail(QStringLiteral("Invalid master field link '%1'").arg(line));
        pairs.append({detail, master});
    }
    return pairs;
}

}  // namespace

// Hears the master's data source; the rows follow the master's current record.
class TKADaoTable::MasterLink : public TDataLink {
public:
    explicit MasterLink(TKADaoTable& table) : table_(table) {}

protected:
    void DataEvent(TDataEvent event, TField*) override {
        if (event != TDataEvent::FieldChange)
            table_.masterChanged();
    }

private:
    TKADaoTable& table_;
};

TKADaoTable::TKADaoTable() : tableType_(dao::dbOpenDynaset), masterLink_(std::make_unique<MasterLink>(*this)) {}

TKADaoTable::~TKADaoTable() { CloseQuietly(); }

// ---- settings -----------------------------------------------------------------------------

void TKADaoTable::checkInactive() const {
    if (Active())
        fail(QStringLiteral("Cannot perform this operation on an open dataset"));
}

void TKADaoTable::SetDatabase(TDaoConnection* database) {
    checkInactive();
    database_ = database;
}

void TKADaoTable::SetTableName(const QString& name) {
    checkInactive();
    const QString shown = TableOrQueryName();
    tableName_ = name;
    rowsRenamed(shown);
}

void TKADaoTable::SetQueryDefName(const QString& name) {
    checkInactive();
    const QString shown = TableOrQueryName();
    queryDefName_ = name;
    rowsRenamed(shown);
}

void TKADaoTable::rowsRenamed(const QString& shown) {
    // The sort and the filter name fields of the rows they were set for: kept for other rows
    // they would either fail the next open or shape rows they were never meant for.
    if (TableOrQueryName() == shown)
        return;
    sortedBy_.clear();
    filter_.clear();
}

void TKADaoTable::SetTableType(int16_t type) {
    checkInactive();
    if (type != dao::dbOpenTable && type != dao::dbOpenDynaset && type != dao::dbOpenSnapshot)
        fail(QStringLiteral("Invalid table type %1").arg(type));
    tableType_ = type;
}

template <class Apply, class Undo>
void TKADaoTable::reshape(Apply apply, Undo undo) {
    if (!Active()) {
        apply();
        return;
    }
    CheckBrowseMode();
    apply();
    try {
        replaceCursor();
    } catch (...) {
        undo();
        throw;
    }
    Resynced();
}

void TKADaoTable::SetFilter(const QString& filter) {
    if (filter == filter_)
        return;
    const QString old = filter_;
    if (!filtered_) {
        filter_ = filter;
        return;
    }
    reshape([&] { filter_ = filter; }, [&] { filter_ = old; });
}

void TKADaoTable::SetFiltered(bool filtered) {
    if (filtered == filtered_)
        return;
    if (filter_.trimmed().isEmpty()) {
        filtered_ = filtered;
        return;
    }
    reshape([&] { filtered_ = filtered; }, [&] { filtered_ = !filtered; });
}

void TKADaoTable::SetSortedBy(const QStringList& lines) {
    const QStringList old = sortedBy_;
    reshape([&] { sortedBy_ = lines; }, [&] { sortedBy_ = old; });
}

TDataSource* TKADaoTable::MasterSource() const { return masterLink_->DataSource(); }

void TKADaoTable::SetMasterSource(TDataSource* source) {
    if (source == MasterSource())
        return;
    if (source && source->DataSet() == this)
        fail(QStringLiteral("Circular datalinks are not allowed"));
    TDataSource* old = MasterSource();
    reshape([&] { masterLink_->SetDataSource(source); }, [&] { masterLink_->SetDataSource(old); });
}

void TKADaoTable::SetMasterFields(const QStringList& lines) {
    linkPairs(lines);
    const QStringList old = masterFields_;
    reshape([&] { masterFields_ = lines; }, [&] { masterFields_ = old; });
}

void TKADaoTable::GetQueryDefParameters(QStringList& names, QStringList& types) const {
    names.clear();
    types.clear();
    if (queryDefName_.isEmpty())
        return;
    const auto parameters = database()->DbQueryDefs()->Item(queryDefName_)->QueryParameters();
    for (int i = 0; i < parameters->Count(); ++i) {
        const auto parameter = parameters->Item(i);
        names << parameter->Name();
        types << DaoTypeName(parameter->Type());
    }
}

// ---- the rows -----------------------------------------------------------------------------

dao::DatabasePtr TKADaoTable::database() const {
    if (!database_)
        fail(QStringLiteral("Database property not set!"));
    dao::DatabasePtr db = database_->Connected() ? database_->CoreDatabase() : nullptr;
    if (!db)
        fail(QStringLiteral("Database is not connected!"));
    return db;
}

std::optional<QList<Variant>> TKADaoTable::masterValues() const {
    const TDataSet* master = masterLink_->DataSet();
    if (!master || !master->Active() || master->IsEmpty() || master->State() == dsInsert)
        return std::nullopt;
    QList<Variant> values;
    // A master row that can no longer be read (another user deleted it, or a change moved it out
    // of the master's filter) has no detail rows; the master's own reading says why.
    try {
        for (const auto& pair : linkPairs(masterFields_))
            values.append(master->FieldByName(pair.second).Value());
    } catch (const plat::Exception&) {
        return std::nullopt;
    }
    return values;
}

QString TKADaoTable::linkCriteria() const {
    const TDataSet* master = masterLink_->DataSet();
    const auto pairs = linkPairs(masterFields_);
    if (!master || pairs.isEmpty())
        return {};
    const auto values = masterValues();
    if (!values)
        return QStringLiteral("False");
    QList<TKeyTerm> terms;
    for (int i = 0; i < pairs.size(); ++i) {
        if (plat::VarIsNull((*values)[i]))
            return QStringLiteral("False");
        terms.append({pairs[i].first, master->FieldByName(pairs[i].second).DataType(), (*values)[i]});
    }
    return EqualCriteria(terms, false);
}

TKADaoTable::Cursor TKADaoTable::openCursor(const QString& extraFilter, const QString& order) const {
    const dao::DatabasePtr db = database();
    if (tableName_.isEmpty() && queryDefName_.isEmpty())
        fail(QStringLiteral("Missing TableName or QueryDefName!"));
    QStringList conditions;
    if (filtered_ && !filter_.trimmed().isEmpty())
        conditions << QLatin1Char('(') + filter_ + QLatin1Char(')');
    if (const QString link = linkCriteria(); !link.isEmpty())
        conditions << QLatin1Char('(') + link + QLatin1Char(')');
    if (!extraFilter.isEmpty())
        conditions << QLatin1Char('(') + extraFilter + QLatin1Char(')');
    QStringList sortLines;
    for (const QString& line : order.isEmpty() ? sortedBy_ : QStringList{order})
        if (!line.trimmed().isEmpty())
            sortLines << line.trimmed();
    const int16_t type = tableType_ == dao::dbOpenSnapshot ? dao::dbOpenSnapshot : dao::dbOpenDynaset;

    Cursor cursor;
    if (!tableName_.isEmpty() && cursor_.Source && !(conditions.isEmpty() && sortLines.isEmpty())) {
        // The table as opened serves again: only the rows opened from it are new.
        cursor.Source = cursor_.Source;
    } else if (!tableName_.isEmpty()) {
        cursor.Source = db->OpenRecordset(tableName_, type);
    } else {
        const dao::QueryDefPtr query = db->DbQueryDefs()->Item(queryDefName_);
        const auto parameters = query->QueryParameters();
        for (int i = 0; i < parameters->Count() && i < queryParameters_.size(); ++i) {
            const auto parameter = parameters->Item(i);
            parameter->SetValue(parameterValue(queryParameters_[i], parameter->Type(), textParameters_.value(i)));
        }
        cursor.Source = query->OpenRecordset(type);
    }
    try {
        if (conditions.isEmpty() && sortLines.isEmpty()) {
            cursor.Rows = cursor.Source;
        } else {
            cursor.Source->SetFilter(conditions.join(QStringLiteral(" AND ")));
            cursor.Source->SetSort(sortLines.join(QStringLiteral(", ")));
            cursor.Rows = cursor.Source->OpenRecordset(type);
        }
        cursor.Fields = fieldsOf(*cursor.Rows);
    } catch (...) {
        closeCursor(cursor, cursor_);
        throw;
    }
    return cursor;
}

void TKADaoTable::closeCursor(Cursor& cursor, const Cursor& other) {
    if (cursor.Rows != cursor.Source && cursor.Rows != other.Rows)
        closeQuietly(cursor.Rows);
    if (cursor.Source != other.Source)
        closeQuietly(cursor.Source);
    cursor = Cursor();
}

void TKADaoTable::forgetRows() {
    windows_.clear();
    closeQuietly(reader_);
    reader_.reset();
    readerFields_.clear();
}

void TKADaoTable::replaceCursor(const QByteArray& keep) {
    Cursor cursor = openCursor();
    if (static_cast<int>(cursor.Fields.size()) != FieldCount()) {
        closeCursor(cursor, cursor_);
        fail(QStringLiteral("The fields of '%1' changed; close and open the table again")
                 .arg(tableName_.isEmpty() ? queryDefName_ : tableName_));
    }
    forgetRows();
    Cursor old = std::exchange(cursor_, std::move(cursor));
    closeCursor(old, cursor_);
    linkValues_ = masterValues();
    if (!keep.isEmpty()) {
        try {
            cursor_.Rows->SetBookmark(keep);
        } catch (const plat::Exception&) {
        }
    }
}

void TKADaoTable::masterChanged() {
    if (!Active() || masterValues() == linkValues_)
        return;
    CheckBrowseMode();
    replaceCursor();
    Resynced();
}

dao::RecordsetPtr TKADaoTable::ForwardRows() const {
    // The cursor's rows carry no Filter or Sort of their own (those shape the cursor when it
    // is opened), so the recordset opened from them has the same rows in the same order.
    return Active() && cursor_.Rows ? cursor_.Rows->OpenRecordset(dao::dbOpenForwardOnly, 0) : nullptr;
}

void TKADaoTable::Requery() {
    CheckBrowseMode();
    replaceCursor();
    Resynced();
}

void TKADaoTable::InternalRefresh() { replaceCursor(InternalIsEmpty() ? QByteArray() : InternalBookmark()); }

dao::Recordset& TKADaoTable::reader() const {
    if (!reader_) {
        reader_ = cursor_.Rows->Clone();
        readerFields_ = fieldsOf(*reader_);
    }
    return *reader_;
}

// ---- the cursor ---------------------------------------------------------------------------

void TKADaoTable::InternalOpen() {
    Cursor cursor = openCursor();
    TFieldDefs& defs = MutableFieldDefs();
    try {
        defs.Clear();
        for (const auto& field : cursor.Fields) {
            const TFieldType type = FieldTypeOfDao(field->Type(), field->Attributes());
            defs.Add(field->Name(), type, sizeOf(type, *field), field->Required());
        }
    } catch (...) {
        closeCursor(cursor);
        throw;
    }
    indexDefs_.Clear();
    indexDefsLoaded_ = false;  // read on first use: most opens never need them
    cursor_ = std::move(cursor);
    linkValues_ = masterValues();
    closedByDatabase_ = false;
    database_->AttachDataSet(this);
}

const TIndexDefs& TKADaoTable::IndexDefs() const {
    if (indexDefsLoaded_ || !Active() || tableName_.isEmpty())
        return indexDefs_;
    indexDefsLoaded_ = true;
    try {
        const auto indexes = database()->DbTableDefs()->Item(tableName_)->TableIndexes();
        const int count = indexes->Count();
        for (int i = 0; i < count; ++i) {
            const auto index = indexes->Item(i);
            const auto fields = index->IndexFields();
            QStringList names;
            TIndexOptions options = (index->Primary() ? ixPrimary : 0) | (index->Unique() ? ixUnique : 0);
            for (int f = 0; f < fields->Count(); ++f) {
                names << fields->Item(f)->Name();
                if (fields->Item(f)->Attributes() & dao::dbDescending)
                    options |= ixDescending;
            }
            indexDefs_.Add(index->Name(), names.join(QLatin1Char(';')), options);
        }
    } catch (const plat::Exception&) {
        indexDefs_.Clear();  // a table without readable indexes (a linked one) has none
    }
    return indexDefs_;
}

void TKADaoTable::InternalClose() {
    if (database_)
        database_->DetachDataSet(this);
    forgetRows();
    closeCursor(cursor_);
    linkValues_.reset();
}

bool TKADaoTable::InternalIsEmpty() const { return cursor_.Rows->Bof() && cursor_.Rows->Eof(); }

void TKADaoTable::InternalFirst() {
    if (!InternalIsEmpty())
        cursor_.Rows->MoveFirst();
}

void TKADaoTable::InternalLast() {
    if (!InternalIsEmpty())
        cursor_.Rows->MoveLast();
}

int TKADaoTable::InternalMoveBy(int distance) {
    dao::Recordset& rs = *cursor_.Rows;
    if (InternalIsEmpty())
        return 0;
    if (distance == 1 || distance == -1) {
        distance == 1 ? rs.MoveNext() : rs.MovePrevious();
        if (!rs.Eof() && !rs.Bof())
            return distance;
        distance == 1 ? rs.MovePrevious() : rs.MoveNext();
        return 0;
    }
    const int64_t from = rs.AbsolutePosition();
    const int64_t to = std::clamp<int64_t>(from + distance, 0, rs.RecordCount() - 1);
    if (to != from)
        rs.Move(static_cast<int32_t>(to - from));
    return static_cast<int>(to - from);
}

int TKADaoTable::InternalRecordCount() const { return cursor_.Rows->RecordCount(); }

int TKADaoTable::InternalRecNo() const { return cursor_.Rows->AbsolutePosition() + 1; }

Variant TKADaoTable::InternalValue(int fieldIndex) const { return cursor_.Fields[fieldIndex]->Value(); }

Variant TKADaoTable::InternalRecordValue(int recNo, int fieldIndex) {
    const int position = recNo - 1;
    const int first = position - position % kWindowRows;
    auto window = std::find_if(windows_.begin(), windows_.end(), [&](const Window& w) { return w.First == first; });
    if (window == windows_.end()) {
        Window w;
        w.First = first;
        dao::Recordset& rs = reader();
        rs.SetAbsolutePosition(first);
        for (int i = 0; i < kWindowRows; ++i) {
            if (i > 0)
                rs.MoveNext();
            if (rs.Eof())
                break;
            std::vector<Variant> row;
            for (const auto& field : readerFields_)
                row.push_back(field->Value());
            w.Rows.push_back(std::move(row));
        }
        windows_.push_front(std::move(w));
        if (windows_.size() > kWindows)
            windows_.pop_back();
        window = windows_.begin();
    }
    const size_t row = static_cast<size_t>(position - first);
    return row < window->Rows.size() ? window->Rows[row][fieldIndex] : Variant::Null();
}

QByteArray TKADaoTable::InternalBookmark() const { return cursor_.Rows->Bookmark(); }

void TKADaoTable::InternalGotoBookmark(const QByteArray& bookmark) { cursor_.Rows->SetBookmark(bookmark); }

bool TKADaoTable::InternalBookmarkValid(const QByteArray& bookmark) const {
    try {
        reader().SetBookmark(bookmark);
        return true;
    } catch (const plat::Exception&) {
        return false;
    }
}

void TKADaoTable::InternalPost(bool inserting, const QList<std::pair<int, Variant>>& values) {
    if (!inserting && values.isEmpty())
        return;
    dao::Recordset& rs = *cursor_.Rows;
    inserting ? rs.AddNew() : rs.Edit();
    try {
        for (const auto& [index, value] : values)
            cursor_.Fields[index]->SetValue(value);
        rs.Update();
    } catch (...) {
        try {
            rs.CancelUpdate();
        } catch (const plat::Exception&) {
        }
        try {
            throw;
        } catch (const dao::EDaoError& failure) {
            if (inserting || failure.Number() != kWriteConflict)
                throw;
            // The engine read the row again; the rows kept for views are the old ones.
            forgetRows();
            throw EPostConflict(failure.Message());
        }
    }
    forgetRows();
    if (inserting) {
        // The new row becomes the current one; the row is written even if that fails.
        try {
            rs.SetBookmark(rs.LastModified());
        } catch (const plat::Exception&) {
            if (rs.Eof() || rs.Bof())
                InternalFirst();
        }
    }
}

void TKADaoTable::InternalDelete() {
    dao::Recordset& rs = *cursor_.Rows;
    rs.Delete();
    forgetRows();
    if (rs.RecordCount() == 0)
        return;
    rs.MoveNext();
    if (rs.Eof())
        rs.MoveLast();
}

bool TKADaoTable::InternalLocate(const QList<TField*>& fields, const QList<Variant>& values, TLocateOptions options,
                                 bool fromStart) {
    dao::Recordset& rs = *cursor_.Rows;
    const QString criteria = EqualCriteria(termsOf(fields, values), options & loPartialKey);
    // Where to come back to when no row matches. Nothing is written meanwhile, so the row's
    // position stands for it as well as its bookmark, which would read the row.
    const int32_t position = rs.AbsolutePosition();
    const QByteArray here = position < 0 ? rs.Bookmark() : QByteArray();
    fromStart ? rs.FindFirst(criteria) : rs.FindNext(criteria);
    // The engine compares text without regard to case; the exact test is made here.
    while (!rs.NoMatch()) {
        bool all = true;
        for (int i = 0; i < fields.size() && all; ++i)
            all = matches(*fields[i], InternalValue(fields[i]->Index()), values[i], options);
        if (all)
            return true;
        rs.FindNext(criteria);
    }
    position < 0 ? rs.SetBookmark(here) : rs.SetAbsolutePosition(position);
    return false;
}

void TKADaoTable::InternalInitRecord() {
    const auto values = masterValues();
    if (!values || !masterLink_->DataSet())
        return;
    const auto pairs = linkPairs(masterFields_);
    for (int i = 0; i < pairs.size(); ++i)
        FieldByName(pairs[i].first).SetValue((*values)[i]);
}

bool TKADaoTable::InternalCanModify() const {
    return cursor_.Rows && cursor_.Rows->Updatable() && !(database_ && database_->ReadOnly());
}

// ---- keyed search -------------------------------------------------------------------------

bool TKADaoTable::Find_First(const QString& keyFields, const Variant& keyValues, TLocateOptions options) {
    return LocateRecord(keyFields, keyValues, options, true);
}

bool TKADaoTable::Find_Next(const QString& keyFields, const Variant& keyValues, TLocateOptions options) {
    return LocateRecord(keyFields, keyValues, options, false);
}

bool TKADaoTable::Find_Nearest(const Variant& keyValues) {
    CheckBrowseMode();
    const QList<TField*> fields = FieldList(keyFields_);
    const QList<Variant> values = KeyValues(fields, keyValues);
    if (InternalIsEmpty())
        return false;
    QStringList order;
    for (const TField* field : fields)
        order << JetName(field->FieldName());
    // The smallest key at or after the values, then its first record here.
    Cursor probe = openCursor(AtOrAfterCriteria(termsOf(fields, values)), order.join(QStringLiteral(", ")));
    QList<Variant> found;
    if (!probe.Rows->Eof())
        for (const TField* field : fields)
            found.append(probe.Fields[field->Index()]->Value());
    closeCursor(probe, cursor_);
    if (!found.isEmpty()) {
        cursor_.Rows->FindFirst(EqualCriteria(termsOf(fields, found), false));
        if (!cursor_.Rows->NoMatch()) {
            Repositioned();
            return true;
        }
    }
    Last();
    return false;
}

}  // namespace db
