/*
 * A four-page modal wizard that pairs fields of an ACT! entity with fields of an Access table,
 * sets the transfer direction and options, and summarises them before it finishes. Execute fills
 * three lists from the caller: ACT! fields, table fields and mapped pairs. It then shows the
 * dialog modally and hands the mapped lines back. Pages change only through Next and Back, and
 * PageControl1Change re-derives the buttons, the enabled options and the summary for whichever
 * page becomes current. Mapping a pair takes both names out of their source lists, and deleting it
 * puts them back sorted. Every handler is wrapped by Guarded, so a std::exception is traced
 * instead of leaving the slot.
 */
#include "exchange/UpdateWizU.h"

#include "control/ActFieldsU.h"
#include "control/HelpPage.h"
#include "control/HelperU.h"
#include "datasources/TableFieldsDlg.h"
#include "exchange/MapLines.h"
#include "platform/files/Files.h"
#include "platform/inifiles/IniFiles.h"
#include "platform/messages/Messages.h"
#include "platform/scheduler/ScheduledEvents.h"
#include "platform/ui/UiServices.h"
#include "platform/widgets/RadioGroup.h"

#include <QCheckBox>
#include <QCloseEvent>
#include <QComboBox>
#include <QDialogButtonBox>
#include <QGridLayout>
#include <QGroupBox>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QImage>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QMenu>
#include <QPixmap>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QTabBar>
#include <QTabWidget>
#include <QTimer>
#include <QToolButton>
#include <QVBoxLayout>

using namespace plat;

namespace {

// Caption of each message box this dialog raises.
const QString kVantor = QStringLiteral("Vantor");
const QString kFieldSelectionLabel = QStringLiteral("Select fields to use for Notes/History entry:");
// Warning icon on a box kept topmost and brought to the foreground; used for the profile-name and
// Sales warnings.
constexpr unsigned kWarning = MB_ICONWARNING | MB_TOPMOST | MB_SETFOREGROUND;

// Returns the same pointer after naming it, so a widget can be created, named and stored in one
// expression.
template <class T>
T* Named(T* widget, const char* name) {
    widget->setObjectName(QLatin1String(name));
    return widget;
}

QPushButton* Button(QWidget* parent, const char* name, const QString& caption, const QString& hint = {}) {
    auto* button = Named(new QPushButton(caption, parent), name);
    // With auto-default off, a focused button does not take over Enter; only OKBtn, made default
    // below, answers it.
    button->setAutoDefault(false);
    button->setToolTip(hint);
    return button;
}

QLabel* Label(QWidget* parent, const char* name, const QString& caption, QWidget* buddy = nullptr) {
    auto* label = Named(new QLabel(caption, parent), name);
    // A buddy lets the label's mnemonic move focus to the widget it names.
    if (buddy)
        label->setBuddy(buddy);
    return label;
}

// Hidden by the wizard itself (the page it is on may be hidden).
bool Shown(const QWidget* w) { return !w->isHidden(); }

// The item selected in a single-choice list; -1 when none is.
int Selected(const QListWidget* list) {
    const QListWidgetItem* item = list->currentItem();
    // currentItem can still be set after clearSelection, so an item counts only when it is also
    // selected.
    return item && item->isSelected() ? list->row(item) : -1;
}

int IndexOf(const QListWidget* list, const QString& text) {
    // Linear scan ignoring case; returns the first matching row.
    for (int i = 0; i < list->count(); ++i)
        if (list->item(i)->text().compare(text, Qt::CaseInsensitive) == 0)
            return i;
    return -1;
}

// A sorted list keeps its items in the order of their texts, ignoring case.
void AddSorted(QListWidget* list, const QString& text) {
    // Starts at count so the text is appended when no item sorts after it. Items "Address",
    // "Phone" plus "city": "Phone" is the first to compare greater, so at is 1. An equal text goes
    // after the items already equal to it.
    int at = list->count();
    for (int i = 0; i < list->count(); ++i) {
        if (list->item(i)->text().compare(text, Qt::CaseInsensitive) > 0) {
            at = i;
            break;
        }
    }
    list->insertItem(at, text);
}

// Two table fields may differ in case alone: the item of exactly that text goes, else the first
// equal to it ignoring case.
void Remove(QListWidget* list, const QString& text) {
    const QList<QListWidgetItem*> exact = list->findItems(text, Qt::MatchExactly | Qt::MatchCaseSensitive);
    const int index = exact.isEmpty() ? IndexOf(list, text) : list->row(exact.first());
    // No item matched in either way, so nothing is removed.
    if (index >= 0)
        delete list->takeItem(index);
}

bool Listed(const QListWidget* list, const QString& text) {
    // Exact, case-sensitive test, unlike IndexOf: a field differing only in case counts as not
    // listed.
    return !list->findItems(text, Qt::MatchExactly | Qt::MatchCaseSensitive).isEmpty();
}

QStringList Lines(const QListWidget* list) {
    // Texts in display order, e.g. the mapped lines for the summary and for mapLines_.
    QStringList lines;
    for (int i = 0; i < list->count(); ++i)
        lines << list->item(i)->text();
    return lines;
}

// The summary's line on the records a side's group chooses; `none` when the group is hidden.
QString AffectedText(const TRadioGroup* group, std::initializer_list<const char*> items, const char* none) {
    if (!Shown(group))
        return QLatin1String(none);
    const int index = group->ItemIndex();
    // An index outside the item list, such as -1 when nothing is chosen, gives an empty line.
    return index >= 0 && index < static_cast<int>(items.size()) ? QLatin1String(items.begin()[index]) : QString();
}

// The fields an activity map offers.
const QStringList kActivityFieldNames = {"Scheduled By", "Scheduled For", "Regarding", "Details",
                                         "Date",         "Time",          "End Date"};

}  // namespace

