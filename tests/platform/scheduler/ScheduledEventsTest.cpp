/*
 * Exercises the scheduled-event store through TScheduledEvents. Start adds or edits a named
 * schedule, Poll fires each start that has come due by the test clock, and RunStarted clears the
 * pending run a firing leaves behind. The fixture pins the wall clock with SetTestDateTime and
 * logs the OnExecute and OnEndEvent callbacks in order, so each test moves the clock, polls, then
 * reads what fired with taken(). Several instances, and several forked processes, poll one shared
 * store, which is how the tests check that exactly one poller claims a start and that abandoned
 * runs are taken over. Run locks keyed by profile path are checked across processes as well.
 */
#include "platform/core/Trace.h"
#include "platform/registry/Registry.h"
#include "platform/scheduler/RunLock.h"
#include "platform/scheduler/ScheduledEvents.h"
#include "platform/timing/Clock.h"
#include "tests/support/TempHome.h"

#include <QFile>
#include <utility>
#include <sys/wait.h>
#include <unistd.h>
#include <gtest/gtest.h>

using namespace plat;
using namespace plat::sched;

namespace {

class ScheduledEvents : public ::testing::Test {
protected:
    // Unpins the wall clock on teardown, so later tests see real time even when this one failed
    // early.
    ~ScheduledEvents() override { SetTestDateTime(std::nullopt); }

    // Pins CurrentDateTime to an ISO-8601 local time such as "2026-05-01T09:00:00"; Poll judges
    // what is due against this value.
    static void now(const char* text) { SetTestDateTime(QDateTime::fromString(QString::fromLatin1(text), Qt::ISODate)); }

    // Sets only start and recurrence, so end conditions keep their defaults unless a test
    // overrides them.
    static TSchedule daily(const char* start, TRecurrence r = TRecurrence::Daily) {
        TSchedule s;
        s.start = QDateTime::fromString(QString::fromLatin1(start), Qt::ISODate);
        s.recurrence = r;
        return s;
    }

    // What the watched components reported since the last call, in order: "run NAME" and
    // "end NAME recurs|once".
    void watch(TScheduledEvents& events) {
        events.OnExecute = [this](const QString& name) { log_.append("run " + name); };
        events.OnEndEvent = [this](const QString& name, bool recurs) {
            log_.append("end " + name + (recurs ? " recurs" : " once"));
        };
    }
    // Hands back the log and empties it, so each check sees only what happened since the previous
    // check.
    QStringList taken() { return std::exchange(log_, {}); }

    // Gives each test a fresh temporary home, which the multi-process tests use for the files they
    // create.
    testsupport::TempHome home;

private:
    QStringList log_;
};

}  // namespace

// At 09:00 the one-shot Orders is still ahead, and Daily's 08:00 start has already passed, so the
// first Poll fires nothing and Daily waits for 08:00 on 2 May.
TEST_F(ScheduledEvents, StartsFireOnceAtTheirTime) {
    now("2026-05-01T09:00:00");
    TScheduledEvents events;
    watch(events);
    ASSERT_TRUE(events.Start("Orders", daily("2026-05-01T10:00:00", TRecurrence::OneShot)));
    ASSERT_TRUE(events.Start("Daily", daily("2026-05-01T08:00:00")));  // today's start passed before Start
    events.Poll();
    EXPECT_EQ(taken(), QStringList());
    EXPECT_EQ(events.Find("Daily")->nextStart, QDateTime(QDate(2026, 5, 2), QTime(8, 0)));

    // At 10:00:30 Orders is due: it runs, ends for good because it is one-shot, and leaves a
    // pending run that only RunStarted clears.
    now("2026-05-01T10:00:30");
    events.Poll();
    EXPECT_EQ(taken(), (QStringList{"run Orders", "end Orders once"}));
    events.Poll();
    EXPECT_EQ(taken(), QStringList()) << "a start fires once";
    EXPECT_EQ(events.Find("Orders")->state, TEventState::Ended);
    EXPECT_EQ(events.PendingRuns(), QStringList{"Orders"});
    events.RunStarted("Orders");
    EXPECT_EQ(events.PendingRuns(), QStringList());

    // Closed for three days: the missed starts fire once, then the event waits for tomorrow.
    now("2026-05-05T12:00:00");
    events.Poll();
    EXPECT_EQ(taken(), (QStringList{"run Daily", "end Daily recurs"}));
    events.Poll();
    EXPECT_EQ(taken(), QStringList());
    // The next start is the first 08:00 after 12:00 on 5 May; none of the skipped days is
    // replayed.
    EXPECT_EQ(events.Find("Daily")->nextStart, QDateTime(QDate(2026, 5, 6), QTime(8, 0)));
}

