#include "platform/graphics/Pictures.h"

#include <algorithm>
#include <csetjmp>
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <jpeglib.h>
#include <jerror.h>
#include <png.h>
#include <tiffio.h>

namespace plat {
namespace {

TDecodedPicture failed(const QString& why) { return {QImage(), why}; }

bool sizeAllowed(qint64 width, qint64 height) {
    return width > 0 && height > 0 && width <= kMaxPicturePixels / height;
}

QString tooLarge(qint64 width, qint64 height) {
    return QStringLiteral("picture of %1 x %2 pixels: too large or empty").arg(width).arg(height);
}

// ---- JPEG -------------------------------------------------------------------------------------

// libjpeg reports a fatal error by calling error_exit, which must not return: it jumps back
// into decodeJpeg. A warning that the data ended early marks the picture damaged.
struct JpegError {
    jpeg_error_mgr Manager;
    std::jmp_buf Back;
    char Message[JMSG_LENGTH_MAX] = {};
    bool Truncated = false;
};

void jpegFail(j_common_ptr info) {
    auto* error = reinterpret_cast<JpegError*>(info->err);
    info->err->format_message(info, error->Message);
    std::longjmp(error->Back, 1);
}

void jpegMessage(j_common_ptr info, int level) {
    auto* error = reinterpret_cast<JpegError*>(info->err);
    if (level < 0 && info->err->msg_code == JWRN_JPEG_EOF)
        error->Truncated = true;
}

// Kept apart from decodeJpeg so that no object with a destructor lives across the setjmp.
bool readJpeg(jpeg_decompress_struct& info, JpegError& error, const QByteArray& data, QImage& image,
              QString& why) {
    if (setjmp(error.Back)) {
        why = QString::fromLatin1(error.Message);
        return false;
    }
    jpeg_create_decompress(&info);
    jpeg_mem_src(&info, reinterpret_cast<const unsigned char*>(data.constData()), static_cast<unsigned long>(data.size()));
    info.mem->max_memory_to_use = 4 * kMaxPicturePixels;
    jpeg_read_header(&info, TRUE);
    if (!sizeAllowed(info.image_width, info.image_height)) {
        why = tooLarge(info.image_width, info.image_height);
        return false;
    }
    const bool cmyk = info.jpeg_color_space == JCS_CMYK || info.jpeg_color_space == JCS_YCCK;
    info.out_color_space = cmyk ? JCS_CMYK : JCS_RGB;
    jpeg_start_decompress(&info);
    image = QImage(static_cast<int>(info.output_width), static_cast<int>(info.output_height),
                   cmyk ? QImage::Format_RGBA8888 : QImage::Format_RGB888);
    if (image.isNull()) {
        why = QStringLiteral("no memory for the picture");
        return false;
    }
    while (info.output_scanline < info.output_height) {
        JSAMPROW line = image.scanLine(static_cast<int>(info.output_scanline));
        jpeg_read_scanlines(&info, &line, 1);
    }
    jpeg_finish_decompress(&info);
    if (error.Truncated) {
        why = QStringLiteral("the JPEG data end early");
        return false;
    }
    if (cmyk) {
        // Adobe's CMYK JPEGs store the inks inverted: each value is already 255 - ink.
        for (int y = 0; y < image.height(); ++y) {
            uchar* p = image.scanLine(y);
            for (int x = 0; x < image.width(); ++x, p += 4) {
                const int k = p[3];
                p[0] = static_cast<uchar>(p[0] * k / 255);
                p[1] = static_cast<uchar>(p[1] * k / 255);
                p[2] = static_cast<uchar>(p[2] * k / 255);
                p[3] = 255;
            }
        }
    }
    return true;
}

TDecodedPicture decodeJpeg(const QByteArray& data) {
    jpeg_decompress_struct info{};
    JpegError error{};
    info.err = jpeg_std_error(&error.Manager);
    error.Manager.error_exit = jpegFail;
    error.Manager.emit_message = jpegMessage;
    QImage image;
    QString why;
    const bool ok = readJpeg(info, error, data, image, why);
    jpeg_destroy_decompress(&info);
    if (!ok)
        return failed(QStringLiteral("JPEG: ") + why);
    return {image.convertToFormat(QImage::Format_RGB32), {}};
}

// ---- PNG --------------------------------------------------------------------------------------

TDecodedPicture decodePng(const QByteArray& data) {
    png_image png{};
    png.version = PNG_IMAGE_VERSION;
    if (!png_image_begin_read_from_memory(&png, data.constData(), static_cast<size_t>(data.size())))
        return failed(QStringLiteral("PNG: ") + QString::fromLatin1(png.message));
    if (!sizeAllowed(png.width, png.height)) {
        png_image_free(&png);
        return failed(QStringLiteral("PNG: ") + tooLarge(png.width, png.height));
    }
    png.format = PNG_FORMAT_RGBA;
    QImage image(static_cast<int>(png.width), static_cast<int>(png.height), QImage::Format_RGBA8888);
    if (image.isNull()) {
        png_image_free(&png);
        return failed(QStringLiteral("PNG: no memory for the picture"));
    }
    if (!png_image_finish_read(&png, nullptr, image.bits(), static_cast<png_int_32>(image.bytesPerLine()), nullptr))
        return failed(QStringLiteral("PNG: ") + QString::fromLatin1(png.message));
    return {image.convertToFormat(QImage::Format_ARGB32), {}};
}

// ---- TIFF -------------------------------------------------------------------------------------

// libtiff reads the blob through these: a cursor over the bytes that never leaves them.
struct TiffSource {
    const QByteArray& Data;
    qint64 At = 0;
    QString Error{};
};

tmsize_t tiffRead(thandle_t handle, void* buffer, tmsize_t size) {
    auto* source = static_cast<TiffSource*>(handle);
    const qint64 left = std::max<qint64>(source->Data.size() - source->At, 0);
    const qint64 n = std::clamp<qint64>(size, 0, left);
    std::memcpy(buffer, source->Data.constData() + source->At, static_cast<size_t>(n));
    source->At += n;
    return static_cast<tmsize_t>(n);
}
tmsize_t tiffWrite(thandle_t, void*, tmsize_t) { return 0; }
toff_t tiffSeek(thandle_t handle, toff_t offset, int whence) {
    auto* source = static_cast<TiffSource*>(handle);
    qint64 base = whence == SEEK_CUR ? source->At : whence == SEEK_END ? source->Data.size() : 0;
    if (offset > static_cast<toff_t>(std::numeric_limits<qint64>::max() - base))
        return static_cast<toff_t>(-1);
    source->At = base + static_cast<qint64>(offset);
    return static_cast<toff_t>(source->At);
}
int tiffClose(thandle_t) { return 0; }
toff_t tiffSize(thandle_t handle) { return static_cast<toff_t>(static_cast<TiffSource*>(handle)->Data.size()); }
int tiffMap(thandle_t, void**, toff_t*) { return 0; }
void tiffUnmap(thandle_t, void*, toff_t) {}

int tiffError(TIFF*, void* user, const char* module, const char* format, va_list args) {
    char text[512];
    std::vsnprintf(text, sizeof text, format, args);
    auto* source = static_cast<TiffSource*>(user);
    if (source->Error.isEmpty())
        source->Error = QString::fromLatin1(module ? module : "") + QStringLiteral(": ") + QString::fromLatin1(text);
    return 1;  // handled: nothing goes to stderr
}
int tiffWarning(TIFF*, void*, const char*, const char*, va_list) { return 1; }

TDecodedPicture decodeTiff(const QByteArray& data) {
    TiffSource source{data};
    TIFFOpenOptions* options = TIFFOpenOptionsAlloc();
    TIFFOpenOptionsSetErrorHandlerExtR(options, tiffError, &source);
    TIFFOpenOptionsSetWarningHandlerExtR(options, tiffWarning, &source);
    TIFFOpenOptionsSetMaxSingleMemAlloc(options, static_cast<tmsize_t>(4 * kMaxPicturePixels));
    TIFF* tiff = TIFFClientOpenExt("blob", "rm", &source, tiffRead, tiffWrite, tiffSeek, tiffClose, tiffSize,
                                   tiffMap, tiffUnmap, options);
    TIFFOpenOptionsFree(options);
    if (!tiff)
        return failed(QStringLiteral("TIFF: ") + source.Error);
    uint32_t width = 0, height = 0;
    TIFFGetField(tiff, TIFFTAG_IMAGEWIDTH, &width);
    TIFFGetField(tiff, TIFFTAG_IMAGELENGTH, &height);
    if (!sizeAllowed(width, height)) {
        TIFFClose(tiff);
        return failed(QStringLiteral("TIFF: ") + tooLarge(width, height));
    }
    QImage image(static_cast<int>(width), static_cast<int>(height), QImage::Format_ARGB32);
    bool ok = !image.isNull();
    if (ok) {
        // libtiff fills the rows top-down as packed ABGR words; Qt's ARGB32 words are converted
        // in place, one pixel at a time.
        auto* raster = reinterpret_cast<uint32_t*>(image.bits());
        static_assert(sizeof(QRgb) == sizeof(uint32_t));
        ok = TIFFReadRGBAImageOriented(tiff, width, height, raster, ORIENTATION_TOPLEFT, 1) == 1;
        const qint64 count = qint64(width) * height;
        for (qint64 i = 0; ok && i < count; ++i) {
            const uint32_t p = raster[i];
            raster[i] = qRgba(static_cast<int>(TIFFGetR(p)), static_cast<int>(TIFFGetG(p)),
                              static_cast<int>(TIFFGetB(p)), static_cast<int>(TIFFGetA(p)));
        }
    }
    TIFFClose(tiff);
    if (!ok)
        return failed(QStringLiteral("TIFF: ") + (source.Error.isEmpty() ? QStringLiteral("unreadable picture") : source.Error));
    return {image, {}};
}

}  // namespace

TPictureFormat PictureFormatOf(const QByteArray& data) {
    if (data.startsWith("\xFF\xD8\xFF"))
        return TPictureFormat::Jpeg;
    if (data.startsWith("\x89PNG\r\n\x1A\n"))
        return TPictureFormat::Png;
    if (data.startsWith(QByteArray("II*\0", 4)) || data.startsWith(QByteArray("MM\0*", 4)) ||
        data.startsWith(QByteArray("II+\0", 4)) || data.startsWith(QByteArray("MM\0+", 4)))
        return TPictureFormat::Tiff;
    if (data.startsWith("BM"))
        return TPictureFormat::Bmp;
    return TPictureFormat::Unknown;
}

TDecodedPicture DecodePicture(const QByteArray& data) {
    switch (PictureFormatOf(data)) {
    case TPictureFormat::Jpeg: return decodeJpeg(data);
    case TPictureFormat::Png: return decodePng(data);
    case TPictureFormat::Tiff: return decodeTiff(data);
    case TPictureFormat::Bmp: return DecodeBmp(data);
    case TPictureFormat::Unknown: break;
    }
    return failed(QStringLiteral("no picture of a known format"));
}

namespace {

// Kept apart from EncodeJpeg so that no object with a destructor lives across the setjmp.
bool writeJpeg(jpeg_compress_struct& info, JpegError& error, const QImage& rgb, int quality, unsigned char** out,
               unsigned long* size) {
    if (setjmp(error.Back))
        return false;
    jpeg_create_compress(&info);
    jpeg_mem_dest(&info, out, size);
    info.image_width = static_cast<JDIMENSION>(rgb.width());
    info.image_height = static_cast<JDIMENSION>(rgb.height());
    info.input_components = 3;
    info.in_color_space = JCS_RGB;
    jpeg_set_defaults(&info);
    jpeg_set_quality(&info, std::clamp(quality, 0, 100), TRUE);
    jpeg_start_compress(&info, TRUE);
    while (info.next_scanline < info.image_height) {
        JSAMPROW row = const_cast<JSAMPROW>(rgb.constScanLine(static_cast<int>(info.next_scanline)));
        jpeg_write_scanlines(&info, &row, 1);
    }
    jpeg_finish_compress(&info);
    return true;
}

}  // namespace

QByteArray EncodeJpeg(const QImage& image, int quality) {
    if (image.isNull())
        return {};
    const QImage rgb = image.convertToFormat(QImage::Format_RGB888);
    jpeg_compress_struct info{};
    JpegError error{};
    info.err = jpeg_std_error(&error.Manager);
    error.Manager.error_exit = jpegFail;
    unsigned char* out = nullptr;
    unsigned long size = 0;
    const bool ok = writeJpeg(info, error, rgb, quality, &out, &size);
    jpeg_destroy_compress(&info);
    QByteArray bytes;
    if (ok && out)
        bytes = QByteArray(reinterpret_cast<const char*>(out), static_cast<qsizetype>(size));
    std::free(out);
    return bytes;
}

}  // namespace plat
