#pragma once
// Pictures kept in blob fields: JPEG through libjpeg, PNG through libpng, TIFF through libtiff
// and Windows bitmaps (BMP) through a reader of our own. The format is told by the data's
// first bytes, never by a name.
//
// Blobs come from outside tables and may be damaged or made to harm: every size a header
// states is checked against the bytes that are there before anything is read or allocated,
// and no picture larger than kMaxPicturePixels is decoded. A blob that is no picture of these
// formats, or a damaged one, decodes to a null image and the reason; it never reads outside
// its bytes.
#include <QByteArray>
#include <QImage>
#include <QString>

namespace plat {

enum class TPictureFormat { Unknown, Jpeg, Png, Tiff, Bmp };

// About 64 million pixels: 256 MB as 32-bit colour.
constexpr qint64 kMaxPicturePixels = qint64(1) << 26;

TPictureFormat PictureFormatOf(const QByteArray& data);

struct TDecodedPicture {
    QImage Image;   // null when the data gave no picture
    QString Error;  // why not, for the trace
};

TDecodedPicture DecodePicture(const QByteArray& data);

// The bitmap reader on its own (the data start with "BM").
TDecodedPicture DecodeBmp(const QByteArray& data);

// The image as a baseline JPEG file's bytes (quality 0-100); empty for a null image.
QByteArray EncodeJpeg(const QImage& image, int quality = 90);

}  // namespace plat
