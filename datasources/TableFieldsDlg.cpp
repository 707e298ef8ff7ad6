#include "datasources/TableFieldsDlg.h"

#include "datasources/DialogParts.h"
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

// The field component's type names with the DAO type of each.
struct TTypeName {
    const char* Name;
    int Dao;
};
const TTypeName kTypes[] = {
    {"dbUnspecifyed", 0}, {"dbBoolean", 1},      {"dbByte", 2},     {"dbInteger", 3},  {"dbLong", 4},
    {"dbCurrency", 5},    {"dbSingle", 6},       {"dbDouble", 7},   {"dbDate", 8},     {"dbBinary", 9},
    {"dbText", 10},       {"dbLongBinary", 11},  {"dbMemo", 12},    {"dbGUID", 15},    {"dbBigInt", 16},
    {"dbVarBinary", 17},  {"dbChar", 18},        {"dbNumeric", 19}, {"dbDecimal", 20}, {"dbFloat", 21},
    {"dbTime", 22},       {"dbTimeStamp", 23},
};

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
    CheckListBox1->setSortingEnabled(true);
    auto* first = new QVBoxLayout(fromAct);
    first->addWidget(Label1);
    first->addWidget(CheckListBox1);
    Pages->addTab(fromAct, QStringLiteral("From ACT fields"));
    auto* defineNew = new QWidget;
    FieldName = Named(new QLineEdit(defineNew), "FieldName");
    FieldTypes = Named(new QComboBox(defineNew), "FieldTypes");
    for (const TTypeName& type : kTypes)
        FieldTypes->addItem(QLatin1String(type.Name) + ',');
    FieldSize = Named(new QSpinBox(defineNew), "FieldSize");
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

int TAccessDefineFieldDlg::DaoTypeAt(int index) {
    return index >= 0 && index < static_cast<int>(std::size(kTypes)) ? kTypes[index].Dao : 0;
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
