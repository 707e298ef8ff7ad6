// The Jet functions that translated statements call inside SQLite, and the conversions of
// dates to and from their stored text.
#include "platform/jet/engine/JetSql.h"
#include "platform/jet/engine/Sqlite.h"

#include "platform/datetime/DateText.h"
#include "platform/datetime/DateTime.h"
#include "platform/timing/Clock.h"

#include <QDateTime>
#include <QLocale>
#include <QRegularExpression>
#include <QVariant>
#include <cmath>
#include <optional>
#include <sqlite3.h>

namespace jetsql {
namespace {

// Dates are worked on as QDateTime in UTC, which has no daylight-saving gaps.
QDateTime dateTime(const QDate& date, const QTime& time) { return QDateTime(date, time, Qt::UTC); }

// "YYYY-MM-DD HH:MM:SS", written digit by digit (years outside 0 to 9999 as printf writes them):
// a table loads one per date it holds.
QString storageText(int year, int month, int day, int hour, int minute, int second) {
    // Only years 0 to 9999 fit the four year slots of the template below, so others go through
    // asprintf, where %04d writes year -5 as "-005" and year 10000 as "10000".
    if (year < 0 || year > 9999)
        return QString::asprintf("%04d-%02d-%02d %02d:%02d:%02d", year, month, day, hour, minute, second);
    // The separators are already in place in this template, so only the digit slots are
    // overwritten.
    QString text = QStringLiteral("0000-00-00 00:00:00");
    QChar* out = text.data();
    // put writes value right-aligned into width slots, last digit first, padding with zeros:
    // put(5, 7, 2) writes "07" at offsets 5 and 6.
    const auto put = [&](int at, int value, int width) {
        for (int i = width - 1; i >= 0; --i, value /= 10)
            out[at + i] = QChar(u'0' + value % 10);
    };
    put(0, year, 4);
    put(5, month, 2);
    put(8, day, 2);
    put(11, hour, 2);
    put(14, minute, 2);
    put(17, second, 2);
    return text;
}

// The QDateTime form of storageText, used for computed dates; the time's milliseconds are not
// written.
QString storageText(const QDateTime& t) {
    int year = 0, month = 0, day = 0;
    t.date().getDate(&year, &month, &day);  // one calendar reckoning for the three
    const QTime tm = t.time();
    return storageText(year, month, day, tm.hour(), tm.minute(), tm.second());
}

// Reads "YYYY-MM-DD[( |T)HH:MM[:SS[.digits]]]", the whole text (a last line feed aside, as a
// regular expression's "$" allows it).
bool parseStorage(const QString& text, QDateTime& out) {
    // n leaves out one trailing line feed, so "YYYY-MM-DD\n" reads like "YYYY-MM-DD"; every check
    // below stops at n.
    const qsizetype n = text.endsWith(u'\n') ? text.size() - 1 : text.size();
    qsizetype at = 0;
    // number reads exactly width digits and advances at past them; it fails on a non-digit or on
    // the end of the text, and the caller then gives false.
    const auto number = [&](int width, int& value) {
        value = 0;
        for (int i = 0; i < width; ++i, ++at) {
            if (at >= n || text[at] < u'0' || text[at] > u'9')
                return false;
            value = value * 10 + (text[at].unicode() - u'0');
        }
        return true;
    };
    // skip consumes c only when it is next; the pre-increment yields at least 1 because at starts
    // at 0, so a successful skip is always true.
    const auto skip = [&](char16_t c) { return at < n && text[at] == c && ++at; };
    int y = 0, mo = 0, d = 0, h = 0, mi = 0, s = 0, digit = 0;
    // The date part is required in fixed widths: "YYYY-M-DD" fails because the month needs two
    // digits.
    if (!number(4, y) || !skip(u'-') || !number(2, mo) || !skip(u'-') || !number(2, d))
        return false;
    // Anything after the date must be a blank or "T" followed by HH:MM; the time parts not read
    // stay 0, so a date alone means midnight.
    if (at < n && (!(skip(u' ') || skip(u'T')) || !number(2, h) || !skip(u':') || !number(2, mi)))
        return false;
    // Seconds are optional, but text after the minutes must start with ":" and two digits.
    if (at < n && (!skip(u':') || !number(2, s)))
        return false;
    // A fraction of a second needs its dot and at least one digit.
    if (at < n && (!skip(u'.') || !number(1, digit)))
        return false;
    // The other fraction digits are consumed and dropped, so the value keeps whole seconds only.
    while (at < n && number(1, digit)) {
    }
    // Out-of-range fields give invalid objects, which the check below refuses: month 13 or hour 24
    // makes the parse fail.
    const QDate date(y, mo, d);
    const QTime time(h, mi, s);
    // at < n refuses trailing text; the year check keeps the result within the years the storage
    // form allows.
    if (at < n || !date.isValid() || date.year() < 1 || !time.isValid())
        return false;
    // Built in UTC, like every date in this file.
    out = dateTime(date, time);
    return true;
}

// The value to the second; raises EConvertError outside the years 1 to 9999.
QDateTime fromTDateTime(plat::TDateTime value) {
    // The value is split into calendar parts; milliseconds are used only to round.
    int y, mo, d, h, mi, s, ms;
    plat::DecodeDate(value, y, mo, d);
    plat::DecodeTime(value, h, mi, s, ms);
    const QDateTime t = dateTime(QDate(y, mo, d), QTime(h, mi, s));
    // 500 ms or more rounds up one second, carrying through minutes, hours and the day:
    // 23:59:59.600 becomes 00:00:00 of the next day.
    const QDateTime rounded = ms >= 500 ? t.addSecs(1) : t;
    // A round-up that would move past year 9999 is dropped, and the value keeps its truncated
    // second.
    return rounded.date().year() <= 9999 ? rounded : t;
}

// ---- values -------------------------------------------------------------------------------

const QLocale& english() {
    // One English (United States) locale, built once, gives month and day names and the named-date
    // forms independent of the user's locale.
    static const QLocale locale(QLocale::English, QLocale::UnitedStates);
    return locale;
}

// Function arguments and results: null (an invalid QVariant), qlonglong, double, QString
// or QByteArray.
using Value = QVariant;

// Thrown for operands of a kind the function cannot use, for example text that is neither a number
// nor a date.
[[noreturn]] void mismatch() { throw plat::Exception(QStringLiteral("Data type mismatch in criteria expression.")); }
// Thrown for arguments out of range, unknown intervals and results outside the years 1 to 9999.
[[noreturn]] void invalidCall() { throw plat::Exception(QStringLiteral("Invalid procedure call or argument.")); }

// Longer texts are refused rather than built (Space(1E9), a Replace that multiplies).
constexpr qint64 MaxText = 100'000'000;
// The length is checked before the text is built, so an oversized result throws "Out of string
// space." instead of allocating.
void requireLength(qint64 length) {
    if (length > MaxText)
        throw plat::Exception(QStringLiteral("Out of string space."));
}

// Null is the invalid QVariant, which fromSqlite gives for SQL NULL.
bool isNull(const Value& v) { return !v.isValid(); }
bool isText(const Value& v) { return v.typeId() == QMetaType::QString; }
bool isInteger(const Value& v) { return v.typeId() == QMetaType::LongLong; }

// Yes/No as stored: -1 for True, 0 for False.
Value boolean(bool b) { return qlonglong(b ? -1 : 0); }

// Numbers as Jet shows them: integers without a fraction, others with up to 15 digits.
QString numberText(double d) {
    // A whole value below 1e15 prints without fraction (3.0 gives "3"); others use 15 significant
    // digits, upper-cased so 1e20 gives "1E+20".
    if (std::nearbyint(d) == d && std::fabs(d) < 1e15)
        return QString::number(static_cast<qint64>(d));
    return QString::number(d, 'g', 15).toUpper();
}

// Blobs are read as UTF-8; text and anything else use QVariant's own text.
QString textOf(const Value& v) {
    switch (v.typeId()) {
        case QMetaType::LongLong: return QString::number(v.toLongLong());
        case QMetaType::Double: return numberText(v.toDouble());
        case QMetaType::QByteArray: return QString::fromUtf8(v.toByteArray());
        default: return v.toString();
    }
}

// Only text in the storage form counts as a date; a number never does here.
bool isStorageDate(const Value& v, QDateTime& t) { return isText(v) && parseStorage(v.toString(), t); }

// A value as CStr and "&" write it: a date in the regional short date form (with the time
// when it has one), numbers as Jet shows them.
QString displayText(const Value& v) {
    // Stored dates print in the regional form through DateTimeToStr; everything else prints as
    // textOf writes it.
    QDateTime t;
    if (isStorageDate(v, t))
        return plat::DateTimeToStr(plat::FromQDateTime(t));
    return textOf(v);
}

// Date texts beyond the regional numeric form: month names ("July 4, 1996", "4-Jul-96",
// "4 July 1996"), each optionally followed by a time.
bool readNamedDate(const QString& text, plat::TDateTime& value) {
    // Each date form is tried with each time suffix in order, and the first pair that parses wins.
    static const char* const dates[] = {"MMMM d, yyyy", "MMM d, yyyy", "MMMM d yyyy", "MMM d yyyy",
                                        "d MMMM yyyy",  "d MMM yyyy",  "d-MMM-yyyy",  "d-MMM-yy",
                                        "MMMM d, yy",   "MMM d, yy",   "dddd, MMMM d, yyyy"};
    // The empty suffix comes first, so a date with no time is tried before the forms with a time;
    // "AP" reads both AM and PM.
    static const char* const times[] = {"", " h:mm:ss AP", " h:mm AP", " H:mm:ss", " H:mm"};
    // simplified collapses runs of blanks and trims the ends, so extra spaces between the parts
    // still match.
    const QString simplified = text.simplified();
    for (const char* date : dates)
        for (const char* time : times) {
            // The English locale reads the month and day names whatever the user's locale is.
            QDateTime t = english().toDateTime(simplified, QString::fromLatin1(date) + QString::fromLatin1(time));
            if (!t.isValid())
                continue;
            // Two-digit years as the regional window reads them (1930 to 2029).
            if (QString::fromLatin1(date).endsWith(QLatin1String(" yy")) ||
                QString::fromLatin1(date).endsWith(QLatin1String("-yy"))) {
                // Two-digit years are remapped to the window named above: 29 gives 2029 and 30
                // gives 1930.
                const int year = t.date().year() % 100;
                t.setDate(QDate(year < 30 ? 2000 + year : 1900 + year, t.date().month(), t.date().day()));
            }
            // The parsed value is rebuilt in UTC so it follows the same reckoning as stored dates.
            value = plat::FromQDateTime(dateTime(t.date(), t.time()));
            return true;
        }
    return false;
}

// A number: numbers as they are, text holding a number, a stored date as its day count.
std::optional<double> numberOf(const Value& v) {
    // Null, blobs and any other type give nullopt, which number turns into a type mismatch.
    switch (v.typeId()) {
        case QMetaType::LongLong: return static_cast<double>(v.toLongLong());
        case QMetaType::Double: return v.toDouble();
        case QMetaType::QString: {
            bool ok = false;
            const double d = v.toString().trimmed().toDouble(&ok);
            if (ok && std::isfinite(d))
                return d;
            QDateTime t;
            // Date text becomes its TDateTime day count, so a stored date can be used as a number.
            if (isStorageDate(v, t))
                return plat::FromQDateTime(t).Value;
            return std::nullopt;
        }
        default: return std::nullopt;
    }
}

// Null also throws here, so callers test for Null before calling number.
double number(const Value& v) {
    const auto n = numberOf(v);
    if (!n)
        mismatch();
    return *n;
}

// A whole number, rounded half to even as Jet's conversions round.
qint64 whole(const Value& v, double low = -9.2e18, double high = 9.2e18) {
    // nearbyint in the default rounding mode rounds half to even: 2.5 gives 2, 3.5 gives 4. The
    // negated range test also refuses NaN.
    const double d = std::nearbyint(number(v));
    if (!(d >= low && d <= high))
        throw plat::Exception(QStringLiteral("Overflow"));
    return static_cast<qint64>(d);
}

// A date: stored date text, text in the user's date format, or a day count.
QDateTime dateOf(const Value& v) {
    // Stored date text is taken first, with no conversion.
    QDateTime t;
    if (isStorageDate(v, t))
        return t;
    plat::TDateTime value;
    // Other text is read in the user's date format, then in the named forms of readNamedDate; if
    // neither reads it, a type mismatch.
    if (isText(v)) {
        if (!plat::TryStrToDateTime(v.toString().trimmed(), value) && !readNamedDate(v.toString(), value))
            mismatch();
    } else if (isInteger(v) || v.typeId() == QMetaType::Double) {
        value = plat::TDateTime(v.toDouble());
    } else {
        mismatch();
    }
    // fromTDateTime's EConvertError for years outside 1 to 9999 becomes a type mismatch.
    try {
        return fromTDateTime(value);
    } catch (const plat::EConvertError&) {
        mismatch();
    }
}

// Every date a function returns passes here, so a result outside the years 1 to 9999 is an invalid
// call rather than stored text.
Value dateResult(const QDateTime& t) {
    if (!t.isValid() || t.date().year() < 1 || t.date().year() > 9999)
        invalidCall();
    return storageText(t);
}

// Text compares without regard to case unless the compare argument is 0 (binary).
Qt::CaseSensitivity comparison(const QVariantList& args, int index) {
    // An omitted or Null compare argument means case-insensitive; only 0 means binary.
    // StrComp("a", "A", 0) compares by code and gives 1.
    return args.size() > index && !isNull(args[index]) && whole(args[index]) == 0 ? Qt::CaseSensitive
                                                                                  : Qt::CaseInsensitive;
}

// ---- text ---------------------------------------------------------------------------------

Value jetRight(const QVariantList& a) {
    // Null text or length gives Null.
    if (isNull(a[0]) || isNull(a[1]))
        return {};
    const qint64 n = whole(a[1]);
    if (n < 0)
        invalidCall();
    // A length beyond the text returns the whole text.
    return textOf(a[0]).right(n);
}

// Null stays Null; numbers are upper-cased as their text.
Value jetUCase(const QVariantList& a) { return isNull(a[0]) ? Value() : Value(textOf(a[0]).toUpper()); }
Value jetLCase(const QVariantList& a) { return isNull(a[0]) ? Value() : Value(textOf(a[0]).toLower()); }

// InStr([start,] text, sought[, compare])
Value jetInStr(const QVariantList& a) {
    // With three or more arguments the first is the start, so the text and sought value shift by
    // one; the compare argument exists only in the four-argument form.
    const int first = a.size() >= 3 ? 1 : 0;
    // Null in the text, sought value or start gives Null.
    if (isNull(a[first]) || isNull(a[first + 1]) || (first && isNull(a[0])))
        return {};
    // The start is 1-based; below 1 is an invalid call.
    const qint64 start = first ? whole(a[0]) : 1;
    if (start < 1)
        invalidCall();
    const QString text = textOf(a[first]);
    const QString sought = textOf(a[first + 1]);
    // A start past the end gives 0 even for an empty sought text: InStr(5, "abc", "") is 0 while
    // InStr(2, "abc", "") is 2.
    if (start > text.size())
        return qlonglong(0);
    if (sought.isEmpty())
        return qlonglong(start);
    // indexOf is 0-based and gives -1 on no match, so adding 1 gives the 1-based position or 0:
    // InStr("abcabc", "c") is 3.
    return qlonglong(text.indexOf(sought, start - 1, comparison(a, 3)) + 1);
}

Value jetSpace(const QVariantList& a) {
    if (isNull(a[0]))
        return {};
    // The count is rounded half to even; negative counts are invalid calls.
    const qint64 n = whole(a[0]);
    if (n < 0)
        invalidCall();
    requireLength(n);
    return QString(n, ' ');
}

// String(count, character or character code)
Value jetString(const QVariantList& a) {
    if (isNull(a[0]) || isNull(a[1]))
        return {};
    const qint64 n = whole(a[0]);
    if (n < 0)
        invalidCall();
    // Text gives its first character (empty text is an invalid call); a number keeps only its low
    // eight bits, so 321 gives the character of 65, "A".
    QChar c;
    if (isText(a[1])) {
        if (a[1].toString().isEmpty())
            invalidCall();
        c = a[1].toString()[0];
    } else {
        c = QChar(static_cast<char16_t>(whole(a[1]) & 0xFF));
    }
    requireLength(n);
    return QString(n, c);
}

// Replace(text, find, replacement[, start[, count[, compare]]]): the text from start on.
Value jetReplace(const QVariantList& a) {
    // Null in any of the first five arguments gives Null; a Null sixth (compare) argument falls
    // back to case-insensitive in comparison.
    for (int i = 0; i < a.size() && i < 5; ++i) {
        if (isNull(a[i]))
            return {};
    }
    // Defaults are start 1 and count -1, which replaces every match.
    const qint64 start = a.size() > 3 ? whole(a[3]) : 1;
    const qint64 count = a.size() > 4 ? whole(a[4]) : -1;
    if (start < 1 || count < -1)
        invalidCall();
    // The result starts at the start position: Replace("abcabc", "a", "x", 3) cuts to "cabc" and
    // gives "cxbc".
    const QString text = textOf(a[0]).mid(start - 1);
    const QString find = textOf(a[1]);
    const QString with = textOf(a[2]);
    // An empty find text or a count of 0 returns the cut text without replacing.
    if (find.isEmpty() || count == 0)
        return text;
    const Qt::CaseSensitivity cs = comparison(a, 5);
    QString out;
    qsizetype from = 0;
    qint64 done = 0;
    // Each pass copies the gap before the match and then the replacement; from moves past the
    // match, so matches never overlap. The loop stops at count replacements or when no match
    // remains.
    for (qsizetype at; (count < 0 || done < count) && (at = text.indexOf(find, from, cs)) >= 0; ++done) {
        // The length is checked before each append, so a replacement that multiplies the text
        // stops before allocating.
        requireLength(out.size() + (at - from) + with.size());
        out += QStringView(text).mid(from, at - from);
        out += with;
        from = at + find.size();
    }
    // The text after the last match is appended after the same length check.
    requireLength(out.size() + text.size() - from);
    out += QStringView(text).mid(from);
    return out;
}

Value jetStrComp(const QVariantList& a) {
    if (isNull(a[0]) || isNull(a[1]))
        return {};
    // QString::compare gives any sign and size; it is folded to -1, 0 or 1.
    const int c = textOf(a[0]).compare(textOf(a[1]), comparison(a, 2));
    return qlonglong(c < 0 ? -1 : c > 0 ? 1 : 0);
}

// ---- dates --------------------------------------------------------------------------------

QDateTime now() {
    // Takes the clock's date and time, drops milliseconds, and copies the fields into a UTC
    // QDateTime without conversion, matching how stored dates are read.
    const QDateTime local = plat::CurrentDateTime();
    const QTime t = local.time();
    return dateTime(local.date(), QTime(t.hour(), t.minute(), t.second()));
}

Value jetNow(const QVariantList&) { return storageText(now()); }
// Date is today's date at midnight.
Value jetDate(const QVariantList&) { return storageText(dateTime(now().date(), QTime(0, 0))); }
// Time is the current time of day on day 0.
Value jetTime(const QVariantList&) { return storageText(dateTime(QDate(1899, 12, 30), now().time())); }

// One Null-checking wrapper per part; the part function is chosen at compile time.
template <int (*part)(const QDateTime&)>
Value datePart(const QVariantList& a) {
    return isNull(a[0]) ? Value() : Value(qlonglong(part(dateOf(a[0]))));
}
// The part functions; each takes the date already read by dateOf.
int yearOf(const QDateTime& t) { return t.date().year(); }
int monthOf(const QDateTime& t) { return t.date().month(); }
int dayOf(const QDateTime& t) { return t.date().day(); }
int hourOf(const QDateTime& t) { return t.time().hour(); }
int minuteOf(const QDateTime& t) { return t.time().minute(); }
int secondOf(const QDateTime& t) { return t.time().second(); }

// The first day of the week (1 = Sunday ... 7 = Saturday; 0 means Sunday).
int firstDayOfWeek(const QVariantList& a, int index) {
    // An omitted or Null argument means 1 (Sunday); 0 is also taken as Sunday; values outside 0 to
    // 7 are invalid calls.
    const qint64 first = a.size() > index && !isNull(a[index]) ? whole(a[index]) : 1;
    if (first < 0 || first > 7)
        invalidCall();
    return first == 0 ? 1 : static_cast<int>(first);
}

// The day of the week counted from the first day of the week (1 ... 7).
int weekdayOf(const QDate& d, int first) { return (d.dayOfWeek() % 7 + 1 - first + 7) % 7 + 1; }

// weekdayOf maps Qt's Monday=1 to Sunday=7 onto Sunday=1, then counts from the first day: Monday
// with first day 2 gives (2 - 2 + 7) % 7 + 1 = 1.
Value jetWeekday(const QVariantList& a) {
    if (isNull(a[0]))
        return {};
    return qlonglong(weekdayOf(dateOf(a[0]).date(), firstDayOfWeek(a, 1)));
}

// DateAdd(interval, number, date)
Value jetDateAdd(const QVariantList& a) {
    // Null interval, number or date gives Null.
    if (isNull(a[0]) || isNull(a[1]) || isNull(a[2]))
        return {};
    // Intervals ignore case: "YYYY" and "yyyy" are the same.
    const QString interval = textOf(a[0]).toLower();
    const qint64 n = whole(a[1]);
    const QDateTime t = dateOf(a[2]);
    // No date lies more than 10,000 years (120,000 months, 3,652,059 days) from another.
    const std::pair<const char*, qint64> months[] = {{"yyyy", 12}, {"q", 3}, {"m", 1}};
    // "yyyy", "q" and "m" add months; addMonths moves a day that does not exist in the target
    // month back to that month's last day.
    for (const auto& [name, size] : months) {
        if (interval != name)
            continue;
        // The bound is 120,000 months in units of this interval, so years are limited to 10,000
        // and quarters to 40,000.
        if (std::llabs(n) > 120000 / size)
            invalidCall();
        return dateResult(t.addMonths(static_cast<int>(n * size)));
    }
    // "y", "d" and "w" each add days; "ww" adds weeks.
    const std::pair<const char*, qint64> seconds[] = {{"y", 86400}, {"d", 86400}, {"w", 86400}, {"ww", 7 * 86400},
                                                      {"h", 3600},  {"n", 60},    {"s", 1}};
    for (const auto& [name, size] : seconds) {
        if (interval != name)
            continue;
        // The bound is 3,652,059 days in units of this interval: hours are limited to 3,652,059 ×
        // 24.
        if (std::llabs(n) > 3652059LL * 86400 / size)
            invalidCall();
        return dateResult(t.addSecs(n * size));
    }
    // An interval that matches neither table is an invalid call.
    invalidCall();
}

// DateDiff(interval, date1, date2[, first day of week]): the interval boundaries crossed.
Value jetDateDiff(const QVariantList& a) {
    if (isNull(a[0]) || isNull(a[1]) || isNull(a[2]))
        return {};
    const QString interval = textOf(a[0]).toLower();
    const QDateTime t1 = dateOf(a[1]);
    const QDateTime t2 = dateOf(a[2]);
    const QDate d1 = t1.date();
    const QDate d2 = t2.date();
    // hours counts whole hours from the Julian day, ignoring minutes and seconds, so 10:59 to
    // 11:00 crosses one boundary and gives 1.
    auto hours = [](const QDateTime& t) { return t.date().toJulianDay() * 24 + t.time().hour(); };
    qint64 result = 0;
    if (interval == "yyyy") {
        // Only the year numbers count: the last day of one year to the first day of the next gives
        // 1.
        result = d2.year() - d1.year();
    } else if (interval == "q") {
        // Each date becomes a running quarter number, year × 4 + quarter - 1, and the difference
        // is taken.
        result = (d2.year() * 4 + (d2.month() - 1) / 3) - (d1.year() * 4 + (d1.month() - 1) / 3);
    } else if (interval == "m") {
        result = (d2.year() * 12 + d2.month()) - (d1.year() * 12 + d1.month());
    } else if (interval == "y" || interval == "d") {
        // daysTo works on dates, so the time of day is ignored.
        result = d1.daysTo(d2);
    } else if (interval == "w") {
        // Integer division truncates toward zero: 13 days gives 1, -13 gives -1.
        result = d1.daysTo(d2) / 7;
    } else if (interval == "ww") {
        // Both dates move back to the start of their week, so the difference is an exact multiple
        // of 7 and counts the week starts crossed.
        const int first = firstDayOfWeek(a, 3);
        const QDate w1 = d1.addDays(1 - weekdayOf(d1, first));
        const QDate w2 = d2.addDays(1 - weekdayOf(d2, first));
        result = w1.daysTo(w2) / 7;
    } else if (interval == "h") {
        result = hours(t2) - hours(t1);
    } else if (interval == "n") {
        // Minutes count from the same whole-hour base, ignoring seconds.
        result = (hours(t2) * 60 + t2.time().minute()) - (hours(t1) * 60 + t1.time().minute());
    } else if (interval == "s") {
        // secsTo gives the exact seconds between the two values.
        result = t1.secsTo(t2);
    } else {
        invalidCall();
    }
    return qlonglong(result);
}

// DateSerial(year, month, day): months and days beyond their range carry over.
Value jetDateSerial(const QVariantList& a) {
    if (isNull(a[0]) || isNull(a[1]) || isNull(a[2]))
        return {};
    // Years 0 to 29 become 2000 to 2029 and 30 to 99 become 1930 to 1999; the bounds keep later
    // arithmetic within int.
    qint64 year = whole(a[0], -1e6, 1e6);
    if (year >= 0 && year < 30)
        year += 2000;
    else if (year >= 30 && year < 100)
        year += 1900;
    const qint64 month = whole(a[1], -1e6, 1e6);
    const qint64 day = whole(a[2], -1e7, 1e7);
    // The year is checked before month and day carry, which can still move the result; dateResult
    // checks it again.
    if (year < 1 || year > 9999)
        invalidCall();
    // Counting from January 1 makes carries work: month 13 gives January of the next year, and day
    // 0 gives the last day of the month before.
    const QDate date = QDate(static_cast<int>(year), 1, 1).addMonths(static_cast<int>(month - 1)).addDays(day - 1);
    return dateResult(dateTime(date, QTime(0, 0)));
}

Value jetDateValue(const QVariantList& a) {
    // DateValue keeps only the date, at midnight.
    return isNull(a[0]) ? Value() : dateResult(dateTime(dateOf(a[0]).date(), QTime(0, 0)));
}

// CDate keeps date and time, rounded to the second by dateOf.
Value jetCDate(const QVariantList& a) { return isNull(a[0]) ? Value() : dateResult(dateOf(a[0])); }

// TimeValue: the time of day alone, on day 0 (December 30, 1899).
Value jetTimeValue(const QVariantList& a) {
    // The date is replaced with day 0 and only the time kept.
    return isNull(a[0]) ? Value() : dateResult(dateTime(QDate(1899, 12, 30), dateOf(a[0]).time()));
}

// TimeSerial(hour, minute, second): values beyond their range carry over into the day.
Value jetTimeSerial(const QVariantList& a) {
    if (isNull(a[0]) || isNull(a[1]) || isNull(a[2]))
        return {};
    // All three are summed as seconds and added to midnight of day 0: (1, 90, 0) gives 9,000
    // seconds, 02:30:00; (0, 0, -1) gives 23:59:59 on the day before.
    const qint64 seconds = whole(a[0], -1e7, 1e7) * 3600 + whole(a[1], -1e8, 1e8) * 60 + whole(a[2], -1e9, 1e9);
    return dateResult(dateTime(QDate(1899, 12, 30), QTime(0, 0)).addSecs(seconds));
}

// The week of the year (DatePart "ww"): firstWeek 1 counts the week of January 1 as the
// first, 2 the first week with four days of the year, 3 the first whole week.
int weekOfYear(const QDate& d, int firstDay, int firstWeek) {
    // weekStart moves a date back to the first day of its week.
    const auto weekStart = [&](const QDate& day) { return day.addDays(1 - weekdayOf(day, firstDay)); };
    // Rule 2 takes January 1's week when at least four of its days (8 - weekday) fall in the new
    // year, otherwise the next week; rule 3 takes January 1 only when it is itself a first day.
    const auto firstWeekStart = [&](int year) {
        const QDate jan1(year, 1, 1);
        const int weekday = weekdayOf(jan1, firstDay);
        if (firstWeek == 2)
            return 8 - weekday >= 4 ? weekStart(jan1) : weekStart(jan1).addDays(7);
        if (firstWeek == 3)
            return weekday == 1 ? jan1 : weekStart(jan1).addDays(7);
        return weekStart(jan1);
    };
    QDate start = firstWeekStart(d.year());
    // A date before its year's first week is counted from the previous year's first week.
    if (weekStart(d) < start)
        start = firstWeekStart(d.year() - 1);
    // Week starts are whole multiples of 7 days apart, so the division is exact; the first week is
    // 1.
    return static_cast<int>(start.daysTo(weekStart(d)) / 7) + 1;
}

// DatePart(interval, date[, first day of week[, first week of year]])
Value jetDatePart(const QVariantList& a) {
    // Null interval or date gives Null.
    if (isNull(a[0]) || isNull(a[1]))
        return {};
    const QString interval = textOf(a[0]).toLower();
    const QDateTime t = dateOf(a[1]);
    const QDate d = t.date();
    const int firstDay = firstDayOfWeek(a, 2);
    // First week of year defaults to 1; 0 is read as 1 when "ww" uses it; values outside 0 to 3
    // are invalid calls even for other intervals.
    const qint64 firstWeek = a.size() > 3 && !isNull(a[3]) ? whole(a[3]) : 1;
    if (firstWeek < 0 || firstWeek > 3)
        invalidCall();
    int part = 0;
    // "y" is the day of the year and "w" the weekday counted from firstDay; an unknown interval is
    // an invalid call.
    if (interval == "yyyy")
        part = d.year();
    else if (interval == "q")
        part = (d.month() - 1) / 3 + 1;
    else if (interval == "m")
        part = d.month();
    else if (interval == "y")
        part = d.dayOfYear();
    else if (interval == "d")
        part = d.day();
    else if (interval == "w")
        part = weekdayOf(d, firstDay);
    else if (interval == "ww")
        part = weekOfYear(d, firstDay, firstWeek == 0 ? 1 : static_cast<int>(firstWeek));
    else if (interval == "h")
        part = t.time().hour();
    else if (interval == "n")
        part = t.time().minute();
    else if (interval == "s")
        part = t.time().second();
    else
        invalidCall();
    return qlonglong(part);
}

// MonthName(month[, abbreviate])
Value jetMonthName(const QVariantList& a) {
    // Null month gives Null; months outside 1 to 12 after rounding are invalid calls.
    if (isNull(a[0]))
        return {};
    const qint64 month = whole(a[0]);
    if (month < 1 || month > 12)
        invalidCall();
    // Any nonzero abbreviate value gives the short name, so True (-1) does.
    const bool shortName = a.size() > 1 && !isNull(a[1]) && number(a[1]) != 0;
    return english().monthName(static_cast<int>(month), shortName ? QLocale::ShortFormat : QLocale::LongFormat);
}

// WeekdayName(weekday[, abbreviate[, first day of week]]): weekday counted from the first day.
Value jetWeekdayName(const QVariantList& a) {
    if (isNull(a[0]))
        return {};
    const qint64 weekday = whole(a[0]);
    if (weekday < 1 || weekday > 7)
        invalidCall();
    const bool shortName = a.size() > 1 && !isNull(a[1]) && number(a[1]) != 0;
    // Turns the weekday counted from the first day into a Sunday-based one: weekday 1 with first
    // day 2 (Monday) gives (0 + 1) % 7 + 1 = 2.
    const int sundayBased = static_cast<int>((weekday - 1 + firstDayOfWeek(a, 2) - 1) % 7) + 1;  // 1 = Sunday
    // QLocale numbers days from Monday=1 to Sunday=7, so Sunday (1) becomes 7 and the rest move
    // down one.
    return english().dayName(sundayBased == 1 ? 7 : sundayBased - 1,
                             shortName ? QLocale::ShortFormat : QLocale::LongFormat);
}

// ---- numbers ------------------------------------------------------------------------------

// A result of the type of the argument: integers stay integers.
Value sameKind(const Value& arg, double d) {
    // An integer argument keeps an integer result while it fits qlonglong; otherwise the double is
    // returned.
    if (isInteger(arg) && std::fabs(d) < 9.2e18)
        return qlonglong(d);
    return d;
}

// Int floors and Fix truncates: -2.5 gives -3 and -2 respectively.
Value jetInt(const QVariantList& a) { return isNull(a[0]) ? Value() : sameKind(a[0], std::floor(number(a[0]))); }
Value jetFix(const QVariantList& a) { return isNull(a[0]) ? Value() : sameKind(a[0], std::trunc(number(a[0]))); }

// Null gives Null; the result is -1, 0 or 1.
Value jetSgn(const QVariantList& a) {
    if (isNull(a[0]))
        return {};
    const double d = number(a[0]);
    return qlonglong(d < 0 ? -1 : d > 0 ? 1 : 0);
}

// Round(number[, decimals]), half to even.
Value jetRound(const QVariantList& a) {
    // A Null value or Null decimals gives Null.
    if (isNull(a[0]) || (a.size() > 1 && isNull(a[1])))
        return {};
    const qint64 decimals = a.size() > 1 ? whole(a[1]) : 0;
    // Decimals outside 0 to 15 after rounding are invalid calls.
    if (decimals < 0 || decimals > 15)
        invalidCall();
    const double scale = std::pow(10.0, static_cast<double>(decimals));
    // The value is scaled and rounded half to even: Round(2.5) gives 2 and Round(0.125, 2) gives
    // 0.12.
    return sameKind(a[0], std::nearbyint(number(a[0]) * scale) / scale);
}

// CStr writes a stored date in the regional form, not as stored text.
Value jetCStr(const QVariantList& a) { return isNull(a[0]) ? Value() : Value(displayText(a[0])); }

// "&": Null only when every operand is Null.
Value jetConcat(const QVariantList& a) {
    // Null operands are skipped: "a" & Null gives "a"; if all are Null, the result is Null.
    QString out;
    bool any = false;
    for (const Value& v : a) {
        if (isNull(v))
            continue;
        any = true;
        const QString text = displayText(v);
        requireLength(out.size() + text.size());
        out += text;
    }
    return any ? Value(out) : Value();
}

// CCur: rounded half to even to four decimal places, as Currency keeps it.
Value jetCCur(const QVariantList& a) {
    // Null gives Null; the negated bound also refuses NaN.
    if (isNull(a[0]))
        return {};
    const double d = number(a[0]);
    if (!(std::fabs(d) < 922337203685477.0))
        throw plat::Exception(QStringLiteral("Overflow"));
    // A product within 1e-6 of a whole number takes that number; otherwise nearbyint rounds half
    // to even, so 12344.5 gives 12344 and 12345.5 gives 12346.
    const double scaled = d * 10000.0;
    // A product a hair off a whole number (0.1 * 10000) is that number.
    const double nearest = std::round(scaled);
    const double ten = std::fabs(scaled - nearest) < 1e-6 ? nearest : std::nearbyint(scaled);
    return ten / 10000.0;
}

// Rounded half to even, then Overflow outside 0 to 255.
Value jetCByte(const QVariantList& a) { return isNull(a[0]) ? Value() : Value(qlonglong(whole(a[0], 0, 255))); }

// Windows-1252, the code page of Chr and Asc: the characters of 0x80 to 0x9F (0 where none).
const char16_t* const windows1252 =
    u"\u20AC\0\u201A\u0192\u201E\u2026\u2020\u2021\u02C6\u2030\u0160\u2039\u0152\0\u017D\0"
    u"\0\u2018\u2019\u201C\u201D\u2022\u2013\u2014\u02DC\u2122\u0161\u203A\u0153\0\u017E\u0178";

// Codes 0x80 to 0x9F with a nonzero table entry take that character; all other codes from 0 to 255
// are the character of the same number.
Value jetChr(const QVariantList& a) {
    if (isNull(a[0]))
        return {};
    const qint64 code = whole(a[0]);
    if (code < 0 || code > 255)
        invalidCall();
    if (code >= 0x80 && code <= 0x9F && windows1252[code - 0x80] != 0)
        return QString(QChar(windows1252[code - 0x80]));
    return QString(QChar(static_cast<char16_t>(code)));
}

Value jetChrW(const QVariantList& a) {
    if (isNull(a[0]))
        return {};
    // ChrW takes -32768 to 65535; negative codes wrap, so -1 gives 65535.
    const qint64 code = whole(a[0], -32768, 65535);
    return QString(QChar(static_cast<char16_t>(code < 0 ? code + 65536 : code)));
}

// Code points below 0x80 and from 0xA0 to 0xFF are their own codes; other characters are looked up
// in the table, and one not found gives the code of "?".
Value jetAsc(const QVariantList& a) {
    if (isNull(a[0]))
        return {};
    const QString text = textOf(a[0]);
    if (text.isEmpty())
        invalidCall();
    const char16_t c = text[0].unicode();
    if (c < 0x80 || (c >= 0xA0 && c <= 0xFF))
        return qlonglong(c);
    for (int i = 0; i < 32; ++i)
        if (windows1252[i] == c)
            return qlonglong(0x80 + i);
    return qlonglong('?');
}

// The first UTF-16 unit is returned, so a character outside the Basic Multilingual Plane gives its
// high surrogate.
Value jetAscW(const QVariantList& a) {
    if (isNull(a[0]))
        return {};
    const QString text = textOf(a[0]);
    if (text.isEmpty())
        invalidCall();
    return qlonglong(text[0].unicode());
}
// CLng and CInt round half to even before their range check: CInt(2.5) gives 2, CInt(32767.6)
// throws Overflow.
Value jetCLng(const QVariantList& a) {
    return isNull(a[0]) ? Value() : Value(qlonglong(whole(a[0], -2147483648.0, 2147483647.0)));
}
Value jetCInt(const QVariantList& a) { return isNull(a[0]) ? Value() : Value(qlonglong(whole(a[0], -32768, 32767))); }
// CDbl takes any numeric value, number text or stored date.
Value jetCDbl(const QVariantList& a) { return isNull(a[0]) ? Value() : Value(number(a[0])); }

// "True" and "False" text in any case and with blanks around is read first; other text must hold a
// number, else a type mismatch.
Value jetCBool(const QVariantList& a) {
    if (isNull(a[0]))
        return {};
    if (isText(a[0])) {
        const QString text = a[0].toString().trimmed();
        if (text.compare("True", Qt::CaseInsensitive) == 0)
            return boolean(true);
        if (text.compare("False", Qt::CaseInsensitive) == 0)
            return boolean(false);
    }
    // Any nonzero number is True (-1).
    return boolean(number(a[0]) != 0);
}

// Val(text): the number at the start of the text, blanks anywhere ignored; 0 if none.
Value jetVal(const QVariantList& a) {
    // Null gives Null.
    if (isNull(a[0]))
        return {};
    static const QRegularExpression blanks(QStringLiteral("[ \\t\\r\\n]"));
    QString text = textOf(a[0]);
    // Blanks anywhere are removed first, so "1 2 3" reads as 123.
    text.remove(blanks);
    // A hex prefix reads up to eight hex digits as unsigned and reinterprets them as 32-bit
    // signed: "&HFFFFFFFF" gives -1.
    static const QRegularExpression hex(QStringLiteral("^&[hH]([0-9a-fA-F]{1,8})"));
    const auto h = hex.match(text);
    if (h.hasMatch())
        return static_cast<qlonglong>(static_cast<int32_t>(h.captured(1).toUInt(nullptr, 16)));
    // Otherwise an optional sign, digits with an optional point, and an E or D exponent at the
    // start; "12abc" gives 12, "abc" gives 0.
    static const QRegularExpression decimal(QStringLiteral("^[+-]?(\\d+\\.?\\d*|\\.\\d+)([eEdD][+-]?\\d+)?"));
    const auto m = decimal.match(text);
    if (!m.hasMatch())
        return qlonglong(0);
    const double d = m.captured(0).replace('d', 'e').replace('D', 'e').toDouble();
    // An overflowing number such as "1e999" gives 0.
    return std::isfinite(d) ? Value(d) : Value(qlonglong(0));
}

// Str(number): a blank takes the place of a plus sign.
Value jetStr(const QVariantList& a) {
    if (isNull(a[0]))
        return {};
    // Null gives Null; text must hold a number.
    const double d = number(a[0]);
    // Non-negative numbers get a leading blank: 5 gives " 5", -5 gives "-5".
    return (d >= 0 ? " " : "") + numberText(d);
}

// "+": numbers add, two texts join, a date moves by days.
Value arithmetic(const QVariantList& a, int sign) {
    // Null on either side gives Null.
    if (isNull(a[0]) || isNull(a[1]))
        return {};
    // Only two texts added join; subtraction of two texts falls through to numbers, so "2" - "1"
    // gives 1.
    if (sign > 0 && isText(a[0]) && isText(a[1])) {
        requireLength(a[0].toString().size() + a[1].toString().size());
        return a[0].toString() + a[1].toString();
    }
    QDateTime t1, t2;
    const bool date1 = isStorageDate(a[0], t1);
    const bool date2 = isStorageDate(a[1], t2);
    // Date minus date gives the difference in days with a fraction.
    if (date1 && date2 && sign < 0)
        return t2.msecsTo(t1) / 86400000.0;
    // Exactly one date: the number moves it by days; number minus date is a type mismatch.
    if (date1 != date2) {
        const QDateTime& date = date1 ? t1 : t2;
        const double days = number(date1 ? a[1] : a[0]) * (date1 ? sign : 1);
        if (date2 && sign < 0)
            mismatch();
        // Day offsets of 4,000,000 or more are invalid calls before the date arithmetic.
        if (!(std::fabs(days) < 4e6))
            invalidCall();
        // Days are rounded to whole seconds: 0.5 gives 43,200 seconds.
        return dateResult(date.addMSecs(std::llround(days * 86400.0) * 1000));
    }
    // Two integers add or subtract exactly; on overflow the double sum below is used instead.
    if (isInteger(a[0]) && isInteger(a[1])) {
        qlonglong r;
        if (!(sign > 0 ? __builtin_add_overflow(a[0].toLongLong(), a[1].toLongLong(), &r)
                       : __builtin_sub_overflow(a[0].toLongLong(), a[1].toLongLong(), &r)))
            return r;
    }
    // All other operands are numbers, number text or single stored dates, added as doubles.
    return number(a[0]) + sign * number(a[1]);
}
Value jetAdd(const QVariantList& a) { return arithmetic(a, 1); }
Value jetSub(const QVariantList& a) { return arithmetic(a, -1); }

// Mod and "\": both operands rounded to whole numbers first.
Value integerOperation(const QVariantList& a, bool modulo) {
    if (isNull(a[0]) || isNull(a[1]))
        return {};
    // Both operands round half to even first: 5.5 Mod 2 is 6 Mod 2, 0.
    const qint64 x = whole(a[0]);
    const qint64 y = whole(a[1]);
    // A divisor that rounds to 0 (0.4, for example) is division by zero.
    if (y == 0)
        throw plat::Exception(QStringLiteral("Division by zero"));
    if (y == -1)  // also keeps the smallest number from overflowing
        return qlonglong(modulo ? 0 : -x);
    return qlonglong(modulo ? x % y : x / y);
}
Value jetMod(const QVariantList& a) { return integerOperation(a, true); }
Value jetIDiv(const QVariantList& a) { return integerOperation(a, false); }

Value jetPow(const QVariantList& a) {
    if (isNull(a[0]) || isNull(a[1]))
        return {};
    // A non-finite result is an invalid call: (-8) ^ (1 / 3) gives NaN and 0 ^ -1 gives infinity.
    const double r = std::pow(number(a[0]), number(a[1]));
    if (!std::isfinite(r))
        invalidCall();
    return r;
}

// ---- Format -------------------------------------------------------------------------------

// A number with a picture of 0 and # digits, "." decimals, "," thousands, "%" and literal
// text around it; negative numbers get a minus sign, or parentheses when asked.
QString formatNumber(double x, const QString& picture, bool parentheses = false) {
    // The first and last 0, # or . bound the digit picture; callers pass a picture holding at
    // least one 0 or #. "$#,##0.00" gives prefix "$", core "#,##0.00" and no suffix.
    static const QRegularExpression placeholder(QStringLiteral("[0#.]"));
    const qsizetype first = picture.indexOf(placeholder);
    const qsizetype last = picture.lastIndexOf(placeholder);
    const QString core = picture.mid(first, last - first + 1);
    // Quotes and backslashes are removed from the literal text around the digits.
    auto literal = [](QString text) { return text.remove('"').remove('\\'); };
    const QString prefix = literal(picture.left(first));
    const QString suffix = literal(picture.mid(last + 1));
    // A "%" anywhere in the picture multiplies by 100.
    if (picture.contains('%'))
        x *= 100;
    const qsizetype dot = core.indexOf('.');
    const QString intPicture = dot < 0 ? core : core.left(dot);
    const QString fracPicture = dot < 0 ? QString() : core.mid(dot + 1);
    // Zeros set the least digits shown, # the optional ones: "#,##0.00" shows at least one integer
    // digit and exactly two decimals.
    const int minInt = static_cast<int>(intPicture.count('0'));
    const int minFrac = static_cast<int>(fracPicture.count('0'));
    const int maxFrac = minFrac + static_cast<int>(fracPicture.count('#'));
    const double scale = std::pow(10.0, maxFrac);
    // The absolute value is rounded half away from zero to the most decimals: 1234.5 with "#,##0"
    // gives 1235, written "1,235".
    const double rounded = std::round(std::fabs(x) * scale) / scale;
    const QString digits = QString::number(rounded, 'f', maxFrac);
    QString intDigits = digits.section('.', 0, 0);
    QString fracDigits = digits.section('.', 1);
    // Trailing zeros beyond the required decimals are dropped: "0.##" writes 2.50 as "2.5".
    while (fracDigits.size() > minFrac && fracDigits.endsWith('0'))
        fracDigits.chop(1);
    // With no required integer digit, a zero integer part disappears: "#.##" writes 0.5 as ".5".
    if (intDigits == "0" && minInt == 0)
        intDigits.clear();
    while (intDigits.size() < minInt)
        intDigits.prepend('0');
    if (intPicture.contains(',')) {
        // A comma anywhere in the integer picture puts a comma before every third digit from the
        // right.
        for (qsizetype i = intDigits.size() - 3; i > 0; i -= 3)
            intDigits.insert(i, ',');
    }
    QString text = prefix + intDigits + (fracDigits.isEmpty() ? QString() : '.' + fracDigits) + suffix;
    // The sign is added only when the rounded value is not zero, so -0.004 with "0.00" gives
    // "0.00"; the currency picture writes -5 as "($5.00)".
    if (x < 0 && rounded != 0)
        text = parentheses ? '(' + text + ')' : '-' + text;
    return text;
}

// A date with a picture: d dd ddd dddd, m mm mmm mmmm (minutes after h or before s), yy yyyy,
// y (day of the year), h hh, n nn, s ss, w ww, q, AM/PM am/pm A/P a/p; "text" and \c literal.
QString formatDate(const QDateTime& t, const QString& picture) {
    const QDate d = t.date();
    const QTime tm = t.time();
    static const QRegularExpression designator(QStringLiteral("AM/PM|A/P"), QRegularExpression::CaseInsensitiveOption);
    // Hours are 12-hour when a designator appears anywhere in the picture, even after the hours.
    const bool twelve = picture.contains(designator);
    auto two = [](int n) { return QString::asprintf("%02d", n); };
    QString out;
    bool afterHour = false;
    for (qsizetype i = 0; i < picture.size();) {
        const QChar c = picture[i];
        // Quoted text is copied without its quotes; an unclosed quote runs to the end.
        if (c == '"') {
            const qsizetype close = picture.indexOf('"', i + 1);
            out += picture.mid(i + 1, (close < 0 ? picture.size() : close) - i - 1);
            i = close < 0 ? picture.size() : close + 1;
            continue;
        }
        // A backslash copies the next character as is.
        if (c == '\\') {
            out += picture.mid(i + 1, 1);
            i += 2;
            continue;
        }
        // A designator is matched only at the current position; its first letter's case sets the
        // case of the mark: "am/pm" gives "pm", "A/P" gives "P".
        const auto m = designator.match(picture, i, QRegularExpression::NormalMatch,
                                        QRegularExpression::AnchorAtOffsetMatchOption);
        if (m.hasMatch()) {
            const QString text = m.captured(0);
            QString mark = tm.hour() < 12 ? "AM" : "PM";
            if (text.size() == 3)
                mark = mark.left(1);
            out += text[0].isLower() ? mark.toLower() : mark;
            i += text.size();
            continue;
        }
        // Characters that are no picture letter, such as ":" or "/", are copied; like quoted text,
        // backslashes and designators, they do not clear afterHour.
        const QChar letter = c.toLower();
        if (!QStringLiteral("dmyhnswq").contains(letter)) {
            out += c;
            ++i;
            continue;
        }
        // A run counts repeats of the same letter in any case: "dddd" is a run of 4.
        qsizetype run = 1;
        while (i + run < picture.size() && picture[i + run].toLower() == letter)
            ++run;
        bool hour = false;
        switch (letter.unicode()) {
            case 'd':
                // One or two d's give the day; three or four give the short or long day name; five
                // the regional short date; six or more the long date form.
                out += run == 1   ? QString::number(d.day())
                       : run == 2 ? two(d.day())
                       : run == 3 ? english().dayName(d.dayOfWeek(), QLocale::ShortFormat)
                       : run == 4 ? english().dayName(d.dayOfWeek())
                       : run == 5 ? plat::DateToStr(plat::FromQDateTime(t))
                                  : english().toString(d, QStringLiteral("dddd, MMMM d, yyyy"));
                break;
            case 'm': {
                // The first letter after the m's, skipping other characters, is looked at for an
                // s.
                qsizetype next = i + run;
                while (next < picture.size() && !picture[next].isLetter())
                    ++next;
                // Up to two m's are minutes after an h token or before an s: "h:mm" and "mm:ss"
                // give minutes, "mm/dd" the month, because ":" does not clear afterHour.
                const bool minute =
                    run <= 2 && (afterHour || (next < picture.size() && picture[next].toLower() == 's'));
                out += minute     ? (run == 1 ? QString::number(tm.minute()) : two(tm.minute()))
                       : run == 1 ? QString::number(d.month())
                       : run == 2 ? two(d.month())
                       : run == 3 ? english().monthName(d.month(), QLocale::ShortFormat)
                                  : english().monthName(d.month());
                break;
            }
            case 'y':
                // One y is the day of the year, two the two-digit year, three or more the full
                // year.
                out += run == 1   ? QString::number(d.dayOfYear())
                       : run == 2 ? two(d.year() % 100)
                                  : QString::number(d.year());
                break;
            case 'h': {
                // In 12-hour form hour 0 shows as 12 and hour 13 as 1.
                const int h = twelve ? (tm.hour() % 12 == 0 ? 12 : tm.hour() % 12) : tm.hour();
                out += run == 1 ? QString::number(h) : two(h);
                hour = true;
                break;
            }
            case 'n': out += run == 1 ? QString::number(tm.minute()) : two(tm.minute()); break;
            case 's': out += run == 1 ? QString::number(tm.second()) : two(tm.second()); break;
            // One w is the Sunday-based weekday; two or more give Qt's ISO week number.
            case 'w': out += run == 1 ? QString::number(weekdayOf(d, 1)) : QString::number(d.weekNumber()); break;
            case 'q': out += QString::number((d.month() - 1) / 3 + 1); break;
        }
        // Only the token just after an h counts as after an hour; every other letter token clears
        // it.
        afterHour = hour;
        i += run;
    }
    return out;
}

// Format(value[, picture])
Value jetFormat(const QVariantList& a) {
    if (isNull(a[0]))
        return {};
    const Value& v = a[0];
    // A Null picture counts as no picture.
    const QString picture = a.size() > 1 && !isNull(a[1]) ? textOf(a[1]) : QString();
    const QString named = picture.toLower();
    QDateTime t;
    const bool storedDate = isStorageDate(v, t);
    // With no picture, stored dates show in the regional general form and other values as textOf
    // writes them.
    if (picture.isEmpty())
        return storedDate ? plat::DateTimeToStr(plat::FromQDateTime(t)) : textOf(v);

    // Named date pictures become picture strings; "general date", "short date" and "long time" use
    // the regional forms further down.
    static const QHash<QString, QString> datePictures = {{"long date", "dddd, mmmm d, yyyy"},
                                                         {"medium date", "dd-mmm-yy"},
                                                         {"medium time", "hh:nn AM/PM"},
                                                         {"short time", "hh:nn"}};
    static const QHash<QString, QString> numberPictures = {
        {"fixed", "0.00"}, {"standard", "#,##0.00"}, {"percent", "0.00%"}, {"currency", "$#,##0.00"}};
    static const QHash<QString, QStringList> booleans = {
        {"yes/no", {"Yes", "No"}}, {"true/false", {"True", "False"}}, {"on/off", {"On", "Off"}}};

    const auto n = numberOf(v);
    // Named Yes/No pictures pick their first word for a nonzero number and the second for zero;
    // non-numbers show as their text.
    if (booleans.contains(named))
        return n ? booleans[named][*n != 0 ? 0 : 1] : textOf(v);
    if (named == "general number")
        return n ? numberText(*n) : textOf(v);
    // Only the currency picture writes negatives in parentheses.
    if (numberPictures.contains(named))
        return n ? formatNumber(*n, numberPictures[named], named == "currency") : textOf(v);
    static const QRegularExpression digits(QStringLiteral("[0#]"));
    // A picture holding 0 or # formats numbers; a stored date or non-number shows as its text.
    if (picture.contains(digits))
        return n && !storedDate ? formatNumber(*n, picture) : textOf(v);

    // A date picture: a value that is no date shows as it is.
    try {
        // All remaining pictures are date pictures; numbers become day counts, and a value dateOf
        // refuses shows as its text.
        t = storedDate ? t : dateOf(v);
    } catch (const plat::Exception&) {
        return textOf(v);
    }
    const plat::TDateTime value = plat::FromQDateTime(t);
    if (named == "general date")
        return plat::DateTimeToStr(value);
    if (named == "short date")
        return plat::DateToStr(value);
    if (named == "long time")
        return plat::TimeToStr(value);
    // A name not in the table is used as a picture itself.
    return formatDate(t, datePictures.value(named, picture));
}

// ---- LIKE -----------------------------------------------------------------------------------

// The regular expression of a Jet pattern; invalid for a malformed one.
QRegularExpression likeExpression(const QString& pattern) {
    QString re;
    for (qsizetype i = 0; i < pattern.size(); ++i) {
        const QChar c = pattern[i];
        // "*" matches any run of characters, "?" one character, "#" one digit.
        if (c == '*') {
            re += ".*";
        } else if (c == '?') {
            re += '.';
        } else if (c == '#') {
            re += "[0-9]";
        } else if (c == '[') {
            const qsizetype close = pattern.indexOf(']', i + 1);
            // An unclosed "[" yields an invalid expression, which likeFunction reports as an
            // invalid pattern.
            if (close < 0)
                return QRegularExpression(QStringLiteral("("));  // invalid
            QString body = pattern.mid(i + 1, close - i - 1);
            i = close;
            if (body.isEmpty())
                continue;  // "[]" matches nothing at all
            // "!" negates only when something follows it, so "[!]" matches a literal "!".
            const bool negated = body.size() > 1 && body[0] == '!';
            if (negated)
                body.remove(0, 1);
            QString set;
            for (QChar b : body)
                set += QStringLiteral("\\^[]").contains(b) ? QString('\\') + b : QString(b);
            re += (negated ? "[^" : "[") + set + ']';
        } else if (c.isHighSurrogate() && i + 1 < pattern.size() && pattern[i + 1].isLowSurrogate()) {
            // A character outside the Basic Multilingual Plane is escaped whole: half of it is
            // no character of a pattern.
            re += QRegularExpression::escape(pattern.mid(i, 2));
            ++i;
        } else {
            // Every other character is escaped, so "." and "+" match only themselves.
            re += QRegularExpression::escape(QString(c));
        }
    }
    // The pattern must match the whole value, ignoring case, and "*" crosses line breaks.
    return QRegularExpression(
        QRegularExpression::anchoredPattern(re),
        QRegularExpression::CaseInsensitiveOption | QRegularExpression::DotMatchesEverythingOption);
}

QString argumentText(sqlite3_value* v) {
    // Floats take Jet's number text so 3.0 is "3" for LIKE and Len; integers and text come from
    // SQLite's own UTF-8 conversion.
    if (sqlite3_value_type(v) == SQLITE_FLOAT)
        return numberText(sqlite3_value_double(v));
    const auto* text = reinterpret_cast<const char*>(sqlite3_value_text(v));
    // The byte count is used, so text with zero characters inside is kept whole.
    return QString::fromUtf8(text, sqlite3_value_bytes(v));
}

// Len: the characters of the value's text, all of them (SQLite's length() stops at a zero
// character); a byte array's bytes.
void lenFunction(sqlite3_context* ctx, int, sqlite3_value** argv) {
    sqlite3_value* value = argv[0];
    switch (sqlite3_value_type(value)) {
        case SQLITE_NULL:
            return sqlite3_result_null(ctx);
        case SQLITE_BLOB:
            // Blobs give their byte count.
            return sqlite3_result_int64(ctx, sqlite3_value_bytes(value));
        case SQLITE_FLOAT:
            // A float counts the characters of its Jet text: 2.5 gives 3.
            return sqlite3_result_int64(ctx, argumentText(value).size());
        default: {
            // sqlite3_value_text is called before sqlite3_value_bytes, so the byte count is that
            // of the converted text.
            const auto* text = sqlite3_value_text(value);
            const int bytes = sqlite3_value_bytes(value);
            int64_t characters = 0;
            // UTF-8 continuation bytes (10xxxxxx) are not counted, so "é", two bytes, counts 1.
            for (int i = 0; i < bytes; ++i)
                characters += (text[i] & 0xC0) != 0x80;  // a character's first byte
            return sqlite3_result_int64(ctx, characters);
        }
    }
}

// jet_like(value, pattern); the compiled pattern is kept while it stays the same.
void likeFunction(sqlite3_context* ctx, int, sqlite3_value** argv) {
    // Null value or Null pattern gives Null.
    if (sqlite3_value_type(argv[0]) == SQLITE_NULL || sqlite3_value_type(argv[1]) == SQLITE_NULL)
        return sqlite3_result_null(ctx);
    try {
        // Slot 1 is the pattern argument; SQLite keeps its auxdata only while that argument stays
        // the same from one call to the next.
        const auto* kept = static_cast<const QRegularExpression*>(sqlite3_get_auxdata(ctx, 1));
        const QRegularExpression re = kept ? *kept : likeExpression(argumentText(argv[1]));
        // An invalid pattern makes the statement fail with this message.
        if (!re.isValid())
            return sqlite3_result_error(ctx, "Invalid pattern string.", -1);
        // The result is the integer 1 on a match and 0 otherwise.
        sqlite3_result_int(ctx, re.match(argumentText(argv[0])).hasMatch() ? 1 : 0);
        // The compiled pattern is stored only after a fresh compile; SQLite owns it from here and
        // frees it with the deleter when it drops the auxdata.
        if (!kept)
            sqlite3_set_auxdata(ctx, 1, new QRegularExpression(re),
                                [](void* p) { delete static_cast<QRegularExpression*>(p); });
    } catch (const std::bad_alloc&) {
        sqlite3_result_error_nomem(ctx);
    }
}

// ---- First and Last -------------------------------------------------------------------------

template <bool last>
void keepStep(sqlite3_context* ctx, int, sqlite3_value** argv) {
    // The aggregate context holds one value pointer, zero-filled before the first row.
    auto** kept = static_cast<sqlite3_value**>(sqlite3_aggregate_context(ctx, sizeof(sqlite3_value*)));
    if (!kept)
        return sqlite3_result_error_nomem(ctx);
    // First stops after its first row, even if that row held Null, because sqlite3_value_dup keeps
    // a Null value too; Last replaces the value on every row.
    if (*kept && !last)
        return;
    // Freeing a null pointer does nothing, so the first row needs no special case.
    sqlite3_value_free(*kept);
    *kept = sqlite3_value_dup(argv[0]);
    // A failed copy makes the aggregate fail with out of memory.
    if (!*kept)
        sqlite3_result_error_nomem(ctx);
}

void keepFinal(sqlite3_context* ctx) {
    // Size 0 asks for the context without creating it, so a group with no rows gives a null
    // pointer and a Null result.
    auto** kept = static_cast<sqlite3_value**>(sqlite3_aggregate_context(ctx, 0));
    if (!kept || !*kept)
        return sqlite3_result_null(ctx);
    // The value is handed to the result before it is freed, and the pointer is cleared afterwards.
    sqlite3_result_value(ctx, *kept);
    sqlite3_value_free(*kept);
    *kept = nullptr;
}

// ---- Sum and Avg ------------------------------------------------------------------------------

// Sum and Avg add amounts of up to four decimal places (Currency, and most amounts typed into
// Double fields) exactly, in ten-thousandths: ten times 0.1 is 1. Whole numbers give a whole
// sum; any other number is added as a double.
// SQLite hands the state over zero-filled.
struct TSum {
    // Running sum in ten-thousandths; 128 bits leave room for many 64-bit integers times 10,000.
    __int128 tenThousandths;
    // Plain double sum, used when an exact sum cannot be kept or the whole sum leaves 64 bits.
    double total;
    // Non-Null values seen; zero at the end means a Null result.
    int64_t count;
    bool fractions;  // a number that is not whole
    bool inexact;    // a number with more than four decimal places
};

// Sum and Avg share this step and differ only in their final function.
void sumStep(sqlite3_context* ctx, int, sqlite3_value** argv) {
    auto* sum = static_cast<TSum*>(sqlite3_aggregate_context(ctx, sizeof(TSum)));
    if (!sum)
        return sqlite3_result_error_nomem(ctx);
    sqlite3_value* v = argv[0];
    // Null rows are neither added nor counted.
    if (sqlite3_value_type(v) == SQLITE_NULL)
        return;
    ++sum->count;
    // SQLite's numeric test also counts text holding a whole number as an integer.
    if (sqlite3_value_numeric_type(v) == SQLITE_INTEGER) {
        const int64_t n = sqlite3_value_int64(v);
        // Integers are added exactly to both sums.
        sum->tenThousandths += static_cast<__int128>(n) * 10000;
        sum->total += static_cast<double>(n);
        return;
    }
    const double d = sqlite3_value_double(v);
    sum->total += d;
    sum->fractions = true;
    // A double within a relative 1e-6 of a whole number of ten-thousandths is added as that
    // number: 0.1 adds 1,000, so ten of them give 10,000, exactly 1.
    const double scaled = d * 10000.0;
    const double nearest = std::round(scaled);
    // Once one value is inexact, the exact sum is given up for the rest of the group.
    if (!sum->inexact && std::fabs(scaled) < 9e15 && std::fabs(scaled - nearest) <= 1e-6 * std::max(1.0, std::fabs(scaled)))
        sum->tenThousandths += static_cast<__int128>(nearest);
    else
        sum->inexact = true;
}

template <bool average>
void sumFinal(sqlite3_context* ctx) {
    auto* sum = static_cast<TSum*>(sqlite3_aggregate_context(ctx, 0));
    // No non-Null rows gives Null.
    if (!sum || sum->count == 0)
        return sqlite3_result_null(ctx);
    if (!average && !sum->fractions) {
        // With only integers the sum is a multiple of 10,000, so the division is exact; beyond 64
        // bits the double sum is returned.
        const __int128 whole = sum->tenThousandths / 10000;
        if (whole >= INT64_MIN && whole <= INT64_MAX)
            return sqlite3_result_int64(ctx, static_cast<int64_t>(whole));
        return sqlite3_result_double(ctx, sum->total);
    }
    // Inexact groups fall back to the double sum; Avg divides it by the count.
    if (sum->inexact)
        return sqlite3_result_double(ctx, average ? sum->total / static_cast<double>(sum->count) : sum->total);
    // Otherwise the exact sum is divided once: the average of 0.1 and 0.2 is 3,000 / 20,000 =
    // 0.15.
    const double divisor = 10000.0 * (average ? static_cast<double>(sum->count) : 1.0);
    sqlite3_result_double(ctx, static_cast<double>(sum->tenThousandths) / divisor);
}

// ---- registration -----------------------------------------------------------------------------

using Function = Value (*)(const QVariantList& args);

// One scalar function: its SQL name, the argument counts callFunction accepts, and its body.
struct Entry {
    const char* name;
    int minArgs;
    int maxArgs;
    Function function;
    // Clock functions are registered without SQLITE_DETERMINISTIC, so SQLite does not treat two
    // calls with the same arguments as the same value.
    bool deterministic = true;
};

// This table has static storage, so the entry pointers given to SQLite stay valid as long as any
// connection uses them.
const Entry entries[] = {
    {"jet_right", 2, 2, jetRight},
    {"jet_ucase", 1, 1, jetUCase},
    {"jet_lcase", 1, 1, jetLCase},
    {"jet_instr", 2, 4, jetInStr},
    {"jet_space", 1, 1, jetSpace},
    {"jet_string", 2, 2, jetString},
    {"jet_replace", 3, 6, jetReplace},
    {"jet_strcomp", 2, 3, jetStrComp},
    {"jet_now", 0, 0, jetNow, false},
    {"jet_date", 0, 0, jetDate, false},
    {"jet_time", 0, 0, jetTime, false},
    {"jet_year", 1, 1, datePart<yearOf>},
    {"jet_month", 1, 1, datePart<monthOf>},
    {"jet_day", 1, 1, datePart<dayOf>},
    {"jet_hour", 1, 1, datePart<hourOf>},
    {"jet_minute", 1, 1, datePart<minuteOf>},
    {"jet_second", 1, 1, datePart<secondOf>},
    {"jet_weekday", 1, 2, jetWeekday},
    {"jet_dateadd", 3, 3, jetDateAdd},
    {"jet_datediff", 3, 4, jetDateDiff},
    {"jet_dateserial", 3, 3, jetDateSerial},
    {"jet_datevalue", 1, 1, jetDateValue},
    {"jet_cdate", 1, 1, jetCDate},
    {"jet_timevalue", 1, 1, jetTimeValue},
    {"jet_timeserial", 3, 3, jetTimeSerial},
    {"jet_datepart", 2, 4, jetDatePart},
    {"jet_monthname", 1, 2, jetMonthName},
    {"jet_weekdayname", 1, 3, jetWeekdayName},
    {"jet_concat", 1, 1000, jetConcat},
    {"jet_ccur", 1, 1, jetCCur},
    {"jet_cbyte", 1, 1, jetCByte},
    {"jet_chr", 1, 1, jetChr},
    {"jet_chrw", 1, 1, jetChrW},
    {"jet_asc", 1, 1, jetAsc},
    {"jet_ascw", 1, 1, jetAscW},
    {"jet_int", 1, 1, jetInt},
    {"jet_fix", 1, 1, jetFix},
    {"jet_sgn", 1, 1, jetSgn},
    {"jet_round", 1, 2, jetRound},
    {"jet_cstr", 1, 1, jetCStr},
    {"jet_clng", 1, 1, jetCLng},
    {"jet_cint", 1, 1, jetCInt},
    {"jet_cdbl", 1, 1, jetCDbl},
    {"jet_cbool", 1, 1, jetCBool},
    {"jet_val", 1, 1, jetVal},
    {"jet_str", 1, 1, jetStr},
    {"jet_format", 1, 2, jetFormat},
    {"jet_add", 2, 2, jetAdd},
    {"jet_sub", 2, 2, jetSub},
    {"jet_mod", 2, 2, jetMod},
    {"jet_idiv", 2, 2, jetIDiv},
    {"jet_pow", 2, 2, jetPow},
};

// Text goes through argumentText; NULL and any other type give Null.
Value fromSqlite(sqlite3_value* v) {
    switch (sqlite3_value_type(v)) {
        case SQLITE_INTEGER: return qlonglong(sqlite3_value_int64(v));
        case SQLITE_FLOAT: return sqlite3_value_double(v);
        case SQLITE_BLOB: return QByteArray(static_cast<const char*>(sqlite3_value_blob(v)), sqlite3_value_bytes(v));
        case SQLITE_TEXT: return argumentText(v);
        default: return {};
    }
}

// Blobs are passed with SQLITE_TRANSIENT, so SQLite copies the bytes before the local array goes
// away; Null and other types give NULL.
void setResult(sqlite3_context* ctx, const Value& v) {
    switch (v.typeId()) {
        case QMetaType::LongLong: return sqlite3_result_int64(ctx, v.toLongLong());
        case QMetaType::Double: return sqlite3_result_double(ctx, v.toDouble());
        case QMetaType::QString:
            return plat::jet::ResultText(ctx, v.toString());
        case QMetaType::QByteArray: {
            const QByteArray bytes = v.toByteArray();
            return sqlite3_result_blob64(ctx, bytes.constData(), bytes.size(), SQLITE_TRANSIENT);
        }
        default: return sqlite3_result_null(ctx);
    }
}

// The entry comes from the user data given at registration.
void callFunction(sqlite3_context* ctx, int argc, sqlite3_value** argv) {
    const auto* entry = static_cast<const Entry*>(sqlite3_user_data(ctx));
    // Functions are registered for any argument count, so the count is checked here and reported
    // with Jet's message.
    if (argc < entry->minArgs || argc > entry->maxArgs)
        return sqlite3_result_error(ctx, "Wrong number of arguments used with function in query expression.", -1);
    // bad_alloc is caught before std::exception, which also covers it, so memory failures are
    // reported as out of memory rather than as a text error.
    try {
        QVariantList args;
        for (int i = 0; i < argc; ++i)
            args << fromSqlite(argv[i]);
        setResult(ctx, entry->function(args));
    } catch (const std::bad_alloc&) {
        sqlite3_result_error_nomem(ctx);
    } catch (const std::exception& e) {
        sqlite3_result_error(ctx, e.what(), -1);
    }
}

}  // namespace

// Whole-day values decode only the date and write midnight; others are rounded to the second by
// fromTDateTime, which may throw EConvertError.
QString DateToStorage(const plat::TDateTime& value) {
    // A whole day, as most dates are, needs no time of day reckoned.
    if (std::trunc(value.Value) == value.Value) {
        int year = 0, month = 0, day = 0;
        plat::DecodeDate(value, year, month, day);
        return storageText(year, month, day, 0, 0, 0);
    }
    return storageText(fromTDateTime(value));
}

// On false, value is left as it was.
bool DateFromStorage(const QString& text, plat::TDateTime& value) {
    QDateTime t;
    if (!parseStorage(text, t))
        return false;
    value = plat::FromQDateTime(t);
    return true;
}

// Each registration applies to db alone, so every connection calls this once before running
// translated SQL.
void RegisterJetFunctions(sqlite3* db) {
    for (const Entry& e : entries) {
        // const_cast only fits SQLite's void* user data; callFunction reads the entry and never
        // writes it.
        sqlite3_create_function_v2(db, e.name, -1, SQLITE_UTF8 | (e.deterministic ? SQLITE_DETERMINISTIC : 0),
                                   const_cast<Entry*>(&e), callFunction, nullptr, nullptr, nullptr);
    }
    // Len and LIKE are registered with fixed argument counts and their own callbacks.
    sqlite3_create_function_v2(db, "jet_len", 1, SQLITE_UTF8 | SQLITE_DETERMINISTIC, nullptr, lenFunction, nullptr,
                               nullptr, nullptr);
    sqlite3_create_function_v2(db, "jet_like", 2, SQLITE_UTF8 | SQLITE_DETERMINISTIC, nullptr, likeFunction, nullptr,
                               nullptr, nullptr);
    // Sum and Avg share sumStep; the template argument of sumFinal picks the result.
    sqlite3_create_function_v2(db, "jet_sum", 1, SQLITE_UTF8 | SQLITE_DETERMINISTIC, nullptr, nullptr, sumStep,
                               sumFinal<false>, nullptr);
    sqlite3_create_function_v2(db, "jet_avg", 1, SQLITE_UTF8 | SQLITE_DETERMINISTIC, nullptr, nullptr, sumStep,
                               sumFinal<true>, nullptr);
    // First and Last share keepFinal; the template argument of keepStep picks whether later rows
    // replace the kept value.
    sqlite3_create_function_v2(db, "jet_first", 1, SQLITE_UTF8, nullptr, nullptr, keepStep<false>, keepFinal, nullptr);
    sqlite3_create_function_v2(db, "jet_last", 1, SQLITE_UTF8, nullptr, nullptr, keepStep<true>, keepFinal, nullptr);
}

}  // namespace jetsql
