// What a role may do: the options file read closed, the role the host names, and every command
// asking the role where it runs (so a button the user cannot see is not the only gate).
#include "tests/control/host/HostFixture.h"

#include "control/AccessConnect.h"
#include "control/HelperU.h"
#include "control/Permissions.h"
#include "dataview/OptionsDlg.h"
#include "platform/files/Files.h"
#include "platform/inifiles/Profile.h"
#include "platform/widgets/DBGrid.h"
#include "platform/widgets/DBNavigator.h"
#include "platform/widgets/ListBox.h"

#include <QAction>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QSpinBox>
#include <QDir>
#include <QFile>
#include <QToolBar>
#include <QToolButton>
#include <functional>

using namespace plat;
using namespace hosttest;

namespace {

QString Flags(const opt::TCapabilities& caps) {
    QString text;
    for (bool on : caps)
        text += on ? '1' : '0';
    return text;
}

TEST(Capabilities, ReadClosedFromTheOptionsFile) {
    testsupport::TempHome home;
    const QString folder = home.file("settings/");
    const QString file = folder + "brindle.opt";
    const auto put = [&](const char* key, const char* value) {
        QDir().mkpath(folder);
        WritePrivateProfileString("Options", key, value, file);
    };
    const struct {
        const char* Case;
        std::function<void()> Make;  // the settings folder as the case finds it
        int Role;
        const char* Flags;
    } cases[] = {
        {"no folder", [] {}, 1, "00000000"},
        {"no file", [&] { QDir().mkpath(folder); }, 1, "11111111"},
        {"a folder in the file's place", [&] { QDir().mkpath(file); }, 1, "00000000"},
        {"a link to nothing", [&] { QDir().mkpath(folder); QFile::link(folder + "gone.opt", file); }, 1, "00000000"},
        {"no key of the role", [&] { put("Administrative", "1,1,1,1,1,1,1,1,"); }, 1, "00000000"},
        {"an empty string", [&] { put("Standard", ""); }, 1, "00000000"},
        {"a short string", [&] { put("Standard", "1,0,1,"); }, 1, "10100000"},
        {"a long string", [&] { put("Standard", "0,1,1,1,1,1,1,1,0,0"); }, 1, "01111111"},
        {"other characters skipped", [&] { put("Standard", "x1 ;0-1 2 1,1,1,1,0"); }, 1, "10111110"},
        {"Restricted reads Browse", [&] { put("Browse", "0,0,0,0,0,0,0,1,"); }, 0, "00000001"},
        {"Manager", [&] { put("Manager", "1,1,0,0,0,0,0,0,"); }, 3, "11000000"},
        {"an unknown role reads Browse", [&] { put("Browse", "1,0,0,0,0,0,0,0,"); }, 7, "10000000"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Case);
        QDir(home.file("settings")).removeRecursively();
        c.Make();
        EXPECT_EQ(Flags(opt::ReadCapabilities(folder, c.Role)), c.Flags);
    }
    EXPECT_EQ(Flags(opt::ReadCapabilities(QString(), 2)), "00000000") << "no settings folder at all";
}

TEST(Capabilities, RolesTheHostDoesNotNameAreRestricted) {
    const std::pair<const char*, int> names[] = {{"Administrator", 2}, {"Manager", 3}, {"Standard", 1}, {"Restricted", 0},
                                                 {"", 0}, {"administrator", 0}, {"Guest", 0}, {"Administrator ", 0}};
    for (const auto& [name, role] : names)
        EXPECT_EQ(opt::RoleOfName(name), role) << name;
    const std::pair<int, int> privileges[] = {{1, 1}, {2, 2}, {0, 0}, {3, 0}, {5, 0}, {-1, 0}};
    for (const auto& [privilege, role] : privileges)
        EXPECT_EQ(opt::RoleOfPrivilege(privilege), role) << privilege;
}

TEST(Capabilities, SectionsNeverCarryThePassword) {
    EXPECT_EQ(opt::TablesSection("ODBC;DSN=Shop;UID=sa;PWD={p;w}};x};APP=y", "Standard"), "ODBC;DSN=Shop;UID=sa;APP=y_Standard");
    EXPECT_EQ(opt::TablesSection("/data/Sales.mdb", "Manager"), "/data/Sales.mdb_Manager");
}

TEST(Capabilities, NamesThatWouldBreakTheFileAreFound) {
    EXPECT_TRUE(opt::UnsafeSectionReason("/data/a]b.mdb_Standard").contains("]"));
    EXPECT_TRUE(opt::UnsafeSectionReason("/data/a\r\n[Options]").contains("line break"));
    EXPECT_TRUE(opt::UnsafeKeyReason("a=b").contains("="));
    EXPECT_TRUE(opt::UnsafeKeyReason("[Options]").contains("["));
    EXPECT_TRUE(opt::UnsafeKeyReason("Orders\nStandard").contains("line break"));
    EXPECT_TRUE(opt::UnsafeValueReason("/tmp/x\nLastPath=/").contains("line break"));
    EXPECT_TRUE(opt::UnsafeKeyReason("Order Lines").isEmpty());
    EXPECT_TRUE(opt::UnsafeSectionReason("/data/Sales (2024).mdb_Standard").isEmpty());
}

TEST(AccessLink, WithoutAccessTheUserIsToldWhy) {
    testsupport::TempHome home;
    ScopedUi ui;
    OleVariant app;
    EXPECT_FALSE(ConnectToAccess(app));
    ASSERT_EQ(ui.Calls().size(), 1);
    EXPECT_TRUE(ui.Calls()[0].Text.startsWith("Error trying to connect with Access\r\n"));
    EXPECT_TRUE(ui.Calls()[0].Text.contains("does not run on this platform"));
}

// A running control beside ACT! 2005+ on a linked database whose table Orders holds two rows
// of Ann's, linked to Ann by Customer, with a map file that appends her as a row.
class Permissions : public HostFixture {
protected:
    void SetUp() override {
        HostFixture::SetUp();
        StartWithAnn(act::Generation::Act2005);
        TBrindle& f = Form();
        f.ACTTableName = QStringLiteral("TBL_CONTACT");
        linked_ = ConnectNewLinked(QStringLiteral("Orders.mdb"));
        const dao::DatabasePtr db = f.KADDatabase->CoreDatabase();
        db->Execute("CREATE TABLE Orders (ID COUNTER PRIMARY KEY, Customer TEXT(64), City TEXT(64))");
        db->Execute("INSERT INTO Orders (Customer, City) VALUES ('Ann O''Brien', 'Dublin')");
        db->Execute("INSERT INTO Orders (Customer, City) VALUES ('Ann O''Brien', 'Cork')");
        f.KADDatabase->RefreshDefinitions();
        f.AddLinkedDatabase(linked_, QStringLiteral("Orders"), QString());
        f.KADTable->SetTableName(QStringLiteral("Orders"));
        f.KADTable->Open();
        f.TableList->addItem(QStringLiteral("Orders"));
        QString folder;
        EnsureTrailingBackslash(f.SettingsPath, folder);
        const QString key = folder + f.GetSettingsKey(*f.KADTable);
        TStringList({"Contact -> Customer"}).SaveToFile(key + ".aam");
        f.bAlwaysBlank = true;  // the blank chooser otherwise comes before an append
        f.SetRoleFromName(QStringLiteral("Standard"));
    }

