#pragma once
// What the ODBC tests share: a private unixODBC configuration (the SQLite and PostgreSQL
// drivers, a data source for each), SQL run straight through a driver, a fresh home with the
// engine installed, and a private PostgreSQL server.
#include "platform/com/ClassRegistry.h"
#include "platform/jet/Dao.h"
#include "platform/jet/engine/Errors.h"
#include "tests/support/DaoChecks.h"
#include "tests/support/TempHome.h"
#include "tests/support/Printers.h"

#include <QProcess>
#include <QTemporaryDir>
#include <functional>
#include <gtest/gtest.h>

namespace odbctest {

// The "PgShop" data source as the tests' server user reaches it: a linked table's connect text,
// and the connection text of statements run on the server directly.
inline constexpr const char* PgShopLink = "ODBC;DSN=PgShop;UID=brindle;PWD=Shop-Pw1";
inline constexpr const char* PgShopServer = "DSN=PgShop;UID=brindle;PWD=Shop-Pw1";

// The configuration folder, made and named in ODBCSYSINI and ODBCINI on first use: the drivers
// "SQLite3" and "PostgreSQL Unicode", the data sources "ShopFile" (SQLite, SQLiteFile()) and
// "PgShop" (the "shop" database of PostgresPort()).
QString ConfigFolder();
QString SQLiteFile();
int PostgresPort();

// Runs statements through the driver of an ODBC connection string, as another program would.
void RunSql(const QString& connectionString, const QStringList& statements);

// The rows a query gives through the driver, each as its cells' texts joined by "|" ("NULL"
// for Null).
QStringList QuerySql(const QString& connectionString, const QString& sql);

// The engine's copy of a data source's table (as a linked table or an opened database loads
// it): its rows in the order of their first column, each as its values joined by "|" (as
// isamtest::Show writes them).
QStringList LoadedRows(const QString& connect, const QString& database, const QString& table);

// The rows LoadedRows gives of a table "readings" (id INTEGER PRIMARY KEY, label, amount, day
// DATE, memo, bits of a binary type) filled for i = 1 to count with: label Null for each 7th i,
// else for each 50th i 200 times a smiling face (U+1F600), a quote and "x", and then i (longer
// than any size a driver might state), else "L" and i; amount i * 1.25; day 2000-01-01 plus i
// days; memo Null for each 3rd i, else "line 1", a line feed, "it's " and i; bits Null for each
// 5th i, else the bytes of "b" and i.
QStringList ReadingsRows(int count);

using testsupport::Column;
using testsupport::Failure;
using testsupport::FailureOf;

// Edits, appends and deletes rows of a linked server table and reads the server back through
// serverConnection. The server's database holds people (id INTEGER PRIMARY KEY, name
// VARCHAR(60), born DATE, score of a floating type, active of the boolean type) with rows
// 1 "Ann" and 2 "Bob", and loose (v VARCHAR(10)) without a key, with one row.
void CheckLinkedWrites(dao::DBEngine& engine, const QString& localFile, const QString& connect,
                       const QString& serverConnection);

class OdbcEngineTest : public ::testing::Test {
protected:
    void SetUp() override;

    testsupport::TempHome home;
    plat::ComPtr<dao::DBEngine> engine;
};

// A PostgreSQL server of its own in a temporary folder, listening on 127.0.0.1:PostgresPort()
// with the password login. Running as root, its programs run as the "postgres" user.
class TPostgresServer {
public:
    static constexpr const char* Bin = "/usr/lib/postgresql/15/bin/";
    static bool Installed();
    ~TPostgresServer() { Stop(); }

    // Makes the cluster and starts it; false (with the reason in Log()) when either fails.
    bool Create();
    bool Start();
    // Stops the server at once, as a crash or a pulled cable would end it.
    bool Stop();
    const QString& Log() const { return log_; }
    // The server's own log, where it writes every statement it runs.
    QString StatementLog() const { return dir_.filePath("server.log"); }

    // The superuser's connection string to a database of the server.
    static QString AdminConnection(const QString& database);
    static constexpr const char* AdminPassword = "Adm1n-Pw";

private:
    bool run(const QString& program, const QStringList& arguments);

    QTemporaryDir dir_;
    QString log_;
    bool running_ = false;
};

// Makes and starts the server, where the role "brindle" (password "Shop-Pw1") then owns the
// database "shop"; false (with the reason in its Log()) when it does not start.
bool StartShopServer(TPostgresServer& server);

// The statements the server ran from the moment this was made: the lines its log gained since.
class TStatementLog {
public:
    explicit TStatementLog(const TPostgresServer& server);
    // The statements logged since, each with its parameters' values ("$1 = '5'") after it.
    QStringList Statements() const;

private:
    QString file_;
    qint64 start_ = 0;
};

// Runs work in a process of its own, as another user on another machine would: it shares
// nothing open with this one. Fails the test with work's failure (an engine error, or a
// std::runtime_error it raises).
void AsOtherUser(const std::function<void()>& work);

// Tests on a private PostgreSQL server, one per test suite, where the role "brindle" (password
// "Shop-Pw1") owns the database "shop". On a machine with PostgreSQL a server that does not
// start fails the tests; elsewhere they are skipped. A suite that needs tables calls
// StartServer() in its own SetUpTestSuite and makes them when Ready().
class PostgresTest : public OdbcEngineTest {
protected:
    static void SetUpTestSuite() { StartServer(); }
    static void TearDownTestSuite();
    static void StartServer();
    static bool Ready() { return ready; }
    void SetUp() override;

    static inline TPostgresServer* server = nullptr;
    static inline bool ready = false;
};

}  // namespace odbctest
