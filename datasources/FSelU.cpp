/*
 * Builds the field chooser's form and moves items, each with its attached object, between the two
 * lists. Every move goes through AddItem, which keeps SrcList sorted ignoring letter case and
 * appends to DstList. Then selectAfterMove re-selects a row in the list the items left, and
 * UpdateButtons enables the move buttons according to which lists hold items. Next and Back close
 * the dialog with the OK and Retry results; Cancel also sets Cancelled.
 */
#include "datasources/FSelU.h"

#include "platform/classes/Classes.h"
#include "platform/core/Home.h"
#include "platform/files/Files.h"
#include "platform/ui/UiServices.h"

#include <QCheckBox>
#include <QComboBox>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QListWidget>
#include <QPushButton>
#include <QVBoxLayout>

using namespace plat;

namespace {

// Buttons never become default through focus, so Return reaches only the button marked default
// (Next).
QPushButton* Button(QWidget* parent, const char* name, const QString& text) {
    auto* button = new QPushButton(text, parent);
    button->setObjectName(QLatin1String(name));
    button->setAutoDefault(false);
    return button;
}

// Extended selection lets Shift and Ctrl pick several items for one ">" or "<" move.
QListWidget* List(QWidget* parent, const char* name) {
    auto* list = new QListWidget(parent);
    list->setObjectName(QLatin1String(name));
    list->setSelectionMode(QAbstractItemView::ExtendedSelection);
    return list;
}

}  // namespace

TFieldSelDlg::TFieldSelDlg(QWidget* parent) : QDialog(parent) {
    setObjectName(QStringLiteral("FieldSelDlg"));
    setWindowTitle(QStringLiteral("Select the ACT! fields to use for the new Access Table"));
    SrcLabel = new QLabel(QStringLiteral("ACT! Fields:"), this);
    SrcLabel->setObjectName(QStringLiteral("SrcLabel"));
    SrcList = List(this, "SrcList");
    DstLabel = new QLabel(QStringLiteral("MS Access fields:"), this);
    DstLabel->setObjectName(QStringLiteral("DstLabel"));
    DstList = List(this, "DstList");
    IncludeBtn = Button(this, "IncludeBtn", QStringLiteral(">"));
    IncAllBtn = Button(this, "IncAllBtn", QStringLiteral(">>"));
    ExcludeBtn = Button(this, "ExcludeBtn", QStringLiteral("<"));
    ExAllBtn = Button(this, "ExAllBtn", QStringLiteral("<<"));
    // The right list is empty when built, so "<" and "<<" start disabled; ">" and ">>" stay
    // enabled until UpdateButtons runs after the first move or click.
    ExcludeBtn->setEnabled(false);
    ExAllBtn->setEnabled(false);
    Label1 = new QLabel(QStringLiteral("Phone Format:"), this);
    Label1->setObjectName(QStringLiteral("Label1"));
    PhoneFormatList = new QComboBox(this);
    PhoneFormatList->setObjectName(QStringLiteral("PhoneFormatList"));
    // Editable, so the caller may read back a format typed in that is none of the three offered.
    PhoneFormatList->setEditable(true);
    PhoneFormatList->addItems({QStringLiteral("TAPI Canonical"), QStringLiteral("ACT! Format 1"), QStringLiteral("ACT! Format 2")});
    AlwaysUseChk = new QCheckBox(QStringLiteral("Always use these settings"), this);
    AlwaysUseChk->setObjectName(QStringLiteral("AlwaysUseChk"));
    AlwaysUseChk->hide();
    OKBtn = Button(this, "OKBtn", QStringLiteral("Next"));
    OKBtn->setToolTip(QStringLiteral("Proceed"));
    // Next is the default button: Return closes the dialog with the OK result.
    OKBtn->setDefault(true);
    BackBtn = Button(this, "BackBtn", QStringLiteral("Back"));
    BackBtn->setToolTip(QStringLiteral("Return to previous field list"));
    CancelBtn = Button(this, "CancelBtn", QStringLiteral("Cancel"));
    HelpBtn = Button(this, "HelpBtn", QStringLiteral("Help"));

    auto* moves = new QVBoxLayout;
    moves->addStretch();
    for (QPushButton* button : {IncludeBtn, IncAllBtn, ExcludeBtn, ExAllBtn})
        moves->addWidget(button);
    moves->addStretch();
    auto* lists = new QGridLayout;
    lists->addWidget(SrcLabel, 0, 0);
    lists->addWidget(DstLabel, 0, 2);
    lists->addWidget(SrcList, 1, 0);
    lists->addLayout(moves, 1, 1);
    lists->addWidget(DstList, 1, 2);
    auto* phone = new QHBoxLayout;
    phone->addWidget(Label1);
    phone->addWidget(PhoneFormatList);
    phone->addStretch();
    phone->addWidget(AlwaysUseChk);
    auto* buttons = new QHBoxLayout;
    buttons->addStretch();
    for (QPushButton* button : {BackBtn, OKBtn, CancelBtn, HelpBtn})
        buttons->addWidget(button);
    auto* layout = new QVBoxLayout(this);
    layout->addLayout(lists);
    layout->addLayout(phone);
    layout->addLayout(buttons);

    connect(IncludeBtn, &QPushButton::clicked, this, [this] { IncludeBtnClick(); });
    connect(IncAllBtn, &QPushButton::clicked, this, [this] { IncAllBtnClick(); });
    connect(ExcludeBtn, &QPushButton::clicked, this, [this] { ExcludeBtnClick(); });
    connect(ExAllBtn, &QPushButton::clicked, this, [this] { ExcAllBtnClick(); });
    connect(SrcList, &QListWidget::itemClicked, this, [this] { SrcListClick(); });
    connect(DstList, &QListWidget::itemClicked, this, [this] { DstListClick(); });
    // Next and Back only set the modal result and leave Cancelled false; Back's Retry result lets
    // the caller return to its previous step.
    connect(OKBtn, &QPushButton::clicked, this, [this] { SetModalResult(*this, mrOk); });
    connect(BackBtn, &QPushButton::clicked, this, [this] { SetModalResult(*this, mrRetry); });
    connect(CancelBtn, &QPushButton::clicked, this, [this] { CancelBtnClick(); });
    connect(HelpBtn, &QPushButton::clicked, this, [this] { HelpBtnClick(); });
}

