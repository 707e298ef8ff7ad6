// The trigger programs as ACT! and a user run them: the built programs against receivers that
// publish a window as the control does, the hand-over files written as the control (or a
// damaged machine) leaves them.
#include "platform/files/Folders.h"
#include "platform/messages/Endpoint.h"
#include "tests/support/Printers.h"
#include "tests/support/TempHome.h"
#include "triggers/TriggerCore.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <gtest/gtest.h>

#include <sys/stat.h>

namespace {

struct TRun {
    int ExitCode = -1;
    QString Stderr;
};

TRun runProgram(const QString& program, const QStringList& args = {}) {
    QProcess process;
    process.start(program, args);
    if (!process.waitForFinished(60000)) {  // a guard against a hang, not a measure
        process.kill();
        process.waitForFinished();
        return {-1, QStringLiteral("hung")};
    }
    return {process.exitStatus() == QProcess::NormalExit ? process.exitCode() : -1,
            QString::fromLocal8Bit(process.readAllStandardError()).trimmed()};
}

// A program publishing a window as the control does; it records what it gets.
class TReceiver {
public:
    explicit TReceiver(const QString& log) : log_(log) {
        process_.start(TRIGGERS_RECEIVER, {log});
        if (process_.waitForReadyRead(30000))
            handle_ = QString::fromLatin1(process_.readLine()).trimmed();
    }
    ~TReceiver() { Stop(); }
    void Stop() {
        if (process_.state() == QProcess::NotRunning)
            return;
        process_.closeWriteChannel();
        if (!process_.waitForFinished(30000))
            process_.kill();
        process_.waitForFinished();
    }
    QString Handle() const { return handle_; }
    QString Received() const {
        QFile file(log_);
        return file.open(QIODevice::ReadOnly) ? QString::fromLatin1(file.readAll()).trimmed() : QString();
    }

private:
    QString log_;
    QProcess process_;
    QString handle_;
};

class Triggers : public ::testing::Test {
protected:
    void SetUp() override { ASSERT_TRUE(QDir().mkpath(plat::GetWindowsDirectory())); }

    // Writes [Setup] Handle=value into a hand-over file; nullptr: no file.
    void hand(const QString& name, const char* value) {
        const QString path = plat::GetWindowsDirectory() + "/" + name;
        QFile::remove(path);
        if (!value)
            return;
        QFile file(path);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(QByteArray("[Setup]\r\nHandle=") + value + "\r\n");
    }