    // Every role's string in the options file (a notification may name another role), then
    // ApplyUserPermissions.
    void Allow(const QString& flags) {
        TBrindle& f = Form();
        for (const char* key : {"Administrative", "Standard", "Manager", "Browse"})
            ASSERT_TRUE(WritePrivateProfileString("Options", key, flags, f.SettingsPath + "brindle.opt"));
        f.ApplyUserPermissions();
    }
    static QString AllBut(int capability) {
        QString flags;
        for (int c = 1; c <= opt::kCapabilityCount; ++c)
            flags += c == capability ? "0," : "1,";
        return flags;
    }
    int Rows() {
        const dao::RecordsetPtr rows = Form().KADDatabase->CoreDatabase()->OpenRecordset("SELECT COUNT(*) FROM Orders", dao::dbOpenSnapshot);
        return rows->RecordFields()->Item(0)->Value().ToInt();
    }
    bool ToolShown(QWidget* tool) {
        for (QAction* action : Form().ToolBar->actions())
            if (Form().ToolBar->widgetForAction(action) == tool)
                return action->isVisible();
        return tool->isVisibleTo(&Form());
    }

    QString linked_;
};

// Each command runs when only another capability is off and does nothing when its own is off.
// A command that runs asks the user something (its dialog or question).
TEST_F(Permissions, EveryCommandPathAsksItsCapability) {
    TBrindle& f = Form();
    const struct {
        const char* Command;
        int Capability;
        std::function<void()> Run;
    } commands[] = {
        {"OpenDBBtnClick (toolbar, table menu, panel)", opt::capChangeDatabase, [&] { f.OpenDBBtnClick(); }},
        {"UnlinkthisDatabase1Click", opt::capChangeDatabase, [&] { f.UnlinkthisDatabase1Click(); }},
        {"LinkDBBtnClick", opt::capMasterDetail, [&] { f.LinkDBBtnClick(); }},
        {"LinkACTFieldsClick", opt::capMasterDetail, [&] { f.LinkACTFieldsClick(); }},
        {"MasterDetailBtnClick", opt::capMasterDetail, [&] { f.MasterDetailBtnClick(); }},
        {"DefineLink1Click", opt::capMasterDetail, [&] { f.DefineLink1Click(); }},
        {"Delete key", opt::capEditData,
         [&] {
             f.Grid1->MultiSelect = true;
             f.Grid1->SelectAll();
             int key = Qt::Key_Delete;
             f.Grid1KeyDown(key, Qt::NoModifier);
             Pump();
         }},
    };
    for (const auto& c : commands) {
        for (bool allowed : {false, true}) {
            SCOPED_TRACE(std::string(c.Command) + (allowed ? " allowed" : " refused"));
            Allow(allowed ? AllBut(c.Capability == 1 ? 2 : 1) : AllBut(c.Capability));
            const qsizetype before = ui_.Calls().size();
            c.Run();
            EXPECT_EQ(ui_.Calls().size() > before, allowed);
        }
    }

    // The row-changing entries of capability 6: the append button, the navigator's Insert
    // (which appends too), the trigger program's message, the host's "PostTransaction:" and
    // "Updated:" commands, the navigators' Delete.
    const std::pair<const char*, std::function<void()>> edits[] = {
        {"TransActionBtnClick", [&] { f.TransActionBtnClick(); }},
        {"NavigatorInsertClick", [&] { f.Navigator->BtnClick(nbInsert); }},
        {"UM_TRANSACTION", [&] { f.UMTransaction(); }},
        {"PostTransaction:", [&] { f.Set_Caption("PostTransaction:"); Pump(); }},
        {"Navigator delete", [&] { f.KADTable->First(); f.Navigator->ConfirmDelete = false; f.Navigator->BtnClick(nbDelete); }},
    };
    Allow(AllBut(opt::capEditData));
    EXPECT_TRUE(f.Grid1->ReadOnly());
    EXPECT_TRUE(f.Grid2->ReadOnly());
    EXPECT_FALSE(f.Navigator->Button(nbInsert)->isVisibleTo(f.Navigator));
    EXPECT_FALSE(f.Navigator->Button(nbDelete)->isVisibleTo(f.Navigator));
    EXPECT_FALSE(f.TransActionBtn->isEnabled());
    f.bAutoUpdate = true;
    for (const auto& [name, run] : edits) {
        SCOPED_TRACE(name);
        run();
        EXPECT_EQ(Rows(), 2);
    }
    f.Set_Caption("ACT2005:Updated:, $$Brindle$$");
    Pump();
    EXPECT_EQ(Rows(), 2) << "Updated:";

    Allow(AllBut(opt::capForms));
    EXPECT_FALSE(f.Grid1->ReadOnly());
    f.TransActionBtnClick();
    EXPECT_EQ(Rows(), 3) << "the append runs once the role may edit";
}

TEST_F(Permissions, TheFlagsShowAndHideTheCommands) {
    TBrindle& f = Form();
    const std::pair<int, std::function<bool()>> shown[] = {
        {opt::capChangeDatabase, [&] { return ToolShown(f.OpenDBBtn) && f.UnlinkthisDatabase1->isEnabled(); }},
        {opt::capCreateTables, [&] { return ToolShown(f.NewDBBtn); }},
        {opt::capDeleteTables, [&] { return f.Delete->isVisible(); }},
        {opt::capDefineQueries, [&] { return ToolShown(f.SQLBtn); }},
        {opt::capMasterDetail, [&] { return ToolShown(f.LinkDBBtn); }},
        {opt::capEditData, [&] { return ToolShown(f.UpdateBtn) && ToolShown(f.TransActionBtn) && ToolShown(f.SyncDBBtn); }},
        {opt::capForms, [&] { return ToolShown(f.FormsBtn); }},
        {opt::capReports, [&] { return ToolShown(f.ReportsBtn); }},
    };
    for (const auto& [capability, visible] : shown) {
        SCOPED_TRACE(capability);
        Allow(AllBut(capability));
        EXPECT_FALSE(visible());
        Allow("1,1,1,1,1,1,1,1,");
        EXPECT_TRUE(visible());
    }
    // A short string turns off what it lacks.
    Allow("1,1,1,1,1,");
    EXPECT_FALSE(ToolShown(f.FormsBtn));
    EXPECT_FALSE(ToolShown(f.TransActionBtn));
    EXPECT_TRUE(ToolShown(f.LinkDBBtn));
}

TEST_F(Permissions, TheRoleComesFromTheHostAndAnUnknownOneIsRestricted) {
    TBrindle& f = Form();
    ASSERT_TRUE(WritePrivateProfileString("Options", "Administrative", "1,1,1,1,1,1,1,1,", f.SettingsPath + "brindle.opt"));
    ASSERT_TRUE(WritePrivateProfileString("Options", "Browse", "0,0,0,0,0,0,0,0,", f.SettingsPath + "brindle.opt"));
    ASSERT_TRUE(WritePrivateProfileString("Options", "Manager", "0,0,0,0,0,1,0,0,", f.SettingsPath + "brindle.opt"));
    const struct {
        const char* User;
        int Role;
        bool OpenDB;
    } cases[] = {{"Chris Huffman", 2, true}, {"Pat Lee", 0, false}, {"Max Mann", 3, false}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.User);
        session_->OpenDatabase(dbFile_, c.User);
        f.Set_Caption("ACT2005:ContactChanged:, $$Brindle$$");
        Pump();
        EXPECT_EQ(f.UserRole, c.Role);
        EXPECT_EQ(ToolShown(f.OpenDBBtn), c.OpenDB) << "the new role's flags apply at once";
    }
    f.SetRoleFromName(QStringLiteral("Administrator"));
    f.SetRoleFromName(QStringLiteral("Superuser"));
    EXPECT_EQ(f.UserRole, 0);
    EXPECT_EQ(f.UserRoleName, "Restricted");
    EXPECT_FALSE(f.RoleAllows(opt::capChangeDatabase));
}

