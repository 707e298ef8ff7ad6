// New tables as a user makes them: the host program runs a script over its demo in either ACT!
// generation; the databases are read by engines of their own afterwards.
#include "acthost/store/ActStore.h"
#include "acthost/store/DemoLinked.h"
#include "platform/jet/JetInstall.h"
#include "tests/support/DaoChecks.h"
#include "tests/support/TempHome.h"

#include <QFile>
#include <QProcess>
#include <gtest/gtest.h>

namespace {

using testsupport::TRow;

class NewTableScript : public ::testing::TestWithParam<act::Generation> {
protected:
    void SetUp() override {
        plat::InstallJetEngine({QStringLiteral("3.6")}, false);
        ASSERT_EQ(Run("quit\n"), 0) << error_.toStdString();
    }
    bool Act6() const { return GetParam() == act::Generation::Act6; }
    QString Linked() const { return act::DemoLinkedPath(GetParam()); }
    // The main table's name the dialog offers: the ACT! database's name and "_1".
    QString Main() const { return QStringLiteral("Demo_1_Contacts"); }
    int Contacts() const { return act::TActStore::Open(act::DefaultDemoPath(GetParam()))->Count(act::Entity::Contact); }

    int Run(const QString& script) {
        const QString start = Act6() ? "tab Vantor\nclock advance 1\nclock advance 1.5\n" : "clock advance 2.5\ntab Vantor\n";
        QFile file(home_.file("script.txt"));
        EXPECT_TRUE(file.open(QIODevice::WriteOnly));
        file.write((start + script + "uilog ui.txt\n").toUtf8());
        file.close();
        QProcess program;
        program.setWorkingDirectory(home_.path());
        program.start(ACTHOST_PROGRAM, {"--mode", Act6() ? "act6" : "act2005", "--demo", "--offscreen", "--script",
                                        home_.file("script.txt")});
        EXPECT_TRUE(program.waitForFinished(180000));
        error_ = QString::fromLocal8Bit(program.readAllStandardError());
        return program.exitCode();
    }
    QString UiLog() const {
        QFile file(home_.file("ui.txt"));
        return file.open(QIODevice::ReadOnly) ? QString::fromUtf8(file.readAll()) : QString();
    }

    testsupport::TempHome home_;
    QString error_;
};

#define EXPECT_RUNS(script) EXPECT_EQ(Run(script), 0) << error_.toStdString() << UiLog().toStdString()

TEST_P(NewTableScript, ANewDatabaseThenTheLinkedOneAbortAndDeleteThisTable) {
    const QString fresh = home_.file("New.mdb");
    // Into a new database, created after Yes; the new table is linked and shown.
    EXPECT_RUNS("answer message Yes\nanswer message OK\n"
                "click NewDBBtn\n"
                "type DatabaseName " + fresh + "\n"
                "click OKBtn\n"
                "click IncAllBtn\n"
                "click OKBtn\n"
                "expect TableList " + Main() + "\n");
    ASSERT_EQ(testsupport::TableNames(fresh), QStringList{Main()});
    EXPECT_EQ(testsupport::TableRows(fresh, Main()).size(), Contacts());

    // Into the linked database, aborted at once: nothing is kept and the link stays.
    const QStringList before = testsupport::TableNames(Linked());
    EXPECT_RUNS("answer message OK\n"
                "click NewDBBtn\n"
                "type DatabaseName " + Linked() + "\n"
                "type NewTableName Scripted\n"
                "click OKBtn\n"
                "click OKBtn\n"
                "click AbortBtn\n");
    EXPECT_EQ(testsupport::TableNames(Linked()), before);
    EXPECT_TRUE(UiLog().contains("aborted")) << UiLog().toStdString();

    // Into the linked database, then Delete this Table.
    EXPECT_RUNS("answer message OK\n"
                "click NewDBBtn\n"
                "type DatabaseName " + Linked() + "\n"
                "type NewTableName Scripted\n"
                "click OKBtn\n"
                "click OKBtn\n"
                "expect TableList Scripted\n");
    EXPECT_TRUE(testsupport::TableNames(Linked()).contains("Scripted"));
    EXPECT_RUNS("answer message Yes\n"
                "choose TableList Scripted\n"
                "click \"Delete this Table\"\n");
    EXPECT_EQ(testsupport::TableNames(Linked()), before);
}

INSTANTIATE_TEST_SUITE_P(BothGenerations, NewTableScript,
                         ::testing::Values(act::Generation::Act2005, act::Generation::Act6),
                         [](const auto& info) { return info.param == act::Generation::Act6 ? "Act6" : "Act2005"; });

}  // namespace