TEST_F(ScheduledEvents, EndsCountFiredStartsAndLetMissedOnesFire) {
    now("2026-05-01T00:00:00");
    TScheduledEvents events;
    watch(events);
    TSchedule twice = daily("2026-05-01T10:00:00");
    twice.end = TScheduleEnd::AfterEvents;
    twice.endEvents = 2;
    TSchedule untilThird = daily("2026-05-01T10:00:00");
    untilThird.end = TScheduleEnd::AtDate;
    untilThird.endDate = QDate(2026, 5, 3);
    ASSERT_TRUE(events.Start("Twice", twice));
    ASSERT_TRUE(events.Start("Until", untilThird));

    // The 11:00 poll on 1 May fires the first start, which counts as one of Twice's two.
    now("2026-05-01T11:00:00");
    events.Poll();
    taken();
    now("2026-05-20T11:00:00");  // many starts missed: each event fires once more
    events.Poll();
    // Twice fires its second and last start, and Until fires once for the days it missed before 3
    // May. Both still report recurs because they are daily, yet both end.
    EXPECT_EQ(taken(), (QStringList{"run Twice", "end Twice recurs", "run Until", "end Until recurs"}));
    EXPECT_EQ(events.Find("Twice")->state, TEventState::Ended);
    EXPECT_EQ(events.Find("Until")->state, TEventState::Ended);
    now("2026-05-21T11:00:00");
    events.Poll();
    EXPECT_EQ(taken(), QStringList());

    QString error;
    // A one-shot whose only start lies before now cannot be scheduled, so Start fails, fills the
    // error and adds nothing.
    EXPECT_FALSE(events.Start("Past", daily("2026-05-20T10:00:00", TRecurrence::OneShot), &error));
    EXPECT_EQ(error, "The schedule has no start after now.");
    EXPECT_FALSE(events.Find("Past"));
}

TEST_F(ScheduledEvents, ComponentsShareTheStore) {
    now("2026-05-01T09:00:00");
    auto first = std::make_unique<TScheduledEvents>();
    TScheduledEvents second;
    watch(*first);
    watch(second);
    ASSERT_TRUE(first->Start("Orders", daily("2026-05-01T10:00:00")));
    ASSERT_TRUE(second.Start("Orders", daily("2026-05-01T11:00:00")));  // edits the first of that name
    EXPECT_EQ(first->Events().size(), 1);
    // One event holding the second Start's 11:00 time shows that both instances read and write the
    // same store.
    EXPECT_EQ(first->Find("Orders")->schedule.start.time(), QTime(11, 0));

    now("2026-05-01T11:00:05");
    first->Poll();
    second.Poll();
    // Both instances poll after 11:00 but only one run appears, so the second poll found the start
    // already claimed.
    EXPECT_EQ(taken(), (QStringList{"run Orders", "end Orders recurs"})) << "one claimant";

    // The claimant closes before its run started: the next poll elsewhere takes the run over.
    first.reset();
    second.Poll();
    // Only a run is reported, with no end, because the start itself was handled earlier. The
    // pending run now belongs to second until RunStarted.
    EXPECT_EQ(taken(), QStringList{"run Orders"});
    EXPECT_EQ(second.PendingRuns(), QStringList{"Orders"});

    // A run left by a process that is gone is taken over too.
    TRegistry reg(HKEY_CURRENT_USER);
    reg.OpenKey("\\Software\\Brindle\\ScheduledEvents\\Pending\\dead", true);
    reg.WriteString("Name", "Ghost");
    reg.WriteString("Owner", "999999999:1:0");
    second.Poll();
    EXPECT_EQ(taken(), QStringList{"run Ghost"});

    EXPECT_TRUE(second.Delete("Orders"));
    EXPECT_TRUE(second.Events().isEmpty());
}

