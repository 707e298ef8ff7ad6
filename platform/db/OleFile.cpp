/*
 * Packs an embedded file's name and bytes into one column value behind the magic and a 4-byte name
 * length, and splits such a value back. Unpack refuses a value shorter than that header, one
 * without the magic, or one whose stated length runs past its end.
 */
#include "platform/db/OleFile.h"

#include <QtEndian>

namespace db {

namespace {
// Magic, then the name's length (32 bits, little-endian), the name in UTF-8 and the bytes.
const QByteArray kMagic("BRXOLE1\0", 8);
}  // namespace

QByteArray PackOleFile(const QString& fileName, const QByteArray& bytes) {
    const QByteArray name = fileName.toUtf8();
    QByteArray value = kMagic;
    char length[4];
    // The length counts the name's UTF-8 bytes, not its characters: "café" gives 5.
    qToLittleEndian<quint32>(static_cast<quint32>(name.size()), length);
    value.append(length, 4).append(name).append(bytes);
    return value;
}

bool UnpackOleFile(const QByteArray& value, QString& fileName, QByteArray& bytes) {
    if (value.size() < kMagic.size() + 4 || !value.startsWith(kMagic))
        return false;
    const quint32 length = qFromLittleEndian<quint32>(value.constData() + kMagic.size());
    const qsizetype start = kMagic.size() + 4;
    // A 12-byte value holding only the header and a length of 0 passes, giving an empty name and
    // no bytes.
    if (length > static_cast<quint32>(value.size() - start))
        return false;
    fileName = QString::fromUtf8(value.mid(start, length));
    bytes = value.mid(start + length);
    return true;
}

}  // namespace db
