// FreeTDS as the SQL Server driver, without a server: the servers of its configuration, the
// data source it is given (never with a password), what it answers when no server listens, and
// the connection dialog's own rules.
#include "datasources/OpenSQLServer.h"
#include "datasources/UOdbcSQL.h"
#include "platform/ado/AdoConnection.h"
#include "platform/ui/ScriptedUi.h"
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

constexpr const char* kDriver = "/usr/lib/x86_64-linux-gnu/odbc/libtdsodbc.so";

// unixODBC reads its configuration folder once per process: the program's own (FreeTDS's driver)
// is named before the first call.
const QTemporaryDir Config;
const bool Configured = [] {
    QFile drivers(Config.filePath("odbcinst.ini"));
    if (!drivers.open(QIODevice::WriteOnly))
        return false;
    drivers.write(QStringLiteral("[FreeTDS]\nDriver=%1\n").arg(kDriver).toUtf8());
    qputenv("ODBCSYSINI", Config.path().toUtf8());
    qputenv("ODBCINI", Config.filePath("odbc.ini").toUtf8());
    qputenv("FREETDSCONF", Config.filePath("freetds.conf").toUtf8());
    return true;
}();

// FreeTDS's servers: one on a port of the loopback where nothing listens.
class FreeTds : public ::testing::Test {
protected:
    void SetUp() override {
        if (!QFile::exists(kDriver))
            GTEST_SKIP() << "FreeTDS's ODBC driver is not installed";
        ASSERT_TRUE(Configured);
        QTcpServer probe;
        ASSERT_TRUE(probe.listen(QHostAddress::LocalHost));
        const quint16 port = probe.serverPort();
        probe.close();
        write("freetds.conf", QStringLiteral("[global]\nhost = ignored.example\n\n[closed]\nhost = 127.0.0.1\nport = %1\n"
                                             "tds version = 7.4\n\n[named]\nhost = db.example\ninstance = SQLX\n\n"
                                             "[again]\nhost = 127.0.0.1\n\n[nohost]\nport = 1\n")
                                  .arg(port));
    }
    void write(const char* name, const QString& text) {
        QFile file(Config.filePath(name));
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(text.toUtf8());
    }

    testsupport::TempHome home_;
};

TEST_F(FreeTds, ServersComeFromTheConfigurationAndTheDataSourceHoldsNoPassword) {
    EXPECT_EQ(ado::SqlServerSources(), QStringList({"127.0.0.1", "db.example\\SQLX"}));

    QString reason;
    ASSERT_TRUE(CreateSqlServerDsn("SQL Native Client", "VantorSQL", "VantorSQL", "Main\\SQLX", "Sales Data", &reason))
        << reason.toStdString();
    QFile ini(Config.filePath("odbc.ini"));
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
        // The driver's own words, not the driver manager's.
        EXPECT_TRUE(e.Message().contains("FreeTDS")) << e.Message().toStdString();
        EXPECT_FALSE(e.Message().contains("Driver Manager")) << e.Message().toStdString();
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
