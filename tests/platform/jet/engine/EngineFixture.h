#pragma once
// What the engine's tests share: a fresh home with the engine installed, an engine object
// created as the system creates it, and small helpers for files, errors and raw SQLite.
#include "platform/com/ClassRegistry.h"
#include "platform/jet/Dao.h"
#include "platform/jet/JetInstall.h"
#include "tests/support/DaoChecks.h"
#include "tests/support/TempHome.h"
#include "tests/support/Printers.h"

#include <QByteArray>
#include <QString>
#include <QStringList>
#include <functional>
#include <ostream>
#include <gtest/gtest.h>

namespace enginetest {

// The engine of a DAO version, created through the class registry.
plat::ComPtr<dao::DBEngine> CreateEngine(const QString& progId = "DAO.DBEngine.36");

using testsupport::Column;
using testsupport::Failure;
using testsupport::FailureOf;

// Runs SQL statements with SQLite itself on a file (made when missing).
void RawSql(const QString& file, const QStringList& statements);

// What SQLite holds: every row of a table as text ("<null>" for Null), in rowid order.
QStringList StoredRows(const QString& file, const QString& table);

QByteArray FileBytes(const QString& file);
void WriteFile(const QString& file, const QByteArray& bytes);


class EngineTest : public ::testing::Test {
protected:
    void SetUp() override;

    // A new database file in the home folder, open in the default workspace.
    dao::DatabasePtr CreateDb(const QString& name = "test.mdb", const QString& locale = dao::dbLangGeneral,
                              int32_t options = dao::dbVersion40);
    QString Path(const QString& name) const { return home.file(name); }

    testsupport::TempHome home;
    plat::ComPtr<dao::DBEngine> engine;
};

}  // namespace enginetest
