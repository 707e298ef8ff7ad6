// Field transfer into the linked row: the ACT! record appended to the linked table as a new
// row, or written into the row shown when ACT! saved it; the entry points that start it.
#include "control/BrindleImpl1.h"
#include "control/HelperU.h"
#include "control/Permissions.h"
#include "control/TransferU.h"

#include "platform/com/ClassRegistry.h"
#include "platform/datetime/DateText.h"
#include "platform/datetime/DateTime.h"
#include "platform/files/Files.h"
#include "platform/ui/UiServices.h"

#include <QProgressBar>
#include <QScopeGuard>
#include <QToolButton>
#include <memory>
#include <utility>

using namespace plat;

namespace {

// Dispatch ids of the plug-in methods used below. kSaveRecordCommand is the command number passed
// to the ACT! 6 application object's Command.
constexpr DISPID kGetContactData = 1, kSetContactData = 2, kCommitRecord = 14, kGetUserName = 27;
constexpr int kSaveRecordCommand = 104;

// ACT! 6 field numbers of an activity's start, end and duration.
constexpr int kStartField = 28, kEndField = 29, kDurationField = 30;

// Indexed by entity code 0 to 5 in TransferMapFile: one map-file extension per entity.
const char* const kMapExtensions[] = {".aam", ".aaa", ".aas", ".aag", ".anh", ".anc"};
// Indexed by dbIndex in TAct6Source::Prepare. It has five entries, which is why Prepare refuses
// any index outside 0 to 4.
const char* const kAct6Entities[] = {"Contact", "Activity", "Sales", "Group", "NoteHistory"};

// The map lines' separator; lines written with "<-" are rewritten to it when the map is loaded.
const QString kArrow = QStringLiteral("->");

// The transfer cannot go on: the message says why.
class ETransferStopped : public Exception {
public:
    using Exception::Exception;
};

// "TABLE.COLUMN" split at the first ".".
void SplitColumn(const QString& column, QString& table, QString& field) {
    // "CONTACT.NAME" gives table "CONTACT" and field "NAME". "A.B.C" gives "A" and "B.C". A string
    // without a dot becomes the table, with an empty field.
    const qsizetype dot = column.indexOf('.');
    table = dot < 0 ? column : column.left(dot);
    field = dot < 0 ? QString() : column.mid(dot + 1);
}

// Where the ACT! values of one transfer come from.
class TTransferSource {
public:
    // ACTUpdateEvent owns the source through a base pointer, so the virtual destructor is what
    // lets TAct6Source restore ACT! state.
    virtual ~TTransferSource() = default;
    // The rows to write: one, or one per occurrence of a recurring activity.
    virtual int Rows() const { return 1; }
    // Called with each row index from 0 to Rows() - 1 before that row's fields are read.
    virtual void BeginRow(int) {}
    // The ACT! value of the field for the row's receiving field; false when the entity does
    // not know the field (the line is skipped). ACT!'s own failures raise.
    virtual bool Read(const QString& actField, const db::TField* target, QString& value) = 0;
};

// ACT! 2005+: the record shown, through the plug-in.
class TPluginSource : public TTransferSource {
public:
    explicit TPluginSource(TBrindle& form) : f_(form) {}

    // The receiving field is not used: plug-in values are never translated.
    bool Read(const QString& actField, const db::TField*, QString& value) override {
        // "CurrentUser" is answered with the plug-in's user name instead of a record column.
        if (actField == QLatin1String("CurrentUser")) {
            value = VarToStr(f_.ACTNet.Invoke(kGetUserName, DISPATCH_METHOD));
            return true;
        }
        // An unknown field raises here instead of returning false. In the main transfer loop this
        // ends the whole transfer as "Nothing was written".
        const QString column = f_.ACTFieldToColumn(f_.dbIndex, actField);
        if (column.isEmpty())
            throw EConvertError(QStringLiteral("\"%1\" is no ACT! field").arg(actField));
        QString table, field;
        SplitColumn(column, table, field);
        // Reads the column of the record ACT! shows. The first, empty argument is passed as is.
        value = VarToStr(
            f_.ACTNet.Invoke(kGetContactData, DISPATCH_METHOD, {Variant(QString()), Variant(table), Variant(field)}));
        return true;
    }

private:
    TBrindle& f_;
};

// ACT! 6: the entity's record through ACT!'s database object, positioned for the transfer.
// Phone formatting and the control's own tab are put back however the transfer ends.
class TAct6Source : public TTransferSource {
public:
    explicit TAct6Source(TBrindle& form) : f_(form) {}

