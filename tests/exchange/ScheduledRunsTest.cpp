// Scheduled exchanges on the control's form: events fire into the control's queue, EventTimer
// runs one queued name at a time when no control of the process is busy, and every start runs
// once, also across controls and programs. The forms here have no ACT! behind them: a run of
// the exchange ends at once (or fails, where a test wants it to).
#include "control/BrindleImpl1.h"
#include "control/HelperU.h"
#include "exchange/ExchangeBusy.h"
#include "platform/core/Exceptions.h"
#include "platform/core/Trace.h"
#include "platform/jet/Dao.h"
#include "platform/jet/JetInstall.h"
#include "platform/scheduler/RunLock.h"
#include "platform/scheduler/ScheduledEvents.h"
#include "platform/timing/Clock.h"
#include "platform/ui/ScriptedUi.h"
#include "tests/support/TempHome.h"

#include <QFile>
#include <QProgressBar>
#include <QTimer>
#include <functional>
#include <gtest/gtest.h>
#include <memory>

using namespace plat;
using namespace plat::sched;

namespace {

// Drives TBrindle's scheduled-event path under a test clock fixed at kNow, 08:00, which is an hour
// before the 09:00 starts the tests use, so a freshly loaded control fires nothing until SetNow
// moves past them. Events are started in a TScheduledEvents store, and each EventTimerTimer call
// fires due events into the control's ScheduleQueue and runs at most one queued name when nothing
// is busy. Each test moves the clock, ticks by hand, and then checks the log file's trigger,
// execute, failure and end lines, the queue, ScheduledProfile and the pending claims of
// JvScheduledXEvents.
const QDateTime kNow(QDate(2027, 3, 1), QTime(8, 0));

// Builds a schedule on kNow's day at the given time. It is Daily by default so it recurs; tests
// pass OneShot where the event should be deleted at its end.
TSchedule At(const QTime& time, TRecurrence recurrence = TRecurrence::Daily) {
    TSchedule s;
    s.start = QDateTime(kNow.date(), time);
    s.recurrence = recurrence;
    return s;
}

class ScheduledRuns : public ::testing::Test {
protected:
    void SetUp() override {
        // The engine is installed in every SetUp so each control built by Loaded can create and
        // connect its own database.
        InstallJetEngine({QStringLiteral("3.6")}, false);
        SetTestDateTime(kNow);
        gLogFile.clear();  // a fresh log for each test
        // Collected traces let a test count the EXCEPT lines a failed run writes. The returned id
        // is kept so TearDown removes this observer before the fixture dies.
        traceObserver_ = AddTraceObserver([this](const QString& text) { traces_ << text; });
    }
    void TearDown() override {
        RemoveTraceObserver(traceObserver_);
        // Clearing the test time hands the real clock back so no later test inherits this one's
        // time.
        SetTestDateTime(std::nullopt);
    }

    // A control whose start-up has ended, showing a linked table: its events fire and run.
    std::unique_ptr<TBrindle> Loaded() {
        auto form = std::make_unique<TBrindle>();
        // Each call numbers its own file (linked1.mdb, linked2.mdb, ...) so several controls in
        // one test never share a database.
        const QString path = home_.file(QStringLiteral("linked%1.mdb").arg(++databases_));
        form->KADDatabase->CreateAccessDatabaseEx(path, "0x0409", "1252", "0", QString(), "40", false);
        form->KADDatabase->SetDatabase(path);
        form->KADDatabase->SetConnected(true);
        form->KADDatabase->CoreDatabase()->Execute("CREATE TABLE Orders (ID COUNTER PRIMARY KEY, Customer TEXT(64))");
        form->KADDatabase->RefreshDefinitions();
        form->KADTable->SetTableName(QStringLiteral("Orders"));
        form->KADTable->Open();
        // Called last, after the table is open, because only a control whose start-up has ended
        // fires events; ANameQueuedAtCloseRunsOnceInTheNextControl shows a bare TBrindle firing
        // nothing.
        form->StartScheduledEvents();
        return form;
    }
    // Keeps kNow's date shifted by `days`; SetNow(QTime(9, 6), 1) is 09:06 on the following day.
    static void SetNow(const QTime& time, int days = 0) { SetTestDateTime(QDateTime(kNow.date().addDays(days), time)); }
    static QString Log() {
        QFile log(gLogFile);
        // A log that is missing or cannot be opened reads as empty, so Logged then counts 0.
        return log.open(QIODevice::ReadOnly) ? QString::fromLatin1(log.readAll()) : QString();
    }
    // Counts non-overlapping occurrences of `text` in the whole log, so a fragment such as "
    // Executed at: " counts every run.
    static int Logged(const QString& text) { return static_cast<int>(Log().count(text)); }

