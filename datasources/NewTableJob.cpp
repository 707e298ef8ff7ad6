/*
 * Copies ACT! records into a table of the target database, either a new table built from the
 * user's field selection or one that already exists. Columns turns the chosen fields of an entity
 * into columns. Run opens a workspace transaction, creates or empties the table, binds those
 * columns to the recordset's fields and then hands over to copy2005 (dispatch calls on the ACT!
 * 2005+ plug-in object) or copy6 (ACT! 6 record objects). Both copy paths send each row through
 * storeRow, which converts values and counts those that cannot be stored in the TTableOutcome that
 * out_ points at while Run runs. An abort or a failure rolls the whole transaction back, and
 * NewTablesReport turns the outcomes into text.
 */
#include "datasources/NewTableJob.h"

#include "control/ActFieldsU.h"
#include "control/BrindleImpl1.h"
#include "control/HelperU.h"
#include "datasources/KDaoDataBase.h"
#include "datasources/NewTableDlg.h"
#include "datasources/TKADaoTableManager.h"
#include "platform/com/ClassRegistry.h"
#include "platform/core/RtfText.h"
#include "platform/db/Fields.h"
#include "platform/db/OleFile.h"
#include "platform/files/Files.h"

#include <QFile>
#include <QFileInfo>
#include <QHash>
#include <QProgressBar>
#include <QScopeGuard>

using namespace plat;

namespace {

// Dispatch ids of the ACT! 2005+ plug-in object.
enum : DISPID {
    // These ids are passed to Invoke and InvokeWith in copy2005. Their values must match the
    // plug-in's own dispatch table.
    kGetContactData = 1, kGetCurrentRecordID = 4, kGetLookupRecordID = 6, kGetLookupCount = 7,
    kGetNoteCount = 11, kGetNoteData = 12, kGetOpportunityCount = 19, kGetOpportunityData = 20,
    kGetActivityCount = 21, kGetActivityData = 22, kGetHistoryCount = 23, kGetHistoryData = 24, kGetUserName = 27,
};

// Compares the whole name against the literal without regard to case, so "uniqueid" and "UniqueID"
// both match.
bool NameIs(const QString& name, const char* text) { return name.compare(QLatin1String(text), Qt::CaseInsensitive) == 0; }

// The ACT! 6 id fields that hold the id of another record.
bool Act6IdField(int entity, int id) {
    // Uses CatalogueOf's entity numbering. The default arm covers contacts (0), companies (5) and
    // any other number.
    switch (entity) {
    case 1: return id >= 37 && id <= 40;
    case 2: return id == 6 || id == 25 || id == 26;
    case 3: return id == 6;
    case 4: return id == 6 || id == 29 || id == 30;
    default: return id == 1 || id == 6;
    }
}

// The id fields among them that name a group.
bool Act6GroupIdField(int entity, int id) { return (entity == 2 && id == 26) || (entity == 4 && id == 30); }

// The plug-in's record table of the view and its lookup kind.
QString RecordTableOf(const TBrindle& f) {
    // RecordType 3 selects groups and 8 selects companies; any other value falls back to contacts.
    // LookupKindOf below maps the same three cases to 3, 2 and 0.
    return f.RecordType == 3 ? QStringLiteral("TBL_GROUP") : f.RecordType == 8 ? QStringLiteral("TBL_COMPANY")
                                                                                 : QStringLiteral("TBL_CONTACT");
}
int LookupKindOf(const TBrindle& f) { return f.RecordType == 3 ? 3 : f.RecordType == 8 ? 2 : 0; }

// The ACT! 6 record object of an entity; none for companies.
OleVariant Act6RecordObject(const TBrindle& f, int entity) {
    // Companies get an empty variant. Columns and copy6 then see no dispatch object and produce no
    // columns and no rows for them.
    switch (entity) {
    case 1: return f.ACTDatabase.Get(QStringLiteral("Activity"));
    case 2: return f.ACTDatabase.Get(f.SalesAvailable ? QStringLiteral("Sales") : QStringLiteral("Contact"));
    case 3: return f.ACTDatabase.Get(QStringLiteral("Group"));
    case 4: return f.ACTDatabase.Get(QStringLiteral("NoteHistory"));
    case 5: return OleVariant();
    default: return f.ACTDatabase.Get(QStringLiteral("Contact"));
    }
}

// Entities are 0 contacts, 1 activities, 2 opportunities, 3 groups, 4 notes and 5 companies. The
// returned list is a member of f, so it lives only as long as the control does.
const TStringList& CatalogueOf(const TBrindle& f, int entity) {
    switch (entity) {
    case 1: return f.ActivityFields;
    case 2: return f.OpportunityFields;
    case 3: return f.GroupFields;
    case 4: return f.NoteFields;
    case 5: return f.CompanyFields;
    default: return f.ContactFields;
    }
}

// The job stops on these and rolls the table back.
struct TAbort {};

// Rethrows the exception being handled in order to read its text. It must be called only inside a
// catch handler, because a bare throw with no active exception ends the program.
QString CurrentMessage() {
    try {
        throw;
    } catch (const std::exception& e) {
        return QString::fromUtf8(e.what());
    } catch (...) {
        return QStringLiteral("unknown failure");
    }
}

// Yes/no text as ACT! gives it.
std::optional<bool> YesNo(const QString& text) {
    // The words ACT! gives, as it gives them, need no folding.
    if (text == QLatin1String("Yes"))
        return true;
    // These checks are exact and come before the folded comparison below.
    if (text == QLatin1String("No"))
        return false;
    // Any other text is trimmed and lower-cased first, so " TRUE " gives true. Text that matches
    // neither list, such as "maybe", gives nullopt, and storeRow reports that as a problem for the
    // value.
    const QString t = text.trimmed().toLower();
    if (t == QLatin1String("yes") || t == QLatin1String("true") || t == QLatin1String("1") ||
        t == QLatin1String("-1") || t == QLatin1String("y") || t == QLatin1String("on"))
        return true;
    if (t == QLatin1String("no") || t == QLatin1String("false") || t == QLatin1String("0") ||
        t == QLatin1String("n") || t == QLatin1String("off"))
        return false;
    return std::nullopt;
}

}  // namespace

