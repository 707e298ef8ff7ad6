/*
 * Lays out the ACT! field chooser: two labels, a sorted list and a right-aligned OK and Cancel
 * row. OK and a double-click on a list item both accept; Cancel rejects.
 */
#include "dataview/ActFieldsDlg.h"

#include "platform/widgets/ListBox.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

TACTFieldsDlg::TACTFieldsDlg(QWidget* parent)
    : QDialog(parent),
      Label1(new QLabel(this)),
      Label2(new QLabel(QStringLiteral("Link:"), this)),
      ListBox1(new plat::TListBox(this)),
      OKBtn(new QPushButton(QStringLiteral("OK"), this)),
      CancelBtn(new QPushButton(QStringLiteral("Cancel"), this)) {
    setObjectName(QStringLiteral("ACTFieldsDlg"));
    setWindowTitle(QStringLiteral("Select and ACT! Field"));
    Label1->setObjectName(QStringLiteral("Label1"));
    Label2->setObjectName(QStringLiteral("Label2"));
    ListBox1->setObjectName(QStringLiteral("ListBox1"));
    // Positions follow the names' sorted order, not the order they are added.
    ListBox1->setSortingEnabled(true);
    OKBtn->setObjectName(QStringLiteral("OKBtn"));
    CancelBtn->setObjectName(QStringLiteral("CancelBtn"));
    connect(OKBtn, &QPushButton::clicked, this, &QDialog::accept);
    connect(CancelBtn, &QPushButton::clicked, this, &QDialog::reject);
    connect(ListBox1, &QListWidget::itemDoubleClicked, this, &QDialog::accept);

    auto* buttons = new QHBoxLayout;
    buttons->addStretch(1);
    buttons->addWidget(OKBtn);
    buttons->addWidget(CancelBtn);
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(Label1);
    layout->addWidget(Label2);
    // Stretch factor 1 gives the list all spare height as the dialog grows.
    layout->addWidget(ListBox1, 1);
    layout->addLayout(buttons);
}
