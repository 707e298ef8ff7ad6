/*
 * Converts between the engine's DAO field types and the library's field types, turns any Variant
 * into the one kind each field type holds, and keeps lists of field and index definitions.
 * CoerceValue is the hub: TField::SetValue runs each value through Coerce, which wraps a failure
 * in an error naming the field, then checks the length of text before handing the value to the
 * dataset. Reads come back from the dataset by field index, and Text formats them for AsString.
 * Byte helpers move between QByteArray and VT_UI1 array Variants, and GUID helpers between GUID
 * structs and 16 bytes.
 */
#include "platform/db/Fields.h"

#include "platform/datetime/DateText.h"
#include "platform/db/DataSet.h"
#include "platform/jet/Dao.h"

#include <algorithm>
#include <limits>

namespace db {

using plat::Variant;

// Several DAO types share one field type: Byte and Integer both give ftSmallint, and Single,
// Double and Float all give ftFloat. A Long is ftAutoInc only when its attributes carry the
// auto-increment bit. A type not listed gives ftUnknown.
TFieldType FieldTypeOfDao(int16_t daoType, int32_t attributes) {
    switch (daoType) {
    case dao::dbBoolean: return ftBoolean;
    case dao::dbByte:
    case dao::dbInteger: return ftSmallint;
    case dao::dbLong: return (attributes & dao::dbAutoIncrField) ? ftAutoInc : ftInteger;
    case dao::dbCurrency: return ftCurrency;
    case dao::dbSingle:
    case dao::dbDouble:
    case dao::dbFloat: return ftFloat;
    case dao::dbNumeric:
    case dao::dbDecimal: return ftBCD;
    case dao::dbDate:
    case dao::dbTimeStamp: return ftDateTime;
    case dao::dbTime: return ftTime;
    case dao::dbText: return ftString;
    case dao::dbChar: return ftFixedChar;
    case dao::dbMemo: return ftMemo;
    case dao::dbBinary: return ftBytes;
    case dao::dbVarBinary: return ftVarBytes;
    case dao::dbLongBinary: return ftBlob;
    case dao::dbGUID: return ftGuid;
    case dao::dbBigInt: return ftLargeint;
    default: return ftUnknown;
    }
}

// Memo and formatted memo are both blob and text types, so isByteType has to exclude them through
// IsTextType.
bool IsBlobType(TFieldType type) {
    switch (type) {
    case ftBlob:
    case ftMemo:
    case ftGraphic:
    case ftFmtMemo:
    case ftParadoxOle:
    case ftDBaseOle:
    case ftTypedBinary:
    case ftOraBlob:
    case ftOraClob: return true;
    default: return false;
    }
}

QString DaoTypeName(int16_t daoType) {
    switch (daoType) {
    case dao::dbBoolean: return QStringLiteral("Boolean");
    case dao::dbByte: return QStringLiteral("Byte");
    case dao::dbInteger: return QStringLiteral("Integer");
    case dao::dbLong: return QStringLiteral("Long");
    case dao::dbCurrency: return QStringLiteral("Currency");
    case dao::dbSingle: return QStringLiteral("Single");
    case dao::dbDouble: return QStringLiteral("Double");
    case dao::dbDate: return QStringLiteral("Date");
    case dao::dbBinary: return QStringLiteral("Binary");
    case dao::dbText: return QStringLiteral("Text");
    case dao::dbLongBinary: return QStringLiteral("LongBinary");
    case dao::dbMemo: return QStringLiteral("Memo");
    case dao::dbGUID: return QStringLiteral("GUID");
    case dao::dbBigInt: return QStringLiteral("BigInt");
    case dao::dbVarBinary: return QStringLiteral("VarBinary");
    case dao::dbChar: return QStringLiteral("Char");
    case dao::dbNumeric: return QStringLiteral("Numeric");
    case dao::dbDecimal: return QStringLiteral("Decimal");
    case dao::dbFloat: return QStringLiteral("Float");
    case dao::dbTime: return QStringLiteral("Time");
    case dao::dbTimeStamp: return QStringLiteral("TimeStamp");
    default: return QStringLiteral("Unknown");
    }
}

Variant BytesToVariant(const QByteArray& bytes) {
    // The bounds run from 0 to size - 1, so three bytes fill indexes 0 to 2, one element per byte.
    Variant array = plat::VarArrayCreate(0, static_cast<int32_t>(bytes.size()) - 1, plat::VT_UI1);
    for (int i = 0; i < bytes.size(); ++i)
        plat::VarArrayPut(array, Variant(static_cast<uint8_t>(bytes[i])), i);
    return array;
}

// Null and Empty give no bytes, and a non-array gives the Latin-1 bytes of its text, so "AB" gives
// 0x41 0x42.
QByteArray VariantToBytes(const Variant& value) {
    if (plat::VarIsNull(value) || plat::VarIsEmpty(value))
        return {};
    if (!plat::VarIsArray(value))
        return value.ToString().toLatin1();
    QByteArray bytes;
    const int32_t high = plat::VarArrayHighBound(value);
    for (int32_t i = plat::VarArrayLowBound(value); i <= high; ++i)
        bytes.append(static_cast<char>(plat::VarArrayGet(value, i).ToInt() & 0xFF));
    return bytes;
}

bool IsTextType(TFieldType type) {
    return type == ftString || type == ftFixedChar || type == ftWideString || type == ftMemo || type == ftFmtMemo;
}

// Data1, Data2 and Data3 are written least significant byte first, so a Data1 of 0x11223344 gives
// bytes 44 33 22 11. Data4 is copied in its own order.
QByteArray GuidToBytes(const plat::GUID& g) {
    QByteArray b(16, '\0');
    for (int i = 0; i < 4; ++i)
        b[i] = static_cast<char>((g.Data1 >> (8 * i)) & 0xFF);
    for (int i = 0; i < 2; ++i) {
        b[4 + i] = static_cast<char>((g.Data2 >> (8 * i)) & 0xFF);
        b[6 + i] = static_cast<char>((g.Data3 >> (8 * i)) & 0xFF);
    }
    for (int i = 0; i < 8; ++i)
        b[8 + i] = static_cast<char>(g.Data4[i]);
    return b;
}

namespace {

// Byte and var-bytes fields, and the blob types that are not text, hold byte arrays. Memo fields
// hold text.
bool isByteType(TFieldType type) { return type == ftBytes || type == ftVarBytes || (IsBlobType(type) && !IsTextType(type)); }


}  // namespace

// The inverse of GuidToBytes. It reads b[0] to b[15] without checking the size, so the caller must
// pass 16 bytes, as guidOf does.
plat::GUID BytesToGuid(const QByteArray& b) {
    // Casting through uint8_t first stops a byte above 0x7F from sign-extending: 0xFF read as char
    // -1 would otherwise widen to 0xFFFFFFFF.
    auto byte = [&](int i) { return static_cast<uint32_t>(static_cast<uint8_t>(b[i])); };
    plat::GUID g;
    g.Data1 = byte(0) | byte(1) << 8 | byte(2) << 16 | byte(3) << 24;
    g.Data2 = static_cast<uint16_t>(byte(4) | byte(5) << 8);
    g.Data3 = static_cast<uint16_t>(byte(6) | byte(7) << 8);
    for (int i = 0; i < 8; ++i)
        g.Data4[i] = static_cast<uint8_t>(byte(8 + i));
    return g;
}

namespace {

// Two inputs are accepted: a byte array of exactly 16 bytes, or text that parses as a GUID once
// trimmed. Anything else, Null included, raises EConvertError.
plat::GUID guidOf(const Variant& value) {
    if (plat::VarIsArray(value)) {
        const QByteArray bytes = VariantToBytes(value);
        if (bytes.size() == 16)
            return BytesToGuid(bytes);
    } else if (value.Type() == plat::VT_BSTR) {
        plat::GUID g;
        if (plat::TryParseGuid(value.ToString().trimmed(), &g))
            return g;
    }
    throw plat::EConvertError(QStringLiteral("Not a GUID"));
}

// Text is matched as a prefix of the words, checked in order, so "T", "ye" and "FA" all work. An
// empty trimmed text is skipped, because every word starts with "". Any other text, and any
// non-text value, goes to ToBool.
bool booleanOf(const Variant& value) {
    if (value.Type() == plat::VT_BSTR) {
        const QString t = value.ToString().trimmed().toLower();
        if (!t.isEmpty())
            for (const auto& [word, result] : {std::pair{"true", true}, {"false", false}, {"yes", true}, {"no", false}})
                if (QLatin1String(word).startsWith(t))
                    return result;
    }
    return value.ToBool();
}

// Gives the value's text for error messages. When the value has no text form, it falls back to the
// name of its Variant type.
QString describe(const Variant& value) {
    try {
        return plat::VarToStr(value);
    } catch (const plat::Exception&) {
        return plat::VarTypeAsText(value.Type());
    }
}

}  // namespace

// Null and Empty are handled first, then all byte types, before the switch. As a result a blob
// holding text still becomes a byte array. GUIDs are kept as text. Types with no case, such as
// ftVariant, pass through unchanged.
Variant CoerceValue(const Variant& value, TFieldType type) {
    if (plat::VarIsNull(value) || plat::VarIsEmpty(value))
        return Variant::Null();
    if (isByteType(type))
        return BytesToVariant(VariantToBytes(value));
    switch (type) {
    case ftGuid: return Variant(plat::GUIDToString(guidOf(value)));
    case ftSmallint:
    case ftInteger:
    case ftWord:
    case ftAutoInc: return Variant(value.ToInt());
    case ftLargeint: return Variant(value.ToInt64());
    case ftFloat: return Variant(value.ToDouble());
    case ftBCD:
    case ftFMTBcd: {
        // A decimal keeps every digit it is given, as the engine stores it: a whole number of
        // 64 bits as it is, the text of a number a Double would round as that text.
        if (value.Type() == plat::VT_I8)
            return value;
        const double number = value.ToDouble();  // refuses what is no number
        if (value.Type() == plat::VT_BSTR) {
            const QString text = value.ToString().trimmed();
            // Only digits are counted, not the sign or the point. digits10 of a double is 15, so
            // "1234567890.1234567" has 17 digits and stays text, while "123.45" becomes the double
            // 123.45.
            if (std::count_if(text.cbegin(), text.cend(), [](QChar c) { return c.isDigit(); }) >
                std::numeric_limits<double>::digits10)
                return Variant(text);
        }
        return Variant(number);
    }
    case ftCurrency: return Variant(value.ToCurrency());
    case ftBoolean: return Variant(booleanOf(value));
    case ftDate:
    case ftTime:
    case ftDateTime:
    case ftTimeStamp: return Variant(value.ToDateTime());
    default: return IsTextType(type) ? Variant(value.ToString()) : value;
    }
}

// ---- definitions --------------------------------------------------------------------------

const TFieldDef& TFieldDefs::Items(int index) const {
    // A negative index or one past the end raises EDatabaseError rather than reaching the list.
    if (index < 0 || index >= items_.size())
        throw EDatabaseError(QStringLiteral("List index out of bounds (%1)").arg(index));
    return items_[index];
}

// Names compare ignoring case, so adding "ID" after "id" raises EDatabaseError.
TFieldDef& TFieldDefs::Add(const QString& name, TFieldType type, int size, bool required) {
    if (IndexOf(name) >= 0)
        throw EDatabaseError(QStringLiteral("Duplicate field name '%1'").arg(name));
    items_.append(TFieldDef{name, type, size, required});
    return items_.last();
}

int TFieldDefs::IndexOf(const QString& name) const {
    for (int i = 0; i < items_.size(); ++i)
        if (items_[i].Name.compare(name, Qt::CaseInsensitive) == 0)
            return i;
    return -1;
}

const TIndexDef& TIndexDefs::Items(int index) const {
    if (index < 0 || index >= items_.size())
        throw EDatabaseError(QStringLiteral("List index out of bounds (%1)").arg(index));
    return items_[index];
}

// Unlike field definitions, a repeated name is appended as well, and IndexOf then finds the first
// one.
TIndexDef& TIndexDefs::Add(const QString& name, const QString& fields, TIndexOptions options) {
    items_.append(TIndexDef{name, fields, options});
    return items_.last();
}

int TIndexDefs::IndexOf(const QString& name) const {
    for (int i = 0; i < items_.size(); ++i)
        if (items_[i].Name.compare(name, Qt::CaseInsensitive) == 0)
            return i;
    return -1;
}

// ---- fields -------------------------------------------------------------------------------

TField::TField(TDataSet& dataSet, int index, const TFieldDef& def) : dataSet_(dataSet), index_(index), def_(def) {}

// The field holds no value of its own. It asks the dataset for the value at its index.
Variant TField::Value() const { return dataSet_.fieldValue(index_); }

void TField::SetValue(const Variant& value) {
    const Variant coerced = Coerce(value);
    // A text longer than its field is refused here, where only this field is concerned: the
    // engine would refuse it at the post and fail the whole row.
    const bool sized = def_.DataType == ftString || def_.DataType == ftFixedChar || def_.DataType == ftWideString;
    // Coercion runs first, so a number written to a string field is measured as its text. Only
    // string, fixed-char and wide-string fields with a positive size are checked, so memos and
    // size 0 are unlimited. With size 5, "abcdef" raises before the dataset is touched.
    if (sized && def_.Size > 0 && coerced.Type() == plat::VT_BSTR && coerced.ToString().size() > def_.Size)
        throw plat::EConvertError(
            QStringLiteral("The text is longer than the %1 characters of field '%2'").arg(def_.Size).arg(def_.Name));
    dataSet_.setFieldValue(*this, coerced);
}

bool TField::IsNull() const {
    const Variant v = Value();
    return plat::VarIsNull(v) || plat::VarIsEmpty(v);
}

void TField::Clear() { SetValue(Variant::Null()); }

QString TField::AsString() const { return Text(Value()); }

// Empty text becomes Null for every type, so SetAsString cannot store "" in a string field.
void TField::SetAsString(const QString& text) { SetValue(text.isEmpty() ? Variant::Null() : Variant(text)); }

// The As readers give 0, 0.0, a default TDateTime or false for Null instead of converting it.
int32_t TField::AsInteger() const { return IsNull() ? 0 : Value().ToInt(); }

double TField::AsFloat() const { return IsNull() ? 0.0 : Value().ToDouble(); }

plat::TDateTime TField::AsDateTime() const { return IsNull() ? plat::TDateTime() : Value().ToDateTime(); }

bool TField::AsBoolean() const { return IsNull() ? false : Value().ToBool(); }

// A GUID field holds text, so its bytes come from parsing that text through AsGuid. Any other
// field gives VariantToBytes of its value, which for text means its Latin-1 bytes.
QByteArray TField::AsBytes() const {
    if (def_.DataType == ftGuid)
        return IsNull() ? QByteArray() : GuidToBytes(AsGuid());
    return VariantToBytes(Value());
}

// A Null value also fails in guidOf and is reported here with the field's name.
plat::GUID TField::AsGuid() const {
    const Variant v = Value();
    try {
        return guidOf(v);
    } catch (const plat::Exception&) {
        throw plat::EConvertError(QStringLiteral("'%1' is not a valid GUID in field '%2'").arg(describe(v), def_.Name));
    }
}

// Any plat::Exception from the conversion is replaced by one EConvertError that shows the value
// and names the field.
Variant TField::Coerce(const Variant& value) const {
    try {
        return CoerceValue(value, def_.DataType);
    } catch (const plat::Exception&) {
        throw plat::EConvertError(
            QStringLiteral("'%1' is not a valid value for field '%2'").arg(describe(value), def_.Name));
    }
}

// Byte values show as Latin-1 characters, and dates and times use the formatting of their own
// type. Booleans show as "True" or "False", and other types use the value's own text.
QString TField::Text(const Variant& value) const {
    if (plat::VarIsNull(value) || plat::VarIsEmpty(value))
        return {};
    if (isByteType(def_.DataType))
        return QString::fromLatin1(VariantToBytes(value));
    switch (def_.DataType) {
    case ftDate: return plat::DateToStr(value.ToDateTime());
    case ftTime: return plat::TimeToStr(value.ToDateTime());
    case ftDateTime:
    case ftTimeStamp: return plat::DateTimeToStr(value.ToDateTime());
    case ftBoolean: return value.ToBool() ? QStringLiteral("True") : QStringLiteral("False");
    default: return value.ToString();
    }
}

}  // namespace db
