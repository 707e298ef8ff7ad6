#pragma once
// Small routines many parts of the control share: the log file and the trace call, the codec
// that stores ACT! record ids in linked tables, and a few string, list and file helpers.
#include <QString>

namespace plat {
class TStringList;
class Variant;
}  // namespace plat

// Folder of the log file; set when the control is created. Empty: nothing is logged.
extern QString gLogFolder;
// Full path of the log; empty until the first log write of this library load.
extern QString gLogFile;
// Copy of the host-generation flag (true: ACT! 2005 or later), read by the record-id codec.
extern bool ACT2005Mode;

// Appends "tick: text" to VantorLog.txt; the first write of a library load empties the file.
// Never fails outward.
void AppendDebugLog(const QString& text);
// The trace call: writes nothing; observers of the platform's trace channel see the text.
void DebugTrace(const QString& text);

// Splits a list of items separated by ";" or line breaks into a variant array of strings
// (bounds 0 .. count - 1); Null for an empty text.
void SplitToVariantArray(const QString& text, plat::Variant& result);
// The path with a separator added when it is not empty and does not end with one.
void EnsureTrailingBackslash(const QString& path, QString& result);
// Frees the object of every entry, then empties the list.
void FreeListObjects(plat::TStringList& list);
// A new unique file name in the temporary folder (the prefix's first three characters are
// used); the file itself is not left behind. With an extension, the name gets that extension.
void MakeTempFileName(const QString& prefix, const QString& extension, QString& result);
// An ACT! record id as stored in linked tables: each character's code in decimal, at least
// three digits, concatenated. Under ACT! 2005+ only 36-character ids with hyphens are encoded.
void ACTIDToAccessID(const QString& id, QString& result);
// Decodes a 36-digit stored id into the 12-character ACT! 6 id; empty when it cannot.
void AccessIDToACTID(const QString& stored, QString& result);
// Keeps only letters A-Z/a-z, digits, blank, "-" and "_".
void FilterNameChars(const QString& text, QString& result);