    // Runs on every exit from ACTUpdateEvent, including during unwinding, so its own failures are
    // traced and swallowed rather than raised.
    ~TAct6Source() override {
        try {
            restoreTab();
            if (phoneSet_)
                f_.ACTDatabase.Put(QStringLiteral("PhoneFormatting"), savedPhone_);
        } catch (...) {
            DebugTrace(QStringLiteral("EXCEPT ACTUpdateEvent: ") + TBrindle::ExceptionMessage());
        }
    }

    // Positions the entity's record; ETransferStopped when there is none to write.
    void Prepare(const QString& recordId, bool expand) {
        // Any entity outside 0 to 4 stops the transfer before ACT! is touched.
        const int entity = f_.dbIndex;
        if (entity < 0 || entity > 4)
            throw ETransferStopped(QStringLiteral("ACT! 6 keeps no company records: nothing was written."));
        records_ = f_.ACTDatabase.Get(QLatin1String(kAct6Entities[entity]));
        fields_ = records_.Get(QStringLiteral("Fields"));
        // The old formatting is read before it is overwritten. phoneSet_ is set only once the Put
        // succeeded, so the destructor restores only a value that was really changed.
        savedPhone_ = f_.ACTDatabase.Get(QStringLiteral("PhoneFormatting"));
        f_.ACTDatabase.Put(QStringLiteral("PhoneFormatting"), f_.nPhoneFormat + 1);
        phoneSet_ = true;
        // Every entity starts from the first record of this lookup; the switch below then
        // positions it.
        records_.Call(QStringLiteral("Lookup"), 26, QString(), 1);
        records_.Call(QStringLiteral("MoveFirst"));
        // Case 1 (activities) and case 2 (opportunities) use the row selected in the view. Case 4
        // is scoped to the contact only. Entities 0 and 3 go straight to the given record id.
        switch (entity) {
        case 1: {
            // Only the first twelve characters of the selection list are used, so with several
            // rows selected the first one is taken.
            const QString ids = selectedRows("Activities", "Activities");
            goTo(ids.left(12), QStringLiteral("No activity is selected in ACT!: nothing was written."));
            // Only an append asked to expand turns a recurring activity into one row per
            // occurrence.
            if (expand && records_.Call(QStringLiteral("IsRecurring")).ToBool())
                expandRecurrence();
            break;
        }
        case 2: {
            records_.Call(QStringLiteral("SetContactScope"), recordId);
            if (records_.Get(QStringLiteral("RecordCount")).ToInt() <= 0)
                throw ETransferStopped(QStringLiteral("The ACT! record has no opportunities: nothing was written."));
            const QString ids = selectedRows("Sales/Opportunities", "Sales");
            // With nothing selected, the contact's first opportunity is transferred.
            if (ids.isEmpty())
                records_.Call(QStringLiteral("MoveFirst"));
            else
                goTo(ids.left(12), QStringLiteral("The selected opportunity was not found: nothing was written."));
            break;
        }
        case 4: records_.Call(QStringLiteral("SetContactScope"), recordId); break;
        default:
            goTo(recordId, QStringLiteral("ACT! has no record \"%1\": nothing was written.").arg(recordId));
            break;
        }
        // Checked after every case, so a failed lookup or scope (case 4 checks nothing itself)
        // also stops the transfer.
        if (records_.Get(QStringLiteral("Error")).ToBool())
            throw ETransferStopped(QStringLiteral("ACT! has no record to transfer: nothing was written."));
        // Kept so that translated can return to this record after visiting another one to read its
        // name.
        ownId_ = VarToStr(records_.Call(QStringLiteral("Data"), 1));
    }

