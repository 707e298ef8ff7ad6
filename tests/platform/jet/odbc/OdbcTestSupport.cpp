/*
 * Supplies the shared pieces of the ODBC tests. ConfigFolder writes a unixODBC configuration into
 * a temporary folder once per process and points ODBCSYSINI and ODBCINI at it, so it must run
 * before any driver connection; SQLiteFile and PostgresPort are read back from it. RunSql and
 * QuerySql each open their own driver connection, while LoadedRows reads a table through the
 * engine into an in-memory SQLite database. TPostgresServer drives initdb and pg_ctl through run,
 * which gathers their output in log_, and Stop acts only after a successful Start. PostgresTest
 * keeps one server per suite in static fields that SetUp checks before the engine is made.
 */
#include "tests/platform/jet/odbc/OdbcTestSupport.h"

#include "platform/jet/JetInstall.h"
#include "platform/datetime/DateTime.h"
#include "platform/jet/engine/Backends.h"
#include "platform/jet/engine/odbc/OdbcConnection.h"
#include "platform/jet/engine/odbc/OdbcSource.h"
#include "tests/platform/jet/isam/IsamTestSupport.h"

#include <QDate>
#include <QFile>
#include <QFileInfo>
#include <QHostAddress>
#include <QTcpServer>
#include <grp.h>
#include <pwd.h>
#include <sqlite3.h>
#include <sys/wait.h>
#include <unistd.h>

using namespace plat;

namespace odbctest {
namespace {

void writeFile(const QString& path, const QByteArray& text) {
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate)) << path.toStdString();
    file.write(text);
}

// Listening on port 0 lets the system pick an unused port; the probe closes when it leaves scope,
// so only the number is kept.
int freePort() {
    QTcpServer probe;
    probe.listen(QHostAddress::LocalHost, 0);
    return probe.serverPort();
}

}  // namespace

QString ConfigFolder() {
    static QTemporaryDir dir;
    // The static initializer runs this lambda on the first call only, so every later call reuses
    // the same folder, files and port.
    static const bool written = [] {
        writeFile(dir.filePath("odbcinst.ini"),
                  "[SQLite3]\nDriver=/usr/lib/x86_64-linux-gnu/odbc/libsqlite3odbc.so\n\n"
                  "[PostgreSQL Unicode]\nDriver=/usr/lib/x86_64-linux-gnu/odbc/psqlodbcw.so\n");
        writeFile(dir.filePath("odbc.ini"),
                  QStringLiteral("[ODBC Data Sources]\nShopFile=SQLite3\nPgShop=PostgreSQL Unicode\n\n"
                                 "[ShopFile]\nDriver=SQLite3\nDatabase=%1\nTimeout=2000\n\n"
                                 "[PgShop]\nDriver=PostgreSQL Unicode\nServername=127.0.0.1\nPort=%2\n"
                                 "Database=shop\nBoolsAsChar=0\n")
                      .arg(dir.filePath("shop.db"))
                      .arg(freePort())
                      .toUtf8());
        // The environment is set only after both files exist, so the driver manager finds the
        // private drivers and data sources instead of the system's.
        qputenv("ODBCSYSINI", dir.path().toUtf8());
        qputenv("ODBCINI", dir.filePath("odbc.ini").toUtf8());
        return true;
    }();
    return written ? dir.path() : QString();
}

QString SQLiteFile() { return ConfigFolder() + "/shop.db"; }

// The port chosen by freePort lives only in odbc.ini, so it is parsed back from there and cached:
// for "Port=54321\n" the text starts 5 characters past "Port=" and runs to the line feed, giving
// 54321.
int PostgresPort() {
    static const int port = [] {
        QFile ini(ConfigFolder() + "/odbc.ini");
        ini.open(QIODevice::ReadOnly);
        const QString text = QString::fromUtf8(ini.readAll());
        const qsizetype at = text.indexOf("Port=") + 5;
        return text.mid(at, text.indexOf('\n', at) - at).toInt();
    }();
    return port;
}

