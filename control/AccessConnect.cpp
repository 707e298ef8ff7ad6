#include "control/AccessConnect.h"

#include "control/BrindleImpl1.h"
#include "control/HelperU.h"
#include "control/Permissions.h"
#include "platform/com/ClassRegistry.h"
#include "platform/ui/UiServices.h"

using namespace plat;

bool ConnectToAccess(OleVariant& accessApp) {
    if (accessApp.Type() == VT_DISPATCH)
        return true;
    try {
        accessApp = OleVariant(Variant(CreateOleObject(QStringLiteral("Access.Application"))));
        return true;
    } catch (...) {
        DebugTrace(QStringLiteral("ConnectToAccess: ") + TBrindle::ExceptionMessage());
    }
    // Only a registered automation server could stand in for Access here; the desktop has none.
    TBrindle::WarnBox(QStringLiteral("Error trying to connect with Access\r\n"
                                     "Microsoft Access does not run on this platform."));
    return false;
}

// Reports and forms are those of a genuine Access database, run by Access itself; without its
// automation server the commands end at connecting.
void TBrindle::ReportsBtnClick() {
    if (!RoleAllows(opt::capReports))
        return;
    TBusyCursor busy;
    OleVariant access;
    ConnectToAccess(access);
}

void TBrindle::FormsBtnClick() {
    if (!RoleAllows(opt::capForms))
        return;
    TBusyCursor busy;
    OleVariant access;
    ConnectToAccess(access);
}
