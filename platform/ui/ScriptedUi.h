#pragma once
// UI services for tests: answers come from a script, in order, and every call is recorded.
// Nothing blocks: a call the script does not answer (no answer left, or the next answer is of
// another kind or offers a button the box does not have) is recorded as unanswered, leaves the
// script as it was and gives the cancel result (IDCANCEL, mrCancel, false).
#include "platform/ui/UiServices.h"

#include <QDialog>
#include <deque>
#include <functional>

namespace plat {

enum class UiCallKind {
    MessageBox, MessageDlg, ShowModal, OpenFile, SaveFile, ChooseFolder, InputQuery, ShellOpen, Beep, ChooseColor
};

// The kinds of scripted answers: Message answers message boxes and message dialogs, File
// answers open and save dialogs.
enum class UiAnswerKind { Message, Dialog, File, Folder, Input };

struct UiCall {
    UiCallKind Kind = UiCallKind::MessageBox;
    QString Caption{};                // caption or title
    QString Text{};                   // message, prompt, starting folder or shell-open target
    unsigned Flags = 0;             // MB_ flags; message-dialog buttons; 1 for a password input
    TMsgDlgType DlgType = mtCustom;
    QString DialogClass{};            // of a modal dialog
    QString DialogName{};             // the dialog's object name
    TFileDialogOptions FileOptions{}; // as the file dialog was given them
    bool Answered = true;
};

using DialogScript = std::function<int(QDialog&)>;

class ScriptedUi : public UiServices {
public:
    // A message box or message dialog answer: IDxxx or mrXxx.
    void AnswerMessage(int result);
    // Runs with the dialog (fills its fields, clicks its buttons) and returns its modal result.
    void AnswerDialog(DialogScript script);
    // The file(s) the user picks or types; filterIndex 0 keeps the filter offered.
    void AnswerFile(const QString& file, int filterIndex = 0);
    void AnswerFiles(const QStringList& files, int filterIndex = 0);
    void AnswerFolder(const QString& folder);
    void AnswerInput(const QString& value);
    // The user cancels the next call of this kind.
    void Cancel(UiAnswerKind kind);

    const QList<UiCall>& Calls() const { return calls_; }
    QList<UiCall> Unanswered() const;
    int PendingAnswers() const { return static_cast<int>(answers_.size()); }
    int BusyDepth() const { return busyDepth_; }
    int PeakBusyDepth() const { return peakBusyDepth_; }

    int MessageBox(const QString& text, const QString& caption, unsigned flags) override;
    int MessageDlg(const QString& text, TMsgDlgType type, TMsgDlgButtons buttons,
                   const QString& caption = {}) override;
    int ShowModal(QDialog& dialog) override;
    bool OpenFile(TFileDialogOptions& options) override;
    bool SaveFile(TFileDialogOptions& options) override;
    bool ChooseFolder(const QString& title, QString& folder) override;
    void SetBusyCursor(bool on) override;
    void Beep() override;
    // Recorded, never executed; answers whether production would hand the target on.
    bool ShellOpen(const QString& fileOrUrl) override;
    // Takes an input answer: the colour's name ("#rrggbb").
    bool ChooseColor(QColor& color) override;
    bool InputQuery(const QString& caption, const QString& prompt, QString& value,
                    bool password = false) override;

private:
    struct Answer {
        UiAnswerKind kind;
        bool cancelled = false;
        int result = 0;
        QStringList values{};
        int filterIndex = 0;
        DialogScript script{};
    };

    // Records the call; takes the next answer when it is of `kind` and `fits` it.
    std::optional<Answer> take(UiCall call, UiAnswerKind kind,
                               const std::function<bool(const Answer&)>& fits = {});
    int message(UiCall call, const QList<int>& offered);
    bool file(UiCall call, TFileDialogOptions& options);

    std::deque<Answer> answers_;
    QList<UiCall> calls_;
    int busyDepth_ = 0;
    int peakBusyDepth_ = 0;
};

// Binds itself for its lifetime and then restores the binding it found.
class ScopedUi : public ScriptedUi {
public:
    ScopedUi();
    ~ScopedUi() override;
    ScopedUi(const ScopedUi&) = delete;
    ScopedUi& operator=(const ScopedUi&) = delete;

private:
    UiServices* previous_;
};

}  // namespace plat
