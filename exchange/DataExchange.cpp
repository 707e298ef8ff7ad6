// The data exchange run: every batch exchange between ACT! and the linked table starts here,
// from the toolbar, the host's ":TRIGGER", a replayed request or the field transfer.
#include "control/BrindleImpl1.h"
#include "control/BrindleLinks.h"
#include "control/HelperU.h"
#include "control/Permissions.h"
#include "exchange/ExchangeBusy.h"
#include "exchange/MapLines.h"
#include "exchange/UpdateWizU.h"
#include "exchange/WarnU.h"

#include "platform/datetime/DateText.h"
#include "platform/datetime/DateTime.h"
#include "platform/files/Files.h"
#include "platform/inifiles/IniFiles.h"
#include "platform/ui/UiServices.h"
#include "platform/widgets/Panel.h"
#include "platform/widgets/RadioGroup.h"

#include <QCheckBox>
#include <QComboBox>
#include <QPlainTextEdit>
#include <QProgressBar>
#include <QRadioButton>
#include <QScopeGuard>
#include <QToolButton>

using namespace plat;

namespace {

// Time stamp appended to each debug-log entry of the run.
QString NowText() { return DateTimeToStr(Now()); }

// Section of a profile's INI file that doSync reads the profile's dbIndex from.
const QString kSetupSection = QStringLiteral("Setup");

// The nine map paths a profile keeps in its section of the table's key.
struct TProfilePaths {
    QString Notes, Map, NoteFields;
};

// Writes nine entries into the section named by key. Each is the shared base path plus a fixed
// extension, except Map, which takes the caller's extension; with base folder+"Sales" the iNotes
// entry becomes folder+"Sales.anh". doSync later reads iNotes, Map and MapAN back from the same
// section when it loads the profile.
void WriteProfilePaths(TIniFile& ini, const QString& key, const QString& base, const QString& mapExtension) {
    const struct {
        const char* Key;
        QString Extension;
    } paths[] = {{"iNotes", QStringLiteral(".anh")}, {"Map", mapExtension},        {"MapG", QStringLiteral(".aag")},
                 {"MapGH", QStringLiteral(".agh")},  {"MapAH", QStringLiteral(".aah")}, {"MapAP", QStringLiteral(".aap")},
                 {"MapAL", QStringLiteral(".aal")},  {"MapAf", QStringLiteral(".aaf")}, {"MapAN", QStringLiteral(".aan")}};
    for (const auto& p : paths)
        ini.WriteString(key, QLatin1String(p.Key), base + p.Extension);
}

}  // namespace

// Only a WPARAM of exactly 1 counts as unattended. While an exchange runs, the request is only
// recorded (1 or 0) in ExchangeRequeued, which doSync's final clean-up reposts and resets to -1,
// so several requests during one run collapse into the last one. With the linked table closed
// nothing runs and ExchangePending is set instead.
void TBrindle::UMdataexchange(WPARAM unattended) {
    DebugTrace(QStringLiteral("UMdataexchange"));
    if (ExchangeBusy) {
        // A run pumps messages (wizard, progress): this request runs once after it.
        ExchangeRequeued = unattended == 1 ? 1 : 0;
        return;
    }
    if (!KADTable->Active()) {
        ExchangePending = true;
        return;
    }
    doSync(unattended == 1);
}

// Runs the wizard unattended with bAutoUpdate off, so its auto-update box starts unchecked; the
// guard puts the user's value back on return, overwriting whatever doSync stored from the wizard.
void TBrindle::UpdateBtnClick() {
    if (!RoleAllows(opt::capEditData))
        return;
    const bool autoUpdate = bAutoUpdate;
    bAutoUpdate = false;
    const auto restore = qScopeGuard([&] { bAutoUpdate = autoUpdate; });
    doSync(true);
}

// An attended run: clearing ScheduledProfile keeps a profile left from a cancelled or scheduled
// request from being preloaded into the wizard.
void TBrindle::SyncDBBtnClick() {
    if (!RoleAllows(opt::capEditData))
        return;
    ScheduledProfile.clear();
    doSync(false);
}

