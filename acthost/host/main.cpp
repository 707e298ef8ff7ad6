// acthost: the program that plays ACT! for the control.
//
//   acthost [--mode act6|act2005] [--demo] [--offscreen] [--script FILE] [DATABASE]
//
// DATABASE defaults to the demo database of the generation under BRINDLE_HOME, which --demo
// creates when it is missing. Exit status: 0, 1 when a script action failed, 2 when the program
// could not start. Under --script the UI service answers from the script (bound before the
// control exists, so that nothing it asks waits for a human), and a crash or a line that never
// ends ends the program with status 1 and the line named.
#include "acthost/host/Demo.h"
#include "acthost/host/HostWindow.h"
#include "acthost/host/InstallRecord.h"
#include "acthost/host/ScriptGuard.h"
#include "acthost/host/ScriptRunner.h"
#include "platform/core/Home.h"
#include "platform/files/Files.h"
#include "platform/ui/QtUi.h"
#include "platform/ui/ScriptedUi.h"
#include "platform/ui/UiAnswers.h"

#include <QApplication>
#include <QCommandLineParser>
#include <QTimer>
#include <cstdio>
#include <cstring>
#include <optional>

namespace {

void fail(const QString& text) { std::fprintf(stderr, "acthost: %s\n", text.toLocal8Bit().constData()); }

}  // namespace

int main(int argc, char** argv) {
    // The platform plug-in is chosen when the application object is made.
    for (int i = 1; i < argc; ++i)
        if (std::strcmp(argv[i], "--offscreen") == 0)
            qputenv("QT_QPA_PLATFORM", "offscreen");
    plat::EnsureRuntimeFolder();
    plat::QuietPlatformNotices();
    QApplication app(argc, argv);
    QApplication::setApplicationName(QStringLiteral("ACT!"));

    QCommandLineParser parser;
    parser.setApplicationDescription(QStringLiteral("Plays ACT! for the control: records, tabs and the control's own tab."));
    parser.addHelpOption();
    const QCommandLineOption mode(QStringLiteral("mode"), QStringLiteral("The ACT! generation: act6 or act2005 (default)."),
                                  QStringLiteral("generation"), QStringLiteral("act2005"));
    const QCommandLineOption demo(QStringLiteral("demo"), QStringLiteral("Create the demo database and tab when missing."));
    const QCommandLineOption offscreen(QStringLiteral("offscreen"), QStringLiteral("Render without a display."));
    const QCommandLineOption script(QStringLiteral("script"), QStringLiteral("Run the actions of the file, then exit."),
                                    QStringLiteral("file"));
    parser.addOptions({mode, demo, offscreen, script});
    parser.addPositionalArgument(QStringLiteral("database"), QStringLiteral("The ACT! database file."), QStringLiteral("[database]"));
    parser.process(app);

    const QString generation = parser.value(mode).toLower();
    if (generation != QLatin1String("act6") && generation != QLatin1String("act2005")) {
        fail(QStringLiteral("--mode is act6 or act2005, not \"%1\"").arg(parser.value(mode)));
        return 2;
    }
    if (parser.positionalArguments().size() > 1) {
        fail(QStringLiteral("give at most one database file"));
        return 2;
    }
    const act::Generation gen = generation == QLatin1String("act6") ? act::Generation::Act6 : act::Generation::Act2005;

    std::unique_ptr<plat::ScopedUi> scriptUi;
    if (parser.isSet(script)) {
        scriptUi = std::make_unique<plat::ScopedUi>();
        scriptUi->SetLiveDialogs(true);
    } else {
        try {
            plat::BindUiAnswersFromEnvironment();
        } catch (const std::exception& e) {
            fail(QString::fromUtf8(e.what()));
            return 2;
        }
    }
    act::TActSession session(gen);
    std::unique_ptr<acthost::THostWindow> window;
    try {
        acthost::RecordActInstall(session);
        QString database = parser.positionalArguments().value(0);
        std::optional<acthost::TDemo> demoRun;
        if (parser.isSet(demo)) {
            demoRun = acthost::PrepareDemo(session);
            if (database.isEmpty())
                database = demoRun->Database;
        }
        if (database.isEmpty())
            database = act::DefaultDemoPath(gen);
        if (!plat::FileExists(database))
            throw plat::Exception(QStringLiteral("there is no ACT! database %1 (--demo creates the demo database)").arg(database));
        session.OpenDatabase(database);
        window = std::make_unique<acthost::THostWindow>(session);
        if (demoRun)
            acthost::DeclareDemoTab(*demoRun, *window, parser.isSet(offscreen) || parser.isSet(script));
    } catch (const std::exception& e) {
        fail(QString::fromUtf8(e.what()));
        return 2;
    }
    window->show();

    if (!parser.isSet(script))
        return app.exec();
    int status = 0;
    acthost::TScriptGuard guard;
    QTimer::singleShot(0, &app, [&] {
        acthost::TScriptRunner runner(*window, scriptUi.get());
        runner.OnLineRunning = [&guard](const QString& label, int limitMs) { guard.Running(label, limitMs); };
        if (!runner.RunFile(parser.value(script))) {
            fail(runner.Error());
            status = 1;
        }
        window->close();
        app.quit();
    });
    app.exec();
    return status;
}
