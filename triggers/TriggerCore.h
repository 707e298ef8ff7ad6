#pragma once
// The trigger programs hand one private message to the running control. The control writes
// its window handle as [Setup] Handle into "Brindle.INI" (and, in ACT! 6's group view, into
// "BrindleG.INI") in the Windows folder; a program reads the handle, sends its message and
// waits until the control has handled it, or until the platform's send timeout.
//
// Exit codes (they tell a caller what became of the request; a trigger never waits longer
// than the send timeout and never shows anything):
//   0  the control's handler ran
//   1  no control is named: no file, no Handle, 0 or not a number
//   2  the named control is gone (a stale handle)
//   3  the control refused the request (another user's), or did not answer in time
#include "platform/messages/Messages.h"

#include <QString>
#include <QStringList>

namespace brtrig {

constexpr plat::UINT UM_CONTACTCHANGED = 0x837A;
constexpr plat::UINT UM_TRANSACTION = 0x837B;

enum TExitCode { exHandled = 0, exNoControl = 1, exGone = 2, exNotHandled = 3 };

struct TTrigger {
    QString Program;        // "BrTrig1"
    QStringList Files;      // the hand-over files, tried in order while none names a live control
    plat::UINT Message;
};

// BrTrig1: the current ACT! record appended as a row; Brindle.INI, then BrindleG.INI.
TTrigger Trigger1();
// BrTrig2: the record changed, its values go into the linked row; Brindle.INI only.
TTrigger Trigger2();

struct TTriggerRun {
    int ExitCode = exNoControl;
    QString Line;  // one line naming the file and handle and what happened
};

// Reads the hand-over files and sends the message; timeoutMs bounds the wait for an answer.
TTriggerRun RunTrigger(const TTrigger& trigger, int timeoutMs = plat::kSendMessageTimeoutMs);

// The program: runs the trigger, writes its line to stderr and returns the exit code.
int TriggerMain(const TTrigger& trigger);

}  // namespace brtrig
