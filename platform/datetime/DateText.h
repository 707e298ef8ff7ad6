#pragma once
// Dates and times as text in the user's format, kept in the registry store as the system's
// regional settings are: HKEY_CURRENT_USER "\Control Panel\International".

#include "platform/core/Types.h"

#include <QByteArray>
#include <QList>
#include <QString>

namespace plat {

struct TFormatSettings {
    QString ShortDateFormat = QStringLiteral("M/d/yyyy");   // value "sShortDate"
    QString LongTimeFormat = QStringLiteral("h:mm:ss tt");  // value "sTimeFormat"
    QString TimeAMString = QStringLiteral("AM");            // value "s1159"
    QString TimePMString = QStringLiteral("PM");            // value "s2359"
    QString CurrencyString = QStringLiteral("$");           // value "sCurrency"
    // The last year a year of one or two digits may mean: the hundred years up to it are its
    // window (the class library's reading, 1950 to 2049, unless set otherwise).
    int TwoDigitYearMax = 2049;
};

// The user's settings; a value that is missing or not a string means the default, and so
// does an empty date or time format (empty AM/PM texts are kept, as 24-hour users have them).
TFormatSettings SystemFormatSettings();
// Raises ERegistryException when the store cannot be written.
void SetSystemFormatSettings(const TFormatSettings& settings);

// The system's two-digit-year window as the operating system's own readers of dates use it
// (value "1" of "\Control Panel\International\Calendars\TwoDigitYearMax"): its last year,
// 2029 when the value is missing or not a year from 99 to 9999.
int SystemTwoDigitYearMax();

// A currency amount as money is shown: the currency symbol, thousands grouped by ",", two
// decimals, a negative amount in parentheses ("$1,234.50", "($3.00)").
QString FormatCurrency(double amount, const TFormatSettings& settings = SystemFormatSettings());

// Formats with picture letters: d dd (day), ddd dddd (day name), M MM (month), MMM MMMM
// (month name), y (last digit of the year), yy (last two digits), yyyy (year), h hh (12-hour),
// H HH (24-hour), m mm (minute), s ss (second), t tt (first letter or whole of the AM/PM
// text). Text in single quotes is literal ('' is a quote); every other character is literal.
// Raises EConvertError for a value outside the years 1 to 9999.
QString FormatDateTime(const QString& format, TDateTime value,
                       const TFormatSettings& settings = SystemFormatSettings());
QString DateToStr(TDateTime value, const TFormatSettings& settings = SystemFormatSettings());
QString TimeToStr(TDateTime value, const TFormatSettings& settings = SystemFormatSettings());
// The date, a blank and the time; only the date when the time is exactly midnight.
QString DateTimeToStr(TDateTime value, const TFormatSettings& settings = SystemFormatSettings());

// The user's date and time formats read once, for writing the values of a whole table: the
// text DateTimeToStr gives, appended in UTF-8 without a string made for each value.
class TDateTimeText {
public:
    explicit TDateTimeText(const TFormatSettings& settings = SystemFormatSettings());
    // Raises EConvertError as FormatDateTime does.
    void AppendTo(QByteArray& out, TDateTime value) const;

    // One picture field (`Letter` repeated `Run` times) or, with no letter, literal text.
    struct Part {
        char Letter = 0;
        int Run = 0;
        QByteArray Literal;
    };
    using Picture = QList<Part>;
    static Picture Read(const QString& format);
    void Append(QByteArray& out, const Picture& picture, TDateTime value) const;

private:
    Picture date_, time_;
    QByteArray am_, pm_, amFirst_, pmFirst_;
};

// Reading. A date is three numbers separated by "/", "-" or ".", in the order of day, month
// and year in the short date format; a year of one or two digits falls in the window of the
// settings' TwoDigitYearMax. A date
// whose first number has four digits is read as year, month, day ("2020-03-15"). A time is
// hour and minute, optionally second, separated by ":" or "."; an AM/PM text (the user's or
// "AM"/"PM", any case) before or after it makes the hour a 12-hour one. A date and time is
// a date, blanks and a time, or either alone. Blanks around the text are ignored; anything
// else makes the text invalid. The Str* functions raise EConvertError
// ("'<text>' is not a valid date", "... valid time", "... valid date and time").
TDateTime StrToDate(const QString& text, const TFormatSettings& settings = SystemFormatSettings());
TDateTime StrToTime(const QString& text, const TFormatSettings& settings = SystemFormatSettings());
TDateTime StrToDateTime(const QString& text, const TFormatSettings& settings = SystemFormatSettings());
bool TryStrToDate(const QString& text, TDateTime& value, const TFormatSettings& settings = SystemFormatSettings());
bool TryStrToTime(const QString& text, TDateTime& value, const TFormatSettings& settings = SystemFormatSettings());
bool TryStrToDateTime(const QString& text, TDateTime& value,
                      const TFormatSettings& settings = SystemFormatSettings());

}  // namespace plat
