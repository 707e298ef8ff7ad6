// ACT! records into the linked table: each record's rows (found through the link pairs,
// ignoring case) receive the mapped ACT! values, or a new row is appended when none matches
// and appending is allowed. Rows are written whole inside transactions and counted only once
// they are stored.
#include "exchange/UpdateAccess.h"

#include "control/BrindleImpl1.h"
#include "control/HelperU.h"
#include "control/TransferU.h"
#include "exchange/ExchangeRun.h"
#include "exchange/MapLines.h"

#include "platform/com/ClassRegistry.h"
#include "platform/datetime/DateText.h"
#include "platform/files/Files.h"
#include "platform/files/Folders.h"
#include "platform/jet/Dao.h"
#include "platform/ui/UiServices.h"
#include "platform/widgets/DBGrid.h"
#include "platform/widgets/Panel.h"

#include <QFile>
#include <QLabel>
#include <QScopeGuard>
#include <memory>

using namespace plat;

namespace {

constexpr DISPID kGetContactData = 1, kGetCurrentRecordID = 4, kGetLookupRecordID = 6, kGetLookupCount = 7,
                 kGetUserName = 27;
// Rows stored per transaction.
constexpr int kRowsPerCommit = 500;

class EStopRun : public Exception {
public:
    using Exception::Exception;
};

// One map line as the engine writes it: where its ACT! value comes from and where it goes.
struct TWriteLine {
    QString ACTField, TableField;
    QString Table, Column;  // ACT! 2005+: the ACT! table and column; empty column: unknown
    int FieldId = -1;       // ACT! 6: the field id; negative: unknown
    bool Known = false;
    db::TField* Target = nullptr;  // the table's field; null when it has none
    bool Indexed = false;          // part of an index: written into appended rows only
    bool UniqueId = false;         // the table field is named "UniqueID"
    int Key = -1;                  // the link pair whose ACT! field it reads; -1: none
};

// Where the ACT! values of the walk come from.
class TActRecords {
public:
    virtual ~TActRecords() = default;
    virtual int Total() = 0;
    // Takes record n (from 0); false when there is none.
    virtual bool Take(int n) = 0;
    virtual void Prepare(TWriteLine& line) = 0;
    virtual QString Value(const TWriteLine& line) = 0;
    // The value of a link pair's ACT! field, translated as its entity's ids are.
    QString KeyValue(const QString& actField) {
        auto it = keys_.find(actField);
        if (it == keys_.end()) {
            TWriteLine line;
            line.ACTField = actField;
            Prepare(line);
            it = keys_.insert(actField, line);
        }
        return it->Known ? Value(*it) : QString();
    }

private:
    QHash<QString, TWriteLine> keys_;
};

void SplitColumn(const QString& column, QString& table, QString& field) {
    const qsizetype dot = column.indexOf('.');
    table = dot < 0 ? column : column.left(dot);
    field = dot < 0 ? QString() : column.mid(dot + 1);
}

class TPluginRecords : public TActRecords {
public:
    TPluginRecords(TBrindle& f, int entity) : f_(f), entity_(entity) {}

