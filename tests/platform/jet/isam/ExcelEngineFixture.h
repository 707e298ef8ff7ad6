#pragma once
// What the workbook, HTML and unavailable-format tests share: a fresh home with the engine
// installed, fixture files copied into it, and helpers for errors, columns and mutated copies.
#include "platform/com/ClassRegistry.h"
#include "platform/jet/Dao.h"
#include "platform/jet/JetInstall.h"
#include "tests/support/DaoChecks.h"
#include "tests/support/TempHome.h"

#include <QFile>
#include <functional>
#include <gtest/gtest.h>

namespace sheettest {

using testsupport::Column;
using testsupport::Failure;
using testsupport::FailureOf;

class SheetEngineTest : public ::testing::Test {
protected:
    void SetUp() override {
        plat::InstallJetEngine();
        void* p = nullptr;
        plat::OleCheck(plat::CoCreateInstance(plat::CLSIDFromProgID("DAO.DBEngine.36"), dao::IID_DBEngine, &p));
        engine = plat::ComPtr<dao::DBEngine>::Attach(static_cast<dao::DBEngine*>(p));
    }

    // A copy in the home folder of a fixture under isam/ ("excel/book.xls").
    QString Fixture(const QString& name) {
        const QString copy = home.file(QString(name).replace('/', '_'));
        QFile::remove(copy);
        EXPECT_TRUE(QFile::copy(BRINDLE_FIXTURES "/isam/" + name, copy)) << name.toStdString();
        return copy;
    }

    dao::DatabasePtr Open(const QString& file, const QString& connect) {
        return engine->OpenDatabase(file, false, false, connect);
    }

    // The names of a database's tables, sorted.
    static QStringList TableNames(const dao::DatabasePtr& db) {
        QStringList names;
        for (int i = 0; i < db->DbTableDefs()->Count(); ++i)
            names << db->DbTableDefs()->Item(i)->Name();
        names.sort();
        return names;
    }

    // Copies of a file with a few bytes changed or its end cut off, the same on every run.
    QStringList Mutations(const QString& file, int count) {
        QFile source(file);
        EXPECT_TRUE(source.open(QIODevice::ReadOnly));
        const QByteArray bytes = source.readAll();
        uint32_t seed = 2463534242u;
        const auto next = [&seed] {
            seed ^= seed << 13;
            seed ^= seed >> 17;
            seed ^= seed << 5;
            return seed;
        };
        QStringList copies;
        for (int i = 0; i < count; ++i) {
            QByteArray mutated = bytes;
            if (i % 5 == 4) {
                mutated.truncate(next() % mutated.size());
            } else {
                for (uint32_t n = 1 + next() % 8; n > 0; --n)
                    mutated[next() % mutated.size()] = static_cast<char>(next());
            }
            const QString copy = home.file(QStringLiteral("mutation%1").arg(i));
            QFile out(copy);
            EXPECT_TRUE(out.open(QIODevice::WriteOnly));
            out.write(mutated);
            copies << copy;
        }
        return copies;
    }

    testsupport::TempHome home;
    plat::ComPtr<dao::DBEngine> engine;
};

}  // namespace sheettest
