#pragma once
// What the format tests share: the engine error of a call and a stored value as text.
#include "platform/jet/Dao.h"
#include "platform/jet/engine/Values.h"
#include "tests/support/DaoChecks.h"

#include <QString>
#include <functional>

namespace isamtest {

// The engine's error number that the call raised; 0 when it raised none.
inline int32_t ErrorOf(const std::function<void()>& call) { return testsupport::FailureOf(call).Number; }

// A stored value as the tests compare it: numbers in their shortest form, bytes in hex.
inline QString Show(const plat::jet::TStored& value) {
    if (const auto* integer = std::get_if<int64_t>(&value))
        return QString::number(*integer);
    if (const auto* number = std::get_if<double>(&value))
        return QString::number(*number, 'g', 15);
    if (const auto* text = std::get_if<QString>(&value))
        return *text;
    if (const auto* bytes = std::get_if<QByteArray>(&value))
        return "0x" + bytes->toHex();
    return QStringLiteral("<null>");
}

}  // namespace isamtest