    int Total() override {
        if (f_.bSingleUpdate)
            return 1;
        return f_.ACTNet.Invoke(kGetLookupCount, DISPATCH_METHOD, {Variant(entity_ == 5 ? 2 : entity_)}).ToInt();
    }
    bool Take(int n) override {
        id_ = f_.bSingleUpdate
                  ? VarToStr(f_.ACTNet.Invoke(kGetCurrentRecordID, DISPATCH_METHOD, {Variant(f_.ACTTableName)}))
                  : VarToStr(f_.ACTNet.Invoke(kGetLookupRecordID, DISPATCH_METHOD, {Variant(f_.ACTTableName), Variant(n)}));
        return !id_.isEmpty();
    }
    void Prepare(TWriteLine& line) override {
        if (line.ACTField == QLatin1String("CurrentUser")) {
            line.Known = true;
            return;
        }
        SplitColumn(f_.ACTFieldToColumn(entity_, line.ACTField), line.Table, line.Column);
        line.Known = !line.Column.isEmpty();
    }
    QString Value(const TWriteLine& line) override {
        if (line.Column.isEmpty())
            return VarToStr(f_.ACTNet.Invoke(kGetUserName, DISPATCH_METHOD));
        return VarToStr(
            f_.ACTNet.Invoke(kGetContactData, DISPATCH_METHOD, {Variant(id_), Variant(line.Table), Variant(line.Column)}));
    }

private:
    TBrindle& f_;
    int entity_;
    QString id_;
};

// ACT! 6: the entity's record set, phone formatting set for the run and put back after it.
class TAct6Records : public TActRecords {
public:
    TAct6Records(TBrindle& f, int entity) : f_(f), entity_(entity) {}
    ~TAct6Records() override {
        if (!phoneSet_)
            return;
        try {
            f_.ACTDatabase.Put(QStringLiteral("PhoneFormatting"), savedPhone_);
        } catch (...) {
            DebugTrace(QStringLiteral("EXCEPT UpdateAccessFromACT PhoneFormatting: ") + TBrindle::ExceptionMessage());
        }
    }

    // False when the user's current lookup cannot be had (the run ends).
    bool Open() {
        savedPhone_ = f_.ACTDatabase.Get(QStringLiteral("PhoneFormatting"));
        f_.ACTDatabase.Put(QStringLiteral("PhoneFormatting"), f_.nPhoneFormat + 1);
        phoneSet_ = true;
        const bool keyed = entity_ == 0 || entity_ == 3 || entity_ == 5;
        switch (entity_) {
        case 1: records_ = f_.ACTDatabase.Get(QStringLiteral("Activity")); break;
        case 2: records_ = f_.ACTDatabase.Get(QStringLiteral("Sales")); break;
        case 4: records_ = f_.ACTDatabase.Get(QStringLiteral("NoteHistory")); break;
        default:
            if (f_.RecordType == 1) {
                records_ = f_.ACTDatabase.Get(QStringLiteral("Contact"));
                records_.Call(QStringLiteral("Lookup"), 26, QString(), 1);
            } else {
                records_ = f_.ACTDatabase.Get(QStringLiteral("Group"));
                records_.Call(QStringLiteral("Lookup"), 25, QString(), 1);
            }
        }
        fields_ = records_.Get(QStringLiteral("Fields"));
        if (f_.bSelectedUpdate) {
            if (keyed)
                return loadCurrentLookup();
            records_.Call(QStringLiteral("SetContactScope"), f_.CurrentRecordID);
        } else if (!keyed) {
            if (f_.bSingleUpdate)
                records_.Call(QStringLiteral("SetContactScope"), f_.CurrentRecordID);
            else
                records_.Call(QStringLiteral("ClearContactScope"));
        }
        return true;
    }

    int Total() override {
        if (f_.bSingleUpdate) {
            records_.Call(QStringLiteral("GoTo"), f_.CurrentRecordID);
            return 1;
        }
        records_.Call(QStringLiteral("MoveFirst"));
        return records_.Get(QStringLiteral("RecordCount")).ToInt();
    }
    bool Take(int n) override {
        if (f_.bSingleUpdate) {
            ownId_ = f_.CurrentRecordID;
            return !records_.Get(QStringLiteral("Error")).ToBool();
        }
        if (n > 0)
            records_.Call(QStringLiteral("MoveNext"));
        if (records_.Call(QStringLiteral("IsEOF")).ToBool())
            return false;
        ownId_ = VarToStr(records_.Call(QStringLiteral("Data"), 1));
        return true;
    }
    void Prepare(TWriteLine& line) override {
        line.FieldId = fields_.Call(QStringLiteral("FieldID"), line.ACTField).ToInt();
        line.Known = line.FieldId >= 0;
    }
    QString Value(const TWriteLine& line) override {
        const QString value = VarToStr(records_.Call(QStringLiteral("Data"), line.FieldId));
        return f_.bTranslateID && !value.isEmpty() ? translated(line.FieldId, value) : value;
    }

private:
    bool loadCurrentLookup() {
        QString folder;
        EnsureTrailingBackslash(f_.WorkFolder, folder);
        const QString query = folder + QStringLiteral("Brindle.qry");
        OleVariant app;
        try {
            app = OleVariant(Variant(CreateOleObject(QStringLiteral("ACTOLE.APPOBJECT"))));
        } catch (...) {
            DebugTrace(QStringLiteral("EXCEPT UpdateAccessFromACT: ") + TBrindle::ExceptionMessage());
            return false;
        }
        try {
            app.Call(QStringLiteral("SaveCurrentLookup"), query);
        } catch (...) {
            TBrindle::WarnBox(QStringLiteral("Could not SaveCurrentLookup ") + query);
            return false;
        }
        app = OleVariant();
        records_.Call(QStringLiteral("LoadLookupQuery"), query);
        return true;
    }

