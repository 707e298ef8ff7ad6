#include "acthost/host/ScriptRunner.h"

#include "acthost/host/GridDriver.h"
#include "acthost/host/HostWindow.h"
#include "platform/core/Exceptions.h"
#include "platform/messages/Messages.h"
#include "platform/timing/Clock.h"
#include "platform/timing/Timers.h"
#include "platform/ui/ScriptedUi.h"
#include "platform/ui/UiAnswers.h"
#include "platform/ui/UserActions.h"
#include "platform/widgets/DBGrid.h"

#include <QAbstractButton>
#include <QAction>
#include <QApplication>
#include <QClipboard>
#include <QDialog>
#include <QDir>
#include <QEventLoop>
#include <QFile>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QPixmap>
#include <QRegularExpression>
#include <QSaveFile>
#include <QTableView>
#include <QTimer>

namespace acthost {
namespace {

constexpr int kMaxWaitMs = 600000;
constexpr qint64 kMaxScriptBytes = 1 << 20;
constexpr int kPumpMs = 10;
constexpr int kActionLimitMs = 60000;

const QHash<QString, act::ViewType>& viewNames() {
    static const QHash<QString, act::ViewType> names{{QStringLiteral("contacts"), act::ViewType::Contact},
                                                      {QStringLiteral("groups"), act::ViewType::Group},
                                                      {QStringLiteral("companies"), act::ViewType::Company}};
    return names;
}

enum class Arg { None, Some, Any };

// What a verb needs after it: nothing, some text, or any text (checked further below).
const QHash<QString, Arg>& verbs() {
    static const QHash<QString, Arg> arguments{
        {QStringLiteral("view"), Arg::Some},    {QStringLiteral("goto"), Arg::Some},   {QStringLiteral("next"), Arg::None},
        {QStringLiteral("prev"), Arg::None},    {QStringLiteral("set"), Arg::Some},    {QStringLiteral("save"), Arg::None},
        {QStringLiteral("tab"), Arg::Some},     {QStringLiteral("menu"), Arg::Some},   {QStringLiteral("caption"), Arg::Some},
        {QStringLiteral("wait"), Arg::Some},    {QStringLiteral("screenshot"), Arg::Some}, {QStringLiteral("quit"), Arg::None},
        {QStringLiteral("click"), Arg::Some},   {QStringLiteral("check"), Arg::Some},  {QStringLiteral("choose"), Arg::Some},
        {QStringLiteral("type"), Arg::Some},    {QStringLiteral("key"), Arg::Some},    {QStringLiteral("grid"), Arg::Some},
        {QStringLiteral("answer"), Arg::Some},  {QStringLiteral("expect"), Arg::Some}, {QStringLiteral("dump"), Arg::Some},
        {QStringLiteral("uilog"), Arg::Some},   {QStringLiteral("clock"), Arg::Some},
        {QStringLiteral("clipboard"), Arg::Some},
        {QStringLiteral("logon"), Arg::Some},   {QStringLiteral("command"), Arg::Some}};
    return arguments;
}

QString shown(const QString& text) { return text.size() > 60 ? text.left(57) + QStringLiteral("...") : text; }

QString quoted(const QString& text) { return '"' + text + '"'; }

QString absolutePath(const QString& fileName) {
    const QString path = QFileInfo(fileName).absoluteFilePath();
    QDir().mkpath(QFileInfo(path).absolutePath());
    return path;
}

void writeText(const QString& fileName, const QString& text) {
    QSaveFile file(absolutePath(fileName));
    if (!file.open(QIODevice::WriteOnly) || file.write(text.toUtf8()) < 0 || !file.commit())
        throw plat::Exception(QStringLiteral("cannot write %1").arg(QFileInfo(fileName).absoluteFilePath()));
}

// "grid NAME cell|dblclick ROW COLUMN", "grid NAME select ROWS", "grid NAME title COLUMN"
struct TGridArgs {
    QString Grid, Action;
    int Row = 0;
    QString Rest;
};

TGridArgs gridArgs(const QString& arg) {
    TGridArgs g;
    QString rest;
    std::tie(g.Grid, rest) = plat::SplitName(arg);
    std::tie(g.Action, rest) = plat::SplitName(rest);
    g.Action = g.Action.toLower();
    if (g.Action == QLatin1String("cell") || g.Action == QLatin1String("dblclick")) {
        const auto [row, column] = plat::SplitName(rest);
        bool ok = false;
        g.Row = row.toInt(&ok);
        if (!ok || g.Row < 1 || column.isEmpty())
            throw plat::Exception(QStringLiteral("\"grid NAME %1\" takes ROW (from 1) and COLUMN").arg(g.Action));
        g.Rest = column;
    } else if (g.Action == QLatin1String("select")) {
        TGridDriver::ParseRows(rest);
        g.Rest = rest;
    } else if (g.Action == QLatin1String("title")) {
        if (rest.isEmpty())
            throw plat::Exception(QStringLiteral("\"grid NAME title\" takes COLUMN"));
        g.Rest = rest;
    } else {
        throw plat::Exception(QStringLiteral("a grid action is cell, dblclick, select or title"));
    }
    return g;
}

// "expect window CAPTION", "expect rows GRID N|n/m", "expect lookup NAMES", "expect NAME TEXT"
struct TExpectArgs {
    QString What, Name, Value;
};

TExpectArgs expectArgs(const QString& arg) {
    const auto [first, rest] = plat::SplitName(arg);
    if (first.compare(QLatin1String("window"), Qt::CaseInsensitive) == 0 && !arg.startsWith('"'))
        return {QStringLiteral("window"), {}, rest};
    if (first.compare(QLatin1String("rows"), Qt::CaseInsensitive) == 0 && !arg.startsWith('"')) {
        const auto [grid, count] = plat::SplitName(rest);
        static const QRegularExpression counts(QStringLiteral("^\\d+(/\\d+)?$"));
        if (grid.isEmpty() || !counts.match(count).hasMatch())
            throw plat::Exception(QStringLiteral("\"expect rows\" takes GRID and a count N or n/m"));
        return {QStringLiteral("rows"), grid, count};
    }
    if (first.compare(QLatin1String("lookup"), Qt::CaseInsensitive) == 0 && !arg.startsWith('"'))
        return {QStringLiteral("lookup"), {}, rest};
    return {QString(), first, rest};
}

int64_t clockArgs(const QString& arg, QDateTime* at) {
    const auto [what, value] = plat::SplitName(arg);
    if (what.compare(QLatin1String("set"), Qt::CaseInsensitive) == 0) {
        const QDateTime time = QDateTime::fromString(value, Qt::ISODate);
        if (!time.isValid())
            throw plat::Exception(QStringLiteral("\"clock set\" takes a date and time such as 2027-03-01T09:00:00"));
        if (at)
            *at = time;
        return -1;
    }
    if (what.compare(QLatin1String("advance"), Qt::CaseInsensitive) == 0) {
        bool ok = false;
        const double seconds = value.toDouble(&ok);
        if (!ok || seconds < 0 || seconds * 1000 > plat::kMaxPassedMs)
            throw plat::Exception(QStringLiteral("\"clock advance\" takes 0 to %1 seconds").arg(plat::kMaxPassedMs / 1000));
        return static_cast<int64_t>(seconds * 1000 + 0.5);
    }
    throw plat::Exception(QStringLiteral("\"clock\" takes set DATETIME or advance SECONDS"));
}

}  // namespace

TScriptRunner::TScriptRunner(THostWindow& window, plat::ScriptedUi* ui) : window_(window), host_(&window), ui_(ui) {}

TScriptRunner::TScriptRunner(QWidget& window, plat::ScriptedUi* ui) : window_(window), host_(nullptr), ui_(ui) {}

TScriptRunner::~TScriptRunner() = default;

std::vector<TScriptRunner::TLine> TScriptRunner::parse(const QString& script) {
    std::vector<TLine> lines;
    const QStringList texts = script.split(QRegularExpression(QStringLiteral("\r\n|\r|\n")));
    for (int i = 0; i < texts.size(); ++i) {
        const QString text = texts[i].trimmed();
        if (text.isEmpty() || text.startsWith('#'))
            continue;
        const int blank = text.indexOf(QRegularExpression(QStringLiteral("\\s")));
        TLine line{i + 1, text, text.left(blank < 0 ? text.size() : blank).toLower(),
                   blank < 0 ? QString() : text.mid(blank).trimmed()};
        try {
            check(line);
        } catch (const std::exception& e) {
            throw plat::Exception(QStringLiteral("line %1: %2: %3").arg(line.Number).arg(shown(text), QString::fromUtf8(e.what())));
        }
        lines.push_back(std::move(line));
    }
    return lines;
}

void TScriptRunner::check(const TLine& line) {
    const QString& verb = line.Verb;
    const QString& arg = line.Arg;
    const auto found = verbs().find(verb);
    if (found == verbs().end())
        throw plat::Exception(QStringLiteral("unknown action \"%1\"").arg(shown(verb)));
    if (*found == Arg::Some && arg.isEmpty())
        throw plat::Exception(QStringLiteral("\"%1\" needs an argument").arg(verb));
    if (*found == Arg::None && !arg.isEmpty())
        throw plat::Exception(QStringLiteral("\"%1\" takes no argument").arg(verb));
    if (verb == QLatin1String("view") && !viewNames().contains(arg.toLower()))
        throw plat::Exception(QStringLiteral("the view is contacts, groups or companies"));
    if (verb == QLatin1String("set") && arg.indexOf('=') <= 0)
        throw plat::Exception(QStringLiteral("\"set\" takes FIELD=VALUE"));
    if (verb == QLatin1String("wait") && arg.startsWith(QLatin1String("file "))) {
        if (arg.mid(5).trimmed().isEmpty())
            throw plat::Exception(QStringLiteral("\"wait file\" needs the file's path"));
    } else if (verb == QLatin1String("wait") && arg != QLatin1String("idle")) {
        bool ok = false;
        const int ms = arg.toInt(&ok);
        if (!ok || ms < 0 || ms > kMaxWaitMs)
            throw plat::Exception(QStringLiteral("\"wait\" takes 0 to %1 milliseconds").arg(kMaxWaitMs));
    }
    if (plat::IsWindowAction(verb))
        plat::CheckWindowAction(verb, arg);
    if (verb == QLatin1String("answer")) {
        plat::ScriptedUi scratch;
        plat::QueueAnswer(scratch, arg);
    }
    if (verb == QLatin1String("grid"))
        gridArgs(arg);
    if (verb == QLatin1String("expect"))
        expectArgs(arg);
    if (verb == QLatin1String("clock"))
        clockArgs(arg, nullptr);
    if (verb == QLatin1String("dump") && plat::SplitName(arg).second.isEmpty())
        throw plat::Exception(QStringLiteral("\"dump\" takes GRID and FILE"));
}

THostWindow& TScriptRunner::host() {
    if (!host_)
        throw plat::Exception(QStringLiteral("this window plays no ACT!"));
    return *host_;
}

QWidget* TScriptRunner::front() const { return plat::FrontWindow(&window_); }

bool TScriptRunner::showsAbortButton(const QWidget* window) {
    const QWidget* abort = window->findChild<QWidget*>(QStringLiteral("AbortBtn"));
    return abort && abort->isVisible() && abort->isEnabled();
}

void TScriptRunner::run(const TLine& line) {
    const QString& verb = line.Verb;
    const QString& arg = line.Arg;
    if (verb == QLatin1String("view")) {
        host().ShowView(viewNames().value(arg.toLower()));
    } else if (verb == QLatin1String("goto")) {
        host().GotoName(arg);
    } else if (verb == QLatin1String("next")) {
        host().Next();
    } else if (verb == QLatin1String("prev")) {
        host().Prev();
    } else if (verb == QLatin1String("set")) {
        const int eq = arg.indexOf('=');
        host().SetField(arg.left(eq).trimmed(), arg.mid(eq + 1));
    } else if (verb == QLatin1String("save")) {
        host().Save();
    } else if (verb == QLatin1String("tab")) {
        host().ShowTab(arg);
    } else if (verb == QLatin1String("menu")) {
        host().RunCommand(arg);
    } else if (verb == QLatin1String("caption")) {
        host().WriteCaption(arg);
    } else if (verb == QLatin1String("wait") && arg == QLatin1String("idle")) {
        // The long run is below this line on the stack: it can only end once the line returns.
        waitIdle_ = true;
        idleSince_.start();
    } else if (verb == QLatin1String("wait") && arg.startsWith(QLatin1String("file "))) {
        // Another program (a second user's) says by a file that it has come so far.
        const QString path = absolutePath(arg.mid(5).trimmed());
        QElapsedTimer waited;
        waited.start();
        while (!QFileInfo::exists(path)) {
            if (waited.elapsed() > kMaxWaitMs)
                throw plat::Exception(QStringLiteral("%1 did not appear within %2 seconds").arg(path).arg(kMaxWaitMs / 1000));
            QEventLoop loop;
            QTimer::singleShot(50, &loop, &QEventLoop::quit);
            loop.exec();
        }
    } else if (verb == QLatin1String("wait")) {
        QEventLoop loop;
        QTimer::singleShot(arg.toInt(), &loop, &QEventLoop::quit);
        loop.exec();
    } else if (verb == QLatin1String("screenshot")) {
        const QString path = absolutePath(arg);
        if (!front()->grab().save(path, "PNG"))
            throw plat::Exception(QStringLiteral("cannot write the screenshot %1").arg(path));
    } else if (verb == QLatin1String("logon")) {
        host().LogOn(arg);
    } else if (verb == QLatin1String("command")) {
        runCommand(arg);
    } else if (verb == QLatin1String("quit")) {
        quit_ = true;
    } else if (plat::IsWindowAction(verb)) {
        plat::RunWindowAction(front(), verb, arg);
    } else if (verb == QLatin1String("answer")) {
        plat::QueueAnswer(*ui_, arg);
    } else if (verb == QLatin1String("grid")) {
        runGrid(arg);
    } else if (verb == QLatin1String("expect")) {
        runExpect(arg);
    } else if (verb == QLatin1String("dump")) {
        const auto [grid, file] = plat::SplitName(arg);
        auto* g = qobject_cast<plat::TDBGrid*>(plat::FindUiObject(front(), grid, plat::TFindFor::Reading).Object);
        if (!g)
            throw plat::Exception(QStringLiteral("%1 is not a data grid").arg(quoted(grid)));
        writeText(file, TGridDriver(*g).Dump());
    } else if (verb == QLatin1String("uilog")) {
        QString text;
        for (const plat::UiCall& call : ui_->Calls())
            text += plat::UiCallLine(call) + '\n';
        writeText(arg, text);
    } else if (verb == QLatin1String("clock")) {
        runClock(arg);
    } else if (verb == QLatin1String("clipboard")) {
        writeText(arg, QGuiApplication::clipboard()->text());
    }
}

// The routine bound to a button or menu item runs as its click would run it, whether the
// object is shown and enabled or not: what the routine itself allows is what is tested.
void TScriptRunner::runCommand(const QString& name) {
    QObject* object = plat::FindUiObject(front(), name, plat::TFindFor::Reading).Object;
    if (auto* action = qobject_cast<QAction*>(object))
        emit action->triggered(action->isChecked());
    else if (auto* button = qobject_cast<QAbstractButton*>(object))
        emit button->clicked(button->isChecked());
    else
        throw plat::Exception(QStringLiteral("%1 is no button or menu item").arg(quoted(name)));
}

void TScriptRunner::runGrid(const QString& arg) {
    const TGridArgs g = gridArgs(arg);
    QObject* found = plat::FindUiObject(front(), g.Grid).Object;
    auto* grid = qobject_cast<plat::TDBGrid*>(found);
    // ACT!'s own lists (a record's activities, opportunities) take a selection of rows too.
    auto* list = qobject_cast<QTableView*>(found);
    if (!grid && list && g.Action == QLatin1String("select")) {
        QItemSelection selection;
        for (int row : TGridDriver::ParseRows(g.Rest)) {
            if (row < 1 || row > list->model()->rowCount())
                throw plat::Exception(QStringLiteral("%1 has no row %2").arg(quoted(g.Grid)).arg(row));
            selection.select(list->model()->index(row - 1, 0),
                             list->model()->index(row - 1, list->model()->columnCount() - 1));
        }
        list->selectionModel()->select(selection, QItemSelectionModel::ClearAndSelect | QItemSelectionModel::Rows);
        return;
    }
    if (!grid)
        throw plat::Exception(QStringLiteral("%1 is not a data grid").arg(quoted(g.Grid)));
    TGridDriver driver(*grid);
    if (g.Action == QLatin1String("cell"))
        driver.ClickCell(g.Row, g.Rest);
    else if (g.Action == QLatin1String("dblclick"))
        driver.DoubleClickCell(g.Row, g.Rest);
    else if (g.Action == QLatin1String("select"))
        driver.SelectRows(g.Rest);
    else
        driver.ClickTitle(g.Rest);
}

void TScriptRunner::runExpect(const QString& arg) {
    const TExpectArgs e = expectArgs(arg);
    QString actual;
    bool same = false;
    QString what;
    if (e.What == QLatin1String("window")) {
        actual = front()->windowTitle();
        same = actual == e.Value;
        what = QStringLiteral("the window in front");
    } else if (e.What == QLatin1String("lookup")) {
        // The names of the records the view in front walks, in its order.
        act::TActSession& session = host().Session();
        const act::Entity entity = act::EntityOfView(session.View());
        QStringList names;
        for (const QString& id : session.LookupIds(session.View()))
            names << session.Db().RecordName(entity, id);
        actual = names.join(QLatin1String("; "));
        same = actual == e.Value;
        what = QStringLiteral("the lookup");
    } else if (e.What == QLatin1String("rows")) {
        auto* grid = qobject_cast<plat::TDBGrid*>(plat::FindUiObject(front(), e.Name, plat::TFindFor::Reading).Object);
        if (!grid)
            throw plat::Exception(QStringLiteral("%1 is not a data grid").arg(quoted(e.Name)));
        const TGridDriver driver(*grid);
        actual = e.Value.contains('/') ? driver.CounterText() : QString::number(driver.RowCount());
        same = actual == e.Value;
        what = e.Value.contains('/') ? QStringLiteral("the counter of %1").arg(e.Name) : QStringLiteral("the grid %1").arg(e.Name);
        if (e.Value.contains('/'))
            actual = actual.isEmpty() ? QStringLiteral("(no counter)") : actual;
        else
            actual += QStringLiteral(" rows");
        if (!same)
            throw plat::Exception(QStringLiteral("%1 shows %2, expected %3").arg(what, actual, e.Value));
        return;
    } else {
        const plat::TUiObject object = plat::FindUiObject(front(), e.Name, plat::TFindFor::Reading);
        actual = plat::ObjectText(object);
        const bool state = actual == QLatin1String("on") || actual == QLatin1String("off");
        same = state ? actual.compare(e.Value, Qt::CaseInsensitive) == 0 : actual == e.Value;
        what = quoted(e.Name);
    }
    if (!same)
        throw plat::Exception(QStringLiteral("%1 shows %2, expected %3").arg(what, quoted(actual), quoted(e.Value)));
}

void TScriptRunner::runClock(const QString& arg) {
    QDateTime at;
    const int64_t ms = clockArgs(arg, &at);
    if (ms < 0)
        plat::SetClock(at);
    else
        plat::PassTime(ms);
}

// ---- running the lines from the event loop ----------------------------------------------------

// A wait takes its time; a day of time passed may fire many timers.
int TScriptRunner::limitOf(const TLine& line) const {
    if (line.Verb == QLatin1String("wait"))
        return (line.Arg.startsWith(QLatin1String("file ")) ? kMaxWaitMs : line.Arg.toInt()) + kActionLimitMs;
    return line.Verb == QLatin1String("clock") ? kMaxWaitMs : kActionLimitMs;
}

void TScriptRunner::tellRunning() {
    if (!OnLineRunning)
        return;
    if (running_.empty()) {
        OnLineRunning(QString(), 0);
        return;
    }
    const TLine& line = *running_.back().Line;
    OnLineRunning(QStringLiteral("line %1: %2").arg(line.Number).arg(shown(line.Text)), limitOf(line));
}

bool TScriptRunner::mayRunNext() {
    if (waitIdle_) {
        if (showsAbortButton(&window_) || showsAbortButton(front())) {
            if (idleSince_.elapsed() > kMaxWaitMs)
                fail(last_, QStringLiteral("a long run did not end within %1 seconds").arg(kMaxWaitMs / 1000));
            return false;
        }
        waitIdle_ = false;
    }
    if (running_.empty())
        return true;
    TRunning& top = running_.back();
    QWidget* now = front();
    if (now != top.Front.data() && now != &window_ && now->isModal())
        return true;  // the line waits in the dialog it opened
    if (now == top.Front.data() && showsAbortButton(now))
        return true;  // the line waits in a long run, which answers its Abort button meanwhile
    if (top.Since.elapsed() > limitOf(*top.Line))
        fail(top.Line, QStringLiteral("did not end within %1 seconds").arg(limitOf(*top.Line) / 1000.0));
    return false;
}

// A timer's handler does not run again while it runs, so the next line runs from a posted
// call instead: the timer stays free to start the line after it inside that line's dialog.
void TScriptRunner::tick() {
    if (!loop_ || posted_)
        return;
    if (stopping_) {
        cancelDialogs();
        if (running_.empty())
            finish();
        return;
    }
    if (!mayRunNext())
        return;
    posted_ = true;
    QMetaObject::invokeMethod(
        this,
        [this] {
            // The next line acts as a user: not while a statement waits for a lock.
            if (plat::HoldWhileServing(this, [this] {
                    posted_ = false;
                    tick();
                }))
                return;
            posted_ = false;
            if (!loop_ || stopping_ || !mayRunNext())
                return;
            if (next_ >= lines_.size()) {
                stopping_ = true;  // the dialogs still open are cancelled
                QTimer::singleShot(0, this, &TScriptRunner::tick);
                return;
            }
            runLine(lines_[next_++]);
        },
        Qt::QueuedConnection);
}

void TScriptRunner::runLine(const TLine& line) {
    running_.push_back({&line, front(), {}});
    running_.back().Since.start();
    last_ = &line;
    tellRunning();
    try {
        run(line);
    } catch (const std::exception& e) {
        fail(&line, QString::fromUtf8(e.what()));
    } catch (...) {
        fail(&line, QStringLiteral("an unknown failure"));
    }
    running_.pop_back();
    if (!running_.empty())
        running_.back().Since.start();  // resumes once the dialog it waited in closed
    tellRunning();
    if (quit_)
        stopping_ = true;
    QTimer::singleShot(0, this, &TScriptRunner::tick);
}

void TScriptRunner::fail(const TLine* line, const QString& why) {
    stopping_ = true;
    if (!error_.isEmpty())
        return;
    error_ = line ? QStringLiteral("line %1: %2: %3").arg(line->Number).arg(shown(line->Text), why)
                  : QStringLiteral("before the first line: ") + why;
}

void TScriptRunner::unanswered(const plat::UiCall& call) {
    const TLine* line = running_.empty() ? last_ : running_.back().Line;
    fail(line, QStringLiteral("no answer for the %1 %2: %3 (cancelled)")
                   .arg(plat::UiCallKindName(call.Kind), quoted(call.Caption), quoted(call.Text)));
}

void TScriptRunner::cancelDialogs() {
    // Each modal dialog ends with Cancel; their loops return as the lines unwind.
    QList<QWidget*> seen;
    while (QWidget* modal = QApplication::activeModalWidget()) {
        if (seen.contains(modal) || !modal->isVisible())
            break;
        seen.append(modal);
        if (auto* dialog = qobject_cast<QDialog*>(modal))
            plat::SetModalResult(*dialog, plat::mrCancel);
        else
            modal->close();
    }
}

void TScriptRunner::finish() {
    if (loop_)
        loop_->quit();
}

bool TScriptRunner::Run(const QString& script) {
    error_.clear();
    quit_ = false;
    stopping_ = false;
    next_ = 0;
    last_ = nullptr;
    posted_ = false;
    running_.clear();
    try {
        lines_ = parse(script);
    } catch (const std::exception& e) {
        error_ = QString::fromUtf8(e.what());
        return false;
    }
    std::unique_ptr<plat::ScopedUi> bound;
    if (!ui_) {
        bound = std::make_unique<plat::ScopedUi>();
        ui_ = bound.get();
    }
    ui_->SetLiveDialogs(true);
    auto previousHook = std::exchange(ui_->OnUnanswered, [this](const plat::UiCall& call) { unanswered(call); });

    QEventLoop loop;
    loop_ = &loop;
    QTimer pump;
    pump.setInterval(kPumpMs);
    connect(&pump, &QTimer::timeout, this, &TScriptRunner::tick);
    pump.start();
    QTimer::singleShot(0, this, &TScriptRunner::tick);
    loop.exec();
    pump.stop();
    loop_ = nullptr;

    ui_->OnUnanswered = std::move(previousHook);
    if (bound)
        ui_ = nullptr;
    lines_.clear();
    return error_.isEmpty();
}

bool TScriptRunner::RunFile(const QString& fileName) {
    QFile file(fileName);
    if (!file.open(QIODevice::ReadOnly)) {
        error_ = QStringLiteral("cannot read the script %1").arg(fileName);
        return false;
    }
    if (file.size() > kMaxScriptBytes) {
        error_ = QStringLiteral("the script %1 is too big for a list of actions").arg(fileName);
        return false;
    }
    return Run(QString::fromUtf8(file.readAll()));
}

}  // namespace acthost
