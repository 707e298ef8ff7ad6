// New databases and tables from ACT! data: the new-table button, the field selection steps
// and the job that runs under the progress dialog.
#include "control/BrindleImpl1.h"

#include "control/HelperU.h"
#include "control/Permissions.h"
#include "datasources/FSelU.h"
#include "datasources/NewTableDlg.h"
#include "datasources/NewTableJob.h"
#include "platform/files/Files.h"
#include "platform/ui/UiServices.h"
#include "platform/widgets/DBGrid.h"
#include "platform/widgets/DBNavigator.h"
#include "platform/widgets/ListBox.h"
#include "platform/widgets/Panel.h"

#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QScopeGuard>
#include <QToolButton>

using namespace plat;

namespace {

// Maps an ACT! entity code to the caption of its field-selection step. The codes are 0 contact, 1
// activity, 2 sales, 3 group, 4 notes and 5 company, the same ones SelectNewTableFields switches
// on. Any code outside 0..5 falls back to "Contact"; for example, 2 gives "Select the ACT!
// \"Sales/Opportunities\" fields…".
QString SelectionCaption(int entity) {
    static const char* const names[] = {"Contact", "Activity", "Sales/Opportunities", "Group", "Notes/History", "Company"};
    return QStringLiteral("Select the ACT! \"%1\" fields to use for the new Access Table")
        .arg(QLatin1String(names[entity >= 0 && entity <= 5 ? entity : 0]));
}

// The table names of an Access database other than the one connected; none when it cannot be read.
QStringList TablesOfDatabase(const QString& path) {
    // Opens a second, read-only Access connection of its own, so the control's KADDatabase is left
    // alone. It reads the table names and then the saved-query names, and disconnects again. Any
    // exception along the way is traced and yields an empty list, so the dialog just sees a
    // database with no names.
    try {
        TKADaoDatabase other;
        other.SetDatabaseType(QStringLiteral("Access"));
        other.SetDatabase(path);
        other.SetReadOnly(true);
        other.SetConnected(true);
        QStringList names = other.TableNames();
        names += other.QueryDefNames();
        other.SetConnected(false);
        return names;
    } catch (...) {
        DebugTrace(QStringLiteral("TablesOfDatabase: ") + TBrindle::ExceptionMessage());
        return {};
    }
}

}  // namespace

// The base name is the ACT! file name up to its first dot ("crm.pad" gives "crm"). The loop tries
// "crm_1", "crm_2" and so on and returns the first candidate that is free. A candidate is taken if
// a query has exactly that name, or if a table has that name or that name plus any of the
// suffixes. For example, a table "crm_1_Notes" makes "crm_1" taken, and the result is "crm_2".
QString TBrindle::MakeNewTableName() {
    const QString file = ExtractFileName(ACTDbFile);
    const int dot = static_cast<int>(file.indexOf('.'));
    const QString base = dot < 0 ? file : file.left(dot);
    const QStringList& tables = KADDatabase->TableNames();
    const QStringList& queries = KADDatabase->QueryDefNames();
    for (int n = 1;; ++n) {
        const QString candidate = base + '_' + QString::number(n);
        bool taken = queries.contains(candidate, Qt::CaseInsensitive);
        for (const char* suffix : {"", "_Notes", "_Activity", "_Sales", "_Contacts", "_Groups", "_Companies"})
            taken = taken || tables.contains(candidate + QLatin1String(suffix), Qt::CaseInsensitive);
        if (!taken)
            return candidate;
    }
}

// Handler of UM_NEWTABLE, which SelectNewTableFields posts when the user goes back from its first
// step; it reopens the new-table dialog.
void TBrindle::UMNewTable() {
    DebugTrace(QStringLiteral("UMNewTable"));
    NewDBBtnClick();
}

