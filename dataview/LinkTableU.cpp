/*
 * Builds the link dialog and wires its controls. The layout has a multi-select list over a
 * one-line name edit, with a Select All check box and OK and Cancel along the bottom. Clicking an
 * item copies its text into the name edit, and the check box selects or clears the whole list. OK
 * and Cancel only set the modal result through SetModalResult; the caller then reads
 * SelectedTables and Edit1.
 */
#include "dataview/LinkTableU.h"

#include "platform/ui/UiServices.h"

#include <QCheckBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QVBoxLayout>

using namespace plat;

// Every child widget takes the dialog as its parent, so Qt deletes them with it. The stay-on-top
// hint keeps the dialog above the main window while the user picks.
TLinkTableDlg::TLinkTableDlg(QWidget* parent)
    : QDialog(parent, Qt::Dialog | Qt::WindowStaysOnTopHint),
      Label1(new QLabel(QStringLiteral("Select a Table(s) to Link:"), this)),
      ListBox1(new QListWidget(this)),
      Label2(new QLabel(QStringLiteral("Change the name for this Table:"), this)),
      Edit1(new QLineEdit(this)),
      SelectAllChk(new QCheckBox(QStringLiteral("Select All"), this)),
      BitBtn1(new QPushButton(QStringLiteral("OK"), this)),
      BitBtn2(new QPushButton(QStringLiteral("Cancel"), this)) {
    setObjectName(QStringLiteral("LinkTableDlg"));
    setWindowTitle(QStringLiteral("Link External Table(s)"));
    Label1->setObjectName(QStringLiteral("Label1"));
    ListBox1->setObjectName(QStringLiteral("ListBox1"));
    // Extended selection lets Shift and Ctrl extend the selection, so several tables can be picked
    // in one pass.
    ListBox1->setSelectionMode(QAbstractItemView::ExtendedSelection);
    Label2->setObjectName(QStringLiteral("Label2"));
    Edit1->setObjectName(QStringLiteral("Edit1"));
    SelectAllChk->setObjectName(QStringLiteral("SelectAllChk"));
    BitBtn1->setObjectName(QStringLiteral("BitBtn1"));
    BitBtn2->setObjectName(QStringLiteral("BitBtn2"));
    // As the default button, OK answers the Enter key.
    BitBtn1->setDefault(true);

    auto* buttons = new QHBoxLayout;
    buttons->addWidget(SelectAllChk);
    buttons->addStretch();
    buttons->addWidget(BitBtn1);
    buttons->addWidget(BitBtn2);
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(Label1);
    // Stretch factor 1 gives the list all extra height when the dialog is resized.
    layout->addWidget(ListBox1, 1);
    layout->addWidget(Label2);
    layout->addWidget(Edit1);
    layout->addLayout(buttons);

    // itemClicked fires only for a mouse click on an item, so moving through the list with the
    // keyboard leaves the name as it was.
    connect(ListBox1, &QListWidget::itemClicked, this, [this] { ListBox1Click(); });
    connect(SelectAllChk, &QCheckBox::clicked, this, [this] { SelectAllChkClick(); });
    // The buttons do not call accept or reject; the result goes through SetModalResult, which the
    // caller's modal loop reads.
    connect(BitBtn1, &QPushButton::clicked, this, [this] { SetModalResult(*this, mrOk); });
    connect(BitBtn2, &QPushButton::clicked, this, [this] { SetModalResult(*this, mrCancel); });
}

// Every row is visited and the selected ones are kept, so the order follows the list and not the
// clicks. The result is empty when nothing is selected.
QStringList TLinkTableDlg::SelectedTables() const {
    QStringList tables;
    for (int i = 0; i < ListBox1->count(); ++i)
        if (ListBox1->item(i)->isSelected())
            tables << ListBox1->item(i)->text();
    return tables;
}

void TLinkTableDlg::ListBox1Click() {
    // currentRow is -1 when the list has no current item; the test keeps a null currentItem from
    // being dereferenced.
    if (ListBox1->currentRow() >= 0)
        Edit1->setText(ListBox1->currentItem()->text());
}

// The check box is not updated when the user changes the selection by hand, so its state can
// differ from the list's.
void TLinkTableDlg::SelectAllChkClick() {
    if (SelectAllChk->isChecked())
        ListBox1->selectAll();
    else
        ListBox1->clearSelection();
}