TEST_F(Permissions, UnlinkForgetsTheDatabaseSoNoReloadLinksItAgain) {
    TBrindle& f = Form();
    ui_.AnswerMessage(IDNO);
    f.UnlinkthisDatabase1Click();
    EXPECT_TRUE(f.KADDatabase->Connected()) << "No changes nothing";
    EXPECT_EQ(f.DBList->Count(), 1);

    ui_.AnswerMessage(IDYES);
    f.UnlinkthisDatabase1Click();
    EXPECT_FALSE(f.KADDatabase->Connected());
    EXPECT_TRUE(f.KADDatabase->Database().isEmpty());
    EXPECT_EQ(f.TableList->count(), 0);
    EXPECT_EQ(f.DBList->Count(), 0);
    EXPECT_FALSE(f.TableList->isEnabled());
    EXPECT_EQ(SetupValue(f.SettingsINI, "DefaultDB"), "");

    // The host tells the record again, as after a reload: nothing is linked.
    f.Set_Caption("ACT2005:ContactChanged:, $$Brindle$$, $$RELOAD$$");
    Pump();
    EXPECT_FALSE(f.KADDatabase->Connected());
    EXPECT_EQ(f.TableList->count(), 0);
}

TEST_F(Permissions, RefreshWritesNothingAndNavigatorsReadDefinitions) {
    TBrindle& f = Form();
    f.KADTable->Last();
    f.RefreshDatabase1Click();
    EXPECT_EQ(Rows(), 2);
    EXPECT_TRUE(f.KADTable->Active());
    f.KADDatabase->CoreDatabase()->Execute("CREATE TABLE Later (ID LONG)");
    for (plat::TDBNavigator* navigator : {f.Navigator, f.Navigator2}) {
        f.KADDatabase->RefreshDefinitions();
        f.KADDatabase->CoreDatabase()->Execute("DROP TABLE Later");
        navigator->BtnClick(nbRefresh);
        EXPECT_FALSE(f.KADDatabase->TableNames().contains("Later"));
        f.KADDatabase->CoreDatabase()->Execute("CREATE TABLE Later (ID LONG)");
        navigator->BtnClick(nbRefresh);
        EXPECT_TRUE(f.KADDatabase->TableNames().contains("Later"));
    }
}

