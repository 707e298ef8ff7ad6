// Start-up and tear-down against the ACT! stand-in in both generations, the ACT! 6 events and
// the record polling, and the message table.
#include "tests/control/host/HostFixture.h"

#include "control/HelperU.h"
#include "platform/classes/Classes.h"
#include "platform/files/Files.h"
#include "platform/files/Folders.h"
#include "platform/inifiles/Profile.h"
#include "platform/messages/Messages.h"
#include "platform/registry/Registry.h"
#include "platform/timing/Clock.h"
#include "platform/widgets/DBGrid.h"
#include "platform/widgets/ListBox.h"
#include "platform/widgets/Panel.h"

#include <QComboBox>
#include <QFile>
#include <QLabel>
#include <QTimer>
#include <functional>

using namespace plat;
using namespace hosttest;

namespace {

const QString kFirstNotice = QStringLiteral("ACT2005:ContactChanged:, $$Brindle$$, $$RELOAD$$");

QString HandOver(const char* file) { return IncludeTrailingPathDelimiter(GetWindowsDirectory()) + file; }

// The desktop's drop-shadow setting; "missing" when it was never written.
QString DropShadow() {
    TRegistry reg(HKEY_CURRENT_USER);
    if (!reg.OpenKeyReadOnly("\\Control Panel\\Desktop") || !reg.ValueExists("DropShadow"))
        return "missing";
    return QString::number(reg.ReadInteger("DropShadow"));
}

void SetDropShadow(int value) {
    TRegistry reg(HKEY_CURRENT_USER);
    reg.OpenKey("\\Control Panel\\Desktop", true);
    reg.WriteInteger("DropShadow", value);
}

void WriteText(const QString& file, const QString& text) {
    ForceDirectories(ExtractFilePath(file));
    TStringList lines;
    lines.SetText(text);
    lines.SaveToFile(file);
}

using Startup = HostFixture;

TEST_F(Startup, PluginStartsTearsDownAndStartsAgain) {
    StartAct(act::Generation::Act2005);
    TBrindle& f = Form();
    WriteText(f.InstallFolder + "ZED.ini", "[NOTETYPE]\n1=Call\n2=Meeting\n");
    StartControl();
    f.Timer1->stop();

    EXPECT_FALSE(f.StartupPending);
    EXPECT_TRUE(f.ACTNetExists());
    EXPECT_EQ(f.ACTUserName, "Chris Huffman");
    EXPECT_EQ(f.ACTVersionText, "7.0");
    EXPECT_EQ(f.ACTDataPath, session_->DataFolder());
    EXPECT_GT(f.ContactFields.Count(), 0);
    EXPECT_EQ(f.LinkExt, ".aal");
    EXPECT_EQ(f.LookupExt, ".lal");
    EXPECT_EQ(f.NoteTypes.toQStringList(), QStringList({"1=Call", "2=Meeting"}));
    EXPECT_EQ(f.LastCaption, "ContactChanged:");
    EXPECT_TRUE(Traced("ContactChange"));
    EXPECT_EQ(f.SettingsINI, f.SettingsPath + "FirmTBL_CONTACT_Brindle.INI");
    const QString handle = QString::number(f.Handle());
    EXPECT_EQ(SetupValue(gDataFolder + "Brindle2005.INI", "Handle"), handle);
    EXPECT_EQ(SetupValue(HandOver("Brindle.INI"), "Handle"), handle) << "the trigger programs find the control";
    EXPECT_EQ(SetupValue(HandOver("BrindleG.INI"), "Handle"), "<none>");
    EXPECT_EQ(DropShadow(), "0");
    const QString scratch = f.WorkFolder + f.ScratchDbName;
    EXPECT_TRUE(f.ScratchDbName.startsWith("aar") && f.ScratchDbName.endsWith(".mdb")) << f.ScratchDbName.toStdString();
    EXPECT_TRUE(FileExists(scratch));
    ASSERT_TRUE(f.KADMasterTable->Active());
    EXPECT_EQ(f.KADMasterTable->TableName(), "Table1");
    EXPECT_NE(f.KADMasterTable->FindField("Dummy"), nullptr);
    EXPECT_TRUE(ui_.Calls().isEmpty());

    gLogFile.clear();  // as a new load of the library
    f.Set_Caption("finis");
    EXPECT_TRUE(f.TornDown);
    EXPECT_FALSE(f.isEnabled());
    EXPECT_TRUE(f.Grid1->isHidden());
    EXPECT_FALSE(f.ACTNetExists());
    EXPECT_FALSE(FileExists(scratch));
    EXPECT_EQ(f.ContactFields.Count(), 0);
    EXPECT_EQ(SetupValue(HandOver("Brindle.INI"), "Handle"), "<none>");
    EXPECT_EQ(SetupValue(f.SettingsINI, "Handle"), handle) << "the settings are saved";
    EXPECT_EQ(DropShadow(), "1");
    QFile log(gDataFolder + "VantorLog.txt");
    ASSERT_TRUE(log.open(QIODevice::ReadOnly));
    EXPECT_TRUE(log.readAll().contains(": Destroy Event: "));

    StartControl();
    EXPECT_FALSE(f.TornDown);
    EXPECT_TRUE(f.isEnabled());
    EXPECT_FALSE(f.Grid1->isHidden());
    EXPECT_GT(f.ContactFields.Count(), 0);
    EXPECT_TRUE(FileExists(f.WorkFolder + f.ScratchDbName));
    EXPECT_EQ(SetupValue(HandOver("Brindle.INI"), "Handle"), handle);
}

TEST_F(Startup, Act6StartsFromTheApplicationObjectAndTheTabFile) {
    StartAct(act::Generation::Act6);
    WriteText(session_->TabFileFolder() + "Brindle.ctl",
              "ACT! Browser Control File Version 1.00\n[VIEW]\nTYPE = CONTACTTAB\nTITLE = \"Brindle Data\"\nPRIORITY = 3\n");
    const struct {
        act::ViewType View;
        int RecordType;
        const char* Settings;
        const char* LinkExt;
        bool GroupHandOver;
    } cases[] = {
        {act::ViewType::Contact, 1, "brindle data.INI", ".aal", false},
        {act::ViewType::Group, 3, "brindle dataG.INI", ".agl", true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Settings);
        session_->SetView(c.View);
        TBrindle f;
        f.Set_Caption("Create");
        Pump();
        f.ShowTimerTimer();
        Pump();
        EXPECT_TRUE(f.Timer1->isActive());
        f.Timer1->stop();

        EXPECT_EQ(gProductTitle, "brindle data");
        EXPECT_EQ(f.RecordType, c.RecordType);
        EXPECT_EQ(f.SettingsINI, gDataFolder + c.Settings);
        EXPECT_EQ(f.LinkExt, c.LinkExt);
        EXPECT_TRUE(f.ScratchDbName.startsWith(c.RecordType == 3 ? "agr" : "aar"));
        EXPECT_TRUE(f.ACTSessionOpen);
        EXPECT_TRUE(f.ACTDbOpen);
        EXPECT_TRUE(f.bTabActive);
        EXPECT_EQ(f.ACTDbFile, dbFile_);
        EXPECT_EQ(f.ACTUserName, "Chris Huffman");
        EXPECT_EQ(f.UserRole, 2);
        EXPECT_EQ(f.UserRoleName, "Administrator");
        EXPECT_EQ(f.ACTVersionText, "6.0");
        EXPECT_EQ(f.ACTAppPath, session_->AppPath());
        EXPECT_EQ(f.ACTApp.Type(), VT_EMPTY) << "the application object is let go";
        EXPECT_GT(f.ContactFields.IndexOf("Contact"), -1) << "the catalogues come from ACT!'s database";
        EXPECT_EQ(SetupValue(f.SettingsINI, "Handle"), QString::number(f.Handle()));
        EXPECT_EQ(SetupValue(HandOver("BrindleG.INI"), "Handle") == QString::number(f.Handle()), c.GroupHandOver);

        const QList<act::TAuxCommand> commands = session_->AuxCommands();
        ASSERT_EQ(commands.size(), 1);
        EXPECT_EQ(commands[0].Id, "BRTRIG1");
        EXPECT_EQ(commands[0].Program, f.InstallFolder + "BrTrig1.exe");
        EXPECT_EQ(commands[0].Name, "Post transaction");
        EXPECT_EQ(commands[0].SmallIcon, f.InstallFolder + "brtrigsm.ico");
        EXPECT_TRUE(commands[0].Toolbars.contains(c.RecordType));
        EXPECT_TRUE(ui_.Calls().isEmpty());
    }
}

TEST_F(Startup, Act6EventsAndPollingFollowTheRecord) {
    StartAct(act::Generation::Act6);
    StartControl();
    TBrindle& f = Form();
    f.Timer1->stop();
    traces_.clear();

    session_->SetCurrentId(act::ViewType::Contact, bob_);  // fires the position event
    Pump();
    EXPECT_EQ(f.CurrentRecordID, bob_);
    EXPECT_TRUE(Traced("ContactChange"));
    EXPECT_FALSE(f.BatchBusy);

    f.BatchBusy = true;  // a long job runs: events and polling keep out
    session_->SetCurrentId(act::ViewType::Contact, ann_);
    Pump();
    f.Timer1Timer();
    EXPECT_EQ(f.CurrentRecordID, bob_);
    f.BatchBusy = false;

    traces_.clear();
    f.Timer1Timer();  // the record in view is picked up
    EXPECT_EQ(f.CurrentRecordID, ann_);
    EXPECT_TRUE(Traced("ContactChange"));
    EXPECT_EQ(f.Timer1->interval(), 1000);

    traces_.clear();
    f.FollowPending = false;
    f.Timer1Timer();  // the same record again
    EXPECT_FALSE(Traced("ContactChange"));

    session_->SetView(act::ViewType::Group);  // ACT!'s contact view is not in front
    session_->SetCurrentId(act::ViewType::Contact, bob_);
    Pump();
    f.Timer1Timer();
    EXPECT_EQ(f.CurrentRecordID, ann_);

    // A change is transferred as an update, a new contact as an append.
    const struct {
        std::function<void()> Fire;
        QStringList Reached;
    } events[] = {
        {[&] { session_->FireContactChange(); }, {"UMContactChanged", "ACTUpdateEvent"}},
        {[&] { SendMessage(f.Handle(), UM_HOSTRECORDCHANGED, 0, 0); }, {"UMContactChanged", "ACTUpdateEvent"}},
        {[&] { session_->FireContactAdd(bob_); }, {"ACTUpdateEvent"}},
        {[&] { session_->FireContactAdd(QString()); }, {}},
    };
    for (const auto& e : events) {
        traces_.clear();
        e.Fire();
        Pump();
        for (const char* handler : {"UMContactChanged", "ACTUpdateEvent"})
            EXPECT_EQ(Traced(handler), e.Reached.contains(QLatin1String(handler))) << handler;
    }

    DeleteFile(f.SettingsINI);
    session_->FireDatabaseClose();
    Pump();
    EXPECT_TRUE(FileExists(f.SettingsINI)) << "ACT! closing its database saves the settings";
}

TEST_F(Startup, IdleDatabaseObjectIsReleasedUnlessLocked) {
    StartAct(act::Generation::Act6);
    StartControl();
    TBrindle& f = Form();
    f.Timer1->stop();
    f.CurrentRecordID = session_->CurrentId(act::ViewType::Contact);
    const struct {
        bool Locked;
        uint32_t Opened;
        uint32_t Elapsed;
        bool Released;
    } cases[] = {
        {false, 1000, 3001, true},
        {false, 1000, 3000, false},
        {false, 0xFFFFFF00u, 3001, true},  // across the wrap of the tick count
        {true, 1000, 100000, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << c.Locked << "/" << c.Opened << "/" << c.Elapsed);
        f.bLockDB = c.Locked;
        f.FollowPending = false;
        SetTestTickCount(c.Opened);
        ASSERT_TRUE(f.OpenACTDatabase(true));
        SetTestTickCount(c.Opened + c.Elapsed);
        f.Timer1Timer();
        EXPECT_EQ(f.ACTDatabase.Type() != VT_DISPATCH, c.Released);
    }
}

TEST_F(Startup, PluginPollingLinksTheDefaultDatabase) {
    StartAct(act::Generation::Act2005);
    StartControl();
    TBrindle& f = Form();
    f.Timer1->stop();
    f.CurrentRecordID.clear();
    traces_.clear();

    f.Timer1Timer();  // no default database: nothing to follow
    EXPECT_FALSE(f.FollowPending);
    EXPECT_FALSE(Traced("ContactChange"));

    f.DefaultDB = home_.file("Orders.mdb");
    WriteText(f.DefaultDB, "");
    f.Timer1Timer();
    EXPECT_EQ(f.DBList->Count(), 1);
    EXPECT_TRUE(Traced("ContactChange"));
    EXPECT_EQ(f.CurrentRecordID, session_->CurrentId(act::ViewType::Contact));
    EXPECT_FALSE(f.BatchBusy);
}

TEST_F(Startup, TearDownBeforeTheStartUpRanStillTearsDown) {
    StartAct(act::Generation::Act2005);
    TBrindle& f = Form();
    f.Set_Caption("ACTDBFN:" + dbFile_);
    Pump();
    ASSERT_TRUE(f.ShowTimer->isActive());

    f.DestroyAXForm();  // the host lets the control go within the two seconds
    EXPECT_TRUE(f.TornDown);
    EXPECT_FALSE(f.StartupPending);
    EXPECT_FALSE(f.ShowTimer->isActive());
    EXPECT_FALSE(f.isEnabled());
    EXPECT_TRUE(f.Grid1->isHidden());
    EXPECT_FALSE(FileExists(gDataFolder + "Brindle2005.INI")) << "no settings file is known yet";
    EXPECT_EQ(DropShadow(), "missing");

    f.ShowTimerTimer();
    EXPECT_TRUE(f.ScratchDbName.isEmpty()) << "the start-up does not run on a torn-down control";

    StartControl();
    EXPECT_FALSE(f.TornDown);
    EXPECT_TRUE(FileExists(f.WorkFolder + f.ScratchDbName));
}

TEST_F(Startup, DropShadowsComeBackAsTheyWere) {
    StartAct(act::Generation::Act2005);
    const struct {
        int Before;  // -1: never set
        bool StartedTwice;
        const char* After;
    } cases[] = {{-1, false, "1"}, {1, false, "1"}, {0, false, "0"}, {1, true, "1"}};
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << c.Before << "/" << c.StartedTwice);
        if (c.Before >= 0)
            SetDropShadow(c.Before);
        TBrindle f;
        for (int i = 0; i < (c.StartedTwice ? 2 : 1); ++i) {
            f.Set_Caption("ACTDBFN:" + dbFile_);
            Pump();
            f.ShowTimerTimer();
        }
        EXPECT_EQ(DropShadow(), "0");
        f.Set_Caption("finis");
        EXPECT_EQ(DropShadow(), c.After);
    }
}