// Builds the four pages, lays them out and connects every handler; messages_ is the window that
// UM_OK is posted to in unattended runs.
TUpdateWizDlg::TUpdateWizDlg(QWidget* owner) : QDialog(owner), messages_(std::make_unique<TMessageWindow>()) {
    setObjectName(QStringLiteral("UpdateWizDlg"));
    setWindowTitle(QStringLiteral("Data Exchange Wizard"));
    // All run flags start false except SalesAvailable, which starts true and makes the Sales
    // entity selectable.
    Unattended = Closed = FinishRequested = CountdownActive = EventAdded = NoRunNow = LoadRequested = false;
    SalesAvailable = true;

    // Page order matters: PageControl1Change and OKBtnClick treat the last index as the Summary
    // and Finish page.
    PageControl1 = Named(new QTabWidget(this), "PageControl1");
    PageControl1->tabBar()->hide();  // the pages are reached only with Next and Back
    PageControl1->setDocumentMode(true);
    Direction = Named(new QWidget, "Direction");
    MappedFields = Named(new QWidget, "MappedFields");
    Config = Named(new QWidget, "Config");
    Summary = Named(new QWidget, "Summary");
    PageControl1->addTab(Direction, QStringLiteral("Direction"));
    PageControl1->addTab(MappedFields, QStringLiteral("Mapped Fields"));
    PageControl1->addTab(Config, QStringLiteral("Config"));
    PageControl1->addTab(Summary, QStringLiteral("Summary"));

    // ---- Direction
    ProfileList = Named(new QComboBox(Direction), "ProfileList");
    // Editable with NoInsert, so a typed name is not added as an item; finish rebuilds the items
    // itself.
    ProfileList->setEditable(true);
    ProfileList->setInsertPolicy(QComboBox::NoInsert);
    ProfileList->setMinimumContentsLength(24);
    PopupMenu1 = Named(new QMenu(this), "PopupMenu1");
    QAction* delete1 = PopupMenu1->addAction(QStringLiteral("Delete"));
    delete1->setObjectName(QStringLiteral("Delete1"));
    // The editable combo's line edit receives right clicks over the text, so the menu is hooked on
    // both widgets.
    for (QWidget* w : {static_cast<QWidget*>(ProfileList), static_cast<QWidget*>(ProfileList->lineEdit())}) {
        w->setContextMenuPolicy(Qt::CustomContextMenu);
        connect(w, &QWidget::customContextMenuRequested, this,
                [this, w](const QPoint& at) { PopupMenu1->popup(w->mapToGlobal(at)); });
    }
    LoadBtn = Button(Direction, "LoadBtn", QStringLiteral("Load"));
    LoadBtn->setEnabled(false);
    ACTTables = Named(new QComboBox(Direction), "ACTTables");
    ACTTables->addItems({QStringLiteral("Contacts"), QStringLiteral("Activities"), QStringLiteral("Sales"),
                         QStringLiteral("Notes/History")});
    ACTTables->setCurrentIndex(0);
    AccessTables = Named(new QComboBox(Direction), "AccessTables");
    AccessTables->setEditable(true);
    AccessTables->setEnabled(false);
    RightBtn = Named(new QToolButton(Direction), "RightBtn");
    RightBtn->setArrowType(Qt::RightArrow);
    RightBtn->setToolTip(QStringLiteral("ACT! record updates Access record"));
    LeftBtn = Named(new QToolButton(Direction), "LeftBtn");
    LeftBtn->setArrowType(Qt::LeftArrow);
    LeftBtn->setToolTip(QStringLiteral("Access record updates ACT! record"));
    // Both arrows start hidden. The one shown is the direction: LeftBtn shown means table to ACT!,
    // RightBtn shown means ACT! to table.
    for (QToolButton* arrow : {RightBtn, LeftBtn}) {
        arrow->setIconSize(QSize(24, 24));
        arrow->hide();
    }
    ImportSupChk = Named(new QCheckBox(QStringLiteral("Import into supplemental Table"), Direction), "ImportSupChk");
    ImportSupChk->setToolTip(QStringLiteral("Imports Access data into the Notes table for this view"));
    SupGrp = Named(new QGroupBox(Direction), "SupGrp");
    NotesRad = Named(new QRadioButton(QStringLiteral("Notes"), SupGrp), "NotesRad");
    ActivitiesRad = Named(new QRadioButton(QStringLiteral("Activities"), SupGrp), "ActivitiesRad");
    OpportunitiesRad = Named(new QRadioButton(QStringLiteral("Opportunities"), SupGrp), "OpportunitiesRad");
    HistoryRad = Named(new QRadioButton(QStringLiteral("History"), SupGrp), "HistoryRad");
    auto* supLayout = new QGridLayout(SupGrp);
    supLayout->addWidget(NotesRad, 0, 0);
    supLayout->addWidget(ActivitiesRad, 0, 1);
    supLayout->addWidget(OpportunitiesRad, 1, 0);
    supLayout->addWidget(HistoryRad, 1, 1);
    // The run sets each of the four from its own setting, so they are made exclusive by hand.
    for (QRadioButton* r : {NotesRad, ActivitiesRad, OpportunitiesRad, HistoryRad}) {
        r->setAutoExclusive(false);
        r->setEnabled(false);
        // Checks only the clicked kind, then lets NotesRadClick reload the ACT! field list for it.
        connect(r, &QRadioButton::clicked, this, Guarded("NotesRadClick", [this, r] {
                    for (QRadioButton* other : {NotesRad, ActivitiesRad, OpportunitiesRad, HistoryRad})
                        other->setChecked(other == r);
                    NotesRadClick();
                }));
    }
    // Notes is the default kind when the supplemental import is switched on.
    NotesRad->setChecked(true);
    auto* actionBox = new QWidget(Direction);
    UpdateLinkRad = Named(new QRadioButton(QStringLiteral("Update linked records"), actionBox), "UpdateLinkRad");
    ImportNewRad = Named(new QRadioButton(QStringLiteral("Import records as \"new\""), actionBox), "ImportNewRad");
    UpdateLinkRad->setChecked(true);
    CreateNewChk = Named(new QCheckBox(QStringLiteral("Create new record if no match found"), actionBox), "CreateNewChk");
    auto* actionLayout = new QVBoxLayout(actionBox);
    actionLayout->setContentsMargins(0, 0, 0, 0);
    actionLayout->addWidget(UpdateLinkRad);
    actionLayout->addWidget(ImportNewRad);
    actionLayout->addWidget(CreateNewChk);
    const QStringList affected = {QStringLiteral("All records"), QStringLiteral("Current lookup"),
                                  QStringLiteral("Current Record")};
    // Both groups share the three item texts; AffectedText turns their index 0 to 2 into summary
    // lines.
    ACTGrp = Named(new TRadioGroup(QStringLiteral("ACT Records affected"), affected, Direction), "ACTGrp");
    AccessGrp = Named(new TRadioGroup(QStringLiteral("Access Records affected"), affected, Direction), "AccessGrp");
    ACTGrp->SetItemIndex(0);
    AccessGrp->SetItemIndex(0);
    Image1 = Named(new QLabel(Direction), "Image1");
    Image1->setAlignment(Qt::AlignCenter);
    Image1->setMinimumSize(200, 64);

    auto* profileRow = new QHBoxLayout;
    profileRow->addWidget(Label(Direction, "ProfileLbl", QStringLiteral("Saved Profiles:"), ProfileList));
    profileRow->addWidget(ProfileList, 1);
    profileRow->addWidget(LoadBtn);
    auto* tablesRow = new QHBoxLayout;
    tablesRow->addWidget(ACTTables, 1);
    tablesRow->addWidget(RightBtn);
    tablesRow->addWidget(LeftBtn);
    tablesRow->addWidget(AccessTables, 1);
    auto* optionsRow = new QHBoxLayout;
    optionsRow->addWidget(actionBox, 1);
    auto* supBox = new QVBoxLayout;
    supBox->addWidget(ImportSupChk);
    supBox->addWidget(SupGrp);
    optionsRow->addLayout(supBox, 1);
    auto* groupsRow = new QHBoxLayout;
    groupsRow->addWidget(ACTGrp, 1);
    groupsRow->addWidget(AccessGrp, 1);
    auto* directionLayout = new QVBoxLayout(Direction);
    directionLayout->addLayout(profileRow);
    directionLayout->addLayout(tablesRow);
    directionLayout->addWidget(Image1, 1);
    directionLayout->addLayout(optionsRow);
    directionLayout->addLayout(groupsRow);

    // ---- MappedFields
    ListBox1 = Named(new QListWidget(MappedFields), "ListBox1");
    ListBox2 = Named(new QListWidget(MappedFields), "ListBox2");
    ListBox3 = Named(new QListWidget(MappedFields), "ListBox3");
    AddBtn = Button(MappedFields, "AddBtn", QStringLiteral("Add"), QStringLiteral("Map select fields"));
    // Enabled by the list click handlers only when one item is selected in each source list.
    AddBtn->setEnabled(false);
    CommonBtn = Button(MappedFields, "CommonBtn", QStringLiteral("All Common"), QStringLiteral("Map all common fields"));
    CreateFieldBtn = Button(MappedFields, "CreateFieldBtn", QStringLiteral("Create Field"),
                            QStringLiteral("Creates the corresponding field if it does not exist"));
    // Enabled only when exactly one of the two source lists has a selection.
    CreateFieldBtn->setEnabled(false);
    DeleteBtn = Button(MappedFields, "DeleteBtn", QStringLiteral("&Delete"));
    ClearBtn = Button(MappedFields, "ClearBtn", QStringLiteral("&Clear"));
    SumNumChk = Named(new QCheckBox(QStringLiteral("Sum numeric fields"), MappedFields), "SumNumChk");
    SumNumChk->setChecked(true);
    auto* fieldsGrid = new QGridLayout(MappedFields);
    fieldsGrid->addWidget(Label(MappedFields, "ACTLbl", QStringLiteral("ACT!"), ListBox1), 0, 0);
    fieldsGrid->addWidget(Label(MappedFields, "AccessLbl", QStringLiteral("Access"), ListBox2), 0, 1);
    fieldsGrid->addWidget(Label(MappedFields, "MappedLbl", QStringLiteral("&Mapped Fields"), ListBox3), 0, 3);
    fieldsGrid->addWidget(ListBox1, 1, 0);
    fieldsGrid->addWidget(ListBox2, 1, 1);
    auto* mapButtons = new QVBoxLayout;
    mapButtons->addWidget(AddBtn);
    mapButtons->addWidget(CommonBtn);
    mapButtons->addWidget(CreateFieldBtn);
    mapButtons->addStretch();
    fieldsGrid->addLayout(mapButtons, 1, 2);
    fieldsGrid->addWidget(ListBox3, 1, 3);
    auto* pairButtons = new QHBoxLayout;
    pairButtons->addWidget(SumNumChk);
    pairButtons->addStretch();
    pairButtons->addWidget(DeleteBtn);
    pairButtons->addWidget(ClearBtn);
    fieldsGrid->addLayout(pairButtons, 2, 0, 1, 4);
    fieldsGrid->setColumnStretch(0, 2);
    fieldsGrid->setColumnStretch(1, 2);
    fieldsGrid->setColumnStretch(3, 3);

    // ---- Config
    CountryCodes = Named(new QComboBox(Config), "CountryCodes");
    CountryCodes->setEditable(true);
    CountryCodes->setToolTip(QStringLiteral("Country code to use if none specified"));
    CountryCodesLbl = Label(Config, "CountryCodesLbl", QStringLiteral("Country Code:"), CountryCodes);
    PhoneFormatList = Named(new QComboBox(Config), "PhoneFormatList");
    PhoneFormatList->addItems({QStringLiteral("TAPI Canonical"), QStringLiteral("ACT! Format 1"),
                               QStringLiteral("ACT! Format 2")});
    AutoUpdateChk = Named(new QCheckBox(QStringLiteral("Automatically update mapped fields when record is saved"), Config),
                          "AutoUpdateChk");
    TranslateIDChk = Named(new QCheckBox(QStringLiteral("Translate Unique IDs"), Config), "TranslateIDChk");
    TranslateIDChk->setToolTip(
        QStringLiteral("Obtain the textual representation of ACT fields that contain special Unique ID data"));
    TranslateModeGrp = Named(new TRadioGroup(QStringLiteral("Convert Contact's ID to:"),
                                             {QStringLiteral("Contact's name"), QStringLiteral("Numerical Code")}, Config, 2),
                             "TranslateModeGrp");
    TranslateModeGrp->SetItemIndex(0);
    // TranslateIDChkClick enables it while TranslateIDChk is checked.
    TranslateModeGrp->setEnabled(false);
    UpdateNotesChk = Named(new QCheckBox(QStringLiteral("Make Notes entry from  selected fields"), Config), "UpdateNotesChk");
    SelectNoteFields = Button(Config, "SelectNoteFields", QStringLiteral("Select Fields for Notes"),
                              QStringLiteral("Select one or more Access fields to use to make a Notes/History entry for each contact"));
    SelectNoteFields->setEnabled(false);
    MapGroupChk = Named(new QCheckBox(QStringLiteral("Selected field represents Group to associate with"), Config), "MapGroupChk");
    MapGroupBtn = Button(Config, "MapGroupBtn", QStringLiteral("Select Field for \"Group\""),
                         QStringLiteral("The data in this field contains the Group Name"));
    MapGroupBtn->setEnabled(false);
    CreateNewGroupChk = Named(new QCheckBox(QStringLiteral("Create new Group if it doesn't exist"), Config), "CreateNewGroupChk");
    CreateNewGroupChk->setEnabled(false);
    UpdateFirstOnlyChk = Named(new QCheckBox(QStringLiteral("Update first matching record ONLY"), Config), "UpdateFirstOnlyChk");
    // Checked by default; unchecking it on the Config page asks for confirmation first.
    UpdateFirstOnlyChk->setChecked(true);
    DataExchangeChk = Named(new QCheckBox(QStringLiteral("Display results of Data Exchange"), Config), "DataExchangeChk");
    AddCompanyChk = Named(new QCheckBox(
                              QStringLiteral("Always create Contact's Company record if it doesn't exist in Company Table"), Config),
                          "AddCompanyChk");
    auto* configGrid = new QGridLayout(Config);
    // Running row index, advanced after each full row of the grid.
    int row = 0;
    configGrid->addWidget(Label(Config, "SettingsLbl", QStringLiteral("Data Exchange settings:")), row++, 0, 1, 2);
    auto* codes = new QHBoxLayout;
    codes->addWidget(CountryCodesLbl);
    codes->addWidget(CountryCodes);
    codes->addSpacing(16);
    codes->addWidget(Label(Config, "PhoneFormatLbl", QStringLiteral("Phone Format:"), PhoneFormatList));
    codes->addWidget(PhoneFormatList);
    codes->addStretch();
    configGrid->addLayout(codes, row++, 0, 1, 2);
    configGrid->addWidget(TranslateIDChk, row, 0);
    configGrid->addWidget(TranslateModeGrp, row++, 1);
    configGrid->addWidget(UpdateNotesChk, row, 0);
    configGrid->addWidget(SelectNoteFields, row++, 1, Qt::AlignLeft);
    configGrid->addWidget(MapGroupChk, row, 0);
    configGrid->addWidget(MapGroupBtn, row++, 1, Qt::AlignLeft);
    configGrid->addWidget(CreateNewGroupChk, row++, 0, 1, 2);
    configGrid->addWidget(UpdateFirstOnlyChk, row++, 0, 1, 2);
    configGrid->addWidget(DataExchangeChk, row++, 0, 1, 2);
    configGrid->addWidget(AddCompanyChk, row++, 0, 1, 2);
    configGrid->addWidget(AutoUpdateChk, row++, 0, 1, 2);
    configGrid->setRowStretch(row, 1);

    // ---- Summary
    Memo1 = Named(new QPlainTextEdit(Summary), "Memo1");
    Memo1->setReadOnly(true);
    EventList = Named(new QListWidget(Summary), "EventList");
    ScheduleBtn = Button(Summary, "ScheduleBtn", QStringLiteral("Schedule..."),
                         QStringLiteral("Schedule time for Data Exchange to occur"));
    ScheduleBtn->setEnabled(false);
    DeleteEventBtn = Button(Summary, "DeleteEventBtn", QStringLiteral("-"), QStringLiteral("Delete selected event"));
    DeleteEventBtn->setEnabled(false);
    CountDownLbl = Named(new QLabel(QStringLiteral("Select Event will occur in "), Summary), "CountDownLbl");
    CountDownLbl->hide();
    QFont countdown = CountDownLbl->font();
    countdown.setBold(true);
    CountDownLbl->setFont(countdown);
    Timer1 = Named(new QTimer(this), "Timer1");
    // Half-second ticks; the timer is stopped on Back, on Cancel and once the modal loop of
    // Execute returns.
    Timer1->setInterval(500);
    auto* summaryLayout = new QVBoxLayout(Summary);
    summaryLayout->addWidget(Label(Summary, "ReviewLbl", QStringLiteral("Please review the actions you have selected:"), Memo1));
    summaryLayout->addWidget(Memo1, 3);
    summaryLayout->addWidget(Label(Summary, "EventsLbl", QStringLiteral("Pending Data Exchange Events:"), EventList));
    auto* eventsRow = new QHBoxLayout;
    eventsRow->addWidget(EventList, 1);
    auto* eventButtons = new QVBoxLayout;
    eventButtons->addWidget(ScheduleBtn);
    eventButtons->addWidget(DeleteEventBtn);
    eventButtons->addStretch();
    eventsRow->addLayout(eventButtons);
    summaryLayout->addLayout(eventsRow, 2);
    summaryLayout->addWidget(CountDownLbl);

    // ---- the button panel
    BackBtn = Button(this, "BackBtn", QStringLiteral("Back"), QStringLiteral("Return to previous field list"));
    BackBtn->setEnabled(false);
    OKBtn = Button(this, "OKBtn", QStringLiteral("Next"), QStringLiteral("Proceed"));
    // Default button, so Enter advances a page or finishes.
    OKBtn->setDefault(true);
    CancelBtn = Button(this, "CancelBtn", QStringLiteral("Cancel"));
    HelpBtn = Button(this, "HelpBtn", QStringLiteral("Help"));
    ApplyBtn = Button(this, "ApplyBtn", QStringLiteral("Apply"), QStringLiteral("Return to previous field list"));
    auto* panel = new QHBoxLayout;
    panel->addWidget(HelpBtn);
    panel->addStretch();
    panel->addWidget(ApplyBtn);
    panel->addWidget(BackBtn);
    panel->addWidget(OKBtn);
    panel->addWidget(CancelBtn);
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(PageControl1, 1);
    layout->addLayout(panel);
    resize(640, 500);

    // ---- handlers
    connect(PageControl1, &QTabWidget::currentChanged, this, Guarded("PageControl1Change", [this] { PageControl1Change(); }));
    // Both radio buttons and the checkbox refresh the picture, CreateNewChk's state and the two
    // record groups.
    connect(UpdateLinkRad, &QRadioButton::clicked, this, Guarded("UpdateLinkRadClick", [this] { UpdateLinkRadClick(); }));
    connect(ImportNewRad, &QRadioButton::clicked, this, Guarded("UpdateLinkRadClick", [this] { UpdateLinkRadClick(); }));
    connect(CreateNewChk, &QCheckBox::toggled, this, Guarded("UpdateLinkRadClick", [this] { UpdateLinkRadClick(); }));
    // activated is emitted for user choices only, so the reset to Contacts inside ACTTablesChange
    // does not re-enter it.
    connect(ACTTables, &QComboBox::activated, this, Guarded("ACTTablesChange", [this] { ACTTablesChange(); }));
    connect(ImportSupChk, &QCheckBox::clicked, this, Guarded("ImportSupChkClick", [this] { ImportSupChkClick(); }));
    connect(ListBox1, &QListWidget::itemClicked, this, Guarded("ListBox1Click", [this] { ListBox1Click(); }));
    connect(ListBox2, &QListWidget::itemClicked, this, Guarded("ListBox2Click", [this] { ListBox2Click(); }));
    connect(ListBox3, &QListWidget::itemClicked, this, Guarded("ListBox3Click", [this] { ListBox3Click(); }));
    connect(AddBtn, &QPushButton::clicked, this, Guarded("AddBtnClick", [this] { AddBtnClick(); }));
    connect(CommonBtn, &QPushButton::clicked, this, Guarded("CommonBtnClick", [this] { CommonBtnClick(); }));
    connect(CreateFieldBtn, &QPushButton::clicked, this, Guarded("CreateFieldBtnClick", [this] { CreateFieldBtnClick(); }));
    connect(DeleteBtn, &QPushButton::clicked, this, Guarded("DeleteBtnClick", [this] { DeleteBtnClick(); }));
    connect(ClearBtn, &QPushButton::clicked, this, Guarded("ClearBtnClick", [this] { ClearBtnClick(); }));
    connect(LeftBtn, &QToolButton::clicked, this, Guarded("LeftBtnClick", [this] { LeftBtnClick(); }));
    connect(RightBtn, &QToolButton::clicked, this, Guarded("RightBtnClick", [this] { RightBtnClick(); }));
    // toggled also fires on programmatic changes; the re-check done by UpdateFirstOnlyChkClick
    // re-enters it, but it returns at once because the box is checked.
    connect(UpdateFirstOnlyChk, &QCheckBox::toggled, this,
            Guarded("UpdateFirstOnlyChkClick", [this] { UpdateFirstOnlyChkClick(); }));
    connect(TranslateIDChk, &QCheckBox::toggled, this, Guarded("TranslateIDChkClick", [this] { TranslateIDChkClick(); }));
    // These handlers return while the dialog is hidden, so setting the boxes before showing opens
    // no selection dialog.
    connect(UpdateNotesChk, &QCheckBox::toggled, this, Guarded("UpdateNotesChkClick", [this] { UpdateNotesChkClick(); }));
    connect(SelectNoteFields, &QPushButton::clicked, this, Guarded("SelectNoteFieldsClick", [this] { SelectNoteFieldsClick(); }));
    connect(MapGroupChk, &QCheckBox::toggled, this, Guarded("MapGroupChkClick", [this] { MapGroupChkClick(); }));
    connect(MapGroupBtn, &QPushButton::clicked, this, Guarded("MapGroupBtnClick", [this] { MapGroupBtnClick(); }));
    connect(BackBtn, &QPushButton::clicked, this, Guarded("BackBtnClick", [this] { BackBtnClick(); }));
    connect(OKBtn, &QPushButton::clicked, this, Guarded("OKBtnClick", [this] { OKBtnClick(); }));
    connect(CancelBtn, &QPushButton::clicked, this, Guarded("CancelBtnClick", [this] { CancelBtnClick(); }));
    connect(ApplyBtn, &QPushButton::clicked, this, Guarded("ApplyBtnClick", [this] { ApplyBtnClick(); }));
    connect(HelpBtn, &QPushButton::clicked, this,
            Guarded("HelpBtnClick", [this] { OpenHelpPage(IncludeTrailingPathDelimiter(InstallFolder), QStringLiteral("exchange")); }));
    ConnectSchedule();
}

