#include "acthost/host/Demo.h"

#include "acthost/host/HostWindow.h"
#include "acthost/host/InstallRecord.h"
#include "acthost/host/TabSource.h"
#include "acthost/store/DemoLinked.h"
#include "platform/com/ComServer.h"
#include "platform/core/Trace.h"
#include "platform/files/Files.h"
#include "platform/jet/JetInstall.h"
#include "platform/office/OfficeInstall.h"
#include "platform/registry/Registry.h"

#include <QCoreApplication>
#include <QLibrary>
#include <QProcess>
#include <QTemporaryFile>
#include <cstdio>

namespace acthost {
namespace {

// How long an unattended run of the tab installer may take.
constexpr int kInstallerLimitMs = 120000;

// Runs DllRegisterServer of the control library built beside the program, if there is one.
void registerControlLibrary() {
    const QString path = plat::ExpandFileName(QCoreApplication::applicationDirPath() + QStringLiteral("/../lib/libBrindleX.so"));
    if (!plat::FileExists(path))
        return;
    QLibrary library(path);
    const auto registerServer = reinterpret_cast<plat::DllServerFunc>(library.resolve("DllRegisterServer"));
    const plat::HRESULT hr = registerServer ? registerServer() : plat::CO_E_ERRORINDLL;
    if (plat::FAILED(hr))
        plat::Trace(QStringLiteral("The control library %1 did not register: %2").arg(path, plat::OleErrorText(hr)));
}

// The product's setup records where its programs lie; the control finds its install folder there.
void recordProductInstall() {
    plat::TRegistry reg(plat::HKEY_LOCAL_MACHINE);
    if (reg.OpenKey(kAppPathsKey + QStringLiteral("BrindleCfg.exe"), true))
        reg.WriteString(QStringLiteral("Path"), QCoreApplication::applicationDirPath());
}

// The declared tab; a damaged declaration counts as declared: the tab shows what is wrong with it.
std::optional<TControlTab> declaredTab(const act::TActSession& session, bool& declared) {
    try {
        std::optional<TControlTab> tab =
            session.Gen() == act::Generation::Act6 ? ReadTabFile(session.TabFileFolder()) : ReadPluginTab();
        declared = tab.has_value();
        return tab;
    } catch (const plat::Exception& e) {
        plat::Trace(e.Message());
        declared = true;
        return std::nullopt;
    }
}

// A user accepting the caption offered: ACT! 2005+ declares only its own tab.
QString acceptingAnswers(const act::TActSession& session) {
    QString answers = QStringLiteral("dialog Configuration\n");
    plat::TRegistry reg(plat::HKEY_LOCAL_MACHINE);
    if (session.Gen() == act::Generation::Act2005 && reg.OpenKeyReadOnly(kAppPathsKey + QStringLiteral("act.exe")) &&
        !reg.ReadString(QStringLiteral("Path")).isEmpty())
        answers += QStringLiteral("check ACT6Chk off\n");
    return answers + QStringLiteral("click BitBtn1\ndialog Brindle Installation...\nclick OKBtn\n");
}

void runInstaller(const act::TActSession& session, bool unattended) {
    const QString program = QCoreApplication::applicationDirPath() + QStringLiteral("/BrindleCfg");
    if (!plat::FileExists(program)) {
        plat::Trace(QStringLiteral("There is no tab installer %1 to declare the demo's tab").arg(program));
        return;
    }
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.remove(QStringLiteral("BRINDLE_UI_ANSWERS"));  // the host's own answers are not the installer's
    QTemporaryFile answers;
    if (unattended) {
        if (!answers.open() || answers.write(acceptingAnswers(session).toUtf8()) < 0 || !answers.flush())
            throw plat::Exception(QStringLiteral("Cannot write the tab installer's answers"));
        environment.insert(QStringLiteral("BRINDLE_UI_ANSWERS"), answers.fileName());
        environment.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
    }
    QProcess installer;
    installer.setProcessEnvironment(environment);
    installer.start(program, {});
    const bool ended = installer.waitForFinished(unattended ? kInstallerLimitMs : -1);
    if (!ended) {
        installer.kill();
        installer.waitForFinished();
    }
    // The installer tells each message it showed on stderr: the trace keeps them, and the host's
    // own stderr shows them only when the installer did not declare the tab.
    const QString said = QString::fromLocal8Bit(installer.readAllStandardError()).trimmed();
    if (!said.isEmpty())
        plat::Trace(QStringLiteral("The tab installer: %1").arg(said));
    const QString failure = !ended ? QStringLiteral("The tab installer did not end")
                            : installer.exitCode() != 0 ? QStringLiteral("The tab installer ended with %1").arg(installer.exitCode())
                                                        : QString();
    if (!failure.isEmpty()) {
        plat::Trace(failure);
        std::fprintf(stderr, "acthost: %s%s%s\n", failure.toLocal8Bit().constData(), said.isEmpty() ? "" : ": ",
                     said.toLocal8Bit().constData());
    }
}

void writeFollowSettings(const act::TActSession& session, const QString& database, const std::optional<TControlTab>& tab) {
    const std::unique_ptr<act::TActStore> store = act::TActStore::Open(database);
    const QString linked = act::DemoLinkedPath(session.Gen());
    if (!plat::FileExists(linked))
        act::CreateDemoLinkedDatabase(linked, *store);
    act::WriteDemoFollowSettings(*store, linked, tab ? tab->Caption : kDefaultTabCaption);
}

}  // namespace

TDemo PrepareDemo(const act::TActSession& session) {
    TDemo demo{act::DefaultDemoPath(session.Gen())};
    if (!plat::FileExists(demo.Database))
        act::CreateDemoDatabase(demo.Database, session.Gen());
    // The machine of the demo has the Jet engine, as a machine with ACT! and Office has.
    plat::InstallJetEngine();
    // and Excel, whose stand-in opens the workbooks the control links.
    plat::InstallOffice();
    registerControlLibrary();
    recordProductInstall();
    const std::optional<TControlTab> tab = declaredTab(session, demo.TabDeclared);
    if (demo.TabDeclared)
        writeFollowSettings(session, demo.Database, tab);
    return demo;
}

void DeclareDemoTab(const TDemo& demo, THostWindow& window, bool unattended) {
    if (demo.TabDeclared)
        return;
    runInstaller(window.Session(), unattended);
    bool declared = false;
    const std::optional<TControlTab> tab = declaredTab(window.Session(), declared);
    writeFollowSettings(window.Session(), demo.Database, tab);
    window.AddDeclaredTab();
}

}  // namespace acthost
