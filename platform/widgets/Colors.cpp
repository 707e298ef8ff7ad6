#include "platform/widgets/Colors.h"

#include "platform/core/Exceptions.h"

#include <QApplication>
#include <QPalette>
#include <cmath>
#include <iterator>

namespace plat {

namespace {

// Relative luminance of an sRGB colour.
double luminance(const QColor& c) {
    const auto channel = [](double v) { return v <= 0.03928 ? v / 12.92 : std::pow((v + 0.055) / 1.055, 2.4); };
    return 0.2126 * channel(c.redF()) + 0.7152 * channel(c.greenF()) + 0.0722 * channel(c.blueF());
}

double contrast(const QColor& a, const QColor& b) {
    const double la = luminance(a), lb = luminance(b);
    return (std::max(la, lb) + 0.05) / (std::min(la, lb) + 0.05);
}

}  // namespace

QColor ReadableTextOn(const QColor& background, const QColor& preferred) {
    if (contrast(background, preferred) >= 4.5)
        return preferred;
    const QColor black(Qt::black), white(Qt::white);
    return contrast(background, black) >= contrast(background, white) ? black : white;
}

QColor ColorToRGB(TColor color) {
    const auto bits = static_cast<uint32_t>(color);
    if ((bits & 0xFF000000u) == 0)
        return QColor(bits & 0xFF, (bits >> 8) & 0xFF, (bits >> 16) & 0xFF);
    // The system colours by their index, painted from the desktop's palette.
    static const QPalette::ColorRole roles[] = {
        QPalette::Button,          // 0 scroll bar
        QPalette::Window,          // 1 desktop
        QPalette::Highlight,       // 2 active caption
        QPalette::Mid,             // 3 inactive caption
        QPalette::Window,          // 4 menu
        QPalette::Base,            // 5 window
        QPalette::Shadow,          // 6 window frame
        QPalette::WindowText,      // 7 menu text
        QPalette::WindowText,      // 8 window text
        QPalette::HighlightedText, // 9 caption text
        QPalette::Mid,             // 10 active border
        QPalette::Mid,             // 11 inactive border
        QPalette::Dark,            // 12 application workspace
        QPalette::Highlight,       // 13 highlight
        QPalette::HighlightedText, // 14 highlight text
        QPalette::Button,          // 15 button face
        QPalette::Dark,            // 16 button shadow
        QPalette::PlaceholderText, // 17 grey text
        QPalette::ButtonText,      // 18 button text
        QPalette::WindowText,      // 19 inactive caption text
        QPalette::Light,           // 20 button highlight
        QPalette::Shadow,          // 21 3D dark shadow
        QPalette::Midlight,        // 22 3D light
        QPalette::ToolTipText,     // 23 info text
        QPalette::ToolTipBase,     // 24 info background
    };
    const uint32_t index = bits & 0xFF;
    return QApplication::palette().color(index < std::size(roles) ? roles[index] : QPalette::Base);
}

TColor RGBToColor(const QColor& color) {
    return static_cast<TColor>(static_cast<uint32_t>(color.red()) | (static_cast<uint32_t>(color.green()) << 8) |
                               (static_cast<uint32_t>(color.blue()) << 16));
}

uint32_t ColorToOleColor(TColor color) {
    const auto bits = static_cast<uint32_t>(color);
    return (bits & 0xFF000000u) == 0xFF000000u ? (bits & 0x00FFFFFFu) | 0x80000000u : bits;
}

TColor OleColorToColor(uint32_t oleColor) {
    switch (oleColor & 0xFF000000u) {
    case 0:
        return static_cast<TColor>(oleColor);
    case 0x80000000u:
        return static_cast<TColor>((oleColor & 0x00FFFFFFu) | 0xFF000000u);
    default:
        throw EOleSysError(QStringLiteral("Invalid OLE colour %1").arg(oleColor, 8, 16, QChar('0')), static_cast<int32_t>(0x80070057));
    }
}

}  // namespace plat
