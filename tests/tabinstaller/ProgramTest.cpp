// The built BrindleCfg as a user runs it, answered through BRINDLE_UI_ANSWERS, and the built
// acthost showing (or not) the tab it declared, in both ACT! generations.
#include "acthost/store/ActSession.h"
#include "platform/files/Folders.h"
#include "tests/support/Printers.h"
#include "tests/support/TempHome.h"

#include <QDeadlineTimer>
#include <QFile>
#include <QProcess>
#include <QThread>
#include <gtest/gtest.h>

namespace {

// The exit code of a finished program and its stderr; -1 stands for a program that hung or did not
// exit normally, so no test that expects 0, 1 or 2 can pass on it.
struct TRun {
    int ExitCode = -1;
    QString Stderr;
};

// Waits up to 180000 ms; on a timeout it kills the program and waits again so the QProcess is not
// destroyed while the program still runs.
TRun wait(QProcess& process) {
    if (!process.waitForFinished(180000)) {  // a guard against a hang, not a measure
        process.kill();
        process.waitForFinished();
        return {-1, QStringLiteral("hung")};
    }
    // A crash gives -1 rather than whatever exitCode() would report, so it is never taken for one
    // of the program's own codes.
    return {process.exitStatus() == QProcess::NormalExit ? process.exitCode() : -1,
            QString::fromLocal8Bit(process.readAllStandardError())};
}

// Each test runs twice, once per act::Generation, in its own temporary home; the INSTANTIATE
// lambda names the runs Act2005 and Act6.
class Program : public ::testing::TestWithParam<act::Generation> {
protected:
    bool Act6() const { return GetParam() == act::Generation::Act6; }
    QString mode() const { return Act6() ? "act6" : "act2005"; }

    // BrindleCfg with the answers.
    TRun config(const QString& answers, const QStringList& args = {}) {
        const QString file = home_.file("answers.txt");
        QFile out(file);
        // EXPECT rather than ASSERT: gtest's ASSERT macros return void, which a function returning
        // TRun cannot do.
        EXPECT_TRUE(out.open(QIODevice::WriteOnly));
        out.write(answers.toUtf8());
        out.close();
        QProcess process;
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        environment.insert("BRINDLE_UI_ANSWERS", file);
        // BrindleCfg shows its dialogs with no display; the answers file drives them instead of a
        // user.
        environment.insert("QT_QPA_PLATFORM", "offscreen");
        process.setProcessEnvironment(environment);
        process.start(BRINDLECFG_PROGRAM, args);
        return wait(process);
    }
    // acthost running a script; `demo` prepares the demo (and declares the tab when none is).
    void startHost(QProcess& process, const QString& script, bool demo) {
        const QString file = home_.file("script.txt");
        QFile out(file);
        EXPECT_TRUE(out.open(QIODevice::WriteOnly));
        out.write(script.toUtf8());
        out.close();
        // For Act6 with demo the host gets "--mode act6 --offscreen --script <home>/script.txt
        // --demo".
        QStringList args{"--mode", mode(), "--offscreen", "--script", file};
        if (demo)
            args << "--demo";
        process.setWorkingDirectory(home_.path());
        process.start(ACTHOST_PROGRAM, args);
    }
    TRun host(const QString& script, bool demo = false) {
        QProcess process;
        startHost(process, script, demo);
        return wait(process);
    }
    QByteArray declaration() const {
        QFile file(Act6() ? home_.file("act/tabs/Brindle.ctl") : plat::GetWindowsDirectory() + "/HwAct2005.ini");
        return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray("<none>");
    }
    // Runs BrindleCfg while ACT! runs: ACT! 6 takes the tab file only from a running ACT!.
    TRun configWhileActRuns(const QString& answers, const QStringList& args = {}) {
        if (!Act6())
            return config(answers, args);
        QProcess running;
        // The host's script keeps it alive for 120000 ms, which is long enough to stand in for a
        // running ACT! 6.
        startHost(running, "wait 120000\n", false);
        const QDeadlineTimer guard(60000);
        // Polls every 50 ms for up to 60 s until the host's published session is alive; if the
        // guard expires, BrindleCfg runs anyway and its exit code shows the failure.
        while (!act::TActSession::FromPublished()->Alive() && !guard.hasExpired())
            QThread::msleep(50);
        const TRun run = config(answers, args);
        // The host is killed as soon as BrindleCfg ends, then awaited so that QProcess is not
        // destroyed while it runs.
        running.kill();
        running.waitForFinished();
        return run;
    }

