// The rows of the linked table into ACT! 6: each row's link values make a query on the ACT! 6
// record set (or name a record directly), and the mapped values are written into the records
// found or created, or make a notes entry, an activity or a sale under them. The e-mail
// address writer and the removal of the sales forecasts a sales run leaves belong here too.
#include "exchange/ImportRun.h"

#include "control/ActFieldsU.h"
#include "control/BrindleImpl1.h"
#include "control/HelperU.h"
#include "exchange/MapLines.h"
#include "control/TransferU.h"
#include "platform/com/ClassRegistry.h"
#include "platform/datetime/DateText.h"
#include "platform/datetime/DateTime.h"
#include "platform/messages/Messages.h"
#include "platform/ui/UiServices.h"

#include <QLabel>
#include <QScopeGuard>

using namespace plat;

namespace {

constexpr int kUniqueId = 1, kRelatedId = 6, kPhoneType = 14, kEmailEntry = 200;

// One object serves one run: Run walks the table rows, row() finds or creates the ACT! records for
// one row, perRecord() prepares one target per record id, and writeFields() writes the map pairs
// into it.
class TAct6Import {
public:
    // Keeps references to the form and the map lines, so both must outlive the object;
    // UpdateACTFromAccess builds it and runs it in one statement.
    TAct6Import(TBrindle& form, const TStringList& lines, int entity) : form_(form), lines_(lines), entity_(entity) {}
    void Run();

private:
    // row() returns EndRun only when the saved lookup of a selected update cannot be written; a
    // skipped or failed row still returns Next.
    enum class TEnd { Next, EndRun };
    TEnd row();
    void perRecord(const QString& recordId);
    // The map's pairs into the prepared target.
    void writeFields(OleVariant& target, const QString& recordId, const QString& activityId);
    void joinGroup(OleVariant& target, const QString& value, bool& toAdd);
    QString listEntryId(int kind, const QString& name);
    void finishSale(OleVariant& sales, const QString& salesId);
    QString rowValue(const QString& tableField) const;
    QString decoded(const QString& value) const;

