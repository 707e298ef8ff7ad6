// The wizard's scheduled exchanges and its countdown: what Finish and Cancel do with the events
// of the shared store, the schedule editor's paths, and an unattended run counting down with
// the platform's tick count.
#include "tests/exchange/UpdateWizFixture.h"

#include "platform/datetime/DateText.h"
#include "platform/datetime/DateTime.h"
#include "platform/messages/Messages.h"
#include "platform/registry/Registry.h"
#include "platform/scheduler/ScheduleEditor.h"
#include "platform/scheduler/ScheduledEvents.h"
#include "platform/timing/Timers.h"

#include <QDateTimeEdit>
#include <QLabel>

using namespace plat;
using namespace plat::sched;
using wiztest::Items;

namespace {

// Tests the wizard's schedule page and its unattended countdown against a store of scheduled
// events and a clock fixed at kNow. At(hour) gives a start that many hours ahead. AnswerEditor
// queues the schedule editor's answer before the ScheduleBtn click that opens it. The countdown
// fixture runs Execute unattended, checks that the summary counts from 30 seconds, and then
// advances the tick count with PassTime to see when the wizard closes.
const QDateTime kNow = QDateTime::fromString("2027-03-01T09:00:00", Qt::ISODate);

class UpdateWizSchedule : public wiztest::WizardFixture {
protected:
    void SetUp() override {
        WizardFixture::SetUp();
        SetTestDateTime(kNow);
    }
    static TSchedule At(int hour) {
        TSchedule s;
        // Only the start is set; the recurrence keeps its default.
        s.start = kNow.addSecs(hour * 3600);
        return s;
    }
    // The next schedule editor: the start `hours` from now, then OK; or Cancel.
    void AnswerEditor(int hours, bool ok = true) {
        ui_.AnswerDialog(
            [hours, ok](QDialog& dialog) {
                // The answer is bound to the editor's title, so the dialog it receives is that
                // editor.
                auto& editor = static_cast<TFrmScheduleEditor&>(dialog);
                editor.StartEdit->setDateTime(kNow.addSecs(hours * 3600));
                if (ok)
                    editor.OkBtnClick();
                else
                    editor.CancelBtn->click();
                return editor.result();
            },
            "Vantor Data Exchange Schedule Editor");
    }
    int Finish(TUpdateWizDlg& wizard) {
        return Run(wizard, [&] {
            GoTo(wizard, wizard.Summary);
            wizard.OKBtn->click();
        });
    }

