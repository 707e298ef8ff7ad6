#include "acthost/host/InstallRecord.h"

#include "platform/files/Files.h"
#include "platform/registry/Registry.h"

namespace acthost {
namespace {

void writeMachineString(const QString& key, const QString& name, const QString& value) {
    plat::TRegistry reg(plat::HKEY_LOCAL_MACHINE);
    if (!reg.OpenKey(key, true))
        throw plat::Exception(QStringLiteral("Cannot record ACT!'s install: the key %1 cannot be made").arg(key));
    if (reg.ReadString(name) != value)
        reg.WriteString(name, value);
}

}  // namespace

void RecordActInstall(const act::TActSession& session) {
    act::RegisterStandIn();
    const QString folder = session.AppPath();
    plat::ForceDirectories(folder);
    const QString path = plat::ExcludeTrailingPathDelimiter(folder);
    if (session.Gen() == act::Generation::Act6) {
        writeMachineString(kAppPathsKey + QStringLiteral("act.exe"), QStringLiteral("Path"), path);
        return;
    }
    plat::ForceDirectories(folder + QStringLiteral("plugins"));
    writeMachineString(kAppPathsKey + QStringLiteral("act7diag.exe"), QStringLiteral("Path"), path);
    writeMachineString(QStringLiteral("\\SOFTWARE\\ACT\\Install"), QStringLiteral("InstallPath"), path);
}

}  // namespace acthost
