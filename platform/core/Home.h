#pragma once
// The root of the simulated Windows environment: every folder and registry hive of
// the platform lives under BRINDLE_HOME (default ~/.local/share/brindle).
#include <QString>

namespace plat {

// The root folder, created on first use; no trailing separator.
QString BrindleHome();

// Gives a program that has no runtime folder from its session (XDG_RUNTIME_DIR unset, as in
// a script run or a container) a private one, BRINDLE_HOME/runtime (mode 0700), so that Qt
// has its sockets' folder without a complaint; called before the application object is made.
// Programs started from it inherit the setting.
void EnsureRuntimeFolder();

// Path separator of this platform; a "\" in the system's path texts means this.
constexpr QChar PathDelim = QChar('/');

}  // namespace plat
