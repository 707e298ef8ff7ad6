/*
 * Builds the two field dialogs in code and gives them a shared OK and Cancel row and check-list
 * helpers. The define dialog holds a sorted check list on one page and, on another, the name, type
 * and size of one new field, with the type chooser listing the field component's type names in
 * enumeration order. The selection dialog holds one check list and a hidden list box. Both dialogs
 * stay on top and close with mrOk or mrCancel.
 */
#include "datasources/TableFieldsDlg.h"

#include "datasources/DialogParts.h"
#include "datasources/TKADaoField.h"
#include "platform/ui/UiServices.h"

#include <QComboBox>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QSpinBox>
#include <QTabWidget>
#include <QVBoxLayout>
#include <climits>

using namespace plat;

namespace {

// OK is the default button; the connections use the dialog as context, so they go when it does,
// and done sets the result a modal run reports.
void Buttons(QDialog& dialog, QVBoxLayout* layout, QPushButton*& ok, QPushButton*& cancel) {
    ok = DialogButton(&dialog, "OKBtn", QStringLiteral("OK"));
    ok->setDefault(true);
    cancel = DialogButton(&dialog, "CancelBtn", QStringLiteral("Cancel"));
    auto* row = new QHBoxLayout;
    row->addStretch();
    row->addWidget(ok);
    row->addWidget(cancel);
    layout->addLayout(row);
    QObject::connect(ok, &QPushButton::clicked, &dialog, [&dialog] { dialog.done(mrOk); });
    QObject::connect(cancel, &QPushButton::clicked, &dialog, [&dialog] { dialog.done(mrCancel); });
}

}  // namespace

// New items are checkable and start unchecked; CheckedItems reads back the checked texts in the
// list's current order, which is sorted where sorting is on.
void AddCheckItem(QListWidget* list, const QString& text) {
    auto* item = new QListWidgetItem(text, list);
    item->setFlags(item->flags() | Qt::ItemIsUserCheckable);
    item->setCheckState(Qt::Unchecked);
}

QStringList CheckedItems(const QListWidget* list) {
    QStringList checked;
    for (int i = 0; i < list->count(); ++i)
        if (list->item(i)->checkState() == Qt::Checked)
            checked.append(list->item(i)->text());
    return checked;
}

TAccessDefineFieldDlg::TAccessDefineFieldDlg(QWidget* parent) : QDialog(parent) {
    setObjectName(QStringLiteral("AccessDefineFieldDlg"));
    setWindowTitle(QStringLiteral("Source field selection"));
    setWindowFlags(windowFlags() | Qt::WindowStaysOnTopHint);
    Pages = Named(new QTabWidget(this), "Pages");
    auto* fromAct = new QWidget;
    Label1 = Named(new QLabel(fromAct), "Label1");
    CheckListBox1 = Named(new QListWidget(fromAct), "CheckListBox1");
    // With sorting on, items are placed by text as they are added, so positions do not follow
    // insertion order.
    CheckListBox1->setSortingEnabled(true);
    auto* first = new QVBoxLayout(fromAct);
    first->addWidget(Label1);
    first->addWidget(CheckListBox1);
    Pages->addTab(fromAct, QStringLiteral("From ACT fields"));
    auto* defineNew = new QWidget;
    FieldName = Named(new QLineEdit(defineNew), "FieldName");
    FieldTypes = Named(new QComboBox(defineNew), "FieldTypes");
    // Each name gets a trailing comma; the item's position, not its text, is what matches the
    // TDaoFieldType value.
    for (const QString& type : TKADaoField::TypeNames())
        FieldTypes->addItem(type + ',');
    FieldSize = Named(new QSpinBox(defineNew), "FieldSize");
    // Any int is accepted, negatives included.
    FieldSize->setRange(INT_MIN, INT_MAX);
    auto* second = new QFormLayout(defineNew);
    second->addRow(new QLabel(QStringLiteral("Enter attributes for a  new Access field:"), defineNew));
    second->addRow(QStringLiteral("Name"), FieldName);
    second->addRow(QStringLiteral("Type"), FieldTypes);
    second->addRow(QStringLiteral("Size"), FieldSize);
    Pages->addTab(defineNew, QStringLiteral("Define New"));
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(Pages);
    Buttons(*this, layout, OKBtn, CancelBtn);
}

TAccessFieldSelDlg::TAccessFieldSelDlg(QWidget* parent) : QDialog(parent) {
    setObjectName(QStringLiteral("AccessFieldSelDlg"));
    setWindowTitle(QStringLiteral("Source field selection"));
    setWindowFlags(windowFlags() | Qt::WindowStaysOnTopHint);
    Label1 = Named(new QLabel(this), "Label1");
    CheckListBox1 = Named(new QListWidget(this), "CheckListBox1");
    ListBox1 = Named(new QListWidget(this), "ListBox1");
    ListBox1->hide();
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(Label1);
    layout->addWidget(CheckListBox1);
    layout->addWidget(ListBox1);
    Buttons(*this, layout, OKBtn, CancelBtn);
}
