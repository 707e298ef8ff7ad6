// The connection component over a recording engine: setter refusals, the rollback rule, the
// connect texts of each database type, the login loop and the saved-login store around an
// ODBC connect.
#include "tests/support/Raises.h"
#include "datasources/INIFiles_X.h"
#include "datasources/KDaoDataBase.h"
#include "datasources/KDaoForms.h"
#include "platform/db/Fields.h"
#include "platform/registry/Registry.h"
#include "platform/ui/ScriptedUi.h"
#include "tests/datasources/FakeDao.h"
#include "tests/support/TempHome.h"
#include "tests/support/Printers.h"

#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QRadioButton>
#include <QTemporaryDir>
#include <functional>
#include <gtest/gtest.h>

namespace {

using testsupport::ExpectRaises;

class Connection : public ::testing::Test {
protected:
    QString existingFile(const QString& name) {
        const QString path = home.file(name);
        QFile file(path);
        EXPECT_TRUE(file.open(QIODevice::WriteOnly));
        return path;
    }
    void connectTo(const QString& type, const QString& database) {
        db.SetDatabaseType(type);
        db.SetDatabase(database);
        db.SetConnected(true);
    }
    QString lastConnect() const { return script.Opens.isEmpty() ? QString() : script.Opens.last().Connect; }

