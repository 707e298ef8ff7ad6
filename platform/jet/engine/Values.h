#pragma once
// DAO field types, the declared SQLite column types that stand for them, and values converted
// between the engine's Variants and what SQLite stores (the storage conventions of JetSql.h).
#include "platform/jet/engine/Sqlite.h"

namespace plat::jet {

bool IsValidDaoType(int16_t type);
// The characters of a text as a field's size counts them: a pair of UTF-16 surrogates is one.
qsizetype CharacterCount(QStringView text);
// Text, Memo and Char: compared without regard to case.
bool IsTextType(int16_t type);
// Types whose Size the definition chooses (Text, Char, Binary, VarBinary).
bool IsSizedType(int16_t type);
// The Size of a type that has a fixed one; 0 for Memo and Long Binary.
int32_t FixedSize(int16_t type);
// The Size of a sized type when the definition gives none.
int32_t DefaultSize(int16_t type);

struct TDeclaredType {
    int16_t Type = dao::dbMemo;
    int32_t Size = 0;
    bool AutoIncrement = false;
};

// Reads a declared column type ("VARCHAR(50)", "LONG", "COUNTER", ...); an unknown word is read
// by SQLite's affinity rules.
TDeclaredType ReadDeclaredType(const QString& declared);
// The declared type of a new column (without constraints); counter: an auto-increment Long
// that is not the table's rowid.
QString DeclaredTypeOf(int16_t type, int32_t size, bool counter);

// A stored value read as the field type's Variant (Null for Null). A value that does not fit
// the type (a table made elsewhere) is returned as it is stored.
Variant ToVariant(const TStored& value, int16_t type);
// A value converted for a field of the type; raises 3421 when it does not convert, 3349 when a
// number does not fit, 3163 when text or bytes are longer than size.
TStored ToStored(TEngineContext& context, const Variant& value, int16_t type, int32_t size);
// A value without a field type (a bound literal or parameter) in its stored form.
TStored StoredOf(const Variant& value);

// Byte arrays as Variants (VT_ARRAY | VT_UI1).
Variant BytesToVariant(const QByteArray& bytes);

}  // namespace plat::jet