// ---- columns --------------------------------------------------------------------------------

std::optional<TNewColumn> Act2005Column(const QString& displayName, int actType, int entity, bool) {
    // Name and Field both start as the display name. Later only Name is cleaned and made unique,
    // while Field keeps the ACT! name used to read values. Type holds the ACT! type until the
    // switch decides on a column kind.
    TNewColumn c{displayName, displayName, 0, actType, 0};
    const QString lower = displayName.toLower();
    if (lower == QLatin1String("attachment"))
        c.Type = db::ftBlob;
    // Regarding and details of notes become memo columns whatever type the catalogue gives them.
    if (entity == 4 && (lower == QLatin1String("regarding") || lower == QLatin1String("details")))
        c.Type = db::ftMemo;
    switch (c.Type) {
    case ActFieldType::String:
        // The catalogue gives no length: the widest text column.
        c.Size = 255;
        break;
    case ActFieldType::Integer: case ActFieldType::Boolean: case ActFieldType::Float: case ActFieldType::Currency:
    case ActFieldType::Date: case ActFieldType::DateTime: case ActFieldType::Memo: case ActFieldType::Picture:
        c.Size = 0;
        break;
    default:
        return std::nullopt;
    }
    // Creator, editor and manager ids stored as integers become 50-character text columns.
    if (c.Type == ActFieldType::Integer &&
        (lower == QLatin1String("creator id") || lower == QLatin1String("editor id") || lower == QLatin1String("manager id"))) {
        c.Type = db::ftString;
        c.Size = 50;
    }
    // A uniqueid field becomes a GUID column. This check runs last, so it wins over the size set
    // above.
    if (lower == QLatin1String("uniqueid")) {
        c.Type = db::ftGuid;
        c.Size = 0;
    }
    return c;
}

// t and s are the ACT! 6 field type and length. Steps run in order and each later one overrides
// the earlier ones. For example, a note field with id 26 first becomes text or a number and then a
// memo.
std::optional<TNewColumn> Act6Column(int id, const QString& label, int t, int s, int entity, bool translateIds) {
    if (label.isEmpty())
        return std::nullopt;
    const QString lower = label.toLower();
    // These types and fields are stored as text whatever ACT! 6 calls them.
    if ((t >= 2 && t <= 4) || (t >= 13 && t <= 15) || lower == QLatin1String("public/private") ||
        lower == QLatin1String("contact type") || (entity == 4 && id == 28))
        t = 1;
    switch (t) {
    case 1:
        // A text field of length 0 gets 255 characters. One longer than 255, for example 300,
        // becomes a memo of size 0, because a text column holds at most 255.
        if (s < 1)
            s = 255;
        if (s > 255) {
            t = db::ftMemo;
            s = 0;
        }
        break;
    case 5: t = db::ftInteger; s = 0; break;     // number
    case 6: t = db::ftFloat; s = 0; break;       // decimal: Double
    case 7: case 10: t = db::ftDateTime; s = 0; break;  // date-time, time stamp
    case 8: t = db::ftDate; s = 0; break;
    case 9: t = db::ftString; s = 12; break;     // time of day as ACT! shows it
    case 11: t = db::ftMemo; s = 0; break;
    case 16: t = db::ftBoolean; s = 0; break;    // yes/no
    default: return std::nullopt;
    }
    if (entity == 4) {
        if (lower == QLatin1String("type")) {
            // The note type's name replaces its code.
            t = db::ftString;
            s = 64;
        } else if (lower == QLatin1String("regarding") || lower == QLatin1String("details") || id == 26) {
            t = db::ftMemo;
            s = 0;
        }
    }
    // The id check applies only when ids are translated, and it replaces any kind chosen above
    // with 255-character text.
    if (translateIds && Act6IdField(entity, id)) {
        // A record's name or its numeric code replaces the id.
        t = db::ftString;
        s = 255;
    }
    if (entity == 2 && id == 27) {
        t = db::ftString;
        s = 24;
    }
    return TNewColumn{label, label, id, t, s};
}

// Produces a name that meets ValidTableName's rules. It removes the forbidden characters and
// control characters, strips leading blanks and cuts the name to 64 characters. Trailing blanks
// are stripped only after the cut, because the cut can leave one: "  A.B " becomes "AB".
QString CleanColumnName(const QString& name) {
    QString clean;
    for (QChar c : name)
        if (c != '.' && c != '!' && c != '`' && c != '[' && c != ']' && c.unicode() >= 32)
            clean += c;
    while (clean.startsWith(' '))
        clean.remove(0, 1);
    clean.truncate(64);
    while (clean.endsWith(' '))
        clean.chop(1);
    return clean;
}

