/*
 * Converts between DAO Variants and the values SQLite stores, and between declared column types
 * and DAO types. ToStored checks a Variant against a field's DAO type and size, raising overflow,
 * too-small or conversion errors, and yields the TStored that statements bind; ToVariant turns a
 * stored value back into a Variant of the field's type, falling back to the stored kind when the
 * value does not fit that type. ReadDeclaredType maps a column's declared type text to a DAO type
 * and size, and DeclaredTypeOf writes one back. Decimals go through DecimalText's one form: whole
 * numbers as integers, up to 15 significant digits as doubles, wider ones as their text.
 */
#include "platform/jet/engine/Values.h"

#include "platform/jet/engine/JetSql.h"

#include <QHash>
#include <QRegularExpression>
#include <cmath>
#include <limits>

using namespace dao;

namespace plat::jet {
namespace {

// The words of declared column types (SQLite's, Jet DDL's) and the DAO types they stand for.
const QHash<QString, int16_t>& declaredWords() {
    // Built once, on first use, from the space-separated lists; the keys are upper case, so a
    // caller must upper-case a word before looking it up, as ReadDeclaredType does.
    static const QHash<QString, int16_t> words = [] {
        const std::pair<int16_t, const char*> groups[] = {
            {dbText, "VARCHAR NVARCHAR CHAR NCHAR CHARACTER STRING ALPHANUMERIC"},
            {dbMemo, "TEXT MEMO LONGTEXT LONGCHAR NOTE CLOB"},
            {dbLong, "INTEGER INT LONG INTEGER4 INT4 COUNTER AUTOINCREMENT"},
            {dbInteger, "SMALLINT SHORT INTEGER2 INT2"},
            {dbByte, "TINYINT BYTE INTEGER1"},
            {dbBoolean, "BIT YESNO BOOLEAN BOOL LOGICAL LOGICAL1"},
            {dbCurrency, "CURRENCY MONEY"},
            {dbSingle, "REAL SINGLE FLOAT4 IEEESINGLE"},
            {dbDouble, "DOUBLE FLOAT FLOAT8 IEEEDOUBLE NUMBER"},
            {dbDate, "DATETIME DATE TIME TIMESTAMP"},
            {dbLongBinary, "BLOB LONGBINARY IMAGE OLEOBJECT GENERAL"},
            {dbBinary, "BINARY VARBINARY"},
            {dbGUID, "GUID UNIQUEIDENTIFIER"},
            {dbDecimal, "DECIMAL NUMERIC"},
            {dbBigInt, "BIGINT"},
        };
        QHash<QString, int16_t> map;
        for (const auto& [type, list] : groups)
            for (const QString& word : QString(list).split(' '))
                map.insert(word, type);
        return map;
    }();
    return words;
}

// Converts with ToInt64, then raises errNumericOverflow outside the inclusive range [low, high]:
// for a Byte (0..255) 255 passes and 256 raises.
int64_t checkedInteger(TEngineContext& context, const Variant& value, int64_t low, int64_t high) {
    const int64_t n = value.ToInt64();
    if (n < low || n > high)
        context.Raise(errNumericOverflow);
    return n;
}

// Only a Variant array of bytes is copied element by element; any other Variant goes through its
// text, each character taken as one Latin-1 byte.
QByteArray bytesOf(const Variant& value) {
    if (value.Type() != (VT_ARRAY | VT_UI1))
        return value.ToString().toLatin1();
    QByteArray bytes;
    for (int32_t i = VarArrayLowBound(value); i <= VarArrayHighBound(value); ++i)
        bytes.append(static_cast<char>(VarArrayGet(value, i).ToInt()));
    return bytes;
}

// Whether a double holds a decimal (in its one form, DecimalText) exactly: at most 15
// significant digits, which the shortest text of that double gives back.
bool fitsDouble(const QString& decimal) {
    // Skips the sign, leading zeros and a leading point, then counts what is left less one for a
    // point: "-0.00123" starts at the '1' and has 3 digits, "123.45" has 5. Zeros after the first
    // significant digit count, so "1200" has 4; the one form has no zeros ending a fraction.
    qsizetype first = 0;  // the first significant digit
    while (first < decimal.size() && (decimal[first] == u'-' || decimal[first] == u'0' || decimal[first] == u'.'))
        ++first;
    const qsizetype digits = decimal.size() - first - (decimal.indexOf(u'.', first) >= 0 ? 1 : 0);
    return digits <= std::numeric_limits<double>::digits10;
}

// Called by ToStored with a value that is neither Null nor Empty; errors raised here through the
// context keep their own numbers there.
TStored storedFor(TEngineContext& context, const Variant& value, int16_t type, int32_t size) {
    switch (type) {
        case dbBoolean:
            // True is stored as -1 and False as 0, matching StoredOf.
            return int64_t(value.ToBool() ? -1 : 0);
        case dbByte:
            return checkedInteger(context, value, 0, 255);
        case dbInteger:
            return checkedInteger(context, value, std::numeric_limits<int16_t>::min(),
                                  std::numeric_limits<int16_t>::max());
        case dbLong:
            return checkedInteger(context, value, std::numeric_limits<int32_t>::min(),
                                  std::numeric_limits<int32_t>::max());
        case dbBigInt:
            return value.ToInt64();
        case dbCurrency:
            return value.ToCurrency().ToDouble();
        case dbDate:
        case dbTime:
        case dbTimeStamp:
            return jetsql::DateToStorage(value.ToDateTime());
        case dbGUID: {
            // Stored as GUIDToString writes it: the text of a valid GUID with upper-case digits.
            QString text = value.ToString().trimmed();
            // A null out-pointer makes TryParseGuid only validate; only the letters a to f are
            // raised, so braces, hyphens and digits stay as written.
            if (!TryParseGuid(text, nullptr))
                context.Raise(errConversion);
            for (QChar& c : text)
                if (c >= u'a' && c <= u'f')
                    c = QChar(c.unicode() - u'a' + u'A');
            return text;
        }
        case dbText:
        case dbChar:
        case dbMemo: {
            const QString text = value.ToString();
            // A field's size counts characters, as a server counts them: a character outside
            // the Basic Multilingual Plane is one, not its two UTF-16 units.
            if (type != dbMemo && text.size() > size && CharacterCount(text) > size)
                context.Raise(errFieldTooSmall);
            return text;
        }
        case dbBinary:
        case dbVarBinary:
        case dbLongBinary: {
            const QByteArray bytes = bytesOf(value);
            // Binary and VarBinary sizes count bytes; LongBinary, like Memo above, has no limit.
            if (type != dbLongBinary && bytes.size() > size)
                context.Raise(errFieldTooSmall);
            return bytes;
        }
        case dbDecimal:
        case dbNumeric: {
            // A decimal keeps every digit it is given: a whole number as it is, a number's text
            // that no double holds as its text.
            if (value.Type() == VT_I8 || value.Type() == VT_I4 || value.Type() == VT_I2 || value.Type() == VT_UI1)
                return value.ToInt64();
            const double number = value.ToDouble();
            const std::optional<QString> text =
                value.Type() == VT_BSTR ? DecimalText(value.ToString().trimmed()) : std::nullopt;
            if (text) {
                bool whole = false;
                if (const qlonglong n = text->toLongLong(&whole); whole)
                    return int64_t(n);
                if (!fitsDouble(*text))
                    return *text;
            }
            return number;
        }
        // Single, Double, Float and any other type end here as a double.
        default:
            return value.ToDouble();
    }
}

}  // namespace

// Each high surrogate directly followed by a low one counts once; a lone surrogate counts as one
// character. "a" plus an emoji is 3 units and 2 characters.
qsizetype CharacterCount(QStringView text) {
    qsizetype count = text.size();
    for (qsizetype i = 0; i + 1 < text.size(); ++i)
        if (text[i].isHighSurrogate() && text[i + 1].isLowSurrogate())
            --count;
    return count;
}

bool IsValidDaoType(int16_t type) { return type >= dbBoolean && type <= dbTimeStamp && type != 13 && type != 14; }

bool IsTextType(int16_t type) { return type == dbText || type == dbMemo || type == dbChar; }

// The types whose size the field sets; Memo and LongBinary have none and FixedSize gives them 0.
bool IsSizedType(int16_t type) { return type == dbText || type == dbChar || type == dbBinary || type == dbVarBinary; }

// Sizes in bytes; the default 8 covers Currency, Double, Date, BigInt and the other 8-byte kinds.
int32_t FixedSize(int16_t type) {
    switch (type) {
        case dbBoolean:
        case dbByte:
            return 1;
        case dbInteger:
            return 2;
        case dbLong:
        case dbSingle:
            return 4;
        case dbGUID:
        case dbDecimal:
        case dbNumeric:
            return 16;
        case dbMemo:
        case dbLongBinary:
            return 0;
        default:
            return 8;
    }
}

int32_t DefaultSize(int16_t type) { return type == dbBinary || type == dbVarBinary ? 510 : 255; }

TDeclaredType ReadDeclaredType(const QString& declared) {
    // Captures the type words and the first number in parentheses: "nvarchar(50)" becomes
    // "NVARCHAR(50)", word "NVARCHAR" and size "50"; "DECIMAL(18,4)" gives word "DECIMAL" and size
    // "18". A text of other characters fails to match and is looked up whole.
    static const QRegularExpression shape(QStringLiteral("^\\s*([A-Z0-9_ ]*?)\\s*(?:\\(\\s*(\\d+)[^)]*\\))?\\s*$"));
    const QString upper = declared.toUpper();
    const QRegularExpressionMatch match = shape.match(upper);
    const QString word = match.hasMatch() ? match.captured(1) : upper;
    TDeclaredType result;
    if (const auto it = declaredWords().find(word); it != declaredWords().end()) {
        result.Type = *it;
        result.AutoIncrement = word == "COUNTER" || word == "AUTOINCREMENT";
    } else if (upper.contains("INT")) {
        result.Type = dbLong;
    } else if (upper.contains("CHAR") || upper.contains("CLOB") || upper.contains("TEXT") ||
               upper.trimmed().isEmpty()) {
        result.Type = dbMemo;
    } else if (upper.contains("BLOB")) {
        result.Type = dbLongBinary;
    } else {
        result.Type = dbDouble;
    }
    // Empty when the shape did not match or had no parentheses.
    const QString size = match.captured(2);
    // "TEXT(n)" is a Text field of n characters, "TEXT" alone a Memo.
    if (result.Type == dbMemo && !size.isEmpty())
        result.Type = dbText;
    // Sized types take the number given or DefaultSize ("VARBINARY" gives 510, "VARCHAR(40)" gives
    // 40); every other type takes FixedSize and ignores a number ("DOUBLE(10)" gives 8).
    result.Size =
        IsSizedType(result.Type) ? (size.isEmpty() ? DefaultSize(result.Type) : size.toInt()) : FixedSize(result.Type);
    return result;
}

// Most names read back through ReadDeclaredType as the same type, COUNTER also as AutoIncrement;
// CHAR reads back as Text, NUMERIC as Decimal, FLOAT as Double, and TIME and TIMESTAMP as Date.
QString DeclaredTypeOf(int16_t type, int32_t size, bool counter) {
    switch (type) {
        case dbBoolean:
            return QStringLiteral("BIT");
        case dbByte:
            return QStringLiteral("BYTE");
        case dbInteger:
            return QStringLiteral("SMALLINT");
        case dbLong:
            return counter ? QStringLiteral("COUNTER") : QStringLiteral("LONG");
        case dbCurrency:
            return QStringLiteral("CURRENCY");
        case dbSingle:
            return QStringLiteral("SINGLE");
        case dbDouble:
            return QStringLiteral("DOUBLE");
        case dbDate:
            return QStringLiteral("DATETIME");
        case dbBinary:
            return QStringLiteral("BINARY(%1)").arg(size);
        case dbText:
            return QStringLiteral("VARCHAR(%1)").arg(size);
        case dbLongBinary:
            return QStringLiteral("LONGBINARY");
        case dbMemo:
            return QStringLiteral("LONGTEXT");
        case dbGUID:
            return QStringLiteral("GUID");
        case dbBigInt:
            return QStringLiteral("BIGINT");
        case dbVarBinary:
            return QStringLiteral("VARBINARY(%1)").arg(size);
        case dbChar:
            return QStringLiteral("CHAR(%1)").arg(size);
        case dbNumeric:
            return QStringLiteral("NUMERIC");
        case dbDecimal:
            return QStringLiteral("DECIMAL");
        case dbFloat:
            return QStringLiteral("FLOAT");
        case dbTime:
            return QStringLiteral("TIME");
        default:
            return QStringLiteral("TIMESTAMP");
    }
}

Variant BytesToVariant(const QByteArray& bytes) {
    // Bounds 0 to size-1, so empty bytes ask for bounds 0 to -1.
    Variant array = VarArrayCreate(0, static_cast<int32_t>(bytes.size()) - 1, VT_UI1);
    for (int32_t i = 0; i < bytes.size(); ++i)
        VarArrayPut(array, Variant(static_cast<uint8_t>(bytes[i])), i);
    return array;
}

namespace {

// A stored value that is not Null as the Variant of its own kind.
Variant rawVariant(const TStored& value) {
    if (const auto* i = std::get_if<int64_t>(&value))
        return Variant(*i);
    if (const auto* d = std::get_if<double>(&value))
        return Variant(*d);
    if (const auto* s = std::get_if<QString>(&value))
        return Variant(*s);
    return BytesToVariant(std::get<QByteArray>(value));
}

// A decimal as the Variant that holds it exactly: a Double where a double holds the value (up to
// 15 significant digits, whole numbers up to 2^53), else a whole number of 64 bits, else the
// text of all of its digits (a server's decimal may have 38 and more).
Variant decimalVariant(const TStored& value) {
    // 2^53, the largest range in which a double holds every whole number: 9007199254740992 becomes
    // a Double, 9007199254740993 an Int64 Variant.
    constexpr int64_t exactInDouble = int64_t(1) << std::numeric_limits<double>::digits;
    const auto whole = [](int64_t n) {
        return n >= -exactInDouble && n <= exactInDouble ? Variant(double(n)) : Variant(n);
    };
    if (const auto* i = std::get_if<int64_t>(&value))
        return whole(*i);
    const auto* s = std::get_if<QString>(&value);
    if (!s)
        return rawVariant(value);
    const std::optional<QString> text = DecimalText(*s);
    if (!text)
        return Variant(*s);
    bool integral = false;
    if (const qlonglong n = text->toLongLong(&integral); integral)
        return whole(n);
    return fitsDouble(*text) ? Variant(text->toDouble()) : Variant(*text);
}

}  // namespace

// Null stays Null for every type. Any plat::Exception raised while converting returns the value as
// stored rather than failing.
Variant ToVariant(const TStored& value, int16_t type) {
    if (IsNull(value))
        return Variant::Null();
    // The common kinds stored as their own type, without going through a Variant of the
    // stored kind first (grids read every value of every row shown this way).
    if (const auto* s = std::get_if<QString>(&value); s && (type == dbText || type == dbMemo))
        return Variant(*s);
    if (const auto* i = std::get_if<int64_t>(&value); i && type == dbLong && *i >= INT32_MIN && *i <= INT32_MAX)
        return Variant(static_cast<int32_t>(*i));
    if (const auto* d = std::get_if<double>(&value); d && type == dbDouble)
        return Variant(*d);
    const Variant raw = rawVariant(value);
    // Whole numbers of the type's range read as the type; anything else as it is stored.
    const auto whole = [&](int64_t low, int64_t high) {
        // A text that does not convert to a number raises here and is returned as stored by the
        // handler below.
        const double d = raw.ToDouble();
        return d == std::floor(d) && d >= static_cast<double>(low) && d <= static_cast<double>(high);
    };
    try {
        switch (type) {
            case dbBoolean:
                return Variant(raw.ToBool());
            case dbByte:
                // A stored 200 reads as a Byte; 3.5 or 300 is not a whole number of the range and
                // reads as the stored Double or Int64.
                return whole(0, 255) ? Variant(static_cast<uint8_t>(raw.ToInt())) : raw;
            case dbInteger:
                return whole(INT16_MIN, INT16_MAX) ? Variant(static_cast<int16_t>(raw.ToInt())) : raw;
            case dbLong:
                return whole(INT32_MIN, INT32_MAX) ? Variant(raw.ToInt()) : raw;
            case dbBigInt:
                return whole(INT64_MIN, INT64_MAX) ? Variant(raw.ToInt64()) : raw;
            case dbCurrency:
                return Variant(raw.ToCurrency());
            case dbDecimal:
            case dbNumeric:
                return decimalVariant(value);
            case dbDate:
            case dbTime:
            case dbTimeStamp: {
                // A date stored as text is parsed by DateFromStorage, and returned as its text
                // when that fails; a number is taken as the date's serial value.
                TDateTime date;
                if (const auto* s = std::get_if<QString>(&value))
                    return jetsql::DateFromStorage(*s, date) ? Variant(date) : raw;
                return Variant(TDateTime(raw.ToDouble()));
            }
            case dbText:
            case dbMemo:
            case dbChar:
            case dbGUID:
                // Text types read from a blob decode it as UTF-8, and binary types read from a
                // text encode it as UTF-8.
                if (const auto* b = std::get_if<QByteArray>(&value))
                    return Variant(QString::fromUtf8(*b));
                return Variant(raw.ToString());
            case dbBinary:
            case dbVarBinary:
            case dbLongBinary:
                if (const auto* s = std::get_if<QString>(&value))
                    return BytesToVariant(s->toUtf8());
                return raw;
            default:
                return Variant(raw.ToDouble());
        }
    } catch (const plat::Exception&) {
        return raw;
    }
}

TStored ToStored(TEngineContext& context, const Variant& value, int16_t type, int32_t size) {
    // A by-reference Variant is unwrapped first; Null and Empty store Null whatever the type.
    const Variant& v = value.Deref();
    if (VarIsNull(v) || VarIsEmpty(v))
        return {};
    try {
        return storedFor(context, v, type, size);
    } catch (const EDaoError&) {
        throw;
    } catch (const plat::Exception&) {
        context.Raise(errConversion);
    }
}

// Stores a Variant by its own kind, with no field type, range or size check: Booleans as -1 or 0,
// Currency as a double, dates through DateToStorage, byte arrays as blobs and anything else as its
// text.
TStored StoredOf(const Variant& value) {
    const Variant& v = value.Deref();
    switch (v.Type()) {
        case VT_EMPTY:
        case VT_NULL:
            return {};
        case VT_BOOL:
            return int64_t(v.ToBool() ? -1 : 0);
        case VT_I2:
        case VT_I4:
        case VT_I8:
        case VT_UI1:
            return v.ToInt64();
        case VT_R8:
        case VT_CY:
            return v.ToDouble();
        case VT_DATE:
            return jetsql::DateToStorage(v.ToDateTime());
        case VT_ARRAY | VT_UI1:
            return bytesOf(v);
        default:
            return v.ToString();
    }
}

}  // namespace plat::jet
