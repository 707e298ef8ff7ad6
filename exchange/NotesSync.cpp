// The notes of the current ACT! 6 record and the detail table, after an exchange that asked
// for them: ACT! to table adds or updates a row per note; table to ACT! adds or edits a note
// per row, and a new note's id goes back into its row, so the next run edits it.
#include "control/BrindleImpl1.h"
#include "control/HelperU.h"

#include "platform/widgets/DBGrid.h"

#include <QProgressBar>
#include <QScopeGuard>

using namespace plat;

namespace {

// All four columns must be among Grid2's; if one is absent, no sync happens.
bool HasColumns(TDBGrid* grid) {
    TStringList names;
    TBrindle::GridColumnNames(grid, names);
    for (const char* name : {"CONTACTID", "Regarding", "Type", "UNIQUEID"})
        if (names.IndexOf(QLatin1String(name)) < 0)
            return false;
    return true;
}

}  // namespace

void TBrindle::SyncCurrentNotes() {
    // These early returns come before the progress bar is touched, so it is never shown for a
    // skipped sync.
    if (!KADTable2->Active() || !HasColumns(Grid2) || ACTNoteHistory.Type() != VT_DISPATCH)
        return;
    db::TKADaoTable& detail = *KADTable2;
    // The guard hides the bar on every exit, including the return after the ACT!-to-table branch
    // and any exception that escapes.
    const auto hide = qScopeGuard([this] { ProgressBar1->hide(); });
    ProgressBar1->setRange(0, qMax(0, detail.RecordCount()));
    ProgressBar1->setValue(0);
    ProgressBar1->show();
    // RecordType 1 uses the contact scope; any other value uses the group scope.
    const QString scope = RecordType == 1 ? QStringLiteral("SetContactScope") : QStringLiteral("SetGroupScope");
    ACTNoteHistory.Call(scope, CurrentRecordID);

    if (bUpdateACTMaster) {
        ACTNoteHistory.Call(scope, CurrentRecordID);
        // In this direction the bar counts notes, not detail rows.
        const int n = ACTNoteHistory.Get(QStringLiteral("RecordCount")).ToInt();
        ProgressBar1->setMaximum(qMax(0, n));
        ACTNoteHistory.Call(QStringLiteral("MoveFirst"));
        // MoveNext only from the second pass, so the note MoveFirst lands on is visited once and n
        // notes give n visits.
        for (int i = 1; i <= n; ++i) {
            ProgressBar1->setValue(i);
            if (i > 1)
                ACTNoteHistory.Call(QStringLiteral("MoveNext"));
            const QString id = VarToStr(ACTNoteHistory.Call(QStringLiteral("Data"), 1));
            // A note with no id cannot be matched to a row and is passed over.
            if (id.isEmpty())
                continue;
            // Each note searches the detail table from its first row, so the work grows with notes
            // times rows.
            detail.First();
            bool found = false;
            while (!detail.Eof() && !found) {
                found = detail.FieldByName(QStringLiteral("UNIQUEID")).AsString() == id;
                if (!found)
                    detail.Next();
            }
            try {
                if (found) {
                    detail.Edit();
                } else {
                    // A note with no row gets a new one that carries its id, so a later run finds
                    // it and edits it.
                    detail.Append();
                    detail.FieldByName(QStringLiteral("UNIQUEID")).SetAsString(id);
                    detail.FieldByName(QStringLiteral("CONTACTID")).SetAsString(VarToStr(ACTNoteHistory.Call(QStringLiteral("Data"), 29)));
                    if (db::TField* group = detail.FindField(QStringLiteral("GROUPID")))
                        group->SetAsString(VarToStr(ACTNoteHistory.Call(QStringLiteral("Data"), 30)));
                }
                // The Contact value comes from the contact view, so every note written in this run
                // gets the same value.
                detail.FieldByName(QStringLiteral("Contact")).SetAsString(VarToStr(ContactViewObj.Call(QStringLiteral("GetField"), 26)));
                detail.FieldByName(QStringLiteral("Regarding")).SetAsString(VarToStr(ACTNoteHistory.Call(QStringLiteral("Data"), 26)));
                if (db::TField* attachment = detail.FindField(QStringLiteral("Attachment")))
                    attachment->SetAsString(VarToStr(ACTNoteHistory.Call(QStringLiteral("Data"), 28)));
                detail.FieldByName(QStringLiteral("Type")).SetAsString(VarToStr(ACTNoteHistory.Call(QStringLiteral("Data"), 25)));
                detail.Post();
            } catch (...) {
                // A failed note is dropped, with its edit or append cancelled, and the loop goes
                // on with the next note.
                detail.Cancel();
                DebugTrace(QStringLiteral("EXCEPT notes sync: ") + ExceptionMessage());
            }
        }
        return;
    }

    ProgressBar1->setValue(detail.RecordCount() + 1);
    detail.First();
    while (!detail.Eof()) {
        const QString id = detail.FieldByName(QStringLiteral("UNIQUEID")).AsString();
        // Rows without an id are never sent to ACT!.
        if (!id.isEmpty()) {
            try {
                ACTNoteHistory.Call(QStringLiteral("GoTo"), id);
                // If GoTo does not land on a note carrying the row's id, the row's note is treated
                // as absent and a new one is added.
                const bool isNew = VarToStr(ACTNoteHistory.Call(QStringLiteral("Data"), 1)) != id;
                if (isNew) {
                    ACTNoteHistory.Call(QStringLiteral("MoveFirst"));
                    ACTNoteHistory.Call(QStringLiteral("Add"));
                    ACTNoteHistory.Put(QStringLiteral("Data"), RecordType == 3 ? 30 : 29, CurrentRecordID);
                } else {
                    ACTNoteHistory.Call(QStringLiteral("Edit"));
                }
                ACTNoteHistory.Put(QStringLiteral("Data"), 25, detail.FieldByName(QStringLiteral("Type")).AsString());
                ACTNoteHistory.Put(QStringLiteral("Data"), 26, detail.FieldByName(QStringLiteral("Regarding")).AsString());
                if (db::TField* attachment = detail.FindField(QStringLiteral("Attachment")))
                    ACTNoteHistory.Put(QStringLiteral("Data"), 28, attachment->AsString());
                ACTNoteHistory.Call(QStringLiteral("Update"));
                if (isNew) {
                    // The row now names its note: the next run edits it instead of adding it again.
                    const QString newId = VarToStr(ACTNoteHistory.Call(QStringLiteral("Data"), 1));
                    // Only a different, non-empty id replaces the row's own.
                    if (!newId.isEmpty() && newId != id) {
                        detail.Edit();
                        detail.FieldByName(QStringLiteral("UNIQUEID")).SetAsString(newId);
                        detail.Post();
                    }
                }
            } catch (...) {
                // Cancel only when an edit is open: an ACT! call that fails before detail.Edit
                // leaves the table browsing.
                if (detail.State() != db::dsBrowse)
                    detail.Cancel();
                DebugTrace(QStringLiteral("EXCEPT notes sync: ") + ExceptionMessage());
            }
        }
        // Every row moves on here, whether it was skipped, written or failed.
        detail.Next();
    }
}
