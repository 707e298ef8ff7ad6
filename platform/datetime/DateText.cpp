#include "platform/datetime/DateText.h"

#include "platform/core/Exceptions.h"
#include "platform/datetime/DateTime.h"
#include "platform/registry/Hive.h"
#include "platform/registry/Registry.h"

#include <QDate>
#include <QLocale>

#include <algorithm>
#include <array>
#include <cmath>
#include <mutex>
#include <optional>
#include <string_view>

namespace plat {
namespace {

const QString International = QStringLiteral("\\Control Panel\\International");

QString readSetting(const TRegistry& reg, const QString& name, const QString& fallback, bool emptyAllowed) {
    if (reg.GetDataType(name) != TRegDataType::rdString)
        return fallback;
    const QString value = reg.ReadString(name);
    return value.isEmpty() && !emptyAllowed ? fallback : value;
}

// Appends a number of at least `width` digits (0 to 9999, as the fields of a date are).
void appendNumber(QByteArray& out, int value, int width) {
    char digits[8];
    int n = 0;
    do {
        digits[n++] = char('0' + value % 10);
        value /= 10;
    } while (value > 0 && n < 8);
    while (n < width)
        digits[n++] = '0';
    while (n > 0)
        out += digits[--n];
}

// Reads a text from left to right; blanks around it are dropped. The text outlives it.
class Scanner {
public:
    explicit Scanner(QStringView text) : text_(text.trimmed()) {}

    bool AtEnd() const { return pos_ == text_.size(); }
    qsizetype Mark() const { return pos_; }
    void Reset(qsizetype mark) { pos_ = mark; }

    bool SkipBlanks() {
        const qsizetype start = pos_;
        while (pos_ < text_.size() && text_[pos_].isSpace())
            ++pos_;
        return pos_ > start;
    }

    bool SkipOneOf(std::u16string_view chars) {
        if (AtEnd() || chars.find(text_[pos_].unicode()) == chars.npos)
            return false;
        ++pos_;
        return true;
    }

    bool LookingAt(QStringView word) const { return text_.mid(pos_).startsWith(word, Qt::CaseInsensitive); }
    void Advance(qsizetype count) { pos_ += count; }

