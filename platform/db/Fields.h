#pragma once
// Fields of a dataset, the class library's field types, and the field and index definitions
// that describe a table (read from an open table, or filled to create one).
//
// Values are Variants of one kind per field type: text (string, memo, GUID as
// "{XXXXXXXX-...}"), VT_I4 (small integer, integer, word, auto-increment), VT_I8 (large
// integer), VT_R8 (float, BCD), VT_CY (currency), VT_BOOL, VT_DATE (date, time, date-time),
// a VT_UI1 array (bytes, blobs); Null for a field without a value.
#include "platform/com/Guid.h"
#include "platform/com/Variant.h"
#include "platform/core/Exceptions.h"

#include <QByteArray>
#include <QList>
#include <QString>

namespace db {

class TDataSet;

// A failure of the data-access layer itself: a missing field, a call in the wrong state, a
// value that does not fit its field. Failures of the engine underneath (a duplicate key, a
// rejected filter) come through unchanged as the engine's dao::EDaoError; both derive from
// plat::Exception.
class EDatabaseError : public plat::Exception {
public:
    using Exception::Exception;
};

// The class library's field types, with their ordinal values.
enum TFieldType : int {
    ftUnknown = 0, ftString = 1, ftSmallint = 2, ftInteger = 3, ftWord = 4, ftBoolean = 5,
    ftFloat = 6, ftCurrency = 7, ftBCD = 8, ftDate = 9, ftTime = 10, ftDateTime = 11,
    ftBytes = 12, ftVarBytes = 13, ftAutoInc = 14, ftBlob = 15, ftMemo = 16, ftGraphic = 17,
    ftFmtMemo = 18, ftParadoxOle = 19, ftDBaseOle = 20, ftTypedBinary = 21, ftCursor = 22,
    ftFixedChar = 23, ftWideString = 24, ftLargeint = 25, ftADT = 26, ftArray = 27,
    ftReference = 28, ftDataSet = 29, ftOraBlob = 30, ftOraClob = 31, ftVariant = 32,
    ftInterface = 33, ftIDispatch = 34, ftGuid = 35, ftTimeStamp = 36, ftFMTBcd = 37
};

// The field type of an engine field: its DAO type and attributes (an auto-increment Long is
// ftAutoInc).
TFieldType FieldTypeOfDao(int16_t daoType, int32_t attributes);
// Blob, memo, graphic, formatted memo, the OLE types and typed binary.
bool IsBlobType(TFieldType type);
// String, fixed char, wide string, memo and formatted memo.
bool IsTextType(TFieldType type);
// The DAO type's name as parameter lists show it ("Text", "Long", "Date", ...).
QString DaoTypeName(int16_t daoType);

// Byte values: a VT_UI1 array Variant; reading also takes text (its Latin-1 bytes), Null and Empty.
plat::Variant BytesToVariant(const QByteArray& bytes);
QByteArray VariantToBytes(const plat::Variant& value);
// The 16 bytes of a GUID in memory order (Data1, Data2 and Data3 little-endian, then Data4),
// as a byte field keeps a GUID.
QByteArray GuidToBytes(const plat::GUID& guid);
// The GUID of 16 such bytes.
plat::GUID BytesToGuid(const QByteArray& bytes);

// A value converted to the kind of a field type (see the top of this file); Null and Empty
// give Null. Raises plat::Exception for a value that does not convert.
plat::Variant CoerceValue(const plat::Variant& value, TFieldType type);

// ---- field and index definitions ---------------------------------------------------------

struct TFieldDef {
    QString Name;
    TFieldType DataType = ftUnknown;
    int Size = 0;
    bool Required = false;
};

class TFieldDefs {
public:
    int Count() const { return static_cast<int>(items_.size()); }
    // Raises EDatabaseError for an index out of range.
    const TFieldDef& Items(int index) const;
    // A name already present (ignoring case) raises EDatabaseError "Duplicate field name 'x'".
    TFieldDef& Add(const QString& name, TFieldType type, int size = 0, bool required = false);
    int IndexOf(const QString& name) const;  // ignoring case; -1 when missing
    void Clear() { items_.clear(); }

private:
    QList<TFieldDef> items_;
};

enum TIndexOption : int {
    ixPrimary = 1, ixUnique = 2, ixDescending = 4, ixCaseInsensitive = 8, ixExpression = 16,
    ixNonMaintained = 32
};
using TIndexOptions = int;  // TIndexOption bits

struct TIndexDef {
    QString Name;
    QString Fields;  // field names separated by ";"
    TIndexOptions Options = 0;
};

class TIndexDefs {
public:
    int Count() const { return static_cast<int>(items_.size()); }
    const TIndexDef& Items(int index) const;
    TIndexDef& Add(const QString& name, const QString& fields, TIndexOptions options = 0);
    int IndexOf(const QString& name) const;  // ignoring case; -1 when missing
    void Clear() { items_.clear(); }

private:
    QList<TIndexDef> items_;
};

// ---- fields -------------------------------------------------------------------------------

// One field of an open dataset. Reading gives the value of the current record (the edit
// buffer while editing or inserting); writing needs edit or insert state and a field that
// is not read-only, and converts the value to the field's type; a text longer than the size
// of a text field raises EConvertError and leaves the field as it was.
class TField {
public:
    TField(TDataSet& dataSet, int index, const TFieldDef& def);
    TField(const TField&) = delete;
    TField& operator=(const TField&) = delete;

