#pragma once
// Creates or deletes one field of a table of the connection's database each time it is
// activated: the form's field component.
#include <QString>
#include <QStringList>

class TKADaoDatabase;

class TKADaoField {
public:
    enum TActionType { CreateField, DeleteField };
    // The field types in the order the component lists them (a chooser's position is the value).
    enum TDaoFieldType {
        dbUnspecifyed, dbBoolean, dbByte, dbInteger, dbLong, dbCurrency, dbSingle, dbDouble, dbDate, dbBinary,
        dbText, dbLongBinary, dbMemo, dbGUID, dbBigInt, dbVarBinary, dbChar, dbNumeric, dbDecimal, dbFloat, dbTime,
        dbTimeStamp
    };

    // The connection is not owned.
    explicit TKADaoField(TKADaoDatabase* database) : Database(database) {}

    TKADaoDatabase* Database;
    TActionType ActionType = CreateField;
    QString TableName;
    QString FieldName;
    TDaoFieldType FieldType = dbUnspecifyed;
    int Size = 0;  // text and binary kinds only

    // Performs the action; a failure raises with the engine's reason and leaves the table as it was.
    void Activate();

    // The enumeration's names, in order.
    static QStringList TypeNames();
    // The DAO type of a field type; 0 for dbUnspecifyed or a value out of range.
    static int DaoTypeOf(int fieldType);
};