    // Without a recurrence, or when the expansion produced no starts, one row is written from the
    // record's own values.
    int Rows() const override { return starts_.isEmpty() ? 1 : static_cast<int>(starts_.size()); }
    void BeginRow(int row) override { row_ = row; }

    bool Read(const QString& actField, const db::TField* target, QString& value) override {
        // A negative id means the entity has no such field; the line is skipped, not refused.
        const int id = fields_.Call(QStringLiteral("FieldID"), actField).ToInt();
        if (id < 0)
            return false;
        // Occurrence rows replace only the start and end. Every other field repeats the record's
        // value.
        if (!starts_.isEmpty() && (id == kStartField || id == kEndField)) {
            // Each occurrence's own start and end, whatever the order of the map's lines.
            const TDateTime start = starts_[row_];
            // The duration is treated as minutes and added as a fraction of a day. For example, 90
            // minutes is 90 / 1440 = 0.0625 day, so a 10:00 start ends at 11:30.
            value = DateTimeToStr(id == kStartField ? start : TDateTime(start.Value + duration_ / (24.0 * 60.0)));
            return true;
        }
        value = VarToStr(records_.Call(QStringLiteral("Data"), id));
        // Translation happens only when it is switched on, a receiving field exists and is at
        // least kTranslatedIdMinSize wide, and the value is non-empty.
        if (f_.bTranslateID && target && target->Size() >= kTranslatedIdMinSize && !value.isEmpty())
            value = translated(id, value);
        return true;
    }

private:
    // The selected rows' ids of a tab of the view; the control's own tab is in front again after.
    QString selectedRows(const char* tab, const char* grid) {
        // tabSwitched_ is set before the switch, so a failing call still has its tab restored, at
        // the latest by the destructor.
        const OleVariant& view = f_.ContactViewObj;
        tabSwitched_ = true;
        view.Call(QStringLiteral("SetActiveTab"), QLatin1String(tab));
        const QString ids = VarToStr(view.Get(QLatin1String(grid)).Call(QStringLiteral("GetUniqueIDsOfSelectedRows")));
        restoreTab();
        return ids;
    }

    void restoreTab() {
        // The exchange makes the restore happen once. Later calls, including the destructor's, do
        // nothing.
        if (!std::exchange(tabSwitched_, false))
            return;
        f_.ContactViewObj.Call(QStringLiteral("SetActiveTab"), gProductTitle);
    }

    // A GoTo that finds no record leaves another record current: nothing may be read then.
    void goTo(const QString& id, const QString& failure) {
        // An empty id counts as not found: GoTo is never called with it.
        if (id.isEmpty())
            throw ETransferStopped(failure);
        records_.Call(QStringLiteral("GoTo"), id);
        if (records_.Get(QStringLiteral("Error")).ToBool())
            throw ETransferStopped(failure);
    }

    // Builds the recurrence from the current activity. Read later takes each row's start from
    // starts_[row_].
    void expandRecurrence() {
        TRecurrence recurrence;
        recurrence.Type = records_.Call(QStringLiteral("RecurringType")).ToInt();
        recurrence.Frequency = records_.Call(QStringLiteral("GetRecurringFrequency")).ToInt();
        recurrence.Start = StrToDateTime(VarToStr(records_.Call(QStringLiteral("Data"), kStartField)));
        recurrence.Until = StrToDateTime(VarToStr(records_.Call(QStringLiteral("GetRecurringUntilDate"))));
        duration_ = records_.Call(QStringLiteral("Data"), kDurationField).ToDouble();
        starts_ = OccurrenceStarts(recurrence);
    }

    QString nameOrCode(const QString& id, bool group) const {
        // With a translate mode set, the id becomes a code through ACTIDToAccessID. Otherwise it
        // becomes the record's name.
        if (f_.iTranslateMode != 0) {
            QString code;
            ACTIDToAccessID(id, code);
            return code;
        }
        return f_.GetACTRecordName(id, group);
    }

