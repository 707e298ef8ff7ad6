#include "platform/com/Variant.h"

#include "platform/datetime/DateText.h"

#include <charconv>
#include <cmath>
#include <limits>
#include <optional>

namespace plat {

// The pieces of a Variant that the free functions below need.
struct VariantAccess {
    static const Variant::Storage& value(const Variant& v) { return v.value_; }
    static Variant::Storage& value(Variant& v) { return v.value_; }
    static Variant make(VARTYPE vt, Variant::Storage s) { return Variant(vt, std::move(s)); }
};

namespace {

using Access = VariantAccess;

[[noreturn]] void cannotConvert(VARTYPE from, VARTYPE to) {
    throw EVariantError(QStringLiteral("Could not convert variant of type (%1) into type (%2)")
                            .arg(VarTypeAsText(from), VarTypeAsText(to)));
}

[[noreturn]] void overflow(VARTYPE from, VARTYPE to) {
    throw EVariantError(QStringLiteral("Overflow while converting variant of type (%1) into type (%2)")
                            .arg(VarTypeAsText(from), VarTypeAsText(to)));
}

[[noreturn]] void outOfBounds() { throw EVariantError(QStringLiteral("Variant or safe array index out of bounds")); }

[[noreturn]] void invalidType(VARTYPE vt) {
    throw EVariantError(QStringLiteral("Invalid variant type (%1)").arg(VarTypeAsText(vt)));
}

bool isIntegral(VARTYPE vt) { return vt == VT_I2 || vt == VT_I4 || vt == VT_I8 || vt == VT_UI1 || vt == VT_BOOL; }
bool isNumeric(VARTYPE vt) { return isIntegral(vt) || vt == VT_R8 || vt == VT_DATE || vt == VT_CY; }
bool isObject(VARTYPE vt) { return vt == VT_DISPATCH || vt == VT_UNKNOWN; }

int64_t intOf(const Variant& v) { return std::get<int64_t>(Access::value(v)); }
double doubleOf(const Variant& v) { return std::get<double>(Access::value(v)); }
const QString& textOf(const Variant& v) { return std::get<QString>(Access::value(v)); }
IUnknown* objectOf(const Variant& v) { return std::get<ComPtr<IUnknown>>(Access::value(v)).get(); }

// A numeric variant's value (currency scaled back).
double numberOf(const Variant& v) {
    if (isIntegral(v.Type()))
        return static_cast<double>(intOf(v));
    if (v.Type() == VT_CY)
        return Currency(intOf(v)).ToDouble();
    return doubleOf(v);
}

// Plain decimal text ("-12.5", "3e4"), read without Qt's locale machinery: every number a
// table receives as text passes here. Anything else is left to QString::toDouble.
std::optional<double> parsePlainNumber(const QString& text) {
    constexpr qsizetype kLongest = 64;
    char ascii[kLongest];
    const qsizetype n = text.size();
    if (n == 0 || n > kLongest)
        return std::nullopt;
    const QChar* in = text.constData();
    for (qsizetype i = 0; i < n; ++i) {
        const char16_t u = in[i].unicode();
        if (!((u >= '0' && u <= '9') || u == '.' || u == '-' || u == 'e' || u == 'E'))
            return std::nullopt;
        ascii[i] = static_cast<char>(u);
    }
    double d = 0;
    const auto [end, error] = std::from_chars(ascii, ascii + n, d);
    if (error != std::errc() || end != ascii + n)
        return std::nullopt;
    return d;
}

std::optional<double> parseNumber(const QString& text) {
    if (const std::optional<double> plain = parsePlainNumber(text); plain && std::isfinite(*plain))
        return plain;
    bool ok = false;
    const double d = text.trimmed().toDouble(&ok);
    if (!ok || !std::isfinite(d))
        return std::nullopt;
    return d;
}

std::optional<bool> parseBool(const QString& text) {
    const QString t = text.trimmed();
    if (t.compare(QLatin1String("True"), Qt::CaseInsensitive) == 0)
        return true;
    if (t.compare(QLatin1String("False"), Qt::CaseInsensitive) == 0)
        return false;
    return std::nullopt;
}

// Text as a number: a numeric text, else "True" (-1) or "False" (0).
std::optional<double> textAsNumber(const QString& text) {
    if (auto d = parseNumber(text))
        return d;
    if (auto b = parseBool(text))
        return *b ? -1.0 : 0.0;
    return std::nullopt;
}

// Rounds half to even, as variant conversions to integers do.
int64_t roundToInt64(double d, VARTYPE from, VARTYPE to) {
    const double r = std::nearbyint(d);
    if (!(r >= -9223372036854775808.0 && r < 9223372036854775808.0))
        overflow(from, to);
    return static_cast<int64_t>(r);
}

int64_t currencyToInt64(int64_t scaled) {
    int64_t whole = scaled / 10000;
    const int64_t rest = scaled % 10000;
    const int64_t half = rest < 0 ? -rest : rest;
    if (half > 5000 || (half == 5000 && whole % 2 != 0))
        whole += scaled < 0 ? -1 : 1;
    return whole;
}

// The value as an integer of type `to` (VT_I2, VT_I4, VT_I8 or VT_UI1), range checked.
int64_t toInteger(const Variant& value, VARTYPE to) {
    const Variant& v = value.Deref();
    const VARTYPE vt = v.Type();
    int64_t n = 0;
    if (vt == VT_EMPTY)
        n = 0;
    else if (isIntegral(vt))
        n = intOf(v);
    else if (vt == VT_CY)
        n = currencyToInt64(intOf(v));
    else if (vt == VT_R8 || vt == VT_DATE)
        n = roundToInt64(doubleOf(v), vt, to);
    else if (vt == VT_BSTR) {
        bool ok = false;
        n = textOf(v).trimmed().toLongLong(&ok);
        if (!ok) {
            const auto d = textAsNumber(textOf(v));
            if (!d)
                cannotConvert(vt, to);
            n = roundToInt64(*d, vt, to);
        }
    } else
        cannotConvert(vt, to);
    const bool fits = to == VT_I2    ? n >= std::numeric_limits<int16_t>::min() && n <= std::numeric_limits<int16_t>::max()
                      : to == VT_I4  ? n >= std::numeric_limits<int32_t>::min() && n <= std::numeric_limits<int32_t>::max()
                      : to == VT_UI1 ? n >= 0 && n <= 255
                                     : true;
    if (!fits)
        overflow(vt, to);
    return n;
}

Currency currencyFromDouble(double d, VARTYPE from) {
    if (!(std::fabs(d) < 922337203685477.0))
        overflow(from, VT_CY);
    return Currency::FromDouble(d);
}

// The class library's float text: 15 significant digits, exponent as "E-5" / "E20".
QString formatDouble(double d) {
    QString s = QString::number(d, 'g', 15);
    const int e = s.indexOf(QLatin1Char('e'));
    if (e < 0)
        return s;
    const int exponent = s.mid(e + 1).toInt();
    return s.left(e) + QLatin1Char('E') + QString::number(exponent);
}

QString formatCurrency(int64_t scaled) {
    const bool negative = scaled < 0;
    const uint64_t magnitude = negative ? 0 - static_cast<uint64_t>(scaled) : static_cast<uint64_t>(scaled);
    QString s = QString::number(magnitude / 10000);
    if (const uint64_t fraction = magnitude % 10000) {
        QString digits = QString::number(fraction).rightJustified(4, QLatin1Char('0'));
        while (digits.endsWith(QLatin1Char('0')))
            digits.chop(1);
        s += QLatin1Char('.') + digits;
    }
    return negative ? QLatin1Char('-') + s : s;
}

// Empty equals the "zero" of every type: 0, "", false, a null object.
bool isZeroValue(const Variant& v) {
    if (v.Type() == VT_BSTR)
        return textOf(v).isEmpty();
    if (isNumeric(v.Type()))
        return numberOf(v) == 0.0;
    if (isObject(v.Type()))
        return objectOf(v) == nullptr;
    return false;
}

bool isArrayElementType(VARTYPE vt) {
    return isNumeric(vt) || vt == VT_BSTR || vt == VT_ERROR || vt == VT_VARIANT || isObject(vt);
}

// The array a variant holds (or refers to); raises for any other variant.
template <class V>
auto& arrayOf(V& array) {
    auto& v = array.Deref();
    if (!(v.Type() & VT_ARRAY))
        throw EVariantError(QStringLiteral("Variant is not an array"));
    return std::get<VariantArray>(Access::value(v));
}

// The element of index as a position in the items; raises when out of bounds.
size_t position(const VariantArray& a, int32_t index) {
    const int64_t pos = static_cast<int64_t>(index) - a.LowBound;
    if (pos < 0 || pos >= static_cast<int64_t>(a.Items.size()))
        outOfBounds();
    return static_cast<size_t>(pos);
}

void checkDimension(int dim) {
    if (dim != 1)
        outOfBounds();
}

}  // namespace

Variant::Variant(int16_t v) : vt_(VT_I2), value_(int64_t(v)) {}
Variant::Variant(int32_t v) : vt_(VT_I4), value_(int64_t(v)) {}
Variant::Variant(int64_t v) : vt_(VT_I8), value_(v) {}
Variant::Variant(uint8_t v) : vt_(VT_UI1), value_(int64_t(v)) {}
Variant::Variant(double v) : vt_(VT_R8), value_(v) {}
Variant::Variant(bool v) : vt_(VT_BOOL), value_(int64_t(v ? VARIANT_TRUE : VARIANT_FALSE)) {}
Variant::Variant(Currency v) : vt_(VT_CY), value_(v.Scaled) {}
Variant::Variant(TDateTime v) : vt_(VT_DATE), value_(v.Value) {}
Variant::Variant(const QString& v) : vt_(VT_BSTR), value_(v) {}
Variant::Variant(const char* v) : vt_(VT_BSTR), value_(QString::fromUtf8(v)) {}
Variant::Variant(IDispatch* v) : vt_(VT_DISPATCH), value_(ComPtr<IUnknown>(v)) {}
Variant::Variant(const ComPtr<IDispatch>& v) : Variant(v.get()) {}
Variant::Variant(IUnknown* v) : vt_(VT_UNKNOWN), value_(ComPtr<IUnknown>(v)) {}

Variant& Variant::operator=(const Variant& other) {
    QString* text = vt_ == VT_BSTR ? std::get_if<QString>(&value_) : nullptr;
    const QString* given = other.vt_ == VT_BSTR ? std::get_if<QString>(&other.value_) : nullptr;
    if (text && given) {
        if (!text->isSharedWith(*given))
            *text = *given;
        return *this;
    }
    value_ = other.value_;
    vt_ = other.vt_;
    return *this;
}

Variant Variant::Null() { return Variant(VT_NULL, {}); }
Variant Variant::Error(HRESULT scode) { return Variant(VT_ERROR, int64_t(scode)); }
Variant Variant::ByRef(Variant& target) { return Variant(VT_BYREF | VT_VARIANT, &target.Deref()); }

Variant& Variant::Deref() { return IsByRef() ? *std::get<Variant*>(value_) : *this; }
const Variant& Variant::Deref() const { return IsByRef() ? *std::get<Variant*>(value_) : *this; }

QString Variant::ToString() const {
    const Variant& v = Deref();
    switch (v.vt_) {
    case VT_EMPTY: return {};
    case VT_BSTR: return textOf(v);
    case VT_BOOL: return intOf(v) ? QStringLiteral("True") : QStringLiteral("False");
    case VT_I2:
    case VT_I4:
    case VT_I8:
    case VT_UI1: return QString::number(intOf(v));
    case VT_R8: return formatDouble(doubleOf(v));
    case VT_CY: return formatCurrency(intOf(v));
    case VT_DATE: return DateTimeToStr(TDateTime(doubleOf(v)));
    default: cannotConvert(v.vt_, VT_BSTR);
    }
}

int32_t Variant::ToInt() const { return static_cast<int32_t>(toInteger(*this, VT_I4)); }
int64_t Variant::ToInt64() const { return toInteger(*this, VT_I8); }

double Variant::ToDouble() const {
    const Variant& v = Deref();
    if (v.vt_ == VT_EMPTY)
        return 0.0;
    if (isNumeric(v.vt_))
        return numberOf(v);
    if (v.vt_ == VT_BSTR)
        if (auto d = textAsNumber(textOf(v)))
            return *d;
    cannotConvert(v.vt_, VT_R8);
}

bool Variant::ToBool() const {
    const Variant& v = Deref();
    if (v.vt_ == VT_EMPTY)
        return false;
    if (isNumeric(v.vt_))
        return numberOf(v) != 0.0;
    if (v.vt_ == VT_BSTR)
        if (auto d = textAsNumber(textOf(v)))
            return *d != 0.0;
    cannotConvert(v.vt_, VT_BOOL);
}

Currency Variant::ToCurrency() const {
    const Variant& v = Deref();
    if (v.vt_ == VT_CY)
        return Currency(intOf(v));
    if (isIntegral(v.vt_)) {
        const int64_t n = intOf(v);
        if (n > std::numeric_limits<int64_t>::max() / 10000 || n < std::numeric_limits<int64_t>::min() / 10000)
            overflow(v.vt_, VT_CY);
        return Currency(n * 10000);
    }
    if (v.vt_ == VT_EMPTY || v.vt_ == VT_R8 || v.vt_ == VT_DATE)
        return currencyFromDouble(v.ToDouble(), v.vt_);
    if (v.vt_ == VT_BSTR)
        if (auto d = textAsNumber(textOf(v)))
            return currencyFromDouble(*d, v.vt_);
    cannotConvert(v.vt_, VT_CY);
}

TDateTime Variant::ToDateTime() const {
    const Variant& v = Deref();
    if (v.vt_ == VT_EMPTY || isNumeric(v.vt_))
        return TDateTime(v.ToDouble());
    TDateTime d;
    if (v.vt_ == VT_BSTR && TryStrToDateTime(textOf(v), d))
        return d;
    cannotConvert(v.vt_, VT_DATE);
}

ComPtr<IDispatch> Variant::ToDispatch() const {
    const Variant& v = Deref();
    if (v.vt_ == VT_EMPTY)
        return {};
    if (v.vt_ == VT_DISPATCH)
        return ComPtr<IDispatch>(static_cast<IDispatch*>(objectOf(v)));
    if (v.vt_ == VT_UNKNOWN)
        if (auto d = std::get<ComPtr<IUnknown>>(v.value_).As<IDispatch>(IID_IDispatch))
            return d;
    cannotConvert(v.vt_, VT_DISPATCH);
}

ComPtr<IUnknown> Variant::ToUnknown() const {
    const Variant& v = Deref();
    if (v.vt_ == VT_EMPTY)
        return {};
    if (isObject(v.vt_))
        return std::get<ComPtr<IUnknown>>(v.value_);
    cannotConvert(v.vt_, VT_UNKNOWN);
}

HRESULT Variant::ToError() const {
    const Variant& v = Deref();
    if (v.vt_ != VT_ERROR)
        cannotConvert(v.vt_, VT_ERROR);
    return static_cast<HRESULT>(intOf(v));
}

bool operator==(const Variant& left, const Variant& right) {
    const Variant& a = left.Deref();
    const Variant& b = right.Deref();
    const VARTYPE ta = a.Type(), tb = b.Type();
    if (ta == VT_NULL || tb == VT_NULL)
        return ta == tb;
    if (ta == VT_EMPTY || tb == VT_EMPTY)
        return ta == tb || isZeroValue(ta == VT_EMPTY ? b : a);
    if ((ta & VT_ARRAY) || (tb & VT_ARRAY)) {
        if (!(ta & VT_ARRAY) || !(tb & VT_ARRAY))
            return false;
        const VariantArray& x = arrayOf(a);
        const VariantArray& y = arrayOf(b);
        return x.LowBound == y.LowBound && x.Items == y.Items;
    }
    if (isObject(ta) || isObject(tb))
        return isObject(ta) && isObject(tb) && objectOf(a) == objectOf(b);
    if (ta == VT_ERROR || tb == VT_ERROR)
        return ta == tb && intOf(a) == intOf(b);
    if (ta == VT_BSTR && tb == VT_BSTR)
        return textOf(a) == textOf(b);
    if (isIntegral(ta) && isIntegral(tb))
        return intOf(a) == intOf(b);
    const auto number = [](const Variant& v) { return v.Type() == VT_BSTR ? textAsNumber(textOf(v)) : numberOf(v); };
    const auto x = number(a), y = number(b);
    return x && y && *x == *y;
}

VARTYPE VarType(const Variant& v) { return v.Type(); }
bool VarIsNull(const Variant& v) { return v.Deref().Type() == VT_NULL; }
bool VarIsEmpty(const Variant& v) { return v.Deref().Type() == VT_EMPTY; }
bool VarIsArray(const Variant& v) { return (v.Deref().Type() & VT_ARRAY) != 0; }
QString VarToStr(const Variant& v) { return VarIsNull(v) ? QString() : v.ToString(); }

Variant VarAsType(const Variant& value, VARTYPE vt) {
    const Variant& v = value.Deref();
    switch (vt) {
    case VT_EMPTY: return {};
    case VT_NULL: return Variant::Null();
    case VT_I2: return Variant(static_cast<int16_t>(toInteger(v, VT_I2)));
    case VT_I4: return Variant(static_cast<int32_t>(toInteger(v, VT_I4)));
    case VT_I8: return Variant(toInteger(v, VT_I8));
    case VT_UI1: return Variant(static_cast<uint8_t>(toInteger(v, VT_UI1)));
    case VT_R8: return Variant(v.ToDouble());
    case VT_CY: return Variant(v.ToCurrency());
    case VT_DATE: return Variant(v.ToDateTime());
    case VT_BSTR: return Variant(v.ToString());
    case VT_BOOL: return Variant(v.ToBool());
    case VT_DISPATCH: return Variant(v.ToDispatch());
    case VT_UNKNOWN: return Variant(v.ToUnknown().get());
    case VT_ERROR: return Variant::Error(v.Type() == VT_EMPTY ? S_OK : v.ToError());
    case VT_VARIANT: return v;
    default: invalidType(vt);
    }
}

QString VarTypeAsText(VARTYPE vt) {
    QString name;
    switch (vt & VT_TYPEMASK) {
    case VT_EMPTY: name = QStringLiteral("Empty"); break;
    case VT_NULL: name = QStringLiteral("Null"); break;
    case VT_I2: name = QStringLiteral("Smallint"); break;
    case VT_I4: name = QStringLiteral("Integer"); break;
    case VT_R8: name = QStringLiteral("Double"); break;
    case VT_CY: name = QStringLiteral("Currency"); break;
    case VT_DATE: name = QStringLiteral("Date"); break;
    case VT_BSTR: name = QStringLiteral("String"); break;
    case VT_DISPATCH: name = QStringLiteral("Dispatch"); break;
    case VT_ERROR: name = QStringLiteral("Error"); break;
    case VT_BOOL: name = QStringLiteral("Boolean"); break;
    case VT_VARIANT: name = QStringLiteral("Variant"); break;
    case VT_UNKNOWN: name = QStringLiteral("Unknown"); break;
    case VT_UI1: name = QStringLiteral("Byte"); break;
    case VT_I8: name = QStringLiteral("Int64"); break;
    default: name = QStringLiteral("Unknown type %1").arg(vt & VT_TYPEMASK); break;
    }
    return (vt & VT_ARRAY) ? QStringLiteral("Array of ") + name : name;
}

Variant VarArrayCreate(int32_t low, int32_t high, VARTYPE elementType) {
    if (!isArrayElementType(elementType))
        invalidType(elementType);
    const int64_t count = static_cast<int64_t>(high) - low + 1;
    if (count < 0)
        throw EVariantError(QStringLiteral("Error creating variant or safe array"));
    VariantArray a{low, elementType, std::vector<Variant>(static_cast<size_t>(count), VarAsType(Variant(), elementType))};
    return Access::make(VT_ARRAY | elementType, std::move(a));
}

int32_t VarArrayLowBound(const Variant& array, int dim) {
    const VariantArray& a = arrayOf(array);
    checkDimension(dim);
    return a.LowBound;
}

int32_t VarArrayHighBound(const Variant& array, int dim) {
    const VariantArray& a = arrayOf(array);
    checkDimension(dim);
    return static_cast<int32_t>(a.LowBound + static_cast<int64_t>(a.Items.size()) - 1);
}

Variant VarArrayGet(const Variant& array, int32_t index) {
    const VariantArray& a = arrayOf(array);
    return a.Items[position(a, index)];
}

void VarArrayPut(Variant& array, const Variant& value, int32_t index) {
    VariantArray& a = arrayOf(array);
    a.Items[position(a, index)] = VarAsType(value, a.ElementType);
}

}  // namespace plat
