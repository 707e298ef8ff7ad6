#include "platform/scheduler/Schedule.h"

#include <QTime>
#include <QTimeZone>
#include <algorithm>

namespace plat::sched {
namespace {

bool sameWallTime(const QDateTime& dt, const QDate& date, const QTime& time) {
    return dt.isValid() && dt.date() == date && dt.time() == time;
}

// The local date of the k-th period after the first start's (days, weeks or months).
QDate periodDate(const TSchedule& s, qint64 k) {
    const QDate first = s.start.date();
    switch (s.recurrence) {
    case TRecurrence::Daily: return first.addDays(k * s.interval);
    case TRecurrence::Weekly: return first.addDays(7 * k * s.interval - (first.dayOfWeek() - 1));  // the week's Monday
    case TRecurrence::Monthly: return first.addMonths(static_cast<int>(k * s.interval));  // clamps to the month's end
    case TRecurrence::Yearly: return first.addYears(static_cast<int>(k * s.interval));
    case TRecurrence::OneShot: break;
    }
    return first;
}

int weekMask(const TSchedule& s) { return s.weekDays ? s.weekDays : 1 << (s.start.date().dayOfWeek() - 1); }

// A period index whose starts all lie at or before `at`'s date (or 0).
qint64 periodBefore(const TSchedule& s, const QDate& at) {
    const QDate first = s.start.date();
    const qint64 days = first.daysTo(at);
    qint64 k = 0;
    switch (s.recurrence) {
    case TRecurrence::Daily: k = days / s.interval; break;
    case TRecurrence::Weekly: k = days / (7LL * s.interval); break;
    case TRecurrence::Monthly:
        k = ((at.year() - first.year()) * 12LL + at.month() - first.month()) / s.interval;
        break;
    case TRecurrence::Yearly: k = (at.year() - first.year()) / s.interval; break;
    case TRecurrence::OneShot: break;
    }
    return std::max<qint64>(0, k - 1);
}

bool withinEnd(const TSchedule& s, const QDateTime& start) {
    switch (s.end) {
    case TScheduleEnd::AfterDays: return start < s.start.addDays(s.endDays);
    case TScheduleEnd::AtDate: return start.date() <= s.endDate;
    case TScheduleEnd::Never:
    case TScheduleEnd::AfterEvents: break;
    }
    return true;
}

// Calls `visit` with the starts of periods from `k` on, in time order, until it returns false.
template <typename Visit>
void walkStarts(const TSchedule& s, qint64 k, Visit visit) {
    const QTime time = s.start.time();
    if (s.recurrence == TRecurrence::OneShot) {
        visit(LocalInstant(s.start.date(), time));
        return;
    }
    for (;; ++k) {
        const QDate date = periodDate(s, k);
        if (!date.isValid())
            return;
        if (s.recurrence != TRecurrence::Weekly) {
            if (!visit(LocalInstant(date, time)))
                return;
            continue;
        }
        const int mask = weekMask(s);
        for (int day = 0; day < 7; ++day) {
            const QDate d = date.addDays(day);
            if ((mask & (1 << day)) && d >= s.start.date() && !visit(LocalInstant(d, time)))
                return;
        }
    }
}

}  // namespace

QDateTime LocalInstant(const QDate& date, const QTime& time) {
    const QDateTime direct(date, time, Qt::LocalTime);
    if (sameWallTime(direct, date, time))
        return direct;
    // The wall time does not exist: the first instant after the clocks went forward.
    const qint64 naive = QDateTime(date, time, Qt::UTC).toSecsSinceEpoch();
    qint64 lo = naive - 36 * 3600;
    qint64 hi = naive + 36 * 3600;
    const auto offsetAt = [](qint64 secs) { return QDateTime::fromSecsSinceEpoch(secs, Qt::LocalTime).offsetFromUtc(); };
    const int after = offsetAt(hi);
    if (offsetAt(lo) == after)
        return direct.isValid() ? direct : QDateTime(date, time, Qt::UTC).toLocalTime();
    while (hi - lo > 1) {
        const qint64 mid = lo + (hi - lo) / 2;
        (offsetAt(mid) == after ? hi : lo) = mid;
    }
    return QDateTime::fromSecsSinceEpoch(hi, Qt::LocalTime);
}

QString TSchedule::Problem() const {
    if (!start.isValid())
        return QStringLiteral("The start date and time are not valid.");
    if (recurrence != TRecurrence::OneShot && interval < 1)
        return QStringLiteral("The interval must be at least 1.");
    if (recurrence == TRecurrence::Weekly && (weekDays & ~0x7F))
        return QStringLiteral("The days of the week are not valid.");
    switch (end) {
    case TScheduleEnd::AfterEvents:
        if (endEvents < 1)
            return QStringLiteral("The number of events must be at least 1.");
        break;
    case TScheduleEnd::AfterDays:
        if (endDays < 1)
            return QStringLiteral("The number of days must be at least 1.");
        break;
    case TScheduleEnd::AtDate:
        if (!endDate.isValid() || endDate < start.date())
            return QStringLiteral("The end date lies before the start.");
        break;
    case TScheduleEnd::Never: break;
    }
    if (!FirstStartAfter(start.addSecs(-1)))
        return QStringLiteral("The schedule never starts.");
    return {};
}

std::optional<QDateTime> TSchedule::FirstStartAfter(const QDateTime& after) const {
    std::optional<QDateTime> found;
    const QDate from = after.date() < start.date() ? start.date() : after.date();
    walkStarts(*this, periodBefore(*this, from), [&](const QDateTime& s) {
        if (!withinEnd(*this, s))
            return false;
        if (s > after) {
            found = s;
            return false;
        }
        return true;
    });
    return found;
}

std::optional<QDateTime> TSchedule::LastStartAtOrBefore(const QDateTime& at) const {
    std::optional<QDateTime> found;
    if (at.date() < start.date().addDays(-1))
        return found;
    // Long after the end, the walk starts at the end, where the last start lies.
    QDate from = at.date();
    if (end == TScheduleEnd::AtDate)
        from = std::min(from, endDate);
    else if (end == TScheduleEnd::AfterDays)
        from = std::min(from, start.date().addDays(endDays));
    walkStarts(*this, periodBefore(*this, from), [&](const QDateTime& s) {
        if (s > at || !withinEnd(*this, s))
            return false;
        found = s;
        return true;
    });
    return found;
}

}  // namespace plat::sched
