#pragma once
// The host program as a user drives it: scripts run by build/bin/acthost over its demo in
// either ACT! generation, and the files it leaves read by engines of their own afterwards.
#include "acthost/store/ActStore.h"
#include "acthost/store/DemoLinked.h"
#include "tests/support/DaoChecks.h"
#include "tests/support/TempHome.h"

#include <QString>
#include <QStringList>
#include <QProcess>
#include <functional>
#include <gtest/gtest.h>
#include <memory>

namespace hostscript {

using testsupport::TRow;

// Runs the host program over its demo in a test's home: `first`, the lines that bring the
// control's tab to the front following the first contact, then `lines`; the exit status, with
// stderr kept in `error` for the failure's message.
int Run(const testsupport::TempHome& home, bool act6, const QString& lines, QString& error, const QString& first = {});
// The lines that let the control start and bring its tab to the front.
QString StartLines(bool act6);
// Starts the host program over its demo in the home with the script file; the caller waits.
std::unique_ptr<QProcess> StartHost(const testsupport::TempHome& home, bool act6, const QString& script);
// The rows of a grid as `dump` wrote them: title -> value, in the order on screen.
QList<TRow> Dumped(const QString& path);
// The control's log, wherever the program's home keeps it.
QString ControlLog(const testsupport::TempHome& home);

const QString kChris = QStringLiteral("Chris Huffman");  // the demo's first contact, in view at the start
const QString kChrisEmail = QStringLiteral("chris.huffman@brindledemo.com");

class ScriptFixture : public ::testing::TestWithParam<act::Generation> {
protected:
    // A first run makes the demo, its linked database and the control's settings.
    void SetUp() override;

    bool Act6() const { return GetParam() == act::Generation::Act6; }
    QString Linked() const { return act::DemoLinkedPath(GetParam()); }
    // The command that appends the contact in view: "Post Transaction" of ACT! 2005+, the
    // control's Append button under ACT! 6.
    QString PostLine() const;

    // Runs the script after the lines that bring the control's tab to the front following the
    // first contact (and after `first`, which runs before the control starts); the exit status,
    // with stderr kept in error_ for the failure's message.
    int Run(const QString& script, const QString& first = {});
    // What the UI service was asked in the last run, one call a line.
    QString UiLog() const;

    QList<TRow> Orders() const { return testsupport::TableRows(Linked(), act::kDemoLinkedTable); }
    // The rows the transfers added: numbered by the table after the demo's own orders.
    QList<TRow> Added() const;

    // Works on the demo's linked database through an engine of this process.
    void WithLinked(const std::function<void(dao::Database&)>& work) const;
    void Execute(const QStringList& statements) const {
        WithLinked([&](dao::Database& database) {
            for (const QString& statement : statements)
                database.Execute(statement);
        });
    }

    // A field of the first contact in the ACT! database.
    QString Chris(const QString& column) const;
    int Count(act::Entity entity) const;

    // Writes a file of the control's settings folder (the table's name + extension).
    void WriteSettingsFile(const QString& table, const QString& extension, const QStringList& lines);
    void WriteSettingsFile(const QString& extension, const QStringList& lines) {
        WriteSettingsFile(act::kDemoLinkedTable, extension, lines);
    }
    // Sets a key of [Setup] in every settings file the control reads on this tab.
    void SetSetup(const QString& key, const QString& value);

    testsupport::TempHome home_;
    QString settings_;
    QString error_;
    int before_ = 0;
    qint64 lastDemoOrder_ = 0;  // the highest order number of the demo's own orders
};

inline std::string GenerationName(const ::testing::TestParamInfo<act::Generation>& info) {
    return info.param == act::Generation::Act6 ? "Act6" : "Act2005";
}

#define EXPECT_RUNS(...) EXPECT_EQ(Run(__VA_ARGS__), 0) << error_.toStdString()

}  // namespace hostscript
