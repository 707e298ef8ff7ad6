#include "acthost/host/Demo.h"

#include "acthost/host/TabSource.h"
#include "acthost/store/DemoLinked.h"
#include "platform/com/ComServer.h"
#include "platform/core/Trace.h"
#include "platform/files/Files.h"
#include "platform/inifiles/Profile.h"
#include "platform/jet/JetInstall.h"
#include "platform/office/OfficeInstall.h"

#include <QCoreApplication>
#include <QLibrary>

namespace acthost {
namespace {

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

}  // namespace

QString PrepareDemo(const act::TActSession& session) {
    const QString database = act::DefaultDemoPath(session.Gen());
    if (!plat::FileExists(database))
        act::CreateDemoDatabase(database, session.Gen());

    const bool act6 = session.Gen() == act::Generation::Act6;
    std::optional<TControlTab> tab;
    bool damaged = false;  // a damaged declaration stays as it is: the tab shows what is wrong with it
    try {
        tab = act6 ? ReadTabFile(session.TabFileFolder()) : ReadPluginTab();
    } catch (const plat::Exception& e) {
        plat::Trace(e.Message());
        damaged = true;
    }
    if (!tab && !damaged && act6) {
        WriteTabFile(session.TabFileFolder(), QCoreApplication::applicationDirPath(), kDefaultTabCaption);
    } else if (!tab && !damaged) {
        const QString clsid = plat::GUIDToString(kBrindleClsid).mid(1, 36);
        if (!plat::WritePrivateProfileString(kPluginTabSection, QStringLiteral("CLSID"), clsid, kPluginTabIni) ||
            !plat::WritePrivateProfileString(kPluginTabSection, QStringLiteral("TabCaption"), kDefaultTabCaption, kPluginTabIni))
            throw plat::Exception(QStringLiteral("Cannot write the tab INI %1").arg(kPluginTabIni));
    }

    act::RegisterStandIn();
    // The machine of the demo has the Jet engine, as a machine with ACT! and Office has.
    plat::InstallJetEngine();
    // and Excel, whose stand-in opens the workbooks the control links.
    plat::InstallOffice();
    registerControlLibrary();

    // The control on the tab follows the demo's own linked database.
    const std::unique_ptr<act::TActStore> store = act::TActStore::Open(database);
    const QString linked = act::DemoLinkedPath(session.Gen());
    if (!plat::FileExists(linked))
        act::CreateDemoLinkedDatabase(linked, *store);
    act::WriteDemoFollowSettings(*store, linked, tab ? tab->Caption : kDefaultTabCaption);
    return database;
}

}  // namespace acthost
