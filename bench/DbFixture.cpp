/*
 * Builds one benchmark database per process and supplies the measuring helpers around it.
 * TFixture::Get makes a single instance that points BRINDLE_HOME at a temporary folder, installs
 * the engine, creates the four tables through the engine and then fills the two Rows tables
 * through a raw SQLite connection on the same file. The destructor drops the engine before
 * restoring the variable. TRawDatabase turns SQLite failures into exceptions through Check.
 * PeakGrowthKb and SyscallsDuring measure a piece of work through /proc and strace, and
 * RunBenchmarks runs the benchmarks before calling release.
 */
#include "bench/DbFixture.h"

#include "platform/com/ClassRegistry.h"
#include "platform/jet/JetInstall.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <QThread>
#include <csignal>
#include <benchmark/benchmark.h>
#include <fstream>
#include <malloc.h>
#include <sqlite3.h>
#include <stdexcept>
#include <string>

namespace bench {
namespace {

// Kept until Release, so the engine and temporary home go while the application still stands.
std::unique_ptr<TFixture> Instance;

const char* const kTables[] = {"Rows100000", "Rows1000000", "Appended", "AppendedRaw"};

// A field of /proc/self/status, in KiB.
long statusKb(const std::string& field) {
    // Matches "field:" only at a line's start; "VmHWM:   12345 kB" gives 12345, because stol skips
    // the spaces and stops at " kB".
    std::ifstream status("/proc/self/status");
    for (std::string line; std::getline(status, line);)
        if (line.rfind(field + ":", 0) == 0)
            return std::stol(line.substr(field.size() + 1));
    throw std::runtime_error("no " + field + " in /proc/self/status");
}

}  // namespace

TFixture& TFixture::Get() {
    if (!Instance)
        Instance.reset(new TFixture());
    return *Instance;
}

void TFixture::Release() { Instance.reset(); }

// Both the old value and whether it was set at all are saved, so the destructor can tell an empty
// value from an unset one.
TFixture::TFixture() : previousHome_(qgetenv("BRINDLE_HOME")), hadHome_(qEnvironmentVariableIsSet("BRINDLE_HOME")) {
    if (!home_.isValid())
        throw std::runtime_error("cannot make a temporary folder");
    qputenv("BRINDLE_HOME", home_.path().toUtf8());
    // Installed first because the engine is then found through its ProgID.
    plat::InstallJetEngine({QStringLiteral("3.6")}, false);
    void* object = nullptr;
    if (plat::CoCreateInstance(plat::CLSIDFromProgID(QStringLiteral("DAO.DBEngine.36")), dao::IID_DBEngine, &object) !=
        plat::S_OK)
        throw std::runtime_error("the engine cannot be created");
    engine_ = plat::ComPtr<dao::DBEngine>::Attach(static_cast<dao::DBEngine*>(object));

    // The tables as the engine makes them; their rows written by SQLite itself.
    path_ = home_.filePath(QStringLiteral("bench.mdb"));
    const dao::DatabasePtr database = engine_->CreateDatabase(path_, dao::dbLangGeneral, dao::dbVersion40);
    for (const char* table : kTables) {
        database->Execute(QStringLiteral("CREATE TABLE %1 (ID COUNTER PRIMARY KEY, Name TEXT(50), City TEXT(50), "
                                         "Amount LONG, Price DOUBLE)")
                              .arg(QLatin1String(table)));
        database->Execute(QStringLiteral("CREATE INDEX ByCity ON %1 (City)").arg(QLatin1String(table)));
    }
    // Closed before the raw connection below opens the same file for writing.
    database->Close();
    TRawDatabase raw(path_);
    // IDs are written as i, so "Name n" has ID n; for i = 1234, City is "City 234", since i %
    // kCities with kCities = 1000. Each city thus comes once in every kCities rows.
    for (const int rows : {100000, 1000000})
        raw.Exec(QStringLiteral("BEGIN; "
                                "WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < %1) "
                                "INSERT INTO Rows%1 (ID, Name, City, Amount, Price) "
                                "SELECT i, 'Name ' || i, 'City ' || (i % %2), (i * 7919) % 100003, i / 100.0 FROM n; "
                                "COMMIT")
                     .arg(rows)
                     .arg(kCities)
                     .toUtf8()
                     .constData());
}

TFixture::~TFixture() {
    // Runs in the body, so the engine goes while home_, destroyed after the body, still holds its
    // files.
    engine_.reset();
    if (hadHome_)
        qputenv("BRINDLE_HOME", previousHome_);
    else
        qunsetenv("BRINDLE_HOME");
}

// Each call opens a new database object on the file rather than sharing one.
dao::DatabasePtr TFixture::OpenDatabase() { return engine_->OpenDatabase(path_, plat::Variant(false), false, {}); }

dao::WorkspacePtr TFixture::Workspace() { return engine_->DefaultWorkspace(); }

TRawDatabase::TRawDatabase(const QString& path) {
    // Without SQLITE_OPEN_CREATE the file must already exist; a missing file throws.
    Check(sqlite3_open_v2(QFile::encodeName(path).constData(), &db_, SQLITE_OPEN_READWRITE, nullptr));
    Exec("PRAGMA synchronous = NORMAL");
}

TRawDatabase::~TRawDatabase() { sqlite3_close_v2(db_); }

void TRawDatabase::Exec(const char* sql) { Check(sqlite3_exec(db_, sql, nullptr, nullptr, nullptr)); }

TRawDatabase::TStatement TRawDatabase::Prepare(const char* sql) {
    sqlite3_stmt* statement = nullptr;
    Check(sqlite3_prepare_v2(db_, sql, -1, &statement, nullptr));
    // The statement is finalized when the returned pointer goes.
    return TStatement(statement, sqlite3_finalize);
}

void TRawDatabase::Check(int rc, int good) const {
    // SQLITE_OK always passes, so Check(sqlite3_step(s), SQLITE_DONE) accepts both.
    if (rc != good && rc != SQLITE_OK)
        throw std::runtime_error(std::string("SQLite: ") + sqlite3_errmsg(db_));
}

int RunBenchmarks(int argc, char** argv, const std::function<void()>& release) {
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv))
        return 1;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    // Release comes after Shutdown, once no benchmark can still use a fixture.
    release();
    return 0;
}

