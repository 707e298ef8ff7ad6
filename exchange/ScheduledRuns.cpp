// Scheduled exchanges: the user's events fire while a control is loaded; a fired event's name
// waits in ScheduleQueue until EventTimer finds every control of the process idle, then the
// exchange runs unattended with that profile.
//
// A start is claimed in the shared store by the one control that fires it and stays claimed
// until a tick here starts its run, so a start runs once however many controls poll: a queued
// name that fires again joins the run already waiting, and names still queued when the control
// closes are left to the next control that polls. A profile's run holds an operating-system
// lock named by its INI's path, so two programs never run one profile at once.
#include "control/BrindleImpl1.h"
#include "control/HelperU.h"
#include "datasources/KDaoDataBase.h"
#include "exchange/ExchangeBusy.h"

#include "platform/datetime/DateText.h"
#include "platform/datetime/DateTime.h"
#include "platform/scheduler/RunLock.h"

#include <QScopeGuard>
#include <QTimer>

using namespace plat;

namespace {

QString NowText() { return DateTimeToStr(Now()); }

}  // namespace

void TBrindle::StartScheduledEvents() {
    if (!JvScheduledXEvents) {
        JvScheduledXEvents = std::make_unique<sched::TScheduledEvents>();
        JvScheduledXEvents->OnExecute = [this](const QString& name) { JvScheduledXEventsEventsExecute(name); };
        JvScheduledXEvents->OnEndEvent = [this](const QString& name, bool recurs) {
            JvScheduledXEventsEndEvent(name, recurs);
        };
    }
    // Starts that passed while no control was loaded fire once now.
    try {
        JvScheduledXEvents->Poll();
    } catch (...) {
        DebugTrace(QStringLiteral("EXCEPT StartScheduledEvents: ") + ExceptionMessage());
    }
}

void TBrindle::StopScheduledEvents() {
    ScheduleQueue.Clear();
    JvScheduledXEvents.reset();  // its claimed starts go to the next control that polls
}

void TBrindle::JvScheduledXEventsEventsExecute(const QString& name) {
    if (ScheduleQueue.IndexOf(name) >= 0) {
        // This start joins the run already waiting: its claim goes.
        JvScheduledXEvents->RunStarted(name);
        return;
    }
    AppendDebugLog(QStringLiteral("Event: ") + name + QStringLiteral(" triggered at: ") + NowText());
    ScheduleQueue.Add(name);
}

void TBrindle::JvScheduledXEventsEndEvent(const QString& name, bool recurs) {
    if (recurs) {
        AppendDebugLog(QStringLiteral("Event: ") + name + QStringLiteral(" (NOT One Shot) ENDED: ") + NowText());
        return;
    }
    if (const std::optional<sched::TScheduledEvent> event = JvScheduledXEvents->Find(name)) {
        AppendDebugLog(QStringLiteral("Event: ") + name + QStringLiteral(" (One Shot) ENDED-Deleted: ") + NowText());
        JvScheduledXEvents->DeleteKey(event->key);
    }
}

void TBrindle::EventTimerTimer() {
    if (!JvScheduledXEvents)
        return;  // not loaded: nothing fires
    try {
        JvScheduledXEvents->Poll();
    } catch (...) {
        DebugTrace(QStringLiteral("EXCEPT EventTimerTimer: ") + ExceptionMessage());
    }
    // The run works on the linked table: names fired as a start-up ends wait until the
    // control has followed its first record and opened it.
    if (ScheduleQueue.Count() == 0 || AnyExchangeBusy() || !KADTable->Active())
        return;
    // The run pumps messages: no tick of this timer may come in meanwhile.
    EventTimer->stop();
    const auto restart = qScopeGuard([this] { EventTimer->start(); });
    RunScheduledProfile();
}

bool TBrindle::RunScheduledProfile() {
    QString folder;
    EnsureTrailingBackslash(SettingsPath, folder);
    for (int i = 0; i < ScheduleQueue.Count(); ++i) {
        const QString name = ScheduleQueue[i];
        sched::TRunLock lock(folder + name + QStringLiteral(".ini"));
        if (!lock.TryLock())
            continue;  // another program runs this profile now: the name waits
        ScheduleQueue.Delete(i);
        if (JvScheduledXEvents)
            JvScheduledXEvents->RunStarted(name);
        const QString started = NowText();
        ScheduledProfile = name;
        const auto clear = qScopeGuard([this] { ScheduledProfile.clear(); });
        try {
            doSync(true);
            AppendDebugLog(QStringLiteral("Event: ") + name + QStringLiteral(" Executed at: ") + started);
        } catch (...) {
            const QString message = MaskPasswords(ExceptionMessage());
            DebugTrace(QStringLiteral("EXCEPT EventTimerTimer: ") + message);
            AppendDebugLog(QStringLiteral("Event: ") + name + QStringLiteral(" failed: ") + message);
        }
        return true;
    }
    return false;
}
