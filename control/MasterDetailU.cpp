#include "control/MasterDetailU.h"

#include "control/ActFieldsU.h"
#include "platform/ui/UiServices.h"
#include "platform/widgets/ListBox.h"

#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLayout>
#include <QListWidget>
#include <QPushButton>
#include <QScopedValueRollback>
#include <QShowEvent>
#include <QSignalBlocker>
#include <QVBoxLayout>

using namespace plat;

namespace {

const QString kArrow = QStringLiteral(" -> ");
const QString kOr = QStringLiteral("[OR]:");
const QString kAnd = QStringLiteral("[AND]:");
const QString kJoinEnd = QStringLiteral("]:");

// The catalogue entity that the left list offers in a view: groups, companies, else contacts.
int ViewEntity(int recordType) {
    switch (recordType) {
    case 3: return 3;
    case 8: return 5;
    default: return 0;
    }
}

// The pair line without a leading join prefix.
QString WithoutJoin(const QString& line) {
    const int end = static_cast<int>(line.indexOf(kJoinEnd));
    return line.startsWith('[') && end >= 0 ? line.mid(end + kJoinEnd.size()) : line;
}

// The row of the selected item; -1 when none is selected.
int SelectedRow(const QListWidget* list) {
    const QList<QListWidgetItem*> selected = list->selectedItems();
    return selected.isEmpty() ? -1 : list->row(selected.first());
}

// Selects a row (none for -1) as the program does: the list's click handler does not run.
void SelectRow(QListWidget* list, int row) {
    const QSignalBlocker quiet(list);
    if (row < 0) {
        list->clearSelection();
        list->setCurrentRow(-1);
    } else {
        list->setCurrentRow(row);
    }
}

// Adds the name in its sorted place (letter case ignored) unless the list holds it.
void AddName(TListBox* list, const QString& name) {
    if (list->IndexOf(name) >= 0)
        return;
    int row = 0;
    while (row < list->Count() && list->Strings(row).compare(name, Qt::CaseInsensitive) <= 0)
        ++row;
    list->insertItem(row, name);
}

QLabel* MakeLabel(QWidget* parent, const char* name, const QString& text, QWidget* buddy = nullptr) {
    auto* label = new QLabel(text, parent);
    label->setObjectName(QLatin1String(name));
    if (buddy)
        label->setBuddy(buddy);
    return label;
}

QPushButton* MakeButton(QWidget* parent, const char* name, const QString& text) {
    auto* button = new QPushButton(text, parent);
    button->setObjectName(QLatin1String(name));
    button->setAutoDefault(false);
    return button;
}

TListBox* MakeNameList(QWidget* parent, const char* name) {
    auto* list = new TListBox(parent);
    list->setObjectName(QLatin1String(name));
    list->setSelectionMode(QAbstractItemView::SingleSelection);
    return list;
}

}  // namespace

