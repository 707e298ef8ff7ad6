// Deferred start-up and tear-down: the host creates the control long before it can talk to
// it, so the start-up waits two seconds after the first start command, connects to the host,
// builds the catalogues, prepares the scratch database and reads the settings. The tear-down
// undoes it when the host destroys the control or writes "finis".
#include "control/BrindleImpl1.h"
#include "control/HelperU.h"

#include "platform/com/ClassRegistry.h"
#include "platform/datetime/DateText.h"
#include "platform/datetime/DateTime.h"
#include "platform/files/Files.h"
#include "platform/files/Folders.h"
#include "platform/inifiles/IniFiles.h"
#include "platform/registry/Registry.h"
#include "platform/ui/UiServices.h"
#include "platform/widgets/DBGrid.h"
#include "platform/widgets/ListBox.h"

#include <QAction>
#include <QComboBox>
#include <QSignalBlocker>
#include <QTimer>

using namespace plat;

namespace {

// The plug-in's object.
constexpr CLSID CLSID_CoACTNetObj{0x6C37EF41, 0x4ACC, 0x4F96, {0x90, 0x03, 0x0C, 0x58, 0xD2, 0x77, 0x01, 0xB2}};
constexpr IID IID__ACTNetObj{0xC600A9B3, 0xFA29, 0x41A2, {0xB6, 0xA7, 0x7A, 0x7F, 0xA6, 0x3C, 0xBE, 0x9A}};
constexpr DISPID kGetDatabaseFile = 9, kGetDataFolder = 10, kGetUserName = 27, kGetVersion = 29;

const QString kFirstNotification = QStringLiteral("ACT2005:ContactChanged:, $$Brindle$$, $$RELOAD$$");
const QString kTriggerCommand = QStringLiteral("BRTRIG1");
// The hand-over files of the trigger programs: every control, and the ACT! 6 group view.
const char* const kHandOverFiles[] = {"Brindle.INI", "BrindleG.INI"};

// The desktop's drop shadows under menus and tool tips, kept with the user's desktop settings
// (on unless the user switched them off).
const QString kDesktopKey = QStringLiteral("\\Control Panel\\Desktop");
const QString kDropShadow = QStringLiteral("DropShadow");

bool SystemDropShadow() {
    TRegistry reg(HKEY_CURRENT_USER);
    if (!reg.OpenKeyReadOnly(kDesktopKey) || reg.GetDataType(kDropShadow) != TRegDataType::rdInteger)
        return true;
    return reg.ReadInteger(kDropShadow) != 0;
}

void SetSystemDropShadow(bool on) {
    TRegistry reg(HKEY_CURRENT_USER);
    if (reg.OpenKey(kDesktopKey, true))
        reg.WriteInteger(kDropShadow, on ? 1 : 0);
}

QString HandOverFile(const char* name) { return IncludeTrailingPathDelimiter(GetWindowsDirectory()) + name; }

// The title of the control's ACT! 6 tab: the value of the first "TITLE =" line of the tab file,
// without its double quotes; empty when there is none, or when it could not name a file.
QString TabFileTitle(const QString& tabFile) {
    TStringList lines;
    lines.LoadFromFile(tabFile);
    for (int i = 0; i < lines.Count(); ++i) {
        const int at = lines[i].indexOf(QLatin1String("TITLE ="));
        if (at < 0)
            continue;
        QString title = lines[i].mid(at + 8);
        if (title.startsWith('"'))
            title.remove(0, 1);
        if (title.endsWith('"'))
            title.chop(1);
        if (title.contains('/') || title.contains('\\')) {
            DebugTrace(QStringLiteral("Tab title with a path separator ignored: ") + title);
            return QString();
        }
        return title;
    }
    return QString();
}

}  // namespace

void TBrindle::WarnBox(const QString& text) {
    Ui().MessageBox(text, gProductTitle, MB_OK | MB_ICONWARNING | MB_TOPMOST | MB_SETFOREGROUND);
}

void TBrindle::UMStartup() { ShowTimer->start(); }

void TBrindle::ShowTimerTimer() {
    if (!ShowTimer->isActive())
        return;
    ShowTimer->stop();
    DeferredStartup();
}