    QString nameOrCode(const QString& id, bool group) const {
        if (f_.iTranslateMode != 0) {
            QString code;
            ACTIDToAccessID(id, code);
            return code;
        }
        return f_.GetACTRecordName(id, group);
    }

    QString translated(int fieldId, const QString& value) {
        switch (IdRuleOf(entity_ == 5 ? 0 : entity_, fieldId)) {
        case TIdRule::Name: return nameOrCode(value, false);
        case TIdRule::GroupName: return nameOrCode(value, true);
        case TIdRule::Contact: {
            if (value == ownId_)
                return VarToStr(records_.Call(QStringLiteral("Data"), 26));
            records_.Call(QStringLiteral("GoTo"), value);
            QString name = value;
            if (!records_.Get(QStringLiteral("Error")).ToBool())
                name = VarToStr(records_.Call(QStringLiteral("Data"), 26));
            records_.Call(QStringLiteral("GoTo"), ownId_);
            return name;
        }
        case TIdRule::OwnId: return f_.iTranslateMode != 0 ? nameOrCode(value, false)
                                                          : VarToStr(records_.Call(QStringLiteral("Data"), 26));
        case TIdRule::None: break;
        }
        return value;
    }

    TBrindle& f_;
    int entity_;
    OleVariant records_, fields_;
    Variant savedPhone_;
    bool phoneSet_ = false;
    QString ownId_;
};

// A file an ACT! value names is taken only from the temporary folder, and only there deleted.
bool InTempFolder(const QString& path) {
    const QString temp = ExpandFileName(GetTempPath());
    const QString full = ExpandFileName(path);
    return full.startsWith(temp) && !full.mid(temp.size()).contains(QLatin1String(".."));
}

// The exception being handled is the engine's "locked" (another program holds the table).
bool IsLockError() {
    try {
        throw;
    } catch (const dao::EDaoError& e) {
        return e.Number() == 3218 || e.Number() == 3045 || e.Number() == 3260;
    } catch (...) {
        return false;
    }
}

// Writes one ACT! value into the field (uniqueId: the field is named "UniqueID"); raises (the
// field keeps its value) when the field cannot take it.
void WriteValue(db::TField& field, const QString& value, bool uniqueId, bool act6UniqueId) {
    const bool wasReadOnly = field.ReadOnly();
    if (wasReadOnly && !field.DataSet().ReadOnly())
        field.SetReadOnly(false);
    const auto restore = qScopeGuard([&] { field.SetReadOnly(wasReadOnly); });
    if (uniqueId && !act6UniqueId) {
        GUID guid;
        if (!TryParseGuid('{' + value + '}', &guid))
            throw EConvertError(QStringLiteral("'%1' is not a GUID").arg(value));
        if (field.DataType() == db::ftGuid)
            field.SetAsGuid(guid);
        else if (IsTextType(field.DataType()))
            field.SetAsString(GUIDToString(guid));
        else
            field.SetAsBytes(db::GuidToBytes(guid));
        return;
    }
    switch (field.DataType()) {
    case db::ftDate:
    case db::ftDateTime: {
        // ACT! holds no date: neither does the row.
        if (value.trimmed().isEmpty()) {
            field.Clear();
            return;
        }
        TDateTime date;
        if (!TryStrToDateTime(value, date))
            throw EConvertError(QStringLiteral("'%1' is not a valid date").arg(value));
        field.SetAsDateTime(date);
        return;
    }
    case db::ftGuid: {
        GUID guid;
        if (!TryParseGuid(value.startsWith('{') ? value : '{' + value + '}', &guid))
            throw EConvertError(QStringLiteral("'%1' is not a GUID").arg(value));
        field.SetAsGuid(guid);
        return;
    }
    case db::ftBlob:
    case db::ftGraphic:
    case db::ftTypedBinary:
    case db::ftBytes:
    case db::ftVarBytes:
        if (!value.isEmpty() && InTempFolder(value) && FileExists(value)) {
            QFile file(value);
            if (!file.open(QIODevice::ReadOnly))
                throw EConvertError(QStringLiteral("'%1' cannot be read").arg(value));
            field.SetAsBytes(file.readAll());
            file.close();
            DeleteFile(value);
            return;
        }
        field.SetAsString(value);
        return;
    default:
        if (IsTextType(field.DataType()) && !db::IsBlobType(field.DataType()) && field.Size() > 0 &&
            value.size() > field.Size())
            throw EConvertError(QStringLiteral("the value is longer than %1 characters").arg(field.Size()));
        field.SetAsString(value);
    }
}

// The walk of one run over the ACT! records and the linked table.
class TAccessUpdate {
public:
    TAccessUpdate(TBrindle& f, TStringList& mapLines, int entity, TExchangeRun& run, TActRecords& records)
        : f_(f), table_(*f.KADTable), map_(mapLines), entity_(entity), run_(run), records_(records) {}