void RunSql(const QString& connectionString, const QStringList& statements) {
    // Called for its side effect: the ODBC environment variables must be set before the driver
    // manager is used.
    ConfigFolder();
    jet::TEngineContext context;
    const jet::TOdbcConnection connection(context, connectionString, "test", {});
    // Statements run in list order, each on a fresh statement handle of the same connection.
    for (const QString& sql : statements) {
        const auto statement = connection.Statement();
        connection.Check(SQLExecDirectW(statement->Get(), jet::OdbcText(sql), SQL_NTS),
                         *statement);
    }
}

QStringList QuerySql(const QString& connectionString, const QString& sql) {
    jet::TEngineContext context;
    const jet::TOdbcConnection connection(context, connectionString, "test", {});
    const auto statement = connection.Statement();
    connection.Check(SQLExecDirectW(statement->Get(), jet::OdbcText(sql), SQL_NTS), *statement);
    SQLSMALLINT columns = 0;
    // The column count is read once, and cells are then fetched as text from column 1 up to it, so
    // a row (7, 'Cy', NULL) becomes "7|Cy|NULL".
    SQLNumResultCols(statement->Get(), &columns);
    QStringList rows;
    // The loop ends at the first fetch that does not succeed, which includes the end of the rows.
    while (SQL_SUCCEEDED(SQLFetch(statement->Get()))) {
        QStringList cells;
        for (int i = 1; i <= columns; ++i) {
            const jet::TStored cell = connection.Cell(*statement, i, jet::TOdbcCell::Text);
            cells << (jet::IsNull(cell) ? QStringLiteral("NULL") : std::get<QString>(cell));
        }
        rows << cells.join('|');
    }
    return rows;
}

QStringList LoadedRows(const QString& connect, const QString& database, const QString& table) {
    const auto context = std::make_shared<jet::TEngineContext>();
    sqlite3* raw = nullptr;
    // Each call works in a fresh in-memory database, so copies from earlier calls never show up.
    sqlite3_open(":memory:", &raw);
    jet::TSqlite db(context, raw);
    const auto source = jet::OpenOdbcSource(*context, jet::TConnect::Parse(connect), database);
    jet::LoadExternalTable(db, *source, table, "main", "copy");
    QStringList rows;
    for (jet::TQuery query(db, "SELECT * FROM copy ORDER BY 1"); query.Next();) {
        QStringList values;
        for (const jet::TStored& value : query.Row())
            values << isamtest::Show(value);
        rows << values.join('|');
    }
    return rows;
}

QStringList ReadingsRows(int count) {
    QStringList rows;
    for (int i = 1; i <= count; ++i) {
        const QString n = QString::number(i);
        // The Null test comes first, so i = 350 gives "<null>" rather than the long label; i = 50
        // gives the long label and i = 3 gives "L3".
        const QString label = i % 7 == 0    ? QStringLiteral("<null>")
                              : i % 50 == 0 ? QString::fromUtf8("\U0001F600\"x").repeated(200) + n
                                            : "L" + n;
        rows << QStringList{n,
                            label,
                            QString::number(i * 1.25, 'g', 15),
                            QDate(2000, 1, 1).addDays(i).toString(Qt::ISODate) + " 00:00:00",
                            i % 3 == 0 ? QStringLiteral("<null>") : "line 1\nit's " + n,
                            i % 5 == 0 ? QStringLiteral("<null>") : "0x" + ("b" + n).toLatin1().toHex()}
                    .join('|');
    }
    return rows;
}

