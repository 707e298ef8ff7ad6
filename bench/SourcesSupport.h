#pragma once
// What the benchmarks of outside sources share: running a program to its end, a temporary home
// with the engine installed, a PostgreSQL server of their own, and raw ODBC reading.
#include "platform/jet/Dao.h"

#include <QProcessEnvironment>
#include <QStringList>
#include <QTemporaryDir>
#include <cstdint>
#include <vector>

namespace bench {

// Runs the program to its end; raises std::runtime_error with its output unless it exits with 0.
void RunProgram(const QString& program, const QStringList& arguments,
                const QProcessEnvironment& environment = QProcessEnvironment::systemEnvironment());

// A fresh home (BRINDLE_HOME) with the engine installed, and the engine.
class TEngineHome {
public:
    TEngineHome();
    QString File(const QString& name) const { return dir_.filePath(name); }
    dao::DBEngine& Engine() const { return *engine_.get(); }

private:
    QTemporaryDir dir_;
    plat::ComPtr<dao::DBEngine> engine_;
};

// A PostgreSQL server in a temporary folder, listening only on a socket there, with the password
// login for the superuser "postgres". Running as root, its programs run as the user "postgres".
class TPostgresServer {
public:
    // Makes the cluster and starts the server; raises std::runtime_error with the reason when
    // either fails.
    TPostgresServer();
    ~TPostgresServer();
    TPostgresServer(const TPostgresServer&) = delete;
    TPostgresServer& operator=(const TPostgresServer&) = delete;

    // Runs SQL or psql commands on the database "postgres" as the superuser.
    void Psql(const QString& command) const;
    // The ODBC connect text of the database "postgres" for the superuser.
    QString OdbcConnect() const;
    // The same as the ODBC connection string a program gives the driver itself.
    QString OdbcConnectionString() const { return OdbcConnect().mid(5); }

private:
    void runServerProgram(const QString& program, const QStringList& arguments) const;

    QTemporaryDir dir_;
    bool running_ = false;
};

// A connection through an ODBC driver as a program of its own reads with it: one prepared
// statement, its rows fetched through arrays bound to their columns (texts of up to 255 bytes),
// a block of 256 rows at a time.
class TRawOdbc {
public:
    explicit TRawOdbc(const QString& connectionString);
    ~TRawOdbc();
    TRawOdbc(const TRawOdbc&) = delete;
    TRawOdbc& operator=(const TRawOdbc&) = delete;

    // Prepares the statement the next Runs run; its marks take texts.
    void Prepare(const QString& sql);
    // Runs the prepared statement with the values and fetches up to maxRows rows (all when
    // negative); returns how many it fetched. Raises std::runtime_error when a call fails.
    int64_t Run(const QStringList& values, int64_t maxRows = -1);

private:
    void check(short rc, short type, void* handle) const;

    static constexpr unsigned long kBlock = 256;
    static constexpr long kWidth = 256;
    void* environment_ = nullptr;
    void* connection_ = nullptr;
    void* statement_ = nullptr;
    unsigned long fetched_ = 0;
    std::vector<std::vector<char>> cells_;  // a block of each column's cells
    std::vector<std::vector<long>> sizes_;
};

}  // namespace bench
