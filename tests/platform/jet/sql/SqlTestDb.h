#pragma once
// An in-memory SQLite database with the Jet functions registered, on which the tests run
// translated statements with their literals and parameters bound.
#include "platform/jet/engine/JetSql.h"
#include "tests/support/Printers.h"

#include <QMap>
#include <QStringList>
#include <stdexcept>

#include <ostream>

struct sqlite3;

namespace jetsqltest {

using Parameters = QMap<QString, plat::Variant>;

// A statement SQLite refused: its message.
struct SqliteError : std::runtime_error {
    using std::runtime_error::runtime_error;
};

class SqlTestDb {
public:
    SqlTestDb();
    ~SqlTestDb();
    SqlTestDb(const SqlTestDb&) = delete;
    SqlTestDb& operator=(const SqlTestDb&) = delete;

    // Runs a translation, binding literals and the named parameters; the rows, each with its
    // columns joined by "|" and null shown as "<null>". Raises SqliteError.
    QStringList Run(const jetsql::Translation& t, const Parameters& parameters = {});
    // Translates a Jet statement and runs it.
    QStringList Query(const QString& jetSql, const Parameters& parameters = {});
    // Plain SQLite SQL, for looking at what a statement made.
    QStringList Raw(const QString& sql);

    // Customers (ID, Name, City, When, Active, Key, Amount, Notes) with six rows and
    // [Order Details] (OrderID, CustomerID, Qty) with four, made through Jet statements.
    void CreateCustomers();

private:
    sqlite3* db_ = nullptr;
};

}  // namespace jetsqltest
