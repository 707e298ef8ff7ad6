#pragma once
// Rules of the field transfer and the write-back that need no ACT! and no table: map lines,
// the ACT! 6 phone rule, the rows of a recurring ACT! 6 activity and the ACT! 6 fields that
// hold record ids.
#include "platform/core/Types.h"

#include <QList>
#include <QString>

// Map lines are read by the exchange's one reader (SplitMapLine, ReadMapLine).
#include "exchange/MapLines.h"

// A contact phone value as ACT! 6 is given it from a row: a value holding "+" stays, an empty
// value stays empty; a value whose first blank is its 2nd, 3rd or 4th character already
// starts with a country code and only gets "+"; any other gets "+", the country code and a
// blank.
QString PhoneWithCountryCode(const QString& value, const QString& countryCode);

// Dates and times as ACT! 6 reads them whatever the system's settings: "03/07/2027 09:05 AM"
// (ACT6DateTimeText) and "09:05 AM" (ACT6TimeText).
QString ACT6DateTimeText(plat::TDateTime value);
QString ACT6TimeText(plat::TDateTime value);

// A recurring ACT! 6 activity: its recurrence type (1 daily, 2 weekly, 3 monthly, 4 monthly by
// weekday), frequency, first start and until date.
struct TRecurrence {
    int Type = 0;
    int Frequency = 0;
    plat::TDateTime Start{};
    plat::TDateTime Until{};
};

// The start of every occurrence, the first always included. Their number is the days from
// the start's day to the until date's, both counted, divided by the step (1, 7, 30 and 30
// days for types 1 to 4) and by the frequency, plus one: a span of a whole number of steps
// ends with an occurrence one step on. Days step by the step times the frequency for types
// 1, 2 and 4, months by the frequency for type 3 (years for a frequency of 12). A frequency
// below 1 or another type gives the first start alone. At most `limit` starts.
QList<plat::TDateTime> OccurrenceStarts(const TRecurrence& recurrence, int limit = 5000);

// How an ACT! 6 field of an entity that holds a record id is written when ids are translated.
enum class TIdRule {
    None,       // written as it is
    Name,       // the record's name (or numeric code) of a contact or user id
    GroupName,  // the group's name (or numeric code)
    Contact,    // a contact id: field 26 of that record (of the record itself when it is its own id)
    OwnId,      // the record's own id: its numeric code, or its field 26
};
TIdRule IdRuleOf(int entity, int fieldId);

// Only fields that can hold more than an id's 35 characters receive the translation.
constexpr int kTranslatedIdMinSize = 36;
