#pragma once
// Microsoft Access, for the forms and reports of a linked database and for query parameters
// taken from an Access form: its automation object "Access.Application".
#include "platform/com/OleVariant.h"

// Fills an empty `accessApp` with an Access automation object; a filled one is kept. When no
// Access can be reached, a box says so (with the reason: Access does not run on this platform)
// and false is returned.
bool ConnectToAccess(plat::OleVariant& accessApp);
