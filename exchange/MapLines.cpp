/*
 * Parses and writes map lines, builds and checks profile names, and keeps the list of recently
 * used profiles in a settings INI. ReadMapLine is the single parser; SplitMapLine is built on it,
 * and MapLineText writes the same shape back. Unsafe is shared by the profile-name check and by
 * DefaultProfileName, so a default name built here always passes the check, or is returned empty.
 * ListedProfiles reads the MRU list, UseProfile reorders it, and WriteMRUProfiles stores it.
 */
#include "exchange/MapLines.h"

#include "platform/classes/Classes.h"
#include "platform/files/Files.h"
#include "platform/inifiles/IniFiles.h"

using namespace plat;

bool ReadMapLine(const QString& line, TMapLine& pair) {
    qsizetype arrow = line.indexOf(QLatin1String("->"));
    // ToTable is fixed before any search for "<-". So "a -> b <- c" gives ACT field "a", table
    // field "b <- c", and ToTable true.
    pair.ToTable = arrow >= 0;
    if (arrow < 0)
        arrow = line.indexOf(QLatin1String("<-"));
    if (arrow < 0)
        return false;
    pair.ACTField = line.left(arrow).trimmed();
    // The 2 skips the arrow itself: "Name <- Full Name" gives "Name" and "Full Name", with ToTable
    // false.
    pair.TableField = line.mid(arrow + 2).trimmed();
    return true;
}

bool SplitMapLine(const QString& line, QString& actField, QString& tableField) {
    TMapLine pair;
    if (!ReadMapLine(line, pair))
        return false;
    actField = pair.ACTField;
    tableField = pair.TableField;
    return true;
}

QString MapLineText(const QString& actField, const QString& tableField, bool toTable) {
    return actField + (toTable ? QStringLiteral(" -> ") : QStringLiteral(" <- ")) + tableField;
}

bool MapGoesToTable(const TStringList& lines) {
    // An empty map counts as table to ACT!.
    return lines.Count() > 0 && lines[0].contains(QLatin1String("->"));
}

QString MapExtension(int entity) {
    static const char* const extensions[] = {".aam", ".aaa", ".aas", ".aag", ".anh", ".anc"};
    // Entity -1 or 6 gives ".aam".
    return QLatin1String(entity >= 0 && entity <= 5 ? extensions[entity] : extensions[0]);
}

namespace {

bool Unsafe(QChar c) { return c == '/' || c == '\\' || c.category() == QChar::Other_Control; }

}  // namespace

bool IsValidProfileName(const QString& name) { return ProfileNameProblem(name).isEmpty(); }

QString ProfileNameProblem(const QString& name) {
    // "..." holds 3 dots in 3 characters and is refused; ".a" passes this test.
    bool unsafe = name.isEmpty() || name.count('.') == name.size();
    for (QChar c : name)
        unsafe = unsafe || Unsafe(c);
    if (!unsafe)
        return {};
    return QStringLiteral("\"%1\" cannot be a profile name: a profile name may not be empty or dots alone, "
                          "nor hold \"/\", \"\\\" or control characters.")
        .arg(name);
}

QString DefaultProfileName(const QString& actDbFile, const QString& databasePath, const QString& tableName) {
    const auto part = [](const QString& path) {
        const QString name = ExtractFileName(path);
        const qsizetype dot = name.indexOf('.');
        // "Sales.db.bak" gives "Sales"; "data", with no dot, gives "".
        return dot < 0 ? QString() : name.left(dot);
    };
    QString name;
    // "Sales.dbf", "Link.mdb" and "Contacts" give "SalesLinkContacts".
    for (QChar c : part(actDbFile) + part(databasePath) + tableName)
        if (!Unsafe(c))
            name += c;
    // A name left empty, or made of dots alone, comes back empty.
    return IsValidProfileName(name) ? name : QString();
}

QStringList ListedProfiles(const TIniFile& ini, const QString& settingsFolder) {
    QStringList names;
    for (const QString& line : ini.ReadSectionValues(kMRUSection)) {
        // A line without "=" has indexOf -1, so the whole line is taken.
        const QString value = line.mid(line.indexOf('=') + 1);
        if (IsValidProfileName(value) && FileExists(settingsFolder + value + QStringLiteral(".ini")))
            names << value;
    }
    return names;
}

void UseProfile(QStringList& items, const QString& name) {
    // [a, b, c] with c gives [c, a, b]. removeAll also drops any duplicates of the name.
    if (name.isEmpty() || (!items.isEmpty() && items.first() == name))
        return;
    items.removeAll(name);
    items.prepend(name);
}

void WriteMRUProfiles(TIniFile& ini, const QStringList& items) {
    ini.EraseSection(kMRUSection);
    // Keys follow list position from prf0; items past kMRUMax are not written.
    for (int i = 0; i < items.size() && i < kMRUMax; ++i)
        ini.WriteString(kMRUSection, QStringLiteral("prf%1").arg(i), items[i]);
}
