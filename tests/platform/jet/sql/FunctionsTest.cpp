#include "platform/jet/engine/JetSql.h"

#include "platform/datetime/DateTime.h"
#include "platform/timing/Clock.h"
#include "tests/platform/jet/sql/SqlTestDb.h"
#include "tests/support/TempHome.h"

#include <QDateTime>
#include <gtest/gtest.h>

using namespace jetsql;
using jetsqltest::SqlTestDb;

namespace {

class JetFunctions : public ::testing::Test {
protected:
    void SetUp() override { plat::SetTestDateTime(QDateTime(QDate(2024, 3, 5), QTime(14, 7, 9))); }
    void TearDown() override { plat::SetTestDateTime(std::nullopt); }

    // The value of a Jet expression as SQLite shows it.
    QString value(const QString& expression) {
        const QStringList rows = db.Query("SELECT " + expression);
        return rows.isEmpty() ? QString("<no row>") : rows.first();
    }

    testsupport::TempHome home;  // the user's date format: M/d/yyyy
    SqlTestDb db;
};

}  // namespace

TEST_F(JetFunctions, GiveJetResults) {
    const struct {
        const char* expression;
        const char* result;
    } cases[] = {
        // text
        {"Left('abcdef', 3)", "abc"},
        {"Left$('ab', 5)", "ab"},
        {"Mid('abcdef', 2, 3)", "bcd"},
        {"Mid('abcdef', 4)", "def"},
        {"Right('abcdef', 2)", "ef"},
        {"Right('ab', 0)", ""},
        {"Right(Null, 2)", "<null>"},
        {"Len('abc')", "3"},
        {"Len(Null)", "<null>"},
        {"UCase$('äbc')", "ÄBC"},
        {"LCase('ÄBC')", "äbc"},
        {"'[' & Trim('  a  ') & '|' & LTrim('  a  ') & '|' & RTrim('  a  ') & ']'", "[a|a  |  a]"},
        {"InStr('Hello', 'L')", "3"},
        {"InStr(4, 'Hello', 'l')", "4"},
        {"InStr(1, 'Hello', 'L', 0)", "0"},
        {"InStr('Hello', Null)", "<null>"},
        {"Space(3) & '|'", "   |"},
        {"String(3, 'xy')", "xxx"},
        {"String(2, 65)", "AA"},
        {"Replace('aAa', 'a', 'x')", "xxx"},
        {"Replace('aAa', 'a', 'x', 1, -1, 0)", "xAx"},
        {"Replace('abcabc', 'b', '', 3)", "cac"},
        {"Replace('aaa', 'a', 'b', 1, 2)", "bba"},
        {"StrComp('a', 'B')", "-1"},
        {"StrComp('a', 'A')", "0"},
        {"StrComp('a', 'A', 0)", "1"},
        {"'a' & Null & 'b'", "ab"},
        {"'1' + '2'", "12"},
        {"1 + '2'", "3.0"},
        {"Null + 1", "<null>"},
        // Null and choices
        {"Nz(Null, 'd')", "d"},
        {"Nz(Null)", ""},
        {"Nz(5, 0)", "5"},
        {"IIf(1 > 2, 'a', 'b')", "b"},
        {"IIf(Null, 'a', 'b')", "b"},
        {"IsNull(Null)", "-1"},
        {"IsNull(0)", "0"},
        {"True", "-1"},
        {"Off", "0"},
        // the clock
        {"Now()", "2024-03-05 14:07:09"},
        {"Date()", "2024-03-05 00:00:00"},
        {"Time()", "1899-12-30 14:07:09"},
        // dates
        {"Year(#3/5/2024#) & '-' & Month(#3/5/2024#) & '-' & Day(#3/5/2024#)", "2024-3-5"},
        {"Hour(#10:30:15 PM#) & ':' & Minute(#10:30:15 PM#) & ':' & Second(#10:30:15 PM#)", "22:30:15"},
        {"Year('2/1/2020')", "2020"},
        {"Weekday(#3/5/2024#)", "3"},
        {"Weekday(#3/5/2024#, 2)", "2"},
        {"DateAdd('m', 1, #1/31/2024#)", "2024-02-29 00:00:00"},
        {"DateAdd('yyyy', -1, #2/29/2024#)", "2023-02-28 00:00:00"},
        {"DateAdd('q', 1, #11/30/2023#)", "2024-02-29 00:00:00"},
        {"DateAdd('d', 1.5, #12/31/2023#)", "2024-01-02 00:00:00"},
        {"DateAdd('ww', 1, #12/31/2023#)", "2024-01-07 00:00:00"},
        {"DateAdd('h', 25, #12/31/2023 11:00:00 PM#)", "2024-01-02 00:00:00"},
        {"DateAdd('n', 90, #1/1/2024#)", "2024-01-01 01:30:00"},
        {"DateAdd('s', -1, #1/1/2024#)", "2023-12-31 23:59:59"},
        {"DateAdd('d', 1, Null)", "<null>"},
        {"DateDiff('d', #1/31/2024#, #3/1/2024#)", "30"},
        {"DateDiff('m', #1/31/2024#, #2/1/2024#)", "1"},
        {"DateDiff('yyyy', #12/31/2023#, #1/1/2024#)", "1"},
        {"DateDiff('q', #3/31/2024#, #4/1/2024#)", "1"},
        {"DateDiff('w', #3/1/2024#, #3/14/2024#)", "1"},
        {"DateDiff('ww', #3/2/2024#, #3/3/2024#)", "1"},
        {"DateDiff('ww', #3/3/2024#, #3/9/2024#)", "0"},
        {"DateDiff('h', #1/1/2024 10:59:59#, #1/1/2024 11:00:00#)", "1"},
        {"DateDiff('n', #1/1/2024 10:59:59#, #1/1/2024 11:00:00#)", "1"},
        {"DateDiff('s', #1/1/2024 10:59:59#, #1/1/2024 11:00:00#)", "1"},
        {"DateDiff('d', #3/1/2024#, #1/31/2024#)", "-30"},
        {"DateSerial(2024, 14, 1)", "2025-02-01 00:00:00"},
        {"DateSerial(2024, 3, 0)", "2024-02-29 00:00:00"},
        {"DateSerial(24, 1, 1)", "2024-01-01 00:00:00"},
        {"DateValue('1/31/2024 10:00')", "2024-01-31 00:00:00"},
        {"CDate('2024-01-31')", "2024-01-31 00:00:00"},
        {"#1/31/2024# + 1", "2024-02-01 00:00:00"},
        {"#1/31/2024# - #1/1/2024#", "30.0"},
        // numbers
        {"7 / 2", "3.5"},
        {"7 \\ 2", "3"},
        {"7 Mod 3", "1"},
        {"-7 Mod 3", "-1"},
        {"5.5 Mod 2", "0"},
        {"2 ^ 10", "1024.0"},
        {"-2 ^ 2", "-4.0"},
        {"2 ^ -1", "0.5"},
        {"Int(-2.5)", "-3.0"},
        {"Fix(-2.5)", "-2.0"},
        {"Int(7)", "7"},
        {"Abs(-3)", "3"},
        {"Sgn(-0.1)", "-1"},
        {"Round(2.5)", "2.0"},
        {"Round(3.5)", "4.0"},
        {"Round(2.25, 1)", "2.2"},
        {"CStr(12.5)", "12.5"},
        {"CStr(3.0)", "3"},
        {"CLng(2.5)", "2"},
        {"CLng(3.5)", "4"},
        {"CInt('12')", "12"},
        {"CDbl('1.5')", "1.5"},
        {"CBool('True')", "-1"},
        {"CBool(0)", "0"},
        {"CBool(7)", "-1"},
        {"Val('  12 34abc')", "1234.0"},
        {"Val('abc')", "0"},
        {"Val('&H1F')", "31"},
        {"Val('1.5e2x')", "150.0"},
        {"Str(5)", " 5"},
        {"Str(-5)", "-5"},
        // Format
        {"Format(#1/31/2024#, 'yyyy-mm-dd')", "2024-01-31"},
        {"Format(#1/31/2024 10:05:00 PM#, 'mm/dd/yyyy hh:nn AM/PM')", "01/31/2024 10:05 PM"},
        {"Format(#10:05:03#, 'hh:mm:ss')", "10:05:03"},
        {"Format(#1/31/2024#, 'Short Date')", "1/31/2024"},
        {"Format(#1/31/2024#, 'Long Date')", "Wednesday, January 31, 2024"},
        {"Format(#1/31/2024#, 'Medium Date')", "31-Jan-24"},
        {"Format(#1/31/2024 1:05:00 PM#, 'Short Time')", "13:05"},
        {"Format(#1/31/2024#, 'mmm d, yyyy')", "Jan 31, 2024"},
        {"Format(#1/31/2024#, 'dddd \"the\" d')", "Wednesday the 31"},
        {"Format('2024-01-31', 'yyyy')", "2024"},
        {"Format(1234.5, '#,##0.00')", "1,234.50"},
        {"Format(1234.5, '#,##0')", "1,235"},
        {"Format(0.5, '0.00')", "0.50"},
        {"Format(0.5, '#.##')", ".5"},
        {"Format(7, '000')", "007"},
        {"Format(-1234.5, 'Currency')", "($1,234.50)"},
        {"Format(1234.5, 'Standard')", "1,234.50"},
        {"Format(0.123, 'Percent')", "12.30%"},
        {"Format(0, 'Yes/No')", "No"},
        {"Format(-1, 'True/False')", "True"},
        {"Format('abc', '0.00')", "abc"},
        {"Format(12.5)", "12.5"},
        {"Format(Null, '0.00')", "<null>"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(value(c.expression), QString::fromUtf8(c.result)) << c.expression;
}

TEST_F(JetFunctions, RefuseBadArgumentsWithAnError) {
    const char* cases[] = {
        "DateAdd('x', 1, #1/1/2024#)",
        "CLng('abc')",
        "CInt(40000)",
        "1 Mod 0",
        "1 \\ 0",
        "Left('abc', 1) + 1",
        "Year('no date')",
        "'x' Like '[a'",
        "Space(1E12)",
        "DateAdd('yyyy', 9000, #1/1/2024#)",
        "(-8) ^ 0.5",
    };
    for (const char* expression : cases)
        EXPECT_THROW(value(expression), jetsqltest::SqliteError) << expression;
}

TEST_F(JetFunctions, AggregatesFirstAndLast) {
    db.CreateCustomers();
    EXPECT_EQ(db.Query("SELECT CustomerID, First(Qty), Last(Qty), Count(*), Sum(Qty) FROM [Order Details] "
                       "GROUP BY CustomerID ORDER BY CustomerID"),
              (QStringList{"1|3|1|2|4", "2|5|5|1|5", "5|2|2|1|2"}));
}

TEST(JetDates, StoredAsTextToTheSecond) {
    const struct {
        plat::TDateTime value;
        const char* text;
    } cases[] = {
        {plat::EncodeDate(2024, 1, 31), "2024-01-31 00:00:00"},
        {plat::TDateTime(plat::EncodeDate(2024, 1, 31).Value + plat::EncodeTime(13, 5, 9, 600).Value),
         "2024-01-31 13:05:10"},
        {plat::TDateTime(-1.25), "1899-12-29 06:00:00"},
        {plat::TDateTime(-1.0), "1899-12-29 00:00:00"},
        {plat::TDateTime(0.0), "1899-12-30 00:00:00"},
        {plat::EncodeDate(1, 1, 1), "0001-01-01 00:00:00"},
        {plat::TDateTime(plat::EncodeDate(9999, 12, 31).Value + plat::EncodeTime(23, 59, 59, 999).Value),
         "9999-12-31 23:59:59"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(DateToStorage(c.value), c.text);
        plat::TDateTime back;
        ASSERT_TRUE(DateFromStorage(c.text, back)) << c.text;
        EXPECT_EQ(DateToStorage(back), c.text);
    }
    plat::TDateTime value;
    EXPECT_TRUE(DateFromStorage("2024-02-29", value));
    EXPECT_EQ(value, plat::EncodeDate(2024, 2, 29));
    for (const char* bad : {"2023-02-29", "2024-1-5", "2024-01-31 25:00:00", "1/31/2024", "", "2024-01-31x"})
        EXPECT_FALSE(DateFromStorage(bad, value)) << bad;
}