    QString translated(int id, const QString& value) {
        switch (IdRuleOf(f_.dbIndex, id)) {
        case TIdRule::Name: return nameOrCode(value, false);
        case TIdRule::GroupName: return nameOrCode(value, true);
        case TIdRule::Contact: {
            // The record's own id is answered from field 26 without moving.
            if (value == ownId_)
                return VarToStr(records_.Call(QStringLiteral("Data"), 26));
            // Another contact is visited to read its field 26. If it is not found, the id itself
            // is kept.
            records_.Call(QStringLiteral("GoTo"), value);
            QString name = value;
            if (!records_.Get(QStringLiteral("Error")).ToBool())
                name = VarToStr(records_.Call(QStringLiteral("Data"), 26));
            // Going back is required: later reads come from the current record. If it is lost, the
            // whole transfer stops.
            goTo(ownId_, QStringLiteral("The ACT! record was lost while its ids were read: nothing was written."));
            return name;
        }
        case TIdRule::OwnId: {
            if (f_.iTranslateMode != 0) {
                QString code;
                ACTIDToAccessID(value, code);
                return code;
            }
            // In mode 0, an own-id field is written as field 26 of the current record.
            return VarToStr(records_.Call(QStringLiteral("Data"), 26));
        }
        case TIdRule::None: break;
        }
        return value;
    }

    TBrindle& f_;
    OleVariant records_, fields_;
    Variant savedPhone_;
    bool phoneSet_ = false;
    bool tabSwitched_ = false;
    QString ownId_;
    QList<TDateTime> starts_;
    double duration_ = 0;
    int row_ = 0;
};

// Writes the ACT! value into the field (made writable for the assignment when it is
// read-only and the table is not); raises with the reason when the value does not fit.
void AssignValue(db::TField& field, const QString& value) {
    // A read-only field is unlocked only when its table is writable. The guard restores the flag
    // on every exit, including a raise.
    const bool wasReadOnly = field.ReadOnly();
    if (wasReadOnly && !field.DataSet().ReadOnly())
        field.SetReadOnly(false);
    const auto restore = qScopeGuard([&] { field.SetReadOnly(wasReadOnly); });
    // An empty ACT! value clears the field to null rather than writing an empty string.
    if (value.isEmpty()) {
        field.Clear();
        return;
    }
    // UniqueID fields take the value wrapped in braces. GUID columns get the GUID; any other type
    // gets its bytes.
    if (field.FieldName().startsWith(QLatin1String("UniqueID"), Qt::CaseInsensitive)) {
        GUID guid;
        if (!TryParseGuid('{' + value + '}', &guid))
            throw EConvertError(QStringLiteral("'%1' is not a GUID").arg(value));
        if (field.DataType() == db::ftGuid)
            field.SetAsGuid(guid);
        else
            field.SetAsBytes(db::GuidToBytes(guid));
        return;
    }
    // Dates must parse, or the field is refused. Every other type is given the text.
    switch (field.DataType()) {
    case db::ftDate:
    case db::ftDateTime: {
        TDateTime date;
        if (!TryStrToDateTime(value, date))
            throw EConvertError(QStringLiteral("'%1' is not a valid date").arg(value));
        field.SetAsDateTime(date);
        return;
    }
    default: field.SetAsString(value);
    }
}

// The row already holds the value (a GUID compares as a GUID).
bool HoldsValue(const db::TField& field, const QString& value) {
    // Lets unchanged fields be skipped, so that a row with nothing new is cancelled instead of
    // posted.
    const QString current = field.AsString();
    if (current == value)
        return true;
    // Only UniqueID fields get the second chance. Their text may differ from the field's string
    // form yet hold the same GUID.
    if (value.isEmpty() || !field.FieldName().startsWith(QLatin1String("UniqueID"), Qt::CaseInsensitive))
        return false;
    GUID wanted;
    if (!TryParseGuid('{' + value + '}', &wanted) || field.IsNull())
        return false;
    try {
        return field.DataType() == db::ftGuid ? field.AsGuid() == wanted : field.AsBytes() == db::GuidToBytes(wanted);
    } catch (const Exception&) {
        return false;
    }
}

}  // namespace

