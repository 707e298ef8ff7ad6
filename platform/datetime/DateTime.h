#pragma once
// Dates and times as the system keeps them: TDateTime counts days since 30 December 1899,
// the fraction being the time of day. Before that day the day part is negative and the
// fraction still counts forward from midnight: -1.25 is 29 December 1899, 06:00.
// Values are taken to the nearest millisecond. The valid range is the years 1 to 9999;
// decoding a value outside it (or not a number) raises EConvertError.

#include "platform/core/Types.h"

#include <QDateTime>
#include <QStringView>
#include <optional>

namespace plat {

// Raises EConvertError for a date that does not exist (2/30, month 13, year 0).
TDateTime EncodeDate(int year, int month, int day);
// Raises EConvertError for hour > 23, minute or second > 59, msec > 999 or a negative part.
TDateTime EncodeTime(int hour, int minute, int second, int msec);
void DecodeDate(TDateTime value, int& year, int& month, int& day);
void DecodeTime(TDateTime value, int& hour, int& minute, int& second, int& msec);
TDateTime DateOf(TDateTime value);  // the day, at midnight
TDateTime TimeOf(TDateTime value);  // the time of day, on day 0

// A local date and time; invalid for a value outside the valid range.
QDateTime ToQDateTime(TDateTime value);
// The date and time as the QDateTime shows them (no time-zone conversion); raises
// EConvertError for an invalid QDateTime or one outside the valid range.
TDateTime FromQDateTime(const QDateTime& value);

// ISO text of a wall-clock date and time, "2024-03-15" or "2024-03-15T14:30[:05[.250]]" (a
// blank may stand for the "T"; a zone written after the time, "Z" or "+02:00", is passed
// over), as the value it shows: no time zone is looked up, so that every day and time has
// its value, also where daylight saving skips or repeats an hour. None for text that is no
// such date, or one outside the valid range.
std::optional<TDateTime> IsoToDateTime(QStringView text);
// The value as ISO text: "2024-03-15T14:30:05" (to the second), or the date alone.
QString DateTimeToIso(TDateTime value, bool withTime = true);

// The current date and time, day and time of day, from the platform clock.
TDateTime Now();
TDateTime Date();
TDateTime Time();

}  // namespace plat
