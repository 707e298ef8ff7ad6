#pragma once
// What "--demo" prepares under BRINDLE_HOME around the host's start:
//   - the demo database of the generation (act::DefaultDemoPath), when there is none;
//   - the Jet engine's registration, and the control library's when it lies in the program's
//     library folder (the tab shows why when its class is still not registered);
//   - as the product's setup does, App Paths "BrindleCfg.exe" "Path" = the program folder,
//     where the build puts the tab installer, the trigger programs and what the control
//     checks there;
//   - the demo's linked database (act::DemoLinkedPath), when there is none, and the control's
//     settings and link files that follow it on the declared tab (acthost/store/DemoLinked.h);
//   - the control's tab, when none is declared for the generation: the tab installer
//     BrindleCfg declares it, as a user runs it while ACT! runs (ACT! 6 writes its tab file
//     only through a running ACT! with an open database), and the window adds the tab.
//     Without a human (--offscreen, --script) the installer takes answers that accept the
//     caption it offers.
#include "acthost/store/ActSession.h"

#include <QString>

namespace acthost {

class THostWindow;

struct TDemo {
    QString Database;
    bool TabDeclared = false;  // the generation's tab was declared (or is there, damaged)
};

// Before the host opens the database. Raises plat::Exception when the database cannot be made.
TDemo PrepareDemo(const act::TActSession& session);

// With the window running on the open database: when the demo's tab was not declared, runs
// the tab installer, writes the follow settings for the caption it chose and adds the tab.
void DeclareDemoTab(const TDemo& demo, THostWindow& window, bool unattended);

}  // namespace acthost
