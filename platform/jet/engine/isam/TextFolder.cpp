#include "platform/jet/engine/isam/TextFolder.h"

#include "platform/files/Files.h"

#include <QDir>
#include <QFileInfo>

namespace plat::jet {

QStringList FolderFiles(TEngineContext& context, const QString& folder, const QStringList& extensions) {
    const QString found = FindFileNoCase(folder);
    if (folder.isEmpty() || !QFileInfo(found).isDir())
        context.Raise(errNotValidPath,
                      QStringLiteral("'%1' isn't a valid path. Make sure that the path name is spelled correctly "
                                     "and that you are connected to the server on which the file resides.")
                          .arg(folder));
    QStringList files;
    for (const QFileInfo& file : QDir(found).entryInfoList(QDir::Files, QDir::Name))
        if (extensions.contains(file.suffix(), Qt::CaseInsensitive))
            files << file.absoluteFilePath();
    return files;
}

void RaiseBadFormat(TEngineContext& context, const QString& file, const QString& fault) {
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
    settings.TwoDigitYearMax = SystemTwoDigitYearMax();
    return settings;
}

}  // namespace plat::jet