TMasterDetailDlg::TMasterDetailDlg(QWidget* parent)
    : QDialog(parent, Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowSystemMenuHint |
                          Qt::WindowCloseButtonHint | Qt::MSWindowsFixedSizeDialogHint),
      ListBox1(MakeNameList(this, "ListBox1")),
      ListBox2(MakeNameList(this, "ListBox2")),
      Listbox3(new QListWidget(this)),
      AddBtn(MakeButton(this, "AddBtn", QStringLiteral("Add"))),
      DeleteBtn(MakeButton(this, "DeleteBtn", QStringLiteral("&Delete"))),
      ClearBtn(MakeButton(this, "ClearBtn", QStringLiteral("&Clear"))),
      OKBtn(MakeButton(this, "OKBtn", QStringLiteral("OK"))),
      CancelBtn(MakeButton(this, "CancelBtn", QStringLiteral("Cancel"))) {
    setObjectName(QStringLiteral("MasterDetailDlg"));
    setWindowTitle(QStringLiteral("Field Link Designer"));
    Label1 = MakeLabel(this, "Label1", QStringLiteral("D&etail Fields"), ListBox1);
    Label2 = MakeLabel(this, "Label2", QStringLiteral("&Master Fields"), ListBox2);
    Label3 = MakeLabel(this, "Label3", QStringLiteral("&Joined Fields"), Listbox3);
    Label4 = MakeLabel(this, "Label4", QStringLiteral("Select the linked relationship between the master and detail Tables"));
    ActLbl = MakeLabel(this, "ActLbl", QStringLiteral("ACT!"));
    Accesslbl = MakeLabel(this, "Accesslbl", QStringLiteral("Access"));
    ActLbl->hide();
    Accesslbl->hide();
    Listbox3->setObjectName(QStringLiteral("Listbox3"));
    Listbox3->setSelectionMode(QAbstractItemView::SingleSelection);
    AddBtn->setToolTip(QStringLiteral("Map select fields"));
    AddBtn->setEnabled(false);
    DeleteBtn->setEnabled(false);
    OKBtn->setDefault(true);

    auto* lists = new QGridLayout;
    lists->addWidget(ActLbl, 0, 0);
    lists->addWidget(Accesslbl, 0, 1);
    lists->addWidget(Label1, 1, 0);
    lists->addWidget(Label2, 1, 1);
    lists->addWidget(ListBox1, 2, 0);
    lists->addWidget(ListBox2, 2, 1);
    lists->addWidget(AddBtn, 3, 0, 1, 2, Qt::AlignHCenter);
    auto* pairButtons = new QVBoxLayout;
    pairButtons->addWidget(DeleteBtn);
    pairButtons->addWidget(ClearBtn);
    pairButtons->addStretch();
    auto* pairs = new QHBoxLayout;
    pairs->addWidget(Listbox3, 1);
    pairs->addLayout(pairButtons);
    auto* closing = new QHBoxLayout;
    closing->addStretch();
    closing->addWidget(OKBtn);
    closing->addWidget(CancelBtn);
    auto* layout = new QVBoxLayout(this);
    layout->setSizeConstraint(QLayout::SetFixedSize);
    layout->addWidget(Label4);
    layout->addLayout(lists);
    layout->addWidget(Label3);
    layout->addLayout(pairs);
    layout->addLayout(closing);

    connect(ListBox1, &QListWidget::itemSelectionChanged, this, &TMasterDetailDlg::ListBox1Click);
    connect(ListBox2, &QListWidget::itemSelectionChanged, this, &TMasterDetailDlg::ListBox2Click);
    connect(Listbox3, &QListWidget::itemSelectionChanged, this, &TMasterDetailDlg::Listbox3Click);
    connect(Listbox3, &QListWidget::itemChanged, this, [this](QListWidgetItem* item) {
        if (!updating_)
            Listbox3ClickCheck(Listbox3->row(item));
    });
    connect(AddBtn, &QPushButton::clicked, this, &TMasterDetailDlg::AddBtnClick);
    connect(DeleteBtn, &QPushButton::clicked, this, &TMasterDetailDlg::DeleteBtnClick);
    connect(ClearBtn, &QPushButton::clicked, this, &TMasterDetailDlg::ClearBtnClick);
    connect(OKBtn, &QPushButton::clicked, this, &TMasterDetailDlg::OKBtnClick);
    connect(CancelBtn, &QPushButton::clicked, this, &TMasterDetailDlg::CancelBtnClick);
}

// The lists go after the dialog's own members: their last changes reach no handler.
TMasterDetailDlg::~TMasterDetailDlg() {
    for (QListWidget* list : {static_cast<QListWidget*>(ListBox1), static_cast<QListWidget*>(ListBox2), Listbox3})
        disconnect(list, nullptr, this, nullptr);
}

bool TMasterDetailDlg::EditLinks(const TStringList& left, const TStringList& right, TStringList& lines) {
    {
        const QSignalBlocker quiet1(ListBox1), quiet2(ListBox2), quiet3(Listbox3);
        ListBox1->Clear();
        ListBox2->Clear();
        Listbox3->clear();
        const int entity = ViewEntity(ViewRecordType);
        for (int i = 0; i < left.Count(); ++i) {
            const auto* field = dynamic_cast<const TActField*>(left.Objects(i));
            if (!field || field->Entity == entity)
                AddName(ListBox1, left[i]);
        }
        for (int i = 0; i < right.Count(); ++i)
            AddName(ListBox2, right[i]);
        for (int i = 0; i < lines.Count(); ++i)
            addPairLine(lines[i]);
    }
    ClearBtn->setEnabled(lines.Count() > 0);
    if (!PreselectBoth.isEmpty()) {
        SelectRow(ListBox1, ListBox1->IndexOf(PreselectBoth));
        SelectRow(ListBox2, ListBox2->IndexOf(PreselectBoth));
        enableAdd();
    }
    if (Ui().ShowModal(*this) != mrOk)
        return false;
    lines.Clear();
    for (int row = 0; row < Listbox3->count(); ++row)
        lines.Add(Listbox3->item(row)->text());
    return true;
}

