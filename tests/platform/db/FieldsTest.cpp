// Field types, value conversions and field lookup.
#include "platform/datetime/DateTime.h"
#include "platform/db/KADaoTable.h"
#include "tests/platform/db/DaoDoubles.h"
#include "tests/support/TempHome.h"

#include <gtest/gtest.h>

using namespace db;
using namespace dbtest;

namespace {

// Checks how DAO field types map to TFieldType and its fixed ordinals, and how TField reads,
// converts and writes values, using a FakeDatabase table with one column per type. The fixture
// fills one row with a value of each type and a second row of nulls, so reads can be checked both
// ways. Writes go through SetAsString and SetAsBytes inside Edit, and a refused conversion must
// raise EConvertError naming the field and leave the value unchanged. Field lookup ignores case,
// and closing the table drops its TField objects but keeps the field definitions.
TEST(FieldTypes, EngineTypesMapToTheClassLibraryTypes) {
    const struct {
        int16_t dao;
        int32_t attributes;
        TFieldType type;
    } cases[] = {
        {dao::dbText, 0, ftString},        {dao::dbMemo, 0, ftMemo},
        {dao::dbBoolean, 0, ftBoolean},    {dao::dbByte, 0, ftSmallint},
        {dao::dbInteger, 0, ftSmallint},   {dao::dbLong, 0, ftInteger},
        {dao::dbLong, dao::dbAutoIncrField, ftAutoInc},
        {dao::dbCurrency, 0, ftCurrency},  {dao::dbSingle, 0, ftFloat},
        {dao::dbDouble, 0, ftFloat},       {dao::dbDate, 0, ftDateTime},
        {dao::dbBinary, 0, ftBytes},       {dao::dbLongBinary, 0, ftBlob},
        {dao::dbGUID, 0, ftGuid},
    };
    for (const auto& c : cases)
        EXPECT_EQ(FieldTypeOfDao(c.dao, c.attributes), c.type) << "DAO type " << c.dao;
    // The ordinals the system's field catalogues and table definitions use.
    EXPECT_EQ(int(ftString), 1);
    EXPECT_EQ(int(ftInteger), 3);
    EXPECT_EQ(int(ftBoolean), 5);
    EXPECT_EQ(int(ftFloat), 6);
    EXPECT_EQ(int(ftCurrency), 7);
    EXPECT_EQ(int(ftDate), 9);
    EXPECT_EQ(int(ftDateTime), 11);
    EXPECT_EQ(int(ftBytes), 12);
    EXPECT_EQ(int(ftBlob), 15);
    EXPECT_EQ(int(ftMemo), 16);
    EXPECT_EQ(int(ftGuid), 35);
}

class FieldsTest : public ::testing::Test {
protected:
    void SetUp() override {
        // Eleven columns, one per DAO type, in the order the lookup test expects their names.
        auto t = fake->AddTable(QStringLiteral("Kinds"),
                                {{"T", dao::dbText, 20}, {"L", dao::dbLong, 4}, {"S", dao::dbInteger, 2},
                                 {"D", dao::dbDouble, 8}, {"C", dao::dbCurrency, 8}, {"B", dao::dbBoolean, 1},
                                 {"DT", dao::dbDate, 8}, {"G", dao::dbGUID, 16}, {"BIN", dao::dbLongBinary, 0},
                                 {"M", dao::dbMemo, 0}, {"N", dao::dbDecimal, 16}});
        // Currency(125000) reads as 12.5, as a currency value holds ten-thousandths: 125000 /
        // 10000 = 12.5.
        t->Add({Variant("abc"), Variant(int32_t(42)), Variant(int16_t(-7)), Variant(1.5),
                Variant(plat::Currency(125000)), Variant(true),
                Variant(plat::EncodeDate(2020, 3, 15).Value + plat::EncodeTime(13, 5, 9, 0).Value),
                Variant("{0A1B2C3D-4E5F-6071-8293-A4B5C6D7E8F9}"), BytesToVariant(QByteArray("\x01\x02", 2)),
                Variant("memo text"), Variant("123456789012345678901234.5")});
        // The second row is all Null, one value for each of the eleven columns.
        t->Add(std::vector<Variant>(11, Variant::Null()));
        table.SetDatabase(&connection);
        table.SetTableName(QStringLiteral("Kinds"));
        table.Open();
    }

    TField& field(const char* name) { return table.FieldByName(QString::fromLatin1(name)); }

