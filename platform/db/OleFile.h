#pragma once
// What the data-aware OLE container keeps in a blob column for an embedded file: the file's
// name and its bytes, so that the file can be given back as it was.
#include <QByteArray>
#include <QString>

namespace db {

// The column value of an embedded file.
QByteArray PackOleFile(const QString& fileName, const QByteArray& bytes);
// The file of a column value; false when the value is no embedded file.
bool UnpackOleFile(const QByteArray& value, QString& fileName, QByteArray& bytes);

}  // namespace db