void TMasterDetailDlg::showEvent(QShowEvent* event) {
    QDialog::showEvent(event);
    if (event->spontaneous() || PreselectRight.isEmpty())
        return;
    const int row = ListBox2->IndexOf(PreselectRight);
    if (row < 0)
        return;
    SelectRow(ListBox2, row);
    ListBox2Click();
}

void TMasterDetailDlg::done(int result) {
    PreselectRight.clear();
    QDialog::done(result);
}

void TMasterDetailDlg::ListBox1Click() {
    followSelection(ListBox1, ListBox2);
    enableAdd();
}

void TMasterDetailDlg::ListBox2Click() {
    followSelection(ListBox2, ListBox1);
    enableAdd();
}

void TMasterDetailDlg::Listbox3Click() { DeleteBtn->setEnabled(SelectedRow(Listbox3) >= 0); }

void TMasterDetailDlg::Listbox3ClickCheck(int index) {
    QListWidgetItem* item = Listbox3->item(index);
    if (!item)
        return;
    const QScopedValueRollback quiet(updating_, true);
    if (!AllowOr) {
        item->setCheckState(Qt::PartiallyChecked);
        return;
    }
    QString line = WithoutJoin(item->text());
    if (Listbox3->count() > 1 && index > 0)
        line.prepend(item->checkState() == Qt::Checked ? kOr : kAnd);
    item->setText(line);
}

void TMasterDetailDlg::AddBtnClick() {
    const int leftRow = SelectedRow(ListBox1), rightRow = SelectedRow(ListBox2);
    if (leftRow < 0 || rightRow < 0)
        return;
    const QString line = ListBox1->Strings(leftRow) + kArrow + ListBox2->Strings(rightRow);
    // A pair is there once, whatever its join.
    bool present = false;
    for (int row = 0; row < Listbox3->count() && !present; ++row)
        present = WithoutJoin(Listbox3->item(row)->text()).compare(line, Qt::CaseInsensitive) == 0;
    if (!present)
        addPairLine(line);
    AddBtn->setEnabled(false);
    ClearBtn->setEnabled(true);
    OKBtn->setEnabled(true);
}

void TMasterDetailDlg::DeleteBtnClick() {
    const int row = SelectedRow(Listbox3);
    if (row >= 0) {
        const QString pair = WithoutJoin(Listbox3->item(row)->text());
        {
            const QScopedValueRollback quiet(updating_, true);
            delete Listbox3->takeItem(row);
            SelectRow(Listbox3, -1);
        }
        const int arrow = static_cast<int>(pair.indexOf(kArrow));
        if (arrow >= 0) {
            AddName(ListBox1, pair.left(arrow));
            AddName(ListBox2, pair.mid(arrow + kArrow.size()));
        }
    }
    DeleteBtn->setEnabled(false);
    OKBtn->setEnabled(true);
}

void TMasterDetailDlg::ClearBtnClick() {
    while (Listbox3->count() > 0) {
        SelectRow(Listbox3, 0);
        DeleteBtnClick();
    }
    DeleteBtn->setEnabled(false);
    ClearBtn->setEnabled(false);
    OKBtn->setEnabled(true);
}

void TMasterDetailDlg::OKBtnClick() { SetModalResult(*this, mrOk); }

void TMasterDetailDlg::CancelBtnClick() { SetModalResult(*this, mrCancel); }

void TMasterDetailDlg::addPairLine(const QString& line) {
    auto* item = new QListWidgetItem(line);
    item->setFlags(Qt::ItemIsEnabled | Qt::ItemIsSelectable | Qt::ItemIsUserCheckable);
    item->setCheckState(line.contains(kOr) ? Qt::Checked : Qt::Unchecked);
    Listbox3->addItem(item);
}

void TMasterDetailDlg::followSelection(TListBox* clicked, TListBox* other) {
    const int row = SelectedRow(clicked);
    if (row >= 0 && SelectedRow(other) < 0)
        SelectRow(other, other->IndexOf(clicked->Strings(row)));
}

void TMasterDetailDlg::enableAdd() { AddBtn->setEnabled(SelectedRow(ListBox1) >= 0 && SelectedRow(ListBox2) >= 0); }