bool TBrindle::HookBrowser() {
    try {
        LockDB1->setVisible(false);
        ACTNameField = QStringLiteral("FULLNAME");
        ACTTableName = QStringLiteral("TBL_CONTACT");
        if (!ACTNetExists()) {
            const ComPtr<IDispatch> net = CreateComObject(CLSID_CoACTNetObj).As<IDispatch>(IID__ACTNetObj);
            if (!net)
                throw EOleSysError(OleErrorText(E_NOINTERFACE), E_NOINTERFACE);
            ACTNet = OleVariant(Variant(net));
        }
    } catch (...) {
        DebugTrace(QStringLiteral("HookBrowser: ") + ExceptionMessage());
        ACTNet = OleVariant();
    }
    return true;
}

void TBrindle::DeferredStartup() {
    std::exception_ptr failure;
    try {
        bInTransaction = false;
        ModeChangePending = false;
        StartupPending = true;
        // A start-up after a tear-down finds the form as a new one is.
        setEnabled(true);
        Grid1->setVisible(true);

        if (!SavedDropShadow && SystemDropShadow()) {
            SetSystemDropShadow(false);
            SavedDropShadow = true;
        }

        SkipNextCaption = false;
        bTabActive = false;
        HookBrowser();
        bTabActive = !bACT2005;

        ACTIdleLimit = 3000;
        // Nothing is allowed beyond the Restricted role until the host names the user's role.
        SetRoleFromName(QString());
        DropScratchDatabase();
        ScratchDbName.clear();
        ScratchDatabase = std::make_unique<TKADaoDatabase>();
        for (db::TKADaoTable* table : {KADTable.get(), KADTable2.get()})
            if (table->Database() != KADDatabase.get())
                table->SetDatabase(KADDatabase.get());

        CreateAXForm(true);
        ApplyUserPermissions();

        QString prefix;
        if (RecordType == 3) {
            LookupExt = QStringLiteral(".lgl");
            LinkExt = QStringLiteral(".agl");
            prefix = QStringLiteral("agr");
        } else if (RecordType == 8) {
            LookupExt = QStringLiteral(".lcl");
            LinkExt = QStringLiteral(".acl");
            prefix = QStringLiteral("acr");
        } else {
            LookupExt = QStringLiteral(".lal");
            LinkExt = QStringLiteral(".aal");
            prefix = QStringLiteral("aar");
        }
        // The temporary-name service picks its numbers at random, so a free name turns up
        // quickly; the bound keeps a folder that takes no files from holding the start-up.
        constexpr int kNameTries = 1000;
        for (int n = 1; ScratchDbName.isEmpty() || FileExists(WorkFolder + ScratchDbName); ++n) {
            if (n > kNameTries)
                throw EFileError(QStringLiteral("No free name for the scratch database in ") + WorkFolder);
            QString name;
            MakeTempFileName(prefix + QString::number(n), QStringLiteral("mdb"), name);
            ScratchDbName = ExtractFileName(name);
        }
        CreateMasterScratchTable();

        OpenDB1->setVisible(true);
        ReadINI(false);
        Grid2->SetReadOnly(bReadOnlyTable);
        if (!SettingsINI.isEmpty())
            TIniFile(SettingsINI).WriteInteger(QStringLiteral("Setup"), QStringLiteral("Handle"), static_cast<int>(Handle()));
        WriteHandleHandOver();

        NoteTypes.Clear();
        for (const QString& line : TIniFile(InstallFolder + QStringLiteral("ZED.ini")).ReadSectionValues(QStringLiteral("NOTETYPE")))
            NoteTypes.Add(line);

        if (!bACT2005)
            RegisterTriggerCommand();
    } catch (...) {
        failure = std::current_exception();
    }
    StartupPending = false;
    Set_Caption(kFirstNotification);
    if (!failure)
        StartScheduledEvents();  // the user's scheduled exchanges fire while the control is loaded
    if (failure) {
        try {
            std::rethrow_exception(failure);
        } catch (...) {
            Ui().MessageBox(ExceptionMessage(), gProductTitle, MB_OK | MB_ICONERROR);
        }
    }
}

