#pragma once
// Answers for the UI service written as text, for scripts and for programs that run without
// a human. One answer a line, used in order by the next calls of its kind:
//
//   answer message Yes|No|OK|Cancel|Abort|Retry|Ignore     message boxes and message dialogs
//   answer input TEXT                                        input boxes
//   answer file PATH [FILTERINDEX]                           open and save dialogs ("PATH" may be quoted)
//   answer folder PATH                                       folder choosers
//   answer colour #RRGGBB                                    colour choosers
//   answer cancel message|input|file|folder|colour|dialog    the user cancels the next one
//
// An answers file may also play the user on a modal dialog, by its caption: a line
// "dialog CAPTION" and the window actions after it (click, check, choose, type, key; see
// UserActions.h) make the answer to the next dialog of that caption. The variable
// BRINDLE_UI_ANSWERS names such a file.
#include "platform/ui/ScriptedUi.h"

namespace plat {

// Queues the answer that the text after "answer" gives; raises plat::Exception for a text of
// no such form.
void QueueAnswer(ScriptedUi& ui, const QString& answer);

// Queues the answers and dialog settings of a whole text; raises plat::Exception naming the
// first line of no known form, before anything is queued.
void QueueAnswers(ScriptedUi& ui, const QString& text);

// When BRINDLE_UI_ANSWERS names a file, binds a UI service that answers from it, reports each
// unanswered call (and each dialog setting that fails) on stderr, and returns it; otherwise
// returns null and binds nothing. A file that cannot be read or holds a line of no known form
// raises plat::Exception. Programs call it once at start-up.
ScriptedUi* BindUiAnswersFromEnvironment();

}  // namespace plat
