#include "tests/platform/jet/engine/EngineFixture.h"

#include <QFile>
#include <sqlite3.h>

using namespace plat;

namespace enginetest {

ComPtr<dao::DBEngine> CreateEngine(const QString& progId) {
    void* p = nullptr;
    OleCheck(CoCreateInstance(CLSIDFromProgID(progId), dao::IID_DBEngine, &p));
    return ComPtr<dao::DBEngine>::Attach(static_cast<dao::DBEngine*>(p));
}

void RawSql(const QString& file, const QStringList& statements) {
    sqlite3* db = nullptr;
    ASSERT_EQ(sqlite3_open(QFile::encodeName(file).constData(), &db), SQLITE_OK);
    for (const QString& sql : statements) {
        char* error = nullptr;
        EXPECT_EQ(sqlite3_exec(db, sql.toUtf8().constData(), nullptr, nullptr, &error), SQLITE_OK)
            << (error ? error : "");
        sqlite3_free(error);
    }
    sqlite3_close(db);
}

// What SQLite holds: every row of a table as text, in rowid order.
QStringList StoredRows(const QString& file, const QString& table) {
    sqlite3* db = nullptr;
    sqlite3_open_v2(QFile::encodeName(file).constData(), &db, SQLITE_OPEN_READONLY, nullptr);
    sqlite3_stmt* stmt = nullptr;
    sqlite3_prepare_v2(db, QString("SELECT * FROM \"%1\" ORDER BY rowid").arg(table).toUtf8().constData(), -1, &stmt,
                       nullptr);
    QStringList rows;
    while (stmt && sqlite3_step(stmt) == SQLITE_ROW) {
        QStringList values;
        for (int i = 0; i < sqlite3_column_count(stmt); ++i)
            values << (sqlite3_column_type(stmt, i) == SQLITE_NULL
                           ? QString("<null>")
                           : QString::fromUtf8(reinterpret_cast<const char*>(sqlite3_column_text(stmt, i))));
        rows << values.join('|');
    }
    sqlite3_finalize(stmt);
    sqlite3_close(db);
    return rows;
}

QByteArray FileBytes(const QString& file) {
    QFile f(file);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

void WriteFile(const QString& file, const QByteArray& bytes) {
    QFile f(file);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write(bytes);
}

void EngineTest::SetUp() {
    InstallJetEngine();
    engine = CreateEngine();
}

dao::DatabasePtr EngineTest::CreateDb(const QString& name, const QString& locale, int32_t options) {
    return engine->CreateDatabase(Path(name), locale, options);
}

}  // namespace enginetest
