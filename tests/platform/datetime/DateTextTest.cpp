#include "platform/datetime/DateText.h"

#include "platform/core/Exceptions.h"
#include "platform/datetime/DateTime.h"
#include "platform/registry/Registry.h"
#include "tests/support/TempHome.h"

#include <gtest/gtest.h>

using namespace plat;

namespace {

TDateTime at(int y, int mo, int d, int h = 0, int mi = 0, int s = 0) {
    const TDateTime date = EncodeDate(y, mo, d);
    const TDateTime time = EncodeTime(h, mi, s, 0);
    return TDateTime(date.Value < 0 ? date.Value - time.Value : date.Value + time.Value);
}

std::string show(TDateTime v) {
    return DateTimeToStr(v, TFormatSettings{"yyyy-MM-dd", "HH:mm:ss", "AM", "PM"}).toStdString();
}

class DateText : public ::testing::Test {
protected:
    testsupport::TempHome home;
};

}  // namespace

TEST_F(DateText, RoundTripsInTheDefaultFormat) {
    const struct {
        TDateTime value;
        QString text;
    } cases[] = {
        {at(2020, 3, 5, 13, 5, 9), "3/5/2020 1:05:09 PM"},
        {at(2020, 12, 25), "12/25/2020"},  // midnight: the date alone
        {at(2020, 1, 1, 0, 0, 1), "1/1/2020 12:00:01 AM"},
        {at(2020, 1, 1, 12, 0, 0), "1/1/2020 12:00:00 PM"},
        {at(1899, 12, 29, 6, 0, 0), "12/29/1899 6:00:00 AM"},
        {at(1, 1, 1, 23, 59, 59), "1/1/0001 11:59:59 PM"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(DateTimeToStr(c.value), c.text);
        EXPECT_EQ(StrToDateTime(c.text), c.value) << c.text.toStdString();
        EXPECT_EQ(StrToDate(DateToStr(c.value)), DateOf(c.value)) << c.text.toStdString();
        EXPECT_EQ(StrToTime(TimeToStr(c.value)), TimeOf(c.value)) << c.text.toStdString();
    }
}

TEST_F(DateText, ReadsTheFormatFromTheRegistry) {
    {
        TRegistry reg(HKEY_CURRENT_USER);
        ASSERT_TRUE(reg.OpenKey("\\Control Panel\\International", true));
        reg.WriteString("sShortDate", "dd.MM.yyyy");
        reg.WriteString("s1159", "");
        reg.WriteInteger("s2359", 5);  // not a text: the default
    }
    const TFormatSettings read = SystemFormatSettings();
    EXPECT_EQ(read.ShortDateFormat, "dd.MM.yyyy");
    EXPECT_EQ(read.LongTimeFormat, "h:mm:ss tt");
    EXPECT_EQ(read.TimeAMString, "");
    EXPECT_EQ(read.TimePMString, "PM");

    SetSystemFormatSettings({"dd.MM.yyyy", "HH:mm:ss", "", ""});
    const TDateTime value = at(2020, 3, 5, 13, 5, 9);
    EXPECT_EQ(DateTimeToStr(value), "05.03.2020 13:05:09");
    EXPECT_EQ(TimeToStr(at(2020, 3, 5, 9, 5, 9)), "09:05:09");
    EXPECT_EQ(StrToDateTime("05.03.2020 13:05:09"), value);
    EXPECT_EQ(StrToDate("5/3/2020"), at(2020, 3, 5));  // day first, any separator
    EXPECT_THROW(StrToDate("3/31/2020"), EConvertError);
}

TEST_F(DateText, MoneyReadsAsMoney) {
    const struct {
        double Amount;
        const char* Text;
    } cases[] = {{2325, "$2,325.00"}, {654.5, "$654.50"}, {0, "$0.00"},        {-3, "($3.00)"},
                 {-0.001, "$0.00"},   {1234567.891, "$1,234,567.89"}, {999.995, "$1,000.00"}};
    for (const auto& c : cases)
        EXPECT_EQ(FormatCurrency(c.Amount), c.Text) << c.Amount;
    TFormatSettings euro;
    euro.CurrencyString = QStringLiteral("EUR ");
    SetSystemFormatSettings(euro);
    EXPECT_EQ(FormatCurrency(12.5), "EUR 12.50");
}

TEST_F(DateText, MissingSettingsAreTheDefaults) {
    const TFormatSettings read = SystemFormatSettings();
    EXPECT_EQ(read.ShortDateFormat, "M/d/yyyy");
    EXPECT_EQ(read.LongTimeFormat, "h:mm:ss tt");
    EXPECT_EQ(read.TimeAMString, "AM");
    EXPECT_EQ(read.TimePMString, "PM");
}

TEST(DateTextParse, Dates) {
    const TFormatSettings us;
    const TFormatSettings german{"dd.MM.yyyy", "HH:mm:ss", "", ""};
    const struct {
        const TFormatSettings& settings;
        QString text;
        TDateTime value;
    } cases[] = {
        {us, "3/5/2020", at(2020, 3, 5)},
        {us, "  03-05-2020\t", at(2020, 3, 5)},
        {us, "3.5.20", at(2020, 3, 5)},
        {us, "3/5/49", at(2049, 3, 5)},
        {us, "3/5/50", at(1950, 3, 5)},
        {us, "3/5/0", at(2000, 3, 5)},
        {us, "3/5/999", at(999, 3, 5)},
        {us, "2020-03-15", at(2020, 3, 15)},
        {german, "2020-03-15", at(2020, 3, 15)},
        {german, "15/3/2020", at(2020, 3, 15)},
        {TFormatSettings{"yy/MM/dd"}, "20/03/15", at(2020, 3, 15)},
        {TFormatSettings{"'d' yy/MM/dd"}, "20/03/15", at(2020, 3, 15)},  // quoted letters do not count
        {TFormatSettings{"MMMM yyyy"}, "3/5/2020", at(2020, 3, 5)},      // no day: month first
    };
    for (const auto& c : cases)
        EXPECT_EQ(StrToDate(c.text, c.settings), c.value) << c.text.toStdString() << " gave " << show(StrToDate(c.text, c.settings));
    EXPECT_EQ(StrToDateTime("2020-03-15 13:05", us), at(2020, 3, 15, 13, 5, 0));
    EXPECT_EQ(StrToDateTime("13:05", us), at(1899, 12, 30, 13, 5, 0));
    EXPECT_EQ(StrToDateTime("12/29/1899 6:00 AM", us), TDateTime(-1.25));
}

TEST(DateTextParse, TimesWithAndWithoutAmPm) {
    const TFormatSettings us;
    const TFormatSettings dotted{"M/d/yyyy", "h:mm:ss tt", "a.m.", "p.m."};
    const struct {
        const TFormatSettings& settings;
        QString text;
        int h, mi, s;
    } cases[] = {
        {us, "12:00 AM", 0, 0, 0},
        {us, "12:00 PM", 12, 0, 0},
        {us, "12:30:15 am", 0, 30, 15},
        {us, "1:05 pm", 13, 5, 0},
        {us, "1:05PM", 13, 5, 0},
        {us, "11:59:59 PM", 23, 59, 59},
        {us, "PM 1:05:09", 13, 5, 9},
        {us, "13:05", 13, 5, 0},
        {us, "0:00:00", 0, 0, 0},
        {us, "23.15", 23, 15, 0},
        {dotted, "1:05 p.m.", 13, 5, 0},
        {dotted, "1:05 AM", 1, 5, 0},
    };
    for (const auto& c : cases)
        EXPECT_EQ(StrToTime(c.text, c.settings), EncodeTime(c.h, c.mi, c.s, 0)) << c.text.toStdString();
}

TEST(DateTextParse, InvalidTextsGiveTheirMessage) {
    using Reader = TDateTime (*)(const QString&, const TFormatSettings&);
    using TryReader = bool (*)(const QString&, TDateTime&, const TFormatSettings&);
    const struct {
        Reader read;
        TryReader tryRead;
        QString text;
        QString message;
    } cases[] = {
        {StrToDate, TryStrToDate, "31/31/2020", "'31/31/2020' is not a valid date"},
        {StrToDate, TryStrToDate, "2/30/2020", "'2/30/2020' is not a valid date"},
        {StrToDate, TryStrToDate, "1/2/2020x", "'1/2/2020x' is not a valid date"},
        {StrToDate, TryStrToDate, "1/2", "'1/2' is not a valid date"},
        {StrToDate, TryStrToDate, "1//2020", "'1//2020' is not a valid date"},
        {StrToDate, TryStrToDate, "123/1/2020", "'123/1/2020' is not a valid date"},
        {StrToDate, TryStrToDate, "1/1/12345", "'1/1/12345' is not a valid date"},
        {StrToDate, TryStrToDate, "1/1/0000", "'1/1/0000' is not a valid date"},
        {StrToDate, TryStrToDate, "", "'' is not a valid date"},
        {StrToDate, TryStrToDate, "1/2/2020 13:00", "'1/2/2020 13:00' is not a valid date"},
        {StrToTime, TryStrToTime, "24:00", "'24:00' is not a valid time"},
        {StrToTime, TryStrToTime, "13:00 PM", "'13:00 PM' is not a valid time"},
        {StrToTime, TryStrToTime, "1:60", "'1:60' is not a valid time"},
        {StrToTime, TryStrToTime, "12", "'12' is not a valid time"},
        {StrToTime, TryStrToTime, "1:05 XM", "'1:05 XM' is not a valid time"},
        {StrToTime, TryStrToTime, "1:05:09:10", "'1:05:09:10' is not a valid time"},
        {StrToTime, TryStrToTime, "\xd9\xa1:05", "'\xd9\xa1:05' is not a valid time"},  // not an ASCII digit
        {StrToDateTime, TryStrToDateTime, "1/2/2020 25:00", "'1/2/2020 25:00' is not a valid date and time"},
        {StrToDateTime, TryStrToDateTime, "1/2/202013:00", "'1/2/202013:00' is not a valid date and time"},
        {StrToDateTime, TryStrToDateTime, "1/2/2020 1:00 x", "'1/2/2020 1:00 x' is not a valid date and time"},
        {StrToDateTime, TryStrToDateTime, "'; DROP", "''; DROP' is not a valid date and time"},
    };
    const TFormatSettings us;
    for (const auto& c : cases) {
        try {
            c.read(c.text, us);
            ADD_FAILURE() << "no error for " << c.text.toStdString();
        } catch (const EConvertError& e) {
            EXPECT_EQ(e.Message(), c.message);
        }
        TDateTime untouched(7.0);
        EXPECT_FALSE(c.tryRead(c.text, untouched, us)) << c.text.toStdString();
        EXPECT_EQ(untouched, TDateTime(7.0));
    }
    TDateTime read;
    EXPECT_TRUE(TryStrToDateTime("3/5/2020 6:00 PM", read, us));
    EXPECT_EQ(read, TDateTime(43895.75));
}

TEST(DateTextFormat, Pictures) {
    const TDateTime value = at(2020, 3, 5, 13, 5, 9);  // a Thursday
    const struct {
        QString format, text;
    } cases[] = {
        {"dddd, MMMM d, yyyy", "Thursday, March 5, 2020"},
        {"ddd dd MMM yy", "Thu 05 Mar 20"},
        {"y", "0"},
        {"hh:mm:ss tt", "01:05:09 PM"},
        {"H:m:s t", "13:5:9 P"},
        {"HH.mm", "13.05"},
        {"'d' d 'o''clock' [h]", "d 5 o'clock [1]"},
        {"'unterminated d", "unterminated d"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(FormatDateTime(c.format, value, TFormatSettings()), c.text) << c.format.toStdString();
    EXPECT_EQ(FormatDateTime("yyyy-MM-dd hh tt", at(5, 1, 2), TFormatSettings()), "0005-01-02 12 AM");
    EXPECT_THROW(FormatDateTime("d", TDateTime(1e9), TFormatSettings()), EConvertError);
}
