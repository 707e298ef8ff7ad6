#include "acthost/store/Pictures.h"

#include "platform/files/Files.h"
#include "platform/files/Folders.h"

#include <QFile>

namespace act {

bool IsPictureField(const TFieldDef& field) {
    // Asked for every value read: most type words are told apart by their length.
    const QLatin1String picture("picture");
    return field.TypeWord.size() == picture.size() && field.TypeWord.compare(picture, Qt::CaseInsensitive) == 0;
}

QString PictureFromFile(const QString& path) {
    const QString name = path.trimmed();
    if (name.isEmpty())
        return {};
    QFile file(name);
    if (!file.open(QIODevice::ReadOnly))
        throw EActError(QStringLiteral("The picture file '%1' cannot be read").arg(name));
    return QString::fromLatin1(file.readAll().toBase64());
}

QString PictureToTempFile(const QString& stored) {
    if (stored.isEmpty())
        return {};
    const QString path = plat::GetTempFileName(plat::GetTempPath(), QStringLiteral("pic"));
    QFile file(path);
    if (path.isEmpty() || !file.open(QIODevice::WriteOnly | QIODevice::Truncate) ||
        file.write(QByteArray::fromBase64(stored.toLatin1())) < 0)
        throw EActError(QStringLiteral("The picture cannot be written to '%1'").arg(path));
    return path;
}

}  // namespace act
