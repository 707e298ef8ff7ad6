#pragma once
// The automation Variant: a value of one of the COM variant types, converted between types
// the way the class library's Variant converts them.
//
// Conversions: Empty converts to 0, "" and false; Null converts to nothing (VarToStr gives
// "" for it); Boolean is kept as VARIANT_BOOL and converts to -1 / 0 and to "True" / "False";
// numbers convert to text in the C locale and dates in the user's date and time format;
// text converts to a number when it holds one (C locale, blanks around it allowed), to
// Boolean from "True" / "False" (any case) or a number, and to a date in the user's format.
// Fractions convert to integers by rounding half to even. A value that does not convert
// raises EVariantError.
//
// A by-reference Variant (VT_BYREF | VT_VARIANT) refers to a caller's Variant: reading it
// reads the referenced value, and a member writes an out value through Deref().
#include "platform/com/Interfaces.h"
#include "platform/core/Exceptions.h"
#include "platform/core/Types.h"

#include <QString>
#include <cstdint>
#include <variant>
#include <vector>

namespace plat {

using VARTYPE = uint16_t;
constexpr VARTYPE VT_EMPTY = 0;
constexpr VARTYPE VT_NULL = 1;
constexpr VARTYPE VT_I2 = 2;
constexpr VARTYPE VT_I4 = 3;
constexpr VARTYPE VT_R8 = 5;
constexpr VARTYPE VT_CY = 6;
constexpr VARTYPE VT_DATE = 7;
constexpr VARTYPE VT_BSTR = 8;
constexpr VARTYPE VT_DISPATCH = 9;
constexpr VARTYPE VT_ERROR = 10;
constexpr VARTYPE VT_BOOL = 11;
constexpr VARTYPE VT_VARIANT = 12;
constexpr VARTYPE VT_UNKNOWN = 13;
constexpr VARTYPE VT_UI1 = 17;
constexpr VARTYPE VT_I8 = 20;
constexpr VARTYPE VT_TYPEMASK = 0x0FFF;
constexpr VARTYPE VT_ARRAY = 0x2000;
constexpr VARTYPE VT_BYREF = 0x4000;

using VARIANT_BOOL = int16_t;
constexpr VARIANT_BOOL VARIANT_TRUE = -1;
constexpr VARIANT_BOOL VARIANT_FALSE = 0;

// A Variant that does not convert, an array misused, a bad variant type.
class EVariantError : public Exception {
public:
    using Exception::Exception;
};

class Variant;

// The elements of a one-dimensional variant array, each held as a Variant of the element type.
struct VariantArray {
    int32_t LowBound = 0;
    VARTYPE ElementType = VT_VARIANT;
    std::vector<Variant> Items;
};

class Variant {
public:
    Variant() = default;  // Empty
    Variant(int16_t v);   // VT_I2
    Variant(int32_t v);   // VT_I4
    Variant(int64_t v);   // VT_I8
    Variant(uint8_t v);   // VT_UI1
    Variant(double v);    // VT_R8
    Variant(bool v);      // VT_BOOL
    Variant(Currency v);
    Variant(TDateTime v);
    Variant(const QString& v);  // VT_BSTR
    Variant(const char* v);     // VT_BSTR from UTF-8
    Variant(IDispatch* v);      // VT_DISPATCH, adds a reference
    Variant(const ComPtr<IDispatch>& v);
    Variant(IUnknown* v);  // VT_UNKNOWN, adds a reference
    Variant(const Variant&) = default;
    Variant(Variant&&) = default;
    Variant& operator=(Variant&&) = default;
    // Text over text is assigned in place (a call log overwrites its slots with values of
    // the same kinds, call after call); anything else as a new value.
    Variant& operator=(const Variant& other);

    static Variant Null();
    static Variant Error(HRESULT scode);
    // A reference to target (or to what target itself refers to); target must outlive it.
    static Variant ByRef(Variant& target);

    // The type as held: VT_BYREF | VT_VARIANT for a reference, VT_ARRAY | element type for an array.
    VARTYPE Type() const { return vt_; }
    bool IsByRef() const { return vt_ == (VT_BYREF | VT_VARIANT); }
    // The referenced Variant for a reference, else this one.
    Variant& Deref();
    const Variant& Deref() const;

    QString ToString() const;  // Null raises
    int32_t ToInt() const;
    int64_t ToInt64() const;
    double ToDouble() const;
    bool ToBool() const;
    Currency ToCurrency() const;
    TDateTime ToDateTime() const;
    // Empty gives null; Unknown is asked for IDispatch; others raise.
    ComPtr<IDispatch> ToDispatch() const;
    ComPtr<IUnknown> ToUnknown() const;  // Empty gives null
    HRESULT ToError() const;             // the code of a VT_ERROR

    // Null equals Null only; Empty equals Empty, 0, "" and false; numbers of any type compare
    // by value, text with a number by the number it holds; objects by identity; arrays by
    // bounds and elements. Never raises.
    friend bool operator==(const Variant& a, const Variant& b);

private:
    friend struct VariantAccess;
    using Storage = std::variant<std::monostate, int64_t, double, QString, ComPtr<IUnknown>, VariantArray, Variant*>;
    Variant(VARTYPE vt, Storage value) : vt_(vt), value_(std::move(value)) {}

    VARTYPE vt_ = VT_EMPTY;
    Storage value_;
};

VARTYPE VarType(const Variant& v);  // as Variant::Type
bool VarIsNull(const Variant& v);
bool VarIsEmpty(const Variant& v);
bool VarIsArray(const Variant& v);
// The text of the value; Null gives "".
QString VarToStr(const Variant& v);
// The value converted to type vt (a simple type, VT_VARIANT for a copy of the value).
Variant VarAsType(const Variant& v, VARTYPE vt);
// The name of a variant type as conversion errors give it ("Integer", "String", ...).
QString VarTypeAsText(VARTYPE vt);

// One-dimensional arrays. A new array holds high - low + 1 elements of the element type's
// empty value (0, "", false, Empty for VT_VARIANT); high = low - 1 makes an empty array.
Variant VarArrayCreate(int32_t low, int32_t high, VARTYPE elementType);
// Bounds of dimension dim (only 1 exists).
int32_t VarArrayLowBound(const Variant& array, int dim = 1);
int32_t VarArrayHighBound(const Variant& array, int dim = 1);
Variant VarArrayGet(const Variant& array, int32_t index);
// Stores value converted to the element type.
void VarArrayPut(Variant& array, const Variant& value, int32_t index);

}  // namespace plat
