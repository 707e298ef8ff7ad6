/*
 * Builds and runs the parameter grid for a saved query. EditParameters fills one row per
 * parameter, locking the number, name and type cells and leaving the value cell editable, then
 * shows the dialog modally. At OK, BitBtn1Click reads every value cell into collected_, and
 * EditParameters copies that into the caller's list only when the dialog returned OK. The grid's
 * right-click menu can turn a value into a "<<field>>" placeholder chosen from ACTFieldNames. It
 * enables the Access form item only for parameter names that refer to Forms!.
 */
#include "dataview/QueryDefDlgU.h"

#include "control/AccessConnect.h"
#include "dataview/ActFieldsDlg.h"
#include "platform/classes/Classes.h"
#include "platform/ui/UiServices.h"
#include "platform/widgets/ListBox.h"

#include <QAction>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QMenu>
#include <QPushButton>
#include <QScreen>
#include <QTableWidget>
#include <QVBoxLayout>

using namespace plat;

namespace {

// The brackets around an ACT! field name in a value cell. SelectaFieldfromACT1Click strips them
// before looking the name up, and adds them back after a choice.
const QString kOpen = QStringLiteral("<<");
const QString kClose = QStringLiteral(">>");

// A cell the user cannot edit, used for the number, name and type columns, so that only the value
// column takes typing.
QTableWidgetItem* fixedItem(const QString& text) {
    auto* item = new QTableWidgetItem(text);
    item->setFlags(item->flags() & ~Qt::ItemIsEditable);
    return item;
}

}  // namespace

TQueryDefDlg::TQueryDefDlg(QWidget* parent)
    : QDialog(parent),
      StringGrid1(new QTableWidget(0, 4, this)),
      BitBtn1(new QPushButton(QStringLiteral("OK"), this)),
      BitBtn2(new QPushButton(QStringLiteral("Cancel"), this)),
      PopupMenu1(new QMenu(this)) {
    setObjectName(QStringLiteral("QueryDefDlg"));
    setWindowTitle(QStringLiteral("Enter Query Definition Parameters"));
    StringGrid1->setObjectName(QStringLiteral("StringGrid1"));
    StringGrid1->setHorizontalHeaderLabels(
        {QStringLiteral(" No: "), QStringLiteral(" Parameter Name: "), QStringLiteral(" Parameter Type: "),
         QStringLiteral(" Parameter Value: ")});
    StringGrid1->verticalHeader()->hide();
    StringGrid1->horizontalHeader()->setSectionResizeMode(QHeaderView::Interactive);
    StringGrid1->horizontalHeader()->setStretchLastSection(true);
    StringGrid1->setEditTriggers(QAbstractItemView::AllEditTriggers);
    StringGrid1->setSelectionMode(QAbstractItemView::SingleSelection);
    StringGrid1->setContextMenuPolicy(Qt::CustomContextMenu);
    StringGrid1->setMinimumSize(520, 220);
    BitBtn1->setObjectName(QStringLiteral("BitBtn1"));
    BitBtn1->setDefault(true);
    BitBtn2->setObjectName(QStringLiteral("BitBtn2"));
    PopupMenu1->setObjectName(QStringLiteral("PopupMenu1"));
    SelectaFieldfromACT1 = PopupMenu1->addAction(QStringLiteral("Select a Field from ACT!"));
    SelectaFieldfromACT1->setObjectName(QStringLiteral("SelectaFieldfromACT1"));
    PopupMenu1->addSeparator();
    LaunchAccessForm1 = PopupMenu1->addAction(QStringLiteral("Launch Access Form"));
    LaunchAccessForm1->setObjectName(QStringLiteral("LaunchAccessForm1"));
    // The grid's pop-up menu is also reachable by its items' names from this dialog.
    addAction(SelectaFieldfromACT1);
    addAction(LaunchAccessForm1);

    connect(BitBtn1, &QPushButton::clicked, this, &TQueryDefDlg::BitBtn1Click);
    connect(BitBtn2, &QPushButton::clicked, this, &QDialog::reject);
    connect(PopupMenu1, &QMenu::aboutToShow, this, &TQueryDefDlg::PopupMenu1Popup);
    connect(SelectaFieldfromACT1, &QAction::triggered, this, &TQueryDefDlg::SelectaFieldfromACT1Click);
    connect(LaunchAccessForm1, &QAction::triggered, this, &TQueryDefDlg::LaunchAccessForm1Click);
    connect(StringGrid1, &QWidget::customContextMenuRequested, this,
            [this](const QPoint& at) { PopupMenu1->popup(StringGrid1->viewport()->mapToGlobal(at)); });

    auto* buttons = new QHBoxLayout;
    buttons->addStretch(1);
    buttons->addWidget(BitBtn1);
    buttons->addWidget(BitBtn2);
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(StringGrid1, 1);
    layout->addLayout(buttons);
}

