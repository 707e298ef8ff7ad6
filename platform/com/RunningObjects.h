#pragma once
// The running object table: objects a running program offers by class, so that a client can
// attach to an application that is already open (an Excel with the user's workbooks) instead
// of starting one of its own. The table is kept per process; no program of this platform
// offers its objects to other processes.
#include "platform/com/Interfaces.h"

namespace plat {

// Offers the object under its class until revoked; the newest registration of a class answers.
// Returns the cookie for RevokeActiveObject, with S_OK; E_POINTER for a null object.
HRESULT RegisterActiveObject(IUnknown* object, const CLSID& clsid, uint32_t* cookie);
HRESULT RevokeActiveObject(uint32_t cookie);  // E_INVALIDARG for an unknown cookie

// The running object of the class with a reference added, or MK_E_UNAVAILABLE when none runs.
HRESULT GetActiveObject(const CLSID& clsid, ComPtr<IUnknown>& object);

}  // namespace plat