    ~TAccessUpdate() {
        try {
            commit();
        } catch (...) {
            DebugTrace(QStringLiteral("EXCEPT UpdateAccessFromACT commit: ") + TBrindle::ExceptionMessage());
        }
    }

    void Run() {
        keyed_ = entity_ == 0 || entity_ == 3 || entity_ == 5;
        if (keyed_) {
            for (int i = 0; i < f_.LinkACTFields.Count() && i < f_.LinkTableFields.Count(); ++i) {
                const QString line = MapLineText(f_.LinkACTFields[i], f_.LinkTableFields[i]);
                if (map_.IndexOf(line) < 0)
                    map_.Add(line);
                keyFields_ << f_.LinkTableFields[i];
                keyACT_ << f_.LinkACTFields[i];
                keyTargets_ << table_.FindField(f_.LinkTableFields[i]);
            }
            keyFieldNames_ = keyFields_.join(';');
        }
        prepareLines();
        const int total = records_.Total();
        run_.Start(total, total > 1 && !f_.bSingleUpdate);
        for (int n = 0; f_.bSingleUpdate ? n < 1 : n < total; ++n) {
            if (!records_.Take(n))
                break;
            if (run_.Step(n + 1))
                break;
            if (!f_.CurrentView && !f_.bSingleAccessUpdate && table_.Filtered())
                table_.SetFiltered(false);
            record();
        }
        commit();
    }

private:
    void prepareLines() {
        for (int i = 0; i < map_.Count(); ++i) {
            TMapLine pair;
            TWriteLine line;
            if (!ReadMapLine(map_[i], pair)) {
                badLine_ = map_[i];
                lines_.clear();  // the lines after it were the ones written before the stop
                break;
            }
            line.ACTField = pair.ACTField;
            line.TableField = pair.TableField;
            line.Target = table_.FindField(line.TableField);
            line.Indexed = line.Target && IsIndexedField(table_, line.TableField);
            line.UniqueId = line.Target && line.Target->FieldName().compare(QLatin1String("UniqueID"), Qt::CaseInsensitive) == 0;
            line.Key = static_cast<int>(keyACT_.indexOf(line.ACTField));
            try {
                records_.Prepare(line);
            } catch (...) {
                DebugTrace(QStringLiteral("EXCEPT UpdateAccessFromACT ") + line.ACTField + QStringLiteral(": ") +
                           TBrindle::ExceptionMessage());
            }
            lines_.append(line);
        }
    }