TUpdateWizDlg::~TUpdateWizDlg() = default;

// Only std::exception is caught; other exception types still leave the slot. name is kept as a raw
// pointer, so it must outlive the handler, as string literals do.
std::function<void()> TUpdateWizDlg::Guarded(const char* name, std::function<void()> handler) {
    return [name, handler = std::move(handler)] {
        try {
            handler();
        } catch (const std::exception& e) {
            DebugTrace(QStringLiteral("EXCEPT %1: %2").arg(QLatin1String(name), QString::fromUtf8(e.what())));
        }
    };
}

// mapLines is in and out. It is copied into mapLines_, which only finish rewrites, so a plain
// cancel hands the caller its original lines back.
int TUpdateWizDlg::Execute(bool unattended, const TStringList& actFields, TStringList& mapLines,
                           const TStringList& tableFields) {
    Unattended = unattended;
    ACTFieldList.Assign(actFields);
    const TStringList* shown = &actFields;
    // With the supplemental import on in ACT! 2005, the note, opportunity or activity catalogue is
    // offered instead, if that list exists; otherwise actFields is used.
    if (IsACT2005 && ImportSupChk->isChecked()) {
        if ((NotesRad->isChecked() || HistoryRad->isChecked()) && NoteFields)
            shown = NoteFields;
        else if (OpportunitiesRad->isChecked() && OpportunityFields)
            shown = OpportunityFields;
        else if (ActivitiesRad->isChecked() && ActivityFields)
            shown = ActivityFields;
    }
    ProcessDetailFields(*shown);
    TableFieldList = tableFields.toQStringList();
    ListBox2->clear();
    // Sorted ignoring case, unlike the mapped list, which keeps the caller's order.
    for (const QString& field : TableFieldList)
        AddSorted(ListBox2, field);
    ListBox3->clear();
    ListBox3->addItems(mapLines.toQStringList());
    // Takes the names already used by mapped pairs out of both source lists.
    ProcessJoinedFields();
    ClearBtn->setEnabled(mapLines.Count() > 0);

    mapLines_.Assign(mapLines);
    // Lets the next non-spontaneous show event run FormShow once for this Execute.
    formShown_ = false;
    const int result = Ui().ShowModal(*this);
    Timer1->stop();
    mapLines.Assign(mapLines_);
    return result;
}