QString TBrindle::TransferMapFile(int entity) const {
    const QString key = GetSettingsKey(*KADTable);
    // No settings key, or an entity outside 0 to 5, gives an empty path, which the caller's
    // FileExists rejects.
    if (key.isEmpty() || entity < 0 || entity > 5)
        return QString();
    QString folder;
    EnsureTrailingBackslash(SettingsPath, folder);
    const QString extension = QLatin1String(kMapExtensions[entity]);
    const QString named = folder + key + extension;
    if (FileExists(named))
        return named;
    // Text before the first dot of the file name; a name without a dot is kept whole.
    const auto base = [](const QString& path) {
        const QString name = ExtractFileName(path);
        return name.left(name.indexOf('.'));
    };
    // Fallback path, whether or not it exists. For example, ACT! file "Sales.dbf", database
    // "Orders.mdb", table "Customers" and entity 0 give folder + "SalesOrdersCustomers.aam".
    return folder + base(ACTDbFile) + base(KADDatabase->Database()) + KADTable->TableOrQueryName() + extension;
}

void TBrindle::SaveCurrentRecord() {
    try {
        // ACT! 2005+ commits the shown record through the plug-in, with no check for changes.
        if (bACT2005) {
            ACTNet.Invoke(kCommitRecord, DISPATCH_METHOD, {Variant(ACTTableName)});
            return;
        }
        // Defaults to true, so a view that cannot answer still gets its record saved.
        bool changed = true;
        try {
            changed = ContactViewObj.Call(QStringLiteral("HasRecordChanged")).ToBool();
        } catch (...) {
        }
        if (!changed)
            return;
        // A fresh application object for each save; the guard releases it, even when the command
        // fails.
        ACTApp = OleVariant(Variant(CreateOleObject(QStringLiteral("ACTOLE.APPOBJECT"))));
        const auto clear = qScopeGuard([this] { ACTApp = OleVariant(); });
        ACTApp.Call(QStringLiteral("Command"), kSaveRecordCommand);
        // The transfer that follows reads what was saved; the save's event has nothing to add.
        ExpectACTEcho();
    } catch (...) {
        DebugTrace(QStringLiteral("EXCEPT SaveCurrentRecord: ") + ExceptionMessage());
    }
}

