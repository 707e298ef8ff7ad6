// Blob pictures: JPEG, PNG, TIFF and bitmaps made at test time decode to their pixels; damaged,
// truncated and hostile copies decode to nothing, without reading outside their bytes or
// allocating what their headers claim.
#include "platform/graphics/Pictures.h"

#include <QBuffer>
#include <QTemporaryDir>
#include <gtest/gtest.h>
#include <tiffio.h>

using namespace plat;

namespace {

// Four colours every format keeps exactly (16-bit fields too).
const QList<QRgb> kColours = {qRgb(255, 0, 0), qRgb(0, 255, 0), qRgb(0, 0, 255), qRgb(255, 255, 255)};

// A 7 x 5 picture (odd width: bitmap rows are padded) of the colours in diagonal stripes.
QRgb expected(int x, int y, int colours = 4) { return kColours[(x + y) % colours]; }
QImage sample(int colours = 4) {
    QImage image(7, 5, QImage::Format_RGB32);
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x)
            image.setPixel(x, y, expected(x, y, colours));
    return image;
}

QByteArray written(const QImage& image, const char* format) {
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    EXPECT_TRUE(image.save(&buffer, format)) << format;
    return bytes;
}

QByteArray tiffOf(const QImage& image) {
    QTemporaryDir dir;
    const QByteArray path = dir.filePath(QStringLiteral("p.tif")).toLocal8Bit();
    TIFF* tiff = TIFFOpen(path.constData(), "w");
    TIFFSetField(tiff, TIFFTAG_IMAGEWIDTH, uint32_t(image.width()));
    TIFFSetField(tiff, TIFFTAG_IMAGELENGTH, uint32_t(image.height()));
    TIFFSetField(tiff, TIFFTAG_SAMPLESPERPIXEL, uint16_t(3));
    TIFFSetField(tiff, TIFFTAG_BITSPERSAMPLE, uint16_t(8));
    TIFFSetField(tiff, TIFFTAG_PHOTOMETRIC, uint16_t(PHOTOMETRIC_RGB));
    TIFFSetField(tiff, TIFFTAG_PLANARCONFIG, uint16_t(PLANARCONFIG_CONTIG));
    TIFFSetField(tiff, TIFFTAG_COMPRESSION, uint16_t(COMPRESSION_LZW));
    TIFFSetField(tiff, TIFFTAG_ROWSPERSTRIP, uint32_t(2));
    const QImage rgb = image.convertToFormat(QImage::Format_RGB888);
    for (int y = 0; y < rgb.height(); ++y)
        TIFFWriteScanline(tiff, const_cast<uchar*>(rgb.constScanLine(y)), uint32_t(y), 0);
    TIFFClose(tiff);
    QFile file(QString::fromLocal8Bit(path));
    file.open(QIODevice::ReadOnly);
    return file.readAll();
}

void put32(QByteArray& b, int at, quint32 v) {
    for (int i = 0; i < 4; ++i)
        b[at + i] = char(v >> (8 * i));
}
void put16(QByteArray& b, int at, quint16 v) {
    b[at] = char(v);
    b[at + 1] = char(v >> 8);
}

// A bitmap of the sample written field by field: `bits` a pixel, BI_RGB (0) or BI_BITFIELDS
// (3), rows top-down when asked, an info header of 40 bytes or a core header of 12.
QByteArray bmpOf(int bits, quint32 compression = 0, bool topDown = false, bool coreHeader = false) {
    const int colours = bits == 1 ? 2 : 4;
    const int width = 7, height = 5;
    const bool indexed = bits <= 8;
    const int headerSize = coreHeader ? 12 : 40;
    const int masks = compression == 3 ? 12 : 0;
    const int paletteBytes = indexed ? colours * (coreHeader ? 3 : 4) : 0;
    const int stride = (width * bits + 31) / 32 * 4;
    const int pixelsAt = 14 + headerSize + masks + paletteBytes;
    QByteArray b(pixelsAt + stride * height, '\0');
    b[0] = 'B';
    b[1] = 'M';
    put32(b, 2, quint32(b.size()));
    put32(b, 10, quint32(pixelsAt));
    put32(b, 14, quint32(headerSize));
    if (coreHeader) {
        put16(b, 18, width);
        put16(b, 20, height);
        put16(b, 22, 1);
        put16(b, 24, quint16(bits));
    } else {
        put32(b, 18, width);
        put32(b, 22, quint32(topDown ? -height : height));
        put16(b, 26, 1);
        put16(b, 28, quint16(bits));
        put32(b, 30, compression);
        put32(b, 46, indexed ? quint32(colours) : 0);
    }
    // 16 bits: 5-6-5 fields or 5-5-5 plain; 32 bits: red in the low byte under fields.
    const quint32 rMask = bits == 16 ? 0xF800 : 0x000000FF, gMask = bits == 16 ? 0x07E0 : 0x0000FF00,
                  bMask = bits == 16 ? 0x001F : 0x00FF0000;
    if (masks) {
        put32(b, 14 + headerSize, rMask);
        put32(b, 18 + headerSize, gMask);
        put32(b, 22 + headerSize, bMask);
    }
    for (int i = 0; indexed && i < colours; ++i) {
        const int at = 14 + headerSize + i * (coreHeader ? 3 : 4);
        b[at] = char(qBlue(kColours[i]));
        b[at + 1] = char(qGreen(kColours[i]));
        b[at + 2] = char(qRed(kColours[i]));
    }
    for (int y = 0; y < height; ++y) {
        const int row = pixelsAt + (topDown ? y : height - 1 - y) * stride;
        for (int x = 0; x < width; ++x) {
            const QRgb c = expected(x, y, colours);
            const int index = (x + y) % colours;
            const int r = qRed(c), g = qGreen(c), bl = qBlue(c);
            if (indexed) {
                const int bit = x * bits;
                b[row + bit / 8] = char(uchar(b[row + bit / 8]) | (index << (8 - bits - bit % 8)));
            } else if (bits == 16) {
                put16(b, row + x * 2, compression == 3 ? quint16((r >> 3) << 11 | (g >> 2) << 5 | bl >> 3)
                                                       : quint16((r >> 3) << 10 | (g >> 3) << 5 | bl >> 3));
            } else if (bits == 24) {
                b[row + x * 3] = char(bl);
                b[row + x * 3 + 1] = char(g);
                b[row + x * 3 + 2] = char(r);
            } else {
                put32(b, row + x * 4, compression == 3 ? quint32(r | g << 8 | bl << 16) : quint32(bl | g << 8 | r << 16));
            }
        }
    }
    return b;
}

