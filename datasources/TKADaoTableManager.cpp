/*
 * Turns generic field and index definitions into a DAO table. CreateTable maps each field's type
 * and size, creates the table in one call, then builds its indexes on the new table's definition
 * and finally refreshes the database's definitions. The primary index is built first from every
 * definition marked primary; each plain or unique index other than the primary follows.
 * CheckTarget is the shared precondition of this class and the field component.
 */
#include "datasources/TKADaoTableManager.h"

#include "datasources/KDaoDataBase.h"

namespace {

// Trims each name and drops empty ones, so "A; ;B;" gives A and B.
QStringList fieldsOf(const db::TIndexDef& def) {
    QStringList fields;
    for (const QString& name : def.Fields.split(';'))
        if (!name.trimmed().isEmpty())
            fields.append(name.trimmed());
    return fields;
}

void appendIndexFields(const dao::IndexPtr& index, const QStringList& fields) {
    for (const QString& field : fields)
        index->IndexFields()->Append(index->CreateField(field));
}

}  // namespace

// Several generic types share one DAO type: ftWord widens to the long type, and the date, time and
// date-time kinds all become one date type.
int TKADaoTableManager::DaoTypeOf(db::TFieldType type) {
    switch (type) {
    case db::ftString:
        return dao::dbText;
    case db::ftSmallint:
        return dao::dbInteger;
    case db::ftInteger:
    case db::ftWord:
        return dao::dbLong;
    case db::ftBoolean:
        return dao::dbBoolean;
    case db::ftFloat:
        return dao::dbDouble;
    case db::ftCurrency:
    case db::ftBCD:
        return dao::dbCurrency;
    case db::ftDate:
    case db::ftTime:
    case db::ftDateTime:
        return dao::dbDate;
    case db::ftBytes:
    case db::ftGuid:
        return dao::dbGUID;
    case db::ftVarBytes:
    case db::ftMemo:
    case db::ftFmtMemo:
        return dao::dbMemo;
    case db::ftAutoInc:
        return TKADaoDatabase::AutoIncrementType;
    case db::ftBlob:
    case db::ftGraphic:
    case db::ftParadoxOle:
    case db::ftDBaseOle:
    case db::ftTypedBinary:
        return dao::dbLongBinary;
    default:
        return 1024;
    }
}

// Only the listed type codes pass the size on to the engine; every other type gets 0, whatever
// size its definition holds.
int TKADaoTableManager::DaoSizeOf(int daoType, int size) {
    switch (daoType) {
    case 9: case 10: case 11: case 12: case 15: case 17: case 18: case 107: case 109:
        return size;
    default:
        return 0;
    }
}

void TKADaoTableManager::CheckTarget(const TKADaoDatabase* database, const QString& tableName) {
    if (!database)
        throw db::EDatabaseError(QStringLiteral("Database property not set!"));
    if (!database->Connected())
        throw db::EDatabaseError(QStringLiteral("Database is not connected!"));
    if (tableName.isEmpty())
        throw db::EDatabaseError(QStringLiteral("Missing TableName!"));
}

void TKADaoTableManager::CreateTable() {
    CheckTarget(Database, TableName);

    QStringList names;
    QList<int> types, sizes, indexFlags, required;
    // The five lists stay parallel, position i describing field i; no field is indexed here, since
    // indexes are added after the table exists.
    for (int i = 0; i < FieldDefs.Count(); ++i) {
        const db::TFieldDef& def = FieldDefs.Items(i);
        names.append(def.Name);
        types.append(DaoTypeOf(def.DataType));
        sizes.append(DaoSizeOf(types.last(), def.Size));
        required.append(def.Required ? 1 : 0);
        indexFlags.append(0);
    }
    Database->CreateTable(TableName, names, types, sizes, indexFlags, required);

    if (IndexDefs.Count() > 0) {
        const dao::TableDefPtr table = Database->CoreDatabase()->DbTableDefs()->Item(TableName);
        bool hasPrimary = false;
        QString primaryName;
        QStringList primaryFields;
        // Every primary-flagged definition adds its fields to one primary index, which takes the
        // name of the last such definition.
        for (int i = 0; i < IndexDefs.Count(); ++i) {
            if (IndexDefs.Items(i).Options & db::ixPrimary) {
                hasPrimary = true;
                primaryName = IndexDefs.Items(i).Name;
                primaryFields += fieldsOf(IndexDefs.Items(i));
            }
        }
        // For a database type containing "paradox" the primary index is named after the table
        // instead.
        if (Database->DatabaseType().toLower().contains(QLatin1String("paradox")))
            primaryName = TableName;
        if (hasPrimary) {
            if (Database->HasPrimaryIndex(table))
                Database->DeletePrimaryIndex(table);
            const dao::IndexPtr primary = table->CreateIndex(primaryName);
            primary->SetPrimary(true);
            appendIndexFields(primary, primaryFields);
            table->TableIndexes()->Append(primary);
        }
        for (int i = 0; i < IndexDefs.Count(); ++i) {
            const db::TIndexDef& def = IndexDefs.Items(i);
            // Only options of exactly none, unique, or primary plus unique build an index here;
            // any other combination is skipped.
            const bool own = def.Options == 0 || def.Options == db::ixUnique ||
                             def.Options == (db::ixPrimary | db::ixUnique);
            const QStringList fields = fieldsOf(def);
            // An unnamed index takes its first field's name; one matching the primary's name, case
            // ignored, was already built above and is skipped.
            const QString name = def.Name.isEmpty() ? fields.value(0) : def.Name;
            if (!own || (hasPrimary && name.compare(primaryName, Qt::CaseInsensitive) == 0))
                continue;
            const dao::IndexPtr index = table->CreateIndex(name);
            index->SetUnique(def.Options & db::ixUnique);
            appendIndexFields(index, fields);
            table->TableIndexes()->Append(index);
        }
    }
    Database->RefreshDefinitions();
}