// Works on a copy and replaces the list at the end. Columns whose cleaned name is empty are
// dropped. Duplicates, compared without regard to case, get _2, _3 and so on, each built from the
// base name: "Phone", "phone", "PHONE" become "Phone", "phone_2", "PHONE_3". Field is left as it
// was, so values are still read from the right ACT! field.
void SettleColumnNames(QList<TNewColumn>& columns) {
    QSet<QString> used;
    QList<TNewColumn> settled;
    for (TNewColumn c : columns) {
        const QString base = CleanColumnName(c.Name);
        if (base.isEmpty())
            continue;
        QString name = base;
        for (int n = 2; used.contains(name.toLower()); ++n) {
            const QString suffix = '_' + QString::number(n);
            // The base is shortened so that base plus suffix still fits in 64 characters.
            name = base.left(64 - suffix.size()) + suffix;
        }
        used.insert(name.toLower());
        c.Name = name;
        settled.append(c);
    }
    columns = settled;
}

// Builds the path from the settings folder plus the ACT! database file's name, with its extension
// swapped for the entity's. Entity 4 with a file named Acme.dbf gives Acme.afn. Entity numbers
// outside 0 to 5 use the first extension.
QString FieldSelectionFile(const TBrindle& f, int entity) {
    static const char* const extensions[] = {".aaf", ".afa", ".afs", ".afg", ".afn", ".afc"};
    QString folder;
    EnsureTrailingBackslash(f.SettingsPath, folder);
    const char* ext = extensions[entity >= 0 && entity <= 5 ? entity : 0];
    // Without the sales module, opportunities use the same selection file as contacts.
    if (entity == 2 && !f.SalesAvailable)
        ext = extensions[0];
    return folder + ChangeFileExt(ExtractFileName(f.ACTDbFile), QLatin1String(ext));
}

// Writes one block per outcome, checked in this order: kept, aborted, failed, and otherwise not
// started. Blocks are separated by a blank line, using CRLF line ends.
QString NewTablesReport(const QList<TTableOutcome>& outcomes) {
    QStringList parts;
    for (const TTableOutcome& o : outcomes) {
        QString text;
        if (o.Kept) {
            text = QStringLiteral("Table \"%1\": %2 row(s) %3.")
                       .arg(o.Table)
                       .arg(o.Rows)
                       .arg(o.Existed ? QStringLiteral("written") : QStringLiteral("copied into the new table"));
            if (o.ProblemCount > 0) {
                text += QStringLiteral("\r\n%1 value(s) could not be stored and were left empty:").arg(o.ProblemCount);
                for (const TValueProblem& p : o.Problems)
                    text += QStringLiteral("\r\n  record %1, column %2: %3").arg(p.Record, p.Column, p.Reason);
                // Problems holds at most the shown number of problems while ProblemCount counts
                // them all, so "..." marks those left out.
                if (o.ProblemCount > o.Problems.size())
                    text += QStringLiteral("\r\n  ...");
            }
        } else if (o.Aborted) {
            text = QStringLiteral("Table \"%1\": aborted; %2").arg(o.Table, o.Existed ? QStringLiteral("the table keeps its rows as before.")
                                                                                      : QStringLiteral("the table was not created."));
        } else if (!o.Failure.isEmpty()) {
            text = QStringLiteral("Table \"%1\": nothing was kept (%2)\r\n%3")
                       .arg(o.Table, o.Existed ? QStringLiteral("the table keeps its rows as before")
                                               : QStringLiteral("the table was not created"),
                            o.Failure);
        } else {
            text = QStringLiteral("Table \"%1\": not started.").arg(o.Table);
        }
        parts.append(text);
    }
    return parts.join(QStringLiteral("\r\n\r\n"));
}

// ---- the job ----------------------------------------------------------------------------------

// The table being written: its recordset, its columns bound to the recordset's fields, and
// the rows of an existing table by their UniqueID.
struct TNewTableJob::TTarget {
    // Fields[i] is the recordset field of Columns[i]; the two lists are built together in Run and
    // must stay parallel.
    dao::RecordsetPtr Rows;
    QList<TNewColumn> Columns;
    QList<dao::FieldPtr> Fields;
    int KeyColumn = -1;                   // the "UniqueID" column
    // Keys have no braces and are upper-case, so "{ab12}" and "AB12" find the same row.
    QHash<QString, QByteArray> KeyIndex;  // upper-case id -> bookmark
    bool Translate = false;               // Translate IDs as numeric codes (ACT! 2005+)
    // Position is shared by all passes and owners of one Run and fed to the progress dialog as its
    // position.
    int Position = 0;                     // records stepped
};

// Holds references to the control and the database, so both must outlive the job. progress may be
// null, and every use of it checks for that.
TNewTableJob::TNewTableJob(TBrindle& control, TKADaoDatabase& target, TProgressDlg* progress)
    : f_(control), db_(target), progress_(progress) {}

