// A SQL Server database chosen in the Data Source Selection dialog as a user chooses it, in
// either ACT! generation: the server from the machine's FreeTDS configuration, the login, the
// database, Test connection and OK; every table is linked and the first one shows its rows.
// No TDS server runs here, so the configured SQL Server driver is PostgreSQL's, on the private
// server of the ODBC tests, which finds it by PGHOST and PGPORT.
#include "tests/acthost/host/ServerScriptFixture.h"

#include "platform/registry/Registry.h"

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>

namespace {

using namespace hostscript;
using odbctest::RunSql;
using odbctest::TPostgresServer;

class SqlServerScript : public ServerScriptFixture {
protected:
    void SetUp() override {
        ServerScriptFixture::SetUp();
        if (Stopped())
            return;
        // The server's "sales" database with its table dbo.Orders.
        RunSql(TPostgresServer::AdminConnection("postgres"),
               {"DROP DATABASE IF EXISTS sales", "CREATE DATABASE sales OWNER brindle"});
        RunSql(QStringLiteral("DRIVER={PostgreSQL Unicode};SERVER=127.0.0.1;PORT=%1;DATABASE=sales;UID=brindle;"
                              "PWD=Shop-Pw1")
                   .arg(odbctest::PostgresPort()),
               {"CREATE SCHEMA dbo", "CREATE TABLE dbo.\"Orders\" (id INTEGER PRIMARY KEY, email VARCHAR(128), note TEXT)",
                "INSERT INTO dbo.\"Orders\" VALUES (1, '" + kChrisEmail + "', 'first'), (2, '" + kChrisEmail +
                    "', 'second'), (3, 'else@example.org', 'third')"});
        // The machine's FreeTDS configuration names the server; its driver is PostgreSQL's,
        // reaching the private server through a socket folder of its default port.
        QFile freetds(config_.filePath("freetds.conf"));
        ASSERT_TRUE(freetds.open(QIODevice::WriteOnly));
        // The host is the folder of the socket, which PostgreSQL's driver takes for a host too.
        freetds.write("[global]\n\ttds version = 7.4\n[sales]\n\thost = " + config_.path().toUtf8() + "\n");
        freetds.close();
        qputenv("FREETDSCONF", freetds.fileName().toUtf8());
        const QString socket = QFileInfo(Server::server->StatementLog()).absolutePath() +
                               QStringLiteral("/.s.PGSQL.%1").arg(odbctest::PostgresPort());
        ASSERT_TRUE(QFile::link(socket, config_.filePath(".s.PGSQL.5432")));
        qputenv("PGHOST", config_.path().toUtf8());
        qputenv("PGPORT", "5432");
        odbctest::ConfigFolder();  // the private odbcinst.ini and odbc.ini, named for the host
        plat::TRegistry registry(plat::HKEY_LOCAL_MACHINE);
        ASSERT_TRUE(registry.OpenKey("\\SOFTWARE\\Brindle\\ODBC", true));
        registry.WriteString("SqlServerDriver", "PostgreSQL Unicode");
    }
    void TearDown() override {
        for (const char* name : {"FREETDSCONF", "PGHOST", "PGPORT"})
            qunsetenv(name);
    }

    QTemporaryDir config_;
};

TEST_P(SqlServerScript, TheChosenDatabaseIsLinkedAndShown) {
    EXPECT_RUNS("click OpenDBBtn\nclick SQLServerRad\nclick ConnectBtn\nexpect window SQL Server connection...\n"
                "choose cboServers " + config_.path() + "\nclick rbLoginInfo\ntype ledUserName brindle\n"
                "type ledPassword Shop-Pw1\ntype cboDatabases sales\nclick TestConButton\nclick btnOk\n"
                "expect window Data Source Selection\nclick OK\nexpect TableList dbo#Orders\nexpect rows Grid1 3\n");
    EXPECT_FALSE(UiLog().contains("message")) << "Test connection and the links say nothing: " << UiLog().toStdString();
    // No file the run left holds the password (the script that typed it aside).
    QStringList holding;
    for (QDirIterator it(home_.path(), QDir::Files | QDir::Hidden, QDirIterator::Subdirectories); it.hasNext();) {
        QFile file(it.next());
        if (!file.fileName().endsWith("/script.txt") && file.open(QIODevice::ReadOnly) &&
            file.readAll().contains("Shop-Pw1"))
            holding << file.fileName();
    }
    EXPECT_EQ(holding, QStringList());
}

INSTANTIATE_TEST_SUITE_P(Generations, SqlServerScript, ::testing::Values(act::Generation::Act6, act::Generation::Act2005),
                         GenerationName);

}  // namespace
