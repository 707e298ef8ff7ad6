#include "platform/ui/ScriptedUi.h"

#include <algorithm>

namespace plat {

void ScriptedUi::AnswerMessage(int result) {
    answers_.push_back({.kind = UiAnswerKind::Message, .result = result});
}

void ScriptedUi::AnswerDialog(DialogScript script) {
    answers_.push_back({.kind = UiAnswerKind::Dialog, .script = std::move(script)});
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

void ScriptedUi::AnswerInput(const QString& value) {
    answers_.push_back({.kind = UiAnswerKind::Input, .values = {value}});
}

void ScriptedUi::Cancel(UiAnswerKind kind) {
    answers_.push_back({.kind = kind, .cancelled = true, .result = IDCANCEL});
}

QList<UiCall> ScriptedUi::Unanswered() const {
    QList<UiCall> unanswered;
    std::copy_if(calls_.begin(), calls_.end(), std::back_inserter(unanswered),
                 [](const UiCall& call) { return !call.Answered; });
    return unanswered;
}

std::optional<ScriptedUi::Answer> ScriptedUi::take(UiCall call, UiAnswerKind kind,
                                                   const std::function<bool(const Answer&)>& fits) {
    std::optional<Answer> answer;
    if (!answers_.empty()) {
        const Answer& next = answers_.front();
        if (next.kind == kind && (next.cancelled || !fits || fits(next))) {
            answer = std::move(answers_.front());
            answers_.pop_front();
        }
    }
    call.Answered = answer.has_value();
    calls_.append(std::move(call));
    return answer;
}

int ScriptedUi::message(UiCall call, const QList<int>& offered) {
    const auto answer = take(std::move(call), UiAnswerKind::Message,
                             [&](const Answer& a) { return offered.contains(a.result); });
    return answer ? answer->result : IDCANCEL;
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

// The dialog is shown (its show handlers run) while the script plays the user, and closed
// with the script's result, as a modal run would close it.
int ScriptedUi::ShowModal(QDialog& dialog) {
    const auto answer = take({.Kind = UiCallKind::ShowModal,
                              .Caption = dialog.windowTitle(),
                              .DialogClass = QString::fromLatin1(dialog.metaObject()->className()),
                              .DialogName = dialog.objectName()},
                             UiAnswerKind::Dialog);
    dialog.setResult(mrNone);
    dialog.show();
    int result = answer && answer->script ? answer->script(dialog) : mrCancel;
    if (result == mrNone)
        result = mrCancel;
    if (dialog.isVisible())
        dialog.done(result);
    dialog.setResult(result);
    return result;
}

bool ScriptedUi::file(UiCall call, TFileDialogOptions& options) {
    call.Caption = options.Title;
    call.Text = options.FileName;
    call.FileOptions = options;
    const auto answer = take(std::move(call), UiAnswerKind::File);
    if (!answer || answer->cancelled || answer->values.isEmpty())
        return false;
    TakeChosenFiles(options, answer->values, answer->filterIndex);
    return true;
}

bool ScriptedUi::OpenFile(TFileDialogOptions& options) {
    return file({.Kind = UiCallKind::OpenFile}, options);
}

bool ScriptedUi::SaveFile(TFileDialogOptions& options) {
    return file({.Kind = UiCallKind::SaveFile}, options);
}

bool ScriptedUi::ChooseFolder(const QString& title, QString& folder) {
    const auto answer = take({.Kind = UiCallKind::ChooseFolder, .Caption = title, .Text = folder},
                             UiAnswerKind::Folder);
    if (!answer || answer->cancelled)
        return false;
    folder = answer->values.value(0);
    return true;
}

bool ScriptedUi::InputQuery(const QString& caption, const QString& prompt, QString& value,
                            bool password) {
    const auto answer = take({.Kind = UiCallKind::InputQuery,
                              .Caption = caption,
                              .Text = prompt,
                              .Flags = password ? 1u : 0u},
                             UiAnswerKind::Input);
    if (!answer || answer->cancelled)
        return false;
    value = answer->values.value(0);
    return true;
}

bool ScriptedUi::ChooseColor(QColor& color) {
    const auto answer = take({.Kind = UiCallKind::ChooseColor, .Text = color.name()}, UiAnswerKind::Input);
    if (!answer || answer->cancelled)
        return false;
    color = QColor(answer->values.value(0));
    return true;
}

void ScriptedUi::SetBusyCursor(bool on) {
    if (on)
        peakBusyDepth_ = std::max(peakBusyDepth_, ++busyDepth_);
    else if (busyDepth_ > 0)
        --busyDepth_;
}

void ScriptedUi::Beep() { calls_.append({.Kind = UiCallKind::Beep}); }

bool ScriptedUi::ShellOpen(const QString& fileOrUrl) {
    calls_.append({.Kind = UiCallKind::ShellOpen, .Text = fileOrUrl});
    return ShellOpenTarget(fileOrUrl).has_value();
}

ScopedUi::ScopedUi() : previous_(&Ui()) { BindUi(this); }

ScopedUi::~ScopedUi() { BindUi(previous_); }

}  // namespace plat
