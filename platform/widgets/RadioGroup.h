#pragma once
// The class library's radio group: a titled box of radio buttons laid out in columns, one of
// which is chosen (ItemIndex, -1 for none). OnClick follows a user's choice only, as the
// original's event does when an item is clicked.
#include <QGroupBox>
#include <QList>
#include <QStringList>
#include <functional>

class QRadioButton;

namespace plat {

class TRadioGroup : public QGroupBox {
public:
    TRadioGroup(const QString& title, const QStringList& items, QWidget* parent = nullptr, int columns = 1);

    int ItemIndex() const;
    // An index outside the items chooses none.
    void SetItemIndex(int index);
    int Count() const { return static_cast<int>(buttons_.size()); }
    QRadioButton* Button(int index) const { return buttons_.value(index); }

    std::function<void()> OnClick;

private:
    QList<QRadioButton*> buttons_;
};

}  // namespace plat
