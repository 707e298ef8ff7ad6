// The trigger programs against the real control in the host program: BrTrig1 (and ACT! 6's
// "Post transaction", which runs it) appends the contact in view, BrTrig2 has the control take
// ACT!'s record again without adding a row, and once the host is gone the handle it left is stale.
#include "tests/acthost/host/ScriptFixture.h"

#include "platform/files/Folders.h"
#include "platform/inifiles/Profile.h"
#include "platform/messages/Messages.h"

#include <QDeadlineTimer>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QThread>

namespace {

using namespace hostscript;

struct TRun {
    int ExitCode = -1;
    QString Stderr;
};

TRun trigger(const char* name) {
    QProcess process;
    process.start(QFileInfo(ACTHOST_PROGRAM).absolutePath() + "/" + name, {});
    if (!process.waitForFinished(120000)) {  // a guard against a hang, not a measure
        process.kill();
        process.waitForFinished();
        return {-1, "hung"};
    }
    return {process.exitCode(), QString::fromLocal8Bit(process.readAllStandardError())};
}

// Waits until done() holds, or the time is up; what done() says at the end. The trigger ends
// once the control has taken its message, and the control's work on it may still be running
// then, so what it writes is awaited (a loaded machine makes that take a while).
template <class Done>
bool Within(int ms, Done done) {
    const QDeadlineTimer guard(ms);
    while (!done() && !guard.hasExpired())
        QThread::msleep(50);
    return done();
}

class TriggerScript : public ScriptFixture {
protected:
    QString handle() const { return plat::GetPrivateProfileString("Setup", "Handle", "", "Brindle.INI"); }

    // Starts the host on a script that keeps it running; returns once its control answers and
    // shows the rows of the record in view (a trigger sent earlier finds no table to write).
    bool startHost(QProcess& host, const QString& lines) {
        QFile file(home_.file("running.txt"));
        EXPECT_TRUE(file.open(QIODevice::WriteOnly));
        file.write((StartLines(Act6()) + lines + "wait idle\ndump Grid1 ready.txt\nwait 120000\n").toUtf8());
        file.close();
        host.setWorkingDirectory(home_.path());
        host.start(ACTHOST_PROGRAM, {"--mode", Act6() ? "act6" : "act2005", "--demo", "--offscreen", "--script", file.fileName()});
        return Within(60000, [&] {
            const QString h = handle();
            QFile ready(home_.file("ready.txt"));
            return !h.isEmpty() && plat::IsWindow(h.toUInt()) && ready.open(QIODevice::ReadOnly) &&
                   ready.readAll().count('\n') > 2;
        });
    }
};

TEST_P(TriggerScript, TheTriggersReachTheRunningControlUntilItIsGone) {
    SetSetup("bAlwaysBlank", "1");  // the blank chooser otherwise comes first
    QProcess host;
    // ACT! 6 runs BrTrig1 as its "Post transaction" command.
    ASSERT_TRUE(startHost(host, Act6() ? "menu Post transaction\n" : "")) << "the control never answered";
    const int posted = Act6() ? 1 : 0;
    Within(60000, [&] { return Added().size() >= posted; });
    ASSERT_EQ(Added().size(), posted);

    TRun run = trigger("BrTrig1");
    EXPECT_EQ(run.ExitCode, 0) << run.Stderr.toStdString();
    Within(30000, [&] { return Added().size() > posted; });
    QList<TRow> added = Added();
    ASSERT_EQ(added.size(), posted + 1);
    EXPECT_EQ(added.last()["Email"], kChrisEmail);
    EXPECT_EQ(added.last()["Company"], "Brindle Demo Inc.");

    run = trigger("BrTrig2");
    EXPECT_EQ(run.ExitCode, 0) << run.Stderr.toStdString();
    added = Added();
    ASSERT_EQ(added.size(), posted + 1) << "BrTrig2 appends nothing";

    // The host ends without tearing the control down: its handle stays behind, stale.
    const QString left = handle();
    host.kill();
    host.waitForFinished();
    ASSERT_EQ(handle(), left);
    for (const char* name : {"BrTrig1", "BrTrig2"}) {
        run = trigger(name);
        EXPECT_EQ(run.ExitCode, 2) << name << ": " << run.Stderr.toStdString();
        EXPECT_TRUE(run.Stderr.contains(left)) << run.Stderr.toStdString();
    }
    EXPECT_EQ(Added().size(), posted + 1);
}

// ACT!'s record changes behind the control's back (another program writes it); BrTrig2 tells
// the running control, which writes ACT!'s values into the linked row in view and appends nothing.
TEST_P(TriggerScript, BrTrig2WritesACTsValuesIntoTheRowInView) {
    SetSetup("bAutoUpdate", "1");
    WriteSettingsFile(".aam", {"E-mail -> Email", "Company -> Company", "Title -> Status"});
    const QList<TRow> before = Orders();
    const auto chrisRows = [&] {
        QStringList statuses;
        for (const TRow& row : Orders())
            if (row["Email"] == kChrisEmail)
                statuses << row["Status"];
        return statuses;
    };
    ASSERT_FALSE(chrisRows().isEmpty()) << "the demo's first contact has orders";
    QProcess host;
    ASSERT_TRUE(startHost(host, "")) << "the control never answered";
    const QString title = QStringLiteral("O'Neil \"B\"; <<x>>");  // fits Status (20 characters)
    {
        const auto db = act::TActStore::Open(act::DefaultDemoPath(GetParam()));
        const QStringList ids = db->Lookup(act::Entity::Contact, "FULLNAME", "=", kChris);
        ASSERT_EQ(ids.size(), 1);
        db->Update(act::Entity::Contact, ids[0], {{"JOBTITLE", title}});
    }
    ASSERT_EQ(Orders(), before) << "nothing reaches the table before the trigger";

    const TRun run = trigger("BrTrig2");
    EXPECT_EQ(run.ExitCode, 0) << run.Stderr.toStdString();
    Within(30000, [&] { return chrisRows().contains(title); });
    const QList<TRow> after = Orders();
    host.kill();
    host.waitForFinished();
    ASSERT_EQ(after.size(), before.size()) << "an update appends nothing";
    int written = 0;
    for (int i = 0; i < after.size(); ++i) {
        TRow expected = before[i];
        if (after[i]["Status"] == title && before[i]["Email"] == kChrisEmail) {
            ++written;
            expected["Status"] = title;
        }
        EXPECT_EQ(after[i], expected) << "row " << i;
    }
    EXPECT_EQ(written, 1) << "the row in view, and only it: " << chrisRows().join('|').toStdString();
}

INSTANTIATE_TEST_SUITE_P(Generations, TriggerScript, ::testing::Values(act::Generation::Act6, act::Generation::Act2005),
                         GenerationName);

}  // namespace