void CheckLinkedWrites(dao::DBEngine& engine, const QString& localFile, const QString& connect,
                       const QString& serverConnection) {
    const dao::DatabasePtr db = engine.CreateDatabase(localFile, dao::dbLangGeneral, dao::dbVersion40);
    // Both tables are linked under local names to the server tables named in connect.
    db->DbTableDefs()->Append(db->CreateTableDef("People", 0, "people", connect));
    db->DbTableDefs()->Append(db->CreateTableDef("Loose", 0, "loose", connect));
    const QString hostile = QString::fromUtf8("O'Brien\"; DROP TABLE people; -- «Zoë» 日本");

    const dao::RecordsetPtr rs = db->OpenRecordset("People", dao::dbOpenDynaset);
    // The dynaset opens on its first row, which the checks below expect to be 1 "Ann".
    rs->Edit();
    rs->FieldByName("name")->SetValue(Variant(hostile));
    rs->FieldByName("born")->SetValue(Variant(EncodeDate(1999, 12, 31)));
    rs->FieldByName("score")->SetValue(Variant(2.5));
    rs->FieldByName("active")->SetValue(Variant(false));
    rs->Update();
    rs->AddNew();
    rs->FieldByName("id")->SetValue(Variant(7));
    rs->FieldByName("name")->SetValue(Variant(QStringLiteral("Cy")));
    rs->FieldByName("active")->SetValue(Variant(true));
    rs->Update();
    // The added row is named by its key afterwards too.
    rs->SetBookmark(rs->LastModified());
    rs->Edit();
    rs->FieldByName("score")->SetValue(Variant(4.25));
    rs->Update();
    // Moving to the second row lands on "Bob", which is then deleted, leaving rows 1 and 7.
    rs->MoveFirst();
    rs->MoveNext();
    ASSERT_EQ(VarToStr(rs->FieldByName("name")->Value()), "Bob");
    rs->Delete();

    // The false written to active reads back as 0, true as 1, and row 7's unset born comes back as
    // NULL.
    EXPECT_EQ(QuerySql(serverConnection, "SELECT id, name, born, score, active FROM people ORDER BY id"),
              QStringList({"1|" + hostile + "|1999-12-31|2.5|0", "7|Cy|NULL|4.25|1"}));

    // A table without a key is read only.
    const dao::RecordsetPtr loose = db->OpenRecordset("Loose", dao::dbOpenDynaset);
    EXPECT_EQ(FailureOf([&] { loose->Edit(); }).Number, jet::errReadOnly);
    EXPECT_EQ(FailureOf([&] { loose->AddNew(); }).Number, jet::errReadOnly);

    // Another user deletes one row and gives the other a new key after they were read: changing
    // either is refused, and reading them again shows them as the server has them.
    rs->MoveFirst();
    ASSERT_EQ(VarToStr(rs->FieldByName("name")->Value()), hostile);
    // Row 1's key changes under the recordset, so the engine can no longer find it by the key it
    // read, and row 7 disappears.
    RunSql(serverConnection, {"DELETE FROM people WHERE id = 7", "UPDATE people SET id = 10 WHERE id = 1"});
    rs->Edit();
    rs->FieldByName("name")->SetValue(Variant(QStringLiteral("Late")));
    EXPECT_EQ(FailureOf([&] { rs->Update(); }).Number, jet::errWriteConflict);
    // The refused edit is cancelled so the recordset leaves edit mode before the next reads.
    rs->CancelUpdate();
    EXPECT_EQ(FailureOf([&] { rs->FieldByName("name")->Value(); }).Number, jet::errRecordDeleted);
    // The last row is 7, which the server no longer has.
    rs->MoveLast();
    EXPECT_EQ(FailureOf([&] { rs->Delete(); }).Number, jet::errRecordDeleted);
    // A new snapshot reads the server afresh and shows only the renamed row.
    EXPECT_EQ(Column(db->OpenRecordset("SELECT name FROM People ORDER BY id", dao::dbOpenSnapshot), "name"),
              QStringList{hostile});
    EXPECT_EQ(QuerySql(serverConnection, "SELECT id, name FROM people"), QStringList{"10|" + hostile});
}

