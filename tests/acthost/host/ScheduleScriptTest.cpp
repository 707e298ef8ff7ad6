// Scheduled exchanges as the host runs them: events the user keeps fire while the control is
// loaded, once per start, also when the host was closed as they passed and when two hosts share
// the user's events. Each run imports every contact of the lookup as a new row, so a start that
// ran twice shows in the table.
#include "tests/acthost/host/ScriptFixture.h"

#include "platform/scheduler/ScheduledEvents.h"

#include <QFile>
#include <vector>

namespace {

using namespace hostscript;
using namespace plat::sched;

QString ClockSet(const QDateTime& at) { return "clock set " + at.toString(Qt::ISODate) + "\n"; }

// After the event fires: the wizard of the run counts its 30 seconds down, then the run ends.
const QString kRunEnds = QStringLiteral("clock advance 2.5\nclock advance 31\nwait idle\nclock advance 2.5\nwait idle\n");

class ScheduleScript : public ScriptFixture {
protected:
    void SetUp() override {
        ScriptFixture::SetUp();
        if (HasFatalFailure())
            return;
        for (const auto& [key, value] : {std::pair{"ACTMaster", "1"}, {"bImportOnly", "1"}, {"bAutoAppend", "1"},
                                         {"bSingleUpdate", "0"}, {"bSingleAccessUpdate", "0"}, {"bAllAccess", "1"},
                                         {"bAutoUpdate", "1"}})
            SetSetup(key, value);
        WriteSettingsFile(".aam", {"E-mail -> Email", "Title -> Status"});
        start_ = QDateTime(QDate::currentDate().addDays(2), QTime(9, 0));
    }

    void Schedule(const QString& name, TRecurrence recurrence) {
        TSchedule schedule;
        schedule.start = start_;
        schedule.recurrence = recurrence;
        QString problem;
        ASSERT_TRUE(store_.Start(name, schedule, &problem)) << problem.toStdString();
    }

