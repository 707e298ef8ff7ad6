#pragma once
// What tests of the engine's DAO face check alike: the engine error a call raises and the
// values of a field over a recordset's rows.
#include "platform/jet/Dao.h"

#include <QString>
#include <QStringList>
#include <functional>

namespace testsupport {

// The number and text of the engine error a call raises (0 and "" when it raises none).
struct Failure {
    int32_t Number = 0;
    QString Text;
};

inline Failure FailureOf(const std::function<void()>& call) {
    try {
        call();
    } catch (const dao::EDaoError& e) {
        return {e.Number(), e.Message()};
    }
    return {};
}

// The values of one field over the rows of a recordset, from the current row on, as text
// ("" for Null).
inline QStringList Column(const dao::RecordsetPtr& recordset, const QString& field) {
    QStringList values;
    for (; !recordset->Eof(); recordset->MoveNext())
        values << plat::VarToStr(recordset->FieldByName(field)->Value());
    return values;
}

}  // namespace testsupport