// Fills ListBox1 from catalogue. The combo index is turned into an entity code: Notes/History (3)
// becomes 4, and Contacts becomes 3 when RecordType is 3. Outside ACT! 2005 a field is kept only
// if its TActField entity matches and its name isn't listed yet.
void TUpdateWizDlg::ProcessDetailFields(const TStringList& catalogue) {
    ListBox1->clear();
    int entity = ACTTables->currentIndex();
    if (entity == 3)
        entity = 4;
    if (RecordType == 3 && entity == 0)
        entity = 3;
    // Compared by address: only the ActivityFields list itself is narrowed to the fixed activity
    // names.
    const bool activities = ActivityFields && &catalogue == ActivityFields;
    for (int i = 0; i < catalogue.Count(); ++i) {
        const QString& name = catalogue[i];
        if (!IsACT2005) {
            // A null object, or one that is not a TActField, skips the field.
            const auto* field = dynamic_cast<const TActField*>(catalogue.Objects(i));
            if (!field || field->Entity != entity || IndexOf(ListBox1, name) >= 0)
                continue;
        }
        // Case-sensitive test against kActivityFieldNames.
        if (activities && !kActivityFieldNames.contains(name))
            continue;
        AddSorted(ListBox1, name);
    }
}

void TUpdateWizDlg::ProcessJoinedFields() {
    // Lines ReadMapLine cannot parse stay in ListBox3 but free no field.
    for (int i = 0; i < ListBox3->count(); ++i) {
        TMapLine pair;
        if (!ReadMapLine(ListBox3->item(i)->text(), pair))
            continue;
        // Remove prefers the exact-case item, so only the used name goes when two fields differ in
        // case alone.
        Remove(ListBox1, pair.ACTField);
        Remove(ListBox2, pair.TableField);
    }
}

