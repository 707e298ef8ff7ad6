#pragma once
// Scheduled events kept for the current user, and the component that fires them while a
// control is loaded. Several components (in one process or several) share one store under
// HKEY_CURRENT_USER of the registry store: each reads it anew before it lists, changes or
// fires events, and changes it under one lock file, so none overwrites another's events.
//
// A due start is claimed in the store by the one component that fires it; the claim stays, as
// a pending run, until its owner says the run has started. A pending run whose owner let it go
// (at tear-down) or whose process is gone is taken over by the next component that polls, so
// every start runs once, also when the event has been deleted meanwhile.
//
// Missed starts (nothing polled while they passed) fire once however many passed; the event
// then waits for its first start after now. Time is read only through the platform clock.
#include "platform/scheduler/Schedule.h"

#include <QList>
#include <QString>
#include <QStringList>
#include <functional>
#include <optional>

namespace plat::sched {

enum class TEventState { NotStarted, Waiting, Triggered, Executing, Paused, Ended };

struct TScheduledEvent {
    QString key;  // the store's name of the entry
    QString name;
    TSchedule schedule;
    TEventState state = TEventState::NotStarted;
    QDateTime startedAt;  // when Start ran: earlier starts never fire
    QDateTime lastFired;  // the last start that fired
    int fired = 0;        // starts fired since Start
    std::optional<QDateTime> nextStart;
};

class TScheduledEvents {
public:
    // `storeKey`: the events' key under HKEY_CURRENT_USER.
    explicit TScheduledEvents(const QString& storeKey = QStringLiteral("Software\\Brindle\\ScheduledEvents"));
    ~TScheduledEvents();  // lets its pending runs go
    TScheduledEvents(const TScheduledEvents&) = delete;
    TScheduledEvents& operator=(const TScheduledEvents&) = delete;

    // Called for each start this component claims: the event's name.
    std::function<void(const QString& name)> OnExecute;
    // Called after OnExecute: the event's name and whether it recurs.
    std::function<void(const QString& name, bool recurs)> OnEndEvent;

    // The events in the store, in the order they were added; damaged entries are skipped
    // (and traced).
    QList<TScheduledEvent> Events() const;
    std::optional<TScheduledEvent> Find(const QString& name) const;  // the first of that name

    // Adds a not-started event; returns its key.
    QString Add(const QString& name, const TSchedule& schedule);
    // Gives the first event of `name` this schedule and starts it: it fires at its first start
    // after now. False (with `error`) when the schedule cannot start, or the event is being
    // triggered or executed.
    bool Start(const QString& name, const TSchedule& schedule, QString* error = nullptr);
    // Deletes every event of that name; false when there was none.
    bool Delete(const QString& name);
    // Deletes one entry.
    bool DeleteKey(const QString& key);

    // Fires what is due now and takes over abandoned pending runs.
    void Poll();
    // The run of a claimed start has begun: its pending entry goes.
    void RunStarted(const QString& name);
    // Names of pending runs this component holds.
    QStringList PendingRuns() const;
    // Lets this component's pending runs go, for another component to take over.
    void Release();

private:
    QString storeKey_;
    QString owner_;
};

}  // namespace plat::sched