// Refuses without the create-tables right, without an open ACT! database, or while a batch runs.
// BatchBusy is set by UMCreateTablesJob, so a second run cannot start during a job. The dialog's
// choices are kept in members, because UMCreateTablesJob reads them rather than the dialog.
void TBrindle::NewDBBtnClick() {
    if (!RoleAllows(opt::capCreateTables))
        return;
    if (!ACTDbOpen && !OpenACTDatabase(true))
        return;
    if (BatchBusy)
        return;
    TNewTableDlg dialog(this);
    dialog.ExistingTables = KADDatabase->TableNames() + KADDatabase->QueryDefNames();
    dialog.ExistingDatabase = KADDatabase->Database();
    dialog.TablesOf = TablesOfDatabase;
    // Reading and clearing the flag together means the "reopen with what was typed" prefill
    // applies to this one showing only.
    const bool reopen = std::exchange(NewTableReopen, false);
    dialog.DatabaseName->setText(reopen ? NewTablesDatabase : KADDatabase->Database());

    const QString base = MakeNewTableName();
    QString main = base + QStringLiteral("_Contacts");
    // Record types 3 and 8 name the main table after groups or companies, and the other names
    // follow from it. For example, base "crm_1" with type 3 gives "crm_1_Groups" and
    // "crm_1_Groups_Notes".
    if (RecordType == 3) {
        dialog.IncContactsChk->setText(QStringLiteral("Create Groups Table"));
        main = base + QStringLiteral("_Groups");
    } else if (RecordType == 8) {
        dialog.IncContactsChk->setText(QStringLiteral("Create Companies Table"));
        main = base + QStringLiteral("_Companies");
    }
    if (reopen) {
        dialog.NewTableName->setText(NewMainTableName);
        dialog.NewNotesTablename->setText(NewNotesTableName);
        dialog.NewActivityTablename->setText(NewActivityTableName);
        dialog.NewSalesTablename->setText(NewSalesTableName);
    } else {
        dialog.NewTableName->setText(main);
        dialog.NewNotesTablename->setText(main + QStringLiteral("_Notes"));
        dialog.NewActivityTablename->setText(main + QStringLiteral("_Activity"));
        dialog.NewSalesTablename->setText(main + QStringLiteral("_Sales"));
    }
    dialog.SetContactGrpIndex(iBatchType);
    dialog.TranslateIDChk->setChecked(bTranslateID);
    dialog.SetTranslateModeIndex(iTranslateMode);
    dialog.IncContactsChk->setChecked(bIncContacts);
    dialog.IncNotesChk->setChecked(bIncNotes);
    dialog.IncHistoryChk->setChecked(bIncHistory);
    dialog.IncActivityChk->setChecked(bIncActivity);
    // Sales is offered only when SalesAvailable; otherwise the box is unchecked and disabled,
    // whatever bIncSales holds.
    dialog.IncSalesChk->setChecked(bIncSales && SalesAvailable);
    dialog.IncSalesChk->setEnabled(SalesAvailable);
    if (Ui().ShowModal(dialog) != mrOk)
        return;

    ReplaceExisting = dialog.ReplaceExisting;
    iBatchType = dialog.ContactGrpIndex();
    bIncContacts = dialog.IncContactsChk->isChecked();
    bIncNotes = dialog.IncNotesChk->isChecked();
    bIncHistory = dialog.IncHistoryChk->isChecked();
    bIncActivity = dialog.IncActivityChk->isChecked();
    bIncSales = dialog.IncSalesChk->isChecked();
    bTranslateID = dialog.TranslateIDChk->isChecked();
    iTranslateMode = dialog.TranslateModeIndex();
    NewMainTableName = dialog.NewTableName->text().trimmed();
    NewNotesTableName = dialog.NewNotesTablename->text().trimmed();
    NewActivityTableName = dialog.NewActivityTablename->text().trimmed();
    NewSalesTableName = dialog.NewSalesTablename->text().trimmed();
    // The database is switched by the job, once a table is kept: until then the control keeps
    // its connection whatever the user does in the field selection.
    NewTablesDatabase = dialog.DatabaseName->text().trimmed();

    // One entity code per field-selection step, in the order main, notes, activity, sales.
    // UMCreateTablesJob builds its table list in the same order. The history box adds no step
    // here.
    TStringList entities;
    if (bIncContacts)
        entities.Add(RecordType == 3 ? QStringLiteral("3") : RecordType == 8 ? QStringLiteral("5") : QStringLiteral("0"));
    if (bIncNotes)
        entities.Add(QStringLiteral("4"));
    if (bIncActivity)
        entities.Add(QStringLiteral("1"));
    if (bIncSales && SalesAvailable)
        entities.Add(QStringLiteral("2"));
    // Nothing ticked, or a selection that was cancelled, went back, failed to save or chose no
    // field, ends here before any job starts.
    if (entities.Count() == 0 || !SelectNewTableFields(entities))
        return;

    // The outcome members are cleared so that only this run's results are reported below.
    SetControlsEnabled(false);
    NewTableKept.clear();
    NewTablesMessage.clear();
    {
        // CreateTablesDlg points at the dialog only while it is shown modally. The guard nulls it
        // on the way out, so a late job message finds no dialog and does nothing.
        TProgressDlg progress(this);
        progress.NotifyWindow = Handle();
        CreateTablesDlg = &progress;
        const auto release = qScopeGuard([this] { CreateTablesDlg = nullptr; });
        Ui().ShowModal(progress);
    }
    // Once the control is torn down, no widget is touched; the controls stay disabled.
    if (TornDown)
        return;
    SetControlsEnabled(true);
    // A report with nothing kept is shown as a warning, and one with a kept table as information.
    if (!NewTablesMessage.isEmpty())
        Ui().MessageBox(NewTablesMessage, gProductTitle,
                        (NewTableKept.isEmpty() ? MB_ICONWARNING : MB_ICONINFORMATION) | MB_OK | MB_TOPMOST | MB_SETFOREGROUND);
    if (NewTableKept.isEmpty()) {
        ApplyUserPermissions();
        return;
    }
    // The new table is linked and follows the record.
    panCounter->SetCaption(QStringLiteral("0/0"));
    // The table list is cleared and the current record reloaded with iMode set to 0 for that call
    // only. The user's mode is put back afterwards.
    TableList->clear();
    ApplyUserPermissions();
    const int mode = iMode;
    iMode = 0;
    ContactChange(CurrentRecordID, true);
    iMode = mode;
    WriteINI();
    ApplyUserPermissions();
}

