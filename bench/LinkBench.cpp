// Linking every table of a PostgreSQL database of 1,000 tables into the local database of the
// SQL Server kind (the data source written, the tables listed, one link each), against raw
// unixODBC listing the tables (SQLTables) and sqlite3 inserting one catalogue row per table in
// one transaction, in the same run. Reports ours/raw as "ratio".
#include "bench/DbFixture.h"
#include "bench/SourcesSupport.h"

#include "datasources/DataSrcU.h"
#include "platform/registry/Registry.h"

#include <sql.h>
#include <sqlext.h>
#include <sqlite3.h>

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <benchmark/benchmark.h>
#include <stdexcept>

namespace {

constexpr int kTables = 1000;
constexpr const char* kDriver = "/usr/lib/x86_64-linux-gnu/odbc/psqlodbcw.so";

// The tables through raw ODBC, each written as a row of a fresh SQLite catalogue.
void rawListing(const QString& connectionString, const QString& catalogue) {
    SQLHENV env = SQL_NULL_HENV;
    SQLHDBC dbc = SQL_NULL_HDBC;
    SQLHSTMT stmt = SQL_NULL_HSTMT;
    SQLAllocHandle(SQL_HANDLE_ENV, SQL_NULL_HANDLE, &env);
    // The ODBC version must be set on the environment before a connection handle can be allocated
    // from it.
    SQLSetEnvAttr(env, SQL_ATTR_ODBC_VERSION, reinterpret_cast<SQLPOINTER>(SQL_OV_ODBC3), 0);
    SQLAllocHandle(SQL_HANDLE_DBC, env, &dbc);
    const QByteArray text = connectionString.toUtf8();
    if (!SQL_SUCCEEDED(SQLDriverConnect(dbc, nullptr, reinterpret_cast<SQLCHAR*>(const_cast<char*>(text.constData())),
                                        SQL_NTS, nullptr, 0, nullptr, SQL_DRIVER_NOPROMPT)))
        throw std::runtime_error("raw ODBC does not connect");
    SQLAllocHandle(SQL_HANDLE_STMT, dbc, &stmt);
    // Catalog left null, every schema and every name, tables and views alike; the result set's
    // column 2 is the schema and column 3 the table name, as SQLGetData reads them below.
    SQLTables(stmt, nullptr, 0, reinterpret_cast<SQLCHAR*>(const_cast<char*>("%")), SQL_NTS,
              reinterpret_cast<SQLCHAR*>(const_cast<char*>("%")), SQL_NTS,
              reinterpret_cast<SQLCHAR*>(const_cast<char*>("TABLE,VIEW")), SQL_NTS);
    sqlite3* db = nullptr;
    // The catalogue is rebuilt from nothing on each run, so the CREATE TABLE never meets the table
    // of an earlier iteration.
    QFile::remove(catalogue);
    sqlite3_open(catalogue.toUtf8().constData(), &db);
    sqlite3_exec(db, "CREATE TABLE links (name TEXT PRIMARY KEY, source TEXT, connect TEXT)", nullptr, nullptr, nullptr);
    // One transaction around all the inserts, so SQLite commits once rather than once per table.
    sqlite3_exec(db, "BEGIN", nullptr, nullptr, nullptr);
    sqlite3_stmt* insert = nullptr;
    sqlite3_prepare_v2(db, "INSERT INTO links VALUES (?, ?, ?)", -1, &insert, nullptr);
    int rows = 0;
    char schema[256], name[256];
    SQLLEN schemaLength = 0, nameLength = 0;
    // Each listed table becomes one row: for schema public and table t1, name "public#t1" and
    // source "public.t1".
    while (SQL_SUCCEEDED(SQLFetch(stmt))) {
        SQLGetData(stmt, 2, SQL_C_CHAR, schema, sizeof schema, &schemaLength);
        SQLGetData(stmt, 3, SQL_C_CHAR, name, sizeof name, &nameLength);
        const std::string source = std::string(schema) + "." + name;
        const std::string local = std::string(schema) + "#" + name;
        // SQLITE_TRANSIENT because local and source are destroyed at the end of this loop body;
        // the constant connect text below can stay SQLITE_STATIC.
        sqlite3_bind_text(insert, 1, local.c_str(), -1, SQLITE_TRANSIENT);
        sqlite3_bind_text(insert, 2, source.c_str(), -1, SQLITE_TRANSIENT);
        sqlite3_bind_text(insert, 3, "ODBC;DSN=VantorSQL", -1, SQLITE_STATIC);
        sqlite3_step(insert);
        // Reset lets the one prepared insert be bound and stepped again for the next row.
        sqlite3_reset(insert);
        ++rows;
    }
    sqlite3_finalize(insert);
    sqlite3_exec(db, "COMMIT", nullptr, nullptr, nullptr);
    sqlite3_close(db);
    // Handles are freed in the reverse order of their allocation, the connection closed before its
    // handle is freed.
    SQLFreeHandle(SQL_HANDLE_STMT, stmt);
    SQLDisconnect(dbc);
    SQLFreeHandle(SQL_HANDLE_DBC, dbc);
    SQLFreeHandle(SQL_HANDLE_ENV, env);
    // The count covers every fetched row, views and all schemas included, so it matches only when
    // the listing sees exactly the created tables.
    if (rows != kTables)
        throw std::runtime_error("raw listed " + std::to_string(rows) + " tables");
}

void LinkThousandTables(benchmark::State& state) {
    bench::guarded(state, [&] {
        const bench::TEngineHome home;
        const bench::TPostgresServer server;
        // The server-side loop creates t1 through t1000, each with the same two columns.
        server.Psql(QStringLiteral("DO $$ BEGIN FOR i IN 1..%1 LOOP EXECUTE format('CREATE TABLE t%s (id INTEGER "
                                   "PRIMARY KEY, v TEXT)', i); END LOOP; END $$;")
                        .arg(kTables));
        // The SQL Server driver is PostgreSQL's, which finds the server by PGHOST.
        QTemporaryDir odbc;
        // odbcinst.ini registers the driver name "PostgreSQL Unicode" for the driver library at
        // kDriver; the registry value below names the same driver.
        QFile drivers(odbc.filePath("odbcinst.ini"));
        if (!drivers.open(QIODevice::WriteOnly))
            throw std::runtime_error("cannot write odbcinst.ini");
        drivers.write(QStringLiteral("[PostgreSQL Unicode]\nDriver=%1\n").arg(kDriver).toUtf8());
        drivers.close();
        // unixODBC reads its driver and data-source files from these two variables, so both are
        // set before any connection is made.
        qputenv("ODBCSYSINI", odbc.path().toUtf8());
        qputenv("ODBCINI", odbc.filePath("odbc.ini").toUtf8());
        const QString connection = server.OdbcConnectionString();
        // The host is the text between "SERVER=" and the next ';'; for
        // "...;SERVER=localhost;PORT=..." it is "localhost".
        const qsizetype at = connection.indexOf("SERVER=") + 7;
        qputenv("PGHOST", connection.mid(at, connection.indexOf(';', at) - at).toUtf8());
        plat::TRegistry registry(plat::HKEY_LOCAL_MACHINE);
        registry.OpenKey("\\SOFTWARE\\Brindle\\ODBC", true);
        registry.WriteString("SqlServerDriver", "PostgreSQL Unicode");
        // The password is everything after "PWD=", so it is whole only when PWD= is the connection
        // string's last key.
        const QString password = connection.mid(connection.indexOf("PWD=") + 4);
        const QString folder = home.File("data");
        QDir().mkpath(folder);

        auto ours = [&] {
            TDataSrcDlg dlg;
            dlg.DbPath = folder;
            dlg.TempPath = home.File("work/");
            dlg.LinkServerTables("SQL Native Client", "VantorSQL", "bench", "postgres", "postgres", password);
            // Every created table must have been linked, or the run is not counted.
            if (dlg.MasterDB->TableNames().size() != kTables)
                throw std::runtime_error("linked " + std::to_string(dlg.MasterDB->TableNames().size()) + " tables");
            // The dialog's database is disconnected before the removal step deletes its file for
            // the next run.
            dlg.MasterDB->SetConnected(false);
        };
        auto raw = [&] { rawListing(connection, home.File("raw.db")); };
        auto before = [&] { QFile::remove(folder + "/bench-postgres.mdb"); };
        bench::compare(state, ours, raw, before);
    });
}
// Two iterations with manual time: each reports the time of ours, and compare also times raw.
BENCHMARK(LinkThousandTables)->Iterations(2)->UseManualTime()->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) {
    // The data-source dialog is a widget; it is never shown here.
    if (!qEnvironmentVariableIsSet("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    // The application object must exist before the dialog's widgets are created.
    QApplication app(argc, argv);
    return bench::RunBenchmarks(argc, argv, [] {});
}
