#pragma once
// Formats the engine knows by name but does not read on this platform (Paradox, Lotus 1-2-3,
// Exchange): opening one raises 3170 "<type> files are not available on this platform."
#include "platform/jet/engine/Backends.h"

namespace plat::jet {

TExternalOpener UnavailableFormat(const QString& type);

}  // namespace plat::jet