void TBrindle::CreateAXForm(bool allowTimer) {
    ACTSessionOpen = false;
    ACTDbOpen = false;
    if (bACT2005) {
        SettingsINI = gDataFolder + QStringLiteral("Brindle2005.INI");
        ACTMainWnd = 0;
        try {
            if (!FileExists(ACTDbFile))
                ACTDbFile = VarToStr(ACTNet.Invoke(kGetDatabaseFile, DISPATCH_METHOD));
            ACTUserName = VarToStr(ACTNet.Invoke(kGetUserName, DISPATCH_METHOD));
            ACTVersionText = VarToStr(ACTNet.Invoke(kGetVersion, DISPATCH_METHOD));
            EnsureTrailingBackslash(VarToStr(ACTNet.Invoke(kGetDataFolder, DISPATCH_METHOD)), ACTDataPath);
            ReadINI(false);
            ReadACT2005Fields();
        } catch (...) {
            DebugTrace(QStringLiteral("CreateAXForm: ") + ExceptionMessage());
        }
        RecordType = 1;
        if (allowTimer)
            Timer1->start();
        FollowPending = true;
        return;
    }

    // The application object is made for each use and let go when the use ends.
    struct ReleaseApp {
        OleVariant& app;
        ~ReleaseApp() { app = OleVariant(); }
    } release{ACTApp};
    try {
        ACTApp = OleVariant(Variant(CreateOleObject(QStringLiteral("ACTOLE.APPOBJECT"))));
    } catch (const EOleSysError&) {
        WarnBox(QStringLiteral("NULL AppObj - Problem connecting with ACT"));
    }
    // Without the object this call fails, which ends the start-up here.
    const bool dbOpen = ACTApp.Call(QStringLiteral("IsDBOpen")).ToBool();
    if (dbOpen) {
        ACTUserName = VarToStr(ACTApp.Call(QStringLiteral("GetCurrentUserName")));
        ACTVersionText = VarToStr(ACTApp.Call(QStringLiteral("ACTVersion")));
        SetRoleFromPrivilege(ACTApp.Call(QStringLiteral("GetUserPrivilege")).ToInt());
        // ACT! draws no native windows here that could be found by their title; whether ACT!
        // is in front is read from its views instead (ACTIsForeground).
        if (!FileExists(ACTDbFile))
            ACTDbFile = VarToStr(ACTApp.Call(QStringLiteral("GetOpenDBName")));
        EnsureTrailingBackslash(VarToStr(ACTApp.Call(QStringLiteral("GetAppPath"))), ACTAppPath);

        QString tabFolder;
        EnsureTrailingBackslash(
            VarToStr(ACTApp.Get(QStringLiteral("Preferences")).Call(QStringLiteral("GetDefaultLocation"), 11)), tabFolder);
        const QString tabFile = FindFileNoCase(tabFolder + QStringLiteral("brindle.ctl"));
        if (FileExists(tabFile)) {
            const QString title = TabFileTitle(tabFile);
            if (!title.isEmpty())
                gProductTitle = title.toLower();
        }

        if (!ConnectActEvent1()) {
            WarnBox(QStringLiteral("NULL Registered"));
        } else {
            try {
                OLEConnect();
                OpenACTDatabase(true);
                if (allowTimer && ACTSessionOpen && ACTDbOpen)
                    Timer1->start();
            } catch (...) {
                DebugTrace(QStringLiteral("CreateAXForm: ") + ExceptionMessage());
                WarnBox(QStringLiteral("CreateAXForm: Error attempting to connect to ACT"));
            }
        }
    } else {
        WarnBox(QStringLiteral("CreateAXForm: NULL AppObjFrm.AppObj"));
    }
}

void TBrindle::RegisterTriggerCommand() {
    try {
        const OleVariant commands(Variant(CreateOleObject(QStringLiteral("ACTOLE.AUXCMDS"))));
        commands.Call(QStringLiteral("DeleteAuxCommand"), kTriggerCommand);
        commands.Call(QStringLiteral("AddAuxCommand"), kTriggerCommand, InstallFolder + QStringLiteral("BrTrig1.exe"),
                      InstallFolder, QStringLiteral("Post transaction"), QStringLiteral("Creates new access record"),
                      InstallFolder + QStringLiteral("brtrigsm.ico"), InstallFolder + QStringLiteral("brtriglg.ico"), 1);
        if (!commands.Call(QStringLiteral("AuxCommandExistsInToolbar"), RecordType, kTriggerCommand).ToBool())
            commands.Call(QStringLiteral("AddAuxCommandToToolbar"), RecordType, kTriggerCommand);
    } catch (...) {
        DebugTrace(QStringLiteral("ADD ACT Command EXCEPT: ") + ExceptionMessage());
    }
}