void TUpdateWizDlg::showEvent(QShowEvent* event) {
    QDialog::showEvent(event);
    // Spontaneous shows, such as a restore by the window system, do not rerun the setup.
    if (formShown_ || event->spontaneous())
        return;
    formShown_ = true;
    Guarded("FormShow", [this] { FormShow(); })();
}

void TUpdateWizDlg::FormShow() {
    // An empty profile box gets the default name built from the ACT! database, the Access database
    // and the table; that name also becomes the loaded and current profile.
    const bool propose = ProfileList->currentText().isEmpty();
    const QString name = propose ? DefaultProfileName(ACTDbFile, DatabasePath, TableName) : ProfileList->currentText();
    // The name shown is the item selected when it is listed (a loaded profile too), so that
    // Delete acts on it.
    const int index = ProfileList->findText(name);
    // findText matches exactly, so the item is selected only for the same text; setEditText then
    // puts the name back whether or not it was found.
    if (index >= 0)
        ProfileList->setCurrentIndex(index);
    ProfileList->setEditText(name);
    if (propose)
        LoadedProfile = ProfileName = name;

    // Unique ID translation is offered only before ACT! 2005; Create Field and the supplemental
    // import only in ACT! 2005.
    TranslateIDChk->setVisible(!IsACT2005);
    TranslateModeGrp->setVisible(!IsACT2005);
    CreateFieldBtn->setVisible(IsACT2005);
    for (QWidget* w : std::initializer_list<QWidget*>{ImportSupChk, SupGrp})
        w->setVisible(IsACT2005);
    // Brings TranslateModeGrp's enabled state in line with the box set before showing.
    TranslateIDChkClick();
    // The run sets the supplemental import before showing: its kinds are offered when it is on.
    for (QRadioButton* r : {NotesRad, ActivitiesRad, OpportunitiesRad, HistoryRad})
        r->setEnabled(ImportSupChk->isChecked());

    // The country codes: each line of phone.fmt up to its first tab.
    QString phoneFormats = IncludeTrailingPathDelimiter(ACTAppPath) + QStringLiteral("phone.fmt");
    // The copy in the install folder is used when the ACT! program path is unknown or lacks
    // phone.fmt.
    if (ACTAppPath.isEmpty() || !FileExists(phoneFormats))
        phoneFormats = IncludeTrailingPathDelimiter(InstallFolder) + QStringLiteral("phone.fmt");
    // The typed text is kept, because clearing the combo would lose it when LastCountryCode is not
    // listed.
    const QString typed = CountryCodes->currentText();
    CountryCodes->clear();
    // Nothing is read when neither folder is known.
    if (!InstallFolder.isEmpty() || !ACTAppPath.isEmpty()) {
        if (FileExists(phoneFormats)) {
            TStringList lines;
            lines.LoadFromFile(phoneFormats);
            for (const QString& line : lines.toQStringList())
                if (!line.trimmed().isEmpty())
                    CountryCodes->addItem(line.left(line.indexOf('\t') < 0 ? line.size() : line.indexOf('\t')));
        }
    }
    if (CountryCodes->count() == 0)
        CountryCodes->addItem(QStringLiteral("1"));
    const int code = CountryCodes->findText(LastCountryCode);
    if (!LastCountryCode.isEmpty() && code >= 0)
        CountryCodes->setCurrentIndex(code);
    else
        CountryCodes->setEditText(typed);

    // Sets the picture, CreateNewChk and the record groups from the options in place before
    // showing.
    UpdateLinkRadClick();
    // setCurrentWidget emits currentChanged only on a real change, so on the Direction page the
    // handler is called directly.
    if (PageControl1->currentWidget() != Direction)
        PageControl1->setCurrentWidget(Direction);
    else
        PageControl1Change();
    MapGroupBtn->setEnabled(MapGroupChk->isChecked());
    CreateNewGroupChk->setEnabled(MapGroupChk->isChecked());

    // Unattended: jumps to Config and presses Next, which moves to Summary and posts UM_OK to the
    // message window.
    if (Unattended) {
        ApplyBtn->hide();
        PageControl1->setCurrentWidget(Config);
        OKBtnClick();
    }
}

