/*
 * Registers and removes the Excel application class as an in-process server, the library path
 * being libBrindleOffice.so in the directory of the module that holds InstallOffice.
 */
#include "platform/office/OfficeInstall.h"

#include "platform/com/ClassRegistry.h"
#include "platform/com/ComServer.h"

#include <QFileInfo>

namespace plat {

void InstallOffice() {
    const QString library =
        QFileInfo(ModuleFileName(reinterpret_cast<const void*>(&InstallOffice))).absolutePath() + "/libBrindleOffice.so";
    RegisterInprocServer(CLSID_ExcelApplication, QStringLiteral("Excel.Application"),
                         QStringLiteral("Microsoft Excel Application"), library);
}

void UninstallOffice() { UnregisterInprocServer(CLSID_ExcelApplication, QStringLiteral("Excel.Application")); }

}  // namespace plat