// True once the control is torn down or the progress dialog's abort was chosen.
bool TNewTableJob::stopped() const { return f_.TornDown || (progress_ && progress_->Aborted); }

// StepProgress handles waiting messages, and the control may be torn down while they run. That is
// why TornDown is checked again after the call. Positions the dialog skips return true at once.
bool TNewTableJob::stepRecord(int position) {
    if (f_.TornDown)
        return false;
    if (progress_ && !progress_->StepProgress(QString(), position))
        return false;
    return !f_.TornDown;
}

// A missing or unreadable selection file leaves the selection empty, and then no field is chosen.
// A read failure is only traced, so Run sees an empty list. Columns follow the order of the
// catalogue or of ACT!'s fields, not the order in the file.
QList<TNewColumn> TNewTableJob::Columns(int entity) {
    TStringList selected;
    const QString file = FieldSelectionFile(f_, entity);
    if (FileExists(file)) {
        try {
            selected.LoadFromFile(file);
        } catch (...) {
            DebugTrace(QStringLiteral("Columns: ") + CurrentMessage());
        }
    }
    QList<TNewColumn> columns;
    if (f_.bACT2005) {
        const TStringList& catalogue = CatalogueOf(f_, entity);
        for (int i = 0; i < catalogue.Count(); ++i) {
            // Catalogue entries without a TActField object carry no type and are skipped.
            const auto* field = dynamic_cast<const TActField*>(catalogue.Objects(i));
            if (!field || selected.IndexOf(catalogue[i]) < 0)
                continue;
            if (const auto c = Act2005Column(catalogue[i], field->FieldType, entity, f_.bTranslateID))
                columns.append(*c);
        }
    } else {
        const OleVariant records = Act6RecordObject(f_, entity);
        // Only a dispatch object has fields to list. Companies, which have none, give no columns.
        if (records.Type() == VT_DISPATCH) {
            const OleVariant fields = records.Get(QStringLiteral("Fields"));
            const int count = records.Get(QStringLiteral("Fieldcount")).ToInt();
            for (int i = 0; i < count; ++i) {
                const int id = fields.Call(QStringLiteral("FieldIDAt"), i).ToInt();
                if (entity == 2 && (id == 29 || id == 37))
                    continue;
                const QString label = VarToStr(fields.Call(QStringLiteral("Label"), id));
                if (selected.IndexOf(label) < 0)
                    continue;
                const int type = fields.Call(QStringLiteral("Type"), id).ToInt();
                const int length = fields.Call(QStringLiteral("Length"), id).ToInt();
                if (const auto c = Act6Column(id, label, type, length, entity, f_.bTranslateID))
                    columns.append(*c);
            }
        }
    }
    // Names are made legal and unique only after all fields are collected, so the numbering
    // follows the column order.
    SettleColumnNames(columns);
    return columns;
}