void OdbcEngineTest::SetUp() {
    // The ODBC environment is set before the engine is installed and created, so the engine's
    // driver manager sees it.
    ConfigFolder();
    InstallJetEngine();
    void* p = nullptr;
    OleCheck(CoCreateInstance(CLSIDFromProgID("DAO.DBEngine.36"), dao::IID_DBEngine, &p));
    engine = ComPtr<dao::DBEngine>::Attach(static_cast<dao::DBEngine*>(p));
}

// ---- PostgreSQL ----------------------------------------------------------------------------------

bool TPostgresServer::Installed() { return QFileInfo::exists(QString(Bin) + "pg_ctl"); }

QString TPostgresServer::AdminConnection(const QString& database) {
    return QStringLiteral("DRIVER={PostgreSQL Unicode};SERVER=127.0.0.1;PORT=%1;DATABASE=%2;UID=postgres;PWD=%3")
        .arg(PostgresPort())
        .arg(database, AdminPassword);
}

bool TPostgresServer::run(const QString& program, const QStringList& arguments) {
    QProcess process;
    // Merged channels put both output streams into log_, which is where Create's callers find the
    // reason for a failure.
    process.setProcessChannelMode(QProcess::MergedChannels);
    // The server refuses to run as root: its programs then run as the user made for it.
    if (geteuid() == 0)
        process.start("runuser", QStringList{"-u", "postgres", "--", QString(Bin) + program} + arguments);
    else
        process.start(QString(Bin) + program, arguments);
    // Each program gets two minutes; one still running then is killed, and success needs a normal
    // exit with code 0.
    const bool done = process.waitForFinished(120000);
    log_ += QString::fromLocal8Bit(process.readAll());
    if (!done)
        process.kill();
    return done && process.exitStatus() == QProcess::NormalExit && process.exitCode() == 0;
}

bool TPostgresServer::Create() {
    if (!dir_.isValid())
        return false;
    const QString passwordFile = dir_.filePath("password");
    // The superuser password goes to initdb through a file, not on the command line.
    writeFile(passwordFile, AdminPassword);
    if (geteuid() == 0) {
        const passwd* user = getpwnam("postgres");
        if (!user) {
            log_ = "there is no user \"postgres\"";
            return false;
        }
        // As root, initdb runs as "postgres", which must own the folder to create the data folder
        // in it and must read the password file.
        for (const QString& path : {dir_.path(), passwordFile})
            if (chown(path.toLocal8Bit().constData(), user->pw_uid, user->pw_gid) != 0)
                return false;
    }
    // Start runs only when initdb succeeded, so the server is never started without a cluster.
    return run("initdb", {"-D", dir_.filePath("data"), "-U", "postgres", "-A", "scram-sha-256",
                          "--pwfile=" + passwordFile, "-E", "UTF8", "--no-sync"}) &&
           Start();
}

bool TPostgresServer::Start() {
    const QString options = QStringLiteral("-p %1 -k %2 -c listen_addresses=127.0.0.1 -c fsync=off "
                                           "-c log_statement=all")
                                .arg(PostgresPort())
                                .arg(dir_.path());
    // -w with -t 60 makes pg_ctl wait up to 60 seconds until the server accepts connections;
    // running_ records whether it did.
    running_ = run("pg_ctl", {"-D", dir_.filePath("data"), "-l", dir_.filePath("server.log"), "-w", "-t", "60", "-o",
                              options, "start"});
    return running_;
}

bool TPostgresServer::Stop() {
    if (!running_)
        return true;
    // The flag is cleared before the stop, so a failed stop is not tried again by the destructor.
    running_ = false;
    return run("pg_ctl", {"-D", dir_.filePath("data"), "-m", "immediate", "-w", "stop"});
}

TStatementLog::TStatementLog(const TPostgresServer& server)
    : file_(server.StatementLog()), start_(QFileInfo(file_).size()) {}

