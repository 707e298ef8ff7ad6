#pragma once
// The profile (INI) functions.
//
// A file name without a folder means a file in the Windows folder; the name is matched
// ignoring case. Section and key names ignore case, and the first matching section and the
// first matching key in it win, for reads and writes alike. Files are read with any line ends,
// as UTF-16LE or UTF-8 when they start with that byte-order mark and as Windows-1252 otherwise,
// and written back in the same form, atomically and under a lock that other processes honour;
// every line a write does not concern keeps its bytes, and new lines end as the file's first
// line does (CRLF in a new file).
//
// Writes return false when the file cannot be written (a missing folder is not created), and
// for names or values that the file could not hold: an empty section or key, a section with
// "]", a key with "=" or starting with ";" or "[", a line break anywhere.
#include <QString>
#include <QStringList>

namespace plat {

// The value, or `def` when the key is missing; cut to `maxChars` characters unless -1.
QString GetPrivateProfileString(const QString& section, const QString& key, const QString& def,
                                const QString& fileName, int maxChars = -1);
// As Windows reads it: `def` for a missing or empty value, else the number at the value's start
// (ProfileStrToUInt32), 0 when there is none.
int GetPrivateProfileInt(const QString& section, const QString& key, int def, const QString& fileName);
bool WritePrivateProfileString(const QString& section, const QString& key, const QString& value,
                               const QString& fileName);
bool DeletePrivateProfileKey(const QString& section, const QString& key, const QString& fileName);
bool ErasePrivateProfileSection(const QString& section, const QString& fileName);

// In file order, each name once in its first spelling.
QStringList GetPrivateProfileSectionKeys(const QString& section, const QString& fileName);
// The section's lines in file order: "name=value" for each key, with its first value, and a
// line without "=" as it stands (Windows hands such lines over too); no comments or blanks.
QStringList GetPrivateProfileSection(const QString& section, const QString& fileName);
QStringList GetPrivateProfileSectionNames(const QString& fileName);

// The integer of a profile value for the class library's readers: an optional sign and the
// leading digits of the trimmed text (hexadecimal after "0x"), clamped to the int range; `def`
// when there are no such digits.
int ProfileStrToInt(const QString& text, int def);
// The integer as Windows' profile functions read it: the same digits, wrapped to 32 bits as an
// unsigned value; 0 when there are none.
int ProfileStrToUInt32(const QString& text);

}  // namespace plat