void TBrindle::ACTUpdateEvent(const QString& recordId, bool append, bool expand) {
    DebugTrace(QStringLiteral("ACTUpdateEvent"));
    // Runs only with auto-update on or for an append, and never during a batch or a transfer
    // already running.
    if (!(bAutoUpdate || append) || BatchBusy || InUpdateEvent)
        return;
    // Every way into the transfer (the buttons, the trigger programs' message, the host's
    // commands, ACT! 6 events) comes through here.
    if (!RoleAllows(opt::capEditData))
        return;
    InUpdateEvent = true;
    db::TKADaoTable& table = *KADTable;
    // Saved so the clean-up can put back exactly the handlers that were installed.
    auto afterScroll = table.AfterScroll;
    // An appended row comes from ACT!: writing it straight back would put the new record's
    // values into whichever record ACT! shows.
    auto afterPost = append ? std::exchange(table.AfterPost, nullptr) : table.AfterPost;
    bool scrollDetached = false, controlsDisabled = false;
    std::unique_ptr<TBusyCursor> busy;
    std::unique_ptr<TTransferSource> source;
    QStringList refused;
    // Every way out: the row never stays half-edited, the handlers, controls and flags are as
    // they were.
    const auto cleanUp = qScopeGuard([&] {
        // The source goes first, so ACT! 6 gets its tab and phone formatting back before the row
        // is cancelled.
        source.reset();
        ProgressBar1->hide();
        if (scrollDetached)
            table.AfterScroll = afterScroll;
        if (append)
            table.AfterPost = afterPost;
        busy.reset();
        try {
            if (table.State() == db::dsInsert || table.State() == db::dsEdit)
                table.Cancel();
        } catch (...) {
        }
        // The grids read the rows again here; what they cannot read they show as such, and a
        // failure must not leave this guard (it runs while the transfer unwinds).
        if (controlsDisabled)
            try {
                table.EnableControls();
            } catch (...) {
                DebugTrace(QStringLiteral("EXCEPT ACTUpdateEvent: ") + ExceptionMessage());
            }
        SkipNextCaption = false;
        InUpdateEvent = false;
        WriteBackSkip.Clear();
    });
    const QString tableName = table.TableOrQueryName();
    try {
        // ACT! 2005+ needs the plug-in. ACT! 6 opens its database on demand.
        if (bACT2005 ? !ACTNetExists() : !ACTDbOpen && !OpenACTDatabase(true))
            throw ETransferStopped(QStringLiteral("The ACT! database is not available: nothing was written."));
        if (!bACT2005)
            SaveCurrentRecord();
        if (GetSettingsKey(table).isEmpty() || !table.Active())
            throw ETransferStopped(QStringLiteral("No linked table is open: nothing was written."));
        const QString mapFile = TransferMapFile(dbIndex);
        // Without a map nothing is written, but a transaction still posts UM_DATAEXCHANGE before
        // leaving.
        if (!FileExists(mapFile)) {
            if (bInTransaction)
                PostMessage(Handle(), UM_DATAEXCHANGE, 0, 0);
            return;
        }
        TStringList lines;
        lines.LoadFromFile(mapFile);
        // Only the first "<-" of each line is rewritten, so both spellings split alike.
        for (int i = 0; i < lines.Count(); ++i)
            if (lines[i].contains(QLatin1String("<-")))
                lines.SetStrings(i, QString(lines[i]).replace(lines[i].indexOf(QLatin1String("<-")), 2, kArrow));
        ProgressBar1->setRange(0, lines.Count());
        ProgressBar1->setValue(0);
        // The bar counts map lines and is shown only when there is more than one.
        ProgressBar1->setVisible(lines.Count() > 1);
        busy = std::make_unique<TBusyCursor>();
        if (bACT2005) {
            source = std::make_unique<TPluginSource>(*this);
        } else {
            // Held before it is prepared, so that a failing preparation still puts ACT! back.
            auto act6 = std::make_unique<TAct6Source>(*this);
            TAct6Source& prepared = *act6;
            source = std::move(act6);
            prepared.Prepare(recordId, append && expand);
        }

        // Every link pair reaches a new row, mapped or not.
        bool linkMapped = false;
        // Only entities 0, 3 and 5 force their link pairs, which are paired by index up to the
        // shorter list. A pair counts as mapped by its exact line or by any line starting with its
        // ACT! field.
        if (dbIndex == 0 || dbIndex == 3 || dbIndex == 5) {
            for (int i = 0; i < LinkACTFields.Count() && i < LinkTableFields.Count(); ++i) {
                const QString line = LinkACTFields[i] + QStringLiteral(" -> ") + LinkTableFields[i];
                bool mapped = false;
                for (int m = 0; m < lines.Count() && !mapped; ++m)
                    mapped = lines[m] == line || lines[m].startsWith(LinkACTFields[i] + QStringLiteral(" -> "));
                if (!mapped && append)
                    lines.Add(line);
                linkMapped = linkMapped || mapped;
            }
        }

        // On an update, a link value that ACT! changed would move the row out of the filter, so
        // the user may turn the update into an append.
        if (!append && bACT2005 && linkMapped && table.RecordCount() > 0) {
            bool changed = false;
            try {
                for (int i = 0; i < LinkACTFields.Count() && i < LinkTableFields.Count() && !changed; ++i) {
                    QString actValue;
                    source->Read(LinkACTFields[i], nullptr, actValue);
                    const db::TField& field = table.FieldByName(LinkTableFields[i]);
                    const QString rowValue = field.AsString();
                    const bool date = field.DataType() == db::ftDate || field.DataType() == db::ftDateTime;
                    // Empty values never count as a change. A date row whose text starts the ACT!
                    // text, such as a date-only value against a date with time, counts as equal.
                    changed = !actValue.isEmpty() && !rowValue.isEmpty() && actValue != rowValue &&
                              !(date && actValue.startsWith(rowValue));
                }
            } catch (...) {
                DebugTrace(QStringLiteral("EXCEPT ACTUpdateEvent: ") + ExceptionMessage());
            }
            if (changed &&
                Ui().MessageDlg(QStringLiteral("You have changed the value of an ACT field used to filter the records "
                                               "displayed.\r\n\r\nDo you want to ADD a new record instead of changing "
                                               "the existing displayed record?"),
                                mtConfirmation, mbYes | mbNo) == mrYes)
                append = true;
        }

        for (int row = 0; row < source->Rows(); ++row) {
            source->BeginRow(row);
            if (append) {
                // The first appended row detaches scrolling and freezes the controls, once for all
                // occurrences.
                if (!scrollDetached) {
                    table.AfterScroll = nullptr;
                    scrollDetached = true;
                    table.DisableControls();
                    controlsDisabled = true;
                }
                table.Append();
                // A table that does not enter insert or edit state ends the transfer quietly; the
                // clean-up restores the rest.
                if (table.State() != db::dsInsert && table.State() != db::dsEdit)
                    return;
            } else {
                // An update with no row has nothing to write into.
                if (table.IsEmpty())
                    return;
                table.Edit();
            }
            for (int i = 0; i < lines.Count(); ++i) {
                ProgressBar1->setValue(i);
                QString actField, tableField;
                const QString& line = lines[i];
                // Comment lines and lines that do not split are skipped.
                if (!line.contains(kArrow) || !SplitMapLine(line, actField, tableField))
                    continue;
                db::TField* field = table.FindField(tableField);
                QString actValue;
                // Fields ACT! does not know are skipped before a missing table field is reported.
                if (!source->Read(actField, field, actValue))
                    continue;
                // Missing fields are refused and added to WriteBackSkip, which the clean-up
                // empties.
                if (!field) {
                    refused << QStringLiteral("%1: the table has no such field").arg(tableField);
                    WriteBackSkip.Add(tableField);
                    continue;
                }
                if (HoldsValue(*field, actValue))
                    continue;
                // A link field empty in ACT! keeps the row's value. With the plug-in, that value
                // is also written back to ACT!; ACT! 6 is left as is.
                if (actValue.isEmpty() && LinkACTFields.IndexOf(actField) >= 0) {
                    // A link field left empty in ACT! keeps the row's value, and ACT! gets it back.
                    if (bACT2005) {
                        try {
                            QString actTable, column;
                            SplitColumn(ACTFieldToColumn(dbIndex, actField), actTable, column);
                            ACTNet.Invoke(kSetContactData, DISPATCH_METHOD,
                                          {Variant(QString()), Variant(actTable), Variant(column), Variant(field->AsString())});
                        } catch (...) {
                            refused << QStringLiteral("ACT! %1: %2").arg(actField, ExceptionMessage());
                        }
                    }
                    continue;
                }
                try {
                    AssignValue(*field, actValue);
                } catch (...) {
                    refused << QStringLiteral("%1: %2").arg(tableField, ExceptionMessage());
                    WriteBackSkip.Add(tableField);
                }
            }
            // Inserted or changed rows are posted. An unchanged edit is cancelled so nothing is
            // written.
            try {
                if (table.State() == db::dsInsert || table.Modified())
                    table.Post();
                else
                    table.Cancel();
            } catch (...) {
                // A failed post cancels the row, warns once and stops any further occurrence rows.
                const QString reason = MaskPasswords(ExceptionMessage());
                DebugTrace(QStringLiteral("EXCEPT ACTUpdateEvent: ") + reason);
                try {
                    table.Cancel();
                } catch (...) {
                }
                WarnBox(QStringLiteral("The record could not be saved in \"%1\": %2").arg(tableName, reason));
                return;
            }
        }
        // Refusals from all rows are shown in one message after posting.
        if (!refused.isEmpty()) {
            WarnBox(QStringLiteral("These ACT! values were not written to \"%1\":\r\n\r\n").arg(tableName) +
                    refused.join(QStringLiteral("\r\n")));
            refused.clear();
        }
        if (append) {
            // The row is stored: a failure from here on concerns the blanking alone.
            const bool locked = bLockDB;
            try {
                // bLockDB is raised only while ChooseBlankFields runs, and it is put back on
                // failure too.
                if (!bAlwaysBlank) {
                    bLockDB = true;
                    ChooseBlankFields();
                    bLockDB = locked;
                }
                BlankACTFields();
            } catch (...) {
                bLockDB = locked;
                WarnBox(QStringLiteral("The ACT! fields to blank were not blanked: ") + ExceptionMessage());
            }
        }
    } catch (const ETransferStopped& stop) {
        // Stop reasons are shown only for appends; an automatic update just traces them.
        if (append)
            WarnBox(stop.Message());
        DebugTrace(QStringLiteral("ACTUpdateEvent: ") + stop.Message());
    } catch (...) {
        const QString reason = MaskPasswords(ExceptionMessage());
        DebugTrace(QStringLiteral("EXCEPT ACTUpdateEvent: ") + reason);
        // ACT! failed while the row was being filled: the row is dropped by the clean-up.
        if (table.State() == db::dsInsert || table.State() == db::dsEdit || append)
            WarnBox(QStringLiteral("Nothing was written to \"%1\": %2").arg(tableName, reason));
    }
}