// The row count follows names. A missing type becomes an empty type cell through value(i), and a
// missing value is treated as empty. With three names and one value, rows 2 and 3 get no value
// text of their own.
bool TQueryDefDlg::EditParameters(const QStringList& names, const QStringList& types, TStringList& values) {
    StringGrid1->setRowCount(static_cast<int>(names.size()));
    for (int i = 0; i < names.size(); ++i) {
        StringGrid1->setItem(i, ColNumber, fixedItem(' ' + QString::number(i + 1)));
        StringGrid1->setItem(i, ColName, fixedItem(' ' + names[i]));
        StringGrid1->setItem(i, ColType, fixedItem(' ' + types.value(i)));
        const QString value = i < values.Count() ? values[i] : QString();
        StringGrid1->setItem(i, ColValue, new QTableWidgetItem(value.isEmpty() ? QStringLiteral(" ") : value));
    }
    StringGrid1->resizeColumnsToContents();
    FormShow();
    // collected_ is filled only by BitBtn1Click, so on Cancel or close the caller's list keeps its
    // old contents.
    if (Ui().ShowModal(*this) != mrOk)
        return false;
    values.Clear();
    for (const QString& value : std::as_const(collected_))
        values.Add(value);
    return true;
}

// Puts the cursor on the first value cell so typing can start at once. An empty grid gets no
// current cell.
void TQueryDefDlg::FormShow() {
    if (StringGrid1->rowCount() > 0) {
        StringGrid1->setCurrentCell(0, ColValue);
        StringGrid1->setFocus();
    }
}

void TQueryDefDlg::BitBtn1Click() {
    // A cell still being edited gives its text first.
    if (QWidget* editor = StringGrid1->focusWidget(); editor && editor != StringGrid1)
        StringGrid1->setFocus();
    StringGrid1->setCurrentItem(nullptr);
    collected_.clear();
    // Each row adds exactly one entry, so collected_ has rowCount entries in row order. A missing
    // item or an empty text becomes the literal "NULL": cells "5" and "" give "5", "NULL".
    for (int row = 0; row < StringGrid1->rowCount(); ++row) {
        const QTableWidgetItem* item = StringGrid1->item(row, ColValue);
        const QString value = item ? item->text() : QString();
        collected_ << (value.isEmpty() ? QStringLiteral("NULL") : value);
    }
    accept();
}

// Runs just before the menu appears. It tests the current row's name without regard to case, so
// "[Forms]![Order]![Id]" enables Launch Access Form and "StartDate" disables it. With no current
// row there is no item, and the item is disabled.
void TQueryDefDlg::PopupMenu1Popup() {
    const QTableWidgetItem* name = StringGrid1->item(StringGrid1->currentRow(), ColName);
    const QString upper = name ? name->text().toUpper() : QString();
    LaunchAccessForm1->setEnabled(upper.contains(QLatin1String("FORMS!")) || upper.contains(QLatin1String("[FORMS]!")));
}

// With no value cell on the current row, nothing opens. The chooser sits just right of this
// dialog, level with its top.
void TQueryDefDlg::SelectaFieldfromACT1Click() {
    const int row = StringGrid1->currentRow();
    QTableWidgetItem* cell = StringGrid1->item(row, ColValue);
    if (!cell)
        return;
    TACTFieldsDlg chooser(this);
    chooser.move(frameGeometry().right() + 1, y());
    chooser.Label1->hide();
    chooser.Label2->setText(QStringLiteral("Field data will act as parameter value"));
    for (const QString& field : std::as_const(ACTFieldNames))
        chooser.ListBox1->Add(field);
    // The text without its brackets preselects the matching field: "<<Company>>" preselects
    // "Company".
    const QString current = cell->text().replace(kOpen, QString()).replace(kClose, QString());
    chooser.ListBox1->SetItemIndex(chooser.ListBox1->IndexOf(current));
    // Only OK with a field selected replaces the cell, and the choice is written as "<<Field>>".
    if (Ui().ShowModal(chooser) == mrOk && chooser.ListBox1->ItemIndex() >= 0)
        cell->setText(kOpen + chooser.ListBox1->Strings(chooser.ListBox1->ItemIndex()) + kClose);
}

// Trace for "[Forms]![Order Form]![Customer]". Upper case gives "[FORMS]![ORDER FORM]![CUSTOMER]".
// "FORMS!" is not found, and removing "[FORMS]!" leaves "[ORDER FORM]![CUSTOMER]". Cutting at "!"
// gives "[ORDER FORM]", and dropping the brackets returns "ORDER FORM". Only the first occurrence
// of each prefix is removed, and the result stays upper case.
QString TQueryDefDlg::AccessFormName(const QString& parameterName) {
    QString name = parameterName.toUpper();
    for (const QLatin1String prefix : {QLatin1String("FORMS!"), QLatin1String("[FORMS]!")}) {
        const qsizetype at = name.indexOf(prefix);
        if (at >= 0)
            name.remove(at, prefix.size());
    }
    const qsizetype bang = name.indexOf('!');
    if (bang >= 0)
        name.truncate(bang);
    name.remove('[');
    name.remove(']');
    return name.trimmed();
}

// Access automation does not exist on this platform: the user is told why the form cannot
// open instead of nothing happening.
void TQueryDefDlg::LaunchAccessForm1Click() {
    // The name cell carries a leading space, which the final trim removes. Only a name that
    // reduces to nothing, such as "Forms!", stops here. A plain name like "StartDate" goes on.
    const QTableWidgetItem* name = StringGrid1->item(StringGrid1->currentRow(), ColName);
    if (!name || AccessFormName(name->text()).isEmpty())
        return;
    OleVariant access;
    ConnectToAccess(access);
}
