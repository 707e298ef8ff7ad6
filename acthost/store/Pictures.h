#pragma once
// Picture fields of the ACT! 2005+ plug-in: ACT! hands a picture out as a file and takes one
// in from a file, so the plug-in reads a picture into a temporary file of its own and is
// given the path of a file to store. The store keeps the picture's bytes in the field.
#include "acthost/store/ActStore.h"

namespace act {

bool IsPictureField(const TFieldDef& field);

// The stored form of the picture in the file at `path` (empty path: no picture); raises
// EActError when the file cannot be read.
QString PictureFromFile(const QString& path);
// A new file in the temporary folder holding the stored picture; empty for no picture.
QString PictureToTempFile(const QString& stored);

}  // namespace act
