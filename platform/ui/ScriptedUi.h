#pragma once
// UI services for tests and scripts: answers come from a script and every call is recorded.
// Answers of each kind are used in order by the next calls of that kind. Nothing blocks: a call
// the script does not answer (no answer of its kind left, or the next one offers a button the
// box does not have) is recorded as unanswered, leaves the answers as they were, gives the
// cancel result (IDCANCEL, mrCancel, false) and is reported to OnUnanswered.
//
// A modal dialog is answered by the next dialog answer made for its caption (or for any
// caption). With live dialogs on, a dialog that no answer is made for is shown modally for real
// (its own event loop runs, and whatever plays the user acts on it meanwhile); otherwise it is
// unanswered.
#include "platform/ui/UiServices.h"

#include <QDialog>
#include <deque>
#include <functional>

namespace plat {

enum class UiCallKind {
    MessageBox, MessageDlg, ShowModal, OpenFile, SaveFile, ChooseFolder, ChooseColor, InputQuery, ShellOpen, Beep
};

// The kinds of scripted answers: Message answers message boxes and message dialogs, File
// answers open and save dialogs.
enum class UiAnswerKind { Message, Dialog, File, Folder, Colour, Input };

struct UiCall {
    UiCallKind Kind = UiCallKind::MessageBox;
    QString Caption{};                // caption or title
    QString Text{};                   // message, prompt, starting folder, colour offered or shell-open target
    unsigned Flags = 0;             // MB_ flags; message-dialog buttons; 1 for a password input
    TMsgDlgType DlgType = mtCustom;
    QString DialogClass{};            // of a modal dialog
    QString DialogName{};             // the dialog's object name
    TFileDialogOptions FileOptions{}; // as the file dialog was given them
    bool Answered = true;
    QString Answer{};                 // what the call gave back, as a user would name it; a password reads "***"
};

using DialogScript = std::function<int(QDialog&)>;

class ScriptedUi : public UiServices {
public:
    // A message box or message dialog answer: IDxxx or mrXxx.
    void AnswerMessage(int result);
    // Runs with the dialog (fills its fields, clicks its buttons) and returns its modal result.
    // With a caption, it answers only a dialog of that caption (ignoring case and "&").
    void AnswerDialog(DialogScript script, const QString& caption = {});
    // The file(s) the user picks or types; filterIndex 0 keeps the filter offered.
    void AnswerFile(const QString& file, int filterIndex = 0);
    void AnswerFiles(const QStringList& files, int filterIndex = 0);
    void AnswerFolder(const QString& folder);
    void AnswerColour(const QColor& colour);
    void AnswerInput(const QString& value);
    // The user cancels the next call of this kind.
    void Cancel(UiAnswerKind kind);

    // Dialogs without an answer are shown modally for real.
    void SetLiveDialogs(bool live) { liveDialogs_ = live; }
    // Told of every unanswered call, after it was recorded.
    std::function<void(const UiCall&)> OnUnanswered;

    const QList<UiCall>& Calls() const { return calls_; }
    QList<UiCall> Unanswered() const;
    // The texts of the message boxes and message dialogs shown so far, in order.
    QStringList MessageTexts() const;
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
    bool ChooseColor(const QString& title, QColor& colour) override;
    void SetBusyCursor(bool on) override;
    void Beep() override;
    // Recorded, never executed; answers whether production would hand the target on.
    bool ShellOpen(const QString& fileOrUrl) override;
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
        QString caption{};  // of the dialog answered
    };

    // Takes the first answer of `kind` (for a dialog: made for its caption) when it `fits`.
    std::optional<Answer> take(const UiCall& call, UiAnswerKind kind,
                               const std::function<bool(const Answer&)>& fits = {});
    // Records the call with the answer it gave, and tells of it when it was unanswered.
    void record(UiCall call, bool answered, const QString& answer);
    int message(UiCall call, const QList<int>& offered);
    bool file(UiCall call, TFileDialogOptions& options);

    std::deque<Answer> answers_;
    QList<UiCall> calls_;
    bool liveDialogs_ = false;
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

// How a user names a kind of call: "message box", "open file", "input", ...
QString UiCallKindName(UiCallKind kind);
// The name of a modal result as its button reads ("OK", "Cancel", "Yes", "No to all", ...).
QString ModalResultName(int result);
// The modal result of a button name (ignoring case, blanks and "&"); mrNone for none.
int ModalResultOf(const QString& name);
// A recorded call as one line of tab-separated fields: kind, caption, text, answer (or
// "(no answer)"); line breaks and tabs inside the fields read as blanks.
QString UiCallLine(const UiCall& call);

}  // namespace plat