void TUpdateWizDlg::PageControl1Change() {
    // The profile name follows the combo's text on every page change.
    ProfileName = ProfileList->currentText();
    OKBtn->setEnabled(true);
    // Reaching the last page turns Next into Finish and retitles the dialog as a confirmation.
    const bool last = PageControl1->currentIndex() == PageControl1->count() - 1;
    if (last) {
        OKBtn->setText(QStringLiteral("Finish"));
        setWindowTitle(QStringLiteral("Data Exchange Confirmation"));
    } else {
        OKBtn->setText(QStringLiteral("Next"));
    }
    QWidget* page = PageControl1->currentWidget();
    if (page == Config) {
        // Options that write into ACT! (notes entry, company, groups, country code) are enabled
        // only for the table-to-ACT! direction.
        const bool toAct = Shown(LeftBtn);
        CreateFieldBtn->setVisible(toAct && IsACT2005);
        for (QWidget* w : std::initializer_list<QWidget*>{UpdateNotesChk, AddCompanyChk, CreateNewGroupChk, MapGroupChk,
                                                         MapGroupBtn, CountryCodes, CountryCodesLbl})
            w->setEnabled(toAct);
        SelectNoteFields->setEnabled(UpdateNotesChk->isEnabled());
    }
    // The summary is rebuilt on each visit, so it reflects changes made on earlier pages.
    if (page == Summary) {
        fillEventList();
        // Hidden while its text is replaced, then shown again with the full text.
        Memo1->hide();
        Memo1->clear();
        QStringList memo;
        memo << QString();
        // Without RightBtn shown, including when neither arrow is shown, the summary describes an
        // Access-to-ACT! transfer.
        if (Shown(RightBtn))
            memo << QStringLiteral("1. ACT data from the \"") + ACTTables->currentText() +
                        QStringLiteral("\" table will be transfered to the Access \"") + AccessTables->currentText() +
                        QStringLiteral("\" table.");
        else
            memo << QStringLiteral("1. Access data from the \"") + AccessTables->currentText() +
                        QStringLiteral("\" table will be transfered to the ACT \"") + ACTTables->currentText() +
                        QStringLiteral("\" table.");
        memo << QString();
        if (UpdateLinkRad->isChecked()) {
            memo << (MatchByLink ? QStringLiteral("2. Records that match the defined link relationship will be updated.")
                                 : QStringLiteral("2. Records that match the selection criteria below will be updated."));
            if (CreateNewChk->isChecked())
                memo << QStringLiteral("   If a match is NOT found, a new record will be created.");
        } else if (ImportNewRad->isChecked()) {
            memo << QStringLiteral("2. Records from the source table will be added as new records in the destination table");
        }
        memo << QString();
        // UpdateLinkRadClick hides a side's group when new records are imported into that side;
        // the "No existing records" line is then used.
        memo << AffectedText(ACTGrp, {"3. All of the records in the ACT table will be used.",
                                      "3. The current Loookup in the ACT table will be used.",
                                      "3. Only the current Record in the ACT table will be used."},
                             "3. No existing ACT records will be affected");
        memo << QString();
        memo << AffectedText(AccessGrp, {"4. All of the records in the Access table will be used.",
                                         "4. The currently selected Records in the Access table will be used.",
                                         "4. Only the current Record in the Access table will be used."},
                             "4. No existing Access records will be affected");
        memo << QString() << QStringLiteral("5. The following mapped fields will be included in the transfer:") << QString();
        memo << Lines(ListBox3);
        Memo1->setPlainText(memo.join('\n'));
        Memo1->show();
    }
    BackBtn->setEnabled(PageControl1->currentIndex() > 0);
}

// apply=true finishes from any page; otherwise Finish happens only on the last page.
void TUpdateWizDlg::OKBtnClick(bool apply) {
    // During a countdown a press only records FinishRequested and does nothing else.
    if (CountdownActive) {
        FinishRequested = true;
        return;
    }
    const bool last = PageControl1->currentIndex() == PageControl1->count() - 1;
    if (!apply && !last) {
        // Next on the Mapped Fields page does nothing until at least one pair is mapped.
        if (PageControl1->currentWidget() == MappedFields && ListBox3->count() == 0)
            return;
        PageControl1->setCurrentIndex(PageControl1->currentIndex() + 1);
        if (Unattended && PageControl1->currentWidget() == Summary)
            PostMessage(messages_->Handle(), UM_OK, 0, 0);
        return;
    }
    finish();
}

// mapLines_ is rebuilt from ListBox3 before anything else, so even the cancel below returns the
// current mapping to Execute's caller.
void TUpdateWizDlg::finish() {
    mapLines_.Clear();
    for (const QString& line : Lines(ListBox3))
        mapLines_.Add(line);
    // Finishing on the Summary page with no pending event in EventList ends the dialog with
    // mrCancel and saves no profile.
    if (PageControl1->currentWidget() == Summary && EventList->count() == 0) {
        SetModalResult(*this, mrCancel);
        return;
    }
    const QString name = ProfileList->currentText();
    // A refused name keeps the dialog open, and the user was already warned.
    if (refuseProfileName(name))
        return;
    ProfileName = name;

    // The profile in use goes first in the list of profiles used last.
    QStringList items;
    for (int i = 0; i < ProfileList->count(); ++i)
        items << ProfileList->itemText(i);
    // UseProfile reorders items; the combo is then refilled from it and set to the name in use.
    UseProfile(items, name);
    ProfileList->clear();
    ProfileList->addItems(items);
    ProfileList->setCurrentIndex(ProfileList->findText(name));
    ProfileList->setEditText(name);
    // With no settings file known, the profile list and default profile are not written.
    if (!SettingsINI.isEmpty()) {
        TIniFile ini(SettingsINI);
        WriteMRUProfiles(ini, items);
        ini.WriteString(QStringLiteral("Setup"), QStringLiteral("DefaultProfile"), name);
    }
    // FinishEvents runs before the result is set, while the dialog is still open.
    FinishEvents();
    SetModalResult(*this, mrOk);
}

bool TUpdateWizDlg::refuseProfileName(const QString& name) {
    // No name keeps no profile; a name that cannot be a file name in the settings folder is refused.
    const QString problem = name.isEmpty() ? QString() : ProfileNameProblem(name);
    if (problem.isEmpty())
        return false;
    Ui().MessageBox(problem, kVantor, kWarning);
    return true;
}

void TUpdateWizDlg::ApplyBtnClick() {
    // NoRunNow is set before finishing, and Apply finishes from whatever page is open.
    NoRunNow = true;
    OKBtnClick(true);
}

void TUpdateWizDlg::BackBtnClick() {
    // Going back ends any countdown and hides its label before the page changes.
    CountdownActive = false;
    Timer1->stop();
    CountDownLbl->hide();
    if (PageControl1->currentIndex() > 0)
        PageControl1->setCurrentIndex(PageControl1->currentIndex() - 1);
}

void TUpdateWizDlg::CancelBtnClick() {
    // Closed is set and the countdown is stopped before DeleteCreatedEvents runs and the dialog
    // ends with mrCancel.
    Closed = true;
    CountdownActive = false;
    Timer1->stop();
    DeleteCreatedEvents();
    SetModalResult(*this, mrCancel);
}

// Escape and other rejects take the same path as Cancel instead of QDialog::reject.
void TUpdateWizDlg::reject() { Guarded("CancelBtnClick", [this] { CancelBtnClick(); })(); }

void TUpdateWizDlg::closeEvent(QCloseEvent* event) {
    // Closing the window cancels, as the Cancel button does.
    Guarded("FormClose", [this] { CancelBtnClick(); })();
    // The close is accepted after the cancel path has run.
    event->accept();
}

// ---- direction and pictures

void TUpdateWizDlg::RightBtnClick() { setDirection(false); }