QStringList TStatementLog::Statements() const {
    QFile log(file_);
    if (!log.open(QIODevice::ReadOnly) || !log.seek(start_))
        return {};
    // "... LOG:  statement: SELECT ...", "... LOG:  execute <unnamed>: SELECT ...", then
    // "... DETAIL:  parameters: $1 = '5'" and lines that go on with the statement.
    QStringList statements;
    for (const QString& line : QString::fromUtf8(log.readAll()).split('\n')) {
        const qsizetype said = line.indexOf(QLatin1String("LOG:  "));
        const qsizetype detail = line.indexOf(QLatin1String("DETAIL:  parameters: "));
        // said + 6 skips "LOG:  "; the next colon ends "statement" or "execute <unnamed>", and 2
        // more skip ": ", so "LOG:  execute <unnamed>: SELECT 1" gives "SELECT 1".
        if (said >= 0 && (line.contains(QLatin1String("statement: ")) || line.contains(QLatin1String("execute "))))
            statements << line.mid(line.indexOf(':', said + 6) + 2);
        else if (detail >= 0 && !statements.isEmpty())
            statements.last() += QStringLiteral(" [") + line.mid(detail + 21) + ']';
        else if (line.startsWith('\t') && !statements.isEmpty())
            statements.last() += ' ' + line.trimmed();
    }
    return statements;
}

void AsOtherUser(const std::function<void()>& work) {
    int pipe[2];
    ASSERT_EQ(::pipe(pipe), 0);
    const pid_t child = fork();
    ASSERT_GE(child, 0);
    // The child reports only through the pipe and its exit code: 0 without failure, 1 with a
    // message, 2 if the message could not be written.
    if (child == 0) {
        ::close(pipe[0]);
        QString failure;
        try {
            work();
        } catch (const plat::Exception& e) {
            failure = e.Message();
        } catch (const std::exception& e) {
            failure = QString::fromLocal8Bit(e.what());
        }
        const QByteArray said = failure.toUtf8();
        if (!said.isEmpty() && ::write(pipe[1], said.constData(), size_t(said.size())) < 0)
            _exit(2);
        // _exit ends the child without running this process's exit handlers or the test
        // framework's shutdown.
        _exit(failure.isEmpty() ? 0 : 1);
    }
    ::close(pipe[1]);
    QByteArray said;
    char part[512];
    for (ssize_t n; (n = ::read(pipe[0], part, sizeof part)) > 0;)
        said.append(part, n);
    ::close(pipe[0]);
    int status = 0;
    ASSERT_EQ(waitpid(child, &status, 0), child);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << "the other user: " << said.toStdString();
}

bool StartShopServer(TPostgresServer& server) {
    if (!server.Create())
        return false;
    ConfigFolder();
    // As superuser on the "postgres" database, this makes the role and database that the PgShop
    // data source and PgShopLink use.
    RunSql(TPostgresServer::AdminConnection("postgres"),
           {"CREATE ROLE brindle LOGIN PASSWORD 'Shop-Pw1'", "CREATE DATABASE shop OWNER brindle"});
    return true;
}

void PostgresTest::StartServer() {
    if (!TPostgresServer::Installed())
        return;
    // When PostgreSQL is not installed, server stays null and ready false, and SetUp skips each
    // test.
    server = new TPostgresServer;
    ready = StartShopServer(*server);
}

void PostgresTest::TearDownTestSuite() {
    // Deleting the server stops it through the destructor; the fields are reset so a later suite
    // starts its own.
    delete server;
    server = nullptr;
    ready = false;
}

void PostgresTest::SetUp() {
    if (!TPostgresServer::Installed())
        GTEST_SKIP() << "PostgreSQL is not installed on this machine";
    // When the server did not start, its Log carries the reason into the failure.
    ASSERT_TRUE(ready) << server->Log().toStdString();
    OdbcEngineTest::SetUp();
}

}  // namespace odbctest