    testsupport::TempHome home_;
};

TEST_F(Triggers, TheHandOverFilesDecideWhereTheMessageGoesAndTheExitCode) {
    TReceiver plain(home_.file("plain.log"));
    TReceiver group(home_.file("group.log"));
    ASSERT_FALSE(plain.Handle().isEmpty());
    ASSERT_FALSE(group.Handle().isEmpty());
    const QByteArray live = plain.Handle().toLatin1(), liveG = group.Handle().toLatin1();
    // A window that was published and is gone leaves a number nobody answers.
    QByteArray stale;
    {
        plat::TMessageWindow gone;
        stale = QByteArray::number(gone.Handle());
    }
    struct Case {
        const char* name;
        const char* brindle;   // Brindle.INI's Handle; nullptr: no file
        const char* brindleG;  // BrindleG.INI's Handle
        int trig1;
        const char* plainGets1;  // what each receiver got from BrTrig1
        const char* groupGets1;
        int trig2;
        const char* plainGets2;  // ... from BrTrig2
    };
    const Case cases[] = {
        {"no files", nullptr, nullptr, 1, "", "", 1, ""},
        {"zero", "0", "0", 1, "", "", 1, ""},
        {"garbage", "12ab", "-7", 1, "", "", 1, ""},
        {"empty key", "", nullptr, 1, "", "", 1, ""},
        {"stale, no group", stale.constData(), nullptr, 2, "", "", 2, ""},
        {"stale, stale group", stale.constData(), stale.constData(), 2, "", "", 2, ""},
        {"stale, live group", stale.constData(), liveG.constData(), 0, "", "0x837b", 2, ""},
        {"none, live group", nullptr, liveG.constData(), 0, "", "0x837b", 1, ""},
        {"live, live group", live.constData(), liveG.constData(), 0, "0x837b", "", 0, "0x837b\n0x837a"},
        {"live, no group", live.constData(), nullptr, 0, "0x837b", "", 0, "0x837b\n0x837a"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        QFile::remove(home_.file("plain.log"));
        QFile::remove(home_.file("group.log"));
        hand("Brindle.INI", c.brindle);
        hand("BrindleG.INI", c.brindleG);
        const TRun one = runProgram(BRTRIG1_PROGRAM, {"ignored", "/x"});
        EXPECT_EQ(one.ExitCode, c.trig1) << one.Stderr.toStdString();
        EXPECT_EQ(plain.Received(), c.plainGets1);
        EXPECT_EQ(group.Received(), c.groupGets1);
        EXPECT_EQ(one.Stderr.count('\n'), 0) << "one line: " << one.Stderr.toStdString();
        const TRun two = runProgram(BRTRIG2_PROGRAM);
        EXPECT_EQ(two.ExitCode, c.trig2) << two.Stderr.toStdString();
        EXPECT_EQ(plain.Received(), c.plainGets2);
        EXPECT_EQ(group.Received(), c.groupGets1) << "BrTrig2 never reads BrindleG.INI";
        if (c.brindle && *c.brindle && c.trig2 != 1)
            EXPECT_TRUE(two.Stderr.contains("Brindle.INI") && two.Stderr.contains(QString::fromLatin1(c.brindle)))
                << two.Stderr.toStdString();
    }
}

TEST_F(Triggers, FileNamesIgnoreCase) {
    TReceiver control(home_.file("control.log"));
    hand("brindle.ini", control.Handle().toLatin1().constData());
    EXPECT_EQ(runProgram(BRTRIG2_PROGRAM).ExitCode, 0);
    EXPECT_EQ(control.Received(), "0x837a");
}

TEST_F(Triggers, AControlThatDoesNotAnswerEndsTheCoreAtItsTimeout) {
    // This thread sends, so the window of this process cannot answer while it waits.
    plat::TMessageWindow busy;
    int handled = 0;
    busy.OnDefault([&](plat::UINT, plat::WPARAM, plat::LPARAM) { return ++handled; });
    ASSERT_TRUE(plat::PublishWindow(busy.Handle()));
    hand("Brindle.INI", QByteArray::number(busy.Handle()).constData());
    const brtrig::TTriggerRun run = brtrig::RunTrigger(brtrig::Trigger2(), 200);
    EXPECT_EQ(run.ExitCode, brtrig::exNotHandled);
    EXPECT_TRUE(run.Line.contains("did not answer")) << run.Line.toStdString();
}

// Another user may read the machine's files but never reach the control: the endpoint's folder
// is the control's user's, and even opened up, the control refuses a peer of another user.
TEST_F(Triggers, AnotherUserIsRefusedAndNothingIsHandled) {
    if (geteuid() != 0)
        GTEST_SKIP() << "only root can run the trigger as another user (setpriv)";
    if (runProgram("setpriv", {"--reuid=65534", "--regid=65534", "--clear-groups", BRTRIG2_PROGRAM}).ExitCode == -1 ||
        !QFileInfo(BRTRIG2_PROGRAM).isExecutable())
        GTEST_SKIP() << "setpriv cannot run the trigger program here";
    TReceiver control(home_.file("control.log"));
    hand("Brindle.INI", control.Handle().toLatin1().constData());
    // The other user reads the home as a machine's shared Windows folder is read.
    for (const QString& path : {home_.path(), plat::GetWindowsDirectory()})
        ::chmod(QFile::encodeName(path).constData(), 0755);
    ::chmod(QFile::encodeName(plat::GetWindowsDirectory() + "/Brindle.INI").constData(), 0644);
    const QString endpoint = plat::EndpointPath(control.Handle().toUInt());
    struct Case {
        const char* name;
        bool opened;
    };
    for (const Case c : {Case{"private endpoint", false}, Case{"endpoint opened", true}}) {
        SCOPED_TRACE(c.name);
        if (c.opened) {
            ::chmod(QFile::encodeName(QFileInfo(endpoint).absolutePath()).constData(), 0777);
            ::chmod(QFile::encodeName(endpoint).constData(), 0777);
        }
        for (const char* program : {BRTRIG1_PROGRAM, BRTRIG2_PROGRAM}) {
            const TRun run = runProgram("setpriv", {"--reuid=65534", "--regid=65534", "--clear-groups", program});
            EXPECT_EQ(run.ExitCode, brtrig::exNotHandled) << run.Stderr.toStdString();
            EXPECT_TRUE(run.Stderr.contains("refused")) << run.Stderr.toStdString();
        }
        EXPECT_EQ(control.Received(), "");
    }
    EXPECT_EQ(runProgram(BRTRIG1_PROGRAM).ExitCode, 0) << "the control's own user still reaches it";
    EXPECT_EQ(control.Received(), "0x837b");
}

}  // namespace
