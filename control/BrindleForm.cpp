// The form's components, their looks, and the binding of their events to the form's routines.
#include "control/BrindleImpl1.h"

#include "control/HelperU.h"
#include "platform/widgets/DBGrid.h"
#include "platform/widgets/DBNavigator.h"
#include "platform/widgets/ListBox.h"
#include "platform/widgets/Panel.h"

#include <QAction>
#include <QCheckBox>
#include <QComboBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPainter>
#include <QProgressBar>
#include <QSplitter>
#include <QStyle>
#include <QTimer>
#include <QToolBar>
#include <QToolButton>
#include <QVBoxLayout>

using namespace plat;

namespace {

// Runs one routine from an event of the form; its failure is traced, never passed on.
void entering(const char* routine) {
    // When an observer is set it hears the routine's name before the routine runs, so a routine
    // that then fails has still been reported.
    if (TBrindle::RoutineObserver)
        TBrindle::RoutineObserver(routine);
}

// Only failures derived from std::exception are caught; they are traced with the routine's name
// and the event's emitter carries on, while anything else thrown still leaves through the signal.
template <class Fn>
void guarded(const char* routine, Fn&& fn) {
    entering(routine);
    try {
        fn();
    } catch (const std::exception& e) {
        DebugTrace(QStringLiteral("EXCEPT %1: %2").arg(QLatin1String(routine), QString::fromUtf8(e.what())));
    }
}

// Binds a Qt signal of a component to a routine of the form.
template <class Sender, class Signal, class Routine>
void bind(TBrindle& form, Sender* sender, Signal signal, const char* routine, Routine run) {
    // The form is the connection's context object, so Qt drops the connection when the form is
    // destroyed and the captured form reference is never used after that. The routine name comes
    // from a string literal in the table, so keeping its pointer is enough. Every argument the
    // signal carries reaches run, which passes them on or ignores them.
    QObject::connect(sender, signal, &form, [&form, routine, run](auto&&... args) {
        guarded(routine, [&] { run(form, args...); });
    });
}

// A component's event without arguments (a click, a timer, a pop-up) runs a routine without them.
#define BIND_PLAIN(component, signal, event, routine) \
    {#component, event, #routine, [](TBrindle& f) { bind(f, f.component, signal, #routine, [](TBrindle& g, auto&&...) { g.routine(); }); }}
// An event whose arguments the routine takes as they are.
#define BIND_ARGS(component, signal, event, routine) \
    {#component, event, #routine, [](TBrindle& f) { bind(f, f.component, signal, #routine, [](TBrindle& g, auto&&... a) { g.routine(a...); }); }}
// A dataset or connection event (a function member of the component); a failure goes to the
// operation that raised the event.
#define BIND_EVENT(component, member, event, routine) \
    {#component, event, #routine, [](TBrindle& f) { f.component->member = [&f](auto&&... a) { entering(#routine); f.routine(a...); }; }}

// The picture comes from the parent's current style, so it follows the desktop's theme; auto-raise
// keeps the button flat until the pointer is over it.
QToolButton* pictureButton(QWidget* parent, const char* name, QStyle::StandardPixmap picture, const QString& hint) {
    auto* button = new QToolButton(parent);
    button->setObjectName(QLatin1String(name));
    button->setIcon(parent->style()->standardIcon(picture));
    button->setToolTip(hint);
    button->setAutoRaise(true);
    return button;
}

// The item goes to the end of the menu, so the order of calls is the order shown; the menu owns
// the new action.
QAction* menuItem(QMenu* menu, const char* name, const QString& caption) {
    QAction* item = menu->addAction(caption);
    item->setObjectName(QLatin1String(name));
    return item;
}

QLabel* label(QWidget* parent, const char* name, const QString& text) {
    auto* l = new QLabel(text, parent);
    l->setObjectName(QLatin1String(name));
    return l;
}

// The interval is in milliseconds. A timer created disabled waits for a later start(); an enabled
// one starts at once, but QTimer fires only from the event loop, so its timeout can still be
// connected before the first one arrives.
QTimer* timer(QObject* parent, const char* name, int interval, bool enabled) {
    auto* t = new QTimer(parent);
    t->setObjectName(QLatin1String(name));
    t->setInterval(interval);
    if (enabled)
        t->start();
    return t;
}

// With CustomContextMenu, Qt reports a right click as customContextMenuRequested with a point in
// the owner's coordinates; mapToGlobal turns it into the screen position popup needs. The menu is
// the context object, so the connection ends with the menu. A routine bound to the menu's
// aboutToShow runs before it appears.
void popupOnRightClick(QWidget* owner, QMenu* menu) {
    owner->setContextMenuPolicy(Qt::CustomContextMenu);
    QObject::connect(owner, &QWidget::customContextMenuRequested, menu,
                     [owner, menu](const QPoint& at) { menu->popup(owner->mapToGlobal(at)); });
}

}  // namespace

// The table is built once, on the first call, and serves every form: each entry names a component,
// its event and the routine, then holds a function that wires them on the form it is given.
// buildForm applies the entries in order, and Qt runs slots in the order they were connected, so
// where two entries bind one signal their routines run in table order; each activation of
// DetailList runs DetailListClick and then DetailListChange.
const std::vector<TBrindle::TBinding>& TBrindle::Bindings() {
    using Grid = TDBGrid;
    // Some entries are written out by hand. The form's key-down entry assigns OnKeyDown, a
    // function member of the form itself; the navigator entries go through SetButtonHandler, as
    // those buttons are not reached by a signal; the LinkACTFields entry names its component after
    // the object name set in buildMenus while its member is LinkACTFieldsItem, and the macros use
    // one word for both. ActiveFormKeyDown receives the key code by reference, and previewKey
    // swallows the key when it comes back as 0.
    static const std::vector<TBinding> bindings{
        // the form
        {"Brindle", "key down", "ActiveFormKeyDown",
         [](TBrindle& f) { f.OnKeyDown = [&f](int& key, Qt::KeyboardModifiers shift) { entering("ActiveFormKeyDown"); f.ActiveFormKeyDown(key, shift); }; }},
        // toolbar
        BIND_PLAIN(OpenDBBtn, &QToolButton::clicked, "click", OpenDBBtnClick),
        BIND_PLAIN(TableList, &QComboBox::activated, "change", TableListChange),
        BIND_ARGS(TableList, &TMYComboBox::DrawItem, "draw item", TableListDrawItem),
        BIND_ARGS(TableList, &TMYComboBox::MouseDown, "mouse down", TableListMouseDown),
        BIND_PLAIN(NewDBBtn, &QToolButton::clicked, "click", NewDBBtnClick),
        BIND_PLAIN(FormViewBtn, &QToolButton::clicked, "click", FormView1Click),
        BIND_PLAIN(SQLBtn, &QToolButton::clicked, "click", SQLBtnClick),
        BIND_PLAIN(LinkDBBtn, &QToolButton::clicked, "click", LinkDBBtnClick),
        BIND_PLAIN(UpdateBtn, &QToolButton::clicked, "click", UpdateBtnClick),
        BIND_PLAIN(SyncDBBtn, &QToolButton::clicked, "click", SyncDBBtnClick),
        BIND_PLAIN(FormsBtn, &QToolButton::clicked, "click", FormsBtnClick),
        BIND_PLAIN(ReportsBtn, &QToolButton::clicked, "click", ReportsBtnClick),
        BIND_PLAIN(TransActionBtn, &QToolButton::clicked, "click", TransActionBtnClick),
        {"Navigator", "insert click", "NavigatorInsertClick",
         [](TBrindle& f) { f.Navigator->SetButtonHandler(nbInsert, [&f] { guarded("NavigatorInsertClick", [&f] { f.NavigatorInsertClick(); }); }); }},
        {"Navigator", "refresh click", "NavigatorRefreshClick",
         [](TBrindle& f) { f.Navigator->SetButtonHandler(nbRefresh, [&f] { guarded("NavigatorRefreshClick", [&f] { f.NavigatorRefreshClick(); }); }); }},
        BIND_PLAIN(HelpBtn, &QToolButton::clicked, "click", HelpBtnClick),
        BIND_PLAIN(ModeBtn, &QToolButton::clicked, "click", ModeBtnClick),
        BIND_PLAIN(ACTMasterBtn, &QToolButton::clicked, "click", ModeBtnClick),
        BIND_PLAIN(DBPanel, &TPanel::DblClick, "double click", OpenDBBtnClick),
        // status area and status panel
        BIND_PLAIN(AbortBtn, &QToolButton::clicked, "click", AbortBtnClick),
        BIND_PLAIN(SearchBtn, &QToolButton::clicked, "click", SearchBtnClick),
        BIND_PLAIN(edSearch, &QLineEdit::textChanged, "change", edSearchChange),
        BIND_PLAIN(DetailList, &QComboBox::activated, "click", DetailListClick),
        BIND_PLAIN(DetailList, &QComboBox::activated, "change", DetailListChange),
        BIND_PLAIN(MasterDetailBtn, &QToolButton::clicked, "click", MasterDetailBtnClick),
        {"Navigator2", "refresh click", "NavigatorRefreshClick",
         [](TBrindle& f) { f.Navigator2->SetButtonHandler(nbRefresh, [&f] { guarded("NavigatorRefreshClick", [&f] { f.NavigatorRefreshClick(); }); }); }},
        // master grid
        BIND_ARGS(Grid1, &Grid::CellClick, "cell click", Grid1CellClick),
        BIND_PLAIN(Grid1, &Grid::ColEnter, "column enter", Grid1ColEnter),
        BIND_ARGS(Grid1, &Grid::DrawDataCell, "draw data cell", Grid1DrawDataCell),
        BIND_ARGS(Grid1, &Grid::DrawColumnCell, "draw column cell", Grid1DrawColumnCell),
        BIND_PLAIN(Grid1, &Grid::DblClick, "double click", Grid1DblClick),
        BIND_PLAIN(Grid1, &Grid::Enter, "enter", Grid1Enter),
        BIND_ARGS(Grid1, &Grid::KeyDown, "key down", Grid1KeyDown),
        BIND_ARGS(Grid1, &Grid::MouseDown, "mouse down", Grid1MouseDown),
        BIND_ARGS(Grid1, &Grid::TitleClick, "title click", Grid1TitleClick),
        BIND_ARGS(Grid1, &Grid::ShowEditor, "show editor", Grid1ShowEditor),
        BIND_ARGS(Grid1, &Grid::TitleBtnClick, "title button click", Grid1TitleBtnClick),
        BIND_ARGS(Grid1, &Grid::CalcTitleAttributes, "calc title", Grid1CalcTitleAttributes),
        BIND_ARGS(Grid1, &Grid::ApplyCellAttribute, "apply cell attribute", Grid1ApplyCellAttribute),
        // detail grid
        BIND_ARGS(Grid2, &Grid::CellClick, "cell click", Grid2CellClick),
        BIND_PLAIN(Grid2, &Grid::ColEnter, "column enter", Grid2ColEnter),
        BIND_ARGS(Grid2, &Grid::DrawDataCell, "draw data cell", Grid2DrawDataCell),
        BIND_ARGS(Grid2, &Grid::DrawColumnCell, "draw column cell", Grid1DrawColumnCell),
        BIND_PLAIN(Grid2, &Grid::Enter, "enter", Grid2Enter),
        BIND_ARGS(Grid2, &Grid::KeyDown, "key down", Grid1KeyDown),
        BIND_ARGS(Grid2, &Grid::MouseDown, "mouse down", Grid2MouseDown),
        BIND_ARGS(Grid2, &Grid::TitleClick, "title click", Grid2TitleClick),
        BIND_ARGS(Grid2, &Grid::CalcTitleAttributes, "calc title", Grid2CalcTitleAttributes),
        // data components
        BIND_EVENT(KADTable, BeforeOpen, "before open", KADTableBeforeOpen),
        BIND_EVENT(KADTable, AfterOpen, "after open", KADTableAfterOpen),
        BIND_EVENT(KADTable, BeforeClose, "before close", KADTableBeforeClose),
        BIND_EVENT(KADTable, AfterClose, "after close", KADTableAfterClose),
        BIND_EVENT(KADTable, BeforeInsert, "before insert", KADTableBeforeInsert),
        BIND_EVENT(KADTable, AfterInsert, "after insert", KADTableAfterInsert),
        BIND_EVENT(KADTable, OnNewRecord, "new record", KADTableNewRecord),
        BIND_EVENT(KADTable, AfterPost, "after post", KADTableAfterPost),
        BIND_EVENT(KADTable, AfterScroll, "after scroll", KADTableAfterScroll),
        BIND_EVENT(KADTable2, AfterOpen, "after open", KADTable2AfterOpen),
        BIND_EVENT(KADTable2, BeforeClose, "before close", KADTable2BeforeClose),
        BIND_EVENT(KADTable2, AfterClose, "after close", KADTable2AfterClose),
        BIND_EVENT(KADDatabase, OnAfterConnect, "after connect", KADDatabaseAfterConnect),
        BIND_EVENT(DataSource, OnDataChange, "data change", DataSourceDataChange),
        // timers
        BIND_PLAIN(Timer1, &QTimer::timeout, "timer", Timer1Timer),
        BIND_PLAIN(ShowTimer, &QTimer::timeout, "timer", ShowTimerTimer),
        BIND_PLAIN(EventTimer, &QTimer::timeout, "timer", EventTimerTimer),
        // master grid's menu
        BIND_PLAIN(Grid1Menu, &QMenu::aboutToShow, "popup", Grid1MenuPopup),
        BIND_PLAIN(FormView1, &QAction::triggered, "click", FormView1Click),
        BIND_PLAIN(Lookupselectedrecords1, &QAction::triggered, "click", Lookupselectedrecords1Click),
        BIND_PLAIN(LookupALLRecords1, &QAction::triggered, "click", LookupALLRecords1Click),
        {"LinkACTFields", "click", "LinkACTFieldsClick",
         [](TBrindle& f) { bind(f, f.LinkACTFieldsItem, &QAction::triggered, "LinkACTFieldsClick", [](TBrindle& g, auto&&...) { g.LinkACTFieldsClick(); }); }},
        BIND_PLAIN(ClearLinksShowAllrecords1, &QAction::triggered, "click", ClearLinksShowAllrecords1Click),
        BIND_PLAIN(HideMenuItem, &QAction::triggered, "click", HideMenuItemClick),
        BIND_PLAIN(ProtectselectedColumn1, &QAction::triggered, "click", ProtectselectedColumn1Click),
        BIND_PLAIN(RefreshDatabase1, &QAction::triggered, "click", RefreshDatabase1Click),
        BIND_PLAIN(RestoreDefaults1, &QAction::triggered, "click", RestoreDefaults1Click),
        BIND_PLAIN(Export1, &QAction::triggered, "click", Export1Click),
        BIND_PLAIN(CopytoClipboard1, &QAction::triggered, "click", CopytoClipboard1Click),
        BIND_PLAIN(BlankFields1, &QAction::triggered, "click", BlankFields1Click),
        BIND_PLAIN(FieldProperties1, &QAction::triggered, "click", FieldProperties1Click),
        BIND_PLAIN(Options, &QAction::triggered, "click", OptionsClick),
        BIND_PLAIN(GridColors1, &QAction::triggered, "click", GridColors1Click),
        BIND_PLAIN(Options1, &QAction::triggered, "click", Options1Click),
        BIND_PLAIN(DefineQueryParams2, &QAction::triggered, "click", DefineQueryParams1Click),
        BIND_PLAIN(UnlinkthisDatabase1, &QAction::triggered, "click", UnlinkthisDatabase1Click),
        BIND_PLAIN(LockDB1, &QAction::triggered, "click", LockDB1Click),
        // table list's menu
        BIND_PLAIN(Tablemenu, &QMenu::aboutToShow, "popup", TablemenuPopup),
        BIND_PLAIN(OpenDB1, &QAction::triggered, "click", OpenDBBtnClick),
        BIND_PLAIN(Launch1, &QAction::triggered, "click", Launch1Click),
        BIND_PLAIN(Delete, &QAction::triggered, "click", DeleteClick),
        BIND_PLAIN(LinkExternalTable1, &QAction::triggered, "click", LinkExternalTable1Click),
        BIND_PLAIN(DefineQueryParams1, &QAction::triggered, "click", DefineQueryParams1Click),
        // detail grid's menu
        BIND_PLAIN(Grid2Menu, &QMenu::aboutToShow, "popup", Grid2MenuPopup),
        BIND_PLAIN(DefineLink1, &QAction::triggered, "click", DefineLink1Click),
        BIND_PLAIN(HideGrid2Column, &QAction::triggered, "click", HideGrid2ColumnClick),
        BIND_PLAIN(RestoreGrid2Defaults, &QAction::triggered, "click", RestoreGrid2DefaultsClick),
        BIND_PLAIN(GridOptions1, &QAction::triggered, "click", GridOptions1Click),
    };
    // Several routines serve more than one component: ModeBtnClick for ModeBtn and ACTMasterBtn,
    // OpenDBBtnClick for OpenDBBtn, DBPanel and OpenDB1, FormView1Click for FormViewBtn and its
    // menu item, DefineQueryParams1Click for both menus, NavigatorRefreshClick for both
    // navigators, and Grid2 shares Grid1's key-down and column-cell drawing routines. A data-event
    // entry assigns the component's function member rather than connecting, so binding one member
    // twice would keep only the later routine. The static table lives until the program ends, so
    // the returned reference stays valid.
    return bindings;
}

#undef BIND_PLAIN
#undef BIND_ARGS
#undef BIND_EVENT

// ---- building the form ----------------------------------------------------------------------

void TBrindle::buildForm() {
    // Zero margins and spacing let the four rows meet edge to edge inside the form.
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    // The widget builders run before the menus and data components: buildMenus attaches pop-ups to
    // Grid1, Grid2 and TableList, and buildDataComponents hands data sources to both grids and
    // both navigators, so those widgets must already exist.
    buildToolBar();
    buildStatusArea();
    buildGrids();
    buildStatusPanel();
    // Rows stack top to bottom in this order: toolbar, status area, the two grids, status panel.
    layout->addWidget(ToolBar);
    layout->addWidget(StatusToolbar);
    // Stretch 1 gives the splitter all the height left by the other three rows, each of which has
    // a fixed height.
    layout->addWidget(GridSplitter, 1);
    layout->addWidget(StatusPanel);
    buildMenus();
    buildDataComponents();
    // Binding comes last because each entry reaches its component through the form's member, and a
    // data-event entry dereferences it, so every member the table names has to be created above.
    for (const TBinding& binding : Bindings())
        binding.Bind(*this);
    BindMessages();
}

// Widgets are created with the toolbar as parent but appear on it only once addWidget runs below,
// in the order of the groups.
void TBrindle::buildToolBar() {
    ToolBar = new QToolBar(this);
    ToolBar->setObjectName(QStringLiteral("ToolBar"));
    ToolBar->setFixedHeight(28);
    ToolBar->setIconSize(QSize(16, 16));

    OpenDBBtn = pictureButton(ToolBar, "OpenDBBtn", QStyle::SP_DialogOpenButton, QStringLiteral("Select a database (i.e Access *.mdb)"));
    TableList = new TMYComboBox(ToolBar);
    TableList->setObjectName(QStringLiteral("TableList"));
    // TableList keeps a fixed width of 158 pixels whatever its table names.
    TableList->setFixedWidth(158);
    TableList->setToolTip(QStringLiteral("Select the active Table for this database"));
    NewDBBtn = pictureButton(ToolBar, "NewDBBtn", QStyle::SP_FileDialogNewFolder, QStringLiteral("Create new Database or Table"));
    FormViewBtn = pictureButton(ToolBar, "FormViewBtn", QStyle::SP_FileDialogDetailedView, QStringLiteral("View/Edit Record in Form View"));
    // SQLBtn shows text rather than a style picture, so it is built here instead of through
    // pictureButton.
    SQLBtn = new QToolButton(ToolBar);
    SQLBtn->setObjectName(QStringLiteral("SQLBtn"));
    SQLBtn->setText(QStringLiteral("SQL"));
    SQLBtn->setToolTip(QStringLiteral("Define SQL Command for this table"));
    SQLBtn->setAutoRaise(true);
    LinkDBBtn = pictureButton(ToolBar, "LinkDBBtn", QStyle::SP_FileLinkIcon,
                              QStringLiteral("Define Master-Detail link relationship between ACT and Access"));
    UpdateBtn = pictureButton(ToolBar, "UpdateBtn", QStyle::SP_BrowserReload, QStringLiteral("Update Records "));
    SyncDBBtn = pictureButton(ToolBar, "SyncDBBtn", QStyle::SP_ArrowRight, QStringLiteral("Data exchange wizard"));
    FormsBtn = pictureButton(ToolBar, "FormsBtn", QStyle::SP_FileDialogInfoView, QStringLiteral("Forms"));
    ReportsBtn = pictureButton(ToolBar, "ReportsBtn", QStyle::SP_FileDialogListView, QStringLiteral("Reports"));
    panCounter = new TPanel(ToolBar);
    panCounter->setObjectName(QStringLiteral("panCounter"));
    panCounter->setFixedWidth(75);
    panCounter->SetCaption(QStringLiteral("0"));
    panCounter->setToolTip(QStringLiteral("Record position"));
    TransActionBtn = pictureButton(ToolBar, "TransActionBtn", QStyle::SP_FileIcon,
                                   QStringLiteral("Append Current ACT data as new record to this table"));
    Navigator = new TDBNavigator(ToolBar);
    Navigator->setObjectName(QStringLiteral("Navigator"));
    HelpBtn = pictureButton(ToolBar, "HelpBtn", QStyle::SP_DialogHelpButton, QStringLiteral("Help"));
    ModeBtn = pictureButton(ToolBar, "ModeBtn", QStyle::SP_ArrowBack, QStringLiteral("Act<-Access Mode"));

    DBPanel = new TPanel(ToolBar);
    DBPanel->setObjectName(QStringLiteral("DBPanel"));
    DBPanel->setFrameStyle(QFrame::NoFrame);
    // Expanding horizontally, DBPanel takes the toolbar width the other widgets leave.
    DBPanel->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Preferred);
    // DBList and the two buttons below are children of DBPanel, start hidden and are never added
    // to the toolbar themselves, so they can show only inside DBPanel.
    DBList = new TListBox(DBPanel);
    DBList->setObjectName(QStringLiteral("DBList"));
    DBList->hide();
    ACTMasterBtn = pictureButton(DBPanel, "ACTMasterBtn", QStyle::SP_ArrowBack, QString());
    ACTMasterBtn->hide();
    MasterFilterBtn = pictureButton(DBPanel, "MasterFilterBtn", QStyle::SP_ArrowForward, QString());
    MasterFilterBtn->hide();

    // Six groups; each group after the first is preceded by a separator, giving five.
    const QList<QList<QWidget*>> groups{
        {OpenDBBtn, TableList},
        {NewDBBtn, FormViewBtn, SQLBtn, LinkDBBtn},
        {UpdateBtn, SyncDBBtn},
        {FormsBtn, ReportsBtn},
        {panCounter, TransActionBtn, Navigator},
        {HelpBtn, ModeBtn, DBPanel}};
    for (const QList<QWidget*>& group : groups) {
        // group is a reference into groups, so comparing addresses picks out only the first
        // element, even if two groups had equal contents.
        if (&group != &groups.first())
            ToolBar->addSeparator();
        for (QWidget* w : group)
            ToolBar->addWidget(w);
    }
}

// The status area is built hidden, its progress bar too, so it takes no height until shown.
void TBrindle::buildStatusArea() {
    StatusToolbar = new TPanel(this);
    StatusToolbar->setObjectName(QStringLiteral("StatusToolbar"));
    StatusToolbar->setFixedHeight(28);
    auto* row = new QHBoxLayout(StatusToolbar);
    row->setContentsMargins(2, 1, 2, 1);
    ProgressBar1 = new QProgressBar(StatusToolbar);
    ProgressBar1->setObjectName(QStringLiteral("ProgressBar1"));
    ProgressBar1->hide();
    AbortBtn = pictureButton(StatusToolbar, "AbortBtn", QStyle::SP_BrowserStop, QString());
    AbortBtn->setText(QStringLiteral("Abort"));
    AbortBtn->setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
    ProgressLbl = label(StatusToolbar, "ProgressLbl", QStringLiteral("..."));
    StatusLbl = label(StatusToolbar, "StatusLbl", QString());
    row->addWidget(ProgressBar1);
    row->addWidget(AbortBtn);
    // ProgressLbl gets stretch 1 and with it the row's spare width, which pushes StatusLbl to the
    // right end.
    row->addWidget(ProgressLbl, 1);
    row->addWidget(StatusLbl);
    StatusToolbar->hide();
}

void TBrindle::buildGrids() {
    GridSplitter = new QSplitter(Qt::Vertical, this);
    GridSplitter->setObjectName(QStringLiteral("GridSplitter"));
    GridSplitter->setHandleWidth(3);
    // Neither grid can be dragged down to nothing.
    GridSplitter->setChildrenCollapsible(false);
    // Grid2 is created first and hidden; a hidden splitter child takes no room, so Grid1 fills the
    // splitter until Grid2 is shown.
    Grid2 = new TDBGrid(GridSplitter);
    Grid2->setObjectName(QStringLiteral("Grid2"));
    Grid2->hide();
    Grid1 = new TDBGrid(GridSplitter);
    Grid1->setObjectName(QStringLiteral("Grid1"));
    // Grid1 allows selecting many rows and has title buttons, served by its TitleBtnClick binding;
    // Grid2 gets neither.
    Grid1->MultiSelect = true;
    Grid1->TitleButtons = true;
    // The colours before any setting.
    TDBGridSettings colours = Grid1->Settings();
    colours.EditColor = clLime;
    colours.RowColor1 = cl3DLight;
    colours.RowColor2 = clTeal;
    colours.HighlightColor = clNavy;
    colours.HighlightFontColor = clWhite;
    Grid1->SetSettings(colours);
    // Reloading from Grid2 makes Grid2's own defaults, not Grid1's changed values, the base for
    // the fields left untouched.
    colours = Grid2->Settings();
    colours.EditColor = clWindow;
    colours.RowColor1 = RGBToColor(QColor(111, 255, 186));
    colours.RowColor2 = clWindow;
    colours.HighlightColor = clNavy;
    colours.HighlightFontColor = clWhite;
    Grid2->SetSettings(colours);
    // Adding Grid2 first puts it above Grid1 and makes Grid1 index 1.
    GridSplitter->addWidget(Grid2);
    GridSplitter->addWidget(Grid1);
    // Extra height on resize goes to Grid1.
    GridSplitter->setStretchFactor(1, 1);
    // Initial heights are 72 for Grid2 and 400 for Grid1; Qt scales them to the splitter's real
    // height.
    GridSplitter->setSizes({72, 400});
}

// Unlike the status area, this row is visible from the start, though DetailList and later
// Navigator2 are hidden.
void TBrindle::buildStatusPanel() {
    StatusPanel = new TPanel(this);
    StatusPanel->setObjectName(QStringLiteral("StatusPanel"));
    StatusPanel->setFixedHeight(26);
    auto* row = new QHBoxLayout(StatusPanel);
    row->setContentsMargins(2, 0, 2, 0);
    SearchBtn = pictureButton(StatusPanel, "SearchBtn", QStyle::SP_FileDialogContentsView, QString());
    SearchLbl = label(StatusPanel, "SearchLbl", QStringLiteral("Search:"));
    edSearch = new QLineEdit(StatusPanel);
    edSearch->setObjectName(QStringLiteral("edSearch"));
    edSearch->setToolTip(QStringLiteral("Search the selected field"));
    chkIncremental = new QCheckBox(QStringLiteral("Incremental"), StatusPanel);
    chkIncremental->setObjectName(QStringLiteral("chkIncremental"));
    chkIncremental->setToolTip(QStringLiteral("Search incrementally -partial match"));
    DetailListLbl = label(StatusPanel, "DetailListLbl", QStringLiteral("Detail:"));
    DetailList = new QComboBox(StatusPanel);
    DetailList->setObjectName(QStringLiteral("DetailList"));
    DetailList->setToolTip(QStringLiteral("Select a \"Detail\" Table for the Master Table"));
    // Its tables are filled in after it was first shown: it widens to the longest name then.
    DetailList->setSizeAdjustPolicy(QComboBox::AdjustToContents);
    DetailList->hide();
    MasterDetailBtn = pictureButton(StatusPanel, "MasterDetailBtn", QStyle::SP_FileDialogToParent,
                                    QStringLiteral("Define Master->Detail Relationship"));
    Navigator2 = new TDBNavigator(StatusPanel);
    Navigator2->setObjectName(QStringLiteral("Navigator2"));
    for (QWidget* w : std::initializer_list<QWidget*>{SearchBtn, SearchLbl, edSearch, chkIncremental, DetailListLbl,
                                                      DetailList, MasterDetailBtn})
        row->addWidget(w);
    // The stretch before Navigator2 holds it at the right end, with the search and detail controls
    // packed to the left.
    row->addStretch(1);
    row->addWidget(Navigator2);
}

// Each menu is built in display order, since every item is appended; separators split the groups.
void TBrindle::buildMenus() {
    Grid1Menu = new QMenu(this);
    Grid1Menu->setObjectName(QStringLiteral("Grid1Menu"));
    FormView1 = menuItem(Grid1Menu, "FormView1", QStringLiteral("Form View"));
    Grid1Menu->addSeparator();
    Lookupselectedrecords1 = menuItem(Grid1Menu, "Lookupselectedrecords1", QStringLiteral("Lookup Selected Records"));
    LookupALLRecords1 = menuItem(Grid1Menu, "LookupALLRecords1", QStringLiteral("Lookup ALL Records"));
    Grid1Menu->addSeparator();
    LinkACTFieldsItem = menuItem(Grid1Menu, "LinkACTFields", QStringLiteral("Link Selected Column to ACT!"));
    ClearLinksShowAllrecords1 = menuItem(Grid1Menu, "ClearLinksShowAllrecords1", QStringLiteral("Clear Links (Show All Records)"));
    HideMenuItem = menuItem(Grid1Menu, "HideMenuItem", QStringLiteral("Hide Selected Column"));
    ProtectselectedColumn1 = menuItem(Grid1Menu, "ProtectselectedColumn1", QStringLiteral("Protect selected Column"));
    Grid1Menu->addSeparator();
    RefreshDatabase1 = menuItem(Grid1Menu, "RefreshDatabase1", QStringLiteral("Refresh Database"));
    RestoreDefaults1 = menuItem(Grid1Menu, "RestoreDefaults1", QStringLiteral("Restore Layout Defaults"));
    Grid1Menu->addSeparator();
    Export1 = menuItem(Grid1Menu, "Export1", QStringLiteral("Export"));
    CopytoClipboard1 = menuItem(Grid1Menu, "CopytoClipboard1", QStringLiteral("Copy to Clipboard"));
    Grid1Menu->addSeparator();
    BlankFields1 = menuItem(Grid1Menu, "BlankFields1", QStringLiteral("Select \"Blank\" Fields"));
    Grid1Menu->addSeparator();
    // Options is a submenu; its menu and the action that opens it both carry the name Options2,
    // and the four items after go into it.
    Options2 = Grid1Menu->addMenu(QStringLiteral("Options"));
    Options2->setObjectName(QStringLiteral("Options2"));
    Options2->menuAction()->setObjectName(QStringLiteral("Options2"));
    FieldProperties1 = menuItem(Options2, "FieldProperties1", QStringLiteral("Field Properties"));
    Options = menuItem(Options2, "Options", QStringLiteral("Grid Options"));
    GridColors1 = menuItem(Options2, "GridColors1", QStringLiteral("Grid Colors"));
    Options1 = menuItem(Options2, "Options1", QStringLiteral("System Options"));
    Grid1Menu->addSeparator();
    DefineQueryParams2 = menuItem(Grid1Menu, "DefineQueryParams2", QStringLiteral("Define Query Params"));
    UnlinkthisDatabase1 = menuItem(Grid1Menu, "UnlinkthisDatabase1", QStringLiteral("Unlink this Database"));
    LockDB1 = menuItem(Grid1Menu, "LockDB1", QStringLiteral("Lock DB"));
    // As checkable, LockDB1 flips its check mark on each trigger before triggered is emitted, so
    // the state is already the new one when LockDB1Click runs.
    LockDB1->setCheckable(true);
    // Right clicks on Grid1 open this menu; Grid1MenuPopup runs first.
    popupOnRightClick(Grid1, Grid1Menu);

    Tablemenu = new QMenu(this);
    Tablemenu->setObjectName(QStringLiteral("Tablemenu"));
    OpenDB1 = menuItem(Tablemenu, "OpenDB1", QStringLiteral("Open DB"));
    Launch1 = menuItem(Tablemenu, "Launch1", QStringLiteral("Launch Host Application"));
    Delete = menuItem(Tablemenu, "Delete", QStringLiteral("Delete this Table"));
    Tablemenu->addSeparator();
    LinkExternalTable1 = menuItem(Tablemenu, "LinkExternalTable1", QStringLiteral("Link External Table"));
    Tablemenu->addSeparator();
    DefineQueryParams1 = menuItem(Tablemenu, "DefineQueryParams1", QStringLiteral("Define Query Params"));
    // TableList also has its own mouse-down routine, which Qt calls for the press; the menu opens
    // from the context-menu request.
    popupOnRightClick(TableList, Tablemenu);

    Grid2Menu = new QMenu(this);
    Grid2Menu->setObjectName(QStringLiteral("Grid2Menu"));
    DefineLink1 = menuItem(Grid2Menu, "DefineLink1", QStringLiteral("Define Link"));
    Grid2Menu->addSeparator();
    HideGrid2Column = menuItem(Grid2Menu, "HideGrid2Column", QStringLiteral("Hide"));
    RestoreGrid2Defaults = menuItem(Grid2Menu, "RestoreGrid2Defaults", QStringLiteral("Restore Layout Defaults"));
    Grid2Menu->addSeparator();
    GridOptions1 = menuItem(Grid2Menu, "GridOptions1", QStringLiteral("Grid Options"));
    popupOnRightClick(Grid2, Grid2Menu);
}

// The form owns every data component through unique_ptr, so they live until the form's members are
// destroyed.
void TBrindle::buildDataComponents() {
    KADDatabase = std::make_unique<TKADaoDatabase>();
    KADDatabase->SetDatabaseType(QStringLiteral("Access"));
    KADTable = std::make_unique<db::TKADaoTable>();
    KADTable2 = std::make_unique<db::TKADaoTable>();
    KADMasterTable = std::make_unique<db::TKADaoTable>();
    KADLookupTable = std::make_unique<db::TKADaoTable>();
    // Each data source is created over its table, so the tables come first.
    DataSource = std::make_unique<db::TDataSource>(KADTable.get());
    DataSource2 = std::make_unique<db::TDataSource>(KADTable2.get());
    MasterDataSource = std::make_unique<db::TDataSource>(KADMasterTable.get());
    KAField = std::make_unique<TKADaoField>(KADDatabase.get());
    // KADTable, KADTable2 and KADLookupTable all use KADDatabase.
    for (db::TKADaoTable* table : {KADTable.get(), KADTable2.get(), KADLookupTable.get()})
        table->SetDatabase(KADDatabase.get());
    // KADTable2 takes DataSource, the source over KADTable, as its master source; Grid1 and
    // Navigator then work on KADTable, Grid2 and Navigator2 on KADTable2.
    KADTable2->SetMasterSource(DataSource.get());
    Grid1->SetDataSource(DataSource.get());
    Grid2->SetDataSource(DataSource2.get());
    Navigator->SetDataSource(DataSource.get());
    Navigator2->SetDataSource(DataSource2.get());

    // Only EventTimer runs from the start; Timer1 at 250 ms and ShowTimer at 2000 ms wait until
    // something starts them.
    Timer1 = timer(this, "Timer1", 250, false);
    ShowTimer = timer(this, "ShowTimer", 2000, false);
    EventTimer = timer(this, "EventTimer", 2000, true);
}
