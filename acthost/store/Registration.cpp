// The stand-in's classes: in-process registration for the host, registry registration of
// the stand-in library for other processes.
#include "acthost/store/ActObjects.h"

#include "platform/com/ClassRegistry.h"
#include "platform/com/ComServer.h"

#include <QCoreApplication>
#include <QDir>

namespace act {

using namespace plat;

const CLSID CLSID_ActApp{0xB1A7E6C0, 0x3F21, 0x4C5A, {0x9A, 0x11, 0x6D, 0x0C, 0x2E, 0x7F, 0x0A, 0x01}};
const CLSID CLSID_ActDatabase{0xB1A7E6C0, 0x3F21, 0x4C5A, {0x9A, 0x11, 0x6D, 0x0C, 0x2E, 0x7F, 0x0A, 0x02}};
const CLSID CLSID_ActAuxCmds{0xB1A7E6C0, 0x3F21, 0x4C5A, {0x9A, 0x11, 0x6D, 0x0C, 0x2E, 0x7F, 0x0A, 0x03}};
const CLSID CLSID_ActEvent{0x7A769383, 0x0D93, 0x11D1, {0xB2, 0x68, 0x44, 0x45, 0x53, 0x54, 0x00, 0x00}};
const CLSID CLSID_ACTNetObj{0x6C37EF41, 0x4ACC, 0x4F96, {0x90, 0x03, 0x0C, 0x58, 0xD2, 0x77, 0x01, 0xB2}};
const IID IID__ACTNetObj{0xC600A9B3, 0xFA29, 0x41A2, {0xB6, 0xA7, 0x7A, 0x7F, 0xA6, 0x3C, 0xBE, 0x9A}};
const char* const kProgIdApp = "ACTOLE.APPOBJECT";
const char* const kProgIdDatabase = "ACTOLE.DATABASE";
const char* const kProgIdAuxCmds = "ACTOLE.AUXCMDS";
const char* const kProgIdEvent = "ACTOLE.ACTEVENT";
const char* const kProgIdACTNet = "ACTNet.ACTNetObj";

namespace {

struct TClassInfo {
    const CLSID& Clsid;
    const char* ProgId;
    const char* Description;
    IDispatch* (*Create)(TActSession&);
};

const TClassInfo kClasses[] = {
    {CLSID_ActApp, kProgIdApp, "ACT! application", NewAppObject},
    {CLSID_ActDatabase, kProgIdDatabase, "ACT! database", NewDatabaseObject},
    {CLSID_ActAuxCmds, kProgIdAuxCmds, "ACT! toolbar commands", NewAuxCmdsObject},
    {CLSID_ActEvent, kProgIdEvent, "ACT! event control", NewEventObject},
    {CLSID_ACTNetObj, kProgIdACTNet, "ACT! plug-in object", NewACTNetObject},
};

}  // namespace

std::vector<uint32_t> RegisterClassesInProcess(TActSession& session) {
    std::vector<uint32_t> cookies;
    QPointer<TActSession> guarded(&session);
    for (const TClassInfo& c : kClasses) {
        // ACT! 6 has no plug-in: a control that asks for it there finds none.
        if (&c.Clsid == &CLSID_ACTNetObj && session.Gen() == Generation::Act6)
            continue;
        const ComPtr<IClassFactory> factory(new TClassFactory([guarded, create = c.Create]() -> IUnknown* {
            if (!guarded)
                throw EActError(QStringLiteral("ACT! is no longer running"));
            return create(*guarded);
        }));
        cookies.push_back(CoRegisterClassObject(c.Clsid, factory.get(), c.ProgId));
    }
    return cookies;
}

void RevokeClassesInProcess(const std::vector<uint32_t>& cookies) {
    for (uint32_t cookie : cookies)
        CoRevokeClassObject(cookie);
}

void RegisterStandIn(const QString& libraryPath) {
    const QString path = libraryPath.isEmpty()
                             ? QDir(QCoreApplication::applicationDirPath() + QStringLiteral("/../lib"))
                                   .absoluteFilePath(QStringLiteral("libActStandIn.so"))
                             : libraryPath;
    for (const TClassInfo& c : kClasses)
        RegisterInprocServer(c.Clsid, c.ProgId, c.Description, path);
}

void UnregisterStandIn() {
    for (const TClassInfo& c : kClasses)
        UnregisterInprocServer(c.Clsid, c.ProgId);
}

// The stand-in library's class factory for a class, answering from the session.
HRESULT StandInClassObject(const CLSID& clsid, const IID& iid, void** ppv, TActSession& session) {
    for (const TClassInfo& c : kClasses)
        if (c.Clsid == clsid && !(&c.Clsid == &CLSID_ACTNetObj && session.Gen() == Generation::Act6)) {
            const ComPtr<IClassFactory> factory(new TClassFactory(
                [&session, create = c.Create]() -> IUnknown* { return create(session); }, &ActModule()));
            return factory->QueryInterface(iid, ppv);
        }
    return CLASS_E_CLASSNOTAVAILABLE;
}

}  // namespace act
