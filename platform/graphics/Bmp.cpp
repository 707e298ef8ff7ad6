// Windows bitmaps: the file header, then a core (12-byte) or info (40-byte and longer) header,
// the palette and the rows. Uncompressed (BI_RGB) 1, 4, 8, 16, 24 and 32 bits a pixel and
// BI_BITFIELDS 16 and 32; rows bottom-up, or top-down when the height is negative. Every
// offset and size is checked against the data before it is read.
#include "platform/graphics/Pictures.h"

#include <array>
#include <bit>

namespace plat {
namespace {

constexpr quint32 kBiRgb = 0, kBiBitfields = 3, kBiAlphaBitfields = 6;

TDecodedPicture failed(const QString& why) { return {QImage(), QStringLiteral("BMP: ") + why}; }

quint32 u32(const uchar* p) { return p[0] | (p[1] << 8) | (p[2] << 16) | (quint32(p[3]) << 24); }
quint16 u16(const uchar* p) { return static_cast<quint16>(p[0] | (p[1] << 8)); }

// One colour channel of a bit-field pixel: where it sits and how wide it is.
struct Channel {
    quint32 Mask = 0;
    int Shift = 0;
    int Bits = 0;

    explicit Channel(quint32 mask = 0) : Mask(mask) {
        if (mask) {
            Shift = std::countr_zero(mask);
            Bits = std::countr_one(mask >> Shift);
        }
    }
    // The channel's value scaled to 0..255; `absent` when the mask is empty.
    int Value(quint32 pixel, int absent) const {
        if (!Mask)
            return absent;
        const quint32 v = (pixel & Mask) >> Shift;
        if (Bits >= 8)
            return static_cast<int>(v >> (Bits - 8));
        return static_cast<int>(v * 255 / ((1u << Bits) - 1));
    }
};

}  // namespace

TDecodedPicture DecodeBmp(const QByteArray& bytes) {
    const auto* data = reinterpret_cast<const uchar*>(bytes.constData());
    const qint64 size = bytes.size();
    constexpr qint64 kFileHeader = 14;
    if (size < kFileHeader + 12 || !bytes.startsWith("BM"))
        return failed(QStringLiteral("no bitmap header"));
    const qint64 pixelsAt = u32(data + 10);
    const qint64 headerSize = u32(data + kFileHeader);
    const bool core = headerSize == 12;
    if (!core && headerSize < 40)
        return failed(QStringLiteral("unknown header of %1 bytes").arg(headerSize));
    if (kFileHeader + headerSize > size)
        return failed(QStringLiteral("the header runs past the data"));
    const uchar* h = data + kFileHeader;

    qint64 width, height;
    int bits;
    quint32 compression = kBiRgb;
    qint64 colorsUsed = 0;
    if (core) {
        width = u16(h + 4);
        height = u16(h + 6);
        bits = u16(h + 10);
    } else {
        width = static_cast<qint32>(u32(h + 4));
        height = static_cast<qint32>(u32(h + 8));
        bits = u16(h + 14);
        compression = u32(h + 16);
        colorsUsed = u32(h + 32);
    }
    const bool topDown = height < 0;
    height = std::abs(height);
    if (width <= 0 || height <= 0 || width > kMaxPicturePixels / height)
        return failed(QStringLiteral("picture of %1 x %2 pixels: too large or empty").arg(width).arg(height));

    // Bit fields: in the header from 52 bytes on, else three masks after a 40-byte header.
    Channel red, green, blue, alpha;
    qint64 afterHeader = kFileHeader + headerSize;
    if (compression == kBiBitfields || compression == kBiAlphaBitfields) {
        if (bits != 16 && bits != 32)
            return failed(QStringLiteral("bit fields with %1 bits a pixel").arg(bits));
        const int masks = compression == kBiAlphaBitfields ? 4 : 3;
        const uchar* m = h + 40;
        if (headerSize < 40 + 4 * masks) {
            if (afterHeader + 4 * masks > size)
                return failed(QStringLiteral("the colour masks run past the data"));
            m = data + afterHeader;
            afterHeader += 4 * masks;
        }
        red = Channel(u32(m));
        green = Channel(u32(m + 4));
        blue = Channel(u32(m + 8));
        if (masks == 4 || headerSize >= 56)
            alpha = Channel(u32(m + 12));
    } else if (compression == kBiRgb) {
        if (bits == 16) {
            red = Channel(0x7C00);
            green = Channel(0x03E0);
            blue = Channel(0x001F);
        } else if (bits != 1 && bits != 4 && bits != 8 && bits != 24 && bits != 32) {
            return failed(QStringLiteral("%1 bits a pixel").arg(bits));
        }
    } else {
        return failed(QStringLiteral("compression %1 is not read").arg(compression));
    }

    // The palette: as many entries as stated (all the bit count allows when none is), no more
    // than fit between the headers and the rows.
    std::array<QRgb, 256> palette{};
    qint64 paletteSize = 0;
    if (bits <= 8) {
        const qint64 most = qint64(1) << bits;
        paletteSize = colorsUsed > 0 && colorsUsed < most ? colorsUsed : most;
        const int entry = core ? 3 : 4;
        const qint64 room = std::min(pixelsAt, size) - afterHeader;
        paletteSize = std::clamp<qint64>(room / entry, 0, paletteSize);
        if (paletteSize == 0)
            return failed(QStringLiteral("no palette"));
        for (qint64 i = 0; i < paletteSize; ++i) {
            const uchar* e = data + afterHeader + i * entry;
            palette[i] = qRgb(e[2], e[1], e[0]);
        }
    }

    const qint64 stride = (width * bits + 31) / 32 * 4;
    if (pixelsAt < afterHeader || pixelsAt > size || stride > (size - pixelsAt) / height)
        return failed(QStringLiteral("the rows run past the data"));

    const bool hasAlpha = alpha.Mask != 0;
    QImage image(static_cast<int>(width), static_cast<int>(height), hasAlpha ? QImage::Format_ARGB32 : QImage::Format_RGB32);
    if (image.isNull())
        return failed(QStringLiteral("no memory for the picture"));
    for (qint64 y = 0; y < height; ++y) {
        const uchar* row = data + pixelsAt + (topDown ? y : height - 1 - y) * stride;
        auto* out = reinterpret_cast<QRgb*>(image.scanLine(static_cast<int>(y)));
        for (qint64 x = 0; x < width; ++x) {
            QRgb colour;
            switch (bits) {
            case 1:
            case 4:
            case 8: {
                const qint64 bit = x * bits;
                const int shift = 8 - bits - static_cast<int>(bit % 8);
                const int index = (row[bit / 8] >> shift) & ((1 << bits) - 1);
                colour = index < paletteSize ? palette[index] : qRgb(0, 0, 0);
                break;
            }
            case 16:
            case 32: {
                const quint32 pixel = bits == 16 ? u16(row + x * 2) : u32(row + x * 4);
                if (bits == 32 && !red.Mask)  // BI_RGB: blue, green, red and an unused byte
                    colour = qRgb(row[x * 4 + 2], row[x * 4 + 1], row[x * 4]);
                else
                    colour = qRgba(red.Value(pixel, 0), green.Value(pixel, 0), blue.Value(pixel, 0), alpha.Value(pixel, 255));
                break;
            }
            default:  // 24
                colour = qRgb(row[x * 3 + 2], row[x * 3 + 1], row[x * 3]);
            }
            out[x] = colour;
        }
    }
    return {image, {}};
}

}  // namespace plat
