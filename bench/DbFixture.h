#pragma once
// What the database benchmarks share: one database file built per process in a temporary
// home with the engine installed, raw SQLite connections to it, a connection component over a
// bare engine database, and measuring helpers.
//
// The file holds, each as ID (counter, primary key), Name, City (indexed), Amount, Price:
//   "Rows100000" and "Rows1000000" with that many rows, City taking kCities values
//   ("City 0" ...), and the empty "Appended" and "AppendedRaw".
#include "platform/db/DaoConnection.h"

#include <QString>
#include <benchmark/benchmark.h>
#include <QTemporaryDir>
#include <chrono>
#include <functional>
#include <map>
#include <memory>

struct sqlite3;
struct sqlite3_stmt;

namespace bench {

inline constexpr int kCities = 1000;

class TFixture {
public:
    // Built on first use; Release drops it (main does, before the process ends).
    static TFixture& Get();
    static void Release();
    ~TFixture();

    const QString& Path() const { return path_; }
    // The engine's database on the file, opened afresh (an empty page cache).
    dao::DatabasePtr OpenDatabase();
    // The default workspace, whose transactions span the databases opened by OpenDatabase.
    dao::WorkspacePtr Workspace();

private:
    TFixture();

    QTemporaryDir home_;
    QByteArray previousHome_;
    bool hadHome_;
    QString path_;
    plat::ComPtr<dao::DBEngine> engine_;
};

// A raw SQLite connection on the fixture's file, set up as the engine sets up its own.
class TRawDatabase {
public:
    explicit TRawDatabase(const QString& path);
    ~TRawDatabase();
    TRawDatabase(const TRawDatabase&) = delete;
    TRawDatabase& operator=(const TRawDatabase&) = delete;

    using TStatement = std::unique_ptr<sqlite3_stmt, int (*)(sqlite3_stmt*)>;

    sqlite3* Handle() const { return db_; }
    void Exec(const char* sql);
    TStatement Prepare(const char* sql);
    // Raises std::runtime_error with the connection's message unless rc is SQLITE_OK or good.
    void Check(int rc, int good = 0) const;

private:
    sqlite3* db_ = nullptr;
};

// The connection component as the table component sees it, over a bare engine database.
class TBareConnection : public db::TDaoConnection {
public:
    explicit TBareConnection(dao::DatabasePtr database) : database_(std::move(database)) {}

    dao::DatabasePtr CoreDatabase() const override { return database_; }
    dao::WorkspacePtr CoreWorkspace() const override { return nullptr; }
    bool Connected() const override { return true; }
    bool ReadOnly() const override { return false; }
    QString DatabaseType() const override { return QStringLiteral("Access"); }
    void AttachDataSet(db::TKADaoTable*) override {}
    void DetachDataSet(db::TKADaoTable*) override {}
    void RefreshDefinitions() override {}

private:
    dao::DatabasePtr database_;
};

// Seconds the work takes.
template <class Work>
double Seconds(Work&& work) {
    const auto start = std::chrono::steady_clock::now();
    work();
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

// How far the work raises the process's peak resident memory, in KiB; -1 where the system
// does not let the peak be set back. Free heap memory is given back first, so that whatever
// the work allocates shows.
long PeakGrowthKb(const std::function<void()>& work);

// The system calls this process makes while the work runs, by name, as strace counts them
// (attached for the work alone). Empty where strace cannot attach; the work runs either way.
std::map<QString, long> SyscallsDuring(const std::function<void()>& work);

// Runs the benchmarks the command line names inside the application the caller made, then lets
// the fixtures go (release) while that application still stands. Returns main's status.
int RunBenchmarks(int argc, char** argv, const std::function<void()>& release);

// Runs a benchmark's body; a failure ends the benchmark with its message.
template <class Body>
void guarded(benchmark::State& state, Body body) {
    try {
        body();
    } catch (const std::exception& e) {
        state.SkipWithError(e.what());
    }
}

// Runs the benchmark's loop: each iteration times ours and then raw; the time reported is
// ours, "ratio" is ours/raw over all iterations, "raw_us" raw's time per iteration. before
// runs untimed ahead of each iteration.
template <class Ours, class Raw, class Before>
void compare(benchmark::State& state, Ours ours, Raw raw, Before before) {
    double oursTotal = 0, rawTotal = 0;
    for (auto _ : state) {
        before();
        const double o = Seconds(ours);
        rawTotal += Seconds(raw);
        oursTotal += o;
        state.SetIterationTime(o);
    }
    state.counters["ratio"] = oursTotal / rawTotal;
    state.counters["raw_us"] = benchmark::Counter(rawTotal * 1e6 / state.iterations());
}

}  // namespace bench