long PeakGrowthKb(const std::function<void()>& work) {
    // Free heap is returned first, so memory reused from earlier frees does not hide the work's
    // growth.
    malloc_trim(0);
    // Writing 5 sets the peak back to the current size.
    std::ofstream reset("/proc/self/clear_refs");
    reset << "5" << std::flush;
    // Where the peak cannot be set back, -1 is returned and the work does not run.
    if (!reset)
        return -1;
    const long before = statusKb("VmHWM");
    work();
    return statusKb("VmHWM") - before;
}


std::map<QString, long> SyscallsDuring(const std::function<void()>& work) {
    std::map<QString, long> counts;
    QTemporaryDir dir;
    const QString out = dir.filePath(QStringLiteral("strace.txt"));
    QProcess strace;
    strace.setProcessChannelMode(QProcess::SeparateChannels);
    strace.start(QStringLiteral("strace"), {QStringLiteral("-f"), QStringLiteral("-c"), QStringLiteral("-o"), out,
                                            QStringLiteral("-p"), QString::number(QCoreApplication::applicationPid())});
    // strace says so on stderr once it holds every thread of the process.
    bool attached = strace.waitForStarted(5000);
    QByteArray said;
    const QDeadlineTimer guard(10000);
    while (attached && !said.contains("attached") && !guard.hasExpired()) {
        strace.waitForReadyRead(100);
        said += strace.readAllStandardError();
    }
    attached = attached && said.contains("attached");
    if (attached)
        QThread::msleep(200);  // the threads after the first
    work();
    // An strace that has already exited leaves the map empty.
    if (strace.state() == QProcess::NotRunning)
        return counts;
    ::kill(static_cast<pid_t>(strace.processId()), SIGINT);
    strace.waitForFinished(10000);
    QFile file(out);
    if (!attached || !file.open(QIODevice::ReadOnly))
        return counts;
    // "% time seconds usecs/call calls [errors] syscall"
    for (const QByteArray& line : file.readAll().split('\n')) {
        const QList<QByteArray> parts = line.simplified().split(' ');
        bool number = false;
        // Separator lines have fewer than five parts, and the header fails toLong; the optional
        // errors column is why the name is taken as the last part.
        if (parts.size() < 5 || parts.last() == "total")
            continue;
        const long calls = parts[3].toLong(&number);
        if (number)
            counts[QString::fromLatin1(parts.last())] = calls;
    }
    return counts;
}

}  // namespace bench
