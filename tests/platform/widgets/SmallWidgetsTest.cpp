// The list box that owns its objects, and the class library's colours.
#include "platform/core/Exceptions.h"
#include "platform/widgets/Colors.h"
#include "platform/widgets/ListBox.h"

#include <QApplication>
#include <QPalette>
#include <gtest/gtest.h>

using namespace plat;

namespace {

struct TCounted : TObject {
    explicit TCounted(int& alive) : alive_(alive) { ++alive_; }
    ~TCounted() override { --alive_; }
    int& alive_;
};

TEST(ListBox, KeepsStringsWithObjectsItOwns) {
    int alive = 0;
    {
        TListBox list;
        list.AddObject(QStringLiteral("Sales.mdb"), new TCounted(alive));
        list.AddObject(QStringLiteral("Stock.mdb"), new TCounted(alive));
        list.Add(QStringLiteral("Plain.mdb"));
        EXPECT_EQ(list.IndexOf(QStringLiteral("STOCK.MDB")), 1);
        EXPECT_EQ(list.IndexOf(QStringLiteral("Other.mdb")), -1);
        EXPECT_EQ(list.Objects(2), nullptr);
        list.Delete(0);
        EXPECT_EQ(alive, 1);
        EXPECT_EQ(list.Strings(0), "Stock.mdb");
        EXPECT_THROW(list.Strings(5), Exception);
        EXPECT_THROW(list.Delete(-1), Exception);
        list.Clear();
        EXPECT_EQ(list.Count(), 0);
        EXPECT_EQ(alive, 0);
        list.AddObject(QStringLiteral("Left.mdb"), new TCounted(alive));
    }
    EXPECT_EQ(alive, 0);
}

TEST(Colors, ConvertBetweenTheirForms) {
    struct Case {
        TColor color;
        uint32_t ole;
    };
    const Case cases[] = {{0x00336699, 0x00336699}, {clBtnFace, 0x8000000F}, {clWindow, 0x80000005}, {clBlack, 0}};
    for (const Case& c : cases) {
        EXPECT_EQ(ColorToOleColor(c.color), c.ole);
        EXPECT_EQ(OleColorToColor(c.ole), c.color);
    }
    EXPECT_THROW(OleColorToColor(0x40000000), EOleSysError);
    EXPECT_EQ(ColorToRGB(0x00336699), QColor(0x99, 0x66, 0x33));
    EXPECT_EQ(RGBToColor(QColor(0x99, 0x66, 0x33)), 0x00336699);
    EXPECT_EQ(ColorToRGB(clHighlight), QApplication::palette().color(QPalette::Highlight));
    // System colours keep their code and paint from the palette.
    const struct {
        TColor Color;
        QPalette::ColorRole Role;
    } system[] = {
        {cl3DLight, QPalette::Midlight}, {clSystemColor | 16, QPalette::Dark}, {clSystemColor | 18, QPalette::ButtonText},
        {clSystemColor | 24, QPalette::ToolTipBase}, {clSystemColor | 99, QPalette::Base},
    };
    for (const auto& c : system)
        EXPECT_EQ(ColorToRGB(c.Color), QApplication::palette().color(c.Role)) << std::hex << c.Color;
    EXPECT_EQ(ColorToOleColor(cl3DLight), 0x80000016u);
}

// Text on a grid's row colours keeps the colour asked for where it reads well, else turns black
// or white, whichever stands out.
TEST(Colors, TextStaysReadableOnItsBackground) {
    const QColor black(Qt::black), white(Qt::white), navy = ColorToRGB(clNavy), teal = ColorToRGB(clTeal);
    const struct {
        QColor Background, Preferred, Shown;
    } cases[] = {
        {white, black, black},  {teal, black, white},  {navy, black, white},  {navy, white, white},
        {ColorToRGB(clLime), black, black},  {ColorToRGB(clLime), white, black},  {teal, QColor(0, 0, 128), white},
        {QColor(111, 255, 186), black, black},  {QColor(255, 255, 128), QColor(90, 90, 90), QColor(90, 90, 90)},
    };
    for (const auto& c : cases)
        EXPECT_EQ(ReadableTextOn(c.Background, c.Preferred), c.Shown) << c.Background.name().toStdString() << " "
                                                                      << c.Preferred.name().toStdString();
}

}  // namespace
