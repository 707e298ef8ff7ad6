#pragma once
// Small helpers of the control's tests.
#include "platform/com/Interfaces.h"
#include "platform/com/Variant.h"
#include "tests/support/Printers.h"

#include <QString>
#include <ostream>

namespace controltest {

// One dispatch call as the caller sees it.
struct TCall {
    plat::HRESULT Result = plat::S_OK;
    plat::Variant Value;
    plat::EXCEPINFO Error;
};

inline TCall Invoke(plat::IDispatch* object, plat::DISPID dispid, uint16_t flags, plat::DispArgs args = {}) {
    TCall call;
    call.Result = object->Invoke(dispid, flags, args, &call.Value, &call.Error);
    return call;
}

}  // namespace controltest
