#pragma once
// What the benchmarks of outside sources share: running a program to its end, a temporary home
// with the engine installed, and a PostgreSQL server of their own.
#include "platform/jet/Dao.h"

#include <QProcessEnvironment>
#include <QStringList>
#include <QTemporaryDir>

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

private:
    void runServerProgram(const QString& program, const QStringList& arguments) const;

    QTemporaryDir dir_;
    bool running_ = false;
};

}  // namespace bench
