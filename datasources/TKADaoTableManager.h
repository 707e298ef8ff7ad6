#pragma once
// Builds a table of the connection's database from field and index definitions.
#include "platform/db/Fields.h"

#include <QString>

class TKADaoDatabase;

class TKADaoTableManager {
public:
    // The connection is not owned.
    explicit TKADaoTableManager(TKADaoDatabase* database) : Database(database) {}

    TKADaoDatabase* Database;
    db::TFieldDefs FieldDefs;
    db::TIndexDefs IndexDefs;
    QString TableName;

    // Creates TableName with the fields of FieldDefs, then the indexes of IndexDefs.
    void CreateTable();

    // The DAO type of a field type (1024 for a type DAO has no column for), and the size
    // given to the engine for it.
    static int DaoTypeOf(db::TFieldType type);
    static int DaoSizeOf(int daoType, int size);

    // Raises unless the connection is set and connected and a table is named.
    static void CheckTarget(const TKADaoDatabase* database, const QString& tableName);
};
