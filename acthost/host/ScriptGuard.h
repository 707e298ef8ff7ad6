#pragma once
// Keeps a script run from ending in a crash report or a hang: while it lives, a crash of the
// program ends it with status 1 and the running line named on stderr, and a watchdog thread
// does the same when a line runs past its time limit without the event loop ever turning
// (the script runner reports the lines that overrun while the loop turns itself).
#include <QString>

namespace acthost {

class TScriptGuard {
public:
    TScriptGuard();
    ~TScriptGuard();
    TScriptGuard(const TScriptGuard&) = delete;
    TScriptGuard& operator=(const TScriptGuard&) = delete;

    // The line that runs now ("line 3: click OK") and the milliseconds it may take; an empty
    // label when none runs.
    void Running(const QString& label, int limitMs);
};

}  // namespace acthost