void TBrindle::WriteHandleHandOver() {
    const auto write = [this](const char* name) {
        TIniFile(HandOverFile(name)).WriteInteger(QStringLiteral("Setup"), QStringLiteral("Handle"), static_cast<int>(Handle()));
    };
    write(kHandOverFiles[0]);
    if (!bACT2005 && RecordType == 3)
        write(kHandOverFiles[1]);
}

void TBrindle::RemoveHandleHandOver() {
    // Another control may have taken the hand-over since; its handle stays.
    for (const char* name : kHandOverFiles) {
        TIniFile file(HandOverFile(name));
        if (file.ReadInteger(QStringLiteral("Setup"), QStringLiteral("Handle"), 0) == static_cast<int>(Handle()))
            file.DeleteKey(QStringLiteral("Setup"), QStringLiteral("Handle"));
    }
}

void TBrindle::UMNavigateHome() {
    // File names ignore case here as on the original platform: the page is named as it lies
    // on disk.
    Ui().ShellOpen(QStringLiteral("file://") + FindFileNoCase(InstallFolder + QStringLiteral("NavNet.htm")));
}

void TBrindle::DestroyAXForm() {
    AppendDebugLog(QStringLiteral("Destroy Event: ") + DateTimeToStr(Now()));
    setEnabled(false);
    if (TornDown)
        return;
    TornDown = true;
    // A tear-down may come before the start-up has made everything (inside its two seconds):
    // each step stands alone, so what does not exist yet stops none of the steps after it.
    const auto step = [](const std::function<void()>& work) {
        try {
            work();
        } catch (...) {
            DebugTrace(QStringLiteral("EXCEPT DestroyAXForm: ") + ExceptionMessage());
        }
    };
    step([&] {
        ShowTimer->stop();  // a start-up still waiting does not run on a torn-down control
        StartupPending = false;
        ACTNet = OleVariant();
        Timer1->stop();
    });
    step([&] { StopScheduledEvents(); });
    step([&] { WriteINI(); });
    step([&] { RemoveHandleHandOver(); });
    step([&] {
        ReleaseExcel();
        ExcelApp = OleVariant();
    });
    step([&] {
        if (SavedDropShadow) {
            SetSystemDropShadow(true);
            SavedDropShadow = false;
        }
    });
    step([&] {
        for (TDBGrid* grid : {Grid1, Grid2}) {
            grid->setEnabled(false);
            grid->setVisible(false);
        }
    });
    step([&] { DropScratchDatabase(); });
    step([&] {
        KADDatabase->CloseDatasets();
        KADTable->Close();
        KADDatabase->SetConnected(false);
        // The settings were written above; a start-up after this one links the database they
        // name anew and follows the record in view, as a new control does (a database still
        // named counts as linked already, a record still known as followed already).
        KADDatabase->SetDatabase(QString());
        CurrentRecordID.clear();
        for (QComboBox* list : std::initializer_list<QComboBox*>{TableList, DetailList}) {
            const QSignalBlocker quiet(list);
            list->clear();
        }
    });
    step([&] {
        for (TStringList* list : {&ContactFields, &GroupFields, &CompanyFields, &ActivityFields, &OpportunityFields,
                                  &NoteFields, &AllACTFieldNames, &PictureFields, &NoteTypes, &LinkACTFields,
                                  &LinkTableFields, &LookupACTFields, &LookupTableFields, &QueryParams, &ColumnControls,
                                  &NoteEntryFields, &SelectedFields, &SalesForecastIDs})
            list->Clear();
        DBList->Clear();
    });
    step([&] {
        ActEvent1.reset();
        for (OleVariant* object : {&ContactViewObj, &ACTEmail, &ACTNoteHistory, &ACTDatabase, &ACTApp})
            *object = OleVariant();
    });
}
