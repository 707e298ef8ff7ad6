/*
 * Shared helpers of the folder formats: listing a database folder's table files and hidden commit
 * markers, raising the engine's folder and file errors with their messages, reading dates and
 * names from outside files as the engine keeps them, and finding a format's registry options. No
 * function keeps state between calls; each works from its arguments and the system settings.
 */
#include "platform/jet/engine/isam/TextFolder.h"

#include "platform/files/Files.h"
#include "platform/registry/Registry.h"

#include <QDir>
#include <QFileInfo>
#include <QRegularExpression>

namespace plat::jet {

QStringList FolderFiles(TEngineContext& context, const QString& folder, const QStringList& extensions,
                        QStringList* commits) {
    // The folder's name is matched whatever its case, so the check and the listing below both use
    // the found path, not the given one.
    const QString found = FindFileNoCase(folder);
    if (folder.isEmpty() || !QFileInfo(found).isDir())
        context.Raise(errNotValidPath,
                      QStringLiteral("'%1' isn't a valid path. Make sure that the path name is spelled correctly "
                                     "and that you are connected to the server on which the file resides.")
                          .arg(folder));
    QStringList files;
    // Hidden entries are listed only when commit markers are asked for; without them a hidden
    // marker never reaches the loop.
    const QDir::Filters kinds = commits ? QDir::Files | QDir::Hidden : QDir::Files;
    for (const QFileInfo& file : QDir(found).entryInfoList(kinds, QDir::Name)) {
        // Names that start with a dot never count as tables, whatever their extension; with
        // commits given, only those ending in ".commit" are kept, with their full path.
        if (file.fileName().startsWith('.')) {
            if (commits && file.fileName().endsWith(QLatin1String(".commit")))
                *commits << file.absoluteFilePath();
        } else if (extensions.contains(file.suffix(), Qt::CaseInsensitive)) {
            files << file.absoluteFilePath();
        }
    }
    return files;
}

void RaiseBadFormat(TEngineContext& context, const QString& file, const QString& fault) {
    // Only the file's name, not its folder, goes into the message.
    context.Raise(errExternalFormat, QStringLiteral("External table is not in the expected format: '%1': %2.")
                                         .arg(QFileInfo(file).fileName(), fault));
}

void RaiseObjectNotFound(TEngineContext& context, const QString& name) {
    context.Raise(errObjectNotFound, QStringLiteral("The database engine could not find the object '%1'. Make "
                                                    "sure the object exists and that you spell its name and the "
                                                    "path name correctly.")
                                         .arg(name));
}

void RaiseCannotOpen(TEngineContext& context, const QString& file) {
    context.Raise(errCannotOpenFile,
                  QStringLiteral("The database engine cannot open the file '%1'. You may not have permission to "
                                 "read it.")
                      .arg(file));
}

void RaiseCannotWrite(TEngineContext& context, const QString& file) {
    context.Raise(errCannotOpenFile,
                  QStringLiteral("The database engine cannot write the file '%1'. You may not have permission to "
                                 "change it, or the disk is full.")
                      .arg(file));
}

TFormatSettings SourceFormatSettings() {
    TFormatSettings settings = SystemFormatSettings();
    // The system's two-digit-year window replaces whatever the general settings carry.
    settings.TwoDigitYearMax = SystemTwoDigitYearMax();
    return settings;
}

bool TryReadSourceDate(const QString& text, TDateTime& date, const TFormatSettings& settings) {
    if (TryStrToDateTime(text, date, settings))
        return true;
    // Reached only when the plain parse refused the text: group 1 is the text up to hh:mm:ss,
    // group 2 up to nine digits after a dot or comma, group 3 a trailing part without digits.
    // "23:59:59,50" is parsed as "23:59:59" and then given 0.50 seconds.
    static const QRegularExpression fraction(QStringLiteral(R"(^(.*\d:\d\d:\d\d)[.,](\d{1,9})(\s*[^\d\s]*)$)"));
    const QRegularExpressionMatch match = fraction.match(text);
    if (!match.hasMatch() || !TryStrToDateTime(match.captured(1) + match.captured(3), date, settings))
        return false;
    const double seconds = (QStringLiteral("0.") + match.captured(2)).toDouble();
    // The fraction is added in days (0.5 s is 0.5 / 86400); for a value below zero it is
    // subtracted, so it keeps the value's sign.
    date.Value += (date.Value < 0 ? -seconds : seconds) / 86400;
    return true;
}

QString TrimmedSourceName(const QString& text) {
    constexpr qsizetype MostCharacters = 64;
    QString name = text;
    for (qsizetype i = 0; i < name.size(); ++i) {
        // A high surrogate followed by a low one is a whole character and is stepped over; any
        // other surrogate stands alone and is replaced.
        if (name[i].isHighSurrogate() && i + 1 < name.size() && name[i + 1].isLowSurrogate())
            ++i;
        else if (name[i].isSurrogate())
            name[i] = QChar::ReplacementCharacter;
    }
    name = name.trimmed();
    if (name.size() > MostCharacters) {
        // When the 64th character is a high surrogate, cutting at 64 would split its pair, so the
        // name is cut at 63.
        name.truncate(name[MostCharacters - 1].isHighSurrogate() ? MostCharacters - 1 : MostCharacters);
        // Trimmed again so the cut leaves no blank at the end.
        name = name.trimmed();
    }
    return name;
}

bool OpenFormatOptions(TRegistry& reg, const QString& format) {
    static const char* const engineKeys[] = {
        "\\SOFTWARE\\Microsoft\\Jet\\4.0\\Engines\\",
        "\\SOFTWARE\\Microsoft\\Office\\12.0\\Access Connectivity Engine\\Engines\\",
        "\\SOFTWARE\\Microsoft\\Jet\\3.5\\Engines\\",
    };
    // The keys are tried in order; the first that opens stays open in reg for the caller.
    for (const char* key : engineKeys)
        if (reg.OpenKeyReadOnly(QString::fromLatin1(key) + format))
            return true;
    return false;
}

}  // namespace plat::jet
