#pragma once
// When a scheduled event starts: a first start and how it recurs and ends. Starts are local
// wall-clock times; a start that falls into an hour skipped by a change to summer time starts
// when that hour ends, one in an hour repeated by the change back starts once (at its first
// pass). Monthly and yearly starts keep the first start's day, falling on the last day of a
// month that is shorter.
#include <QDate>
#include <QDateTime>
#include <QString>
#include <optional>

namespace plat::sched {

enum class TRecurrence { OneShot, Daily, Weekly, Monthly, Yearly };
enum class TScheduleEnd { Never, AfterEvents, AfterDays, AtDate };

struct TSchedule {
    QDateTime start;  // local; seconds and below are dropped
    TRecurrence recurrence = TRecurrence::OneShot;
    int interval = 1;   // every n days, weeks, months or years
    int weekDays = 0;   // weekly: bit 0 Monday .. bit 6 Sunday; 0 means the start's day
    TScheduleEnd end = TScheduleEnd::Never;
    int endEvents = 0;  // AfterEvents: starts that may fire
    int endDays = 0;    // AfterDays: starts before the first start plus this many days
    QDate endDate;      // AtDate: starts on or before this day

    bool operator==(const TSchedule&) const = default;

    // Empty when the schedule can start at all, else why not (for the user).
    QString Problem() const;

    // The first start later than `after` that lies within the end, leaving the count of
    // fired starts aside (the caller knows it).
    std::optional<QDateTime> FirstStartAfter(const QDateTime& after) const;
    // The last start at or before `at` that lies within the end (the count aside).
    std::optional<QDateTime> LastStartAtOrBefore(const QDateTime& at) const;
};

// The instant of a local date and time, moved to the end of a skipped hour it falls into.
QDateTime LocalInstant(const QDate& date, const QTime& time);

}  // namespace plat::sched
