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