// Pixels equal within `tolerance` per channel (JPEG is lossy).
void expectSample(const QImage& image, int colours, int tolerance, const char* name) {
    ASSERT_FALSE(image.isNull()) << name;
    ASSERT_EQ(image.size(), QSize(7, 5)) << name;
    for (int y = 0; y < 5; ++y)
        for (int x = 0; x < 7; ++x) {
            const QRgb got = image.pixel(x, y), want = expected(x, y, colours);
            const int off = std::max({std::abs(qRed(got) - qRed(want)), std::abs(qGreen(got) - qGreen(want)),
                                      std::abs(qBlue(got) - qBlue(want))});
            ASSERT_LE(off, tolerance) << name << " at " << x << "," << y;
        }
}

TEST(Pictures, EveryFormatDecodesToItsPixels) {
    // JPEG keeps flat colours only roughly: a picture of one colour per quarter is checked.
    QImage blocks(32, 32, QImage::Format_RGB32);
    blocks.fill(Qt::white);
    for (int y = 0; y < 16; ++y)
        for (int x = 0; x < 16; ++x)
            blocks.setPixel(x, y, qRgb(255, 0, 0));
    const QImage jpeg = DecodePicture(written(blocks, "JPEG")).Image;
    ASSERT_EQ(jpeg.size(), QSize(32, 32));
    EXPECT_GT(qRed(jpeg.pixel(4, 4)), 220);
    EXPECT_LT(qGreen(jpeg.pixel(4, 4)), 40);
    EXPECT_GT(qGreen(jpeg.pixel(28, 28)), 220);

    const struct {
        const char* Name;
        QByteArray Data;
        TPictureFormat Format;
        int Colours;
    } cases[] = {
        {"PNG", written(sample(), "PNG"), TPictureFormat::Png, 4},
        {"TIFF (LZW)", tiffOf(sample()), TPictureFormat::Tiff, 4},
        {"BMP written by Qt", written(sample(), "BMP"), TPictureFormat::Bmp, 4},
        {"BMP 1 bit", bmpOf(1), TPictureFormat::Bmp, 2},
        {"BMP 4 bits", bmpOf(4), TPictureFormat::Bmp, 4},
        {"BMP 8 bits", bmpOf(8), TPictureFormat::Bmp, 4},
        {"BMP 8 bits, core header", bmpOf(8, 0, false, true), TPictureFormat::Bmp, 4},
        {"BMP 16 bits 5-5-5", bmpOf(16), TPictureFormat::Bmp, 4},
        {"BMP 16 bits, fields 5-6-5", bmpOf(16, 3), TPictureFormat::Bmp, 4},
        {"BMP 24 bits", bmpOf(24), TPictureFormat::Bmp, 4},
        {"BMP 24 bits, top-down", bmpOf(24, 0, true), TPictureFormat::Bmp, 4},
        {"BMP 32 bits", bmpOf(32), TPictureFormat::Bmp, 4},
        {"BMP 32 bits, fields, top-down", bmpOf(32, 3, true), TPictureFormat::Bmp, 4},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(PictureFormatOf(c.Data), c.Format) << c.Name;
        const TDecodedPicture picture = DecodePicture(c.Data);
        EXPECT_TRUE(picture.Error.isEmpty()) << c.Name << ": " << picture.Error.toStdString();
        expectSample(picture.Image, c.Colours, 0, c.Name);
    }
}