    testsupport::TempHome home;  // the user's default date and time formats
    std::shared_ptr<FakeDatabase> fake = std::make_shared<FakeDatabase>();
    TestConnection connection{fake};
    TKADaoTable table;
};

TEST_F(FieldsTest, ValuesReadAsTheirTypeShowsThem) {
    const struct {
        const char* field;
        const char* text;
        int32_t integer;
        bool boolean;
    } cases[] = {
        {"T", "abc", 0, false},
        {"L", "42", 42, true},
        {"S", "-7", -7, true},
        {"D", "1.5", 2, true},
        {"C", "12.5", 12, true},
        {"B", "True", -1, true},
        {"DT", "3/15/2020 1:05:09 PM", 0, false},
        {"G", "{0A1B2C3D-4E5F-6071-8293-A4B5C6D7E8F9}", 0, false},
        {"BIN", "\x01\x02", 0, false},
        {"M", "memo text", 0, false},
        {"N", "123456789012345678901234.5", 0, false},
    };
    // Rows with integer 0 skip the numeric checks. D 1.5 reads as 2 and C 12.5 as 12, which fits
    // rounding half to even; the Boolean True reads as -1.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.field);
        TField& f = field(c.field);
        EXPECT_FALSE(f.IsNull());
        EXPECT_EQ(f.AsString(), QString::fromLatin1(c.text));
        if (c.integer != 0) {
            EXPECT_EQ(f.AsInteger(), c.integer);
            EXPECT_EQ(f.AsBoolean(), c.boolean);
        }
    }
    EXPECT_DOUBLE_EQ(field("C").AsFloat(), 12.5);
    EXPECT_EQ(field("DT").AsDateTime(), plat::TDateTime(plat::EncodeDate(2020, 3, 15).Value + plat::EncodeTime(13, 5, 9, 0).Value));
    EXPECT_TRUE(field("M").IsBlob());
    EXPECT_FALSE(field("T").IsBlob());

    // On the all-Null row every field reads as empty text, 0 and false.
    table.Next();
    for (int i = 0; i < table.FieldCount(); ++i) {
        SCOPED_TRACE(table.Fields(i).FieldName().toStdString());
        EXPECT_TRUE(table.Fields(i).IsNull());
        EXPECT_EQ(table.Fields(i).AsString(), QString());
        EXPECT_EQ(table.Fields(i).AsInteger(), 0);
        EXPECT_FALSE(table.Fields(i).AsBoolean());
    }
}

TEST_F(FieldsTest, TextIsConvertedToTheFieldTypeOnWrite) {
    // An Empty expected value means the text is refused. Empty text writes Null; ' 12 ' is
    // trimmed; '2,25' is refused, the decimal mark being a point; C 3.5 becomes Currency 35000; a
    // GUID is upper-cased but needs its braces.
    const struct {
        const char* field;
        const char* text;
        Variant expected;  // Empty: the text is refused
    } cases[] = {
        {"T", "x'y\"z", Variant("x'y\"z")},
        {"T", "", Variant::Null()},
        {"L", "12", Variant(int32_t(12))},
        {"L", " 12 ", Variant(int32_t(12))},
        {"L", "abc", Variant()},
        {"L", "", Variant::Null()},
        {"S", "-3", Variant(int32_t(-3))},
        {"D", "2.25", Variant(2.25)},
        {"D", "2,25", Variant()},
        {"C", "3.5", Variant(plat::Currency(35000))},
        {"B", "yes", Variant(true)},
        {"B", "F", Variant(false)},
        {"B", "0", Variant(false)},
        {"B", "maybe", Variant()},
        {"DT", "3/15/2020", Variant(plat::EncodeDate(2020, 3, 15))},
        {"DT", "3/15/2020 1:05 PM", Variant(plat::TDateTime(plat::EncodeDate(2020, 3, 15).Value + plat::EncodeTime(13, 5, 0, 0).Value))},
        {"DT", "not a date", Variant()},
        {"DT", "", Variant::Null()},
        {"G", "{0a1b2c3d-4e5f-6071-8293-a4b5c6d7e8f9}", Variant("{0A1B2C3D-4E5F-6071-8293-A4B5C6D7E8F9}")},
        {"G", "0A1B2C3D-4E5F-6071-8293-A4B5C6D7E8F9", Variant()},
        {"M", "line 1\r\nline 2", Variant("line 1\r\nline 2")},
        // A decimal of more digits than a Double keeps stays the text of all of them.
        {"N", "123456789012345678901234.567891", Variant("123456789012345678901234.567891")},
        {"N", " 9007199254740993 ", Variant("9007199254740993")},
        {"N", "0.1", Variant(0.1)},
        {"N", "123456789012345", Variant(123456789012345.0)},
        {"N", "12x", Variant()},
    };
    // Writes need edit state; the closing Cancel discards them all.
    table.Edit();
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.field) + " <- " + c.text);
        TField& f = field(c.field);
        const Variant before = f.Value();
        if (plat::VarIsEmpty(c.expected)) {
            try {
                f.SetAsString(QString::fromLatin1(c.text));
                ADD_FAILURE() << "accepted";
            } catch (const plat::EConvertError& e) {
                EXPECT_TRUE(e.Message().contains(QStringLiteral("field '%1'").arg(c.field))) << e.what();
            }
            // A refused write leaves the field's previous value in place.
            EXPECT_EQ(f.Value(), before);
        } else {
            f.SetAsString(QString::fromLatin1(c.text));
            EXPECT_EQ(f.Value().Type(), c.expected.Type());
            EXPECT_EQ(f.Value(), c.expected);
        }
    }
    table.Cancel();
}

