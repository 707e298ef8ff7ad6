#pragma once
// The exchange's files in the settings folder: map lines pairing an ACT! field with a table
// field, the map extension of each ACT! entity, exchange profile names and the list of the
// profiles used last. Every reader of a map line goes through ReadMapLine, so the field
// transfer, the write-back, the batch engines and the missing-field check agree on it.
#include <QString>
#include <QStringList>

namespace plat {
class TIniFile;
class TStringList;
}  // namespace plat

// One pair of a map: "ACT! field -> table field" (ACT! to table) or "ACT! field <- table
// field" (table to ACT!); the ACT! field always stands on the left.
struct TMapLine {
    QString ACTField;
    QString TableField;
    bool ToTable = true;  // the line's arrow points to the table
};

// The arrow is the first "->", else the first "<-"; both names are trimmed. False for a line
// without an arrow: it is no pair (the batch engines end their map at it).
bool ReadMapLine(const QString& line, TMapLine& pair);
bool SplitMapLine(const QString& line, QString& actField, QString& tableField);
// "ACT! field -> table field" or "ACT! field <- table field".
QString MapLineText(const QString& actField, const QString& tableField, bool toTable = true);
// A map's direction is its first line's: ACT! to table when that line holds "->".
bool MapGoesToTable(const plat::TStringList& lines);

// The map extension of an ACT! entity (0 contacts ".aam", 1 ".aaa", 2 ".aas", 3 ".aag",
// 4 ".anh", 5 ".anc"; anything else ".aam").
QString MapExtension(int entity);
// Opportunities imported into the supplemental table (ACT! 2005+).
inline const QString kOpportunityMapExtension = QStringLiteral(".aao");

// A profile name becomes a file name in the settings folder: it may hold no "/", "\" or
// control character and may not be empty or dots alone.
bool IsValidProfileName(const QString& name);
// Why a name cannot be a profile name, for the user; empty when it can.
QString ProfileNameProblem(const QString& name);
// The default profile name: the ACT! database's file name up to its first ".", the linked
// database's file name up to its first ".", then the table (or query) name; a file name part
// without "." gives nothing. Characters a profile name may not hold are dropped.
QString DefaultProfileName(const QString& actDbFile, const QString& databasePath, const QString& tableName);

// [MRU_Profiles] of a settings INI: "prf0" to "prf24", the profile used last first.
inline const QString kMRUSection = QStringLiteral("MRU_Profiles");
constexpr int kMRUMax = 25;
// The listed names, in file order, whose profile INI exists in the settings folder.
QStringList ListedProfiles(const plat::TIniFile& ini, const QString& settingsFolder);
// Puts `name` first (moved from where it stood); an empty name changes nothing.
void UseProfile(QStringList& items, const QString& name);
// Erases the section and writes the first 25 items.
void WriteMRUProfiles(plat::TIniFile& ini, const QStringList& items);
