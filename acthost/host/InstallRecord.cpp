#include "acthost/host/InstallRecord.h"

#include "platform/classes/Classes.h"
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

// ACT!'s phone formats by country: the country code, a tab, the country. The control offers
// the codes as the default country of numbers written without one.
void writePhoneFormats(const QString& folder) {
    const QString path = folder + QStringLiteral("phone.fmt");
    if (plat::FileExists(path))
        return;
    plat::TStringList lines;
    for (const char* line : {"1\tUnited States of America", "7\tRussia", "27\tSouth Africa", "31\tNetherlands",
                             "32\tBelgium", "33\tFrance", "34\tSpain", "39\tItaly", "41\tSwitzerland",
                             "43\tAustria", "44\tUnited Kingdom", "45\tDenmark", "46\tSweden", "47\tNorway",
                             "49\tGermany", "52\tMexico", "55\tBrazil", "61\tAustralia", "64\tNew Zealand",
                             "81\tJapan", "86\tChina", "91\tIndia", "353\tIreland"})
        lines.Add(QString::fromLatin1(line));
    lines.SaveToFile(path);
}

}  // namespace

void RecordActInstall(const act::TActSession& session) {
    act::RegisterStandIn();
    const QString folder = session.AppPath();
    plat::ForceDirectories(folder);
    const QString path = plat::ExcludeTrailingPathDelimiter(folder);
    writePhoneFormats(folder);
    if (session.Gen() == act::Generation::Act6) {
        writeMachineString(kAppPathsKey + QStringLiteral("act.exe"), QStringLiteral("Path"), path);
        return;
    }
    plat::ForceDirectories(folder + QStringLiteral("plugins"));
    writeMachineString(kAppPathsKey + QStringLiteral("act7diag.exe"), QStringLiteral("Path"), path);
    writeMachineString(QStringLiteral("\\SOFTWARE\\ACT\\Install"), QStringLiteral("InstallPath"), path);
}

}  // namespace acthost
