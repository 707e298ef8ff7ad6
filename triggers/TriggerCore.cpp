/*
 * Reads a control's window handle from hand-over files in the Windows folder and sends the
 * trigger's private message to that control. Trigger1 and Trigger2 each name a program, the files
 * it tries in order and its message. RunTrigger walks the files, skips any that name no handle,
 * and stops at the first answered, refused or unanswered send. A gone control only sets the
 * result, so the next file still gets a try. TriggerMain wraps RunTrigger, prints its one line to
 * stderr and turns exceptions into exNotHandled.
 */
#include "triggers/TriggerCore.h"

#include "platform/files/Files.h"
#include "platform/files/Folders.h"
#include "platform/inifiles/Profile.h"
#include "platform/messages/Endpoint.h"

#include <cstdio>
#include <limits>

namespace brtrig {
namespace {

// The handle a file names, or 0: a missing file or key, 0, or text that is no decimal
// handle counts as no control.
plat::HWND handleIn(const QString& path) {
    if (!plat::FileExists(path))
        return 0;
    // Trimming lets " 42 " parse; a missing key gives an empty string, which fails to parse.
    const QString text = plat::GetPrivateProfileString(QStringLiteral("Setup"), QStringLiteral("Handle"), QString(), path).trimmed();
    bool ok = false;
    const qlonglong value = text.toLongLong(&ok, 10);
    // Only base 10 is read, so "12ab" fails, "-7" and "0" fail the positive test, and "2147483648"
    // is above the int32 limit: each of these yields 0.
    return ok && value > 0 && value <= std::numeric_limits<int32_t>::max() ? static_cast<plat::HWND>(value) : 0;
}

}  // namespace

TTrigger Trigger1() {
    return {QStringLiteral("BrTrig1"), {QStringLiteral("Brindle.INI"), QStringLiteral("BrindleG.INI")}, UM_TRANSACTION};
}

TTrigger Trigger2() { return {QStringLiteral("BrTrig2"), {QStringLiteral("Brindle.INI")}, UM_CONTACTCHANGED}; }

TTriggerRun RunTrigger(const TTrigger& trigger, int timeoutMs) {
    const QString windows = plat::IncludeTrailingPathDelimiter(plat::GetWindowsDirectory());
    // This result is kept only when no file names a handle, e.g. "BrTrig1: no control named in
    // [Setup] Handle of Brindle.INI or BrindleG.INI".
    TTriggerRun run{exNoControl, QStringLiteral("%1: no control named in [Setup] Handle of %2")
                                     .arg(trigger.Program, trigger.Files.join(QStringLiteral(" or ")))};
    for (const QString& name : trigger.Files) {
        // File names ignore case, as they do where the control writes them.
        const QString path = plat::FindFileNoCase(windows + name);
        const plat::HWND handle = handleIn(path);
        if (handle == 0)
            continue;
        const QString named = QStringLiteral("%1: %2 [Setup] Handle=%3").arg(trigger.Program, path).arg(handle);
        plat::LRESULT result = 0;
        switch (plat::SendToEndpoint(handle, trigger.Message, 0, 0, timeoutMs, &result)) {
        case plat::TSendOutcome::Answered:
            return {exHandled, named + QStringLiteral(": the control handled the request")};
        case plat::TSendOutcome::Refused:
            return {exNotHandled, named + QStringLiteral(": the control refused the request")};
        case plat::TSendOutcome::NoAnswer:
            return {exNotHandled, named + QStringLiteral(": the control did not answer within %1 ms").arg(timeoutMs)};
        case plat::TSendOutcome::Gone:
            // No return here, so a later file may still reach a live control: a stale Brindle.INI
            // followed by a live BrindleG.INI ends in exHandled, while a stale one alone ends in
            // exGone.
            run = {exGone, named + QStringLiteral(": no such control is running")};
            break;
        }
    }
    return run;
}

int TriggerMain(const TTrigger& trigger) {
    try {
        const TTriggerRun run = RunTrigger(trigger);
        std::fprintf(stderr, "%s\n", run.Line.toLocal8Bit().constData());
        return run.ExitCode;
    } catch (const std::exception& e) {
        std::fprintf(stderr, "%s: %s\n", trigger.Program.toLocal8Bit().constData(), e.what());
        return exNotHandled;
    }
}

}  // namespace brtrig