    // entity_ chooses what a record id gets in perRecord: 4 a notes entry, 1 an activity, 2 a
    // sale, and any other value, such as 0 or 3, writes the record in set_ itself.
    TBrindle& form_;
    const TStringList& lines_;
    int entity_;
    // Created when Run starts and reset when it ends; its Frame holds the Created, Updated, Failed
    // and Skipped counts that every step below changes.
    std::optional<TImportRun> run_;
    OleVariant set_;         // the contact or group set of the current row
    OleVariant groups_, members_;  // taken once per run, for the group membership
    // The target of the last record; after the walk, Run checks whether it is the Sales set, so
    // that the sale scope can be cleared.
    OleVariant lastTarget_;
    // Taken from Now when the walk starts, and raised by 5 in its Value before each activity, so
    // the activities of one run start at increasing times.
    TDateTime start_{};
    // Parsed from lines_ once per run and reused for every record.
    QList<TMapLine> pairs_;
    bool nameWritten_ = false;  // a map line wrote the contact's name
};

// The current table row's value of the column, as ImportRowValue reads it.
QString TAct6Import::rowValue(const QString& tableField) const { return ImportRowValue(form_, tableField); }

// A record id stored in its 36-digit table form, decoded; other values as they are.
QString TAct6Import::decoded(const QString& value) const {
    // Only a value of exactly 36 characters is taken as an encoded id; a 12-character value, for
    // example, comes back unchanged.
    if (value.size() != 36)
        return value;
    QString id;
    AccessIDToACTID(value, id);
    // A value that does not decode is kept as it was, not replaced by an empty string.
    return id.isEmpty() ? value : id;
}

void TAct6Import::Run() {
    run_.emplace(form_);
    form_.SaveCurrentRecord();
    // The mode is remembered so that a switch made for the walk can be undone after it, even when
    // the walk threw.
    const int oldMode = form_.iMode;
    bool modeSwitched = false;
    OleVariant database = form_.ACTDatabase;
    bool batch = false;
    try {
        if (form_.bAllAccess && !(form_.bSelectedUpdate || form_.bSingleAccessUpdate) && form_.iMode == 0) {
            form_.ModeBtnClick();  // the whole table, not the rows the ACT! record filters
            // Counted as switched only when the click really changed the mode, so the second click
            // below never toggles a mode this run did not set.
            modeSwitched = form_.iMode != oldMode;
        }
        QString malformed;
        pairs_ = ImportPairs(lines_, malformed);
        // malformed stays null unless some line has no arrow; this throws before the batch opens,
        // so the catch below only stops the run.
        if (!malformed.isNull())
            throw EConvertError(QStringLiteral("The map line \"%1\" has no arrow.").arg(malformed));
        // batch becomes true only after BeginBatchInsert returned, so EndBatchInsert is never
        // called for a batch that did not open.
        database.Call(QStringLiteral("BeginBatchInsert"));
        batch = true;
        run_->Begin(QStringLiteral("Preparing records for update..."));
        start_ = Now();
        // Each sale record of this run adds one forecast id here; UMReindexSales later deletes
        // those forecasts.
        form_.SalesForecastIDs.Clear();
        // Walk calls the lambda once per table row and stops as soon as it returns false.
        run_->Walk([this] { return row() == TEnd::Next; });
    } catch (...) {
        // Any exception ends the walk with a stop reason; the batch, mode and sales steps below
        // still run.
        const QString why = TBrindle::ExceptionMessage();
        run_->Frame().Stop(TExchangeRun::ACTStopReason(why));
        DebugTrace(QStringLiteral("EXCEPT UpdateACTFromAccess: ") + why);
    }
    TExchangeRun& frame = run_->Frame();
    if (batch) {
        try {
            database.Call(QStringLiteral("EndBatchInsert"));
        } catch (...) {
            // Nothing of the batch was kept.
            frame.Stop(QStringLiteral("ACT! did not keep the records: ") + TBrindle::ExceptionMessage());
            // When ACT! rejects the batch, every record counted as updated is counted as failed
            // instead; for example, Updated 7 and Failed 1 become Failed 8, Updated 0 and Created
            // 0.
            frame.Failed += frame.Updated;
            frame.Updated = frame.Created = 0;
        }
    }
    if (modeSwitched)
        form_.ModeBtnClick();
    try {
        // Only after a sales run whose last target is the Sales set: its contact scope is cleared
        // and rebuilt, and UM_REINDEXSALES is posted, so UMReindexSales runs from the message
        // queue after this run returns.
        if (entity_ == 2 && lastTarget_.Type() == VT_DISPATCH && VarToStr(lastTarget_.Get(QStringLiteral("name"))) == QLatin1String("Sales")) {
            lastTarget_.Call(QStringLiteral("ClearContactScope"));
            lastTarget_.Call(QStringLiteral("Rebuild"));
            PostMessage(form_.Handle(), UM_REINDEXSALES, 0, 0);
        }
    } catch (...) {
        DebugTrace(QStringLiteral("EXCEPT UpdateACTFromAccess sales: ") + TBrindle::ExceptionMessage());
    }
    // Reset only here, after the batch step, so the report includes any failures that the end of
    // the batch added.
    run_.reset();  // the report
}

TAct6Import::TEnd TAct6Import::row() {
    // A fresh set is taken for every row: Contact when RecordType is 1, Group otherwise.
    set_ = form_.ACTDatabase.Get(form_.RecordType == 1 ? QStringLiteral("Contact") : QStringLiteral("Group"));
    if (form_.bSelectedUpdate) {
        // For a selected update, the current lookup is saved to a file in the work folder and
        // loaded into the set for every row; if the save throws or returns false, a warning is
        // shown and the whole run ends.
        const QString path = form_.WorkFolder + QStringLiteral("Brindle.qry");
        bool saved = false;
        try {
            OleVariant app(Variant(CreateOleObject(QStringLiteral("ACTOLE.APPOBJECT"))));
            saved = app.Call(QStringLiteral("SaveCurrentLookup"), path).ToBool();
        } catch (...) {
        }
        if (!saved) {
            TBrindle::WarnBox(QStringLiteral("Could not SaveCurrentLookup ") + path);
            run_->Frame().Stop(QStringLiteral("Could not SaveCurrentLookup ") + path);
            return TEnd::EndRun;
        }
        set_.Call(QStringLiteral("LoadLookupQuery"), path);
    }
    // Links are paired by position, so an entry beyond the end of the shorter list is ignored.
    const int links = std::min(form_.LinkACTFields.Count(), form_.LinkTableFields.Count());
    // With no links, entities 0 and 3 switch the form to import-only, which adds a new record for
    // every row; the flag is set on the form, so later rows already see it.
    if (!form_.bImportOnly && (entity_ == 0 || entity_ == 3) && links == 0 && !form_.bSingleAccessUpdate)
        form_.bImportOnly = true;

    QString query, directId, lastValue;
    const TActField* lastEntry = nullptr;
    if (!form_.bImportOnly) {
        const OleVariant fields = set_.Get(QStringLiteral("Fields"));
        // Each non-empty link value adds the clause ("Label" = "value"), joined with AND; links
        // Company=X and City=Y give ("Company" = "X") AND ("City" = "Y").
        for (int i = 0; i < links; ++i) {
            const auto* entry = dynamic_cast<const TActField*>(form_.LinkACTFields.Objects(i));
            const QString tableField = form_.LinkTableFields[i];
            const db::TField* field = form_.KADTable->FindField(tableField);
            if (!entry || !field)
                continue;
            const QString value = rowValue(tableField);
            // Remembered even when empty: the last link with both fields present decides whether
            // the e-mail fallback below is used.
            lastEntry = entry;
            lastValue = value;
            if (value.isEmpty())
                continue;
            // A 36-character unique id in a 36-character column names the record directly; clauses
            // already built are dropped, and later links are not read.
            if (form_.bTranslateID && entry->FieldIndex == kUniqueId && field->Size() == 36 && value.size() == 36) {
                AccessIDToACTID(value, directId);
                query.clear();
                break;
            }
            QString literal = value;
            // For example, a"b becomes a""b inside the quoted literal.
            literal.replace('"', QStringLiteral("\"\""));  // a quote inside a value stays in its literal
            const QString label = VarToStr(fields.Call(QStringLiteral("Label"), entry->FieldIndex));
            query += QStringLiteral("%1 (\"%2\" = \"%3\")").arg(query.isEmpty() ? QString() : QStringLiteral(" AND"), label, literal);
        }
        // When every link value is empty, the row is skipped, and no record is appended even with
        // auto-append on.
        if (query.isEmpty() && directId.isEmpty() && links > 0) {
            ++run_->Frame().Skipped;
            return TEnd::Next;
        }
    }

    QStringList ids;
    const bool byQuery = !query.isEmpty();
    if (!directId.isEmpty()) {
        // After GoTo, the id read back must equal the wanted id, ignoring case; otherwise the set
        // may not be on that record, and the row is skipped.
        set_.Call(QStringLiteral("GoTo"), directId);
        // A record the id does not name is never written in its place.
        if (set_.Get(QStringLiteral("Error")).ToBool() ||
            VarToStr(set_.Call(QStringLiteral("Data"), kUniqueId)).compare(directId, Qt::CaseInsensitive) != 0) {
            ++run_->Frame().Skipped;
            return TEnd::Next;
        }
        ids.append(VarToStr(set_.Call(QStringLiteral("Data"), kUniqueId)));
    } else if (byQuery) {
        set_.Put(QStringLiteral("Query"), query);
        set_.Call(QStringLiteral("Execute"));
        if (set_.Get(QStringLiteral("Error")).ToBool()) {
            // A failed query is retried by e-mail only when the last link is the e-mail entry; the
            // set is then moved to the id that GetIDFromEmail returns.
            const QString id = lastEntry && lastEntry->FieldIndex == kEmailEntry ? form_.GetIDFromEmail(lastValue) : QString();
            if (id.isEmpty()) {
                ++run_->Frame().Skipped;
                return TEnd::Next;
            }
            set_.Call(QStringLiteral("Lookup"), 26, QString(), 1);
            set_.Call(QStringLiteral("GoTo"), id);
            ids.append(id);
        } else {
            // Every record of the result is collected, or only the first when bUpdateFirstOnly is
            // set; IsEOF ends the loop early if the set holds fewer records than RecordCount.
            const int count = set_.Get(QStringLiteral("RecordCount")).ToInt();
            if (count > 0) {
                set_.Call(QStringLiteral("MoveFirst"));
                for (int i = 0; i < count && !set_.Call(QStringLiteral("IsEOF")).ToBool(); ++i) {
                    ids.append(VarToStr(set_.Call(QStringLiteral("Data"), kUniqueId)));
                    if (form_.bUpdateFirstOnly)
                        break;
                    set_.Call(QStringLiteral("MoveNext"));
                }
            }
        }
    } else if (!form_.bImportOnly && set_.Get(QStringLiteral("RecordCount")).ToInt() > 0) {
        // Without a query the row goes into the record in view, and into no other.
        form_.CurrentRecordID = VarToStr(form_.ContactViewObj.Call(QStringLiteral("GetCurrentID")));
        if (!form_.CurrentRecordID.isEmpty())
            ids.append(form_.CurrentRecordID);
    }

    // A record is added for entities 0 and 3 when nothing matched and auto-append is on, or always
    // in import-only mode, where no lookup was made.
    if ((entity_ == 0 || entity_ == 3) && ((ids.isEmpty() && form_.bAutoAppend) || form_.bImportOnly)) {
        run_->SetStatus(QStringLiteral("Adding ACT record..."));
        set_.Call(QStringLiteral("Add"));
        QString email;
        for (int i = 0; i < links; ++i) {
            const auto* entry = dynamic_cast<const TActField*>(form_.LinkACTFields.Objects(i));
            if (!entry || !form_.KADTable->FindField(form_.LinkTableFields[i]))
                continue;
            const QString value = rowValue(form_.LinkTableFields[i]);
            // The unique id is never written here, because the new record's id is what Update
            // returns; a contact's e-mail is held back until that id exists.
            if (value.isEmpty() || entry->FieldIndex == kUniqueId)
                continue;
            if (form_.RecordType == 1 && entry->FieldIndex == kEmailEntry) {
                email = value;
                continue;
            }
            set_.Put(QStringLiteral("Data"), entry->FieldIndex, value);
            run_->SetStatus(QStringLiteral("Adding ACT record...link-> ") + value);
        }
        // A rejected add throws out of row(), so it ends the whole run in Run's catch, not just
        // this row.
        const QString newId = VarToStr(set_.Call(QStringLiteral("Update")));
        if (newId.isEmpty() || set_.Get(QStringLiteral("Error")).ToBool())
            throw EConvertError(QStringLiteral("ACT! did not add the record"));
        // perRecord counts the new record as updated as well, so a new record raises both Created
        // and Updated.
        ++run_->Frame().Created;
        set_.Call(QStringLiteral("GoTo"), newId);
        if (!email.isEmpty())
            form_.WriteACTEmailAddress(newId, email);
        // Only the new record receives this row's values.
        ids = QStringList{newId};
    }
    if (ids.isEmpty()) {
        ++run_->Frame().Skipped;
        return TEnd::Next;
    }
    // A failure inside perRecord is recorded there, and the next id is still processed unless ACT!
    // was locked.
    for (const QString& id : ids)
        perRecord(id);
    return TEnd::Next;
}

void TAct6Import::perRecord(const QString& recordId) {
    try {
        set_.Call(QStringLiteral("GoTo"), recordId);
        // Field 26 for contacts, field 25 for groups; an empty value becomes "contact". The name
        // is used in the status text and as field 26 of a notes entry.
        QString name = VarToStr(set_.Call(QStringLiteral("Data"), form_.RecordType == 1 ? 26 : 25));
        if (name.isEmpty())
            name = QStringLiteral("contact");
        OleVariant target;
        QString activityId, salesId;
        bool created = false;
        const bool groupView = form_.RecordType != 1;
        switch (entity_) {
            case 4: {
                // The form's own NoteHistory object is used when it holds a dispatch, otherwise
                // the database's; the new entry is tied to the record through field 30 for groups
                // or 29 for contacts.
                target = form_.ACTNoteHistory.Type() == VT_DISPATCH ? form_.ACTNoteHistory
                                                                    : form_.ACTDatabase.Get(QStringLiteral("NoteHistory"));
                target.Call(QStringLiteral("MoveFirst"));
                target.Call(QStringLiteral("Add"));
                target.Put(QStringLiteral("Data"), groupView ? 30 : 29, recordId);
                target.Put(QStringLiteral("Data"), 25, 100);
                target.Put(QStringLiteral("Data"), 26, name);
                created = true;
                break;
            }
            case 1: {
                target = form_.ACTDatabase.Get(QStringLiteral("Activity"));
                // The activity is added through the contact view at the advanced start time; its
                // id is kept because writeFields moves the Activity set back to it for every
                // field.
                start_ = TDateTime(start_.Value + 5);
                form_.ContactViewObj.Call(QStringLiteral("Update"));
                activityId = VarToStr(form_.ContactViewObj.Call(QStringLiteral("AddNewActivityEx"), recordId,
                                                                ACT6DateTimeText(start_),
                                                                2, 0, QStringLiteral("test"), 5));
                target.Call(QStringLiteral("Rebuild"));
                const OleVariant grid = form_.ContactViewObj.Get(QStringLiteral("Activities"));
                grid.Call(QStringLiteral("RefreshGrid"));
                grid.Call(QStringLiteral("GetRowNumber"), activityId);
                created = true;
                break;
            }
            case 2: {
                target = form_.ACTDatabase.Get(QStringLiteral("Sales"));
                // The sale scope is set to the record, so the lookup by "Unique ID" below only
                // finds sales within that scope.
                target.Call(groupView ? QStringLiteral("SetGroupScope") : QStringLiteral("SetContactScope"), recordId);
                if (form_.KADTable->FindField(QStringLiteral("Unique ID"))) {
                    const QString wanted = rowValue(QStringLiteral("Unique ID"));
                    try {
                        // An existing sale is reused only when GoTo raises no error and lands on
                        // exactly the wanted id; an exception from GoTo is swallowed, so an
                        // unknown id falls back to adding a sale.
                        target.Call(QStringLiteral("GoTo"), wanted);
                        if (!wanted.isEmpty() && !target.Get(QStringLiteral("Error")).ToBool() &&
                            VarToStr(target.Call(QStringLiteral("Data"), kUniqueId)) == wanted)
                            salesId = wanted;
                    } catch (...) {
                    }
                }
                if (salesId.isEmpty()) {
                    // A new sale gets the record id in field 25; Update returns its id, and the
                    // set is moved back to it for the writes.
                    target.Call(QStringLiteral("Add"));
                    target.Put(QStringLiteral("Data"), 25, recordId);
                    salesId = VarToStr(target.Call(QStringLiteral("Update")));
                    target.Call(QStringLiteral("AssociateWithContact"), recordId);
                    target.Call(QStringLiteral("GoTo"), salesId);
                    created = true;
                }
                break;
            }
            default:
                // Entities 0 and 3 write the record itself, which GoTo above has already made
                // current.
                target = set_;
                break;
        }
        lastTarget_ = target;
        run_->SetStatus(QStringLiteral("Updating ") + name);
        // Every sale is associated again, including one that was found rather than added.
        if (entity_ == 2)
            target.Call(QStringLiteral("AssociateWithContact"), recordId);
        // Activities are edited field by field in writeFields, and a notes entry is already in Add
        // mode, so neither gets an Edit here.
        if (entity_ != 1 && entity_ != 4)
            target.Call(QStringLiteral("Edit"));
        nameWritten_ = false;
        // writeFields sets nameWritten_ when a pair writes field 26; if it stays false for a
        // contact and field 26 is empty, field 26 is filled with fields 78 and 79 joined by a
        // space, so X and Y give "X Y".
        writeFields(target, recordId, activityId);
        // Finishing.
        if (entity_ == 0 && form_.RecordType == 1 && !nameWritten_ &&
            VarToStr(target.Call(QStringLiteral("Data"), 26)).isEmpty())
            target.Put(QStringLiteral("Data"), 26,
                       VarToStr(target.Call(QStringLiteral("Data"), 78)) + ' ' + VarToStr(target.Call(QStringLiteral("Data"), 79)));
        QString returnedId;
        if (entity_ != 1)
            returnedId = VarToStr(target.Call(QStringLiteral("Update")));
        // The notes of NoteEntryFields belong to the record itself: the record the row found
        // or made, the one a notes entry was added to, or the one an activity or a sale was
        // made for (ACT! 6 keeps no notes of an activity or a sale).
        if (form_.NoteEntryFields.Count() > 0) {
            // The note text joins every NoteEntryFields column present in the table with spaces
            // and trims the result; for example, "Call" and "" give "Call", and all-empty values
            // add no note.
            QString text;
            for (int i = 0; i < form_.NoteEntryFields.Count(); ++i)
                if (form_.KADTable->FindField(form_.NoteEntryFields[i]))
                    text += ' ' + rowValue(form_.NoteEntryFields[i]);
            text = text.trimmed();
            if (!text.isEmpty()) {
                OleVariant notes = form_.ACTDatabase.Get(QStringLiteral("NoteHistory"));
                // The notes set is opened if it is closed, and MoveFirst is called only when it
                // holds records.
                if (!notes.Call(QStringLiteral("Isopen")).ToBool())
                    notes.Call(QStringLiteral("open"));
                if (notes.Get(QStringLiteral("RecordCount")).ToInt() > 0)
                    notes.Call(QStringLiteral("MoveFirst"));
                notes.Call(QStringLiteral("Add"));
                notes.Put(QStringLiteral("Data"), groupView ? 30 : 29,
                          entity_ == 0 || entity_ == 3 ? returnedId : recordId);
                notes.Put(QStringLiteral("Data"), 25, 100);
                notes.Put(QStringLiteral("Data"), 26, text);
                notes.Call(QStringLiteral("Update"));
            }
        }
        // For activities, the view and grid are refreshed instead of checking Error; any other
        // target that reports an error throws with ACT!'s error number.
        if (entity_ == 1) {
            form_.ContactViewObj.Call(QStringLiteral("Update"));
            form_.ContactViewObj.Get(QStringLiteral("Activities")).Call(QStringLiteral("RefreshGrid"));
        } else if (target.Get(QStringLiteral("Error")).ToBool()) {
            const int error = target.Get(QStringLiteral("LastError")).ToInt();
            throw EConvertError(QStringLiteral("ACT! refused the record (error %1)").arg(error));
        }
        // Runs only after the error check, so a rejected sale is never completed.
        if (entity_ == 2)
            finishSale(target, salesId);
        if (created)
            ++run_->Frame().Created;
        ++run_->Frame().Updated;
        if (entity_ == 2) {
            // Every sale processed adds a forecast through the contact view; its id is kept so
            // that UMReindexSales deletes it after the run.
            const QString forecast = VarToStr(form_.ContactViewObj.Call(QStringLiteral("CreateSalesForecast"), recordId, QString(),
                                                                        QString(), QString(), 0, 0, 0, 0, 0));
            form_.SalesForecastIDs.Add(forecast);
        }
    } catch (...) {
        const QString why = TBrindle::ExceptionMessage();
        DebugTrace(QStringLiteral("EXCEPT UpdateACTFromAccess record %1: %2").arg(recordId, why));
        // The failure is recorded under the row's name; only a locked ACT! throws on, and that
        // ends the whole run through row() into Run's catch.
        run_->Frame().Fail(ImportRowName(form_), why);
        if (TExchangeRun::ACTLocked(why))
            throw Exception(TExchangeRun::ACTStopReason(why));
    }
}

void TAct6Import::writeFields(OleVariant& target, const QString& recordId, const QString& activityId) {
    const OleVariant fields = target.Get(QStringLiteral("Fields"));
    // For each pair, a missing ACT! field (id below 0) is skipped, an unchanged value is skipped,
    // and an empty table value never clears the ACT! field.
    for (const TMapLine& pair : pairs_) {
        form_.ACTMaster = false;
        const QString& actName = pair.ACTField;
        const QString& tableField = pair.TableField;
        int id = fields.Call(QStringLiteral("FieldID"), actName).ToInt();
        if (id < 0)
            continue;
        // Activities read no old value, because the set is not yet on the activity, so every
        // non-empty value is written to them.
        const QString old = entity_ == 1 ? QString() : VarToStr(target.Call(QStringLiteral("Data"), id));
        QString value = form_.KADTable->FindField(tableField) ? rowValue(tableField) : QString();
        // A non-empty value in the group column joins the record to the group before the
        // comparison, so membership is checked even when the field itself is unchanged.
        if (form_.bMapGroup && !value.isEmpty() && tableField.compare(form_.sGroupField, Qt::CaseInsensitive) == 0) {
            bool toAdd = false;
            joinGroup(target, value, toAdd);
        }
        if (value == old)
            continue;
        if (value.isEmpty()) {
            Ui().Beep();  // ACT! fields are never emptied from the table
            continue;
        }
        // Only contact phone fields whose value has no '+' get the last country code through
        // PhoneWithCountryCode.
        if (entity_ == 0 && form_.RecordType == 1 && fields.Call(QStringLiteral("Type"), id).ToInt() == kPhoneType &&
            !value.contains('+'))
            value = PhoneWithCountryCode(value, form_.sLastCountryCode);
        switch (entity_) {
            case 0:
                if (id == kUniqueId)
                    continue;
                // A contact's e-mail is kept in the e-mail set, not in a field of the record.
                if (id == kEmailEntry) {
                    form_.WriteACTEmailAddress(recordId, value);
                    continue;
                }
                if (id == 26)
                    nameWritten_ = true;
                target.Put(QStringLiteral("Data"), id, value);
                break;
            case 3:
                if (id == kUniqueId)
                    continue;
                target.Put(QStringLiteral("Data"), id, id == kRelatedId ? decoded(value) : value);
                break;
            case 4:
                if (id == kUniqueId)
                    continue;
                // For notes entries, fields 29 and 30 take decoded ids as well as kRelatedId.
                target.Put(QStringLiteral("Data"), id, id == kRelatedId || id == 29 || id == 30 ? decoded(value) : value);
                break;
            case 1: {
                if (id == kRelatedId)
                    continue;
                // Each field is written on its own: the scope is cleared, the set is moved to the
                // activity, and the edit is updated at once; fields 37 to 40 take decoded ids.
                target.Call(QStringLiteral("ClearContactScope"));
                target.Call(QStringLiteral("MoveFirst"));
                target.Call(QStringLiteral("GoTo"), activityId);
                target.Call(QStringLiteral("Edit"));
                target.Put(QStringLiteral("Data"), id, id >= 37 && id <= 40 ? decoded(value) : value);
                target.Call(QStringLiteral("Update"));
                break;
            }
            case 2: {
                // For sales, kEmailEntry, 29 and 37 hold list entry names that are turned into
                // entry ids of kind 1, 2 and 3, and kind 1 is stored in field 28 instead; for
                // example, id 29 with value "X" stores the id of the kind-2 entry named "X".
                if (id == kUniqueId || id == 25 || id == 26)
                    continue;
                const int kind = id == kEmailEntry ? 1 : id == 29 ? 2 : id == 37 ? 3 : 0;
                if (kind > 0)
                    target.Put(QStringLiteral("Data"), kind == 1 ? 28 : id, listEntryId(kind, value));
                else
                    target.Put(QStringLiteral("Data"), id, id == kRelatedId ? decoded(value) : value);
                break;
            }
            default:
                break;
        }
    }
}

void TAct6Import::joinGroup(OleVariant& target, const QString& value, bool& toAdd) {
    // The Group set is taken once per run and kept in groups_.
    if (groups_.Type() != VT_DISPATCH)
        groups_ = form_.ACTDatabase.Get(QStringLiteral("Group"));
    const int found = groups_.Call(QStringLiteral("Lookup"), 25, value, 1).ToInt();
    // An unknown group is created only when bNewGroup is set; otherwise toAdd stays false and
    // nothing happens.
    if (found <= 0 && form_.bNewGroup) {
        groups_.Call(QStringLiteral("Add"));
        groups_.Put(QStringLiteral("Data"), 25, value);
        groups_.Call(QStringLiteral("Update"));
        toAdd = true;
    } else if (found > 0) {
        // Membership is judged by the value of field 26 among the group's members; the record is
        // added only when no member has that value.
        if (members_.Type() != VT_DISPATCH)
            members_ = groups_.Get(QStringLiteral("Members"));
        const QString contactName = VarToStr(target.Call(QStringLiteral("Data"), 26));
        members_.Call(QStringLiteral("MoveFirst"));
        toAdd = members_.Call(QStringLiteral("Lookup"), 26, contactName, 1).ToInt() <= 0;
    }
    if (!toAdd)
        return;
    groups_.Call(QStringLiteral("Edit"));
    // The record joins the group by its unique id.
    groups_.Call(QStringLiteral("AddContact"), VarToStr(target.Call(QStringLiteral("Data"), kUniqueId)));
    groups_.Call(QStringLiteral("Update"));
}

QString TAct6Import::listEntryId(int kind, const QString& name) {
    OleVariant list = form_.ACTDatabase.Get(QStringLiteral("ListTable"));
    list.Call(QStringLiteral("SetScope"), kind);
    // The guard clears the scope on every return path, including an exception from FindName or
    // Add.
    const auto clear = qScopeGuard([&] { list.Call(QStringLiteral("ClearScope")); });
    if (list.Call(QStringLiteral("FindName"), name).ToBool())
        return VarToStr(list.Call(QStringLiteral("Data"), kUniqueId));
    list.Call(QStringLiteral("Add"));
    list.Put(QStringLiteral("Data"), 25, kind);
    list.Put(QStringLiteral("Data"), 26, name);
    // A name not in the list becomes a new entry of that kind, and the id returned by Update is
    // used.
    return VarToStr(list.Call(QStringLiteral("Update")));
}

void TAct6Import::finishSale(OleVariant& sales, const QString& salesId) {
    sales.Call(QStringLiteral("GoTo"), salesId);
    const QString type = VarToStr(sales.Call(QStringLiteral("Data"), 27));
    // Only a sale whose type is empty or "Sales Opportunity" is finished; an empty type is set to
    // that value first.
    if (!type.isEmpty() && type != QLatin1String("Sales Opportunity"))
        return;
    if (type.isEmpty()) {
        sales.Call(QStringLiteral("Edit"));
        sales.Put(QStringLiteral("Data"), 27, QStringLiteral("Sales Opportunity"));
        sales.Call(QStringLiteral("Update"));
    }
    const TDateTime now = Now();
    TDateTime close = now;
    // A close date in field 31 that does not parse counts as now, so the sale is not completed.
    if (!TryStrToDateTime(VarToStr(sales.Call(QStringLiteral("Data"), 31)), close))
        close = now;
    // Only a close date already past completes the sale; a close date of yesterday completes it
    // with that date.
    if (now > close)
        sales.Call(QStringLiteral("CompleteSale"), 1, DateTimeToStr(close), QString());
}

}  // namespace

