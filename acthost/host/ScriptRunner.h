#pragma once
// Runs a script of user actions against the host window, one action per line (the README of
// the project lists them with examples):
//
//   ACT!     view, goto, next, prev, set FIELD=VALUE, save, tab, menu, caption, logon USER
//   control  command NAME (runs the routine of a button or menu item, hidden or disabled too)
//   windows  click, check, choose, type, key (UserActions.h), in the window in front
//   grids    grid NAME cell|dblclick ROW COLUMN, grid NAME select ROWS, grid NAME title COLUMN
//   answers  answer ... (UiAnswers.h), for the UI service's next calls
//   checks   expect NAME TEXT, expect window CAPTION, expect rows GRID N|n/m, expect lookup NAMES
//   output   screenshot FILE, dump GRID FILE, uilog FILE, clipboard FILE
//   time     clock set DATETIME, clock advance SECONDS, wait MS, wait idle
//   quit
//
// Verbs ignore case; the rest of the line, without surrounding blanks, is the argument. Blank
// lines and lines starting with "#" are skipped. The whole script is read before anything
// runs, so a line that is no action stops it before the first action.
//
// Each line runs from the event loop. A line that opens a modal dialog does not stop the
// script: the next lines run inside the dialog's loop, against the window in front (the
// top-most modal dialog, else the main window), and the line completes when its dialog closes.
// A UI-service call that no answer was queued for is cancelled and fails the line that caused
// it. A failed line stops the script; dialogs still open when the script stops are cancelled.
// Each line has a time limit (60 seconds; a wait its time more, a clock line 600 seconds),
// after which it fails.
#include <QElapsedTimer>
#include <QObject>
#include <QPointer>
#include <QString>
#include <functional>
#include <memory>
#include <vector>

class QEventLoop;
class QWidget;

namespace plat {
class ScriptedUi;
struct UiCall;
}  // namespace plat

namespace acthost {

class THostWindow;

class TScriptRunner : public QObject {
    Q_OBJECT
public:
    // The UI service answers the script's calls; without one given, the runner binds its own
    // while it runs.
    explicit TScriptRunner(THostWindow& window, plat::ScriptedUi* ui = nullptr);
    // A window that plays no ACT!: the ACT! actions fail.
    explicit TScriptRunner(QWidget& window, plat::ScriptedUi* ui = nullptr);
    ~TScriptRunner() override;

    // True when every action ran (or "quit" was reached); otherwise Error() names the line
    // and says what went wrong, and no later line runs.
    bool Run(const QString& script);
    // As Run, with the script read from a UTF-8 text file.
    bool RunFile(const QString& fileName);

    const QString& Error() const { return error_; }
    bool QuitReached() const { return quit_; }

    // Told, whenever another line becomes the one running, its label ("line 3: click OK") and
    // how many milliseconds it may take from now; with an empty label when none runs.
    std::function<void(const QString& label, int limitMs)> OnLineRunning;

private:
    struct TLine {
        int Number;
        QString Text;
        QString Verb;
        QString Arg;
    };
    struct TRunning {
        const TLine* Line;
        QPointer<QWidget> Front;  // the window in front when the line started
        QElapsedTimer Since;      // started, or resumed after a line run inside its dialog
    };

    std::vector<TLine> parse(const QString& script);
    void check(const TLine& line);
    void run(const TLine& line);
    void runGrid(const QString& arg);
    void runExpect(const QString& arg);
    void runClock(const QString& arg);
    void runCommand(const QString& name);
    THostWindow& host();
    QWidget* front() const;
    // A long run of the control shows its status area with the Abort button.
    static bool showsAbortButton(const QWidget* window);

    void tick();
    // True when no line runs, or the one running waits in a dialog it opened.
    bool mayRunNext();
    void runLine(const TLine& line);
    int limitOf(const TLine& line) const;
    void tellRunning();
    void fail(const TLine* line, const QString& why);
    void unanswered(const plat::UiCall& call);
    void cancelDialogs();
    void finish();

    QWidget& window_;
    THostWindow* host_;
    plat::ScriptedUi* ui_;
    std::unique_ptr<plat::ScriptedUi> ownUi_;
    QString error_;
    bool quit_ = false;
    // "wait idle": the next line waits until no long run of the control shows its status area.
    bool waitIdle_ = false;
    QElapsedTimer idleSince_;

    std::vector<TLine> lines_;
    size_t next_ = 0;
    std::vector<TRunning> running_;  // the line running and the lines whose dialogs it runs in
    const TLine* last_ = nullptr;    // the line that ran last, blamed for calls between lines
    bool stopping_ = false;
    bool posted_ = false;  // the next line's run is posted
    QEventLoop* loop_ = nullptr;
};

}  // namespace acthost