    TScheduledEvents store_;  // the user's events, kept before the host starts
    QDateTime start_;
};

TEST_P(ScheduleScript, AOneShotEventRunsOnceWhenTheClockPassesIt) {
    Schedule("Orders import", TRecurrence::OneShot);
    const int contacts = Count(act::Entity::Contact);
    EXPECT_RUNS("clock advance 2.5\n" + ClockSet(start_.addSecs(60)) + kRunEnds + "clock advance 10\n");
    EXPECT_EQ(Added().size(), contacts) << "every contact once";
    const QString log = ControlLog(home_);
    EXPECT_EQ(log.count("Event: Orders import triggered at: "), 1) << log.toStdString();
    EXPECT_EQ(log.count("Event: Orders import (One Shot) ENDED-Deleted: "), 1) << log.toStdString();
    EXPECT_EQ(log.count("Event: Orders import Executed at: "), 1) << log.toStdString();
    EXPECT_FALSE(store_.Find("Orders import").has_value());

    EXPECT_RUNS("clock advance 2.5\n" + ClockSet(start_.addDays(1)) + kRunEnds);
    EXPECT_EQ(Added().size(), contacts) << "the event is gone";
}

// A scheduled run waits for nobody: with the options that show a result box after a run the
// user starts, the scheduled run shows none (the line of a box would fail, no answer is queued),
// and the run is logged.
TEST_P(ScheduleScript, AScheduledRunShowsNoResultBox) {
    SetSetup("bAutoUpdate", "0");
    SetSetup("bDataExchangeChk", "1");
    Schedule("Orders import", TRecurrence::Daily);
    const int contacts = Count(act::Entity::Contact);
    EXPECT_RUNS("clock advance 2.5\n" + ClockSet(start_.addSecs(60)) + kRunEnds + "clock advance 10\n");
    EXPECT_EQ(Added().size(), contacts);
    EXPECT_FALSE(UiLog().contains("Update Complete!")) << UiLog().toStdString();
    EXPECT_EQ(ControlLog(home_).count("Sync Results: Update AccessFrom ACT Complete!"), 1);
}

// The user schedules the exchange in the wizard: Finish then only keeps the profile, and the
// exchange runs once when the clock passes the start chosen in the editor.
TEST_P(ScheduleScript, AOneShotMadeInTheEditorRunsAtItsStart) {
    const int contacts = Count(act::Entity::Contact);
    EXPECT_RUNS("click SyncDBBtn\n"
                "expect window Data Exchange Wizard\n"
                "click OKBtn\nclick OKBtn\nclick OKBtn\n"
                "expect window Data Exchange Confirmation\n"
                "click ScheduleBtn\n"
                "expect window Vantor Data Exchange Schedule Editor\n"
                "type StartEdit " + start_.toString("yyyy-MM-dd HH:mm") + "\n"
                "choose RecurrenceCombo One shot\n"
                "click OkBtn\n"
                "click OKBtn\n"
                "wait idle\n");
    EXPECT_TRUE(Added().isEmpty()) << "Finish leaves the exchange to the schedule";
    const QList<TScheduledEvent> made = store_.Events();
    ASSERT_EQ(made.size(), 1);
    EXPECT_EQ(made[0].schedule.start, start_);
    EXPECT_EQ(made[0].schedule.recurrence, TRecurrence::OneShot);

    EXPECT_RUNS("clock advance 2.5\n" + ClockSet(start_.addSecs(60)) + kRunEnds + "clock advance 10\n");
    EXPECT_EQ(Added().size(), contacts) << "every contact once";
    EXPECT_TRUE(store_.Events().isEmpty()) << "the one-shot is gone";
}

TEST_P(ScheduleScript, ADailyEventMissedWhileTheHostWasClosedRunsOnce) {
    Schedule("Nightly", TRecurrence::Daily);
    const int contacts = Count(act::Entity::Contact);
    // Three starts pass before the host starts.
    EXPECT_RUNS(kRunEnds + "clock advance 10\n", ClockSet(start_.addDays(2).addSecs(3 * 3600)));
    EXPECT_EQ(Added().size(), contacts) << "the missed starts ran once";
    const QString log = ControlLog(home_);
    EXPECT_EQ(log.count("Event: Nightly triggered at: "), 1) << log.toStdString();
    EXPECT_EQ(log.count("Event: Nightly (NOT One Shot) ENDED: "), 1) << log.toStdString();
    EXPECT_EQ(log.count("Event: Nightly Executed at: "), 1) << log.toStdString();
    const std::optional<TScheduledEvent> nightly = store_.Find("Nightly");
    ASSERT_TRUE(nightly.has_value());
    EXPECT_EQ(nightly->state, TEventState::Waiting) << "it waits for the next day";
}

TEST_P(ScheduleScript, TwoHostsOfOneUserAddTheRowsOnce) {
    Schedule("Shared import", TRecurrence::OneShot);
    const int contacts = Count(act::Entity::Contact);
    const QString lines = StartLines(Act6()) + "clock advance 2.5\n" + ClockSet(start_.addSecs(60)) + kRunEnds +
                          "clock advance 10\n";
    std::vector<std::unique_ptr<QProcess>> hosts;
    for (const char* name : {"first.txt", "second.txt"}) {
        QFile script(home_.file(name));
        ASSERT_TRUE(script.open(QIODevice::WriteOnly));
        script.write(lines.toUtf8());
        script.close();
        hosts.push_back(StartHost(home_, Act6(), home_.file(name)));
    }
    for (const auto& host : hosts) {
        EXPECT_TRUE(host->waitForFinished(180000));
        EXPECT_EQ(host->exitCode(), 0) << host->readAllStandardError().toStdString();
    }
    EXPECT_EQ(Added().size(), contacts) << "one host ran the start";
    EXPECT_FALSE(store_.Find("Shared import").has_value());
}

INSTANTIATE_TEST_SUITE_P(Generations, ScheduleScript,
                         ::testing::Values(act::Generation::Act6, act::Generation::Act2005), GenerationName);

}  // namespace
