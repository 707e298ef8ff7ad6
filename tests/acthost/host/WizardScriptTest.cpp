// The Data Exchange Wizard as a user drives it in the host program: an interactive exchange
// through its four pages, then a second profile applied, loaded and deleted. The demo's linked
// database and the control's settings folder are read afterwards.
#include "tests/acthost/host/ScriptFixture.h"

#include "exchange/MapLines.h"
#include "platform/files/Files.h"
#include "platform/inifiles/IniFiles.h"

#include <QDir>
#include <QDirIterator>

namespace {

using namespace hostscript;

class WizardScript : public ScriptFixture {
protected:
    void SetUp() override {
        ScriptFixture::SetUp();
        if (HasFatalFailure())
            return;
        SetSetup("ACTMaster", "1");
        SetSetup("bSingleUpdate", "0");
        SetSetup("bSingleAccessUpdate", "0");
        SetSetup("bAllAccess", "1");
        SetSetup("bAutoAppend", "0");
        SetSetup("bImportOnly", "0");
        SetSetup("bDataExchangeChk", "0");
        WriteSettingsFile(".aam", {"E-mail -> Email"});
        shots_ = home_.file("shots/");
        QDir().mkpath(shots_);
    }

    // The control's settings INI, which lists the profiles (ACT! 6 keeps it in the data
    // folder, ACT! 2005+ one per tab beside the table's files).
    QString SettingsIni() const {
        QDirIterator files(home_.path(), {"*.INI", "*.ini"}, QDir::Files, QDirIterator::Subdirectories);
        while (files.hasNext()) {
            const QString path = files.next();
            if (!plat::TIniFile(path).ReadString("MRU_Profiles", "prf0", "").isEmpty())
                return path;
        }
        return {};
    }
    QString Shot(const QString& name) const {
        return "screenshot " + shots_ + (Act6() ? "act6-" : "act2005-") + name + ".png\n";
    }

    QString shots_;
};

TEST_P(WizardScript, AnExchangeThroughThePagesKeepsItsProfile) {
    EXPECT_RUNS("set Title=Wizard Buyer\nsave\n"
                "click SyncDBBtn\n"
                "expect window Data Exchange Wizard\n"
                "expect ACTTables Contacts\n" +
                Shot("direction") +
                "click OKBtn\n"
                "choose ListBox1 Title\n"
                "choose ListBox2 Status\n"
                "click AddBtn\n" +
                Shot("mapped") +
                "click OKBtn\n" +
                Shot("config") +
                "click OKBtn\n"
                "expect window Data Exchange Confirmation\n"
                "expect OKBtn Finish\n" +
                Shot("summary") +
                "click ScheduleBtn\n"
                "expect window Vantor Data Exchange Schedule Editor\n" +
                Shot("editor") +
                "click CancelBtn\n"
                "answer message OK\n"
                "click OKBtn\n"
                "wait idle\n");
    // Every row of the first contact took the title.
    QStringList statuses;
    for (const TRow& row : Orders())
        if (row["Email"] == kChrisEmail)
            statuses << row["Status"];
    ASSERT_FALSE(statuses.isEmpty());
    EXPECT_EQ(statuses, QStringList(statuses.size(), "Wizard Buyer"));
    // The profile: first in the list used last, the default, its INI and its map copy.
    const plat::TIniFile ini(SettingsIni());
    const QString profile = ini.ReadString("MRU_Profiles", "prf0", "");
    ASSERT_FALSE(profile.isEmpty());
    EXPECT_EQ(ini.ReadString("Setup", "DefaultProfile", ""), profile);
    EXPECT_TRUE(profile.endsWith("Orders")) << profile.toStdString();
    EXPECT_TRUE(plat::FileExists(settings_ + profile + ".ini"));
    plat::TStringList map;
    map.LoadFromFile(settings_ + profile + ".aam");
    EXPECT_EQ(map.toQStringList(), QStringList({"Title -> Status", "E-mail -> Email"}));

    // A second profile applied: saved, nothing exchanged.
    EXPECT_RUNS("set Title=Not Sent\nsave\n"
                "click SyncDBBtn\n"
                "type ProfileList Second\n"
                "click ApplyBtn\n"
                "wait idle\n");
    EXPECT_TRUE(plat::FileExists(settings_ + "Second.ini"));
    EXPECT_TRUE(Orders().size() > 0);
    for (const TRow& row : Orders())
        EXPECT_NE(row["Status"], "Not Sent");
    EXPECT_EQ(plat::TIniFile(SettingsIni()).ReadString("MRU_Profiles", "prf0", ""), "Second");

    // Load reopens the wizard with the chosen profile; Delete removes only that profile's INI.
    EXPECT_RUNS("click SyncDBBtn\n"
                "expect ProfileList " + profile + "\n"
                "choose ProfileList Second\n"
                "click LoadBtn\n"
                "wait 500\n"
                "expect window Data Exchange Wizard\n"
                "expect ProfileList Second\n"
                "click Delete1\n"
                "expect ProfileList " + profile + "\n"
                "click RightBtn\n"
                "click OKBtn\n"
                "click OKBtn\n"
                "check MapGroupChk on\n"
                "expect window Source field selection\n" +
                Shot("fieldselection") +
                "click CancelBtn\n"
                "click CancelBtn\n");
    EXPECT_FALSE(plat::FileExists(settings_ + "Second.ini"));
    EXPECT_TRUE(plat::FileExists(settings_ + "Second.aam")) << "map copies stay";
    EXPECT_TRUE(plat::FileExists(settings_ + profile + ".ini"));
}

// Delete acts on the profile named in the box: a new name typed over a listed one deletes
// nothing. Help opens the product's help page.
TEST_P(WizardScript, DeleteActsOnTheNameInTheBoxAndHelpOpensTheHelpPage) {
    for (const char* name : {"Second", "Third"})
        EXPECT_RUNS("click SyncDBBtn\ntype ProfileList " + QString::fromLatin1(name) + "\nclick ApplyBtn\nwait idle\n");
    ASSERT_TRUE(plat::FileExists(settings_ + "Second.ini"));
    EXPECT_RUNS("click SyncDBBtn\nexpect window Data Exchange Wizard\nchoose ProfileList Second\n"
                "type ProfileList Brand New\nclick Delete1\nanswer message OK\nclick HelpBtn\nclick CancelBtn\n");
    EXPECT_TRUE(plat::FileExists(settings_ + "Second.ini")) << "the profile selected before stays";
    EXPECT_TRUE(UiLog().contains("help/BrindleHelp.htm")) << UiLog().toStdString();
    EXPECT_RUNS("click SyncDBBtn\nexpect window Data Exchange Wizard\nchoose ProfileList Second\nclick Delete1\nclick CancelBtn\n");
    EXPECT_FALSE(plat::FileExists(settings_ + "Second.ini")) << "the profile named is deleted";
}

INSTANTIATE_TEST_SUITE_P(Generations, WizardScript,
                         ::testing::Values(act::Generation::Act6, act::Generation::Act2005), GenerationName);

}  // namespace