// The CRC of a PNG chunk (type and data), so a changed header still passes libpng's check.
quint32 pngCrc(const char* data, int size) {
    quint32 crc = 0xFFFFFFFF;
    for (int i = 0; i < size; ++i) {
        crc ^= uchar(data[i]);
        for (int k = 0; k < 8; ++k)
            crc = (crc >> 1) ^ (0xEDB88320 & (0u - (crc & 1)));
    }
    return ~crc;
}

QByteArray withPngSize(QByteArray png, quint32 width, quint32 height) {
    // The IHDR chunk follows the 8-byte signature: length, "IHDR", width, height, ..., CRC.
    for (int i = 0; i < 4; ++i) {
        png[16 + i] = char(width >> (24 - 8 * i));
        png[20 + i] = char(height >> (24 - 8 * i));
    }
    const quint32 crc = pngCrc(png.constData() + 12, 17);
    for (int i = 0; i < 4; ++i)
        png[29 + i] = char(crc >> (24 - 8 * i));
    return png;
}

QByteArray withJpegSize(QByteArray jpeg, quint16 width, quint16 height) {
    // The frame header: FF C0, length, precision, height, width.
    const qsizetype at = jpeg.indexOf("\xFF\xC0");
    jpeg[at + 5] = char(height >> 8);
    jpeg[at + 6] = char(height);
    jpeg[at + 7] = char(width >> 8);
    jpeg[at + 8] = char(width);
    return jpeg;
}

QByteArray patched(QByteArray data, int at, quint32 value, int bytes = 4) {
    if (bytes == 2)
        put16(data, at, quint16(value));
    else
        put32(data, at, value);
    return data;
}

TEST(Pictures, DamagedTruncatedAndHostileDataDecodeToNothing) {
    const QByteArray png = written(sample(), "PNG");
    const QByteArray jpeg = written(sample(), "JPEG");
    const QByteArray tiff = tiffOf(sample());
    const QByteArray bmp = bmpOf(24);
    const QByteArray bmp8 = bmpOf(8);
    QByteArray pngBadData = png;
    pngBadData[pngBadData.indexOf("IDAT") + 8] ^= 0x55;
    QByteArray tiffBadOffset = tiff;
    put32(tiffBadOffset, 4, 0x7FFFFFF0);  // the first directory far past the end

    const struct {
        const char* Name;
        QByteArray Data;
    } cases[] = {
        {"empty", {}},
        {"text", "not a picture at all"},
        {"PNG signature only", png.left(8)},
        {"PNG cut in half", png.left(png.size() / 2)},
        {"PNG with damaged pixel data", pngBadData},
        {"PNG claiming 60000 x 60000 pixels", withPngSize(png, 60000, 60000)},
        {"JPEG cut in half", jpeg.left(jpeg.size() / 2)},
        {"JPEG start marker only", jpeg.left(3)},
        {"JPEG claiming 65000 x 65000 pixels", withJpegSize(jpeg, 65000, 65000)},
        {"JPEG claiming 0 x 0 pixels", withJpegSize(jpeg, 0, 0)},
        {"TIFF header only", tiff.left(8)},
        {"TIFF cut in half", tiff.left(tiff.size() / 2)},
        {"TIFF directory past the end", tiffBadOffset},
        {"BMP header only", bmp.left(30)},
        {"BMP last row missing", bmp.left(bmp.size() - 4)},
        {"BMP rows past the end", patched(bmp, 10, 0xFFFFFFF0)},
        {"BMP header size past the end", patched(bmp, 14, 0xFFFFFFFF)},
        {"BMP header of 20 bytes", patched(bmp, 14, 20)},
        {"BMP of 2^31-1 x 2^31-1 pixels", patched(patched(bmp, 18, 0x7FFFFFFF), 22, 0x7FFFFFFF)},
        {"BMP of 2^26 x 1 pixels", patched(patched(bmp, 18, 1u << 26), 22, 1)},
        {"BMP of height -2^31", patched(bmp, 22, 0x80000000)},
        {"BMP of negative width", patched(bmp, 18, quint32(-7))},
        {"BMP of zero height", patched(bmp, 22, 0)},
        {"BMP of 7 bits a pixel", patched(bmp, 28, 7, 2)},
        {"BMP compressed RLE8", patched(bmp8, 30, 1)},
        {"BMP fields on 24 bits", patched(bmp, 30, 3)},
        {"BMP fields whose masks are cut off", patched(bmp.left(54), 30, 3)},
        {"BMP palette where the rows are", patched(bmp8, 10, 54)},
    };
    for (const auto& c : cases) {
        const TDecodedPicture picture = DecodePicture(c.Data);
        EXPECT_TRUE(picture.Image.isNull()) << c.Name;
        EXPECT_FALSE(picture.Error.isEmpty()) << c.Name;
    }
}

TEST(Pictures, ABitmapPaletteCountBeyondItsRoomReadsOnlyThePalette) {
    // A stated count of 2^32-1 colours reads the four entries that are there.
    const TDecodedPicture picture = DecodePicture(patched(bmpOf(8), 46, 0xFFFFFFFF));
    expectSample(picture.Image, 4, 0, "8 bits, hostile colour count");
}

}  // namespace