void TBrindle::UpdateACTFromAccess(TStringList& lines, int entity) {
    // Without lines, a ready ACT! or an active table, nothing runs and no report is made.
    if (lines.Count() == 0 || !TExchangeRun::ACTReady(*this) || !KADTable->Active())
        return;
    TAct6Import(*this, lines, entity).Run();
}

void TBrindle::WriteACTEmailAddress(const QString& contactId, const QString& address) {
    QString text = address.trimmed();
    text = text.left(text.indexOf(' ') < 0 ? text.size() : text.indexOf(' '));
    const qsizetype at = text.indexOf('@');
    if (at < 0)
        return;
    const qsizetype hash = text.indexOf('#', at);
    if (hash >= 0)
        text = text.left(hash);
    // The form's own Email object is used when it holds a dispatch, otherwise the database's.
    OleVariant email = ACTEmail.Type() == VT_DISPATCH ? ACTEmail : ACTDatabase.Get(QStringLiteral("Email"));
    try {
        // The contact of an address that is there already stays its contact.
        if (email.Call(QStringLiteral("LookUp"), 28, contactId, 1).ToInt() > 0) {
            email.Call(QStringLiteral("Edit"));
        } else {
            email.Call(QStringLiteral("Add"));
            email.Put(QStringLiteral("Data"), 28, contactId);
        }
        // Field 25 takes the address and field 27 is set to 1, for an existing entry as for a new
        // one.
        email.Put(QStringLiteral("Data"), 25, text);
        email.Put(QStringLiteral("Data"), 27, 1);
        email.Call(QStringLiteral("Update"));
    } catch (...) {
        DebugTrace(QStringLiteral("EXCEPT WriteACTEmailAddress: ") + ExceptionMessage());
        // After a failure, the ACT! database is closed and opened again.
        OpenACTDatabase(false);
        OpenACTDatabase(true);
        return;
    }
    try {
        if (email.Get(QStringLiteral("Error")).ToBool())
            email.Get(QStringLiteral("LastError"));
    } catch (...) {
    }
}