// out_ points at this call's outcome so that storeRow can count rows and problems, and the guard
// clears it on every return. Checks that need no change to the database come before the
// transaction, so a failure there leaves nothing to undo.
TTableOutcome TNewTableJob::Run(int entity, const QString& tableName, int scope, bool replace) {
    TTableOutcome out;
    out.Table = tableName;
    out.Entity = entity;
    out_ = &out;
    const auto forget = qScopeGuard([this] { out_ = nullptr; });
    if (stopped()) {
        out.Aborted = true;
        return out;
    }
    // A saved query with the same name would clash with the table, so the run stops here.
    if (db_.QueryDefNames().contains(tableName, Qt::CaseInsensitive)) {
        out.Failure = QStringLiteral("\"%1\" is a saved query of the database.").arg(tableName);
        return out;
    }
    out.Existed = db_.TableNames().contains(tableName, Qt::CaseInsensitive);
    TTarget t;
    try {
        t.Columns = Columns(entity);
    } catch (...) {
        out.Failure = QStringLiteral("The ACT! fields could not be read: ") + CurrentMessage();
        return out;
    }
    // An existing table may receive no chosen fields and still goes on. A new table needs at least
    // one column.
    if (!out.Existed && t.Columns.isEmpty()) {
        out.Failure = QStringLiteral("No ACT! fields were chosen for the table.");
        return out;
    }
    if (progress_)
        progress_->StepProgress(QStringLiteral("Copying ACT! records to...") + tableName, 0);

    dao::Workspace& ws = *db_.CoreWorkspace();
    // Creating the table, deleting its rows and copying all happen in one transaction. A rollback
    // therefore keeps an existing table's rows as they were, which the report relies on.
    ws.BeginTrans();
    try {
        if (!out.Existed) {
            TKADaoTableManager manager(&db_);
            manager.TableName = tableName;
            for (const TNewColumn& c : std::as_const(t.Columns))
                manager.FieldDefs.Add(c.Name, static_cast<db::TFieldType>(c.Type), c.Size, false);
            manager.CreateTable();
        } else if (replace) {
            // The name goes between brackets as given. Names that pass ValidTableName contain no
            // brackets, so the bracketed name cannot end early.
            db_.CoreDatabase()->Execute(QStringLiteral("DELETE FROM [%1]").arg(tableName));
        }
        t.Rows = db_.CoreDatabase()->OpenRecordset(tableName, dao::dbOpenDynaset);
        // Each column of the table is filled from the ACT! field it was made from; columns of
        // an existing table that match no chosen field stay as they are.
        QList<TNewColumn> bound;
        const std::shared_ptr<dao::Fields> fields = t.Rows->RecordFields();
        // Walks the table's own fields and gives each the first chosen column of the same name,
        // compared without regard to case. The field's real type replaces the planned one, so
        // values of an existing table are converted to what its columns hold.
        for (int i = 0; i < fields->Count(); ++i) {
            const dao::FieldPtr field = fields->Item(i);
            for (const TNewColumn& c : std::as_const(t.Columns)) {
                if (c.Name.compare(field->Name(), Qt::CaseInsensitive) != 0)
                    continue;
                TNewColumn b = c;
                b.Type = db::FieldTypeOfDao(field->Type(), field->Attributes());
                // The key column is the bound column made from the ACT! UniqueID field, and it is
                // used only for ACT! 2005+.
                if (f_.bACT2005 && NameIs(c.Field, "UniqueID"))
                    t.KeyColumn = static_cast<int>(bound.size());
                bound.append(b);
                t.Fields.append(field);
                break;
            }
        }
        t.Columns = bound;
        // Rows already there are found again by the ACT! id they hold.
        if (t.KeyColumn >= 0 && out.Existed && !replace && !t.Rows->Eof()) {
            const dao::FieldPtr key = t.Fields[t.KeyColumn];
            for (t.Rows->MoveFirst(); !t.Rows->Eof(); t.Rows->MoveNext()) {
                const Variant v = key->Value();
                if (!VarIsNull(v))
                    t.KeyIndex.insert(VarToStr(v).remove('{').remove('}').toUpper(), t.Rows->Bookmark());
            }
        }
        // Mode 1 means numeric codes. With mode 0, names are asked of ACT! instead, so storeRow
        // does not translate.
        t.Translate = f_.bTranslateID && f_.iTranslateMode == 1;
        if (f_.bACT2005)
            copy2005(t, entity, scope);
        else
            copy6(t, entity, scope);
        // An abort that comes after the copy's last check still discards everything.
        if (stopped())
            throw TAbort{};
        t.Rows->Close();
        ws.CommitTrans();
        out.Kept = true;
    } catch (...) {
        // aborted is read before anything else. A failure that follows an abort is reported as an
        // abort, and its message is dropped.
        const bool aborted = stopped();
        QString message;
        try {
            // Rethrows to tell TAbort, which carries no message, from real failures.
            throw;
        } catch (const TAbort&) {
        } catch (...) {
            message = CurrentMessage();
        }
        // A failure while closing is ignored so that the rollback still runs.
        if (t.Rows)
            try {
                t.Rows->Close();
            } catch (...) {
            }
        try {
            ws.Rollback();
        } catch (...) {
            DebugTrace(QStringLiteral("EXCEPT CreateTables (Rollback) ") + CurrentMessage());
        }
        // The rollback can remove a table just created, so the definitions are read again.
        db_.RefreshDefinitions();
        // Nothing was kept, so the counts gathered so far are cleared for the report.
        out.Rows = 0;
        out.Problems.clear();
        out.ProblemCount = 0;
        out.Aborted = aborted;
        out.Failure = aborted ? QString() : message;
    }
    return out;
}

// recordId names the record in problem reports. key finds an existing row to edit; when it is
// empty, or no index exists, a new row is added. A value that cannot be read or stored is counted
// and its column left untouched, so one bad value never loses the row.
void TNewTableJob::storeRow(TTarget& t, const QString& recordId, const QString& key,
                            const std::function<Variant(const TNewColumn&)>& valueOf) {
    const auto found = key.isEmpty() || t.KeyIndex.isEmpty() ? t.KeyIndex.constEnd() : t.KeyIndex.constFind(key.toUpper());
    if (found != t.KeyIndex.constEnd()) {
        t.Rows->SetBookmark(*found);
        t.Rows->Edit();
    } else {
        t.Rows->AddNew();
    }
    for (int i = 0; i < t.Columns.size(); ++i) {
        const TNewColumn& c = t.Columns[i];
        Variant given;
        try {
            given = valueOf(c);
        } catch (...) {
            const QString message = CurrentMessage();
            ++out_->ProblemCount;
            // Only the first problems are kept with their details; the count goes on past that
            // limit.
            if (out_->Problems.size() < kShownProblems)
                out_->Problems.append({recordId, c.Name, QStringLiteral("ACT! gave no value: ") + message});
            continue;
        }
        try {
            // A date goes in as the date it is; text is taken by the column's kind, and text as
            // ACT! gave it goes in as it is.
            if (given.Type() != VT_DATE) {
                // Dates are passed through as they are. Every other value is handled as text.
                QString text = VarToStr(given);
                bool coded = false;
                // With numeric codes chosen, every non-empty text value except the key column is
                // passed through ACTIDToAccessID. coded makes sure the result replaces the
                // original variant below.
                if (!text.isEmpty() && t.Translate && i != t.KeyColumn) {
                    QString code;
                    ACTIDToAccessID(text, code);
                    text = code;
                    coded = true;
                }
                // Empty text stores Null rather than an empty string.
                if (text.isEmpty()) {
                    given = Variant::Null();
                } else {
                    switch (c.Type) {
                    case db::ftBoolean: {
                        const std::optional<bool> yes = YesNo(text);
                        // Text such as "maybe" throws, so the value is counted as a problem and
                        // the column is left unset.
                        if (!yes)
                            throw Exception(QStringLiteral("\"%1\" is not a yes/no value").arg(text));
                        given = Variant(*yes);
                        break;
                    }
                    case db::ftGuid:
                        // The GUID column needs braces: "AB12" becomes "{AB12}".
                        if (!text.startsWith('{')) {
                            QString braced;
                            braced.reserve(text.size() + 2);
                            braced.append(u'{').append(text).append(u'}');
                            text = braced;
                        }
                        given = Variant(text);
                        break;
                    // Text that names a regular file is embedded as an OLE package of that file's
                    // bytes under its file name. Any other text is stored as it is and may fail
                    // there, which is counted as a problem.
                    case db::ftBlob: case db::ftGraphic: case db::ftTypedBinary: case db::ftParadoxOle: case db::ftDBaseOle: {
                        // Only a regular file is embedded: a device or a pipe would never end.
                        const QFileInfo info(text);
                        QFile file(text);
                        if (info.isFile() && file.open(QIODevice::ReadOnly))
                            given = db::BytesToVariant(db::PackOleFile(info.fileName(), file.readAll()));
                        else
                            given = Variant(text);
                        break;
                    }
                    default:
                        // A text variant that came from ACT! unchanged is stored as it was given.
                        // A translated value, or one of another type, is stored as its text.
                        if (coded || given.Type() != VT_BSTR)
                            given = Variant(text);
                    }
                }
            }
            t.Fields[i]->SetValue(given);
        } catch (...) {
            const QString message = CurrentMessage();
            ++out_->ProblemCount;
            if (out_->Problems.size() < kShownProblems)
                out_->Problems.append({recordId, c.Name, message});
        }
    }
    t.Rows->Update();
    ++out_->Rows;
}

