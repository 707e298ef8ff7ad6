/*
 * Maps the field component's type enumeration to DAO type codes through one table and carries out
 * its create or delete action on the connection's database. Activate checks the target first, so a
 * missing connection, table or field name raises before the database is touched.
 */
#include "datasources/TKADaoField.h"

#include "datasources/KDaoDataBase.h"
#include "datasources/TKADaoTableManager.h"
#include "platform/db/Fields.h"

#include <iterator>

namespace {

struct TTypeName {
    const char* Name;
    int Dao;
};
// Entry n belongs to enumerator n, so the table is read by position: dbGUID, at position 13,
// yields 15.
const TTypeName kTypes[] = {
    {"dbUnspecifyed", 0}, {"dbBoolean", 1},      {"dbByte", 2},     {"dbInteger", 3},  {"dbLong", 4},
    {"dbCurrency", 5},    {"dbSingle", 6},       {"dbDouble", 7},   {"dbDate", 8},     {"dbBinary", 9},
    {"dbText", 10},       {"dbLongBinary", 11},  {"dbMemo", 12},    {"dbGUID", 15},    {"dbBigInt", 16},
    {"dbVarBinary", 17},  {"dbChar", 18},        {"dbNumeric", 19}, {"dbDecimal", 20}, {"dbFloat", 21},
    {"dbTime", 22},       {"dbTimeStamp", 23},
};
// Keeps the table exactly as long as the enumeration, which DaoTypeOf's bounds check relies on.
static_assert(std::size(kTypes) == TKADaoField::dbTimeStamp + 1);

}  // namespace

QStringList TKADaoField::TypeNames() {
    QStringList names;
    for (const TTypeName& type : kTypes)
        names.append(QLatin1String(type.Name));
    return names;
}

int TKADaoField::DaoTypeOf(int fieldType) {
    return fieldType >= 0 && fieldType < static_cast<int>(std::size(kTypes)) ? kTypes[fieldType].Dao : 0;
}

void TKADaoField::Activate() {
    TKADaoTableManager::CheckTarget(Database, TableName);
    if (FieldName.isEmpty())
        throw db::EDatabaseError(QStringLiteral("Missing FieldName!"));
    // Deleting needs no type, so FieldType and Size play no part in it.
    if (ActionType == DeleteField) {
        Database->DeleteField(TableName, FieldName);
        return;
    }
    const int dao = DaoTypeOf(FieldType);
    if (dao == 0)
        throw db::EDatabaseError(QStringLiteral("The field \"%1\" has no type.").arg(FieldName));
    Database->AddFieldsToTable(TableName, {FieldName}, {dao}, {Size}, {0}, {0});
}