    testsupport::TempHome home_;
    ScopedUi ui_;
    // A separate object from any control, yet the controls fire the events started through it, so
    // the tests rely on all of them seeing one store.
    TScheduledEvents store_;  // the user's events as the wizard keeps them
    QStringList traces_;
    int traceObserver_ = 0;
    int databases_ = 0;
};

// Orders (09:00) and Invoices (09:05) are both Daily and fire while a batch job holds runs back;
// Orders fires a second time the next day while it is still queued.
TEST_F(ScheduledRuns, FiredNamesRunOnceEachOldestFirst) {
    ASSERT_TRUE(store_.Start("Orders", At(QTime(9, 0))));
    ASSERT_TRUE(store_.Start("Invoices", At(QTime(9, 5))));
    const auto form = Loaded();
    form->BatchBusy = true;  // both fire while a batch job runs
    SetNow(QTime(9, 1));
    form->EventTimerTimer();
    // The second start of Orders joins the name already waiting instead of queuing it twice, so
    // the queue stays in firing order with each name once.
    SetNow(QTime(9, 6), 1);  // Orders fires again (next day) before the timer took it
    form->EventTimerTimer();
    EXPECT_EQ(form->ScheduleQueue.toQStringList(), QStringList({"Orders", "Invoices"}));
    // The joined start writes no second trigger line, so only one Orders trigger is logged.
    EXPECT_EQ(Logged("Event: Orders triggered at: "), 1);
    EXPECT_EQ(Logged(" Executed at: "), 0) << "nothing runs inside a batch job";

    form->BatchBusy = false;
    // With the batch flag cleared, one tick runs only the head of the queue; the next tick takes
    // Invoices.
    form->EventTimerTimer();
    EXPECT_EQ(Logged("Event: Orders Executed at: "), 1);
    EXPECT_EQ(Logged("Event: Invoices Executed at: "), 0) << "one run a tick";
    EXPECT_TRUE(form->EventTimer->isActive()) << "the timer runs on after its tick";
    form->EventTimerTimer();
    EXPECT_EQ(Logged("Event: Invoices Executed at: "), 1);
    EXPECT_TRUE(form->ScheduleQueue.Count() == 0);
    EXPECT_TRUE(form->ScheduledProfile.isEmpty());
    // The queue, the profile being run and the claims are all empty once both runs end; a claim
    // left behind would refire a start.
    EXPECT_TRUE(form->JvScheduledXEvents->PendingRuns().isEmpty()) << "the start joined into the waiting run left no claim";

    // Closing and loading again fires nothing more.
    form->StopScheduledEvents();
    const auto next = Loaded();
    next->EventTimerTimer();
    // A new control loaded after the first stops finds nothing left to run: the total stays at the
    // two runs logged so far.
    EXPECT_EQ(Logged(" Executed at: "), 2);
}

// Each busy kind is tried on the running control and on a second control, then a closed linked
// table and an open wizard. Every round starts a fresh one-shot name (Run0, Run1, ...) so log
// counts never mix rounds.
TEST_F(ScheduledRuns, NoRunStartsWhileAnyControlOfTheProcessIsBusy) {
    const struct {
        const char* Kind;
        std::function<void(TBrindle&, bool)> Set;
    } kinds[] = {
        {"batch job", [](TBrindle& f, bool on) { f.BatchBusy = on; }},
        {"exchange", [](TBrindle& f, bool on) { f.ExchangeBusy = on; }},
        {"progress bar", [](TBrindle& f, bool on) { f.ProgressBar1->setVisible(on); }},
    };
    const auto runner = Loaded();
    const auto other = std::make_unique<TBrindle>();  // another tab of the same program
    int day = 0;
    // Two busy ticks: the first fires the name and the second would run it, but the name stays at
    // the queue head and nothing executes. Releasing the hold lets the next single tick run it
    // exactly once.
    const auto expectHeld = [&](const std::string& what, const std::function<void(bool)>& busy) {
        SCOPED_TRACE(what);
        const QString name = QStringLiteral("Run%1").arg(day);
        ASSERT_TRUE(store_.Start(name, At(QTime(9, 0), TRecurrence::OneShot)));
        busy(true);
        SetNow(QTime(9, 1));
        runner->EventTimerTimer();
        runner->EventTimerTimer();
        EXPECT_EQ(runner->ScheduleQueue.IndexOf(name), 0) << "the name waits";
        EXPECT_EQ(Logged("Event: " + name + " Executed at: "), 0);
        busy(false);
        runner->EventTimerTimer();
        EXPECT_EQ(Logged("Event: " + name + " Executed at: "), 1);
        // The clock goes back to 08:00 so the next round's 09:00 start lies ahead when it is
        // started.
        SetTestDateTime(kNow);
        ++day;
    };
    for (const auto& k : kinds) {
        expectHeld(std::string(k.Kind) + " of the same control", [&](bool on) { k.Set(*runner, on); });
        expectHeld(std::string(k.Kind) + " of another control", [&](bool on) { k.Set(*other, on); });
    }
    // A closed linked table holds runs back the same way the busy flags do; reopening it frees the
    // queue.
    expectHeld("its linked table closed", [&](bool on) {
        if (on)
            runner->KADTable->Close();
        else
            runner->KADTable->Open();
    });
    // The hold lasts as long as a TWizardOpen instance exists; resetting the pointer destroys it
    // and releases the hold.
    std::unique_ptr<TWizardOpen> wizard;
    expectHeld("a wizard open", [&](bool on) {
        if (on)
            wizard = std::make_unique<TWizardOpen>();
        else
            wizard.reset();
    });
}

// With bWarnBackup set, the run shows its backup warning, and the scripted dialog throws there.
// The failure must be logged with the exception's text, trace one EXCEPT line, clear
// ScheduledProfile and ExchangeBusy, and leave the timer running for later ticks.
TEST_F(ScheduledRuns, AFailedRunIsLoggedWithItsErrorAndLeavesNoProfile) {
    ASSERT_TRUE(store_.Start("Orders", At(QTime(9, 0))));
    const auto form = Loaded();
    form->bACT2005 = true;  // ACT! is there
    form->ACTMaster = false;
    form->bWarnBackup = true;
    // The run fails inside its backup warning.
    ui_.AnswerDialog([](QDialog&) -> int { throw Exception(QStringLiteral("The window cannot be shown")); });
    SetNow(QTime(9, 1));
    form->EventTimerTimer();
    const QString log = Log();
    EXPECT_EQ(log.count("Event: Orders failed: The window cannot be shown"), 1) << log.toStdString();
    EXPECT_EQ(log.count("Event: Orders Executed at: "), 0) << log.toStdString();
    EXPECT_TRUE(traces_.filter("EXCEPT EventTimerTimer: ").size() == 1) << traces_.join('\n').toStdString();
    EXPECT_TRUE(form->ScheduledProfile.isEmpty());
    EXPECT_FALSE(form->ExchangeBusy);
    EXPECT_TRUE(form->EventTimer->isActive());
}

// Both events start at 09:00, so two ticks are needed because each tick runs one name. The
// one-shot is removed from the store at its end; the daily one stays and goes back to Waiting for
// its next start.
TEST_F(ScheduledRuns, AOneShotEventIsDeletedAtItsEndARecurringOneStays) {
    ASSERT_TRUE(store_.Start("Once", At(QTime(9, 0), TRecurrence::OneShot)));
    ASSERT_TRUE(store_.Start("Daily", At(QTime(9, 0))));
    const auto form = Loaded();
    SetNow(QTime(9, 1));
    form->EventTimerTimer();
    form->EventTimerTimer();
    EXPECT_EQ(Logged("Event: Once (One Shot) ENDED-Deleted: "), 1);
    EXPECT_EQ(Logged("Event: Daily (NOT One Shot) ENDED: "), 1);
    EXPECT_FALSE(store_.Find("Once").has_value());
    ASSERT_TRUE(store_.Find("Daily").has_value());
    EXPECT_EQ(store_.Find("Daily")->state, TEventState::Waiting);
    // The one-shot's Executed line is still written even though its event is already gone from the
    // store.
    EXPECT_EQ(Logged("Event: Once Executed at: "), 1) << "the run outlives the deletion";
    EXPECT_EQ(Logged("Event: Daily Executed at: "), 1);
}

// Orders is queued in a busy control that then closes, which empties its queue. The start must
// still run exactly once, whichever of the later controls (second, third, or the first reloaded)
// takes it.
TEST_F(ScheduledRuns, ANameQueuedAtCloseRunsOnceInTheNextControl) {
    ASSERT_TRUE(store_.Start("Orders", At(QTime(9, 0), TRecurrence::OneShot)));
    auto first = Loaded();
    first->ExchangeBusy = true;
    SetNow(QTime(9, 1));
    first->EventTimerTimer();
    ASSERT_EQ(first->ScheduleQueue.Count(), 1);
    first->DestroyAXForm();  // the host closes its tab
    EXPECT_EQ(first->ScheduleQueue.Count(), 0);
    first->ExchangeBusy = false;

    // Built without StartScheduledEvents, so its start-up counts as not ended.
    const auto starting = std::make_unique<TBrindle>();  // its start-up has not ended
    starting->EventTimerTimer();
    EXPECT_EQ(starting->ScheduleQueue.Count(), 0) << "nothing fires before a start-up ends";
    const auto second = Loaded();
    const auto third = Loaded();
    second->EventTimerTimer();
    third->EventTimerTimer();
    first->StartScheduledEvents();  // loaded again
    first->EventTimerTimer();
    // Four controls tick afterwards, yet only one Executed line appears in total.
    EXPECT_EQ(Logged("Event: Orders Executed at: "), 1);
}

// Holding the RunLock on Orders' profile INI stands for another program running that profile.
// Orders is skipped while Invoices, due at the same time, runs; Orders stays queued and claimed
// until the lock is released.
TEST_F(ScheduledRuns, AProfileRunByAnotherProgramWaitsWhileOthersRun) {
    ASSERT_TRUE(store_.Start("Orders", At(QTime(9, 0))));
    ASSERT_TRUE(store_.Start("Invoices", At(QTime(9, 0))));
    const auto form = Loaded();
    QString folder;
    // Gives the settings folder with a trailing separator, so the lock path matches the one the
    // control locks for the Orders profile.
    EnsureTrailingBackslash(form->SettingsPath, folder);
    auto elsewhere = std::make_unique<TRunLock>(folder + "Orders.ini");
    ASSERT_TRUE(elsewhere->TryLock());
    SetNow(QTime(9, 1));
    form->EventTimerTimer();
    form->EventTimerTimer();
    EXPECT_EQ(Logged("Event: Invoices Executed at: "), 1);
    EXPECT_EQ(Logged("Event: Orders Executed at: "), 0);
    EXPECT_EQ(form->ScheduleQueue.toQStringList(), QStringList({"Orders"}));
    EXPECT_EQ(form->JvScheduledXEvents->PendingRuns(), QStringList({"Orders"})) << "its start stays claimed";
    elsewhere.reset();
    form->EventTimerTimer();
    EXPECT_EQ(Logged("Event: Orders Executed at: "), 1);
    EXPECT_TRUE(form->JvScheduledXEvents->PendingRuns().isEmpty());
}

}  // namespace