// Loads the table's map and any profile, shows the Data Exchange Wizard, stores the choices back
// into the settings, saves the map and profile files, then runs the exchange in the direction the
// map points. Scope guards run in reverse order of creation, so endExchange (reopen table, hide
// bar) runs before finalCleanUp.
void TBrindle::doSync(bool unattended) {
    // Called directly from the buttons as well, so the busy check repeats here; a request arriving
    // during a run is dropped here rather than queued.
    if (ExchangeBusy)
        return;
    if (!ACTDbOpen && !OpenACTDatabase(true))
        return;
    ExchangeBusy = true;
    const int startMode = iMode;
    bUpdateACTMaster = ACTMaster;
    // Clearing ExchangeBusy before reposting lets the queued message pass UMdataexchange's busy
    // test. ModeBtnClick is called again only when the run changed iMode, and its exceptions are
    // swallowed because a throw from a scope guard's destructor would end the program.
    const auto finalCleanUp = qScopeGuard([&] {
        ExchangeBusy = false;
        if (iMode != startMode) {
            try {
                ModeBtnClick();
            } catch (...) {
                DebugTrace(QStringLiteral("EXCEPT doSync ModeBtnClick: ") + ExceptionMessage());
            }
        }
        if (ExchangeRequeued >= 0) {
            PostMessage(Handle(), UM_DATAEXCHANGE, static_cast<WPARAM>(ExchangeRequeued), 0);
            ExchangeRequeued = -1;
        }
    });

    // Backup warning.
    if (!ACTMaster && bWarnBackup) {
        // Shown only when ACT! is not the master; any answer but Yes abandons the run, and ticking
        // the box turns the warning off for later runs.
        TWarnDlg warning(this);
        warning.Memo1->setPlainText(
            QStringLiteral("Before updating either databases it is strongly recommended that you perform a backup.") +
            QStringLiteral("\r\n\r\n") + QStringLiteral("Are you sure you want to continue with the update?"));
        if (Ui().ShowModal(warning) != mrYes)
            return;
        bWarnBackup = !warning.ShowWarnChk->isChecked();
    }

    // The grid's column names are the table-side fields the wizard offers for mapping.
    TStringList tableFields;
    GridColumnNames(Grid1, tableFields);
    KADTable->Open();
    TStringList mapLines;
    // Clamped to 0, the contacts entity, whose map is saved to mapPath.
    if (dbIndex < 0)
        dbIndex = 0;

    TUpdateWizDlg wizard(this);
    QString folder;
    EnsureTrailingBackslash(SettingsPath, folder);
    QString key = GetSettingsKey(*KADTable);
    // An empty key leaves ext empty, and every map and note-fields load below is skipped.
    QString ext = key.isEmpty() ? QString() : MapExtension(dbIndex);

    for (const QString& name : ListedProfiles(TIniFile(SettingsINI), folder))
        wizard.ProfileList->addItem(name);
    // No profile is selected at first; a scheduled profile is put in as edit text below.
    wizard.ProfileList->setCurrentIndex(-1);

    const QString tableName = KADTable->TableOrQueryName();
    wizard.SettingsINI = SettingsINI;
    wizard.NoteFieldsFilePath = folder + key + QStringLiteral(".aan");
    wizard.MapFilePath = folder + key + ext;
    wizard.ACTDbFile = ACTDbFile;
    wizard.DatabasePath = KADDatabase->Database();
    wizard.TableName = tableName;
    const QString defaultName = DefaultProfileName(ACTDbFile, KADDatabase->Database(), tableName);
    // The default profile is named from the ACT! file, database and table; when no name comes
    // back, nothing loads unless a profile is scheduled.
    QString profileIni = defaultName.isEmpty() ? QString() : folder + defaultName + QStringLiteral(".ini");
    // A scheduled profile replaces the default only when its name passes IsValidProfileName and
    // its INI file exists.
    if (!ScheduledProfile.isEmpty() && IsValidProfileName(ScheduledProfile) &&
        FileExists(folder + ScheduledProfile + QStringLiteral(".ini"))) {
        AppendDebugLog(QStringLiteral("Profile Loaded: ") + ScheduledProfile + QStringLiteral(": ") + NowText());
        wizard.ProfileList->setEditText(ScheduledProfile);
        wizard.LoadedProfile = ScheduledProfile;
        profileIni = folder + ScheduledProfile + QStringLiteral(".ini");
    }
    // Paths from the default profile name; a loaded profile INI replaces them with the paths it
    // stored.
    QString notesMapPath = folder + defaultName + QStringLiteral(".anh");
    QString mapPath = folder + defaultName + ext;
    QString noteFieldsPath = folder + defaultName + QStringLiteral(".aan");

    // SettingsINI points at the profile only for ReadINI and is restored when the block ends, so
    // later writes still go to the control's own INI; read-only, mode and pending mode change are
    // saved and put back so loading a profile never changes them.
    if (!profileIni.isEmpty() && FileExists(profileIni)) {
        AppendDebugLog(QStringLiteral("Settings Loaded: ") + profileIni + QStringLiteral(": ") + NowText());
        const QString settingsIni = SettingsINI;
        const auto restoreIni = qScopeGuard([&] { SettingsINI = settingsIni; });
        SettingsINI = profileIni;
        const bool readOnly = bOpenReadOnly;
        const int mode = iMode;
        const bool modePending = ModeChangePending;
        ReadINI(false);
        bOpenReadOnly = readOnly;
        iMode = mode;
        ModeChangePending = modePending;
        // The profile's own entity: an activities, sales or notes profile runs as such.
        dbIndex = qMax(0, TIniFile(profileIni).ReadInteger(kSetupSection, QStringLiteral("dbIndex"), 0));
        const QString current = KADTable->TableOrQueryName();
        // Table names are compared without ' delimiters, so 'Orders' and Orders match; a profile
        // naming a table not in TableList ends the run before the wizard opens.
        if (!sProfileTableName.isEmpty() && !current.isEmpty() &&
            StripDelimiters(sProfileTableName, '\'') != StripDelimiters(current, '\'')) {
            const int index = TableList->findText(sProfileTableName, Qt::MatchFixedString);
            if (index < 0)
                return;
            TableList->setCurrentIndex(index);
            try {
                TableListChange();
            } catch (...) {
                DebugTrace(QStringLiteral("EXCEPT doSync TableListChange: ") + ExceptionMessage());
            }
        }
        // Recomputed because TableListChange may have switched the linked table.
        key = GetSettingsKey(*KADTable);
        ext = key.isEmpty() ? QString() : MapExtension(dbIndex);
        AppendDebugLog(QStringLiteral("Table Loaded: ") + key + QStringLiteral(": ") + NowText());
        const TIniFile profile(profileIni);
        // Each path falls back to folder+key plus its extension when the profile section lacks the
        // entry.
        notesMapPath = profile.ReadString(key, QStringLiteral("iNotes"), folder + key + QStringLiteral(".anh"));
        mapPath = profile.ReadString(key, QStringLiteral("Map"), folder + key + ext);
        noteFieldsPath = profile.ReadString(key, QStringLiteral("MapAN"), folder + key + QStringLiteral(".aan"));
    }

    // A stored map path that no longer exists falls back to the table's own map file.
    if (!FileExists(mapPath))
        mapPath = folder + key + ext;
    if (!key.isEmpty() && FileExists(mapPath))
        mapLines.LoadFromFile(mapPath);

    // The wizard's controls from the settings.
    wizard.AccessTables->addItems(KADDatabase->TableNames());
    wizard.AccessTables->setEditText(KADTable->TableOrQueryName());
    wizard.ACTAppPath = ACTAppPath;
    wizard.SettingsPath = SettingsPath;
    wizard.InstallFolder = InstallFolder;
    wizard.GroupField = sGroupField;
    wizard.LastCountryCode = sLastCountryCode;
    wizard.RecordType = RecordType;
    wizard.SalesAvailable = SalesAvailable;
    wizard.IsACT2005 = bACT2005;
    wizard.NoteEntryFields = &NoteEntryFields;
    wizard.TranslateIDChk->setChecked(bTranslateID);
    wizard.PhoneFormatList->setCurrentIndex(nPhoneFormat);
    wizard.TranslateModeGrp->SetItemIndex(iTranslateMode);
    wizard.RightBtn->setVisible(bUpdateACTMaster);
    wizard.LeftBtn->setVisible(!bUpdateACTMaster);
    wizard.AutoUpdateChk->setChecked(bAutoUpdate);
    wizard.DataExchangeChk->setChecked(bDataExchangeChk);
    wizard.CreateNewChk->setChecked(bAutoAppend);
    wizard.ImportNewRad->setChecked(bImportOnly);
    wizard.UpdateLinkRad->setChecked(!bImportOnly);
    wizard.ImportSupChk->setChecked(bImportSup);
    wizard.NotesRad->setChecked(bImportNotes);
    wizard.HistoryRad->setChecked(bImportHistory);
    wizard.ActivitiesRad->setChecked(bImportActivities);
    wizard.OpportunitiesRad->setChecked(bImportOpportunities);
    wizard.UpdateNotesChk->setChecked(bUpdateNotes);
    wizard.UpdateFirstOnlyChk->setChecked(bUpdateFirstOnly);
    wizard.SumNumChk->setChecked(bSumNum);
    wizard.AddCompanyChk->setChecked(bAddCompanyRec);
    wizard.MapGroupChk->setChecked(bMapGroup);
    wizard.CreateNewGroupChk->setChecked(bNewGroup);
    wizard.CountryCodes->setEditText(sLastCountryCode);
    // Later assignments win: bAllAccess over bSingleAccessUpdate over the current-view or
    // ACT!-master choice, so with the first two both set the wizard shows item 0.
    if (bUpdateACTMaster || CurrentView)
        wizard.AccessGrp->SetItemIndex(1);
    if (bSingleAccessUpdate)
        wizard.AccessGrp->SetItemIndex(2);
    if (bAllAccess)
        wizard.AccessGrp->SetItemIndex(0);
    // Item 0 is offered only when both link lists have entries; otherwise item 1 is shown and
    // MatchByLink tells the wizard whether links exist. bSingleUpdate overrides both with item 2.
    const bool linked = LinkACTFields.Count() > 0 && LinkTableFields.Count() > 0;
    if (!bSelectedUpdate && linked) {
        wizard.ACTGrp->SetItemIndex(0);
    } else {
        wizard.ACTGrp->SetItemIndex(1);
        wizard.MatchByLink = linked;
    }
    if (bSingleUpdate)
        wizard.ACTGrp->SetItemIndex(2);
    // For groups the first item is renamed and groups' dbIndex 3 shows as item 0, which the
    // accepted branch maps back to 3; companies always start at item 0.
    if (RecordType == 3) {
        wizard.ACTTables->setItemText(0, QStringLiteral("Groups"));
        wizard.ACTTables->setCurrentIndex(dbIndex == 3 ? 0 : qMin(dbIndex, 3));
    } else if (RecordType == 8) {
        dbIndex = 0;
        wizard.ACTTables->setCurrentIndex(0);
    } else {
        // Notes/history is the fourth item; the run stores it back as 4.
        wizard.ACTTables->setCurrentIndex(qMin(dbIndex, 3));
    }
    // Cleared first so a table without a note-fields file starts with none rather than the
    // previous table's list.
    NoteEntryFields.Clear();
    if (!FileExists(noteFieldsPath))
        noteFieldsPath = folder + key + QStringLiteral(".aan");
    if (!key.isEmpty() && FileExists(noteFieldsPath))
        NoteEntryFields.LoadFromFile(noteFieldsPath);
    // A loaded map decides the direction: MapGoesToTable shows the right button and hides the
    // left, or the reverse.
    if (mapLines.Count() > 0) {
        wizard.RightBtn->setVisible(MapGoesToTable(mapLines));
        wizard.LeftBtn->setVisible(wizard.RightBtn->isHidden());
    }

    // The ACT! field catalogue the wizard maps against: contacts, unless bACT2005 is set and the
    // control works on groups (RecordType 3) or companies (RecordType 8).
    const TStringList* catalogue = &ContactFields;
    if (bACT2005) {
        wizard.ACTTables->setEnabled(false);
        wizard.NoteFields = &NoteFields;
        wizard.ActivityFields = &ActivityFields;
        wizard.OpportunityFields = &OpportunityFields;
        // Loads a supplemental map into mapLines when it is wanted and its file exists, in the
        // order notes, activities, opportunities.
        const auto reload = [&](bool wanted, const char* extension) {
            const QString path = folder + key + QLatin1String(extension);
            if (wanted && !key.isEmpty() && FileExists(path))
                mapLines.LoadFromFile(path);
        };
        reload(bImportSup && (bImportNotes || bImportHistory), ".anh");
        reload(bImportSup && bImportActivities, ".aaa");
        reload(bImportSup && bImportOpportunities, ".aao");
        if (RecordType == 3) {
            catalogue = &GroupFields;
        } else if (RecordType == 8) {
            catalogue = &CompanyFields;
            wizard.ACTTables->setItemText(0, QStringLiteral("Companies"));
        }
    }
    // Until the control's start-up has made its component, the wizard keeps a view of its own
    // on the same store.
    wizard.Scheduler = JvScheduledXEvents.get();
    int result = QDialog::Rejected;
    {
        const TWizardOpen open;  // no scheduled run of any control starts inside it
        result = wizard.Execute(unattended, *catalogue, mapLines, tableFields);
    }
    AppendDebugLog(QStringLiteral("Dialog Closed: ") + NowText());

    bool notesWanted = false;
    // These three settings are stored whether the wizard was accepted or cancelled.
    bAutoUpdate = wizard.AutoUpdateChk->isChecked();
    bDataExchangeChk = wizard.DataExchangeChk->isChecked();
    bAutoAppend = wizard.CreateNewChk->isChecked();
    if (result == QDialog::Accepted) {
        ScheduledProfile.clear();
        bTranslateID = wizard.TranslateIDChk->isChecked() && !bACT2005;
        nPhoneFormat = wizard.PhoneFormatList->currentIndex();
        iTranslateMode = wizard.TranslateModeGrp->ItemIndex();
        // The group items map back to the flags one to one: AccessGrp item 2, for example, sets
        // bSingleAccessUpdate and clears bAllAccess and CurrentView.
        bSelectedUpdate = wizard.ACTGrp->ItemIndex() == 1;
        bSingleUpdate = wizard.ACTGrp->ItemIndex() == 2;
        bAllAccess = wizard.AccessGrp->ItemIndex() == 0;
        CurrentView = wizard.AccessGrp->ItemIndex() == 1;
        bSingleAccessUpdate = wizard.AccessGrp->ItemIndex() == 2;
        bImportOnly = wizard.ImportNewRad->isChecked();
        // An import-only run always appends new records.
        if (bImportOnly)
            bAutoAppend = true;
        bImportSup = wizard.ImportSupChk->isChecked();
        bImportNotes = wizard.NotesRad->isChecked();
        bImportHistory = wizard.HistoryRad->isChecked();
        bImportActivities = wizard.ActivitiesRad->isChecked();
        bImportOpportunities = wizard.OpportunitiesRad->isChecked();
        bUpdateNotes = wizard.UpdateNotesChk->isChecked();
        bUpdateFirstOnly = wizard.UpdateFirstOnlyChk->isChecked();
        bSumNum = wizard.SumNumChk->isChecked();
        bAddCompanyRec = wizard.AddCompanyChk->isChecked();
        bMapGroup = wizard.MapGroupChk->isChecked();
        bNewGroup = wizard.CreateNewGroupChk->isChecked();
        sGroupField = wizard.GroupField;
        sLastCountryCode = wizard.CountryCodes->currentText();
        sProfileTableName = wizard.AccessTables->currentText();
        // Notes are synced after the run only when the box was both ticked and visible.
        notesWanted = bUpdateNotes && !wizard.UpdateNotesChk->isHidden();
        bUpdateACTMaster = !wizard.RightBtn->isHidden();
        // The run goes the way its map points (an unattended run shows no buttons to choose).
        if (mapLines.Count() > 0)
            bUpdateACTMaster = MapGoesToTable(mapLines);

        // ModeBtnClick runs with the table's BeforeClose and AfterOpen handlers detached; the
        // guard reattaches them and hides the status toolbar when this block ends. If the switch
        // changed iMode, the final clean-up calls ModeBtnClick again.
        if (!bUpdateACTMaster && iMode == 0 && wizard.AccessGrp->ItemIndex() == 0) {
            // Every row is reachable only with the table no longer filtered by the ACT! record.
            StatusToolbar->show();
            const auto beforeClose = std::exchange(KADTable->BeforeClose, nullptr);
            const auto afterOpen = std::exchange(KADTable->AfterOpen, nullptr);
            const auto reattach = qScopeGuard([&] {
                KADTable->BeforeClose = beforeClose;
                KADTable->AfterOpen = afterOpen;
                StatusToolbar->hide();
            });
            ModeBtnClick();
        }

        // Wizard item to stored entity: item 3 becomes 4 (notes/history), and item 0 becomes 3 for
        // groups and 5 for companies, so a groups run on item 0 stores 3 and the next wizard shows
        // item 0 again.
        dbIndex = qMax(0, wizard.ACTTables->currentIndex());
        if (dbIndex == 3)
            dbIndex = 4;
        if (RecordType == 3 && dbIndex == 0)
            dbIndex = 3;
        if (RecordType == 8 && dbIndex == 0)
            dbIndex = 5;

        // Maps are saved only when the table has a key.
        if (!key.isEmpty()) {
            QString savePath;
            // Notes maps go to notesMapPath and contacts maps to mapPath. A supplemental extension
            // (opportunities over activities over notes), or an entity without its own path, puts
            // the file beside mapPath under that extension. The map is then copied to the
            // profile's and the table's names, and ext keeps the extension for the profile's Map
            // entry.
            QString saveExt = MapExtension(dbIndex);
            if (dbIndex == 4)
                savePath = notesMapPath;
            else if (dbIndex == 0)
                savePath = mapPath;
            // A supplemental import's map has its own file, not the contacts map.
            if (bImportSup && (bImportNotes || bImportHistory))
                saveExt = QStringLiteral(".anh");
            if (bImportActivities)
                saveExt = QStringLiteral(".aaa");
            if (bImportOpportunities)
                saveExt = kOpportunityMapExtension;
            if (savePath.isEmpty() || saveExt != MapExtension(dbIndex))
                savePath = ChangeFileExt(mapPath, saveExt);
            try {
                mapLines.SaveToFile(savePath);
            } catch (...) {
                DebugTrace(QStringLiteral("TF.SaveToFile(sMap): ") + ExceptionMessage());
            }
            AppendDebugLog(QStringLiteral("Settings Saved: ") + savePath + QStringLiteral(": ") + NowText());
            const QString profileName = wizard.ProfileName;
            if (IsValidProfileName(profileName))
                CopyFile(savePath, folder + profileName + saveExt, false);
            CopyFile(savePath, folder + key + saveExt, false);
            ext = saveExt;

            // An empty note-fields list removes its file instead of saving an empty one.
            if (NoteEntryFields.Count() == 0)
                DeleteFile(noteFieldsPath);
            else
                NoteEntryFields.SaveToFile(noteFieldsPath);
        }
        if (!bUpdateNotes)
            NoteEntryFields.Clear();
        // An attended run that asked not to run now keeps its saved settings but clears the map,
        // so it ends at "Nothing to do".
        if (wizard.NoRunNow && !unattended)
            mapLines.Clear();

        // An invalid profile name is logged and nothing is written; a valid one gets the settings
        // through WriteINI with SettingsINI pointed at folder+profile+.ini, then its nine map
        // paths under the table's key.
        const QString profile = wizard.ProfileName;
        if (!profile.isEmpty() && !IsValidProfileName(profile)) {
            DebugTrace(QStringLiteral("doSync: profile name refused: ") + profile);
        } else if (!profile.isEmpty()) {
            const QString settingsIni = SettingsINI;
            const auto restoreIni = qScopeGuard([&] { SettingsINI = settingsIni; });
            SettingsINI = folder + profile + QStringLiteral(".ini");
            WriteINI();
            if (!key.isEmpty()) {
                TIniFile ini(SettingsINI);
                WriteProfilePaths(ini, key, folder + profile, ext);
            }
        }
    } else {
        // A cancelled wizard runs nothing. If loading the chosen profile was requested, it stays
        // in ScheduledProfile and an attended request is posted; that message is handled after
        // this run's clean-up clears ExchangeBusy, and the next doSync preloads the profile.
        mapLines.Clear();
        ScheduledProfile = wizard.ProfileList->currentText();
        if (!ScheduledProfile.isEmpty() && wizard.LoadRequested)
            PostMessage(Handle(), UM_DATAEXCHANGE, 0, 0);
        else
            ScheduledProfile.clear();
    }

    // Runs on every return from here on, including "Nothing to do".
    const auto endExchange = qScopeGuard([&] {
        try {
            KADTable->Open();
        } catch (...) {
            DebugTrace(QStringLiteral("EXCEPT doSync: ") + ExceptionMessage());
        }
        ProgressBar1->hide();
        AppendDebugLog(QStringLiteral("Sync Event End: ") + NowText());
    });
    if (mapLines.Count() == 0) {
        AppendDebugLog(QStringLiteral("Nothing to do: ") + NowText());
        return;
    }
    // The call depends on direction and entity: table side, a single record on each side, the
    // bACT2005 path, or ACT! from the table for the rest.
    if (bUpdateACTMaster) {
        UpdateAccessFromACT(mapLines, dbIndex);
    } else if (!bACT2005 && bSingleUpdate && bSingleAccessUpdate) {
        // bAutoUpdate is forced on only for this call; contacts go through KADTableAfterPost,
        // other entities through UpdateACTFromAccess.
        const bool autoUpdate = std::exchange(bAutoUpdate, true);
        const auto restore = qScopeGuard([&] { bAutoUpdate = autoUpdate; });
        if (dbIndex == 0)
            KADTableAfterPost(*KADTable);
        else
            UpdateACTFromAccess(mapLines, dbIndex);
    } else if (bACT2005) {
        bool ok = true;
        bool supplemental = false;
        // Supplemental imports: notes or history run as entity 4; opportunities (2) then
        // activities (1), the second only if the first succeeded.
        if (bImportSup && (bImportNotes || bImportHistory)) {
            supplemental = true;
            ok = UpdateACTNetFromAccess(mapLines, 4);
        } else if (bImportSup && (bImportOpportunities || bImportActivities)) {
            supplemental = true;
            if (bImportOpportunities)
                ok = UpdateACTNetFromAccess(mapLines, 2);
            if (ok && bImportActivities)
                ok = UpdateACTNetFromAccess(mapLines, 1);
        } else {
            // A plain run swallows its exceptions and returns, skipping the progress setup and the
            // notes sync below.
            try {
                UpdateACTNetFromAccess(mapLines, dbIndex);
            } catch (...) {
                DebugTrace(QStringLiteral("EXCEPT doSync UpdateACTNetFromAccess: ") + ExceptionMessage());
            }
            return;
        }
        if (!ok)
            return;
        // Only after a successful supplemental import, with SkipNextCaption set just for the call.
        if (supplemental) {
            SkipNextCaption = true;
            const auto clear = qScopeGuard([&] { SkipNextCaption = false; });
            ACTNet.Invoke(16, DISPATCH_METHOD);  // UpdateRecord
        }
    } else {
        UpdateACTFromAccess(mapLines, dbIndex);
    }
    ProgressBar1->setRange(0, mapLines.Count());
    ProgressBar1->setVisible(mapLines.Count() > 1);
    // Notes of the current record are synced only when wanted, the notes table is open and
    // bACT2005 is off.
    if (notesWanted && KADTable2->Active() && !bACT2005)
        SyncCurrentNotes();
}
