#pragma once
// Databases that are folders of files (text files, dBase tables): the folder, its table files,
// and the engine's errors about them.
#include "platform/datetime/DateText.h"
#include "platform/jet/engine/Errors.h"

namespace plat {
class TRegistry;
}

#include <QStringList>

namespace plat::jet {

// "External table isn't in the expected format."
constexpr int32_t errExternalFormat = 3274;

// The most fields a table of the engine has; a file that describes more is refused.
constexpr int MaxFileFields = 255;

// The files of a database folder whose extension (any case, without the dot) is one of
// extensions, sorted by name; the folder is found whatever the case of its name. Raises 3044
// for a folder that is not there.
// `commits`, when given, receives the hidden commit markers an export leaves while it puts its
// files in place (see RecoverCutCommits), found by the same listing.
QStringList FolderFiles(TEngineContext& context, const QString& folder, const QStringList& extensions,
                        QStringList* commits = nullptr);

// The user's settings for reading the dates of outside files, with the system's two-digit-year
// window, as the engine's readers use it.
TFormatSettings SourceFormatSettings();

// A date and time of an outside file's text in those settings, with fractions of a second or
// not ("2020-08-17 00:00:00.5", "23:59:59,50"), as spreadsheets and databases write them.
bool TryReadSourceDate(const QString& text, TDateTime& date, const TFormatSettings& settings);

// A name read from a file (a header, a caption, a sheet's name) as the engine keeps names: a
// UTF-16 surrogate without its partner becomes U+FFFD, no blanks at either end, at most 64
// characters, cut where the name still ends in a whole character and no blank.
QString TrimmedSourceName(const QString& text);

// Opens read-only the registry key (of HKEY_LOCAL_MACHINE) where the engine keeps the options
// of an ISAM format ("Excel", "Xbase"): of the engine versions that keep it, the first whose
// key is present; false when none is. Raises ERegistryException when the store cannot be read.
bool OpenFormatOptions(TRegistry& reg, const QString& format);

// Raises 3274 for a file that cannot be read as its format says, naming the file and the fault.
[[noreturn]] void RaiseBadFormat(TEngineContext& context, const QString& file, const QString& fault);
[[noreturn]] void RaiseObjectNotFound(TEngineContext& context, const QString& name);
[[noreturn]] void RaiseCannotOpen(TEngineContext& context, const QString& file);
[[noreturn]] void RaiseCannotWrite(TEngineContext& context, const QString& file);

}  // namespace plat::jet