TEST_F(Startup, Act6WithoutACTShowsWhyAndStillNotifies) {
    TBrindle& f = Form();
    f.Set_Caption("Create");
    Pump();
    f.ShowTimerTimer();
    EXPECT_FALSE(f.StartupPending);
    EXPECT_EQ(f.Caption(), kFirstNotice) << "the first notification is sent all the same";
    const QList<UiCall> calls = ui_.Calls();
    ASSERT_EQ(calls.size(), 2);
    EXPECT_EQ(calls[0].Text, "NULL AppObj - Problem connecting with ACT");
    EXPECT_EQ(calls[0].Caption, "Vantor");
    EXPECT_EQ(calls[0].Flags, MB_OK | MB_ICONWARNING | MB_TOPMOST | MB_SETFOREGROUND);
    EXPECT_EQ(calls[1].Caption, "Vantor");
    EXPECT_EQ(calls[1].Flags & MB_ICONMASK, MB_ICONERROR);
    EXPECT_FALSE(f.Timer1->isActive());
}

TEST_F(Startup, EveryMessageReachesItsHandler) {
    TBrindle& f = Form();
    WriteText(f.InstallFolder + "NavNet.htm", "<html></html>");
    struct Case {
        UINT Msg;
        const char* Handler;
        std::function<void()> Before;
        std::function<bool()> Reached;  // else: the handler traces its name
    };
    const Case cases[] = {
        {0x8309, "UMReapplyCaption", [&] { f.SetCaption("Job:TRIGGER"); }, [&] { return Traced("UMdataexchange"); }},
        {0x837A, "UMContactChanged", nullptr, nullptr},
        {0x837B, "UMTransaction", nullptr, nullptr},
        {0x837C, "UMDetailChoice",
         [&] {
             f.DetailList->addItem("<none>");
             f.DetailList->setCurrentIndex(f.DetailList->count() - 1);
             f.Grid2->show();
         },
         [&] { return f.Grid2->isHidden(); }},
        {0x837D, "UMReindexSales", [&] { f.SalesForecastIDs.Add("forecast"); },
         [&] { return f.StatusLbl->text() == "Reindexing Sales/Opportunities..."; }},
        {0x837E, "UMNavigateHome", nullptr,
         [&] {
             return !ui_.Calls().isEmpty() && ui_.Calls().last().Kind == UiCallKind::ShellOpen &&
                    ui_.Calls().last().Text == "file://" + f.InstallFolder + "NavNet.htm";
         }},
        {0x837F, "UMDeleteSelected", [&] { f.panCounter->SetCaption("?"); },
         [&] { return f.panCounter->Caption() == "0/0"; }},
        {0x8380, "UMAddACTFields", nullptr, nullptr},
        {0x8381, "UMNewTable", nullptr, nullptr},
        {0x8382, "UMStartup", nullptr, [&] { return f.ShowTimer->isActive(); }},
        {0x8383, "UMdataexchange", nullptr, nullptr},
        {0x8384, "UMToggleMode", [&] { f.iMode = 7; }, [&] { return f.iMode == 1; }},
        {0x8385, "UMDeleteFields", nullptr, nullptr},
        {0x8387, "UMToolsDialog", nullptr, nullptr},
        {0x83E6, "UMCreateTablesJob", nullptr, nullptr},
        {0x83E7, "UMHostRecordChanged", nullptr, [&] { return Traced("UMContactChanged"); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Handler);
        if (c.Before)
            c.Before();
        traces_.clear();
        SendMessage(f.Handle(), c.Msg, 0, 0);
        Pump();
        EXPECT_TRUE(c.Reached ? c.Reached() : Traced(c.Handler));
    }
    f.ShowTimer->stop();
}

}  // namespace
