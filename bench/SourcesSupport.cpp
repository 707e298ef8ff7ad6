#include "bench/SourcesSupport.h"

#include "platform/com/ClassRegistry.h"
#include "platform/jet/JetInstall.h"

#include <QFile>
#include <QProcess>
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

}  // namespace bench
