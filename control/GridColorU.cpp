#include "control/GridColorU.h"

#include "platform/ui/UiServices.h"
#include "platform/widgets/ColorComboBox.h"
#include "platform/widgets/DBGrid.h"

#include <QFormLayout>
#include <QHBoxLayout>
#include <QPushButton>

using namespace plat;

namespace {

struct TColorSlot {
    TColorComboBox* TGridColorDlg::*Combo;
    const char* Name;
    const char* Caption;
    TColor TDBGridSettings::*Color;
};

// "Active Cell Edit" and "Edit Color" both edit the edit colour.
constexpr TColorSlot kSlots[] = {
    {&TGridColorDlg::FixedColor, "FixedColor", "Border", &TDBGridSettings::FixedColor},
    {&TGridColorDlg::ActiveCell, "ActiveCell", "Active Cell Edit", &TDBGridSettings::EditColor},
    {&TGridColorDlg::HighLight, "HighLight", "HighLight", &TDBGridSettings::HighlightColor},
    {&TGridColorDlg::HighLightFont, "HighLightFont", "Highlight Font", &TDBGridSettings::HighlightFontColor},
    {&TGridColorDlg::RowColor1, "RowColor1", "Row Color 1", &TDBGridSettings::RowColor1},
    {&TGridColorDlg::RowColor2, "RowColor2", "Row Color 2", &TDBGridSettings::RowColor2},
    {&TGridColorDlg::EditColor, "EditColor", "Edit Color", &TDBGridSettings::EditColor},
    {&TGridColorDlg::Background, "Background", "Background", &TDBGridSettings::Background},
};

}  // namespace

TGridColorDlg::TGridColorDlg(QWidget* parent) : QDialog(parent) {
    setObjectName(QStringLiteral("GridColorDlg"));
    setWindowTitle(QStringLiteral("Grid Colors"));
    setWindowFlag(Qt::WindowStaysOnTopHint);
    auto* form = new QFormLayout;
    for (const TColorSlot& slot : kSlots) {
        auto* combo = new TColorComboBox(this);
        combo->setObjectName(QString::fromLatin1(slot.Name));
        this->*slot.Combo = combo;
        form->addRow(QString::fromLatin1(slot.Caption), combo);
        combo->OnChange = [this, combo, color = slot.Color] {
            if (!filled_)
                return;
            TDBGridSettings settings = ColorGrid->Settings();
            settings.*color = combo->Selected();
            ColorGrid->SetSettings(settings);
        };
    }
    ColorGrid = new TDBGrid(this);
    ColorGrid->setObjectName(QStringLiteral("ColorGrid"));
    OKBtn = new QPushButton(QStringLiteral("OK"), this);
    CancelBtn = new QPushButton(QStringLiteral("Cancel"), this);
    auto* buttons = new QHBoxLayout;
    buttons->addStretch();
    buttons->addWidget(OKBtn);
    buttons->addWidget(CancelBtn);
    auto* layout = new QHBoxLayout(this);
    auto* left = new QVBoxLayout;
    left->addLayout(form);
    left->addLayout(buttons);
    layout->addLayout(left);
    layout->addWidget(ColorGrid, 1);
    connect(OKBtn, &QPushButton::clicked, this, [this] { SetModalResult(*this, mrOk); });
    connect(CancelBtn, &QPushButton::clicked, this, [this] { SetModalResult(*this, mrCancel); });
}

void TGridColorDlg::FormShow() {
    filled_ = false;
    for (const TColorSlot& slot : kSlots)
        (this->*slot.Combo)->SetSelected(ColorGrid->Settings().*slot.Color);
    filled_ = true;
}

void TGridColorDlg::showEvent(QShowEvent* event) {
    QDialog::showEvent(event);
    FormShow();
}