void TFieldSelDlg::AddItem(QListWidget* list, const QString& name, TObject* object) {
    // Any list other than the one named "SrcList" gets the new item appended, keeping the user's
    // order.
    int row = list->count();
    if (list->objectName() == QLatin1String("SrcList")) {
        row = 0;
        // Walks past every name that sorts before or equal to the new one, so a duplicate goes
        // after its twins; e.g. adding "company" to {"City", "Phone"} stops at row 1.
        while (row < list->count() && list->item(row)->text().compare(name, Qt::CaseInsensitive) <= 0)
            ++row;
    }
    auto* item = new QListWidgetItem(name);
    // The object pointer is kept as a number in the item's user data; deleting the item leaves the
    // object alone.
    item->setData(Qt::UserRole, QVariant::fromValue(reinterpret_cast<quintptr>(object)));
    list->insertItem(row, item);
}

TObject* TFieldSelDlg::ItemObject(const QListWidget* list, int index) {
    const QListWidgetItem* item = list->item(index);
    // Null for a row outside the list, or when the item was added without an object.
    return item ? reinterpret_cast<TObject*>(item->data(Qt::UserRole).value<quintptr>()) : nullptr;
}

QStringList TFieldSelDlg::Names(const QListWidget* list) {
    QStringList names;
    for (int i = 0; i < list->count(); ++i)
        names << list->item(i)->text();
    return names;
}

void TFieldSelDlg::moveSelected(QListWidget* from, QListWidget* to) {
    // The first selected row is noted before removal, so the selection can return to that place
    // afterwards.
    int first = -1;
    for (int i = 0; i < from->count() && first < 0; ++i)
        if (from->item(i)->isSelected())
            first = i;
    // Walks from the end so that taking an item out does not shift rows not yet visited; items
    // appended to DstList therefore arrive reversed, e.g. selected "A" then "B" end up as "B",
    // "A".
    for (int i = from->count() - 1; i >= 0; --i) {
        if (!from->item(i)->isSelected())
            continue;
        AddItem(to, from->item(i)->text(), ItemObject(from, i));
        delete from->takeItem(i);
    }
    selectAfterMove(from, first);
}

void TFieldSelDlg::moveAll(QListWidget* from, QListWidget* to) {
    // Walks forward, so DstList gets the items in the source's order; SrcList sorts them anyway.
    for (int i = 0; i < from->count(); ++i)
        AddItem(to, from->item(i)->text(), ItemObject(from, i));
    from->clear();
    selectAfterMove(from, 0);
}

void TFieldSelDlg::selectAfterMove(QListWidget* list, int index) {
    // The index is clamped into the list: 5 in a three-item list selects row 2, and an emptied
    // list (count 0 gives -1) selects nothing.
    list->setFocus();
    list->clearSelection();
    if (index < 0)
        index = 0;
    if (index > list->count() - 1)
        index = list->count() - 1;
    if (index >= 0) {
        list->setCurrentRow(index);
        list->item(index)->setSelected(true);
    }
    // Runs after every move, so emptying a list disables the buttons that would move from it.
    UpdateButtons();
}

void TFieldSelDlg::UpdateButtons() {
    IncludeBtn->setEnabled(SrcList->count() > 0);
    IncAllBtn->setEnabled(SrcList->count() > 0);
    ExcludeBtn->setEnabled(DstList->count() > 0);
    ExAllBtn->setEnabled(DstList->count() > 0);
}

void TFieldSelDlg::IncludeBtnClick() { moveSelected(SrcList, DstList); }
void TFieldSelDlg::IncAllBtnClick() { moveAll(SrcList, DstList); }
void TFieldSelDlg::ExcludeBtnClick() { moveSelected(DstList, SrcList); }
void TFieldSelDlg::ExcAllBtnClick() { moveAll(DstList, SrcList); }
void TFieldSelDlg::SrcListClick() { UpdateButtons(); }
void TFieldSelDlg::DstListClick() { UpdateButtons(); }

void TFieldSelDlg::CancelBtnClick() {
    // Cancelled lets the caller tell this button apart from Back and Next once the dialog has
    // returned.
    Cancelled = true;
    SetModalResult(*this, mrCancel);
}

void TFieldSelDlg::HelpBtnClick() {
    // Without HelpFolder the page path is relative: "help", the path delimiter, then the page
    // name.
    const QString folder = HelpFolder.isEmpty() ? QString() : IncludeTrailingPathDelimiter(HelpFolder);
    Ui().ShellOpen(folder + QStringLiteral("help") + PathDelim + QStringLiteral("brindleoperation.htm"));
}