TEST_F(FieldsTest, GuidFieldsTakeSixteenRawBytes) {
    const QByteArray raw = QByteArray::fromHex("0102030405060708090a0b0c0d0e0f10");
    table.Edit();
    field("G").SetAsBytes(raw);
    table.Post();
    EXPECT_EQ(field("G").AsString(), QStringLiteral("{04030201-0605-0807-090A-0B0C0D0E0F10}"));
    // The same sixteen bytes read back raw, while the text form reverses the first three groups.
    EXPECT_EQ(field("G").AsBytes(), raw);
    EXPECT_EQ(plat::GUIDToString(field("G").AsGuid()), field("G").AsString());
    table.Edit();
    // A GUID field refuses byte arrays that are not sixteen bytes long.
    EXPECT_THROW(field("G").SetAsBytes(QByteArray("short")), plat::EConvertError);
    // Binary data is kept as given, including a zero byte, so the length is passed explicitly.
    field("BIN").SetAsBytes(QByteArray("\x00\xff\x10", 3));
    table.Post();
    EXPECT_EQ(field("BIN").AsBytes(), QByteArray("\x00\xff\x10", 3));
}

TEST_F(FieldsTest, FieldsAreFoundByNameIgnoringCase) {
    // A lookup that differs only in case returns the same TField object.
    EXPECT_EQ(&field("dt"), &field("DT"));
    EXPECT_EQ(table.FindField(QStringLiteral("nope")), nullptr);
    try {
        table.FieldByName(QStringLiteral("Nope"));
        FAIL() << "a missing field must raise";
    } catch (const EDatabaseError& e) {
        EXPECT_EQ(e.Message(), QStringLiteral("Field 'Nope' not found"));
    }
    QStringList names;
    for (int i = 0; i < table.FieldCount(); ++i) {
        // Each field's Index is its position in the table.
        EXPECT_EQ(table.Fields(i).Index(), i);
        names << table.Fields(i).FieldName();
    }
    EXPECT_EQ(names, QStringList({"T", "L", "S", "D", "C", "B", "DT", "G", "BIN", "M", "N"}));
    EXPECT_EQ(field("T").Size(), 20);
    EXPECT_EQ(field("G").Size(), 16);
    EXPECT_EQ(field("L").DisplayLabel(), QStringLiteral("L"));

    table.Close();
    // Closing drops the TField objects but keeps all eleven definitions, so G's type can still be
    // read at position 7.
    EXPECT_EQ(table.FieldCount(), 0);
    EXPECT_EQ(table.FieldDefs().Count(), 11);
    EXPECT_EQ(table.FieldDefs().Items(7).DataType, ftGuid);
}

TEST(FieldDefs, NamesAreUniqueIgnoringCase) {
    TFieldDefs defs;
    defs.Add(QStringLiteral("Name"), ftString, 50, true);
    // A name differing only in case counts as a duplicate and throws.
    EXPECT_THROW(defs.Add(QStringLiteral("NAME"), ftMemo), EDatabaseError);
    EXPECT_EQ(defs.IndexOf(QStringLiteral("name")), 0);
    // Items past the last definition throws rather than returning a value.
    EXPECT_THROW(defs.Items(1), EDatabaseError);
    TIndexDefs indexes;
    indexes.Add(QStringLiteral("PrimaryKey"), QStringLiteral("ID;Name"), ixPrimary | ixUnique);
    EXPECT_EQ(indexes.Items(0).Fields, QStringLiteral("ID;Name"));
    // Index names are also looked up without regard to case.
    EXPECT_EQ(indexes.IndexOf(QStringLiteral("primarykey")), 0);
}

}  // namespace