// n is the number of records to walk: 1 for the current record (scope 2), or otherwise the size of
// ACT!'s lookup for the view's kind. The progress bar's maximum is at least 1 so that an empty
// lookup still gives a valid range.
void TNewTableJob::copy2005(TTarget& t, int entity, int scope) {
    const OleVariant& net = f_.ACTNet;
    if (!f_.ACTNetExists())
        throw Exception(QStringLiteral("ACT! is not connected."));
    const auto call = [&net](DISPID id, DispArgs args) { return net.Invoke(id, DISPATCH_METHOD, std::move(args)); };
    const QString recordTable = RecordTableOf(f_);
    const int n = scope == 2 ? 1 : call(kGetLookupCount, {Variant(LookupKindOf(f_))}).ToInt();
    if (progress_)
        progress_->ProgressBar1->setMaximum(std::max(n, 1));
    // Contacts, groups and companies give one row per looked-up record. The other entities give
    // one row per sub-record of each looked-up record.
    const bool main = entity == 0 || entity == 3 || entity == 5;

    // Where each column's value comes from: the ACT! table and column of its field, or the
    // record's id or the user's name, which ACT! is not asked for per record.
    // Table and column are also kept as the call's arguments, so that a value read assigns
    // them rather than building them anew; TableKey tells the tables apart (the first source
    // of the table).
    struct Source {
        QString Table, Column;
        bool Id = false, User = false;
        Variant TableArg, ColumnArg;
        int TableKey = 0;
    };
    QList<Source> sources;
    for (const TNewColumn& c : std::as_const(t.Columns)) {
        const QString where = f_.ACTFieldToColumn(entity, c.Field);
        const int dot = static_cast<int>(where.indexOf(QLatin1Char('.')));
        // Splits "table.column". A second dot splits again: "A.B.C" gives table "B" and column
        // "C". When no column is left, the field's own name is used.
        Source s{where.left(dot), where.mid(dot + 1), NameIs(c.Field, "UniqueID"), NameIs(c.Field, "CurrentUser"), {}, {}, 0};
        if (s.Column.contains('.')) {
            const int second = static_cast<int>(s.Column.indexOf('.'));
            s.Table = s.Column.left(second);
            s.Column = s.Column.mid(second + 1);
        }
        if (s.Column.isEmpty())
            s.Column = c.Field;
        s.TableArg = Variant(s.Table);
        s.ColumnArg = Variant(s.Column);
        // Sources that share a table share the key of the first one; tables X, Y, X give keys 0,
        // 1, 0.
        s.TableKey = static_cast<int>(sources.size());
        for (const Source& earlier : std::as_const(sources))
            if (earlier.Table == s.Table) {
                s.TableKey = earlier.TableKey;
                break;
            }
        sources.append(s);
    }
    // Finds a column's source by its place in t.Columns. This works only because storeRow passes
    // references into t.Columns and nothing changes that list during the copy.
    const auto sourceOf = [&](const TNewColumn& c) -> const Source& {
        return sources[static_cast<int>(&c - t.Columns.constData())];
    };
    QString userName;
    // The arguments of the value reads: the record's id, set once per record, the table,
    // set when it changes, and the column. A call takes them by value and leaves them as
    // they were.
    DispArgs valueArgs(3);
    // -1 matches no key, so the first read sets the table argument.
    int argsTable = -1;
    DispArgs lookupArgs{Variant(recordTable), Variant(0)};  // the table, then the record's place
    // 0 asks for names. Numeric codes and no translation both send 1.
    const int translateFlag = f_.bTranslateID && f_.iTranslateMode == 0 ? 0 : 1;

    // For notes with history included, a second pass reads history through the same loop.
    const int passes = entity == 4 && f_.bIncHistory ? 2 : 1;
    for (int pass = 0; pass < passes; ++pass) {
        const bool history = pass == 1;
        for (int i = 0; i < n; ++i) {
            if (scope != 2)
                lookupArgs[1] = Variant(i);
            const QString id = VarToStr(scope == 2 ? call(kGetCurrentRecordID, {Variant(recordTable)})
                                                   : net.InvokeWith(kGetLookupRecordID, DISPATCH_METHOD, lookupArgs));
            // The step comes before an empty id is skipped, so every place in the lookup moves the
            // progress.
            if (!stepRecord(++t.Position) || stopped())
                throw TAbort{};
            if (id.isEmpty())
                continue;
            if (main) {
                const Variant idArg(id);
                valueArgs[0] = idArg;
                // The record's id is also the row key, so an existing row holding that UniqueID is
                // edited rather than added.
                storeRow(t, id, id, [&](const TNewColumn& c) -> Variant {
                    const Source& s = sourceOf(c);
                    if (s.Id)
                        return idArg;
                    if (s.User) {
                        // The user's name is asked for once per copy and then reused for every
                        // record.
                        if (userName.isEmpty())
                            userName = VarToStr(call(kGetUserName, {}));
                        return Variant(userName);
                    }
                    if (s.TableKey != argsTable) {
                        valueArgs[1] = s.TableArg;
                        argsTable = s.TableKey;
                    }
                    valueArgs[2] = s.ColumnArg;
                    return net.InvokeWith(kGetContactData, DISPATCH_METHOD, valueArgs);
                });
                continue;
            }
            // Notes are the default. The history pass, activities and opportunities switch to
            // their own count and data calls.
            DISPID countId = kGetNoteCount, dataId = kGetNoteData;
            if (entity == 4 && history) {
                countId = kGetHistoryCount;
                dataId = kGetHistoryData;
            } else if (entity == 1) {
                countId = kGetActivityCount;
                dataId = kGetActivityData;
            } else if (entity == 2) {
                countId = kGetOpportunityCount;
                dataId = kGetOpportunityData;
            }
            const int count = call(countId, {Variant(recordTable), Variant(id)}).ToInt();
            for (int j = 0; j < count; ++j) {
                if (stopped())
                    throw TAbort{};
                // Arguments are table, owner id, column, the translate flag for notes only, and
                // then the sub-record's place j.
                const auto read = [&](const QString& column) {
                    DispArgs args{Variant(recordTable), Variant(id), Variant(column)};
                    if (entity == 4)
                        args.push_back(Variant(translateFlag));
                    args.push_back(Variant(j));
                    return call(dataId, args);
                };
                // The sub-record's UniqueID is both its name in reports and its row key.
                const QString key = VarToStr(read(QStringLiteral("UniqueID")));
                storeRow(t, key, key, [&](const TNewColumn& c) -> Variant {
                    if (sourceOf(c).Id)
                        return Variant(key);
                    // The note's contact id is the owner's id, which is already known.
                    if (entity == 4 && NameIs(c.Field, "ContactID"))
                        return Variant(id);
                    Variant value = read(sourceOf(c).Column);
                    // These fields arrive as RTF and are stored as plain text. For activities,
                    // line breaks become spaces.
                    if ((entity == 4 && NameIs(c.Field, "Regarding")) || (entity != 4 && NameIs(c.Field, "Details"))) {
                        QString text = RtfToPlainText(VarToStr(value).trimmed()).trimmed();
                        if (entity == 1)
                            text.replace('\r', ' ').replace('\n', ' ');
                        return Variant(text);
                    }
                    return value;
                });
            }
            if (scope == 2)
                break;
        }
    }
}