// LeftBtn means table to ACT!, so it is turned into the direction that does not update the table.
void TUpdateWizDlg::LeftBtnClick() { setDirection(true); }

void TUpdateWizDlg::setDirection(bool toTable) {
    // A notes entry is made in ACT!: its options belong to the table-to-ACT! direction.
    UpdateNotesChk->setVisible(!toTable);
    SelectNoteFields->setVisible(!toTable);
    RightBtn->setVisible(toTable);
    LeftBtn->setVisible(!toTable);
    // In each mapped line the first old arrow is swapped for the new one: going to the table, "A
    // <- B" becomes "A -> B". Lines without the old arrow are left as they are.
    const QString from = toTable ? QStringLiteral("<-") : QStringLiteral("->");
    const QString to = toTable ? QStringLiteral("->") : QStringLiteral("<-");
    for (int i = 0; i < ListBox3->count(); ++i) {
        QString line = ListBox3->item(i)->text();
        const qsizetype arrow = line.indexOf(from);
        if (arrow >= 0)
            ListBox3->item(i)->setText(line.replace(arrow, 2, to));
    }
    // The picture and the record groups depend on the direction, so they are refreshed.
    UpdateLinkRadClick();
}

void TUpdateWizDlg::UpdateLinkRadClick() {
    loadPicture();
    // Creating a record when nothing matches applies only when linked records are updated.
    CreateNewChk->setEnabled(UpdateLinkRad->isChecked());
    const bool importNew = ImportNewRad->isChecked();
    // Importing new records into ACT! touches no existing ACT! records, so that group is hidden;
    // the same holds for Access when importing into the table.
    ACTGrp->setVisible(!(Shown(LeftBtn) && importNew));
    AccessGrp->setVisible(!(Shown(RightBtn) && importNew));
}

void TUpdateWizDlg::loadPicture() {
    // Import as new picks OneMany3, update with create picks OneMany2, and plain update OneMany1.
    // An "a" is added when RightBtn is hidden, so a plain update into ACT! loads OneMany1a.bmp.
    const QString name = !UpdateLinkRad->isChecked() ? QStringLiteral("OneMany3")
                         : CreateNewChk->isChecked() ? QStringLiteral("OneMany2")
                                                     : QStringLiteral("OneMany1");
    const QString suffix = RightBtn->isHidden() ? QStringLiteral("a") : QString();
    const QString path = IncludeTrailingPathDelimiter(InstallFolder) + name + suffix + QStringLiteral(".bmp");
    QImage picture;
    // When the picture is missing or unreadable it is cleared, so a stale one is not left behind.
    if (!InstallFolder.isEmpty() && FileExists(path) && picture.load(path))
        Image1->setPixmap(QPixmap::fromImage(picture));
    else
        Image1->clear();
}

// ---- the ACT! entity and the supplemental imports

void TUpdateWizDlg::ACTTablesChange() {
    const int index = ACTTables->currentIndex();
    // Sales is refused when unavailable: the combo goes back to Contacts and the lists are left as
    // they were.
    if (index == 2 && !SalesAvailable) {
        Ui().MessageBox(QStringLiteral("\"Sales\" not supported in this version of ACT!"), kVantor, kWarning);
        ACTTables->setCurrentIndex(0);
        return;
    }
    // The mapping is dropped and both field lists are refilled for the new entity.
    ProcessDetailFields(ACTFieldList);
    ListBox3->clear();
    ListBox2->clear();
    for (const QString& field : TableFieldList)
        AddSorted(ListBox2, field);
    static const char* const extensions[] = {"", ".aaa", ".aas", ".anh"};
    // Contacts, or no current item, uses ".aam" for RecordType 1 and ".aag" otherwise; index 1
    // gives ".aaa", 2 ".aas", 3 ".anh". std::min keeps the lookup inside the table.
    const QString extension = index <= 0 ? QLatin1String(RecordType == 1 ? ".aam" : ".aag")
                                         : QLatin1String(extensions[std::min(index, 3)]);
    // MapFilePath itself is changed, so the new extension stays for later uses of it.
    MapFilePath = ChangeFileExt(MapFilePath, extension);
    // An existing map file for the entity refills the mapped list, and its names are then taken
    // out of the field lists.
    if (!MapFilePath.isEmpty() && FileExists(MapFilePath)) {
        TStringList lines;
        lines.LoadFromFile(MapFilePath);
        ListBox3->addItems(lines.toQStringList());
    }
    ProcessJoinedFields();
}

// Switching the supplemental import, or its kind, clears every mapping and refills ListBox1 from
// the matching catalogue.
void TUpdateWizDlg::ImportSupChkClick() {
    const bool on = ImportSupChk->isChecked();
    for (QRadioButton* r : {NotesRad, ActivitiesRad, OpportunitiesRad, HistoryRad})
        r->setEnabled(on);
    // ClearBtnClick first returns each mapped pair's names to the source lists.
    ClearBtnClick();
    // Turning the import on with no kind checked checks Notes, so some catalogue is chosen.
    if (on && !NotesRad->isChecked() && !ActivitiesRad->isChecked() && !OpportunitiesRad->isChecked() &&
        !HistoryRad->isChecked())
        NotesRad->setChecked(true);
    const TStringList* catalogue = &ACTFieldList;
    if (IsACT2005 && on) {
        if (NotesRad->isChecked() || HistoryRad->isChecked())
            catalogue = NoteFields;
        else if (OpportunitiesRad->isChecked())
            catalogue = OpportunityFields;
        else if (ActivitiesRad->isChecked())
            catalogue = ActivityFields;
    }
    // A kind whose catalogue pointer is null falls back to the full ACT! field list.
    ProcessDetailFields(catalogue ? *catalogue : ACTFieldList);
}

void TUpdateWizDlg::NotesRadClick() {
    // With the import off, changing the kind leaves the fields and mappings alone.
    if (ImportSupChk->isChecked())
        ImportSupChkClick();
}

// ---- mapping fields

void TUpdateWizDlg::ListBox1Click() {
    // A Ctrl-click clears the ACT! selection entirely, and the button states are not updated.
    if (QGuiApplication::keyboardModifiers() & Qt::ControlModifier) {
        ListBox1->clearSelection();
        ListBox1->setCurrentRow(-1);
        return;
    }
    // With no table field chosen yet, the table field of the same name, ignoring case, is selected
    // for it.
    if (Selected(ListBox1) >= 0 && Selected(ListBox2) < 0) {
        const int same = IndexOf(ListBox2, ListBox1->item(Selected(ListBox1))->text());
        if (same >= 0)
            ListBox2->setCurrentRow(same);
    }
    AddBtn->setEnabled(Selected(ListBox1) >= 0 && Selected(ListBox2) >= 0);
    // Create Field needs exactly one side selected, so it is off whenever Add is on.
    CreateFieldBtn->setEnabled(!AddBtn->isEnabled() && ((Selected(ListBox1) >= 0) != (Selected(ListBox2) >= 0)));
}

void TUpdateWizDlg::ListBox2Click() {
    // The same pairing as in ListBox1Click, the other way round; there is no Ctrl-click handling
    // here.
    if (Selected(ListBox2) >= 0 && Selected(ListBox1) < 0) {
        const int same = IndexOf(ListBox1, ListBox2->item(Selected(ListBox2))->text());
        if (same >= 0)
            ListBox1->setCurrentRow(same);
    }
    AddBtn->setEnabled(Selected(ListBox1) >= 0 && Selected(ListBox2) >= 0);
    CreateFieldBtn->setEnabled(!AddBtn->isEnabled() && ((Selected(ListBox1) >= 0) != (Selected(ListBox2) >= 0)));
}