    // The record's key: one value per link pair (empty slots kept), never split or joined. The
    // ACT! values are kept as read, for the map lines that read the same fields.
    QList<QString> keyValues() {
        QList<QString> values;
        actKey_.clear();
        for (int i = 0; i < keyACT_.size(); ++i) {
            QString value = records_.KeyValue(keyACT_[i]);
            actKey_ << value;
            if (const db::TField* field = keyTargets_[i];
                field && field->DataType() == db::ftGuid && !value.isEmpty() && !value.startsWith('{'))
                value = '{' + value + '}';
            values << value;
        }
        return values;
    }

    Variant keyVariant(const QList<QString>& values, bool emptyAsNull) const {
        const auto item = [&](const QString& v) { return v.isEmpty() && emptyAsNull ? Variant::Null() : Variant(v); };
        if (values.size() == 1)
            return item(values[0]);
        Variant array = VarArrayCreate(0, static_cast<int32_t>(values.size()) - 1, VT_VARIANT);
        for (int i = 0; i < values.size(); ++i)
            VarArrayPut(array, item(values[i]), i);
        return array;
    }

    // Finds the first (or next) row of the key; an empty value among others matches an
    // empty or a Null value.
    bool find(const QList<QString>& key, bool first) {
        const QString& fields = keyFieldNames_;
        if (first ? table_.Find_First(fields, keyVariant(key, true), db::loCaseInsensitive)
                  : table_.Find_Next(fields, keyVariant(key, true), db::loCaseInsensitive))
            return true;
        if (!key.contains(QString()))
            return false;
        return first ? table_.Find_First(fields, keyVariant(key, false), db::loCaseInsensitive)
                     : table_.Find_Next(fields, keyVariant(key, false), db::loCaseInsensitive);
    }

    void record() {
        const QList<QString> key = keyed_ ? keyValues() : QList<QString>();
        const bool noKey = std::all_of(key.begin(), key.end(), [](const QString& v) { return v.isEmpty(); });
        if (f_.bSingleAccessUpdate)
            f_.bAutoAppend = false;
        const bool searchMode =
            (!f_.CurrentView && !f_.bSingleAccessUpdate && !table_.IsEmpty()) || f_.bImportOnly || f_.bAutoAppend;
        if (!searchMode) {
            selectedRows(key);
            return;
        }
        // A record whose link values are all empty would be appended again by every run.
        if (keyed_ && !keyFields_.isEmpty() && noKey && !f_.bImportOnly) {
            ++run_.Skipped;
            return;
        }
        bool found = false;
        if (!f_.bImportOnly && !noKey && !table_.IsEmpty()) {
            try {
                found = table_.Filtered() ? rowMatches(key) : find(key, true);
            } catch (...) {
                DebugTrace(QStringLiteral("EXCEPT UpdateAccessFromACT find: ") + TBrindle::ExceptionMessage());
            }
        }
        if (!found) {
            if (!f_.bImportOnly && !f_.bAutoAppend) {
                ++run_.Skipped;
                return;
            }
            if (f_.bAutoAppend)
                writeRow(true);
            else if (!table_.IsEmpty())
                writeRow(false);
            return;
        }
        // Every row of the key is updated, not only the first.
        QList<QByteArray> rows{table_.Bookmark()};
        while (!table_.Filtered() && !table_.MasterSource()) {
            bool next = false;
            try {
                next = find(key, false);
            } catch (...) {
                next = false;
            }
            if (!next)
                break;
            rows << table_.Bookmark();
        }
        for (const QByteArray& row : rows) {
            table_.GotoBookmark(row);
            writeRow(false);
        }
    }

    // The table side "Current Record" or "Current lookup": the selected rows (or the current
    // one), each taken once.
    void selectedRows(const QList<QString>& key) {
        QList<QByteArray> rows = f_.Grid1->SelectedRows();
        if (rows.isEmpty() && !table_.IsEmpty())
            rows << table_.Bookmark();
        for (const QByteArray& row : rows) {
            if (!table_.BookmarkValid(row))
                continue;
            table_.GotoBookmark(row);
            lastRow_ = row;
            const bool check = f_.CurrentView || (f_.bSingleAccessUpdate && table_.Filtered() && !key.isEmpty());
            if (check && !rowMatches(key))
                continue;
            writeRow(false);
        }
    }

