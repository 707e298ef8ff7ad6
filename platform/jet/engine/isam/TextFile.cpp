/*
 * Reads a delimited or fixed-length text file as a table and writes rows back in the same layout.
 * The constructor builds the layout from the connect text, then the file's section of schema.ini,
 * which overrides it, and a byte-order mark settles the code page. It then decodes the whole file
 * into memory. makeColumns reads the header and scans the records to name the fields and guess the
 * types of undeclared columns. NextRecord then walks records from a position, and Values converts
 * their fields. FormatRow, fieldText, numberText and LineBreak build lines in the file's form, and
 * Save encodes the text and replaces the file.
 */
#include "platform/jet/engine/isam/TextFile.h"

#include "platform/files/DelimitedText.h"
#include "platform/files/Files.h"
#include "platform/inifiles/IniFiles.h"
#include "platform/jet/engine/JetSql.h"
#include "platform/jet/engine/Values.h"
#include "platform/jet/engine/isam/TextFolder.h"

#include <QFile>
#include <QFileInfo>
#include <QLocale>
#include <QRegularExpression>
#include <QSaveFile>
#include <QSet>
#include <algorithm>
#include <charconv>
#include <cmath>
#include <limits>
#include <optional>

using namespace dao;

namespace plat::jet {
namespace {

// File and table names both pass through this, so "a.csv" and "a#csv" name the same table.
QString tableNameOf(const QString& fileName) { return QString(fileName).replace('.', '#'); }

QStringList textFiles(TEngineContext& context, const QString& folder) {
    return FolderFiles(context, folder, {"txt", "csv", "tab", "asc"});
}

// A field name as the engine accepts it: no ".", "!", "`", "[", "]" or control characters,
// then as TrimmedSourceName makes it.
QString fieldName(QString name) {
    // E.g. " a.b[1] " becomes "a#b_1_" before TrimmedSourceName.
    name = name.trimmed();
    name.replace('.', '#');
    for (QChar& c : name)
        if (c == '!' || c == '`' || c == '[' || c == ']' || c.unicode() < 0x20)
            c = '_';
    return TrimmedSourceName(name);
}

// Yes/no words of connect texts, schema.ini and Yes/No columns; nullopt for anything else.
std::optional<bool> yesNo(const QString& text) {
    const QString word = text.trimmed().toUpper();
    // "-1" counts as true, matching the -1 that valueOf stores for a true Yes/No value.
    if (word == "YES" || word == "TRUE" || word == "1" || word == "-1" || word == "ON")
        return true;
    if (word == "NO" || word == "FALSE" || word == "0" || word == "OFF")
        return false;
    return std::nullopt;
}

// "CSVDelimited", "Delimited", "TabDelimited" or "Delimited(x)".
std::optional<QChar> delimiterOf(const QString& format) {
    const QString word = format.trimmed();
    // In a connect text "FMT=Delimited(;)" ends at its own semicolon.
    if (word.compare("Delimited(", Qt::CaseInsensitive) == 0)
        return QChar(';');
    if (word.compare("CSVDelimited", Qt::CaseInsensitive) == 0 || word.compare("Delimited", Qt::CaseInsensitive) == 0)
        return QChar(',');
    if (word.compare("TabDelimited", Qt::CaseInsensitive) == 0)
        return QChar('\t');
    // Any single character in the parentheses is accepted, except the double quote, CR and LF.
    static const QRegularExpression delimited(R"(^Delimited\((.)\)$)", QRegularExpression::CaseInsensitiveOption);
    if (const auto match = delimited.match(word);
        match.hasMatch() && !QStringLiteral("\"\r\n").contains(match.captured(1)))
        return match.captured(1).at(0);
    return std::nullopt;
}

// The widest column schema.ini may declare: a fixed-length field is written filled to its width.
constexpr int MaxWidth = 65535;

// A schema.ini column: its field and its width (0 where none is given).
struct TDeclaredColumn {
    TFieldDesc Field;
    int Width = 0;
};

// "Name Type [Width n]" of a schema.ini column; the name may be in double quotes.
std::optional<TDeclaredColumn> columnOf(const QString& entry) {
    static const QHash<QString, int16_t> types = {
        {"BIT", dbBoolean},     {"BOOLEAN", dbBoolean}, {"BYTE", dbByte},         {"SHORT", dbInteger},
        {"INTEGER", dbInteger}, {"LONG", dbLong},       {"CURRENCY", dbCurrency}, {"SINGLE", dbSingle},
        {"DOUBLE", dbDouble},   {"FLOAT", dbDouble},    {"DATETIME", dbDate},     {"DATE", dbDate},
        {"TEXT", dbText},       {"CHAR", dbText},       {"MEMO", dbMemo},         {"LONGCHAR", dbMemo}};
    // Group 1 is a quoted name, group 2 a bare one, group 3 the type word and group 4 the width.
    // E.g. "First Name" Text Width 20 gives a Text field "First Name" of size 20.
    static const QRegularExpression column(R"re(^\s*(?:"([^"]+)"|([^"\s]\S*))\s+(\w+)(?:\s+Width\s+(\d+))?\s*$)re",
                                           QRegularExpression::CaseInsensitiveOption);
    const auto match = column.match(entry);
    if (!match.hasMatch() || !types.contains(match.captured(3).toUpper()))
        return std::nullopt;
    TFieldDesc desc;
    desc.Name = fieldName(match.captured(1).isEmpty() ? match.captured(2) : match.captured(1));
    desc.Type = types.value(match.captured(3).toUpper());
    bool valid = true;
    // Too many digits for an int make toInt fail, and the entry is refused like a width outside
    // 1..65535.
    const int width = match.hasCaptured(4) ? match.captured(4).toInt(&valid) : 0;
    if (!valid || (match.hasCaptured(4) && (width < 1 || width > MaxWidth)))
        return std::nullopt;
    // Width 20 gives a Text field of size 20, while Width 300 or no width gives 255. The width
    // itself is kept whole for fixed-length reading.
    desc.Size = desc.Type == dbText ? (width > 0 && width < 255 ? width : 255) : FixedSize(desc.Type);
    desc.AllowZeroLength = IsTextType(desc.Type);
    return TDeclaredColumn{desc, width};
}

// What the non-empty values of a column seen so far could all be.
struct TGuess {
    // Each flag starts true and is cleared by the first non-empty value that does not fit it. Any
    // records that some non-empty value was seen, and Longest is the length of the longest value
    // in characters.
    bool Long = true, Double = true, Date = true, Currency = true, Truth = true;
    bool Any = false;
    bool Marked = false;  // some currency amount carries the currency symbol
    qsizetype Longest = 0;

    // Once this is false, later values only update Any and Longest.
    bool Open() const { return Long || Double || Date || Currency || Truth; }

    // The first flag still standing wins. E.g. "1" and "2.5" clear Long but keep Double, giving
    // Double. "$3" clears Double, so a column holding "4" and "$3" is Currency, provided the
    // symbol is the layout's. A column with no value at all is Text.
    int16_t Type() const {
        if (!Any)
            return dbText;
        if (Long)
            return dbLong;
        if (Double)
            return dbDouble;
        if (Currency && Marked)
            return dbCurrency;
        if (Date)
            return dbDate;
        if (Truth)
            return dbBoolean;
        return Longest > 255 ? dbMemo : dbText;
    }
};

// A number as QString::toDouble reads it (finite ones only). Qt's reading is slow enough to
// dominate the reading of a file, so a plain decimal ("12", "-0.50"), the shape of nearly every
// number in a file, is read directly (both round exactly), and a text with a character Qt never
// takes in a finite number (a date, a word) is no number without asking Qt.
std::optional<double> plainNumberOf(const QString& text) {
    // Texts longer than 48 characters are never copied and go to Qt.
    char plain[48] = {};
    const qsizetype n = text.size();
    bool isPlain = n > 0 && n <= qsizetype(sizeof plain), point = false;
    qsizetype run = 0;  // digits since the start or the point
    for (qsizetype i = 0; i < n; ++i) {
        const QChar c = text[i];
        if (c >= u'0' && c <= u'9') {
            ++run;
        } else if (c == u'.' && !point && run > 0) {
            point = true;
            run = 0;
        } else if (c != u'-' || i > 0) {
            // Signs and points elsewhere, exponents and blanks are Qt's to read.
            if (!QStringView(u"+-.eE\u2212").contains(c) && !c.isSpace())
                return std::nullopt;
            isPlain = false;
        }
        if (isPlain)
            plain[i] = char(c.unicode());
    }
    double value = 0;
    // There must be digits after the point, so "5." goes to Qt as well.
    if (isPlain && run > 0) {
        // from_chars must consume all n characters for the fast result to stand.
        if (const auto read = std::from_chars(plain, plain + n, value); read.ec == std::errc() && read.ptr == plain + n)
            return value;
    }
    bool ok = false;
    value = text.toDouble(&ok);
    // Results that are not finite are refused, whatever Qt returns.
    return ok && std::isfinite(value) ? std::optional<double>(value) : std::nullopt;
}

std::optional<int64_t> integerOf(const QString& text, int64_t low, int64_t high) {
    bool ok = false;
    const qlonglong value = text.toLongLong(&ok);
    return ok && value >= low && value <= high ? std::optional<int64_t>(value) : std::nullopt;
}

// schema.ini's DateTimeFormat ("dd.mm.yyyy hh:nn:ss") as the date and time formats of the
// settings: its letters are the date formats' of the file's writers (m the month, or the minute
// after an hour or before seconds, n the minute, h the hour of 24 unless AM/PM asks for 12,
// "..." literal text). The reader takes the order of day, month and year from the date part;
// the writer writes both parts.
void applyDateTimeFormat(const QString& format, TFormatSettings& settings) {
    // An AM/PM or A/P anywhere in the format makes every h a 12-hour picture.
    const bool twelve = format.contains(QLatin1String("AM/PM"), Qt::CaseInsensitive) ||
                        format.contains(QLatin1String("A/P"), Qt::CaseInsensitive);
    QString out;
    qsizetype timeStart = -1;  // where the first letter of the time is in out
    QChar last;                // the last letter of a date or time part written
    for (qsizetype i = 0; i < format.size();) {
        // AM/PM becomes "tt" and A/P becomes "t".
        if (format.mid(i, 5).compare(QLatin1String("AM/PM"), Qt::CaseInsensitive) == 0 ||
            format.mid(i, 3).compare(QLatin1String("A/P"), Qt::CaseInsensitive) == 0) {
            const bool full = format.mid(i, 5).compare(QLatin1String("AM/PM"), Qt::CaseInsensitive) == 0;
            out += full ? QStringLiteral("tt") : QStringLiteral("t");
            i += full ? 5 : 3;
            continue;
        }
        const QChar c = format[i];
        // Text in double quotes becomes single-quoted literal text, with inner single quotes
        // doubled. An unclosed quote runs to the end of the format.
        if (c == '"') {
            const qsizetype close = format.indexOf('"', i + 1);
            const QString literal = format.mid(i + 1, (close < 0 ? format.size() : close) - i - 1);
            out += '\'' + QString(literal).replace('\'', QLatin1String("''")) + '\'';
            i = close < 0 ? format.size() : close + 1;
            continue;
        }
        qsizetype run = 1;
        // A run is a letter repeated regardless of case, e.g. "YYyy" is one run of four.
        while (i + run < format.size() && format[i + run].toLower() == c.toLower())
            ++run;
        const QChar letter = c.toLower();
        QChar picture;
        if (letter == 'm') {
            qsizetype next = i + run;
            while (next < format.size() && !format[next].isLetter())
                ++next;
            // E.g. "dd.mm.yyyy hh:nn:ss": the first "mm" is followed by "y" and comes after "d",
            // so it is the month "MM". "hh" becomes "HH", "nn" becomes "mm", and the result is
            // "dd.MM.yyyy HH:mm:ss".
            const bool minute = last == 'h' || (next < format.size() && format[next].toLower() == 's');
            picture = minute ? QChar('m') : QChar('M');
        } else if (letter == 'n') {
            picture = 'm';
        } else if (letter == 'h') {
            picture = twelve ? 'h' : 'H';
        } else if (letter == 'd' || letter == 'y' || letter == 's') {
            picture = letter;
        }
        // Separators and other letters are copied unchanged.
        if (picture.isNull()) {
            out += format.mid(i, run);
        } else {
            // The first hour, minute or second picture marks where the time part begins;
            // everything before it is the date part.
            const bool time = letter == 'h' || letter == 'n' || letter == 's' || picture == 'm';
            if (time && timeStart < 0)
                timeStart = out.size();
            out += QString(run, picture);
            last = letter;
        }
        i += run;
    }
    // In the example the date part is "dd.MM.yyyy" and the time part "HH:mm:ss". A format without
    // time letters sets only the date format.
    const QString date = (timeStart < 0 ? out : out.left(timeStart)).trimmed();
    const QString time = timeStart < 0 ? QString() : out.mid(timeStart).trimmed();
    if (!date.isEmpty())
        settings.ShortDateFormat = date;
    if (!time.isEmpty())
        settings.LongTimeFormat = time;
}

template <class T>
TStored storedOf(const std::optional<T>& value) {
    return value ? TStored(*value) : TStored();
}

}  // namespace

QStringList TextTableNames(TEngineContext& context, const QString& folder) {
    QStringList names;
    for (const QString& file : textFiles(context, folder))
        names << tableNameOf(QFileInfo(file).fileName());
    return names;
}

// Names match regardless of case, but a match of exact case replaces an earlier inexact one. E.g.
// with "A.csv" and "a.csv", asking for "a.csv" gets "a.csv".
QStringList TextTableFiles(TEngineContext& context, const QString& folder, const QString& table) {
    const QString wanted = tableNameOf(table);
    QString path;
    for (const QString& file : textFiles(context, folder))
        if (tableNameOf(QFileInfo(file).fileName()).compare(wanted, Qt::CaseInsensitive) == 0 &&
            (path.isEmpty() || tableNameOf(QFileInfo(file).fileName()) == wanted))
            path = file;
    if (path.isEmpty())
        RaiseObjectNotFound(context, table);
    // The second entry is schema.ini of the same folder, looked up regardless of case.
    return {path, FindFileNoCase(QFileInfo(path).absolutePath() + "/schema.ini")};
}

TTextFile::TTextFile(TEngineContext& context, const QString& folder, const QString& table, const TConnect& connect)
    : context_(context), path_(TextTableFiles(context, folder, table).first()), dates_(SourceFormatSettings()) {
    QFile file(path_);
    if (!file.open(QIODevice::ReadOnly))
        RaiseCannotOpen(context, path_);
    const QByteArray bytes = file.readAll();
    // The settings' currency symbol is the default; CurrencySymbol in schema.ini may replace it.
    layout_.Currency.Symbol = dates_.CurrencyString;
    // The layout has to be read before decoding, since it chooses the code page.
    readLayout(QFileInfo(path_).absolutePath(), QFileInfo(path_).fileName(), connect);
    // A byte-order mark tells the file's encoding whatever its layout says.
    if (const int marked = TCodePage::OfByteOrderMark(bytes))
        layout_.CodePage = TCodePage(marked);
    text_ = layout_.CodePage.Decode(bytes);
    // The decoder keeps a leading mark as U+FEFF. It is cut from the text and remembered so that
    // Save writes it again.
    if (text_.startsWith(QChar(0xFEFF))) {
        byteOrderMark_ = true;
        text_.remove(0, 1);
    }
    makeColumns();
}

void TTextFile::badLayout(const QString& fault) const { RaiseBadFormat(context_, path_, fault); }

void TTextFile::readLayout(const QString& folder, const QString& fileName, const TConnect& connect) {
    // Empty settings leave the layout as it is. The connect text is applied first and schema.ini
    // second, so schema.ini overrides it.
    const auto apply = [&](const QString& header, const QString& format, const QString& codePage,
                           const QString& source) {
        if (!header.isEmpty()) {
            const std::optional<bool> yes = yesNo(header);
            if (!yes)
                badLayout(QStringLiteral("the header setting '%1' of %2 is neither yes nor no").arg(header, source));
            layout_.Header = *yes;
        }
        if (format.trimmed().compare(QLatin1String("FixedLength"), Qt::CaseInsensitive) == 0) {
            layout_.FixedLength = true;
        } else if (!format.isEmpty()) {
            const std::optional<QChar> delimiter = delimiterOf(format);
            if (!delimiter)
                badLayout(QStringLiteral("the format '%1' of %2 is not a format the engine reads").arg(format, source));
            layout_.Delimiter = *delimiter;
            layout_.FixedLength = false;
        }
        if (!codePage.isEmpty()) {
            const int number = TCodePage::NumberOf(codePage);
            if (number == 0)
                badLayout(QStringLiteral("the character set '%1' of %2 is unknown").arg(codePage, source));
            layout_.CodePage = TCodePage(number);
        }
    };
    apply(connect.Value("HDR"), connect.Value("FMT"), connect.Value("CHARACTERSET"),
          QStringLiteral("the connect text"));

    const QString schemaFile = FindFileNoCase(folder + "/schema.ini");
    if (!QFileInfo(schemaFile).isFile()) {
        // Without schema.ini no column can be declared, so FMT=FixedLength from the connect text
        // is refused here.
        checkFixedLength();
        return;
    }
    const TIniFile schema(schemaFile);
    apply(schema.ReadString(fileName, "ColNameHeader", {}), schema.ReadString(fileName, "Format", {}),
          schema.ReadString(fileName, "CharacterSet", {}), QStringLiteral("schema.ini"));
    // The value settings: one character each, but the currency symbol and the date format.
    const auto setting = [&](const char* key) { return schema.ReadString(fileName, key, {}).trimmed(); };
    const auto refuse = [&](const char* key, const QString& value, const QString& what) {
        badLayout(QStringLiteral("the setting %1=%2 of schema.ini is not %3").arg(key, value, what));
    };
    const auto symbol = [&](const char* key, QChar& into) {
        const QString value = schema.ReadString(fileName, key, {});
        if (value.isEmpty())
            return;
        // The value is not trimmed, so " ," is two characters and refused.
        if (value.size() != 1 || value[0].isDigit())
            refuse(key, value, QStringLiteral("one character"));
        into = value[0];
    };
    const auto number = [&](const char* key, int& into, int low, int high) {
        const QString value = setting(key);
        if (value.isEmpty())
            return;
        bool valid = false;
        const int n = value.toInt(&valid);
        if (!valid || n < low || n > high)
            refuse(key, value, QStringLiteral("a number from %1 to %2").arg(low).arg(high));
        into = n;
    };
    symbol("DecimalSymbol", layout_.DecimalSymbol);
    symbol("CurrencyDecimalSymbol", layout_.Currency.DecimalSymbol);
    symbol("CurrencyThousandSymbol", layout_.Currency.ThousandSymbol);
    if (const QString currency = setting("CurrencySymbol"); !currency.isEmpty())
        layout_.Currency.Symbol = currency;
    number("NumberDigits", layout_.NumberDigits, 0, 9);
    number("CurrencyDigits", layout_.Currency.Digits, 0, 9);
    number("CurrencyPosFormat", layout_.Currency.PositiveFormat, 0, TCurrencyFormat::PositiveFormats - 1);
    number("CurrencyNegFormat", layout_.Currency.NegativeFormat, 0, TCurrencyFormat::NegativeFormats - 1);
    // 0 means every row is scanned.
    number("MaxScanRows", layout_.MaxScanRows, 0, std::numeric_limits<int>::max());
    if (const QString zeros = setting("NumberLeadingZeros"); !zeros.isEmpty()) {
        const std::optional<bool> yes = yesNo(zeros);
        if (!yes)
            refuse("NumberLeadingZeros", zeros, QStringLiteral("yes or no"));
        layout_.NumberLeadingZeros = *yes;
    }
    // The delimiter is checked here, after Format has been applied, so the comparison sees the
    // delimiter the file will really use.
    if (const QString quote = schema.ReadString(fileName, "TextDelimiter", {}); !quote.isEmpty()) {
        if (quote.trimmed().compare(QLatin1String("none"), Qt::CaseInsensitive) == 0)
            layout_.TextDelimiter = QChar();
        else if (quote.size() != 1 || quote[0] == layout_.Delimiter || quote[0] == '\r' || quote[0] == '\n')
            refuse("TextDelimiter", quote, QStringLiteral("one character other than the delimiter, or \"none\""));
        else
            layout_.TextDelimiter = quote[0];
    }
    if (const QString format = setting("DateTimeFormat"); !format.isEmpty())
        applyDateTimeFormat(format, dates_);
    static const QRegularExpression columnKey(R"(^Col(\d+)$)", QRegularExpression::CaseInsensitiveOption);
    for (const QString& key : schema.ReadSection(fileName)) {
        const auto match = columnKey.match(key.trimmed());
        if (!match.hasMatch())
            continue;
        // ColN is 1-based in schema.ini and 0-based in the layout, e.g. Col3 fills index 2.
        const int number = match.captured(1).toInt();
        const QString entry = schema.ReadString(fileName, key, {});
        const std::optional<TDeclaredColumn> column = columnOf(entry);
        if (!column || number < 1 || number > MaxFileFields)
            badLayout(QStringLiteral("the column entry '%1=%2' of schema.ini is not of the form "
                                     "\"Name Type [Width n]\"")
                          .arg(key, entry));
        layout_.Declared.insert(number - 1, column->Field);
        if (column->Width > 0)
            layout_.Widths.insert(number - 1, column->Width);
    }
    checkFixedLength();
}

// A fixed-length file is read by the widths of its columns, which must all be declared.
void TTextFile::checkFixedLength() const {
    // E.g. Col1 and Col3 declared without Col2 is refused for column 2, as is any declared column
    // without a width.
    if (!layout_.FixedLength)
        return;
    if (layout_.Declared.isEmpty())
        badLayout(QStringLiteral("a fixed-length file needs its columns declared in schema.ini with their widths"));
    for (int i = 0; i <= layout_.Declared.lastKey(); ++i)
        if (!layout_.Declared.contains(i) || !layout_.Widths.contains(i))
            badLayout(QStringLiteral("the column %1 of a fixed-length file needs an entry Col%1=Name Type Width n in "
                                     "schema.ini")
                          .arg(i + 1));
}

void TTextFile::makeColumns() {
    qsizetype pos = 0;
    TTextRecord record;
    QStringList header;
    // The header record is taken only when there is one, and dataStart_ points after it, or at 0.
    if (layout_.Header && NextRecord(pos, record))
        header = record.Fields;
    dataStart_ = pos;

    // The number of guesses starts at the header's width and grows to the widest record.
    QList<TGuess> guesses(header.size());
    for (int scanned = 0; NextRecord(pos, record); ++scanned) {
        if (record.Fields.size() > guesses.size())
            guesses.resize(record.Fields.size());
        // Rows past MaxScanRows still widen the table, but their values no longer change the
        // guessed types.
        if (layout_.MaxScanRows > 0 && scanned >= layout_.MaxScanRows)
            continue;  // its fields count, not their values
        for (qsizetype i = 0; i < record.Fields.size(); ++i) {
            const QString& field = record.Fields[i];
            TGuess& guess = guesses[i];
            // Empty fields tell nothing, and a declared column keeps its declared type.
            if (field.isEmpty() || layout_.Declared.contains(i))
                continue;
            guess.Any = true;
            guess.Longest = std::max(guess.Longest, field.size());
            if (!guess.Open())
                continue;
            // The number test is made once here, for both the Double flag and the Date flag below.
            const bool number = numberOf(field).has_value();
            guess.Long = guess.Long && integerOf(field, std::numeric_limits<int32_t>::min(),
                                                 std::numeric_limits<int32_t>::max());
            guess.Double = guess.Double && number;
            if (guess.Currency) {
                bool marked = false;
                guess.Currency = layout_.Currency.Parse(field, &marked).has_value();
                guess.Marked = guess.Marked || marked;
            }
            guess.Truth = guess.Truth && (field.compare(QLatin1String("TRUE"), Qt::CaseInsensitive) == 0 ||
                                          field.compare(QLatin1String("FALSE"), Qt::CaseInsensitive) == 0);
            TDateTime date;
            // A text that reads as a number never counts as a date, so a column of plain numbers
            // cannot become a date column.
            guess.Date = guess.Date && !number && TryReadSourceDate(field, date, dates_);
        }
    }

    // A file with no field at all (empty, or only delimiters) is a table of one field, F1.
    const qsizetype count = std::max<qsizetype>(
        {guesses.size(), layout_.Declared.isEmpty() ? 0 : qsizetype(layout_.Declared.lastKey()) + 1, 1});
    if (count > MaxFileFields)
        badLayout(QStringLiteral("it has %1 columns, more than the %2 a table can have").arg(count).arg(MaxFileFields));
    // The column count is at least 1 and at least the widest record, the header, and the highest
    // declared column.
    guesses.resize(count);
    QSet<QString> taken;
    for (qsizetype i = 0; i < count; ++i) {
        TFieldDesc column;
        if (layout_.Declared.contains(i)) {
            column = layout_.Declared.value(i);
        } else {
            // Past the end of the header, value gives an empty name, which becomes F followed by
            // the column number below.
            column.Name = fieldName(header.value(i));
            column.Type = guesses[i].Type();
            column.Size = column.Type == dbText ? 255 : FixedSize(column.Type);
            column.AllowZeroLength = IsTextType(column.Type);
        }
        const QString numbered = QStringLiteral("F%1").arg(i + 1);
        // Names are compared without case. E.g. header "a,A,F2" gives "a", "F2" and "F3". Header
        // "F2," gives "F2" and "F2_2", since the second column's F2 is taken.
        if (column.Name.isEmpty() || taken.contains(column.Name.toUpper()))
            column.Name = numbered;
        for (int k = 2; taken.contains(column.Name.toUpper()); ++k)
            column.Name = QStringLiteral("%1_%2").arg(numbered).arg(k);
        taken.insert(column.Name.toUpper());
        columns_ << column;
    }
}

bool TTextFile::NextRecord(qsizetype& pos, TTextRecord& record) const {
    const QString& s = text_;
    const qsizetype n = s.size();
    while (pos < n) {
        record.Fields.clear();
        record.Start = pos;
        // A quoted delimited field may run over line breaks. pos then ends after the whole record,
        // not after the first line.
        layout_.FixedLength ? fixedFields(pos, record.Fields) : delimitedFields(pos, record.Fields);
        record.End = pos;
        // One CR, one LF, or CR LF ends the record.
        if (pos < n && s[pos] == '\r')
            ++pos;
        if (pos < n && s[pos] == '\n')
            ++pos;
        // Records whose fields are all empty, such as blank lines or lines of only delimiters, are
        // skipped.
        if (std::any_of(record.Fields.cbegin(), record.Fields.cend(), [](const QString& f) { return !f.isEmpty(); }))
            return true;
    }
    return false;
}

void TTextFile::fixedFields(qsizetype& pos, QStringList& fields) const {
    const QString& s = text_;
    qsizetype end = pos;
    while (end < s.size() && s[end] != '\r' && s[end] != '\n')
        ++end;
    // Each column's characters at their place; a short line leaves the last ones empty.
    for (const int width : layout_.Widths) {
        // E.g. widths 3 and 5 over the line "ab" give "ab" and "". Characters beyond the total
        // width are dropped when pos jumps to the end of the line.
        const qsizetype take = std::min<qsizetype>(width, end - pos);
        fields << QStringView(s).mid(pos, take).trimmed().toString();
        pos += take;
    }
    pos = end;
}

void TTextFile::delimitedFields(qsizetype& pos, QStringList& fields) const {
    const QString& s = text_;
    const qsizetype n = s.size();
    const QChar delimiter = layout_.Delimiter;
    const QChar quoteMark = layout_.TextDelimiter;
    const auto fieldEnd = [&](qsizetype p) {
        while (p < n && s[p] != delimiter && s[p] != '\r' && s[p] != '\n')
            ++p;
        return p;
    };
    for (;;) {
        qsizetype p = pos;
        // Blanks are skipped only to find an opening quote. With a tab delimiter the loop stops at
        // the tab, so an empty field is not swallowed.
        while (p < n && s[p] != delimiter && (s[p] == ' ' || s[p] == '\t'))
            ++p;
        QString field;
        if (p < n && !quoteMark.isNull() && s[p] == quoteMark) {
            // A quoted field runs to the lone closing quote ("" inside is one quote) and may
            // hold delimiters and line breaks; an unclosed one runs to the end of the file.
            for (++p;;) {
                const qsizetype quote = s.indexOf(quoteMark, p);
                field += QStringView(s).mid(p, (quote < 0 ? n : quote) - p);
                if (quote < 0) {
                    p = n;
                    break;
                }
                p = quote + 1;
                if (p < n && s[p] == quoteMark) {
                    field += quoteMark;
                    ++p;
                    continue;
                }
                break;
            }
            const qsizetype end = fieldEnd(p);
            // Text between the closing quote and the next delimiter is added trimmed, e.g. "ab"c ,
            // reads as abc.
            field += QStringView(s).mid(p, end - p).trimmed();
            p = end;
        } else {
            // An unquoted field is read from its own start and trimmed at both ends.
            p = fieldEnd(pos);
            field = QStringView(s).mid(pos, p - pos).trimmed().toString();
        }
        // Collecting stops after MaxFileFields + 1 fields. makeColumns then sees more columns than
        // allowed and refuses the file without holding a huge list.
        if (fields.size() <= MaxFileFields)  // one too many is enough to refuse the file
            fields << field;
        pos = p;
        // A delimiter at the end of a line gives one more empty field, e.g. "a," reads as "a" and
        // "".
        if (pos < n && s[pos] == delimiter) {
            ++pos;
            continue;
        }
        return;
    }
}

TStored TTextFile::valueOf(const QString& field, const TFieldDesc& column) const {
    // An empty field is null for every type, Text included.
    if (field.isEmpty())
        return {};
    switch (column.Type) {
        case dbBoolean: {
            const std::optional<bool> yes = yesNo(field);
            return yes ? TStored(int64_t(*yes ? -1 : 0)) : TStored();
        }
        // Values out of the type's range are null, e.g. "300" in a Byte column.
        case dbByte:
            return storedOf(integerOf(field, 0, 255));
        case dbInteger:
            return storedOf(integerOf(field, -32768, 32767));
        case dbLong:
            return storedOf(integerOf(field, std::numeric_limits<int32_t>::min(), std::numeric_limits<int32_t>::max()));
        case dbCurrency:
            return storedOf(layout_.Currency.Parse(field));
        case dbSingle:
        case dbDouble:
            return storedOf(numberOf(field));
        case dbDate: {
            TDateTime date;
            if (!TryReadSourceDate(field, date, dates_))
                return {};
            try {
                return jetsql::DateToStorage(date);
            } catch (const EConvertError&) {
                return {};
            }
        }
        default:
            return field;
    }
}

std::optional<double> TTextFile::numberOf(const QString& field) const {
    if (layout_.DecimalSymbol == '.')
        return plainNumberOf(field);
    // Another decimal symbol: a "." is no part of the number.
    if (field.contains('.'))
        return std::nullopt;
    return plainNumberOf(QString(field).replace(layout_.DecimalSymbol, '.'));
}

// A number in the layout's form: its decimal symbol, at least its decimals, with or without the
// zero before the decimal symbol; never fewer digits than read back to the same number.
QString TTextFile::numberText(double number) const {
    QString text = DelimitedNumber(number);
    if (text.contains('e'))
        return text;
    // E.g. NumberDigits 2 turns "0.5" into "0.50" and "3" into "3.00". Without leading zeros
    // "0.50" becomes ".50", and with "," it becomes ",50".
    if (layout_.NumberDigits > 0) {
        const qsizetype point = text.indexOf('.');
        const qsizetype decimals = point < 0 ? 0 : text.size() - point - 1;
        if (decimals < layout_.NumberDigits)
            text += (point < 0 ? QStringLiteral(".") : QString()) + QString(layout_.NumberDigits - decimals, '0');
    }
    if (!layout_.NumberLeadingZeros) {
        if (text.startsWith(QLatin1String("0.")))
            text.remove(0, 1);
        else if (text.startsWith(QLatin1String("-0.")))
            text.remove(1, 1);
    }
    return text.replace('.', layout_.DecimalSymbol);
}

TRow TTextFile::Values(const TTextRecord& record) const {
    TRow row;
    row.reserve(columns_.size());
    // A record shorter than the table gives null for the missing fields.
    for (qsizetype i = 0; i < columns_.size(); ++i)
        row << valueOf(record.Fields.value(i), columns_[i]);
    return row;
}

QString TTextFile::FormatRow(const TRow& row) const {
    // More values than columns is refused; fewer leave the remaining columns null.
    if (row.size() > columns_.size())
        context_.Raise(errInvalidArgument, QStringLiteral("The row has %1 values, but '%2' has %3 columns.")
                                               .arg(row.size())
                                               .arg(QFileInfo(path_).fileName())
                                               .arg(columns_.size()));
    QStringList fields;
    for (qsizetype i = 0; i < columns_.size(); ++i) {
        const TFieldDesc& column = columns_[i];
        const TStored value = row.value(i);
        QString text;
        const auto* integer = std::get_if<int64_t>(&value);
        const auto* number = std::get_if<double>(&value);
        if (column.Type == dbCurrency && (integer || number)) {
            text = layout_.Currency.Format(integer ? double(*integer) : *number);
        } else if (integer) {
            // True and False are written as words, which yesNo reads back as true and false.
            text = column.Type == dbBoolean ? QString(*integer ? "True" : "False") : QString::number(*integer);
        } else if (number) {
            text = numberText(*number);
        } else if (const auto* string = std::get_if<QString>(&value)) {
            TDateTime date;
            // Dates are held as stored strings. A Date column writes them in the file's date
            // format, while any other string is written as it is.
            text = column.Type == dbDate && jetsql::DateFromStorage(*string, date) ? DateTimeToStr(date, dates_)
                                                                                  : *string;
        } else if (std::holds_alternative<QByteArray>(value)) {
            context_.Raise(errConversion,
                           QStringLiteral("Data type conversion error: the column '%1' of a text file cannot hold "
                                          "binary data.")
                               .arg(column.Name));
        }
        // A null value gives an empty, unquoted field in a delimited file. In a fixed-length file
        // it is still padded to the column's width.
        fields << (IsNull(value) && !layout_.FixedLength ? text : fieldText(text, i));
    }
    return fields.join(layout_.FixedLength ? QString() : QString(layout_.Delimiter));
}

// A value's text as a field of the file: quoted where it must be (or a text column's always),
// or filled with blanks to its fixed length.
QString TTextFile::fieldText(const QString& text, qsizetype index) const {
    const TFieldDesc& column = columns_[index];
    const auto cannotHold = [&](const QString& what) {
        context_.Raise(errConversion, QStringLiteral("Data type conversion error: the value of the column '%1' "
                                                     "holds %2, which the layout of '%3' cannot hold.")
                                          .arg(column.Name, what, QFileInfo(path_).fileName()));
    };
    const bool lineBreak = text.contains('\r') || text.contains('\n');
    if (layout_.FixedLength) {
        const int width = layout_.Widths.value(int(index));
        if (lineBreak)
            cannotHold(QStringLiteral("a line break"));
        // Values longer than the column's width are refused, never cut; shorter ones are padded on
        // the right with blanks.
        if (text.size() > width)
            context_.Raise(errFieldTooSmall,
                           QStringLiteral("The field is too small to accept the amount of data you attempted to add: "
                                          "the column '%1' is %2 characters wide.")
                               .arg(column.Name)
                               .arg(width));
        return text.leftJustified(width, ' ');
    }
    if (layout_.TextDelimiter.isNull()) {
        // Reading trims fields and splits at delimiters and line breaks, so without quoting such a
        // value could not be read back.
        if (lineBreak || text.contains(layout_.Delimiter) || text != text.trimmed())
            cannotHold(QStringLiteral("the delimiter, a line break or blanks at an end"));
        return text;
    }
    // Text columns are always quoted, other columns only where DelimitedField finds it necessary.
    return DelimitedField(text, layout_.Delimiter, IsTextType(column.Type), layout_.TextDelimiter);
}

QString TTextFile::LineBreak() const {
    // The first LF decides: CR LF if a CR precedes it, else LF alone. Files with only CRs use CR,
    // and files with no line break at all use CR LF.
    const qsizetype feed = text_.indexOf('\n');
    if (feed > 0 && text_[feed - 1] == '\r')
        return QStringLiteral("\r\n");
    if (feed >= 0)
        return QStringLiteral("\n");
    return text_.contains('\r') ? QStringLiteral("\r") : QStringLiteral("\r\n");
}

void TTextFile::Save(const QString& text) const {
    // The mark is added back before encoding, so it is written in the file's own code page.
    // QSaveFile replaces the file only once every byte is written and committed.
    const QByteArray bytes = layout_.CodePage.Encode(byteOrderMark_ ? QChar(0xFEFF) + text : text);
    QSaveFile file(path_);
    if (!file.open(QIODevice::WriteOnly) || file.write(bytes) != bytes.size() || !file.commit())
        RaiseCannotWrite(context_, path_);
}

}  // namespace plat::jet
