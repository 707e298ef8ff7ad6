#pragma once
// A minimal control for the host program's tests, served by its own library: an IDispatch
// with Caption (dispid -518) that keeps every text written into it, and a widget for its tab.
// When "Create" is written it registers a sink with ACT! 6's event control, and keeps every
// event as "<event>" or "<event>:<id>", ContactPosChange also with the id that the active
// view then reports: "ContactPosChange:<id>:<GetCurrentID>". Writing "crash" crashes it, as a
// faulty control would crash its host.
#include "platform/com/Guid.h"
#include "platform/com/Interfaces.h"

namespace hosttest {

constexpr plat::CLSID kTestControlClsid{0x61106510, 0xB3D4, 0x4E90, {0x9C, 0x5F, 0xB2, 0x22, 0x7D, 0x50, 0xAE, 0x52}};
constexpr const char* kTestControlProgId = "BrindleTest.HostedControl";

// Received: what reached the control, in order, one entry a line.
constexpr plat::DISPID kReceivedId = 1;

}  // namespace hosttest
