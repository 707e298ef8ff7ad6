#include "platform/datetime/DateTime.h"

#include "platform/core/Exceptions.h"
#include "platform/timing/Clock.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <optional>
#include <time.h>

using namespace plat;

namespace {

struct Moment {
    int y, mo, d, h, mi, s, ms;
    double value;
};

// Before the epoch the day counts down while the time of day still counts up.
const Moment moments[] = {
    {1899, 12, 30, 0, 0, 0, 0, 0.0},
    {1900, 1, 1, 0, 0, 0, 0, 2.0},
    {2020, 3, 5, 18, 0, 0, 0, 43895.75},
    {2020, 3, 5, 0, 0, 0, 1, 43895 + 1.0 / 86400000},
    {1899, 12, 29, 6, 0, 0, 0, -1.25},
    {1800, 1, 1, 12, 0, 0, 0, -36522.5},
    {1, 1, 1, 0, 0, 0, 0, -693593.0},
    {9999, 12, 31, 23, 59, 59, 999, 2958465 + 86399999.0 / 86400000},
};

}  // namespace

TEST(DateTime, EncodesAndDecodes) {
    for (const Moment& m : moments) {
        const TDateTime date = EncodeDate(m.y, m.mo, m.d);
        const TDateTime time = EncodeTime(m.h, m.mi, m.s, m.ms);
        EXPECT_DOUBLE_EQ(date.Value + (date.Value < 0 ? -time.Value : time.Value), m.value) << m.y;
        const TDateTime value(m.value);
        EXPECT_EQ(DateOf(value), date) << m.value;
        EXPECT_DOUBLE_EQ(TimeOf(value).Value, time.Value) << m.value;
        int y, mo, d, h, mi, s, ms;
        DecodeDate(value, y, mo, d);
        DecodeTime(value, h, mi, s, ms);
        EXPECT_EQ(std::vector<int>({y, mo, d, h, mi, s, ms}), std::vector<int>({m.y, m.mo, m.d, m.h, m.mi, m.s, m.ms}))
            << m.value;
    }
}

TEST(DateTime, ValuesAreTakenToTheNearestMillisecond) {
    int y, mo, d, h, mi, s, ms;
    const TDateTime almostMidnight(43896 - 1e-10);
    DecodeDate(almostMidnight, y, mo, d);
    DecodeTime(almostMidnight, h, mi, s, ms);
    EXPECT_EQ(std::vector<int>({y, mo, d, h, mi, s, ms}), std::vector<int>({2020, 3, 6, 0, 0, 0, 0}));
    EXPECT_EQ(DateOf(almostMidnight), TDateTime(43896));
}

TEST(DateTime, RefusesInvalidParts) {
    const int dates[][3] = {{2021, 2, 29}, {2020, 4, 31}, {2020, 13, 1}, {2020, 0, 1}, {0, 1, 1}, {10000, 1, 1}};
    for (const auto& d : dates)
        EXPECT_THROW(EncodeDate(d[0], d[1], d[2]), EConvertError) << d[0] << "-" << d[1] << "-" << d[2];
    const int times[][4] = {{24, 0, 0, 0}, {0, 60, 0, 0}, {0, 0, 60, 0}, {0, 0, 0, 1000}, {-1, 0, 0, 0}};
    for (const auto& t : times)
        EXPECT_THROW(EncodeTime(t[0], t[1], t[2], t[3]), EConvertError) << t[0] << ":" << t[1] << ":" << t[2];
    EXPECT_EQ(EncodeDate(2020, 2, 29), TDateTime(43890));
}

TEST(DateTime, RefusesValuesOutsideTheRange) {
    for (double v : {std::nan(""), std::numeric_limits<double>::infinity(), 2958466.0, -693594.0, 1e300}) {
        int y, m, d;
        EXPECT_THROW(DecodeDate(TDateTime(v), y, m, d), EConvertError) << v;
        EXPECT_FALSE(ToQDateTime(TDateTime(v)).isValid()) << v;
    }
    EXPECT_THROW(FromQDateTime(QDateTime()), EConvertError);
    EXPECT_THROW(FromQDateTime(QDateTime(QDate(10000, 1, 1), QTime(0, 0))), EConvertError);
    EXPECT_THROW(FromQDateTime(QDateTime(QDate(-1, 12, 31), QTime(23, 59))), EConvertError);
    EXPECT_EQ(FromQDateTime(QDateTime(QDate(1, 1, 1), QTime(0, 0))), TDateTime(-693593));
    EXPECT_EQ(FromQDateTime(QDateTime(QDate(9999, 12, 31), QTime(0, 0))), TDateTime(2958465));
}

