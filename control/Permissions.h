#pragma once
// The options file "brindle.opt" of the settings folder: per ACT! role, the commands the control
// offers (a capability string in [Options]) and the tables and saved queries it lists (one
// section per database and role).
//
// Reading fails closed: only a missing file in a settings folder that exists allows every
// command. A folder that cannot be reached, a file that cannot be read, a role without a key or
// a string with too few flags leaves the missing commands off; an administrator repairs the file
// in System Options.
#include <QString>
#include <QStringList>
#include <array>

namespace opt {

// The capabilities in the order of the capability string (1-based, as the dialog counts them).
enum TCapability {
    capChangeDatabase = 1,
    capCreateTables = 2,
    capDeleteTables = 3,
    capDefineQueries = 4,
    capMasterDetail = 5,
    capEditData = 6,
    capForms = 7,
    capReports = 8,
};
constexpr int kCapabilityCount = 8;
// Flag i is capability i + 1.
using TCapabilities = std::array<bool, kCapabilityCount>;

inline const QString kOptionsSection = QStringLiteral("Options");
inline const QString kDefaultCapabilities = QStringLiteral("1,1,1,1,1,1,1,1,");

// Roles as the control numbers them.
enum TRole { roleRestricted = 0, roleStandard = 1, roleAdministrator = 2, roleManager = 3 };

QString OptionsFileName(const QString& settingsPath);
// The [Options] key of a role's capability string; a number outside the four is Restricted's.
QString CapabilityKey(int role);
// The role's name in section names: "Restricted", "Standard", "Administrator", "Manager".
QString RoleName(int role);
// The role of the plug-in's role text; a text it does not name (empty included) is Restricted.
int RoleOfName(const QString& name);
// The role of an ACT! 6 user privilege: 1 Standard, 2 Administrator, every other Restricted.
int RoleOfPrivilege(int privilege);

// Every "0" or "1" of the text is the next flag; other characters are skipped, flags past the
// eighth ignored, and flags the text lacks are off.
TCapabilities ParseCapabilities(const QString& text);
// "1," or "0," per flag.
QString CapabilityString(const TCapabilities& flags);
// What the role may do by the options file of the settings folder (see the head of this file).
TCapabilities ReadCapabilities(const QString& settingsPath, int role);

// The section of the tables a role sees in a database: the database's path or connect text
// without its password items, "_" and the role's name.
QString TablesSection(const QString& database, const QString& roleName);
// Whether the options file lists the table as visible to the role (a missing key: visible).
bool TableVisible(const QString& settingsPath, const QString& section, const QString& table);

// Names that could not be written as they are, because they would end their line, section or
// key and start others: a line break anywhere, "]" in a section, "=" in a key or a key that
// starts like a section or a comment. The reason, or empty when the name is safe.
QString UnsafeSectionReason(const QString& section);
QString UnsafeKeyReason(const QString& key);
QString UnsafeValueReason(const QString& value);

}  // namespace opt
