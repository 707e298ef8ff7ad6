#pragma once
// The demo's linked Orders table as the tests check it against what the control shows.
#include "platform/com/ClassRegistry.h"
#include "platform/jet/Dao.h"

#include <QMultiMap>
#include <QString>
#include <gtest/gtest.h>

namespace hosttest {

// The order numbers of the Orders rows by the value of one of their fields, read row by row
// from the table itself (no filter, no SQL).
inline QMultiMap<QString, QString> OrdersBy(const QString& path, const QString& field) {
    using namespace plat;
    void* object = nullptr;
    EXPECT_EQ(CoCreateInstance(CLSIDFromProgID("DAO.DBEngine.36"), dao::IID_DBEngine, &object), S_OK);
    const auto engine = ComPtr<dao::DBEngine>::Attach(static_cast<dao::DBEngine*>(object));
    const dao::DatabasePtr database = engine->OpenDatabase(path, Variant(false), true, {});
    QMultiMap<QString, QString> orders;
    const dao::RecordsetPtr rows = database->OpenRecordset("Orders", dao::dbOpenTable);
    for (; !rows->Eof(); rows->MoveNext())
        orders.insert(VarToStr(rows->FieldByName(field)->Value()), VarToStr(rows->FieldByName("Order Number")->Value()));
    rows->Close();
    database->Close();
    return orders;
}

}  // namespace hosttest
