#include "platform/datetime/DateTime.h"

#include "platform/core/Exceptions.h"
#include "platform/timing/Clock.h"

#include <cmath>
#include <optional>

namespace plat {
namespace {

constexpr qint64 MSecsPerDay = 86400000;
constexpr qint64 FirstDay = -693593;  // 1 January 0001
constexpr qint64 LastDay = 2958465;   // 31 December 9999

qint64 epoch() {
    static const qint64 day = QDate(1899, 12, 30).toJulianDay();
    return day;
}

struct Parts {
    qint64 day;   // days since the epoch
    qint64 msec;  // of the day, 0 .. MSecsPerDay - 1
};

// The day and time of day of a value, rounded to the millisecond; none outside the range.
std::optional<Parts> split(TDateTime value) {
    if (!(std::fabs(value.Value) < LastDay + 2))  // also refuses NaN
        return std::nullopt;
    const qint64 total = std::llround(std::fabs(value.Value) * MSecsPerDay);
    const Parts parts{value.Value < 0 ? -(total / MSecsPerDay) : total / MSecsPerDay, total % MSecsPerDay};
    if (parts.day < FirstDay || parts.day > LastDay)
        return std::nullopt;
    return parts;
}

Parts require(TDateTime value) {
    const auto parts = split(value);
    if (!parts)
        throw EConvertError(QStringLiteral("Invalid date and time value: %1").arg(value.Value));
    return *parts;
}

TDateTime compose(qint64 day, qint64 msec) {
    const double fraction = static_cast<double>(msec) / MSecsPerDay;
    return TDateTime(static_cast<double>(day) + (day < 0 ? -fraction : fraction));
}

QDate dateOfDay(qint64 day) { return QDate::fromJulianDay(epoch() + day); }

}  // namespace

TDateTime EncodeDate(int year, int month, int day) {
    // Invalid outside the years 1 to 9999 and when there is no such day.
    const QDate date = year >= 1 && year <= 9999 ? QDate(year, month, day) : QDate();
    if (!date.isValid())
        throw EConvertError(QStringLiteral("Invalid argument to date encode"));
    return TDateTime(static_cast<double>(date.toJulianDay() - epoch()));
}

TDateTime EncodeTime(int hour, int minute, int second, int msec) {
    if (hour < 0 || hour > 23 || minute < 0 || minute > 59 || second < 0 || second > 59 || msec < 0 || msec > 999)
        throw EConvertError(QStringLiteral("Invalid argument to time encode"));
    return compose(0, ((hour * 60LL + minute) * 60 + second) * 1000 + msec);
}

void DecodeDate(TDateTime value, int& year, int& month, int& day) {
    dateOfDay(require(value).day).getDate(&year, &month, &day);
}

void DecodeTime(TDateTime value, int& hour, int& minute, int& second, int& msec) {
    const QTime time = QTime::fromMSecsSinceStartOfDay(static_cast<int>(require(value).msec));
    hour = time.hour();
    minute = time.minute();
    second = time.second();
    msec = time.msec();
}

TDateTime DateOf(TDateTime value) { return compose(require(value).day, 0); }

TDateTime TimeOf(TDateTime value) { return compose(0, require(value).msec); }

QDateTime ToQDateTime(TDateTime value) {
    const auto parts = split(value);
    if (!parts)
        return {};
    return QDateTime(dateOfDay(parts->day), QTime::fromMSecsSinceStartOfDay(static_cast<int>(parts->msec)));
}

TDateTime FromQDateTime(const QDateTime& value) {
    const qint64 julianDay = value.date().toJulianDay();
    if (!value.isValid() || julianDay < epoch() + FirstDay || julianDay > epoch() + LastDay)
        throw EConvertError(QStringLiteral("Invalid date and time value"));
    return compose(julianDay - epoch(), value.time().msecsSinceStartOfDay());
}

std::optional<TDateTime> IsoToDateTime(QStringView text) {
    text = text.trimmed();
    // The date, digit by digit: most values are a date alone, or a date and a time.
    const auto number = [&](qsizetype from, qsizetype count, int& out) {
        out = 0;
        if (from + count > text.size())
            return false;
        for (qsizetype i = from; i < from + count; ++i) {
            const char16_t c = text[i].unicode();
            if (c < '0' || c > '9')
                return false;
            out = out * 10 + (c - '0');
        }
        return true;
    };
    int year = 0, month = 0, day = 0;
    if (!number(0, 4, year) || text.size() < 10 || text[4] != u'-' || !number(5, 2, month) || text[7] != u'-' ||
        !number(8, 2, day) || year < 1 || !QDate::isValid(year, month, day))
        return std::nullopt;
    qint64 msec = 0;
    if (text.size() > 10) {
        if (text[10] != u'T' && text[10] != u' ')
            return std::nullopt;
        QStringView time = text.mid(11);
        // A zone written after the time says where the wall clock was, not what it showed.
        if (time.endsWith(u'Z')) {
            time.chop(1);
        } else if (const qsizetype sign = std::max(time.lastIndexOf(u'+'), time.lastIndexOf(u'-')); sign > 0) {
            time.truncate(sign);
        }
        const QTime parsed = QTime::fromString(time.toString(), Qt::ISODateWithMs);
        if (!parsed.isValid())
            return std::nullopt;
        msec = parsed.msecsSinceStartOfDay();
    }
    return compose(QDate(year, month, day).toJulianDay() - epoch(), msec);
}

QString DateTimeToIso(TDateTime value, bool withTime) {
    const Parts parts = require(value);
    int year = 0, month = 0, day = 0;
    dateOfDay(parts.day).getDate(&year, &month, &day);
    if (!withTime)
        return QString::asprintf("%04d-%02d-%02d", year, month, day);
    const qint64 seconds = parts.msec / 1000;
    return QString::asprintf("%04d-%02d-%02dT%02d:%02d:%02d", year, month, day, static_cast<int>(seconds / 3600),
                             static_cast<int>(seconds / 60 % 60), static_cast<int>(seconds % 60));
}

TDateTime Now() { return FromQDateTime(CurrentDateTime()); }

TDateTime Date() { return DateOf(Now()); }

TDateTime Time() { return TimeOf(Now()); }

}  // namespace plat
