// The SQL Server kind without a server: connection texts that no value can break, the local
// database's name, the tables never linked, the servers of the FreeTDS configuration, the data
// source FreeTDS is given and what FreeTDS answers when no server listens, and the connection
// dialog's own rules.
#include "datasources/DataSrcU.h"
#include "datasources/OpenSQLServer.h"
#include "datasources/UOdbcSQL.h"
#include "platform/ado/AdoConnection.h"
#include "platform/ui/ScriptedUi.h"
#include "tests/datasources/FakeDao.h"
#include "tests/support/Printers.h"
#include "tests/support/TempHome.h"

#include <QComboBox>
#include <QFile>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QTcpServer>
#include <QTemporaryDir>
#include <gtest/gtest.h>

using namespace plat;

namespace {

// Values a user may type that could end a pair, add pairs or look like a placeholder.
const QStringList kHostile = {"plain", "pw;DSN=evil", "p}w", "{x", "100%", "%s", "a=b", " padded ", "it's \"q\"", ""};

TEST(SqlServerTexts, NoValueBreaksTheConnectionTexts) {
    for (const QString& value : kHostile) {
        SCOPED_TRACE(value.toStdString());
        // OLE DB: read back whole, the next pair intact.
        const QHash<QString, QString> oledb = ado::ParseOleDb("User ID=" + ado::OleDbValue(value) + ";Data Source=srv");
        EXPECT_EQ(oledb.value("USER ID"), value);
        EXPECT_EQ(oledb.value("DATA SOURCE"), "srv");
        EXPECT_EQ(oledb.size(), 2);
        // ODBC: the same, and never a bare "%".
        const QString odbc = "UID=" + ado::OdbcValue(value) + ";DSN=x";
        EXPECT_EQ(ado::ParseOdbc(odbc).value("UID"), value);
        EXPECT_EQ(ado::ParseOdbc(odbc).size(), 2);
        if (value.contains('%'))
            EXPECT_TRUE(ado::OdbcValue(value).startsWith('{'));
        // The link's connect text: each value as given, no pair added.
        const QString connect = SqlServerConnect("VantorSQL", value + "srv", value + "db", value + "user", value + "pw");
        EXPECT_EQ(ConnectTextValue(connect, "DSN"), "VantorSQL");
        EXPECT_EQ(ConnectTextValue(connect, "WSID"), value + "srv");
        EXPECT_EQ(ConnectTextValue(connect, "Database"), value + "db");
        EXPECT_EQ(ConnectTextValue(connect, "UID"), value + "user");
        EXPECT_EQ(ConnectTextValue(connect, "PWD"), value + "pw");
        EXPECT_EQ(ConnectTextValue(connect, "Integrated Security"), "false");
        EXPECT_FALSE(MaskPasswords(connect).contains(value + "pw") && !value.isEmpty());
    }
    // An empty password asks for Windows security: no login is sent.
    const QString trusted = SqlServerConnect("VantorSQL", "srv", "db", "sa", "");
    EXPECT_EQ(trusted, "ODBC;DSN=VantorSQL;WSID=srv;Trusted_Connection=Yes;");
}

TEST(SqlServerTexts, TheOleDbTextReachesTheDriverAsAnOdbcString) {
    testsupport::TempHome home;
    const struct {
        const char* OleDb;
        const char* Odbc;
    } cases[] = {
        {"Provider=SQLOLEDB.1;Integrated Security=SSPI;Persist Security Info=False;Data Source=srv;Initial Catalog=Sales;",
         "DRIVER=FreeTDS;SERVER=srv;DATABASE=Sales;Trusted_Connection=Yes"},
        {"Provider=SQLOLEDB.1;Persist Security Info=False;User ID=sa;Password=\"p;w\";Data Source=srv\\inst;",
         "DRIVER=FreeTDS;SERVER=srv\\inst;UID=sa;PWD={p;w}"},
        {"Provider=SQLOLEDB.1;User ID=sa;Password='it''s';Data Source=\"a;b\";Initial Catalog=\"100%\";",
         "DRIVER=FreeTDS;SERVER={a;b};DATABASE={100%};UID=sa;PWD=it's"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(ado::OdbcConnectionOf(c.OleDb), c.Odbc) << c.OleDb;
}

TEST(SqlServerTexts, LocalFileNamesAndTablesNeverLinked) {
    const struct {
        const char *Server, *Database, *File;
    } files[] = {
        {"Main\\SQLX", "Sales Data", "mainsqlx-salesdata.mdb"},
        {"db-1.example.com", "Ventes_2024", "db1examplecom-ventes2024.mdb"},
        {"ÄÖ", "../x", "-x.mdb"},
    };
    for (const auto& f : files)
        EXPECT_EQ(SqlServerFileName(f.Server, f.Database), f.File) << f.Server;
    const struct {
        const char* Listed;
        bool System;
    } tables[] = {
        {"sys.objects", true},         {"SYS.tables", true},         {"INFORMATION_SCHEMA.TABLES", true},
        {"information_schema.views", true}, {"dbo.Orders", false},  {"sales_schema.items", false},
        {"crm_sys.notes", false},      {"dbo.sys", false},           {"sys", false},
    };
    for (const auto& t : tables)
        EXPECT_EQ(IsServerSystemTable(t.Listed), t.System) << t.Listed;
}

TEST(SqlServerTexts, TheListEntrySplitsIntoServerAndDatabase) {
    testsupport::TempHome home;
    fakedao::FakeEngineInstall engine{{"3.6"}};
    const struct {
        const char* Text;
        const char* Server;
        const char* Database;  // the database before: "kept"
    } cases[] = {
        {"\\\\Main\\SQLX|Sales", "Main\\SQLX", "Sales"},
        {"srv|a|b", "srv", "a|b"},
        {"no bar", "", "kept"},
        {"", "", "kept"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Text);
        TDataSrcDlg dlg;
        dlg.SQLDatabases->setEditable(true);
        dlg.SQLDatabases->setEditText(c.Text);
        dlg.SqlDatabase = "kept";
        dlg.SplitServerDatabase();
        EXPECT_EQ(dlg.SqlServer, c.Server);
        EXPECT_EQ(dlg.SqlDatabase, c.Database);
    }
}

// A private ODBC and FreeTDS configuration: FreeTDS's driver, and a server entry on a port of
// the loopback where nothing listens.
class FreeTds : public ::testing::Test {
protected:
    void SetUp() override {
        if (!QFile::exists(kDriver))
            GTEST_SKIP() << "FreeTDS's ODBC driver is not installed";
        QTcpServer probe;
        ASSERT_TRUE(probe.listen(QHostAddress::LocalHost));
        const quint16 port = probe.serverPort();
        probe.close();
        write("odbcinst.ini", QStringLiteral("[FreeTDS]\nDriver=%1\n").arg(kDriver));
        write("freetds.conf", QStringLiteral("[global]\nhost = ignored.example\n\n[closed]\nhost = 127.0.0.1\nport = %1\n"
                                             "tds version = 7.4\n\n[named]\nhost = db.example\ninstance = SQLX\n\n"
                                             "[again]\nhost = 127.0.0.1\n\n[nohost]\nport = 1\n")
                                  .arg(port));
        for (const char* name : {"ODBCSYSINI", "ODBCINI", "FREETDSCONF"})
            saved_.append({name, qgetenv(name)});
        qputenv("ODBCSYSINI", dir_.path().toUtf8());
        qputenv("ODBCINI", dir_.filePath("odbc.ini").toUtf8());
        qputenv("FREETDSCONF", dir_.filePath("freetds.conf").toUtf8());
    }
    void TearDown() override {
        for (const auto& [name, value] : saved_)
            value.isNull() ? qunsetenv(name) : qputenv(name, value);
    }
    void write(const char* name, const QString& text) {
        QFile file(dir_.filePath(name));
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(text.toUtf8());
    }

    static constexpr const char* kDriver = "/usr/lib/x86_64-linux-gnu/odbc/libtdsodbc.so";
    testsupport::TempHome home_;
    QTemporaryDir dir_;
    QList<std::pair<const char*, QByteArray>> saved_;
};

TEST_F(FreeTds, ServersComeFromTheConfigurationAndTheDataSourceHoldsNoPassword) {
    EXPECT_EQ(ado::SqlServerSources(), QStringList({"127.0.0.1", "db.example\\SQLX"}));

    QString reason;
    ASSERT_TRUE(CreateSqlServerDsn("SQL Native Client", "VantorSQL", "VantorSQL", "Main\\SQLX", "Sales Data", &reason))
        << reason.toStdString();
    QFile ini(dir_.filePath("odbc.ini"));
    ASSERT_TRUE(ini.open(QIODevice::ReadOnly));
    const QString text = QString::fromUtf8(ini.readAll());
    for (const char* line : {"[VantorSQL]", "Driver=FreeTDS", "SERVER=Main\\SQLX", "DATABASE=Sales Data"})
        EXPECT_TRUE(text.contains(line, Qt::CaseInsensitive)) << line << "\n" << text.toStdString();
    EXPECT_FALSE(text.contains("PWD", Qt::CaseInsensitive));

    // A driver that is not installed: nothing written, and the reason.
    EXPECT_FALSE(CreateSqlServerDsn("No Such Driver", "Other", "Other", "srv", "db", &reason));
    EXPECT_TRUE(reason.contains("No Such Driver")) << reason.toStdString();
}

TEST_F(FreeTds, AClosedPortFailsAtOnceWithTheDriversWordsAndNoPassword) {
    const QString oledb = "Provider=SQLOLEDB.1;Persist Security Info=False;User ID=sa;Password=" +
                          ado::OleDbValue("Se;cret%s") + ";Data Source=closed;Initial Catalog=Sales;";
    ado::TAdoConnection connection;
    try {
        connection.Open(oledb, 5);
        FAIL() << "connected";
    } catch (const ado::EAdoError& e) {
        EXPECT_TRUE(e.Message().contains("FreeTDS")) << e.Message().toStdString();
        EXPECT_FALSE(e.Message().contains("Se;cret")) << e.Message().toStdString();
    }
    EXPECT_FALSE(connection.Connected());

    // The dialog's test says so in an error box; OK then still closes with the choice.
    ScopedUi ui;
    TOpenSQLServerForm form;
    form.cboServers->setEditText("closed");
    form.cboDatabases->setEditText("Sales");
    form.rbLoginInfo->click();
    form.ledUserName->setText("sa");
    form.ledPassword->setText("Se;cret%s");
    form.btnOKClick();
    ASSERT_EQ(ui.Calls().size(), 1);
    EXPECT_EQ(ui.Calls()[0].Kind, UiCallKind::MessageDlg);
    EXPECT_TRUE(ui.Calls()[0].Text.contains("FreeTDS")) << ui.Calls()[0].Text.toStdString();
    EXPECT_FALSE(ui.Calls()[0].Text.contains("Se;cret"));
    EXPECT_EQ(form.result(), mrOk);
}

TEST_F(FreeTds, TheConnectionDialogsOwnRules) {
    ScopedUi ui;
    TOpenSQLServerForm form;
    EXPECT_EQ(form.windowTitle(), "SQL Server connection...");
    EXPECT_EQ(form.cboServers->count(), 2) << "the configured servers";
    EXPECT_TRUE(form.rbIntegratedSecurity->isChecked());
    EXPECT_FALSE(form.ledUserName->isEnabled());
    EXPECT_FALSE(form.TestConButton->isEnabled());

    // The test button follows server and database; the login edits follow the login kind.
    form.cboServers->setEditText("srv");
    EXPECT_FALSE(form.TestConButton->isEnabled());
    form.cboDatabases->setEditText("db");
    EXPECT_TRUE(form.TestConButton->isEnabled());
    form.rbLoginInfo->click();
    EXPECT_TRUE(form.ledPassword->isEnabled());
    form.rbIntegratedSecurity->click();
    EXPECT_FALSE(form.ledPassword->isEnabled());

    // Values that could break the text come back whole.
    form.rbLoginInfo->click();
    form.ledUserName->setText("us;er");
    form.ledPassword->setText("p\"w;x=1");
    const QHash<QString, QString> pairs = ado::ParseOleDb(form.BuildConnectionString());
    EXPECT_EQ(pairs.value("USER ID"), "us;er");
    EXPECT_EQ(pairs.value("PASSWORD"), "p\"w;x=1");
    EXPECT_EQ(pairs.value("DATA SOURCE"), "srv");
    EXPECT_EQ(pairs.value("INITIAL CATALOG"), "db");

    // Without a database the test says what is missing and OK keeps the dialog open.
    form.cboDatabases->setEditText("");
    form.btnOKClick();
    ASSERT_EQ(ui.Calls().size(), 1);
    EXPECT_EQ(ui.Calls()[0].Text, "Select at least a Server and a Database!");
    EXPECT_EQ(ui.Calls()[0].Caption, "SQL Connection");
    EXPECT_NE(form.result(), mrOk);
}

}  // namespace