    testsupport::TempHome home;
    fakedao::FakeEngineInstall engine{{"3.6", "12.0"}};
    fakedao::Script& script = engine.script();
    plat::ScopedUi ui;
    TKADaoDatabase db;
};

TEST_F(Connection, SettersAreRefusedWhileConnectedAndChangeNothing) {
    db.SetDatabaseParameters("MAXSCANROWS=8");
    connectTo("ODBC", "Sales");
    ASSERT_TRUE(db.Connected());
    const struct {
        std::function<void()> set;
        const char* text;
    } cases[] = {
        {[&] { db.SetDatabase("x"); }, "TKADaoDatabase.F_Set_Database: Cannot set Database while Database is connected!"},
        {[&] { db.SetDatabaseParameters("x"); },
         "TKADaoDatabase.F_Set_DatabaseParameters: Cannot set DatabaseParameters while Database is connected!"},
        {[&] { db.SetSystemDatabase("x"); },
         "TKADaoDatabase.F_Set_SystemDatabase: Cannot set SystemDatabase while Database is connected!"},
        {[&] { db.SetVersion("3.5"); },
         "TKADaoDatabase.F_Set_DaoVersion: Cannot set Dao Version while Database is connected!"},
        {[&] { db.SetWorkspace("x"); },
         "TKADaoDatabase.F_Set_Workspace: Cannot set Workspace while Database is connected!"},
        {[&] { db.SetDatabaseType("Access"); },
         "TKADaoDatabase.F_Set_DatabaseType: Cannot set Database Type while Database is connected!"},
        {[&] { db.SetEngineType(1); },
         "TKADaoDatabase.F_Set_EngineType: Cannot set EngineType Type while Database is connected!"},
        {[&] { db.SetPrivateEngine(true); },
         "TKADaoDatabase.F_Set_EngineType: Cannot set PrivateEngine Type while Database is connected!"},
        {[&] { db.SetReadOnly(true); },
         "TKADaoDatabase.F_Set_ReadOnly: Cannot change mode while Database is connected!"},
        {[&] { db.SetExclusive(true); },
         "TKADaoDatabase.F_Set_Exclusive: Cannot change Exclusive mode while Database is connected!"},
        {[&] { db.SetLoginPrompt(true); },
         "TKADaoDatabase.F_Set_LoginPrompt: Cannot change LoginPrompt while Database is connected!"},
        {[&] { db.SetUserName("x"); },
         "TKADaoDatabase.F_Set_UserName: Cannot change User Name while Database is connected!"},
        {[&] { db.SetPassword("x"); },
         "TKADaoDatabase.F_Set_Password: Cannot change Password while Database is connected!"},
        {[&] { db.SetDatabasePassword("x"); },
         "TKADaoDatabase.F_Set_DatabasePassword: Cannot change Database Password while Database is connected!"},
        {[&] { db.SetTrackTransactions(false); }, "Cannot set TrackTransactions property when Database is connected!"},
        {[&] { db.ChooseDatabase(); }, "TKADaoDatabase.F_Set_Database: Cannot set Database while Database is connected!"},
    };
    const auto snapshot = [&] {
        return QStringList{db.Database(), db.DatabaseParameters(), db.SystemDatabase(), db.Version(), db.Workspace(),
                           db.DatabaseType(), QString::number(db.EngineType()), QString::number(db.PrivateEngine()),
                           QString::number(db.ReadOnly()), QString::number(db.Exclusive()),
                           QString::number(db.LoginPrompt()), db.UserName(), db.Password(), db.DatabasePassword(),
                           QString::number(db.TrackTransactions())};
    };
    const QStringList before = snapshot();
    for (const auto& c : cases)
        ExpectRaises(c.set, QString::fromLatin1(c.text));
    EXPECT_EQ(snapshot(), before);
    EXPECT_EQ(script.Workspaces.size(), 1);  // no refused setter re-created the workspace

    // Plain properties stay settable.
    db.SetSmartOpen(false);
    db.SetQueryTimeout(30);
    db.SetShowSystemObjects(true);
    EXPECT_FALSE(db.SmartOpen());
}

TEST_F(Connection, AFailedRecreationPutsTheOldValueBack) {
    db.SetWorkspace("First");
    script.FailingWorkspaces = 1;
    ExpectRaises([&] { db.SetWorkspace("Second"); }, "Not a valid account name or password.");
    EXPECT_EQ(db.Workspace(), "First");
    EXPECT_TRUE(script.Workspaces.last().startsWith("First/"));

    script.FailingWorkspaces = 1;
    ExpectRaises([&] { db.SetEngineType(dao::dbUseODBC); }, "Not a valid account name or password.");
    EXPECT_EQ(db.EngineType(), dao::dbUseJet);

    // Stored values being set re-create nothing until Loaded.
    TKADaoDatabase loading(true);
    const int made = script.Workspaces.size();
    loading.SetWorkspace("Stored");
    loading.SetVersion("12.0");
    EXPECT_EQ(script.Workspaces.size(), made);
    loading.Loaded();
    EXPECT_EQ(script.Workspaces.last(), "Stored/Admin//2");
    EXPECT_EQ(loading.VersionDetails(), "12.0");
}

TEST_F(Connection, VersionsAreCutAndUnknownOnesFailCleanly) {
    EXPECT_EQ(db.Version(), "3.6");
    EXPECT_EQ(db.VersionInfo(), "(In Access'2000 mode)");
    db.SetVersion("12.03");
    EXPECT_EQ(db.Version(), "12.0");
    EXPECT_EQ(db.VersionInfo(), "(In Access'2007 mode)");
    db.SetVersion("3.51");  // only 3.6 and 12.0 are here: the first one above 3.5 serves
    EXPECT_EQ(db.Version(), "3.6");

    ExpectRaises([&] { db.SetVersion("4.0"); }, "DAO engine is not available for version 4.0");
    EXPECT_EQ(db.Version(), "3.6");

    // Stored as a value, an unknown version makes no engine; the next engine call says so.
    TKADaoDatabase stored(true);
    stored.SetVersion("120");
    stored.Loaded();
    EXPECT_EQ(stored.CoreDBEngine(), nullptr);
    stored.SetDatabaseType("ODBC");
    stored.SetDatabase("Sales");
    ExpectRaises([&] { stored.SetConnected(true); }, "DAO engine is not available for version 120");
    ExpectRaises([&] { stored.Idle(); }, "DAO engine is not available for version 120");
    EXPECT_FALSE(stored.Connected());
    EXPECT_EQ(stored.LastDaoError().Number, 0);
}

TEST_F(Connection, ConnectTextsByDatabaseType) {
    const QString file = existingFile("data.mdb");
    const struct {
        const char* what;
        QString type, database, user, password, dbPassword, params;
        int engineType;
        QString connect;
        bool connection;
    } cases[] = {
        {"access", "Access", file, "Admin", "", "db;pw", "", 2, ";UID=Admin;PWD={db;pw};", false},
        {"access, placeholders in values stay text", "access", file, "%s", "", "100%", "X=%s", 2,
         ";UID={%s};PWD={100%};X=%s", false},
        {"isam with user and password", "Text", home.path(), "u", "p}w;DSN=x", "", "HDR=Yes", 2,
         "Text;UID=u;PWD={p}}w;DSN=x};HDR=Yes", false},
        {"isam without password", "Excel 8.0", file, "u", "", "", "HDR=No", 2, "Excel 8.0;HDR=No", false},
        {"data source", "ODBC", "Sales;DSN=Other", "ignored", "", "", "", 2,
         "ODBC;UID=Admin;PWD=;DSN={Sales;DSN=Other};", false},
        {"data source, ODBCDirect", "ODBC", "Sales", "", "", "", "APP=x", 1, "ODBC;UID=Admin;PWD=;DSN=Sales;APP=x",
         true},
        {"own connect text", "ODBC", "Odbc;DSN=Sales;UID=a;PWD=b", "", "", "", "APP=%s", 2,
         "Odbc;DSN=Sales;UID=a;PWD=b;APP=%s", false},
    };
    for (const auto& c : cases) {
        TKADaoDatabase d;
        d.SetEngineType(c.engineType);
        d.SetUserName(c.user);
        d.SetPassword(c.password);
        d.SetDatabasePassword(c.dbPassword);
        d.SetDatabaseType(c.type);
        d.SetDatabase(c.database);
        d.SetDatabaseParameters(c.params);
        d.SetConnected(true);
        ASSERT_TRUE(d.Connected()) << c.what;
        const fakedao::OpenCall& open = script.Opens.last();
        EXPECT_EQ(open.Connect, c.connect) << c.what;
        EXPECT_EQ(open.Connection, c.connection) << c.what;
        EXPECT_EQ(open.Name, c.database) << c.what;
        if (c.type.compare("ODBC", Qt::CaseInsensitive) == 0)
            EXPECT_EQ(open.Options.ToInt(), dao::dbDriverNoPrompt) << c.what;
        else
            EXPECT_EQ(open.Options.Type(), plat::VT_BOOL) << c.what;
        EXPECT_EQ(d.ConnectString(), c.connect) << c.what;
        EXPECT_FALSE(d.MaskedConnectString().contains("p}w")) << c.what;
        EXPECT_FALSE(d.MaskedConnectString().contains("db;pw")) << c.what;
    }
}

TEST_F(Connection, OpenRefusalsAndEvents) {
    QStringList events;
    db.OnBeforeConnect = [&](TKADaoDatabase&) { events << "before connect"; };
    db.OnAfterConnect = [&](TKADaoDatabase&) { events << "after connect"; };
    db.OnBeforeDisconnect = [&](TKADaoDatabase&) { events << "before disconnect"; };
    db.OnAfterDisconnect = [&](TKADaoDatabase&) { events << "after disconnect"; };

    ExpectRaises([&] { db.SetConnected(true); }, "TKADaoDatabase.F_Set_Active: Database property is not defined!");
    db.SetDatabaseType("");
    db.SetDatabase("x");
    ExpectRaises([&] { db.SetConnected(true); }, "TKADaoDatabase.F_Set_Active: DatabaseType property is not defined!");
    const QString missing = home.file("missing.mdb");
    db.SetDatabaseType("Access");
    db.SetDatabase(missing);
    ExpectRaises([&] { db.SetConnected(true); }, "Cannot find Database:\r\n" + missing);
    db.SetDatabase(existingFile("a.mdb"));
    db.SetEngineType(dao::dbUseODBC);
    ExpectRaises([&] { db.SetConnected(true); },
                 "TKADaoDatabase.F_Set_Active: ODBC direct workspaces\r\nare NOT supported for MS Access Databases!");
    db.SetDatabaseType("Text");
    db.SetDatabase(home.path());
    ExpectRaises([&] { db.SetConnected(true); }, "TKADaoDatabase.F_Set_Active: ODBC direct workspaces NOT supported!");
    db.SetEngineType(dao::dbUseJet);
    script.OpenFailure = "Could not find file.";
    ExpectRaises([&] { db.SetConnected(true); }, "Could not find file.");
    EXPECT_FALSE(db.Connected());
    EXPECT_EQ(db.CoreDatabase(), nullptr);
    EXPECT_EQ(events, QStringList({"before connect", "before connect", "before connect", "before connect"}));

    script.OpenFailure.clear();
    events.clear();
    db.SetConnected(true);
    db.SetConnected(true);
    db.SetConnected(false);
    db.SetConnected(false);
    EXPECT_EQ(events, QStringList({"before connect", "after connect", "before disconnect", "after disconnect"}));
    EXPECT_EQ(db.CoreDatabase(), nullptr);
    EXPECT_FALSE(db.ConnectString().isEmpty());  // kept after disconnecting
}

// ---- the saved-login store around an ODBC connect ----

TEST_F(Connection, AnUnusedDataSourceConnectsAsAdminAndStoresWhatTheConnectionReports) {
    script.ReportedConnect = "ODBC;DSN=Sales;UID=scott;PWD=ti;ger";
    connectTo("ODBC", "Sales");
    EXPECT_EQ(lastConnect(), "ODBC;UID=Admin;PWD=;DSN=Sales;");
    const TIniFile_X store;
    EXPECT_EQ(store.ReadString("Sales", "UN", "none"), "scott");
    EXPECT_EQ(store.ReadString("Sales", "UP", "none"), "ti");

    // A key the connection does not report keeps its stored value.
    const struct {
        const char* reported;
        const char* user;
        const char* password;
    } cases[] = {
        {"ODBC;DSN=Sales", "scott", "ti"},
        {"ODBC;DSN=Sales;UID=joe", "joe", "ti"},
        {"ODBC;DSN=Sales;UID=joe;PWD={a;b}}c}", "joe", "a;b}c"},
        {"ODBC;DSN=Sales;UID=;PWD=", "", ""},
    };
    for (const auto& c : cases) {
        db.SetConnected(false);
        script.ReportedConnect = c.reported;
        db.SetConnected(true);
        EXPECT_EQ(store.ReadString("Sales", "UN", ""), c.user) << c.reported;
        EXPECT_EQ(store.ReadString("Sales", "UP", ""), c.password) << c.reported;
    }
}

TEST_F(Connection, TheStoredLoginOpensTheDataSourceAndItsUserStays) {
    TIniFile_X store;
    store.WriteString("Sales", "UN", "bob");
    store.WriteString("Sales", "UP", "p;w");
    script.ReportedConnect = "ODBC;DSN=Sales;UID=bob;PWD=new";
    connectTo("ODBC", "Sales");
    EXPECT_EQ(lastConnect(), "ODBC;UID=bob;PWD={p;w};DSN=Sales;");
    EXPECT_EQ(db.UserName(), "bob");
    EXPECT_EQ(db.Password(), "");
    EXPECT_EQ(db.MaskedConnectString(), "ODBC;DSN=Sales;UID=bob;PWD=*****");
    EXPECT_EQ(store.ReadString("Sales", "UP", ""), "new");

    db.SetConnected(false);
    db.SetConnected(true);
    EXPECT_EQ(script.Workspaces.last(), "DaoWorkspace/bob//2");

    // A failed open writes nothing back.
    db.SetConnected(false);
    script.OpenFailure = "Data source name not found";
    ExpectRaises([&] { db.SetConnected(true); }, "Data source name not found");
    EXPECT_EQ(store.ReadString("Sales", "UP", ""), "new");
}

TEST_F(Connection, AnOwnConnectTextLeavesTheStoreAlone) {
    TIniFile_X store;
    store.WriteString("ODBC;DSN=Sales", "UN", "stored");
    connectTo("ODBC", "ODBC;DSN=Sales");
    EXPECT_EQ(lastConnect(), "ODBC;DSN=Sales;");
    EXPECT_EQ(db.UserName(), "Admin");
    EXPECT_EQ(store.ReadSections(), QStringList({"ODBC;DSN=Sales"}));
    EXPECT_EQ(store.ReadString("ODBC;DSN=Sales", "UN", ""), "stored");
}

TEST_F(Connection, LoginValuesGivenForTheAttemptWinOverTheStore) {
    TIniFile_X store;
    store.WriteString("Sales", "UN", "stored");
    store.WriteString("Sales", "UP", "old");
    script.ReportedConnect = "<given>";

    // The login event's values (as after a "password" failure) open the source and are kept.
    db.OnLogin = [](TKADaoDatabase&, plat::TStringList& params) {
        EXPECT_EQ(params.Text(), "USER NAME=Admin\r\nPASSWORD=\r\nDBPASSWORD=\r\n");
        params.SetValue("USER NAME", "typed");
        params.SetValue("PASSWORD", "fresh");
    };
    connectTo("ODBC", "Sales");
    EXPECT_EQ(lastConnect(), "ODBC;UID=typed;PWD=fresh;DSN=Sales;");
    EXPECT_EQ(store.ReadString("Sales", "UN", ""), "typed");
    EXPECT_EQ(store.ReadString("Sales", "UP", ""), "fresh");

    // Preset login values do the same; without any, the store serves again.
    db.SetConnected(false);
    db.OnLogin = nullptr;
    db.LoginParams.SetValue("USER NAME", "preset");
    db.SetConnected(true);
    EXPECT_EQ(lastConnect(), "ODBC;UID=preset;PWD=fresh;DSN=Sales;");
    db.SetConnected(false);
    db.LoginParams.Clear();
    db.SetConnected(true);
    EXPECT_EQ(lastConnect(), "ODBC;UID=preset;PWD=fresh;DSN=Sales;");  // stored by the last connect
}

// ---- the login prompt ----

TEST_F(Connection, TheLoginFormSuppliesTheValuesAndNeverShowsAPassword) {
    db.SetLoginPrompt(true);
    db.SetUserName("shown");
    ui.AnswerDialog([](QDialog& dialog) {
        auto& form = dynamic_cast<TDaoLoginForm&>(dialog);
        EXPECT_EQ(form.windowTitle(), "Database Login");
        EXPECT_EQ(form.UserName->text(), "shown");
        EXPECT_EQ(form.Password->text(), "");
        EXPECT_EQ(form.Password->echoMode(), QLineEdit::Password);
        EXPECT_EQ(form.DatabaseName->text(), "ODBC;DSN=Sales;PWD=*****");
        form.UserName->setText("u");
        form.Password->setText("p");
        return plat::mrOk;
    });
    connectTo("ODBC", "ODBC;DSN=Sales;PWD=secret");
    EXPECT_EQ(db.UserName(), "u");
    EXPECT_EQ(db.Password(), "p");
    EXPECT_TRUE(ui.Unanswered().isEmpty());

    // Without SaveUserName the user name is not offered.
    db.SetConnected(false);
    db.SetSaveUserName(false);
    ui.AnswerDialog([](QDialog& dialog) {
        EXPECT_EQ(dynamic_cast<TDaoLoginForm&>(dialog).UserName->text(), "");
        return plat::mrOk;
    });
    db.SetConnected(true);
    EXPECT_EQ(db.UserName(), "");
}

TEST_F(Connection, TheLoginLoop) {
    db.SetLoginPrompt(true);
    db.SetDatabaseType("ODBC");
    db.SetDatabase("Sales");

    // A cancelled form warns and empties the values; a failure then ends quietly.
    script.FailingWorkspaces = 1;
    ui.Cancel(plat::UiAnswerKind::Dialog);
    ui.AnswerMessage(plat::mrOk);
    db.SetConnected(true);
    EXPECT_FALSE(db.Connected());
    EXPECT_EQ(db.UserName(), "");
    EXPECT_EQ(ui.Calls().last().Text, "If You not enter Username and Password You may not gain access to your data!");

    // A failure is shown and the form asked again.
    script.FailingWorkspaces = 1;
    const auto typeUser = [](const QString& user) {
        return [user](QDialog& dialog) {
            dynamic_cast<TDaoLoginForm&>(dialog).UserName->setText(user);
            return plat::mrOk;
        };
    };
    ui.AnswerDialog(typeUser("wrong"));
    ui.AnswerMessage(plat::mrOk);
    ui.AnswerDialog(typeUser("right"));
    db.SetConnected(true);
    EXPECT_TRUE(db.Connected());
    EXPECT_EQ(db.UserName(), "right");
    EXPECT_EQ(ui.Calls()[ui.Calls().size() - 2].Text, "Not a valid account name or password.");
    db.SetConnected(false);

    // Values that cannot change (preset ones) are not tried forever.
    db.LoginParams.SetValue("USER NAME", "preset");
    script.FailingWorkspaces = 5;
    ui.AnswerMessage(plat::mrOk);
    ExpectRaises([&] { db.SetConnected(true); }, "Not a valid account name or password.");

    // Without the prompt a failure is raised at once.
    script.FailingWorkspaces = 1;
    TKADaoDatabase quiet;
    quiet.SetDatabaseType("ODBC");
    quiet.SetDatabase("Sales");
    ExpectRaises([&] { quiet.SetConnected(true); }, "Not a valid account name or password.");
}

// ---- data source lists and choosers ----

// unixODBC reads its configuration folder once per process: the program's own is named before
// the first call.
const QTemporaryDir OdbcConfig;
const bool OdbcConfigured = [] {
    const auto write = [](const QString& name, const QByteArray& text) {
        QFile file(OdbcConfig.filePath(name));
        return file.open(QIODevice::WriteOnly) && file.write(text) == text.size();
    };
    qputenv("ODBCSYSINI", OdbcConfig.path().toUtf8());
    qputenv("ODBCINI", OdbcConfig.filePath("user.ini").toUtf8());
    return write("odbcinst.ini", "[SQLite3 Driver]\nDriver=/usr/lib/x86_64-linux-gnu/odbc/libsqlite3odbc.so\n") &&
           write("odbc.ini",
                 "[Sales]\nDriver=SQLite3 Driver\nDBQ=/data/sales.db\n\n[NoFile]\nDriver=SQLite3 Driver\n") &&
           write("user.ini", "[Mine]\nDriver=SQLite3 Driver\nDBQ=/home/me/mine.db\n");
}();

TEST_F(Connection, DataSourceListsComeFromUnixOdbc) {
    ASSERT_TRUE(OdbcConfigured);
    TKADaoDatabase d;
    EXPECT_EQ(d.SystemDSNs(), QStringList({"Sales", "NoFile"}));
    EXPECT_EQ(d.UserDSNs(), QStringList({"Mine"}));
    EXPECT_EQ(d.ODBCDrivers(), QStringList({"SQLite3 Driver"}));
    EXPECT_EQ(d.DSNFiles(), QStringList({"Mine=/home/me/mine.db", "Sales=/data/sales.db"}));
    EXPECT_EQ(d.DatabaseTypes(), QStringList({"Access", "ODBC"}));  // no ISAM formats registered here

    // The chooser lists them and its choice becomes the Database.
    d.SetDatabaseType("ODBC");
    d.SetDatabase("Mine");
    ui.AnswerDialog([](QDialog& dialog) {
        auto& chooser = dynamic_cast<TOdbcSourceChooser&>(dialog);
        EXPECT_EQ(chooser.windowTitle(), "Select ODBC Database:");
        EXPECT_TRUE(chooser.UserSources->isChecked());
        EXPECT_EQ(chooser.Chosen(), "Mine");
        chooser.SystemSources->setChecked(true);
        EXPECT_EQ(chooser.Sources->count(), 2);
        chooser.Sources->setCurrentRow(1);
        return plat::mrOk;
    });
    EXPECT_TRUE(d.ChooseDatabase());
    EXPECT_EQ(d.Database(), "NoFile");
    ui.Cancel(plat::UiAnswerKind::Dialog);
    EXPECT_FALSE(d.ChooseDatabase());
    EXPECT_EQ(d.Database(), "NoFile");

    d.SetDatabaseType("");
    ExpectRaises([&] { d.ChooseDatabase(); }, "Please select database type!");
}

}  // namespace
