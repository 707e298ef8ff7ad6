#include "platform/com/Variant.h"
#include "tests/support/TempHome.h"

#include <gtest/gtest.h>

#include <functional>

using namespace plat;

namespace {

// The message a conversion raises, or "" when it does not raise.
QString errorOf(const std::function<void()>& convert) {
    try {
        convert();
    } catch (const EVariantError& e) {
        return e.Message();
    }
    return {};
}

}  // namespace

TEST(Variant, ConvertsToAndFromText) {
    testsupport::TempHome home;  // the default date format
    const struct {
        Variant value;
        const char* text;
    } cases[] = {
        {Variant(), ""},
        {Variant(42), "42"},
        {Variant(int16_t(-5)), "-5"},
        {Variant(uint8_t(255)), "255"},
        {Variant(int64_t(9007199254740993)), "9007199254740993"},
        {Variant(2.5), "2.5"},
        {Variant(1e20), "1E20"},
        {Variant(-1.5e-7), "-1.5E-7"},
        {Variant(Currency(125000)), "12.5"},
        {Variant(Currency(-5)), "-0.0005"},
        {Variant(true), "True"},
        {Variant(false), "False"},
        {Variant("text"), "text"},
        {Variant(TDateTime(43905.0)), "3/15/2020"},
        {Variant(TDateTime(43905.5)), "3/15/2020 12:00:00 PM"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(c.value.ToString(), c.text) << c.text;

    EXPECT_EQ(Variant("3/15/2020 12:00:00 PM").ToDateTime(), TDateTime(43905.5));
    EXPECT_EQ(Variant("12.34").ToCurrency(), Currency(123400));
    EXPECT_EQ(errorOf([] { Variant("3/45/2020").ToDateTime(); }),
              "Could not convert variant of type (String) into type (Date)");
}

TEST(Variant, ConvertsToNumbersAndBoolean) {
    const struct {
        Variant value;
        int32_t asInt;
        double asDouble;
        bool asBool;
    } cases[] = {
        {Variant(), 0, 0.0, false},
        {Variant(true), -1, -1.0, true},
        {Variant(false), 0, 0.0, false},
        {Variant(int16_t(-1)), -1, -1.0, true},
        {Variant("42"), 42, 42.0, true},
        {Variant(" 7 "), 7, 7.0, true},
        {Variant("0"), 0, 0.0, false},
        {Variant("2.5"), 2, 2.5, true},  // half to even
        {Variant("-12.5e1"), -125, -125.0, true},
        {Variant(".5"), 0, 0.5, true},
        {Variant("5."), 5, 5.0, true},
        {Variant("+4"), 4, 4.0, true},
        {Variant("00012"), 12, 12.0, true},
        {Variant("3.5"), 4, 3.5, true},
        {Variant(-2.5), -2, -2.5, true},
        {Variant("true"), -1, -1.0, true},
        {Variant("False"), 0, 0.0, false},
        {Variant(Currency(15000)), 2, 1.5, true},
        {Variant(TDateTime(1.75)), 2, 1.75, true},
    };
    for (const auto& c : cases) {
        const QString label = VarTypeAsText(c.value.Type()) + " " + VarToStr(c.value);
        EXPECT_EQ(c.value.ToInt(), c.asInt) << label.toStdString();
        EXPECT_EQ(c.value.ToDouble(), c.asDouble) << label.toStdString();
        EXPECT_EQ(c.value.ToBool(), c.asBool) << label.toStdString();
    }
    EXPECT_EQ(VarAsType(Variant("7"), VT_I2).Type(), VT_I2);
}

TEST(Variant, RaisesForWhatDoesNotConvert) {
    const struct {
        std::function<void()> convert;
        const char* error;
    } cases[] = {
        {[] { Variant("abc").ToInt(); }, "Could not convert variant of type (String) into type (Integer)"},
        {[] { Variant("").ToInt(); }, "Could not convert variant of type (String) into type (Integer)"},
        {[] { Variant("1x").ToDouble(); }, "Could not convert variant of type (String) into type (Double)"},
        {[] { Variant("1e").ToDouble(); }, "Could not convert variant of type (String) into type (Double)"},
        {[] { Variant("1-2").ToDouble(); }, "Could not convert variant of type (String) into type (Double)"},
        {[] { Variant("-").ToDouble(); }, "Could not convert variant of type (String) into type (Double)"},
        {[] { Variant("1e400").ToDouble(); }, "Could not convert variant of type (String) into type (Double)"},
        {[] { Variant("yes").ToBool(); }, "Could not convert variant of type (String) into type (Boolean)"},
        {[] { Variant::Null().ToString(); }, "Could not convert variant of type (Null) into type (String)"},
        {[] { Variant::Null().ToInt(); }, "Could not convert variant of type (Null) into type (Integer)"},
        {[] { Variant(3e9).ToInt(); }, "Overflow while converting variant of type (Double) into type (Integer)"},
        {[] { VarAsType(Variant("70000"), VT_I2); }, "Overflow while converting variant of type (String) into type (Smallint)"},
        {[] { Variant(1e300).ToCurrency(); }, "Overflow while converting variant of type (Double) into type (Currency)"},
        {[] { Variant(42).ToDispatch(); }, "Could not convert variant of type (Integer) into type (Dispatch)"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(errorOf(c.convert), c.error) << c.error;
}

TEST(Variant, NullAndEmptyAreDistinct) {
    const Variant null = Variant::Null();
    EXPECT_TRUE(VarIsNull(null));
    EXPECT_FALSE(VarIsEmpty(null));
    EXPECT_TRUE(VarIsEmpty(Variant()));
    EXPECT_FALSE(VarIsNull(Variant()));
    EXPECT_EQ(VarToStr(null), "");
    EXPECT_EQ(VarType(null), VT_NULL);
    EXPECT_EQ(VarType(Variant()), VT_EMPTY);
}

TEST(Variant, ComparesByValue) {
    const struct {
        Variant a;
        Variant b;
        bool equal;
    } cases[] = {
        {Variant::Null(), Variant::Null(), true},
        {Variant::Null(), Variant(), false},
        {Variant::Null(), Variant(0), false},
        {Variant(), Variant(0), true},
        {Variant(), Variant(""), true},
        {Variant(), Variant(false), true},
        {Variant(), Variant("x"), false},
        {Variant(1), Variant(1.0), true},
        {Variant(true), Variant(-1), true},
        {Variant(Currency(15000)), Variant(1.5), true},
        {Variant("1"), Variant(1), true},
        {Variant("abc"), Variant(1), false},
        {Variant("a"), Variant("A"), false},
        {Variant("a"), Variant("a"), true},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(c.a == c.b, c.equal) << VarTypeAsText(c.a.Type()).toStdString() << " / "
                                       << VarTypeAsText(c.b.Type()).toStdString();
        EXPECT_EQ(c.b == c.a, c.equal);
    }
}

TEST(Variant, ArraysKeepBoundsAndElementType) {
    Variant a = VarArrayCreate(1, 3, VT_BSTR);
    EXPECT_TRUE(VarIsArray(a));
    EXPECT_EQ(VarType(a), VT_ARRAY | VT_BSTR);
    EXPECT_EQ(VarArrayLowBound(a), 1);
    EXPECT_EQ(VarArrayHighBound(a), 3);
    EXPECT_EQ(VarArrayGet(a, 2).Type(), VT_BSTR);
    EXPECT_EQ(VarArrayGet(a, 2).ToString(), "");

    VarArrayPut(a, 5, 3);  // converted to the element type
    EXPECT_EQ(VarArrayGet(a, 3).Type(), VT_BSTR);
    EXPECT_EQ(VarArrayGet(a, 3).ToString(), "5");

    Variant copy = a;  // a copy has elements of its own
    VarArrayPut(copy, "changed", 1);
    EXPECT_EQ(VarArrayGet(a, 1).ToString(), "");
    EXPECT_FALSE(copy == a);

    for (int32_t outside : {0, 4})
        EXPECT_EQ(errorOf([&] { VarArrayGet(a, outside); }), "Variant or safe array index out of bounds");
    EXPECT_EQ(errorOf([&] { VarArrayHighBound(a, 2); }), "Variant or safe array index out of bounds");
    EXPECT_EQ(errorOf([] { VarArrayGet(Variant(1), 0); }), "Variant is not an array");
    EXPECT_EQ(errorOf([] { VarArrayCreate(0, -2, VT_VARIANT); }), "Error creating variant or safe array");
    EXPECT_NE(errorOf([] { VarArrayCreate(0, 1, VT_NULL); }), "");

    const Variant empty = VarArrayCreate(0, -1, VT_VARIANT);
    EXPECT_EQ(VarArrayLowBound(empty), 0);
    EXPECT_EQ(VarArrayHighBound(empty), -1);

    Variant mixed = VarArrayCreate(0, 1, VT_VARIANT);
    VarArrayPut(mixed, Variant::Null(), 0);
    VarArrayPut(mixed, 2.5, 1);
    EXPECT_TRUE(VarIsNull(VarArrayGet(mixed, 0)));
    EXPECT_EQ(VarArrayGet(mixed, 1).Type(), VT_R8);
    EXPECT_TRUE(VarIsEmpty(VarArrayGet(VarArrayCreate(0, 0, VT_VARIANT), 0)));
}

TEST(Variant, ByReferenceReadsAndWritesTheCallersValue) {
    Variant target = 5;
    Variant ref = Variant::ByRef(target);
    Variant refToRef = Variant::ByRef(ref);
    EXPECT_EQ(VarType(ref), VT_BYREF | VT_VARIANT);
    EXPECT_EQ(ref.ToInt(), 5);
    EXPECT_TRUE(ref == Variant(5));

    refToRef.Deref() = "written";  // a reference to a reference reaches the caller's value
    EXPECT_EQ(target.ToString(), "written");
    EXPECT_EQ(ref.ToString(), "written");

    target = Variant::Null();
    EXPECT_TRUE(VarIsNull(ref));
    EXPECT_EQ(VarToStr(ref), "");

    Variant array = VarArrayCreate(0, 0, VT_I4);
    Variant arrayRef = Variant::ByRef(array);
    VarArrayPut(arrayRef, "7", 0);
    EXPECT_EQ(VarArrayGet(array, 0).ToInt(), 7);
}