// Companies have no ACT! 6 record object, so nothing is copied. The phone format is switched for
// the copy, and the guard puts it back and clears any contact scope on every exit, including an
// abort. Errors while restoring are traced rather than thrown, since a throw from the guard while
// an exception is in flight would end the program.
void TNewTableJob::copy6(TTarget& t, int entity, int scope) {
    const OleVariant records = Act6RecordObject(f_, entity);
    if (records.Type() != VT_DISPATCH)
        return;  // ACT! 6 keeps no companies
    const OleVariant database = f_.ACTDatabase;
    const Variant oldFormat = database.Get(QStringLiteral("PhoneFormatting"));
    database.Put(QStringLiteral("PhoneFormatting"), f_.nPhoneFormat + 1);
    const bool subRecords = entity == 1 || entity == 2 || entity == 4;
    const auto restore = qScopeGuard([&] {
        try {
            if (subRecords)
                records.Call(QStringLiteral("ClearContactScope"));
            database.Put(QStringLiteral("PhoneFormatting"), oldFormat);
        } catch (...) {
            DebugTrace(QStringLiteral("EXCEPT CopyTable (restore) ") + CurrentMessage());
        }
    });

    // The contacts (or groups) of the scope: all, those of ACT!'s current lookup, or the one in view.
    const OleVariant owners = f_.ACTDatabase.Get(f_.RecordType == 3 ? QStringLiteral("Group") : QStringLiteral("Contact"));
    QStringList ownerIds;
    if (scope == 1) {
        const QString file = f_.WorkFolder + QStringLiteral("Brindle.qry");
        try {
            OleVariant app(Variant(CreateOleObject(QStringLiteral("ACTOLE.APPOBJECT"))));
            app.Call(QStringLiteral("SaveCurrentLookup"), file);
        } catch (...) {
            // A failure is rethrown with the file named, so Run reports it as the table's failure.
            throw Exception(QStringLiteral("Could not SaveCurrentLookup ") + file + QStringLiteral(": ") + CurrentMessage());
        }
        owners.Call(QStringLiteral("LoadLookupQuery"), file);
        for (owners.Call(QStringLiteral("MoveFirst")); !owners.Call(QStringLiteral("IsEOF")).ToBool();
             owners.Call(QStringLiteral("MoveNext")))
            ownerIds.append(VarToStr(owners.Call(QStringLiteral("Data"), 1)));
    } else if (scope == 2) {
        ownerIds.append(f_.CurrentRecordID);
    }

    const auto textOf = [&](const TNewColumn& c) -> QString {
        int id = c.FieldId;
        // With the sales module, opportunity ids 29 and 37 are read as 201 and 202.
        if (entity == 2 && f_.SalesAvailable && (id == 29 || id == 37))
            id = id == 29 ? 201 : 202;
        QString text = VarToStr(records.Call(QStringLiteral("Data"), id));
        // A note type given by name or by value is stored as its name from NoteTypes. Text that
        // matches neither is kept as it is.
        if (entity == 4 && NameIs(c.Field, "type") && f_.NoteTypes.Count() > 0) {
            for (int i = 0; i < f_.NoteTypes.Count(); ++i)
                if (f_.NoteTypes.ValueFromIndex(i) == text || f_.NoteTypes.Names(i) == text) {
                    text = f_.NoteTypes.Names(i);
                    break;
                }
        }
        // Id fields are turned into numeric codes in mode 1, and otherwise into the named record's
        // name. Group id fields ask for a group's name.
        if (f_.bTranslateID && Act6IdField(entity, c.FieldId) && !text.isEmpty()) {
            if (f_.iTranslateMode == 1) {
                QString coded;
                ACTIDToAccessID(text, coded);
                text = coded;
            } else {
                text = f_.GetACTRecordName(text, Act6GroupIdField(entity, c.FieldId));
            }
        }
        return text;
    };
    const auto value = [&](const TNewColumn& c) { return Variant(textOf(c)); };
    // Walks whatever set the records object holds at the time: all records, or one owner's after
    // SetContactScope.
    const auto walk = [&] {
        for (records.Call(QStringLiteral("MoveFirst")); !records.Call(QStringLiteral("IsEOF")).ToBool();
             records.Call(QStringLiteral("MoveNext"))) {
            if (!stepRecord(++t.Position) || stopped())
                throw TAbort{};
            // With history left out, a note is kept only when its type, read from field 25, is
            // empty, "100" or "Note" in any case.
            if (entity == 4 && !f_.bIncHistory) {
                const QString type = VarToStr(records.Call(QStringLiteral("Data"), 25));
                if (!type.isEmpty() && type != QLatin1String("100") && type.compare(QLatin1String("Note"), Qt::CaseInsensitive) != 0)
                    continue;
            }
            const QString recordId = VarToStr(records.Call(QStringLiteral("Data"), 1));
            // The key is empty, so ACT! 6 rows are always added, even to an existing table.
            storeRow(t, recordId, QString(), value);
        }
    };

    // For owner records, scope 0 looks up all of them. Other scopes go to each owner by id, and an
    // owner that GoTo reports as an error is skipped.
    if (!subRecords) {
        if (scope == 0) {
            records.Call(QStringLiteral("LookupAll"));
            if (progress_)
                progress_->ProgressBar1->setMaximum(std::max(1, records.Get(QStringLiteral("RecordCount")).ToInt()));
            walk();
        } else {
            if (progress_)
                progress_->ProgressBar1->setMaximum(std::max(1, static_cast<int>(ownerIds.size())));
            for (const QString& id : std::as_const(ownerIds)) {
                records.Call(QStringLiteral("GoTo"), id);
                if (records.Get(QStringLiteral("Error")).ToBool())
                    continue;
                if (!stepRecord(++t.Position) || stopped())
                    throw TAbort{};
                storeRow(t, id, QString(), value);
            }
        }
        return;
    }
    // Sub-records of every owner are copied by clearing the scope and walking everything.
    if (scope == 0) {
        records.Call(QStringLiteral("ClearContactScope"));
        if (progress_)
            progress_->ProgressBar1->setMaximum(std::max(1, records.Get(QStringLiteral("RecordCount")).ToInt()));
        walk();
        return;
    }
    if (progress_)
        progress_->ProgressBar1->setMaximum(std::max(1, static_cast<int>(ownerIds.size()) * 8));
    for (const QString& id : std::as_const(ownerIds)) {
        if (id.isEmpty())
            continue;
        // Each owner's sub-records are walked in turn by narrowing the records object to that
        // owner.
        records.Call(QStringLiteral("SetContactScope"), id);
        walk();
    }
}
