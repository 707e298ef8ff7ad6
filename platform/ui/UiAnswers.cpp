/*
 * Turns answer texts into answers queued on a ScriptedUi. QueueAnswer reads the argument of one
 * "answer" line by its kind word and calls the matching Answer or Cancel method. QueueAnswers
 * splits a whole text into numbered lines and checks every line against a throwaway ScriptedUi
 * first. It gathers the window actions under the "dialog" line before them, then queues answers
 * and dialog scripts on the real service in text order. BindUiAnswersFromEnvironment reads the
 * file the environment variable names, queues it, reports unanswered calls on stderr and binds the
 * service, which a function-static pointer keeps alive.
 */
#include "platform/ui/UiAnswers.h"

#include "platform/core/Exceptions.h"
#include "platform/ui/UserActions.h"

#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>
#include <cstdio>
#include <memory>
#include <variant>
#include <vector>

namespace plat {
namespace {

// The words accepted after "answer cancel"; both spellings of colour map to the same kind.
const QHash<QString, UiAnswerKind>& answerKinds() {
    static const QHash<QString, UiAnswerKind> kinds{
        {QStringLiteral("message"), UiAnswerKind::Message}, {QStringLiteral("input"), UiAnswerKind::Input},
        {QStringLiteral("file"), UiAnswerKind::File},       {QStringLiteral("folder"), UiAnswerKind::Folder},
        {QStringLiteral("colour"), UiAnswerKind::Colour},   {QStringLiteral("color"), UiAnswerKind::Colour},
        {QStringLiteral("dialog"), UiAnswerKind::Dialog}};
    return kinds;
}

// An empty path stays empty, so the caller's emptiness check still catches it; any other path is
// made absolute against the current directory.
QString absolute(const QString& path) { return path.isEmpty() ? path : QFileInfo(path).absoluteFilePath(); }

// "PATH [FILTERINDEX]", the path quoted or not.
std::pair<QString, int> fileAnswer(const QString& text) {
    // A quoted path may be followed only by nothing (index 0) or a non-negative number.
    if (text.startsWith('"')) {
        const auto [path, rest] = SplitName(text);
        bool ok = rest.isEmpty();
        const int index = ok ? 0 : rest.toInt(&ok);
        if (!ok || index < 0)
            throw Exception(QStringLiteral("the filter index is a number from 1"));
        return {path, index};
    }
    // Unquoted, a final run of digits after blanks is taken as the filter index: "out/a b.txt 2"
    // gives "out/a b.txt" and 2, while "a.txt" gives itself and 0. A path that itself ends in a
    // blank and digits must therefore be quoted.
    static const QRegularExpression trailingIndex(QStringLiteral("^(.*\\S)\\s+(\\d+)$"));
    const QRegularExpressionMatch m = trailingIndex.match(text);
    return m.hasMatch() ? std::pair{m.captured(1), m.captured(2).toInt()} : std::pair{text, 0};
}

void stderrLine(const QString& text) { std::fprintf(stderr, "%s\n", text.toLocal8Bit().constData()); }

// One script line, with its 1-based number in the whole text for error messages and its verb
// lowercased.
struct TLine {
    int Number;
    QString Verb;
    QString Arg;
};

// The lines of a text, without blanks and "#" comments.
std::vector<TLine> linesOf(const QString& text) {
    std::vector<TLine> lines;
    // Blank and comment lines are skipped but still counted, so i + 1 names the line as it stands
    // in the text.
    const QStringList texts = text.split(QRegularExpression(QStringLiteral("\r\n|\r|\n")));
    for (int i = 0; i < texts.size(); ++i) {
        const QString t = texts[i].trimmed();
        if (t.isEmpty() || t.startsWith('#'))
            continue;
        const auto [verb, arg] = SplitName(t);
        lines.push_back({i + 1, verb.toLower(), arg});
    }
    return lines;
}

}  // namespace

// The kind word is compared lowercased; the value keeps its case.
void QueueAnswer(ScriptedUi& ui, const QString& answer) {
    const auto [kindWord, value] = SplitName(answer);
    const QString kind = kindWord.toLower();
    if (kind == QLatin1String("cancel")) {
        const auto it = answerKinds().find(value.toLower());
        if (it == answerKinds().end())
            throw Exception(QStringLiteral("\"answer cancel\" takes message, input, file, folder, colour or dialog"));
        ui.Cancel(*it);
    } else if (kind == QLatin1String("message")) {
        // ModalResultOf gives mrNone for an unknown name, which lies below mrOk; the range accepts
        // exactly the seven message-box results, so "Yes to all" (10) is refused too.
        const int result = ModalResultOf(value);
        if (result < mrOk || result > mrNo)
            throw Exception(QStringLiteral("\"answer message\" takes Yes, No, OK, Cancel, Abort, Retry or Ignore"));
        ui.AnswerMessage(result);
    } else if (kind == QLatin1String("input")) {
        ui.AnswerInput(value);
    } else if (kind == QLatin1String("file")) {
        const auto [path, index] = fileAnswer(value);
        if (path.isEmpty())
            throw Exception(QStringLiteral("\"answer file\" takes PATH [FILTERINDEX]"));
        ui.AnswerFile(absolute(path), index);
    } else if (kind == QLatin1String("folder")) {
        if (value.isEmpty())
            throw Exception(QStringLiteral("\"answer folder\" takes PATH"));
        ui.AnswerFolder(absolute(value));
    } else if (kind == QLatin1String("colour") || kind == QLatin1String("color")) {
        // Only "#" and six hex digits pass, so QColor is always given a name it can read.
        static const QRegularExpression rgb(QStringLiteral("^#[0-9A-Fa-f]{6}$"));
        if (!rgb.match(value).hasMatch())
            throw Exception(QStringLiteral("\"answer colour\" takes #RRGGBB"));
        ui.AnswerColour(QColor(value));
    } else {
        throw Exception(QStringLiteral("an answer is message, input, file, folder, colour or cancel"));
    }
}

void QueueAnswers(ScriptedUi& ui, const QString& text) {
    struct TBlock {
        QString Caption;
        std::vector<TLine> Steps;
    };
    // Everything is checked before anything is queued.
    ScriptedUi check;
    // Answers and dialog blocks in text order; the shared block can take further steps through
    // items.back() and is later captured by its script.
    std::vector<std::variant<QString, std::shared_ptr<TBlock>>> items;
    for (const TLine& line : linesOf(text)) {
        try {
            if (line.Verb == QLatin1String("answer")) {
                QueueAnswer(check, line.Arg);
                items.emplace_back(line.Arg);
            } else if (line.Verb == QLatin1String("dialog")) {
                if (line.Arg.isEmpty())
                    throw Exception(QStringLiteral("\"dialog\" takes the dialog's caption"));
                items.emplace_back(std::make_shared<TBlock>(TBlock{line.Arg, {}}));
            } else if (IsWindowAction(line.Verb)) {
                // An action must follow its "dialog" line or another action of the same block; an
                // "answer" line in between ends the block.
                if (items.empty() || !std::holds_alternative<std::shared_ptr<TBlock>>(items.back()))
                    throw Exception(QStringLiteral("a window action belongs to a \"dialog CAPTION\" line before it"));
                CheckWindowAction(line.Verb, line.Arg);
                std::get<std::shared_ptr<TBlock>>(items.back())->Steps.push_back(line);
            } else {
                throw Exception(QStringLiteral("unknown line \"%1\"").arg(line.Verb));
            }
        } catch (const Exception& e) {
            throw Exception(QStringLiteral("line %1: %2").arg(line.Number).arg(e.Message()));
        }
    }
    // Reached only when every line passed; queuing in text order keeps the order of the answers of
    // each kind.
    for (const auto& item : items) {
        if (const QString* answer = std::get_if<QString>(&item)) {
            QueueAnswer(ui, *answer);
            continue;
        }
        const std::shared_ptr<TBlock> block = std::get<std::shared_ptr<TBlock>>(item);
        ui.AnswerDialog(
            [block](QDialog& dialog) {
                for (const TLine& step : block->Steps) {
                    // Stops once an earlier step has closed the dialog.
                    if (!dialog.isVisible())
                        break;
                    try {
                        RunWindowAction(&dialog, step.Verb, step.Arg);
                    } catch (const std::exception& e) {
                        stderrLine(QStringLiteral("dialog \"%1\", line %2: %3; the dialog is cancelled")
                                       .arg(block->Caption)
                                       .arg(step.Number)
                                       .arg(QString::fromUtf8(e.what())));
                        // A failing step is reported and ends the script with mrCancel; the steps
                        // after it are skipped.
                        return static_cast<int>(mrCancel);
                    }
                }
                // A dialog still open after all steps gives mrNone; a closed one gives the result
                // it was closed with.
                return dialog.isVisible() ? static_cast<int>(mrNone) : dialog.result();
            },
            block->Caption);
    }
}

ScriptedUi* BindUiAnswersFromEnvironment() {
    const QString fileName = qEnvironmentVariable("BRINDLE_UI_ANSWERS");
    if (fileName.isEmpty())
        return nullptr;
    QFile file(fileName);
    if (!file.open(QIODevice::ReadOnly))
        throw Exception(QStringLiteral("cannot read the answers file %1 (BRINDLE_UI_ANSWERS)").arg(fileName));
    // Ui() holds only a raw pointer, so this static keeps the service alive; a later call replaces
    // it and binds the new one.
    static std::unique_ptr<ScriptedUi> ui;
    // Built aside, so a file that fails to parse leaves the earlier service and binding as they
    // were.
    auto answers = std::make_unique<ScriptedUi>();
    try {
        QueueAnswers(*answers, QString::fromUtf8(file.readAll()));
    } catch (const Exception& e) {
        throw Exception(QStringLiteral("%1: %2").arg(fileName, e.Message()));
    }
    answers->OnUnanswered = [](const UiCall& call) {
        stderrLine(QStringLiteral("unanswered, cancelled: %1").arg(UiCallLine(call)));
    };
    ui = std::move(answers);
    BindUi(ui.get());
    return ui.get();
}

}  // namespace plat