// Steps through the entities like a wizard. Each step loads that entity's saved selection, drops
// names its catalogue no longer has, and offers the rest of the catalogue as sources. OK saves the
// selection and moves on, Retry goes back one step, and anything else cancels. With entities
// "0","4", step 0 shows "Next" and step 1 shows "Finish".
bool TBrindle::SelectNewTableFields(const TStringList& entities) {
    TFieldSelDlg dialog(this);
    dialog.HelpFolder = InstallFolder;
    bool result = false;
    int step = 0;
    while (step >= 0 && step < entities.Count()) {
        const int entity = entities[step].toInt();
        // Contacts is the default, covering code 0 and any unknown code.
        const TStringList* catalogue = &ContactFields;
        switch (entity) {
        case 1: catalogue = &ActivityFields; break;
        case 2: catalogue = &OpportunityFields; break;
        case 3: catalogue = &GroupFields; break;
        case 4: catalogue = &NoteFields; break;
        case 5: catalogue = &CompanyFields; break;
        default: break;
        }
        // ACT! 6 keeps every field's label in AllACTFieldNames only for contacts.
        if (entity == 0 && !bACT2005)
            catalogue = &AllACTFieldNames;
        const QString file = FieldSelectionFile(*this, entity);
        SelectedFields.Clear();
        if (FileExists(file)) {
            try {
                SelectedFields.LoadFromFile(file);
            } catch (...) {
                DebugTrace(QStringLiteral("SelectNewTableFields: ") + ExceptionMessage());
            }
        }
        dialog.setWindowTitle(SelectionCaption(entity));
        dialog.OKBtn->setText(step == entities.Count() - 1 ? QStringLiteral("Finish") : QStringLiteral("Next"));
        dialog.SrcList->clear();
        dialog.DstList->clear();
        // Walking backwards keeps Delete(i) from shifting entries not yet checked.
        for (int i = SelectedFields.Count() - 1; i >= 0; --i)
            if (catalogue->IndexOf(SelectedFields[i]) < 0)
                SelectedFields.Delete(i);
        for (int i = 0; i < SelectedFields.Count(); ++i)
            TFieldSelDlg::AddItem(dialog.DstList, SelectedFields[i]);
        for (int i = 0; i < catalogue->Count(); ++i)
            if (SelectedFields.IndexOf((*catalogue)[i]) < 0)
                TFieldSelDlg::AddItem(dialog.SrcList, (*catalogue)[i], catalogue->Objects(i));
        // currentIndex is -1 when nothing is selected; the max below keeps nPhoneFormat at 0 or
        // above.
        dialog.PhoneFormatList->setCurrentIndex(nPhoneFormat);
        dialog.UpdateButtons();
        const int answer = Ui().ShowModal(dialog);
        if (answer == mrOk) {
            nPhoneFormat = std::max(0, dialog.PhoneFormatList->currentIndex());
            SelectedFields.Clear();
            for (const QString& name : TFieldSelDlg::Names(dialog.DstList))
                SelectedFields.Add(name);
            try {
                ForceDirectories(ExtractFilePath(file));
                SelectedFields.SaveToFile(file);
            } catch (...) {
                WarnBox(QStringLiteral("The field selection could not be saved:\r\n") + ExceptionMessage());
                return false;
            }
            // Once a step keeps at least one field, the result stays true, even if a later step is
            // left empty.
            result = result || SelectedFields.Count() > 0;
            ++step;
        } else if (answer == mrRetry) {
            // Going back reloads the previous step's file, which was saved when it was accepted,
            // so its choices reappear.
            if (--step < 0) {
                // Back from the first step returns to the first dialog with what was typed.
                NewTableReopen = true;
                // Returning false makes NewDBBtnClick stop. The posted message then reopens its
                // dialog with NewTableReopen set, restoring the names typed there.
                PostMessage(Handle(), UM_NEWTABLE, 0, 0);
                return false;
            }
        } else {
            return false;
        }
    }
    return result;
}

