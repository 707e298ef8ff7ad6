#include "bench/SourcesSupport.h"

#include "platform/com/ClassRegistry.h"
#include "platform/jet/JetInstall.h"

#include <QFile>
#include <QProcess>
#include <sql.h>
#include <sqlext.h>
#include <vector>
#include <pwd.h>
#include <stdexcept>
#include <unistd.h>

namespace bench {
namespace {

constexpr const char* kPostgresBin = "/usr/lib/postgresql/15/bin/";
constexpr const char* kPostgresDriver = "/usr/lib/x86_64-linux-gnu/odbc/psqlodbcw.so";
// The superuser's password of a server that lives as long as one benchmark.
constexpr const char* kPassword = "Bench-Pw7";

[[noreturn]] void fail(const QString& text) { throw std::runtime_error(text.toStdString()); }

}  // namespace

void RunProgram(const QString& program, const QStringList& arguments, const QProcessEnvironment& environment) {
    QProcess process;
    process.setProcessEnvironment(environment);
    process.setProcessChannelMode(QProcess::MergedChannels);
    process.start(program, arguments);
    if (!process.waitForFinished(300000)) {
        process.kill();
        process.waitForFinished();
        fail(program + " did not finish: " + process.errorString());
    }
    if (process.exitStatus() != QProcess::NormalExit || process.exitCode() != 0)
        fail(program + " failed: " + QString::fromLocal8Bit(process.readAll()).trimmed());
}

TEngineHome::TEngineHome() {
    if (!dir_.isValid())
        fail("cannot make a temporary folder");
    qputenv("BRINDLE_HOME", dir_.path().toUtf8());
    plat::InstallJetEngine({QStringLiteral("3.6")}, false);
    void* object = nullptr;
    if (plat::CoCreateInstance(plat::CLSIDFromProgID(QStringLiteral("DAO.DBEngine.36")), dao::IID_DBEngine, &object) !=
        plat::S_OK)
        fail("the engine cannot be created");
    engine_ = plat::ComPtr<dao::DBEngine>::Attach(static_cast<dao::DBEngine*>(object));
}

TPostgresServer::TPostgresServer() {
    if (!QFile::exists(QString(kPostgresBin) + "pg_ctl"))
        fail(QStringLiteral("PostgreSQL is not installed (no %1pg_ctl)").arg(kPostgresBin));
    if (!dir_.isValid())
        fail("cannot make a temporary folder");
    const QString passwordFile = dir_.filePath("password");
    QFile file(passwordFile);
    if (!file.open(QIODevice::WriteOnly) || file.write(kPassword) < 0)
        fail("cannot write " + passwordFile);
    file.close();
    // The server refuses to run as root: then the folder goes to the user made for it.
    if (geteuid() == 0) {
        const passwd* user = getpwnam("postgres");
        if (!user)
            fail("there is no user \"postgres\" to run the server as");
        for (const QString& path : {dir_.path(), passwordFile})
            if (chown(QFile::encodeName(path).constData(), user->pw_uid, user->pw_gid) != 0)
                fail("cannot give " + path + " to the user \"postgres\"");
    }
    runServerProgram("initdb", {"-D", dir_.filePath("data"), "-U", "postgres", "-A", "scram-sha-256",
                                "--pwfile=" + passwordFile, "-E", "UTF8", "--no-sync"});
    runServerProgram("pg_ctl", {"-D", dir_.filePath("data"), "-l", dir_.filePath("server.log"), "-w", "-t", "60", "-o",
                                "-k " + dir_.path() + " -c listen_addresses='' -c fsync=off", "start"});
    running_ = true;
}

TPostgresServer::~TPostgresServer() {
    if (running_) {
        try {
            runServerProgram("pg_ctl", {"-D", dir_.filePath("data"), "-m", "fast", "-w", "stop"});
        } catch (const std::exception&) {
            // A destructor has no one to tell; the benchmark's figures are in already.
        }
    }
}

void TPostgresServer::runServerProgram(const QString& program, const QStringList& arguments) const {
    if (geteuid() == 0)
        RunProgram("runuser", QStringList{"-u", "postgres", "--", kPostgresBin + program} + arguments);
    else
        RunProgram(kPostgresBin + program, arguments);
}

void TPostgresServer::Psql(const QString& command) const {
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert("PGHOST", dir_.path());
    environment.insert("PGUSER", "postgres");
    environment.insert("PGDATABASE", "postgres");
    environment.insert("PGPASSWORD", kPassword);
    RunProgram("psql", {"-X", "-q", "-v", "ON_ERROR_STOP=1", "-c", command}, environment);
}

QString TPostgresServer::OdbcConnect() const {
    return QStringLiteral("ODBC;DRIVER=%1;SERVER=%2;DATABASE=postgres;UID=postgres;PWD=%3")
        .arg(kPostgresDriver, dir_.path(), kPassword);
}

TRawOdbc::TRawOdbc(const QString& connectionString) {
    SQLAllocHandle(SQL_HANDLE_ENV, SQL_NULL_HANDLE, &environment_);
    SQLSetEnvAttr(environment_, SQL_ATTR_ODBC_VERSION, reinterpret_cast<SQLPOINTER>(SQL_OV_ODBC3), 0);
    SQLAllocHandle(SQL_HANDLE_DBC, environment_, &connection_);
    const QByteArray text = connectionString.toUtf8();
    check(SQLDriverConnect(connection_, nullptr, reinterpret_cast<SQLCHAR*>(const_cast<char*>(text.constData())),
                           SQL_NTS, nullptr, 0, nullptr, SQL_DRIVER_NOPROMPT),
          SQL_HANDLE_DBC, connection_);
}

TRawOdbc::~TRawOdbc() {
    if (statement_)
        SQLFreeHandle(SQL_HANDLE_STMT, statement_);
    SQLDisconnect(connection_);
    SQLFreeHandle(SQL_HANDLE_DBC, connection_);
    SQLFreeHandle(SQL_HANDLE_ENV, environment_);
}

void TRawOdbc::check(short rc, short type, void* handle) const {
    if (SQL_SUCCEEDED(rc))
        return;
    SQLCHAR state[6] = {}, message[512] = {};
    SQLINTEGER native = 0;
    SQLSMALLINT length = 0;
    SQLGetDiagRec(type, handle, 1, state, &native, message, sizeof message, &length);
    fail(QStringLiteral("raw ODBC: %1 %2").arg(reinterpret_cast<char*>(state), reinterpret_cast<char*>(message)));
}

void TRawOdbc::Prepare(const QString& sql) {
    if (statement_)
        SQLFreeHandle(SQL_HANDLE_STMT, statement_);
    SQLAllocHandle(SQL_HANDLE_STMT, connection_, &statement_);
    const QByteArray text = sql.toUtf8();
    check(SQLPrepare(statement_, reinterpret_cast<SQLCHAR*>(const_cast<char*>(text.constData())), SQL_NTS),
          SQL_HANDLE_STMT, statement_);
    // The arrays are bound once, for every run.
    SQLSMALLINT columns = 0;
    check(SQLNumResultCols(statement_, &columns), SQL_HANDLE_STMT, statement_);
    SQLSetStmtAttr(statement_, SQL_ATTR_ROW_ARRAY_SIZE, reinterpret_cast<SQLPOINTER>(SQLULEN(kBlock)), 0);
    SQLSetStmtAttr(statement_, SQL_ATTR_ROWS_FETCHED_PTR, &fetched_, 0);
    cells_.assign(columns, std::vector<char>(kBlock * kWidth));
    sizes_.assign(columns, std::vector<long>(kBlock));
    for (SQLSMALLINT c = 0; c < columns; ++c)
        check(SQLBindCol(statement_, SQLUSMALLINT(c + 1), SQL_C_CHAR, cells_[c].data(), kWidth,
                         reinterpret_cast<SQLLEN*>(sizes_[c].data())),
              SQL_HANDLE_STMT, statement_);
}

int64_t TRawOdbc::Run(const QStringList& values, int64_t maxRows) {
    std::vector<QByteArray> parameters;
    std::vector<SQLLEN> lengths(values.size());
    for (const QString& value : values)
        parameters.push_back(value.toUtf8());
    for (size_t i = 0; i < parameters.size(); ++i) {
        lengths[i] = parameters[i].size();
        check(SQLBindParameter(statement_, SQLUSMALLINT(i + 1), SQL_PARAM_INPUT, SQL_C_CHAR, SQL_VARCHAR,
                               std::max<SQLULEN>(parameters[i].size(), 1), 0, parameters[i].data(), 0, &lengths[i]),
              SQL_HANDLE_STMT, statement_);
    }
    check(SQLExecute(statement_), SQL_HANDLE_STMT, statement_);
    int64_t rows = 0;
    for (SQLRETURN rc; (maxRows < 0 || rows < maxRows) && (rc = SQLFetch(statement_)) != SQL_NO_DATA;) {
        check(rc, SQL_HANDLE_STMT, statement_);
        rows += int64_t(fetched_);
    }
    SQLCloseCursor(statement_);
    SQLFreeStmt(statement_, SQL_RESET_PARAMS);
    return maxRows < 0 ? rows : std::min(rows, maxRows);
}

}  // namespace bench
