#pragma once
// What "--demo" prepares under BRINDLE_HOME before the host starts:
//   - the demo database of the generation (act::DefaultDemoPath), when there is none;
//   - the control's tab, when the tab installer has not declared one: [Brindle] in
//     HwAct2005.ini (ACT! 2005+) or Brindle.ctl in the session's tab-file folder (ACT! 6),
//     both naming the control's own class;
//   - the registration of the stand-in's classes, and of the control library when it lies in
//     the program's library folder (the tab shows why when its class is still not registered);
//   - the demo's linked database (act::DemoLinkedPath), when there is none, and the control's
//     settings and link files that follow it on the declared tab (acthost/store/DemoLinked.h).
#include "acthost/store/ActSession.h"

#include <QString>

namespace acthost {

// Returns the demo database file. Raises plat::Exception when the database cannot be made.
QString PrepareDemo(const act::TActSession& session);

}  // namespace acthost
