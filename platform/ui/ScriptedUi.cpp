/*
 * Stands in for the UI in tests. Answers queued by the Answer methods are consumed by later calls
 * of the matching kind, and every call is appended to calls_ with the text of its answer. Each
 * service method builds a UiCall, takes an answer, applies it to its out-parameters and then
 * records the call; calls left unanswered are reported through OnUnanswered. ScopedUi binds such a
 * UI for the life of a scope.
 */
#include "platform/ui/ScriptedUi.h"

#include <algorithm>

namespace plat {
namespace {

// Strips accelerator ampersands and surrounding spaces, so "&Options " matches a script caption of
// "Options".
QString plainCaption(QString text) { return text.remove('&').trimmed(); }

}  // namespace

QString UiCallKindName(UiCallKind kind) {
    switch (kind) {
    case UiCallKind::MessageBox: return QStringLiteral("message box");
    case UiCallKind::MessageDlg: return QStringLiteral("message dialog");
    case UiCallKind::ShowModal: return QStringLiteral("dialog");
    case UiCallKind::OpenFile: return QStringLiteral("open file");
    case UiCallKind::SaveFile: return QStringLiteral("save file");
    case UiCallKind::ChooseFolder: return QStringLiteral("folder");
    case UiCallKind::ChooseColor: return QStringLiteral("colour");
    case UiCallKind::InputQuery: return QStringLiteral("input");
    case UiCallKind::ShellOpen: return QStringLiteral("shell open");
    case UiCallKind::Beep: return QStringLiteral("beep");
    }
    return {};
}

namespace {

// The answer text recorded for a call that was cancelled or chose nothing.
const QString kCancelled = QStringLiteral("Cancel");

}  // namespace

QString ModalResultName(int result) {
    static const char* const names[] = {"None", "OK", "Cancel", "Abort", "Retry", "Ignore",
                                        "Yes", "No", "All", "No to all", "Yes to all"};
    // The table is indexed by result value; a value outside it is written as its number, so 42
    // gives "42".
    return result >= 0 && result < static_cast<int>(std::size(names)) ? QString::fromLatin1(names[result])
                                                                       : QString::number(result);
}

int ModalResultOf(const QString& name) {
    QString key = name;
    // Matching ignores ampersands, spaces and case, so "No to &All" and "notoall" both give
    // mrNoToAll; an unknown name gives mrNone.
    key.remove('&').remove(' ');
    for (int result = mrOk; result <= mrYesToAll; ++result)
        if (ModalResultName(result).remove(' ').compare(key, Qt::CaseInsensitive) == 0)
            return result;
    return mrNone;
}

QString UiCallLine(const UiCall& call) {
    QStringList fields{UiCallKindName(call.Kind), call.Caption, call.Text,
                       call.Answered ? call.Answer : QStringLiteral("(no answer)")};
    for (QString& field : fields)
        field.replace(QLatin1String("\r\n"), QLatin1String(" ")).replace('\n', ' ').replace('\r', ' ').replace('\t', ' ');
    return fields.join('\t');
}

void ScriptedUi::AnswerMessage(int result) {
    answers_.push_back({.kind = UiAnswerKind::Message, .result = result});
}

void ScriptedUi::AnswerDialog(DialogScript script, const QString& caption) {
    answers_.push_back({.kind = UiAnswerKind::Dialog, .script = std::move(script), .caption = plainCaption(caption)});
}

void ScriptedUi::AnswerFile(const QString& file, int filterIndex) {
    AnswerFiles({file}, filterIndex);
}

void ScriptedUi::AnswerFiles(const QStringList& files, int filterIndex) {
    answers_.push_back({.kind = UiAnswerKind::File, .values = files, .filterIndex = filterIndex});
}

void ScriptedUi::AnswerFolder(const QString& folder) {
    answers_.push_back({.kind = UiAnswerKind::Folder, .values = {folder}});
}

void ScriptedUi::AnswerColour(const QColor& colour) {
    answers_.push_back({.kind = UiAnswerKind::Colour, .values = {colour.name()}});
}

void ScriptedUi::AnswerInput(const QString& value) {
    answers_.push_back({.kind = UiAnswerKind::Input, .values = {value}});
}

void ScriptedUi::Cancel(UiAnswerKind kind) {
    // A cancelled answer carries IDCANCEL and is accepted by take without the fit check.
    answers_.push_back({.kind = kind, .cancelled = true, .result = IDCANCEL});
}

QList<UiCall> ScriptedUi::Unanswered() const {
    QList<UiCall> unanswered;
    std::copy_if(calls_.begin(), calls_.end(), std::back_inserter(unanswered),
                 [](const UiCall& call) { return !call.Answered; });
    return unanswered;
}

QStringList ScriptedUi::MessageTexts() const {
    QStringList texts;
    for (const UiCall& call : calls_)
        if (call.Kind == UiCallKind::MessageBox || call.Kind == UiCallKind::MessageDlg)
            texts << call.Text;
    return texts;
}

std::optional<ScriptedUi::Answer> ScriptedUi::take(const UiCall& call, UiAnswerKind kind,
                                                   const std::function<bool(const Answer&)>& fits) {
    // Only the first queued answer of the kind is considered. A dialog answer that has a caption
    // also needs that caption, compared without ampersands and ignoring case.
    const auto next = std::find_if(answers_.begin(), answers_.end(), [&](const Answer& a) {
        return a.kind == kind &&
               (kind != UiAnswerKind::Dialog || a.caption.isEmpty() ||
                a.caption.compare(plainCaption(call.Caption), Qt::CaseInsensitive) == 0);
    });
    // If that first answer does not fit, the call goes unanswered and the answer stays queued;
    // later answers of the same kind are not tried.
    if (next == answers_.end() || !(next->cancelled || !fits || fits(*next)))
        return std::nullopt;
    Answer answer = std::move(*next);
    answers_.erase(next);
    return answer;
}

void ScriptedUi::record(UiCall call, bool answered, const QString& answer) {
    call.Answered = answered;
    call.Answer = answered ? answer : QString();
    calls_.append(std::move(call));
    if (!answered && OnUnanswered)
        OnUnanswered(calls_.last());
}

int ScriptedUi::message(UiCall call, const QList<int>& offered) {
    // The answer must be one of the offered buttons. A queued mrOk for a box offering only Yes and
    // No does not fit, so the call goes unanswered and returns IDCANCEL.
    const auto answer = take(call, UiAnswerKind::Message, [&](const Answer& a) { return offered.contains(a.result); });
    const int result = answer ? answer->result : IDCANCEL;
    record(std::move(call), answer.has_value(), ModalResultName(result));
    return result;
}

int ScriptedUi::MessageBox(const QString& text, const QString& caption, unsigned flags) {
    return message(
        {.Kind = UiCallKind::MessageBox, .Caption = caption, .Text = text, .Flags = flags},
        MessageBoxResults(flags));
}

int ScriptedUi::MessageDlg(const QString& text, TMsgDlgType type, TMsgDlgButtons buttons,
                           const QString& caption) {
    return message({.Kind = UiCallKind::MessageDlg,
                    .Caption = MessageDlgCaption(type, caption),
                    .Text = text,
                    .Flags = buttons,
                    .DlgType = type},
                   MessageDlgResults(buttons));
}

// The call is recorded before the dialog runs, so that the calls made while it is open follow
// it. An answered dialog is shown (its show handlers run) while the script plays the user, and
// closed with the script's result, as a modal run would close it.
int ScriptedUi::ShowModal(QDialog& dialog) {
    UiCall call{.Kind = UiCallKind::ShowModal,
                .Caption = dialog.windowTitle(),
                .DialogClass = QString::fromLatin1(dialog.metaObject()->className()),
                .DialogName = dialog.objectName()};
    const auto answer = take(call, UiAnswerKind::Dialog);
    // Without an answer, the dialog really runs only when live dialogs are on; otherwise it is
    // shown and then closed as cancelled.
    const bool live = !answer && liveDialogs_;
    record(std::move(call), answer || live, QString());
    // The call is kept as an index because calls made while the dialog is open are appended after
    // it.
    const qsizetype at = calls_.size() - 1;
    int result = mrCancel;
    if (live) {
        result = dialog.exec();
    } else {
        // Clears any earlier result before the script drives the dialog; an answer without a
        // script closes it as cancelled.
        dialog.setResult(mrNone);
        dialog.show();
        if (answer && answer->script)
            result = answer->script(dialog);
    }
    if (result == mrNone)
        result = mrCancel;
    // The script may already have closed the dialog, so done runs only while it is still shown;
    // setResult then fixes the result either way.
    if (dialog.isVisible())
        dialog.done(result);
    dialog.setResult(result);
    // Only answered or live calls get the final result as their answer; the others keep an empty
    // one.
    if (calls_[at].Answered)
        calls_[at].Answer = ModalResultName(result);
    return result;
}

bool ScriptedUi::file(UiCall call, TFileDialogOptions& options) {
    call.Caption = options.Title;
    call.Text = options.FileName;
    call.FileOptions = options;
    const auto answer = take(call, UiAnswerKind::File);
    // An answer with no files counts as a cancel, though the call is still recorded as answered.
    const bool chosen = answer && !answer->cancelled && !answer->values.isEmpty();
    if (chosen)
        TakeChosenFiles(options, answer->values, answer->filterIndex);
    record(std::move(call), answer.has_value(), chosen ? options.Files.join(QLatin1String(" | ")) : kCancelled);
    return chosen;
}

bool ScriptedUi::OpenFile(TFileDialogOptions& options) {
    return file({.Kind = UiCallKind::OpenFile}, options);
}

bool ScriptedUi::SaveFile(TFileDialogOptions& options) {
    return file({.Kind = UiCallKind::SaveFile}, options);
}

bool ScriptedUi::ChooseFolder(const QString& title, QString& folder) {
    UiCall call{.Kind = UiCallKind::ChooseFolder, .Caption = title, .Text = folder};
    const auto answer = take(call, UiAnswerKind::Folder);
    const bool chosen = answer && !answer->cancelled;
    if (chosen)
        folder = answer->values.value(0);
    record(std::move(call), answer.has_value(), chosen ? folder : kCancelled);
    return chosen;
}

bool ScriptedUi::ChooseColor(const QString& title, QColor& colour) {
    UiCall call{.Kind = UiCallKind::ChooseColor, .Caption = title, .Text = colour.isValid() ? colour.name() : QString()};
    const auto answer = take(call, UiAnswerKind::Colour);
    const bool chosen = answer && !answer->cancelled;
    // The colour is stored as its name(), #rrggbb, so an alpha channel is not kept.
    if (chosen)
        colour = QColor(answer->values.value(0));
    record(std::move(call), answer.has_value(), chosen ? colour.name() : kCancelled);
    return chosen;
}

bool ScriptedUi::InputQuery(const QString& caption, const QString& prompt, QString& value,
                            bool password) {
    UiCall call{.Kind = UiCallKind::InputQuery, .Caption = caption, .Text = prompt, .Flags = password ? 1u : 0u};
    const auto answer = take(call, UiAnswerKind::Input);
    const bool entered = answer && !answer->cancelled;
    if (entered)
        value = answer->values.value(0);
    // Password entries are recorded as "***" instead of the text.
    record(std::move(call), answer.has_value(), !entered ? kCancelled : password ? QStringLiteral("***") : value);
    return entered;
}

void ScriptedUi::SetBusyCursor(bool on) {
    // Only counts the depth and its peak for tests to check, without changing any cursor; extra
    // offs at depth 0 are ignored.
    if (on)
        peakBusyDepth_ = std::max(peakBusyDepth_, ++busyDepth_);
    else if (busyDepth_ > 0)
        --busyDepth_;
}

// Appended directly rather than through record, so OnUnanswered is never called for it.
void ScriptedUi::Beep() { calls_.append({.Kind = UiCallKind::Beep}); }

bool ScriptedUi::ShellOpen(const QString& fileOrUrl) {
    calls_.append({.Kind = UiCallKind::ShellOpen, .Text = fileOrUrl});
    // Returns whether the text resolves to a target; nothing is opened.
    return ShellOpenTarget(fileOrUrl).has_value();
}

// The current UI is captured before this one is bound, and the destructor binds it back, so nested
// scopes must end in reverse order.
ScopedUi::ScopedUi() : previous_(&Ui()) { BindUi(this); }

ScopedUi::~ScopedUi() { BindUi(previous_); }

}  // namespace plat
