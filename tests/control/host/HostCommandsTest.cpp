// The command channel: what each text the hosts write into Caption does, in the order the
// texts are tested, and the record notification with the settings file it chooses.
#include "tests/control/host/HostFixture.h"

#include "control/HelperU.h"
#include "platform/files/Files.h"
#include "platform/inifiles/Profile.h"

#include <QAction>
#include <QTimer>
#include <functional>

using namespace plat;
using namespace hosttest;

namespace {

const QString kFirstNotice = QStringLiteral("ACT2005:ContactChanged:, $$Brindle$$, $$RELOAD$$");

// The control's state before the text is written.
enum class State {
    Fresh,         // created, no command yet
    CreateWritten, // "Create" was written once, and the caption has changed since
    Pending,       // "ACTDBFN:" written, the start-up waiting
    Running,       // started under ACT! 2005+
    TornDown,      // started, then torn down
};

struct CommandCase {
    const char* Name;
    State Before;
    QString Text;
    QString Effects;  // as Effects() lists them
    std::function<void(TBrindle&)> Prepare = nullptr;
};

void PrintTo(const CommandCase& c, std::ostream* os) { *os << c.Name; }

class CommandGrammar : public HostFixture, public ::testing::WithParamInterface<CommandCase> {
protected:
    // What the text did: a start-up asked for, the guards, the handlers reached, a record
    // notification taken, the settings file in use before it saved.
    QString Effects(const QString& settingsBefore) {
        TBrindle& f = Form();
        QStringList e;
        if (f.ShowTimer->isActive())
            e << "start-up";
        if (f.StartupPending)
            e << "pending";
        if (f.TornDown)
            e << "torn down";
        for (const char* handler : {"UMdataexchange", "UMToolsDialog", "UMTransaction", "ACTUpdateEvent", "ContactChange"})
            if (Traced(handler))
                e << handler;
        if (!f.LastCaption.isEmpty())
            e << "notice " + f.LastCaption;
        if (!settingsBefore.isEmpty() && FileExists(settingsBefore))
            e << "saved";
        return e.join(", ");
    }
};

TEST_P(CommandGrammar, TextHasItsEffect) {
    const CommandCase& c = GetParam();
    StartAct(act::Generation::Act2005);
    TBrindle& f = Form();
    switch (c.Before) {
    case State::Fresh:
        break;
    case State::CreateWritten:
        f.Set_Caption("Create");
        Pump();
        f.ShowTimer->stop();
        f.SetCaption(kFirstNotice);  // as the start-up's first notification leaves it
        break;
    case State::Pending:
        f.Set_Caption("ACTDBFN:" + dbFile_);
        Pump();
        break;
    case State::Running:
        StartControl();
        break;
    case State::TornDown:
        StartControl();
        f.Set_Caption("finis");
        break;
    }
    if (c.Prepare)
        c.Prepare(f);
    f.LastCaption.clear();
    const QString settings = f.SettingsINI;
    if (!settings.isEmpty())
        DeleteFile(settings);
    traces_.clear();

    EXPECT_EQ(f.Set_Caption(c.Text), S_OK);
    Pump();
    EXPECT_EQ(Effects(settings), c.Effects);
    EXPECT_EQ(f.Caption(), c.Text);
}

const QString kNotice = QStringLiteral("ACT2005:ContactChanged:, $$Brindle$$");

INSTANTIATE_TEST_SUITE_P(
    Texts, CommandGrammar,
    ::testing::Values(
        CommandCase{"CreateStartsAct6", State::Fresh, "Create", "start-up"},
        CommandCase{"SecondCreateStartsNothing", State::CreateWritten, "Create", ""},
        CommandCase{"DatabaseFileStartsPlugin", State::Fresh, "ACTDBFN:/acts/Firm.ADF", "start-up, pending"},
        CommandCase{"ShowStartsPlugin", State::Fresh, "SHOW", "start-up, pending"},
        CommandCase{"PendingDropsNotice", State::Pending, kNotice, "start-up, pending"},
        CommandCase{"PendingStillTriggers", State::Pending, "Job:TRIGGER", "start-up, pending, UMdataexchange"},
        CommandCase{"ShowWhileRunningIsANotice", State::Running, "SHOW", "ContactChange, notice SHOW, saved"},
        CommandCase{"Notice", State::Running, kNotice, "ContactChange, notice ContactChanged:"},
        CommandCase{"TabNameIsNoTrigger", State::Running, "ACT2005:ContactChanged:, $$My :TRIGGER$$",
                    "ContactChange, notice ContactChanged:, saved"},
        CommandCase{"TabNameIsNoFinis", State::Running, "ACT2005:ContactChanged:, $$Unfinished$$",
                    "ContactChange, notice ContactChanged:, saved"},
        CommandCase{"Finis", State::Running, "finis", "torn down, saved"},
        CommandCase{"PluginFinis", State::Running, "ACT2005:finis", "torn down, saved"},
        CommandCase{"Tools", State::Running, "VantorTools", "UMToolsDialog"},
        CommandCase{"ToolsWithoutPlugin", State::Running, "VantorTools", "",
                    [](TBrindle& f) { f.ACTNet = OleVariant(); }},
        CommandCase{"PostTransaction", State::Running, "PostTransaction:", "UMTransaction, ACTUpdateEvent"},
        CommandCase{"NewHistoryIsIgnored", State::Running, "NewHistory:", ""},
        CommandCase{"UpdatedTransfersFields", State::Running, "ACT2005:Updated:, $$Brindle$$",
                    "ACTUpdateEvent, notice ACT2005:Updated:, $$Brindle$$"},
        CommandCase{"UpdatedDuringAppendIsDropped", State::Running, "ACT2005:Updated:, $$Brindle$$",
                    "notice ACT2005:Updated:, $$Brindle$$", [](TBrindle& f) { f.bInTransaction = true; }},
        CommandCase{"UpdatedWhileFilteringIsDropped", State::Running, "ACT2005:Updated:, $$Brindle$$", "",
                    [](TBrindle& f) { f.bInfiltermode = true; }},
        CommandCase{"SkippedOnce", State::Running, kNotice, "", [](TBrindle& f) { f.SkipNextCaption = true; }},
        CommandCase{"TornDownOnlySaves", State::TornDown, kNotice, "torn down, saved"},
        CommandCase{"DatabaseFileRestarts", State::TornDown, "ACTDBFN:/acts/Firm.ADF", "start-up, pending"},
        CommandCase{"ShowRestarts", State::TornDown, "SHOW", "start-up, pending"}),
    [](const ::testing::TestParamInfo<CommandCase>& info) { return std::string(info.param.Name); });

TEST_F(HostFixture, StartCommandsSetTheHostGeneration) {
    TBrindle& f = Form();
    f.Set_Caption("ACTDBFN:/acts/My finis:TRIGGER.ADF");
    EXPECT_TRUE(f.bACT2005);
    EXPECT_TRUE(ACT2005Mode);
    EXPECT_EQ(f.ACTDbFile, "/acts/My finis:TRIGGER.ADF");
    f.Set_Caption("finis");
    EXPECT_FALSE(f.TornDown) << "the plug-in's start-up drops commands while it waits";

    TBrindle act6;
    act6.Set_Caption("Create");
    EXPECT_FALSE(act6.bACT2005);
    act6.Set_Caption("finis");
    EXPECT_TRUE(act6.TornDown) << "ACT! 6 takes commands while its start-up waits";
    Pump();
    EXPECT_FALSE(Traced("UMdataexchange")) << "a file name holds no command";
}

TEST_F(HostFixture, NoticeNamesTheSettingsFileAndRecordType) {
    struct Case {
        QString Text;
        act::ViewType View;
        QString File;
        int RecordType, DbIndex;
        QString LastCaption;
    };
    const Case cases[] = {
        {"ACT2005:ContactChanged:, $$Brindle$$, $$RELOAD$$", act::ViewType::Contact, "FirmTBL_CONTACT_Brindle.INI", 1, 0,
         "ContactChanged:"},
        {"ACT2005:ContactChanged:, $$Brindle", act::ViewType::Contact, "FirmTBL_CONTACT_.INI", 1, 0, "ContactChanged:"},
        {"ACT2005:GroupChanged:, $$a/../b$$", act::ViewType::Contact, "FirmTBL_GROUP_a_.._b.INI", 3, 3, "GroupChanged:"},
        {"ACT2005:ContactChanged:CompanyChanged:, $$Co$$", act::ViewType::Contact, "FirmTBL_COMPANY_Co.INI", 8, 5,
         "ContactChanged:CompanyChanged:"},
        {"ACT2005:Changed:, $$View$$", act::ViewType::Group, "FirmTBL_GROUP_View.INI", 3, 3, "Changed:"},
        {"ACT2005:ContactChanged:, $$GroupChanged:$$", act::ViewType::Contact, "FirmTBL_CONTACT_GroupChanged:.INI", 1, 0,
         "ContactChanged:"},
    };
    StartAct(act::Generation::Act2005);
    StartControl();
    TBrindle& f = Form();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Text.toStdString());
        session_->SetView(c.View);
        const QString before = f.SettingsINI;
        f.Set_Caption(c.Text);
        EXPECT_EQ(f.SettingsINI, f.SettingsPath + c.File);
        EXPECT_TRUE(c.File.contains(f.ACTTableName));
        EXPECT_EQ(f.RecordType, c.RecordType);
        EXPECT_EQ(f.dbIndex, c.DbIndex);
        EXPECT_EQ(f.PrevRecordType, c.RecordType);
        EXPECT_EQ(f.LastCaption, c.LastCaption);
        if (before != f.SettingsINI) {
            EXPECT_TRUE(FileExists(before)) << "the settings file left is saved";
        }
    }
}

