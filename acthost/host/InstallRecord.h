#pragma once
// What ACT!'s own setup leaves on a machine, recorded by the host each time it starts in a
// generation: the stand-in's classes in the registry store (as ACT! registers its automation
// objects and plug-in object) and ACT!'s install paths, which the tab installer reads:
//   ACT! 6      App Paths "act.exe" "Path" = ACT!'s folder
//   ACT! 2005+  App Paths "act7diag.exe" "Path" and HKLM\SOFTWARE\ACT\Install "InstallPath"
//               = ACT!'s folder, which holds the "plugins" folder
// ACT!'s folder is the session's AppPath (BRINDLE_HOME/program files/ACT); it holds ACT!'s
// phone formats "phone.fmt".
#include "acthost/store/ActSession.h"

namespace acthost {

inline const QString kAppPathsKey = QStringLiteral("\\SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\App Paths\\");

// Raises plat::Exception when the registry store cannot be written.
void RecordActInstall(const act::TActSession& session);

}  // namespace acthost
