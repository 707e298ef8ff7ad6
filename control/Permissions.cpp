#include "control/Permissions.h"

#include "datasources/KDaoDataBase.h"
#include "platform/files/Files.h"
#include "platform/inifiles/IniFiles.h"

#include <QFile>
#include <QFileInfo>

using namespace plat;

namespace opt {

QString OptionsFileName(const QString& settingsPath) { return settingsPath + QStringLiteral("brindle.opt"); }

QString CapabilityKey(int role) {
    switch (role) {
    case roleStandard: return QStringLiteral("Standard");
    case roleAdministrator: return QStringLiteral("Administrative");
    case roleManager: return QStringLiteral("Manager");
    default: return QStringLiteral("Browse");
    }
}

QString RoleName(int role) {
    switch (role) {
    case roleStandard: return QStringLiteral("Standard");
    case roleAdministrator: return QStringLiteral("Administrator");
    case roleManager: return QStringLiteral("Manager");
    default: return QStringLiteral("Restricted");
    }
}

int RoleOfName(const QString& name) {
    for (int role : {roleAdministrator, roleManager, roleStandard})
        if (name == RoleName(role))
            return role;
    return roleRestricted;
}

int RoleOfPrivilege(int privilege) {
    return privilege == 1 ? roleStandard : privilege == 2 ? roleAdministrator : roleRestricted;
}

TCapabilities ParseCapabilities(const QString& text) {
    TCapabilities flags{};
    int next = 0;
    for (const QChar c : text) {
        if (next == kCapabilityCount)
            break;
        if (c == '0' || c == '1')
            flags[next++] = c == '1';
    }
    return flags;
}

QString CapabilityString(const TCapabilities& flags) {
    QString text;
    for (bool flag : flags)
        text += flag ? QStringLiteral("1,") : QStringLiteral("0,");
    return text;
}

TCapabilities ReadCapabilities(const QString& settingsPath, int role) {
    TCapabilities none{};
    const QString folder = ExtractFilePath(OptionsFileName(settingsPath));
    if (settingsPath.isEmpty() || !DirectoryExists(folder))
        return none;
    const QString file = FindFileNoCase(OptionsFileName(settingsPath));
    const QFileInfo info(file);
    if (!info.exists() && !info.isSymLink())
        return ParseCapabilities(kDefaultCapabilities);
    // Read through a handle of its own: the profile functions answer a file they cannot read
    // as an empty one, which must not pass for "no options".
    QFile probe(file);
    if (!info.isFile() || !probe.open(QIODevice::ReadOnly))
        return none;
    probe.close();
    const TIniFile options(file);
    const QString key = CapabilityKey(role);
    if (!options.ValueExists(kOptionsSection, key))
        return none;
    return ParseCapabilities(options.ReadString(kOptionsSection, key, QString()));
}

QString TablesSection(const QString& database, const QString& roleName) {
    return WithoutPasswords(database) + '_' + roleName;
}

bool TableVisible(const QString& settingsPath, const QString& section, const QString& table) {
    return TIniFile(OptionsFileName(settingsPath)).ReadBool(section, table, true);
}

namespace {
bool hasLineBreak(const QString& text) {
    return text.contains('\r') || text.contains('\n') || text.contains(QChar(0x2028)) || text.contains(QChar(0x2029));
}
}  // namespace

QString UnsafeSectionReason(const QString& section) {
    if (section.trimmed().isEmpty())
        return QStringLiteral("it is empty");
    if (hasLineBreak(section))
        return QStringLiteral("it holds a line break");
    if (section.contains(']'))
        return QStringLiteral("it holds \"]\"");
    return QString();
}

QString UnsafeKeyReason(const QString& key) {
    if (key.trimmed().isEmpty())
        return QStringLiteral("it is empty");
    if (hasLineBreak(key))
        return QStringLiteral("it holds a line break");
    if (key.contains('='))
        return QStringLiteral("it holds \"=\"");
    const QString start = key.trimmed();
    if (start.startsWith(';') || start.startsWith('['))
        return QStringLiteral("it starts with \"%1\"").arg(start.left(1));
    return QString();
}

QString UnsafeValueReason(const QString& value) {
    return hasLineBreak(value) ? QStringLiteral("it holds a line break") : QString();
}

}  // namespace opt