TEST_F(ScheduledEvents, DamagedEntriesAreSkipped) {
    now("2026-05-01T09:00:00");
    TScheduledEvents events;
    ASSERT_TRUE(events.Start("Good", daily("2026-05-01T10:00:00")));
    // Add returns the new event's store key. Overwriting that entry's Start with unparsable text
    // makes Events drop it and trace the key, while the rest of the list still loads.
    const QString key = events.Add("Bad", daily("2026-05-01T10:00:00"));
    TRegistry reg(HKEY_CURRENT_USER);
    ASSERT_TRUE(reg.OpenKey("\\Software\\Brindle\\ScheduledEvents\\Events\\" + key, false));
    reg.WriteString("Start", "not a time");
    QStringList traces;
    // The observer lives only around Events, so traces from other steps are not collected.
    const int id = AddTraceObserver([&](const QString& t) { traces << t; });
    const QList<TScheduledEvent> list = events.Events();
    RemoveTraceObserver(id);
    ASSERT_EQ(list.size(), 1);
    EXPECT_EQ(list[0].name, "Good");
    EXPECT_TRUE(traces.join('\n').contains("entry " + key + " skipped")) << traces.join('\n').toStdString();
}

// Processes polling one store at the same moment: exactly one of them runs the start.
TEST_F(ScheduledEvents, OneClaimAmongProcesses) {
    // The event is created in its own scope, so no instance in the parent is polling when the
    // children start.
    now("2026-05-01T09:00:00");
    {
        TScheduledEvents events;
        ASSERT_TRUE(events.Start("Orders", daily("2026-05-01T10:00:00", TRecurrence::OneShot)));
    }
    now("2026-05-01T10:00:01");
    const QString marks = home.file("runs");
    constexpr int kProcesses = 4;
    std::vector<pid_t> children;
    // Each child polls the shared store at 10:00:01 and appends a line to the marks file if
    // OnExecute fires. _exit skips the atexit handlers and static destructors the child inherited
    // from the parent.
    for (int i = 0; i < kProcesses; ++i) {
        const pid_t pid = ::fork();
        ASSERT_GE(pid, 0);
        if (pid == 0) {
            TScheduledEvents events;
            events.OnExecute = [&](const QString& name) {
                QFile f(marks);
                if (f.open(QIODevice::Append))
                    f.write(name.toUtf8() + "\n");
            };
            events.Poll();
            events.RunStarted("Orders");
            ::_exit(0);
        }
        children.push_back(pid);
    }
    for (pid_t pid : children) {
        int status = 0;
        ::waitpid(pid, &status, 0);
        EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
    }
    QFile f(marks);
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    // A single line means exactly one of the four children won the claim.
    EXPECT_EQ(f.readAll(), "Orders\n");
}

// A profile's run lock is held across processes and let go when its holder ends.
TEST_F(ScheduledEvents, RunLocksFollowTheirHolder) {
    const QString profile = home.file("Profiles/Orders.ini");
    // The child reports its TryLock result through ready, and it blocks on release, still holding
    // the lock, until the parent writes.
    int ready[2], release[2];
    ASSERT_EQ(::pipe(ready), 0);
    ASSERT_EQ(::pipe(release), 0);
    const pid_t pid = ::fork();
    ASSERT_GE(pid, 0);
    if (pid == 0) {
        TRunLock lock(profile);
        const char ok = lock.TryLock() ? '1' : '0';
        (void)!::write(ready[1], &ok, 1);
        char c;
        (void)!::read(release[0], &c, 1);
        ::_exit(0);  // ends holding the lock
    }
    char ok = 0;
    ASSERT_EQ(::read(ready[0], &ok, 1), 1);
    EXPECT_EQ(ok, '1');
    // A different spelling of the same file, with other letter case and a "..", still maps to the
    // lock the child holds.
    TRunLock mine(home.file("profiles/../Profiles/ORDERS.INI"));
    EXPECT_FALSE(mine.TryLock()) << "held by the other process";
    TRunLock other(home.file("Profiles/Sales.ini"));
    // Each profile has its own lock, so another profile can be locked while Orders is held.
    EXPECT_TRUE(other.TryLock());
    (void)!::write(release[1], "x", 1);
    int status = 0;
    ::waitpid(pid, &status, 0);
    // After waitpid the child has exited without unlocking, and the lock is free again.
    EXPECT_TRUE(mine.TryLock()) << "let go when its holder ended";
}