    // Every link pair of the row equals the record's key value (ignoring case; a date alone
    // matches the value with " 12:00:00 am").
    bool rowMatches(const QList<QString>& key) const {
        for (int i = 0; i < keyFields_.size(); ++i) {
            const db::TField* field = keyTargets_[i];
            const QString row = field ? field->AsString() : QString();
            const QString& want = key.value(i);
            if (row.isEmpty() || want.isEmpty())
                return false;
            if (row.compare(want, Qt::CaseInsensitive) != 0 &&
                (row + QStringLiteral(" 12:00:00 am")).compare(want, Qt::CaseInsensitive) != 0)
                return false;
        }
        return true;
    }

    void writeRow(bool append) {
        if (!badLine_.isEmpty())
            throw EStopRun(QStringLiteral("A map line has no arrow: ") + badLine_);
        begin();
        try {
            append ? table_.Append() : table_.Edit();
            for (int i = static_cast<int>(lines_.size()) - 1; i >= 0; --i)
                writeLine(lines_[i], append);
            table_.Post();
        } catch (const EStopRun&) {
            throw;
        } catch (...) {
            const QString why = MaskPasswords(TBrindle::ExceptionMessage());
            DebugTrace(QStringLiteral("EXCEPT UpdateAccessFromACT post: ") + why);
            try {
                table_.Cancel();
            } catch (...) {
            }
            // The engine waited for the lock as long as it waits: every further row would meet
            // it too, so the run stops and says why instead of failing row after row.
            if (IsLockError())
                throw EStopRun(QStringLiteral("\"%1\" is locked by another program: %2").arg(table_.TableOrQueryName(), why));
            run_.Fail(QStringList(actKey_).join(QStringLiteral(", ")), why);
            return;
        }
        ++(append ? pendingCreated_ : pendingUpdated_);
        if (++pendingRows_ >= kRowsPerCommit && !commit())
            throw EStopRun(commitFailure_);
    }

    void writeLine(const TWriteLine& line, bool appended) {
        if (!line.Known || !line.Target || (line.Indexed && !appended))
            return;
        QString value;
        try {
            value = line.Key >= 0 && line.Key < actKey_.size() ? actKey_[line.Key] : records_.Value(line);
            WriteValue(*line.Target, value, line.UniqueId, !f_.bACT2005 && line.FieldId == 1);
        } catch (...) {
            // The row is written whole or not at all: the record fails, named with the field.
            DebugTrace(QStringLiteral("EXCEPT: s=") + value + QStringLiteral(", sF2=") + line.TableField);
            throw EConvertError(line.TableField + QStringLiteral(": ") + TBrindle::ExceptionMessage());
        }
    }

    void begin() {
        if (inTransaction_ || !f_.KADDatabase->Connected())
            return;
        f_.KADDatabase->BeginTrans();
        inTransaction_ = true;
    }

    // Stores the rows written since the last commit. When that fails they count as failed,
    // the run stops (its report says why) and false is returned.
    bool commit() {
        if (inTransaction_) {
            inTransaction_ = false;
            try {
                f_.KADDatabase->CommitTrans();
            } catch (...) {
                commitFailure_ = QStringLiteral("The rows could not be stored: ") + MaskPasswords(TBrindle::ExceptionMessage());
                DebugTrace(QStringLiteral("EXCEPT UpdateAccessFromACT commit: ") + commitFailure_);
                try {
                    f_.KADDatabase->RollbackTrans();
                } catch (...) {
                }
                run_.Failed += pendingUpdated_ + pendingCreated_;
                pendingUpdated_ = pendingCreated_ = pendingRows_ = 0;
                run_.Stop(commitFailure_);
                return false;
            }
        }
        run_.Updated += pendingUpdated_;
        run_.Created += pendingCreated_;
        pendingUpdated_ = pendingCreated_ = pendingRows_ = 0;
        return true;
    }

public:
    QByteArray lastRow_;

private:
    TBrindle& f_;
    db::TKADaoTable& table_;
    TStringList& map_;
    int entity_;
    TExchangeRun& run_;
    TActRecords& records_;
    bool keyed_ = false;
    QStringList keyFields_, keyACT_;
    QString keyFieldNames_;             // keyFields_ as a search names them
    QList<db::TField*> keyTargets_;     // the table's fields of keyFields_; null where missing
    QList<QString> actKey_;             // the current record's link values as ACT! gave them
    QList<TWriteLine> lines_;
    QString badLine_;
    QString commitFailure_;
    bool inTransaction_ = false;
    int pendingUpdated_ = 0, pendingCreated_ = 0, pendingRows_ = 0;
};

}  // namespace