TEST_F(Permissions, SystemOptionsForAdministratorsKeepsTheControlsState) {
    TBrindle& f = Form();
    f.Options1Click();
    EXPECT_TRUE(ui_.Calls().isEmpty()) << "a Standard user gets nothing";

    f.SetRoleFromName(QStringLiteral("Administrator"));
    session_->SetTabPosition(0);
    f.iMode = 1;            // rows drive ACT! lookups
    f.bAutoUpdate = true;   // changed since the settings were last written
    f.WatchedSourceFile = QStringLiteral("ODBC;DSN=Shop;UID=sa;PWD=Top-Secret");
    QString label;
    ui_.AnswerDialog(
        [&](QDialog& d) {
            auto& dialog = static_cast<TOptionsDlg&>(d);
            label = dialog.dbLbl->text();
            EXPECT_EQ(dialog.TabPosSpin->value(), 10) << "ACT! answering 0 means the tenth place";
            dialog.TabPosSpin->setValue(4);
            dialog.UserCapsList->item(1)->setCheckState(Qt::Unchecked);
            dialog.AddACTField->click();
            return dialog.result();
        },
        "System Options");
    traces_.clear();
    f.Options1Click();
    Pump();
    EXPECT_FALSE(label.contains("Top-Secret")) << label.toStdString();
    EXPECT_TRUE(label.contains("DSN=Shop"));
    EXPECT_EQ(f.iMode, 1) << "the mode survives reading the settings back";
    EXPECT_TRUE(f.bAutoUpdate);
    EXPECT_EQ(f.iTabPos, 4);
    EXPECT_EQ(session_->TabPosition(), 4);
    EXPECT_TRUE(Traced("UMAddACTFields"));
    EXPECT_FALSE(Traced("UMDeleteFields"));
    EXPECT_FALSE(ToolShown(f.NewDBBtn)) << "the edit made before the field button is kept and applied";
}

}  // namespace
