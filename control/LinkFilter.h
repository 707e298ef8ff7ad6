#pragma once
// The row filter that selects the linked table's rows for the ACT! record in view: one
// equality term per link pair, joined by AND or OR, every value a Jet literal of its own.
#include "platform/datetime/DateText.h"

#include <QList>
#include <QString>

// How a table field compares: as a number, a date or a text.
enum class TLinkKind { Text, Number, Date };

// One link pair with the value the ACT! record holds for it.
struct TLinkTerm {
    QString Field;          // the table field
    QString Value;          // the ACT! value as ACT! delivered it
    TLinkKind Kind = TLinkKind::Text;
    bool JoinOr = false;    // joins the term before it by OR (unused for the first term)
    bool RecordId = false;  // the value is the record's unique id, stored in its encoded form
};

// The filter text: "([F] = value)" terms joined by " AND " or " OR ", without outer
// parentheses. Text values lose their double quotes to apostrophes and are quoted; an empty
// text matches an empty or missing field. A number that does not read as one (and an empty
// one) is -9999; a date is read in the user's date format (empty or unreadable: 1 January
// 1900). The first term of a field whose name holds "uniqueid" compares a GUID value as a GUID.
// A field name holding "[" or "]" raises db::EDatabaseError.
QString BuildLinkFilter(const QList<TLinkTerm>& terms,
                        const plat::TFormatSettings& settings = plat::SystemFormatSettings());