void TBrindle::UMReindexSales() {
    // Runs from the posted message; with no forecast ids, nothing is done.
    if (SalesForecastIDs.Count() == 0)
        return;
    StatusLbl->setText(QStringLiteral("Reindexing Sales/Opportunities..."));
    BatchBusy = true;
    TBusyCursor busy;
    // BatchBusy is reset on every exit, including the early return and the catch.
    const auto done = qScopeGuard([this] { BatchBusy = false; });
    try {
        OpenACTDatabase(false);
        // If the database does not reopen, the ids are kept, so the forecasts are not lost.
        if (!OpenACTDatabase(true) || ACTDatabase.Type() != VT_DISPATCH)
            return;
        OleVariant sales = ACTDatabase.Get(QStringLiteral("Sales"));
        sales.Call(QStringLiteral("ClearContactScope"));
        for (int i = 0; i < SalesForecastIDs.Count(); ++i) {
            const QString id = SalesForecastIDs[i];
            sales.Call(QStringLiteral("LookUp"), 1, id, 1);
            sales.Call(QStringLiteral("MoveFirst"));
            sales.Call(QStringLiteral("GoTo"), id);
            // A forecast is deleted only when GoTo lands on exactly its id, so a missing id
            // deletes nothing.
            if (VarToStr(sales.Call(QStringLiteral("Data"), kUniqueId)) == id)
                sales.Call(QStringLiteral("Delete"));
        }
        SalesForecastIDs.Clear();
        ContactViewObj.Get(QStringLiteral("Sales")).Call(QStringLiteral("Sort"), 200, true);
    } catch (...) {
        DebugTrace(QStringLiteral("EXCEPT UMReindexSales: ") + ExceptionMessage());
    }
}