    testsupport::TempHome home_;
};

// The host exits 0 only if a tab captioned Linked Data exists and its button opens the Data Source
// Selection window; it exits 1 when no tab has that caption.
const QString kShowsControl = "clock advance 2.5\ntab Linked Data\nclick OpenDBBtn\nexpect window Data Source Selection\n";

TEST_P(Program, ConfigureShowsTheTabRemoveTakesItAwayAndRerunsChangeNothing) {
    // The demo declares its tab through the installer, accepting the caption offered.
    TRun run = host("quit\n", true);
    ASSERT_EQ(run.ExitCode, 0) << run.Stderr.toStdString();
    EXPECT_TRUE(declaration().contains(Act6() ? "TITLE = \"Vantor\"" : "TabCaption=Vantor")) << declaration().constData();

    // The script types the caption into Edit1, confirms with BitBtn1, then closes the installation
    // dialog with OKBtn.
    const QString configure = "dialog Configuration\ntype Edit1 Linked Data\nclick BitBtn1\n"
                              "dialog Brindle Installation...\nclick OKBtn\n";
    run = configWhileActRuns(configure);
    ASSERT_EQ(run.ExitCode, 0) << run.Stderr.toStdString();
    const QByteArray configured = declaration();
    run = configWhileActRuns(configure);
    EXPECT_EQ(run.ExitCode, 0) << run.Stderr.toStdString();
    // Configuring twice must leave the same bytes, so a rerun never adds a second tab.
    EXPECT_EQ(declaration(), configured) << "a rerun writes the same bytes";
    run = host(kShowsControl);
    EXPECT_EQ(run.ExitCode, 0) << run.Stderr.toStdString();

    // RemoveBtn asks for a confirmation, which is answered OK before the installation dialog
    // closes.
    const QString remove = "dialog Configuration\nclick RemoveBtn\nanswer message OK\ndialog Brindle Installation...\nclick OKBtn\n";
    run = configWhileActRuns(remove);
    EXPECT_EQ(run.ExitCode, 0) << run.Stderr.toStdString();
    const QByteArray removed = declaration();
    EXPECT_FALSE(removed.contains("Linked Data"));
    run = configWhileActRuns(remove);
    EXPECT_EQ(run.ExitCode, 0) << run.Stderr.toStdString();
    EXPECT_EQ(declaration(), removed) << "removing what is not there changes nothing";
    run = host(kShowsControl);
    EXPECT_EQ(run.ExitCode, 1) << "no tab of that caption: " << run.Stderr.toStdString();

    // The uninstaller, with nothing recorded, removes the tab as Remove does.
    EXPECT_EQ(configWhileActRuns(configure).ExitCode, 0);
    // /unregserver runs the uninstaller path after a fresh configure; it must leave exactly the
    // bytes that Remove left.
    run = configWhileActRuns("answer message OK\ndialog Brindle Installation...\nclick OKBtn\n", {"/unregserver"});
    EXPECT_EQ(run.ExitCode, 0) << run.Stderr.toStdString();
    EXPECT_EQ(declaration(), removed);
}

// Covers exit code 1 when no ACT! is installed, 0 for a cancel that changes nothing, and 2 for
// ACT! 6 when it is not running.
TEST_P(Program, ExitCodesAndTheirLines) {
    // Nothing installed: nothing to configure.
    TRun run = config("");
    EXPECT_EQ(run.ExitCode, 1);
    EXPECT_TRUE(run.Stderr.contains("No ACT! was found to configure")) << run.Stderr.toStdString();

    // The demo installs ACT!, so the later runs of BrindleCfg find something to configure.
    ASSERT_EQ(host("quit\n", true).ExitCode, 0);
    // Cancelled before any change.
    const QByteArray before = declaration();
    run = config("dialog Configuration\nclick BitBtn2\n");
    EXPECT_EQ(run.ExitCode, 0) << run.Stderr.toStdString();
    EXPECT_EQ(declaration(), before);
    if (Act6()) {
        // ACT! 6 is not running: the tab file cannot be written.
        run = config("dialog Configuration\nclick BitBtn1\nanswer message OK\n");
        EXPECT_EQ(run.ExitCode, 2);
        EXPECT_TRUE(run.Stderr.contains("Error encountered trying to connect to ACT!")) << run.Stderr.toStdString();
        EXPECT_EQ(declaration(), before);
    }
}

// The empty prefix leaves the run names as Program/….
INSTANTIATE_TEST_SUITE_P(, Program, ::testing::Values(act::Generation::Act2005, act::Generation::Act6),
                         [](const auto& info) { return info.param == act::Generation::Act6 ? "Act6" : "Act2005"; });

}  // namespace
