#pragma once
// The class library's colours: a TColor is 0x00BBGGRR, or a system colour (0xFF000000 plus the
// colour's index) that follows the desktop's palette. OLE colours name system colours with
// 0x80000000 instead.
#include <QColor>
#include <cstdint>

namespace plat {

using TColor = int32_t;

constexpr TColor clSystemColor = static_cast<TColor>(0xFF000000u);
constexpr TColor clWindow = clSystemColor | 5;
constexpr TColor clWindowText = clSystemColor | 8;
constexpr TColor clHighlight = clSystemColor | 13;
constexpr TColor clHighlightText = clSystemColor | 14;
constexpr TColor clBtnFace = clSystemColor | 15;
constexpr TColor cl3DLight = clSystemColor | 22;
constexpr TColor clNavy = 0x800000;
constexpr TColor clTeal = 0x808000;
constexpr TColor clLime = 0x00FF00;
constexpr TColor clBlack = 0x000000;
constexpr TColor clWhite = 0xFFFFFF;

// The colour to paint with: a system colour from the application's palette, others as they are.
QColor ColorToRGB(TColor color);
// The TColor of a painted colour (opaque RGB).
TColor RGBToColor(const QColor& color);

// The text colour for a background: `preferred` when it reads well on it (contrast ratio of at
// least 4.5:1, as the accessibility guidelines ask of text), else black or white, whichever
// stands out more. Grid rows painted in the user's colours stay readable.
QColor ReadableTextOn(const QColor& background, const QColor& preferred);

uint32_t ColorToOleColor(TColor color);
// An OLE colour with a flag byte other than 0 and 0x80 raises EOleSysError (E_INVALIDARG).
TColor OleColorToColor(uint32_t oleColor);

}  // namespace plat