TEST_F(HostFixture, ReloadReadsTheCataloguesAgain) {
    StartAct(act::Generation::Act2005);
    StartControl();
    TBrindle& f = Form();
    ASSERT_GT(f.ContactFields.Count(), 0);
    f.ContactFields.Clear();
    f.Set_Caption("ACT2005:ContactChanged:, $$Brindle$$");
    EXPECT_EQ(f.ContactFields.Count(), 0);
    f.Set_Caption("ACT2005:ContactChanged:, $$Brindle$$, $$RELOAD$$");
    EXPECT_GT(f.ContactFields.Count(), 0);
}

TEST_F(HostFixture, SettingsFollowTheTabName) {
    StartAct(act::Generation::Act2005);
    StartControl();
    TBrindle& f = Form();
    const QString brindle = f.SettingsINI;
    ASSERT_TRUE(brindle.endsWith("FirmTBL_CONTACT_Brindle.INI"));
    const QString vantor = f.SettingsPath + "FirmTBL_CONTACT_Vantor.INI";
    ASSERT_TRUE(WritePrivateProfileString("Setup", "bAutoUpdate", "1", vantor));
    f.bSumNum = true;

    f.Set_Caption("ACT2005:ContactChanged:, $$Vantor$$");
    EXPECT_EQ(f.SettingsINI, vantor);
    EXPECT_TRUE(f.bAutoUpdate) << "the new tab's settings are read";
    EXPECT_FALSE(f.bSumNum);
    EXPECT_EQ(SetupValue(brindle, "bSumNum"), "1") << "the old tab's settings are saved to its own file";
    EXPECT_EQ(SetupValue(vantor, "bSumNum"), "<none>");
}

TEST_F(HostFixture, UserRoleComesWithEveryNotice) {
    StartAct(act::Generation::Act2005);
    StartControl();
    TBrindle& f = Form();
    const struct {
        const char* User;
        int Role;
        bool SystemOptions;
    } cases[] = {{"Pat Lee", 0, false}, {"Max Mann", 3, false}, {"Chris Huffman", 2, true}};
    for (const auto& c : cases) {
        session_->OpenDatabase(dbFile_, c.User);
        f.Set_Caption(kNotice);
        EXPECT_EQ(f.UserRole, c.Role) << c.User;
        EXPECT_EQ(f.Options1->isEnabled(), c.SystemOptions) << c.User;
    }
}

}  // namespace
