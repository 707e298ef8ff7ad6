#include "tests/support/DemoOrders.h"

#include <QFile>
#include <QStringList>
#include <gtest/gtest.h>
#include <sqlite3.h>

namespace testsupport {

void NumberNewDemoOrders(const QString& file) {
    sqlite3* db = nullptr;
    ASSERT_EQ(sqlite3_open(QFile::encodeName(file).constData(), &db), SQLITE_OK);
    const auto exec = [&](const QString& sql) {
        char* error = nullptr;
        EXPECT_EQ(sqlite3_exec(db, sql.toUtf8().constData(), nullptr, nullptr, &error), SQLITE_OK) << (error ? error : "");
        sqlite3_free(error);
    };
    QStringList statements;
    sqlite3_stmt* stmt = nullptr;
    sqlite3_prepare_v2(db, "SELECT type, sql FROM sqlite_master WHERE tbl_name = 'Orders' AND sql IS NOT NULL", -1,
                       &stmt, nullptr);
    QString table;
    while (sqlite3_step(stmt) == SQLITE_ROW) {
        const QString sql = QString::fromUtf8(reinterpret_cast<const char*>(sqlite3_column_text(stmt, 1)));
        if (QString::fromUtf8(reinterpret_cast<const char*>(sqlite3_column_text(stmt, 0))) == "table")
            table = sql;
        else
            statements << sql;
    }
    sqlite3_finalize(stmt);
    ASSERT_TRUE(table.contains("\"Order Number\" TEXT(12)"));
    table.replace("\"Order Number\" TEXT(12)", "\"Order Number\" TEXT(12) DEFAULT ('N' || upper(hex(randomblob(5))))");
    exec("BEGIN");
    exec("ALTER TABLE Orders RENAME TO OrdersBefore");
    exec(table);
    exec("INSERT INTO Orders SELECT * FROM OrdersBefore ORDER BY rowid");
    exec("DROP TABLE OrdersBefore");
    for (const QString& index : std::as_const(statements))
        exec(index);
    exec("COMMIT");
    sqlite3_close(db);
}

}  // namespace testsupport