    TDataSet& DataSet() const { return dataSet_; }
    const QString& FieldName() const { return def_.Name; }
    TFieldType DataType() const { return def_.DataType; }
    int Size() const { return def_.Size; }
    bool Required() const { return def_.Required; }
    int Index() const { return index_; }  // position in the dataset's field list
    bool IsBlob() const { return IsBlobType(def_.DataType); }

    bool ReadOnly() const { return readOnly_; }
    void SetReadOnly(bool readOnly) { readOnly_ = readOnly; }
    bool Visible() const { return visible_; }
    void SetVisible(bool visible) { visible_ = visible; }
    // The field name unless set.
    QString DisplayLabel() const { return displayLabel_.isEmpty() ? def_.Name : displayLabel_; }
    void SetDisplayLabel(const QString& label) { displayLabel_ = label; }

    plat::Variant Value() const;
    void SetValue(const plat::Variant& value);
    bool IsNull() const;
    void Clear();  // sets Null

    // Null reads as "", 0, false and day 0.
    QString AsString() const;
    // Empty text sets Null for every type. Numbers read in the C locale, dates and times in
    // the user's format, Booleans from "True"/"False"/"Yes"/"No" (any case, or their first
    // letters) or a number, GUIDs from "{...}". Text that does not convert raises EConvertError.
    void SetAsString(const QString& text);
    int32_t AsInteger() const;
    void SetAsInteger(int32_t value) { SetValue(plat::Variant(value)); }
    double AsFloat() const;
    void SetAsFloat(double value) { SetValue(plat::Variant(value)); }
    plat::TDateTime AsDateTime() const;
    void SetAsDateTime(plat::TDateTime value) { SetValue(plat::Variant(value)); }
    bool AsBoolean() const;
    void SetAsBoolean(bool value) { SetValue(plat::Variant(value)); }
    // The raw bytes: of a byte or blob field, or the 16 bytes of a GUID (in memory order).
    QByteArray AsBytes() const;
    void SetAsBytes(const QByteArray& bytes) { SetValue(BytesToVariant(bytes)); }
    plat::GUID AsGuid() const;  // a null or non-GUID value raises EConvertError
    void SetAsGuid(const plat::GUID& guid) { SetValue(plat::Variant(plat::GUIDToString(guid))); }

    // A value converted to this field's kind (see the top of this file); Null and Empty give
    // Null. A value that does not convert raises EConvertError naming the field.
    plat::Variant Coerce(const plat::Variant& value) const;
    // A value of this field as AsString shows it.
    QString Text(const plat::Variant& value) const;

private:
    TDataSet& dataSet_;
    int index_;
    TFieldDef def_;
    bool readOnly_ = false;
    bool visible_ = true;
    QString displayLabel_;
};

}  // namespace db
