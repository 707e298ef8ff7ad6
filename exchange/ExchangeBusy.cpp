/*
 * Keeps a process-wide list of live controls and a count of open wizards, which AnyExchangeBusy
 * consults. A TBusyWatch adds its control when constructed and removes it when destroyed, and each
 * TWizardOpen raises the count for as long as it lives.
 */
#include "exchange/ExchangeBusy.h"

#include "control/BrindleImpl1.h"

#include <QProgressBar>
#include <algorithm>
#include <vector>

namespace {

// Everything runs on the user-interface thread: plain process-wide state.
std::vector<const TBrindle*> controls;
int openWizards = 0;

}  // namespace

TBusyWatch::TBusyWatch(const TBrindle& control) : control_(control) { controls.push_back(&control_); }

TBusyWatch::~TBusyWatch() { controls.erase(std::remove(controls.begin(), controls.end(), &control_), controls.end()); }

TWizardOpen::TWizardOpen() { ++openWizards; }

TWizardOpen::~TWizardOpen() { --openWizards; }

bool AnyExchangeBusy() {
    if (openWizards > 0)
        return true;
    return std::any_of(controls.begin(), controls.end(), [](const TBrindle* f) {
        // A control whose progress bar exists and is shown counts as busy even when neither flag
        // is set.
        return f->BatchBusy || f->ExchangeBusy || (f->ProgressBar1 && !f->ProgressBar1->isHidden());
    });
}