    // A number of 1 to maxDigits ASCII digits; `digits` receives how many it had.
    std::optional<int> Number(int maxDigits, int* digits = nullptr) {
        const qsizetype start = pos_;
        int value = 0;
        while (pos_ < text_.size() && text_[pos_] >= u'0' && text_[pos_] <= u'9') {
            if (pos_ - start == maxDigits)
                return std::nullopt;
            value = value * 10 + (text_[pos_].unicode() - u'0');
            ++pos_;
        }
        if (pos_ == start)
            return std::nullopt;
        if (digits)
            *digits = static_cast<int>(pos_ - start);
        return value;
    }

private:
    QStringView text_;
    qsizetype pos_ = 0;
};

// The order of day, month and year in a date, by their letters ("dMy", "Mdy", "yMd").
using DateOrder = std::array<char16_t, 3>;

// The order of a date format's fields; "Mdy" when it does not have all three.
DateOrder dateOrder(const QString& format) {
    DateOrder order{};
    auto seen = order.begin();  // the letters met so far end here
    bool quoted = false;
    for (QChar c : format) {
        if (c == '\'')
            quoted = !quoted;
        else if (!quoted && (c == 'd' || c == 'M' || c == 'y') && std::find(order.begin(), seen, c.unicode()) == seen)
            *seen++ = c.unicode();
    }
    return seen == order.end() ? order : DateOrder{u'M', u'd', u'y'};
}

std::optional<TDateTime> scanDate(Scanner& in, const TFormatSettings& settings) {
    int numbers[3];
    int digits[3];
    for (int i = 0; i < 3; ++i) {
        if (i > 0 && !in.SkipOneOf(u"/-."))
            return std::nullopt;
        const auto value = in.Number(4, &digits[i]);
        if (!value)
            return std::nullopt;
        numbers[i] = *value;
    }
    const DateOrder order = digits[0] == 4 ? DateOrder{u'y', u'M', u'd'} : dateOrder(settings.ShortDateFormat);
    int year = 0, month = 0, day = 0, yearDigits = 0;
    for (int i = 0; i < 3; ++i) {
        if (order[i] == 'y') {
            year = numbers[i];
            yearDigits = digits[i];
        } else if (digits[i] > 2) {
            return std::nullopt;
        } else {
            (order[i] == 'd' ? day : month) = numbers[i];
        }
    }
    if (yearDigits <= 2) {
        year += settings.TwoDigitYearMax / 100 * 100;
        if (year > settings.TwoDigitYearMax)
            year -= 100;
    }
    if (year < 1 || !QDate::isValid(year, month, day))
        return std::nullopt;
    return EncodeDate(year, month, day);
}

// An AM/PM text at the scanner: true for PM; none when there is no such text.
std::optional<bool> scanDesignator(Scanner& in, const TFormatSettings& settings) {
    const std::pair<QStringView, bool> texts[] = {
        {settings.TimeAMString, false}, {settings.TimePMString, true}, {u"AM", false}, {u"PM", true}};
    const std::pair<QStringView, bool>* best = nullptr;
    for (const auto& text : texts) {
        if (!text.first.isEmpty() && in.LookingAt(text.first) && (!best || text.first.size() > best->first.size()))
            best = &text;
    }
    if (!best)
        return std::nullopt;
    in.Advance(best->first.size());
    return best->second;
}

std::optional<TDateTime> scanTime(Scanner& in, const TFormatSettings& settings) {
    std::optional<bool> pm = scanDesignator(in, settings);
    if (pm)
        in.SkipBlanks();
    const auto hour = in.Number(2);
    if (!hour || !in.SkipOneOf(u":."))
        return std::nullopt;
    const auto minute = in.Number(2);
    if (!minute)
        return std::nullopt;
    int second = 0;
    if (in.SkipOneOf(u":.")) {
        const auto value = in.Number(2);
        if (!value)
            return std::nullopt;
        second = *value;
    }
    if (!pm) {
        const qsizetype mark = in.Mark();
        in.SkipBlanks();
        pm = scanDesignator(in, settings);
        if (!pm)
            in.Reset(mark);
    }
    int h = *hour;
    if (pm) {
        if (h > 12)
            return std::nullopt;
        h = h % 12 + (*pm ? 12 : 0);
    }
    if (h > 23 || *minute > 59 || second > 59)
        return std::nullopt;
    return EncodeTime(h, *minute, second, 0);
}

std::optional<TDateTime> readDate(const QString& text, const TFormatSettings& settings) {
    Scanner in(text);
    const auto date = scanDate(in, settings);
    return date && in.AtEnd() ? date : std::nullopt;
}

std::optional<TDateTime> readTime(const QString& text, const TFormatSettings& settings) {
    Scanner in(text);
    const auto time = scanTime(in, settings);
    return time && in.AtEnd() ? time : std::nullopt;
}

std::optional<TDateTime> readDateTime(const QString& text, const TFormatSettings& settings) {
    Scanner in(text);
    const auto date = scanDate(in, settings);
    if (!date)
        return readTime(text, settings);
    if (in.AtEnd())
        return date;
    if (!in.SkipBlanks())
        return std::nullopt;
    const auto time = scanTime(in, settings);
    if (!time || !in.AtEnd())
        return std::nullopt;
    // Before the epoch the time of day counts away from zero, as the day does.
    return TDateTime(date->Value < 0 ? date->Value - time->Value : date->Value + time->Value);
}

using Reader = std::optional<TDateTime> (*)(const QString&, const TFormatSettings&);

TDateTime readOrRaise(Reader read, const QString& what, const QString& text, const TFormatSettings& settings) {
    const auto value = read(text, settings);
    if (!value)
        throw EConvertError(QStringLiteral("'%1' is not a valid %2").arg(text, what));
    return *value;
}

bool tryRead(Reader read, const QString& text, TDateTime& value, const TFormatSettings& settings) {
    const auto result = read(text, settings);
    if (result)
        value = *result;
    return result.has_value();
}

TFormatSettings readSystemFormatSettings() {
    TFormatSettings settings;
    try {
        TRegistry reg(HKEY_CURRENT_USER);
        if (!reg.OpenKeyReadOnly(International))
            return settings;
        settings.ShortDateFormat = readSetting(reg, "sShortDate", settings.ShortDateFormat, false);
        settings.LongTimeFormat = readSetting(reg, "sTimeFormat", settings.LongTimeFormat, false);
        settings.TimeAMString = readSetting(reg, "s1159", settings.TimeAMString, true);
        settings.TimePMString = readSetting(reg, "s2359", settings.TimePMString, true);
        settings.CurrencyString = readSetting(reg, "sCurrency", settings.CurrencyString, true);
    } catch (const ERegistryException&) {
        return TFormatSettings();  // an unreadable store means the defaults
    }
    return settings;
}

}  // namespace

TFormatSettings SystemFormatSettings() {
    // Read again only when the store was saved since: a table's copy formats and reads dates
    // by the thousand, and each read of a value looks at the store's file.
    static std::mutex guard;
    static std::shared_ptr<const RegKey> seen;
    static TFormatSettings settings;
    std::shared_ptr<const RegKey> hive;
    try {
        hive = ReadHive(HKEY_CURRENT_USER);
    } catch (const ERegistryException&) {
        return TFormatSettings();
    }
    const std::lock_guard lock(guard);
    if (hive != seen) {
        settings = readSystemFormatSettings();
        seen = std::move(hive);
    }
    return settings;
}

int SystemTwoDigitYearMax() {
    constexpr int Default = 2029;
    try {
        TRegistry reg(HKEY_CURRENT_USER);
        if (!reg.OpenKeyReadOnly(International + QStringLiteral("\\Calendars\\TwoDigitYearMax")) ||
            !reg.ValueExists("1"))
            return Default;
        bool ok = false;
        const int year = reg.GetDataType("1") == TRegDataType::rdInteger ? (ok = true, reg.ReadInteger("1"))
                                                                          : reg.ReadString("1").trimmed().toInt(&ok);
        return ok && year >= 99 && year <= 9999 ? year : Default;
    } catch (const ERegistryException&) {
        return Default;
    }
}

void SetSystemFormatSettings(const TFormatSettings& settings) {
    TRegistry reg(HKEY_CURRENT_USER);
    if (!reg.OpenKey(International, true))
        throw ERegistryException(QStringLiteral("Failed to create key %1").arg(International));
    reg.WriteString("sShortDate", settings.ShortDateFormat);
    reg.WriteString("sTimeFormat", settings.LongTimeFormat);
    reg.WriteString("s1159", settings.TimeAMString);
    reg.WriteString("s2359", settings.TimePMString);
    reg.WriteString("sCurrency", settings.CurrencyString);
}

QString FormatCurrency(double amount, const TFormatSettings& settings) {
    QString digits = QString::number(std::fabs(amount), 'f', 2);
    for (qsizetype at = digits.indexOf('.') - 3; at > 0; at -= 3)
        digits.insert(at, ',');
    const QString money = settings.CurrencyString + digits;
    return amount < 0 && digits != QLatin1String("0.00") ? '(' + money + ')' : money;
}

TDateTimeText::Picture TDateTimeText::Read(const QString& format) {
    static const QString letters = QStringLiteral("dMyhHmst");
    Picture picture;
    QString literal;
    const auto endLiteral = [&] {
        if (!literal.isEmpty())
            picture << Part{0, 0, literal.toUtf8()};
        literal.clear();
    };
    qsizetype i = 0;
    while (i < format.size()) {
        const QChar c = format[i];
        if (c == '\'') {
            for (++i; i < format.size(); ++i) {
                if (format[i] == '\'') {
                    if (i + 1 == format.size() || format[i + 1] != '\'')
                        break;
                    ++i;  // '' inside quotes stands for one quote
                }
                literal += format[i];
            }
            ++i;
            continue;
        }
        qsizetype run = 1;
        while (i + run < format.size() && format[i + run] == c)
            ++run;
        if (letters.contains(c)) {
            endLiteral();
            picture << Part{char(c.unicode()), int(std::min<qsizetype>(run, 4)), {}};
        } else {
            literal += format.mid(i, run);
        }
        i += run;
    }
    endLiteral();
    return picture;
}

TDateTimeText::TDateTimeText(const TFormatSettings& settings)
    : date_(Read(settings.ShortDateFormat)),
      time_(Read(settings.LongTimeFormat)),
      am_(settings.TimeAMString.toUtf8()),
      pm_(settings.TimePMString.toUtf8()),
      amFirst_(settings.TimeAMString.left(1).toUtf8()),
      pmFirst_(settings.TimePMString.left(1).toUtf8()) {}

void TDateTimeText::Append(QByteArray& out, const Picture& picture, TDateTime value) const {
    int year, month, day, hour, minute, second, msec;
    DecodeDate(value, year, month, day);
    DecodeTime(value, hour, minute, second, msec);
    const auto name = [&](bool ofDay, int run) {
        const QLocale::FormatType names = run >= 4 ? QLocale::LongFormat : QLocale::ShortFormat;
        out += (ofDay ? QLocale::c().dayName(QDate(year, month, day).dayOfWeek(), names)
                      : QLocale::c().monthName(month, names))
                   .toUtf8();
    };
    for (const Part& part : picture) {
        const int width = part.Run >= 2 ? 2 : 1;
        switch (part.Letter) {
            case 0:
                out += part.Literal;
                break;
            case 'd':
                part.Run >= 3 ? name(true, part.Run) : appendNumber(out, day, width);
                break;
            case 'M':
                part.Run >= 3 ? name(false, part.Run) : appendNumber(out, month, width);
                break;
            case 'y':
                part.Run == 1 ? appendNumber(out, year % 10, 1)
                              : appendNumber(out, part.Run == 2 ? year % 100 : year, part.Run == 2 ? 2 : 4);
                break;
            case 'h':
                appendNumber(out, hour % 12 == 0 ? 12 : hour % 12, width);
                break;
            case 'H':
                appendNumber(out, hour, width);
                break;
            case 'm':
                appendNumber(out, minute, width);
                break;
            case 's':
                appendNumber(out, second, width);
                break;
            default:  // 't'
                out += hour < 12 ? (part.Run == 1 ? amFirst_ : am_) : (part.Run == 1 ? pmFirst_ : pm_);
        }
    }
}

void TDateTimeText::AppendTo(QByteArray& out, TDateTime value) const {
    Append(out, date_, value);
    if (TimeOf(value).Value != 0) {
        out += ' ';
        Append(out, time_, value);
    }
}

QString FormatDateTime(const QString& format, TDateTime value, const TFormatSettings& settings) {
    QByteArray out;
    TDateTimeText(settings).Append(out, TDateTimeText::Read(format), value);
    return QString::fromUtf8(out);
}

QString DateToStr(TDateTime value, const TFormatSettings& settings) {
    return FormatDateTime(settings.ShortDateFormat, value, settings);
}

QString TimeToStr(TDateTime value, const TFormatSettings& settings) {
    return FormatDateTime(settings.LongTimeFormat, value, settings);
}

QString DateTimeToStr(TDateTime value, const TFormatSettings& settings) {
    QByteArray out;
    TDateTimeText(settings).AppendTo(out, value);
    return QString::fromUtf8(out);
}

TDateTime StrToDate(const QString& text, const TFormatSettings& settings) {
    return readOrRaise(readDate, QStringLiteral("date"), text, settings);
}

TDateTime StrToTime(const QString& text, const TFormatSettings& settings) {
    return readOrRaise(readTime, QStringLiteral("time"), text, settings);
}

TDateTime StrToDateTime(const QString& text, const TFormatSettings& settings) {
    return readOrRaise(readDateTime, QStringLiteral("date and time"), text, settings);
}

bool TryStrToDate(const QString& text, TDateTime& value, const TFormatSettings& settings) {
    return tryRead(readDate, text, value, settings);
}

bool TryStrToTime(const QString& text, TDateTime& value, const TFormatSettings& settings) {
    return tryRead(readTime, text, value, settings);
}

bool TryStrToDateTime(const QString& text, TDateTime& value, const TFormatSettings& settings) {
    return tryRead(readDateTime, text, value, settings);
}

}  // namespace plat