// Null widgets are skipped, so the list may hold controls that do not exist.
void TBrindle::SetControlsEnabled(bool enabled) {
    for (QWidget* w : std::initializer_list<QWidget*>{OpenDBBtn, TableList, NewDBBtn, SQLBtn, LinkDBBtn, UpdateBtn, SyncDBBtn,
                                                      TransActionBtn, ModeBtn, Grid1, Grid2, Navigator, Navigator2, edSearch})
        if (w)
            w->setEnabled(enabled);
}

// The guards close the progress dialog with mrOk and restore BatchBusy on every path out,
// including the early returns.
void TBrindle::UMCreateTablesJob() {
    DebugTrace(QStringLiteral("UMCreateTablesJob"));
    // Only the job's own dialog starts it, and only once.
    TProgressDlg* progress = std::exchange(CreateTablesDlg, nullptr);
    if (!progress)
        return;
    const auto close = qScopeGuard([progress] { progress->done(mrOk); });
    const bool wasBusy = std::exchange(BatchBusy, true);
    const auto idle = qScopeGuard([this, wasBusy] { BatchBusy = wasBusy; });
    AbortRequested = false;

    const QString path = NewTablesDatabase;
    QList<std::pair<int, QString>> tables;
    if (bIncContacts)
        tables.append({RecordType == 3 ? 3 : RecordType == 8 ? 5 : 0, NewMainTableName});
    if (bIncNotes)
        tables.append({4, NewNotesTableName});
    if (bIncActivity)
        tables.append({1, NewActivityTableName});
    if (bIncSales && SalesAvailable)
        tables.append({2, NewSalesTableName});
    if (path.isEmpty() || tables.isEmpty())
        return;

    QList<TTableOutcome> outcomes;
    // The tables go into KADDatabase only if it is already connected to this same Access file (the
    // path compared case-insensitively). Otherwise a separate connection is made, and the file is
    // created first if missing.
    const bool connected = KADDatabase->Connected() && KADDatabase->DatabaseType() == QLatin1String("Access") &&
                           path.compare(KADDatabase->Database(), Qt::CaseInsensitive) == 0;
    std::unique_ptr<TKADaoDatabase> other;
    bool created = false;
    QString failure;
    for (QWidget* w : std::initializer_list<QWidget*>{TransActionBtn, SyncDBBtn, UpdateBtn, Grid1, Grid2, Navigator})
        w->setEnabled(false);
    const bool grid1Shown = Grid1->isVisible();
    try {
        TKADaoDatabase* target = KADDatabase.get();
        if (!connected) {
            other = std::make_unique<TKADaoDatabase>();
            other->SetDatabaseType(QStringLiteral("Access"));
            if (!FileExists(path)) {
                progress->StepProgress(QStringLiteral("Creating...") + ExtractFileName(path), 0);
                // The database gets Jet format "30" when the scratch database reports version 3.5,
                // and "40" otherwise.
                const bool jet3 = ScratchDatabase && ScratchDatabase->Version() == QLatin1String("3.5");
                other->CreateAccessDatabase(path, QStringLiteral(";LANGID=0x0409;CP=1252;COUNTRY=0"), QString(),
                                            jet3 ? QStringLiteral("30") : QStringLiteral("40"), false);
                created = true;
            }
            other->SetDatabase(path);
            other->SetConnected(true);
            target = other.get();
        }
        progress->StepProgress(QStringLiteral("Creating Table..."), 0);
        TNewTableJob job(*this, *target, progress);
        for (const auto& [entity, name] : std::as_const(tables)) {
            // After the first table that is not kept, the remaining ones are not run. Each gets an
            // outcome carrying only its name, so the report still lists it.
            if (!outcomes.isEmpty() && !outcomes.last().Kept) {
                TTableOutcome skipped;
                skipped.Table = name;
                outcomes.append(skipped);
                continue;
            }
            outcomes.append(job.Run(entity, name, iBatchType, ReplaceExisting));
            const TTableOutcome& outcome = outcomes.last();
            if (!outcome.Kept)
                continue;
            // NewTableKept ends as the name of the last table kept, which is the one linked below.
            NewTableKept = name;
            // A new or replaced table starts without the files of a table of that name; rows
            // appended keep the table's links, maps and parameters.
            if (!outcome.Existed || ReplaceExisting) {
                // The names are read from the target database, so files shared by a name that
                // filters the same are kept while that other table exists.
                DeleteTableFiles(name, target->TableNames() + target->QueryDefNames());
            }
        }
    } catch (...) {
        failure = ExceptionMessage();
        DebugTrace(QStringLiteral("EXCEPT UMCreateTablesJob ") + failure);
    }
    // The widgets are re-enabled even after a failure, and Grid1 is shown again if it was visible
    // before.
    for (QWidget* w : std::initializer_list<QWidget*>{TransActionBtn, SyncDBBtn, UpdateBtn, Grid1, Grid2, Navigator})
        w->setEnabled(true);
    if (grid1Shown)
        Grid1->show();
    if (other) {
        try {
            other->SetConnected(false);
        } catch (...) {
        }
        other.reset();
    }
    // A database made for tables none of which was kept is not left behind.
    if (created && NewTableKept.isEmpty())
        DeleteFile(path);

    NewTablesMessage = NewTablesReport(outcomes);
    // A failure is appended to the report after a blank line, or becomes the whole report if there
    // is none.
    if (!failure.isEmpty())
        NewTablesMessage = (NewTablesMessage.isEmpty() ? QString() : NewTablesMessage + QStringLiteral("\r\n\r\n")) +
                           QStringLiteral("The tables could not be created in ") + path + QStringLiteral(":\r\n") + failure;
    if (NewTableKept.isEmpty() || TornDown)
        return;

    // When the tables went into another file, the control drops its own connection, closes Excel,
    // and points KADDatabase at the new Access database. The DAO version is taken from
    // VersionDetails.
    if (!connected) {
        KADTable->Close();
        KADTable2->Close();
        KADDatabase->SetConnected(false);
        ReleaseExcel();
        DefaultDatabaseType = QStringLiteral("Access");
        KADDatabase->SetDatabaseType(DefaultDatabaseType);
        DefaultDAOVersion = KADDatabase->VersionDetails().contains(QLatin1String("3.6")) ? QStringLiteral("3.6")
                                                                                         : QStringLiteral("3.5");
        KADDatabase->SetDatabase(path);
    }
    DefaultDB = path;
    // Without any linked database one is added. The first entry is then pointed at the new file
    // and kept table, with its LinkRest cleared and its caption set to the file name.
    if (DBList->Count() == 0)
        AddLinkedDatabase(path, QString(), QString());
    if (auto* entry = DBList->Count() > 0 ? dynamic_cast<TTableObj*>(DBList->Objects(0)) : nullptr) {
        entry->DatabasePath = path;
        entry->TableName = NewTableKept;
        entry->LinkRest.clear();
        DBList->item(0)->setText(ExtractFileName(path));
    }
}