bool IsIndexedField(const db::TKADaoTable& table, const QString& fieldName) {
    const db::TIndexDefs& indexes = table.IndexDefs();
    for (int i = 0; i < indexes.Count(); ++i)
        for (const QString& name : indexes.Items(i).Fields.split(';'))
            if (name.trimmed().compare(fieldName.trimmed(), Qt::CaseInsensitive) == 0)
                return true;
    return false;
}

void TBrindle::UpdateAccessFromACT(TStringList& mapLines, int entity) {
    if (!TExchangeRun::ACTReady(*this))
        return;
    db::TKADaoTable& table = *KADTable;
    Grid1->setUpdatesEnabled(false);
    table.DisableControls();
    const bool autoAppend = bAutoAppend;
    const auto afterScroll = std::exchange(table.AfterScroll, nullptr);
    const auto afterPost = std::exchange(table.AfterPost, nullptr);
    db::TDataSource* master = table.MasterSource();
    QByteArray lastRow;
    // Put back on every way out, after the run's report.
    const auto restore = qScopeGuard([&] {
        table.EnableControls();
        ProgressLbl->clear();
        bAutoAppend = autoAppend;
        try {
            if (!bACT2005) {
                CurrentRecordID = VarToStr(ContactViewObj.Call(QStringLiteral("GetCurrentID")));
                ApplyCurrentContactData(CurrentRecordID);
            } else {
                ApplyCurrentContactData(QString());
            }
        } catch (...) {
            DebugTrace(QStringLiteral("EXCEPT UpdateAccessFromACT: ") + ExceptionMessage());
        }
        panCounter->SetCaption(RecordPositionText(table));
        table.AfterScroll = afterScroll;
        table.AfterPost = afterPost;
        Grid1->setUpdatesEnabled(true);
        try {
            if (table.Active() && !lastRow.isEmpty() && table.BookmarkValid(lastRow))
                table.GotoBookmark(lastRow);
            // A server's table is shown again as a snapshot: the rows as the run left them,
            // read once, rather than a dynaset that asks the server row by row.
            if (KADDatabase->DatabaseType() == QLatin1String("ODBC")) {
                table.Close();
                table.SetTableType(dao::dbOpenSnapshot);
                table.Open();
            }
            if (iMode == 0 && !bSingleAccessUpdate) {
                ModeBtnClick();
                ModeBtnClick();
            }
        } catch (...) {
            DebugTrace(QStringLiteral("EXCEPT UpdateAccessFromACT: ") + ExceptionMessage());
        }
    });

    TExchangeRun run(*this, TExchangeRun::ToTable);
    if (mapLines.Count() == 0)
        return;
    try {
        SaveCurrentRecord();
        std::unique_ptr<TActRecords> records;
        if (bACT2005) {
            records = std::make_unique<TPluginRecords>(*this, entity);
        } else {
            auto act6 = std::make_unique<TAct6Records>(*this, entity);
            TAct6Records& opened = *act6;
            records = std::move(act6);
            if (!opened.Open())
                return;
        }
        if (iMode == 0 && !CurrentView && !bSingleAccessUpdate && !bSingleUpdate && master)
            table.SetMasterSource(nullptr);
        TAccessUpdate update(*this, mapLines, entity, run, *records);
        try {
            update.Run();
        } catch (...) {
            lastRow = update.lastRow_;
            throw;
        }
        lastRow = update.lastRow_;
    } catch (const EStopRun& stop) {
        run.Stop(stop.Message());
    } catch (...) {
        run.Stop(ExceptionMessage());
    }
}