TEST(DateTime, ConvertsToAndFromQDateTime) {
    for (const Moment& m : moments) {
        const QDateTime qt(QDate(m.y, m.mo, m.d), QTime(m.h, m.mi, m.s, m.ms));
        EXPECT_EQ(ToQDateTime(TDateTime(m.value)), qt) << m.value;
        EXPECT_DOUBLE_EQ(FromQDateTime(qt).Value, m.value) << m.value;
    }
}

TEST(DateTime, NowComesFromThePlatformClock) {
    SetTestDateTime(QDateTime(QDate(2020, 3, 5), QTime(18, 0)));
    EXPECT_EQ(Now(), TDateTime(43895.75));
    EXPECT_EQ(Date(), TDateTime(43895));
    EXPECT_EQ(Time(), TDateTime(0.75));
    SetTestDateTime(std::nullopt);
}

// ISO text is the wall-clock date and time it shows, whatever the time zone: the hour that
// daylight saving skips keeps its value, and a zone written after the time is passed over.
TEST(DateTime, IsoTextIsTheWallClockAndBack) {
    const QByteArray zone = qgetenv("TZ");
    qputenv("TZ", "America/New_York");
    tzset();
    const struct {
        const char* Text;
        double Value;
        const char* Iso;  // DateTimeToIso of the value; the date alone where it is midnight
    } cases[] = {
        {"2024-03-15", EncodeDate(2024, 3, 15).Value, "2024-03-15"},
        {"2024-03-10T02:30:00", EncodeDate(2024, 3, 10).Value + EncodeTime(2, 30, 0, 0).Value, "2024-03-10T02:30:00"},
        {"2024-11-03 01:30", EncodeDate(2024, 11, 3).Value + EncodeTime(1, 30, 0, 0).Value, "2024-11-03T01:30:00"},
        {"2024-03-15T23:59:59.999Z", EncodeDate(2024, 3, 15).Value + EncodeTime(23, 59, 59, 999).Value,
         "2024-03-15T23:59:59"},
        {"2024-03-15T14:30:05+02:00", EncodeDate(2024, 3, 15).Value + EncodeTime(14, 30, 5, 0).Value,
         "2024-03-15T14:30:05"},
        {"1899-12-29T06:00:00", -1.25, "1899-12-29T06:00:00"},
        {"1850-07-04", EncodeDate(1850, 7, 4).Value, "1850-07-04"},
        {"2050-01-19T03:14:08", EncodeDate(2050, 1, 19).Value + EncodeTime(3, 14, 8, 0).Value, "2050-01-19T03:14:08"},
        {"0001-01-01", -693593.0, "0001-01-01"},
        {"9999-12-31T23:59:59", 2958465 + EncodeTime(23, 59, 59, 0).Value, "9999-12-31T23:59:59"},
    };
    for (const auto& c : cases) {
        const std::optional<TDateTime> value = IsoToDateTime(QString::fromLatin1(c.Text));
        ASSERT_TRUE(value) << c.Text;
        EXPECT_DOUBLE_EQ(value->Value, c.Value) << c.Text;
        const bool midnight = TimeOf(*value).Value == 0;
        EXPECT_EQ(DateTimeToIso(*value, !midnight), QString::fromLatin1(c.Iso)) << c.Text;
    }
    EXPECT_EQ(DateTimeToIso(EncodeDate(2024, 3, 15)), "2024-03-15T00:00:00");
    for (const char* text : {"", "2024-02-30", "2024-3-15", "15.03.2024", "2024-03-15T25:00", "2024-03-15X10:00",
                             "0000-01-01", "2024-03-15T10:00:00junk"})
        EXPECT_FALSE(IsoToDateTime(QString::fromLatin1(text))) << text;
    if (zone.isNull())
        qunsetenv("TZ");
    else
        qputenv("TZ", zone);
    tzset();
}
