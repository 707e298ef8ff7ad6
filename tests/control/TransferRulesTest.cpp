// The rules of the field transfer and the write-back that stand without ACT!: map lines, the
// ACT! 6 phone rule and the rows of a recurring activity.
#include "control/TransferU.h"

#include "platform/datetime/DateTime.h"

#include <gtest/gtest.h>

using namespace plat;

TEST(TransferRules, MapLines) {
    const struct {
        const char* Line;
        bool Split;
        const char* Act;
        const char* Table;
    } cases[] = {
        {"Contact -> Customer", true, "Contact", "Customer"},
        {"A->B", true, "A", "B"},                      // no letter lost after the arrow
        {"City <- Town", true, "City", "Town"},        // the ACT! field stands on the left
        {"E-mail <- Mail -> x", true, "E-mail <- Mail", "x"},  // a "->" wins over a "<-"
        {"  Phone   ->   Tel  ", true, "Phone", "Tel"},
        {"Contact - Customer", false, "", ""},
        {"", false, "", ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Line);
        QString act, table;
        ASSERT_EQ(SplitMapLine(QString::fromUtf8(c.Line), act, table), c.Split);
        if (c.Split) {
            EXPECT_EQ(act, QLatin1String(c.Act));
            EXPECT_EQ(table, QLatin1String(c.Table));
        }
    }
}

TEST(TransferRules, PhoneRule) {
    const struct {
        const char* Row;
        const char* Act;
    } cases[] = {
        {"617 555 0100", "+617 555 0100"},  // first blank at the 4th character: a country code
        {"6175550100", "+1 6175550100"},
        {"44 20 7946 0000", "+44 20 7946 0000"},  // first blank at the 3rd character
        {"1 617 555", "+1 617 555"},              // ... at the 2nd
        {"0617 555", "+1 0617 555"},              // ... at the 5th
        {"+49 30 1234", "+49 30 1234"},           // a value with "+" stays
        {"", ""},                                 // an empty value stays empty
        {" 617", "+1  617"},                      // a blank first is no country code
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Row);
        EXPECT_EQ(PhoneWithCountryCode(QString::fromUtf8(c.Row), QStringLiteral("1")), QString::fromUtf8(c.Act));
    }
    EXPECT_EQ(PhoneWithCountryCode(QStringLiteral("5550100"), QStringLiteral("49")), "+49 5550100");
}

TEST(TransferRules, RecurrenceRows) {
    const TDateTime monday(EncodeDate(2024, 3, 4).Value + EncodeTime(9, 30, 0, 0).Value);
    const auto days = [&](const QList<TDateTime>& starts) {
        QList<int> offsets;
        for (TDateTime start : starts)
            offsets << qRound(start.Value - monday.Value);
        return offsets;
    };
    const struct {
        const char* Name;
        int Type, Frequency;
        TDateTime Until;
        QList<int> Days;
    } cases[] = {
        {"weekly until the Sunday 13 days on: 14 days, two steps", 2, 1, EncodeDate(2024, 3, 17), {0, 7, 14}},
        {"weekly until the Monday 14 days on", 2, 1, EncodeDate(2024, 3, 18), {0, 7, 14}},
        {"weekly until the Saturday 12 days on: 13 days, one step", 2, 1, EncodeDate(2024, 3, 16), {0, 7}},
        {"daily every other day: 6 days, three steps", 1, 2, EncodeDate(2024, 3, 9), {0, 2, 4, 6}},
        {"monthly: calendar months", 3, 1, EncodeDate(2024, 5, 4), {0, 31, 61}},
        {"monthly by frequency 12: a year apart", 3, 12, EncodeDate(2026, 3, 4), {0, 365, 730}},
        {"monthly by weekday: 30 days", 4, 1, EncodeDate(2024, 4, 3), {0, 30}},
        {"until before the start: the activity itself", 2, 1, EncodeDate(2024, 3, 1), {0}},
        {"frequency 0", 2, 0, EncodeDate(2024, 6, 1), {0}},
        {"unknown type", 7, 1, EncodeDate(2024, 6, 1), {0}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Name);
        EXPECT_EQ(days(OccurrenceStarts({c.Type, c.Frequency, monday, c.Until})), c.Days);
    }
    // The time of day stays with every occurrence.
    for (TDateTime start : OccurrenceStarts({3, 1, monday, EncodeDate(2024, 5, 4)}))
        EXPECT_NEAR(TimeOf(start).Value, EncodeTime(9, 30, 0, 0).Value, 1e-6);
    EXPECT_EQ(OccurrenceStarts({1, 1, monday, EncodeDate(2999, 1, 1)}, 10).size(), 10);
}
