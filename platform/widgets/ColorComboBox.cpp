/*
 * Fills a combo box with named colours, each with a swatch and its TColor stored as item data,
 * followed by a "Custom..." entry that always stays last. User choices arrive through activated
 * and are handled by chosen: a normal entry is recorded in previous_, while "Custom..." opens the
 * chooser and either selects the picked colour through SetSelected or restores previous_ when
 * cancelled. SetSelected adds unlisted colours just before "Custom...", and OnChange runs only on
 * user choices.
 */
#include "platform/widgets/ColorComboBox.h"

#include "platform/ui/UiServices.h"

#include <QPixmap>

namespace plat {

namespace {

// chosen recognises the custom entry by this text.
const QString kCustom = QStringLiteral("Custom...");

}  // namespace

TColorComboBox::TColorComboBox(QWidget* parent) : QComboBox(parent) {
    const struct {
        const char* Name;
        TColor Color;
    } named[] = {
        {"Black", clBlack},          {"Maroon", 0x000080},        {"Green", 0x008000},
        {"Olive", 0x008080},         {"Navy", clNavy},            {"Purple", 0x800080},
        {"Teal", clTeal},            {"Gray", 0x808080},          {"Silver", 0xC0C0C0},
        {"Red", 0x0000FF},           {"Lime", clLime},            {"Yellow", 0x00FFFF},
        {"Blue", 0xFF0000},          {"Fuchsia", 0xFF00FF},       {"Aqua", 0xFFFF00},
        {"White", clWhite},          {"Window", clWindow},        {"Window Text", clWindowText},
        {"Button Face", clBtnFace},  {"3D Light", cl3DLight},     {"Highlight", clHighlight},
        {"Highlight Text", clHighlightText},
    };
    for (const auto& n : named)
        addColor(QString::fromLatin1(n.Name), n.Color, count());
    addItem(kCustom);
    // activated fires only for user choices (or ChooseItem's emitted ones), never for
    // setCurrentIndex, which is why SetSelected does not trigger OnChange.
    connect(this, qOverload<int>(&QComboBox::activated), this, [this](int index) { chosen(index); });
}

int TColorComboBox::addColor(const QString& name, TColor color, int at) {
    QPixmap swatch(12, 12);
    swatch.fill(ColorToRGB(color));
    insertItem(at, QIcon(swatch), name, QVariant::fromValue(color));
    return at;
}

// Falls back to clBlack when the current row has no colour data, as with an empty box.
TColor TColorComboBox::Selected() const { return currentData().isValid() ? currentData().value<TColor>() : clBlack; }

void TColorComboBox::SetSelected(TColor color) {
    int index = findData(QVariant::fromValue(color));
    if (index < 0) {
        const QColor rgb = ColorToRGB(color);
        // Inserting at count() - 1 keeps "Custom..." last; the new entry is labelled with
        // QColor::name's "#rrggbb" form.
        index = addColor(rgb.name(), color, count() - 1);  // before "Custom..."
    }
    setCurrentIndex(index);
    previous_ = index;
}

void TColorComboBox::chosen(int index) {
    if (itemText(index) == kCustom) {
        // The chooser starts from the last chosen colour, and cancelling restores that row.
        QColor color = ColorToRGB(previous_ >= 0 ? itemData(previous_).value<TColor>() : clBlack);
        if (!Ui().ChooseColor(QStringLiteral("Color"), color)) {
            setCurrentIndex(previous_);
            return;
        }
        SetSelected(RGBToColor(color));
    } else {
        previous_ = index;
    }
    if (OnChange)
        OnChange();
}

}  // namespace plat
