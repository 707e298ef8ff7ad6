#include "platform/widgets/RadioGroup.h"

#include <QGridLayout>
#include <QRadioButton>

namespace plat {

TRadioGroup::TRadioGroup(const QString& title, const QStringList& items, QWidget* parent, int columns)
    : QGroupBox(title, parent) {
    auto* grid = new QGridLayout(this);
    columns = std::max(1, columns);
    const int rows = (static_cast<int>(items.size()) + columns - 1) / columns;
    for (int i = 0; i < items.size(); ++i) {
        auto* button = new QRadioButton(items[i], this);
        // Items fill the first column top to bottom, then the next.
        grid->addWidget(button, i % rows, i / rows);
        connect(button, &QRadioButton::clicked, this, [this] {
            if (OnClick)
                OnClick();
        });
        buttons_ << button;
    }
}

int TRadioGroup::ItemIndex() const {
    for (int i = 0; i < buttons_.size(); ++i)
        if (buttons_[i]->isChecked())
            return i;
    return -1;
}

void TRadioGroup::SetItemIndex(int index) {
    if (index >= 0 && index < buttons_.size()) {
        buttons_[index]->setChecked(true);
        return;
    }
    // An exclusive button cannot be switched off by itself.
    for (QRadioButton* button : buttons_) {
        button->setAutoExclusive(false);
        button->setChecked(false);
        button->setAutoExclusive(true);
    }
}

}  // namespace plat