void TBrindle::UMTransaction() {
    DebugTrace(QStringLiteral("UMTransaction"));
    // Read by ACTUpdateEvent, which posts UM_DATAEXCHANGE when no map exists, and by
    // UMContactChanged, which ignores the change that follows.
    bInTransaction = true;
    const auto restore = qScopeGuard([&] { bInTransaction = false; });
    try {
        QString recordId;
        if (bACT2005) {
            // The plug-in path saves first and lets ACT! process the save. The ACT! 6 path needs
            // the current record's id instead.
            SaveCurrentRecord();
            ProcessMessages();
        } else {
            recordId = VarToStr(ContactViewObj.Call(QStringLiteral("GetCurrentID")));
        }
        // A recurring ACT! 6 activity becomes one row per occurrence.
        ACTUpdateEvent(recordId, true, true);
    } catch (...) {
        DebugTrace(QStringLiteral("EXCEPT UMTransaction: ") + ExceptionMessage());
    }
}

void TBrindle::UMContactChanged() {
    DebugTrace(QStringLiteral("UMContactChanged"));
    // The flag is cleared on every exit, so only one contact change arriving during a transaction
    // is swallowed.
    const auto clear = qScopeGuard([this] { bInTransaction = false; });
    if (bInTransaction)
        return;
    try {
        // ACT! 2005+ has no ACT! 6 view: the transfer reads the record it shows.
        const QString recordId = bACT2005 ? QString() : VarToStr(ContactViewObj.Call(QStringLiteral("GetCurrentID")));
        // An update never expands recurrences: Prepare gets append && expand, which is false here.
        ACTUpdateEvent(recordId, false, true);
        const QString name = KADTable->QueryDefName();
        // A parameterised query is reopened only when it exists and its parameters translate;
        // reopen failures are ignored.
        if (!name.isEmpty() && KADDatabase->QueryDefNames().contains(name, Qt::CaseInsensitive) &&
            QueryParams.Count() > 0 && TranslateQueryParams()) {
            try {
                KADTable->Close();
                KADTable->Open();
            } catch (...) {
            }
        }
    } catch (...) {
        DebugTrace(QStringLiteral("EXCEPT UMContactChanged: ") + ExceptionMessage());
    }
}

void TBrindle::TransActionBtnClick() {
    if (!RoleAllows(opt::capEditData))
        return;
    // Disabled for the whole transaction so a second click cannot start another; the guard enables
    // it again.
    TransActionBtn->setEnabled(false);
    const auto enable = qScopeGuard([this] { TransActionBtn->setEnabled(true); });
    UMTransaction();
}

// Inserting from the navigator appends from ACT! exactly as the button does.
void TBrindle::NavigatorInsertClick() { TransActionBtnClick(); }