void TUpdateWizDlg::addMapLine(const QString& actField, const QString& tableField) {
    // The new pair goes to the top; the direction flag passed to MapLineText is true unless
    // LeftBtn is shown.
    ListBox3->insertItem(0, MapLineText(actField, tableField, !Shown(LeftBtn)));
    // Each name leaves its list exact-case first, otherwise the first match ignoring case.
    Remove(ListBox1, actField);
    Remove(ListBox2, tableField);
    AddBtn->setEnabled(false);
    ClearBtn->setEnabled(true);
    OKBtn->setEnabled(true);
}

void TUpdateWizDlg::AddBtnClick() {
    const int act = Selected(ListBox1), table = Selected(ListBox2);
    if (act < 0 || table < 0)
        return;
    addMapLine(ListBox1->item(act)->text(), ListBox2->item(table)->text());
}

void TUpdateWizDlg::CommonBtnClick() {
    // Both lists are walked from the end, so takeItem never shifts rows still to be visited. Each
    // ACT! field pairs with the last case-insensitive match: ACT! "City" with table "city", "Fax"
    // gives "City" and "city".
    for (int i = ListBox1->count() - 1; i >= 0; --i) {
        const QString actField = ListBox1->item(i)->text();
        for (int j = ListBox2->count() - 1; j >= 0; --j) {
            if (ListBox2->item(j)->text().compare(actField, Qt::CaseInsensitive) == 0) {
                const QString tableField = ListBox2->item(j)->text();
                ListBox3->insertItem(0, MapLineText(actField, tableField, !Shown(LeftBtn)));
                delete ListBox1->takeItem(i);
                delete ListBox2->takeItem(j);
                break;
            }
        }
    }
    // Clear and Next are enabled even when no field matched.
    AddBtn->setEnabled(false);
    ClearBtn->setEnabled(true);
    OKBtn->setEnabled(true);
}

void TUpdateWizDlg::CreateFieldBtnClick() {
    const int act = Selected(ListBox1), table = Selected(ListBox2);
    // Runs only when exactly one side has a selection.
    if ((act >= 0) == (table >= 0))
        return;
    const QString field = act >= 0 ? ListBox1->item(act)->text() : ListBox2->item(table)->text();
    // The field is mapped to one of the same name on the other side. Remove's case-insensitive
    // fallback also takes a differently cased twin out of the other list.
    addMapLine(field, field);
    CreateFieldBtn->setEnabled(false);
}

void TUpdateWizDlg::ListBox3Click() { DeleteBtn->setEnabled(Selected(ListBox3) >= 0); }

void TUpdateWizDlg::DeleteBtnClick() {
    // Deletes the selected pair and returns its names to their lists, unless a list already holds
    // that exact text.
    const int index = Selected(ListBox3);
    if (index >= 0) {
        TMapLine pair;
        // An unparsable line is still deleted, but frees no field.
        if (ReadMapLine(ListBox3->item(index)->text(), pair)) {
            if (!pair.ACTField.isEmpty() && !Listed(ListBox1, pair.ACTField))
                AddSorted(ListBox1, pair.ACTField);
            if (!pair.TableField.isEmpty() && !Listed(ListBox2, pair.TableField))
                AddSorted(ListBox2, pair.TableField);
        }
        delete ListBox3->takeItem(index);
    }
    DeleteBtn->setEnabled(false);
    OKBtn->setEnabled(true);
}

void TUpdateWizDlg::ClearBtnClick() {
    // Deleting row 0 through DeleteBtnClick returns each pair's names to their lists.
    while (ListBox3->count() > 0) {
        ListBox3->setCurrentRow(0);
        DeleteBtnClick();
    }
    DeleteBtn->setEnabled(false);
    ClearBtn->setEnabled(false);
    OKBtn->setEnabled(true);
}

// ---- options

void TUpdateWizDlg::UpdateFirstOnlyChkClick() {
    // Only asks on the Config page, with the box enabled, when it has just been unchecked; a
    // programmatic re-check returns here.
    if (PageControl1->currentWidget() != Config || !UpdateFirstOnlyChk->isEnabled() || UpdateFirstOnlyChk->isChecked())
        return;
    // Any answer but Yes checks the box again.
    if (Ui().MessageBox(QStringLiteral("This will overwrite data in ALL matching ACT records.\r"), kVantor,
                        MB_ICONQUESTION | MB_YESNO | MB_TOPMOST | MB_SETFOREGROUND) != IDYES)
        UpdateFirstOnlyChk->setChecked(true);
}

void TUpdateWizDlg::TranslateIDChkClick() { TranslateModeGrp->setEnabled(TranslateIDChk->isChecked()); }

void TUpdateWizDlg::UpdateNotesChkClick() {
    // Ignored while hidden, so a box set before showing does not pop up the field choice.
    if (!isVisible())
        return;
    SelectNoteFields->setEnabled(UpdateNotesChk->isChecked());
    // Turning notes on with an empty field list opens the selection at once; with no list at all
    // it does not.
    if (SelectNoteFields->isEnabled() && NoteEntryFields && NoteEntryFields->Count() == 0)
        SelectNoteFieldsClick();
}

void TUpdateWizDlg::SelectNoteFieldsClick() {
    TAccessFieldSelDlg selection(this);
    selection.Label1->setText(kFieldSelectionLabel);
    // Fields already in NoteEntryFields are ticked, ignoring case; the list of choices is
    // TableFieldList in its given order.
    const QStringList ticked = NoteEntryFields ? NoteEntryFields->toQStringList() : QStringList();
    for (const QString& field : TableFieldList) {
        AddCheckItem(selection.CheckListBox1, field);
        if (ticked.contains(field, Qt::CaseInsensitive))
            selection.CheckListBox1->item(selection.CheckListBox1->count() - 1)->setCheckState(Qt::Checked);
    }
    // Cancel, or a null list, leaves NoteEntryFields unchanged; OK replaces it with the checked
    // fields.
    if (Ui().ShowModal(selection) != mrOk || !NoteEntryFields)
        return;
    NoteEntryFields->Clear();
    for (const QString& field : CheckedItems(selection.CheckListBox1))
        NoteEntryFields->Add(field);
}

void TUpdateWizDlg::MapGroupChkClick() {
    if (!isVisible())
        return;
    // Checking opens the group-field picker at once; unchecking disables both the picker and the
    // new-group box.
    MapGroupBtn->setEnabled(MapGroupChk->isChecked());
    if (MapGroupBtn->isEnabled())
        MapGroupBtnClick();
    CreateNewGroupChk->setEnabled(MapGroupChk->isChecked());
}

void TUpdateWizDlg::MapGroupBtnClick() {
    TAccessFieldSelDlg selection(this);
    selection.Label1->setText(kFieldSelectionLabel);
    // Switches the selection dialog to a single-choice list of table fields, sorted ignoring case.
    selection.CheckListBox1->hide();
    selection.ListBox1->show();
    for (const QString& field : TableFieldList)
        AddSorted(selection.ListBox1, field);
    // The current GroupField is preselected; an unlisted one gives row -1, so nothing is
    // preselected.
    selection.ListBox1->setCurrentRow(IndexOf(selection.ListBox1, GroupField));
    if (Ui().ShowModal(selection) != mrOk)
        return;
    // OK with nothing selected keeps the previous GroupField.
    const int chosen = Selected(selection.ListBox1);
    if (chosen >= 0)
        GroupField = selection.ListBox1->item(chosen)->text();
}