    // The events added here are the ones the wizard's EventList shows.
    TScheduledEvents store_;
};

// NoEvent has no stored event, NotStarted is only added, Waiting is started, and Ended is started
// and then forced to Ended in the registry. Finish keeps an existing run's start only for Waiting,
// which sets NoRunNow; it drops the never-started event; the others draw NOW.
TEST_F(UpdateWizSchedule, FinishLeavesAStartedEventItsRunAndDropsANeverStartedOne) {
    const struct {
        const char* Name;
        std::optional<TEventState> State;
        bool NoRunNow, Kept;
        bool DrawnNow;  // drawn NOW - click "Finish"
    } cases[] = {
        {"NoEvent", std::nullopt, false, false, true},
        {"NotStarted", TEventState::NotStarted, false, false, true},
        {"Waiting", TEventState::Waiting, true, true, false},
        // An ended event starts no more: the interactive Finish exchanges now.
        {"Ended", TEventState::Ended, false, true, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Name);
        if (c.State) {
            // The returned key names the event's registry subkey that is rewritten below.
            const QString key = store_.Add(c.Name, At(2));
            if (*c.State != TEventState::NotStarted)
                ASSERT_TRUE(store_.Start(c.Name, At(2)));
            if (*c.State == TEventState::Ended) {
                TRegistry reg(HKEY_CURRENT_USER);
                ASSERT_TRUE(reg.OpenKey("Software\\Brindle\\ScheduledEvents\\Events\\" + key, false));
                // Written straight into the event's registry value, which is how this test gets an
                // Ended event.
                reg.WriteInteger("State", static_cast<int>(TEventState::Ended));
            }
        }
        TUpdateWizDlg wizard(nullptr);
        Prepare(wizard);
        wizard.ProfileList->setEditText(c.Name);
        QString drawn;
        const int result = Run(wizard, [&] {
            GoTo(wizard, wizard.Summary);
            const QList<QListWidgetItem*> item = wizard.EventList->findItems(c.Name, Qt::MatchExactly);
            ASSERT_EQ(item.size(), 1);
            EXPECT_EQ(wizard.EventList->currentItem(), item.first()) << "the profile's item is selected";
            // Read before Finish, while the row still shows what the user sees.
            drawn = wizard.EventStartText(wizard.EventList->row(item.first()));
            wizard.OKBtn->click();
        });
        EXPECT_EQ(result, mrOk);
        EXPECT_EQ(wizard.NoRunNow, c.NoRunNow);
        EXPECT_EQ(store_.Find(c.Name).has_value(), c.Kept);
        // At(2) is kNow plus 7200 seconds, so a Waiting event draws its start two hours after
        // kNow.
        EXPECT_EQ(drawn, c.DrawnNow ? QString(" Start:NOW - click \"Finish\"")
                                    : " Start:" + DateTimeToStr(FromQDateTime(kNow.addSecs(7200))));
    }
}

// Only the event this wizard created goes on Cancel. An event edited but made by another stays, as
// does a later event of the same name that was never started.
TEST_F(UpdateWizSchedule, SetEventCreatesEditsAndCancelsOnlyWhatItMade) {
    ASSERT_TRUE(store_.Start("Existing", At(5)));
    w_.ProfileList->setEditText("Mine");
    const int result = Run([&] {
        GoTo(w_.Summary);
        // The profile's name is listed even before any event of that name exists.
        EXPECT_EQ(Items(w_.EventList), QStringList({"Existing", "Mine"}));
        // A new event cancelled in the editor goes again.
        AnswerEditor(3, false);
        w_.ScheduleBtn->click();
        EXPECT_FALSE(store_.Find("Mine"));
        EXPECT_FALSE(w_.EventAdded);
        // A new event scheduled: started, listed with its start, remembered as this wizard's.
        AnswerEditor(3);
        w_.ScheduleBtn->click();
        ASSERT_TRUE(store_.Find("Mine"));
        EXPECT_EQ(store_.Find("Mine")->state, TEventState::Waiting);
        EXPECT_EQ(w_.EventStartText(w_.EventList->currentRow()), " Start:" + DateTimeToStr(FromQDateTime(kNow.addSecs(3 * 3600))));
        // Edited again, it stays this wizard's.
        AnswerEditor(4);
        w_.ScheduleBtn->click();
        EXPECT_TRUE(w_.EventAdded);
        // Another's event edited here is not this wizard's.
        Choose(w_.EventList, "Existing");
        AnswerEditor(6);
        w_.ScheduleBtn->click();
        EXPECT_EQ(store_.Find("Existing")->schedule.start, kNow.addSecs(6 * 3600));
        // Only Mine counts as created here; editing Existing does not make it this wizard's.
        EXPECT_EQ(w_.CreatedEvents().size(), 1);
        // Meanwhile another control adds an event of the same name.
        store_.Add("Mine", At(8));
        w_.CancelBtn->click();
    });
    EXPECT_EQ(result, mrCancel);
    QStringList left;
    for (const TScheduledEvent& e : store_.Events())
        left << e.name + (e.state == TEventState::Waiting ? "+" : "-");
    EXPECT_EQ(left, QStringList({"Existing+", "Mine-"})) << "Cancel deleted exactly the event it created";
}

// Two events of one name show as one row, and Delete removes both. With no event left, OK is
// disabled.
TEST_F(UpdateWizSchedule, DeletingEventsEmptiesTheListAndFinishWaits) {
    store_.Add("Two", At(1));
    store_.Add("Two", At(2));
    w_.ProfileList->setEditText("Two");
    Run([&] {
        GoTo(w_.Summary);
        ASSERT_EQ(Items(w_.EventList), QStringList({"Two"}));
        w_.DeleteEventBtn->click();
        EXPECT_TRUE(store_.Events().isEmpty()) << "every event of the name";
        EXPECT_FALSE(w_.OKBtn->isEnabled());
        w_.CancelBtn->click();
    });
}

class UpdateWizCountdown : public UpdateWizSchedule {
protected:
    // An unattended run: the wizard shows the summary and starts counting.
    int Unattended(const std::function<void()>& user) {
        w_.ProfileList->setEditText("Nightly");
        return Run(
            [&] {
                // Lets the queued start of the countdown run before the checks.
                ProcessMessages();
                EXPECT_EQ(w_.PageControl1->currentWidget(), w_.Summary);
                EXPECT_TRUE(w_.ApplyBtn->isHidden());
                EXPECT_TRUE(w_.CountdownActive);
                EXPECT_EQ(w_.CountDownLbl->text(), "Selected Event will occur in: 30 secs");
                user();
            },
            true);
    }
};

TEST_F(UpdateWizCountdown, WithNoActionTheWizardFinishesAfterThirtySeconds) {
    const int result = Unattended([&] {
        // 30 − 25.75 leaves 4.25 s, and the label shows 5, so remaining seconds are rounded up.
        PassTime(25750);
        EXPECT_EQ(w_.CountDownLbl->text(), "Selected Event will occur in: 5 secs");
        PassTime(4050);  // 29.8 s
        EXPECT_TRUE(w_.isVisible());
        // 29.8 + 0.8 = 30.6 s, past the 30 s mark, so the wizard has closed with mrOk.
        PassTime(800);
        EXPECT_FALSE(w_.isVisible());
    });
    EXPECT_EQ(result, mrOk);
}

TEST_F(UpdateWizCountdown, FinishDuringTheCountdownEndsOnTheNextTick) {
    const int result = Unattended([&] {
        PassTime(10000);
        // A Finish click during the countdown only sets FinishRequested; the wizard closes on the
        // next countdown tick, within 500 ms here.
        w_.OKBtn->click();
        EXPECT_TRUE(w_.isVisible());
        EXPECT_TRUE(w_.FinishRequested);
        PassTime(500);
        EXPECT_FALSE(w_.isVisible());
    });
    EXPECT_EQ(result, mrOk);
}

TEST_F(UpdateWizCountdown, BackStopsItAndCancelEndsIt) {
    const int result = Unattended([&] {
        PassTime(5000);
        // Back stops the countdown, so even 60 s later the wizard waits on the Config page.
        w_.BackBtn->click();
        EXPECT_FALSE(w_.CountdownActive);
        PassTime(60000);
        EXPECT_TRUE(w_.isVisible()) << "the run waits for the user";
        EXPECT_EQ(w_.PageControl1->currentWidget(), w_.Config);
        w_.OKBtn->click();
        ProcessMessages();
        ASSERT_TRUE(w_.CountdownActive) << "the summary counts again";
        w_.CancelBtn->click();
        EXPECT_TRUE(w_.Closed);
        // Time passing after Cancel does not turn the result into mrOk.
        PassTime(31000);
    });
    EXPECT_EQ(result, mrCancel);
}

TEST_F(UpdateWizCountdown, TheTickCountMayWrap) {
    // The tick count starts 10000 ms before it wraps. After 20.75 s of PassTime it has wrapped,
    // yet the elapsed time still reads as 20750, so 9.25 s remain, shown as 10.
    SetTestTickCount(0xFFFFFFFFu - 10000);
    const int result = Unattended([&] {
        PassTime(20750);  // wrapped 10 s in
        EXPECT_TRUE(w_.isVisible());
        EXPECT_EQ(w_.CountDownLbl->text(), "Selected Event will occur in: 10 secs");
        PassTime(11000);
        EXPECT_FALSE(w_.isVisible());
    });
    EXPECT_EQ(result, mrOk);
}

}  // namespace
