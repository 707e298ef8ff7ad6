/*
 * A main window that acts as the ACT! host around a TActSession. It shows the record list with its
 * lookup bar, a detail form for each entity, the Notes/History, activities and sales sub-tabs, and
 * the control's tab, which holds a THostedControl. Menu actions and script calls such as
 * RunCommand, SetField and Goto run through the same methods: these write to the session and
 * store, then tell the control about it, under ACT! 6 through session events and under later
 * generations through caption commands. The session's signals call back into the window, for
 * instance through syncFromSession. Every change the window makes itself sets syncing_ with
 * QScopedValueRollback, so those round trips and the widgets' own change signals do not act again.
 * Edits are held by column in edits_ until saveEdits writes them, and moving, changing view,
 * logging on and shutting down save first.
 */
#include "acthost/host/HostWindow.h"

#include "acthost/host/TabSource.h"
#include "platform/core/Trace.h"
#include "platform/datetime/DateText.h"
#include "platform/datetime/DateTime.h"
#include "platform/files/Files.h"
#include "platform/messages/Messages.h"

#include <QAction>
#include <QActionGroup>
#include <QCloseEvent>
#include <QComboBox>
#include <QCoreApplication>
#include <QDateTime>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QIcon>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QMenuBar>
#include <QProcess>
#include <QPushButton>
#include <QScopedValueRollback>
#include <QScrollArea>
#include <QSplitter>
#include <QStackedWidget>
#include <QStandardItemModel>
#include <QStatusBar>
#include <QTabWidget>
#include <QTimer>
#include <QTableView>
#include <QToolBar>
#include <QVBoxLayout>

namespace acthost {
namespace {

const QString kNotesTab = QStringLiteral("Notes/History");
// The text of the history entry recorded when the Regarding box is left empty.
const QString kDefaultHistoryText = QStringLiteral("Call completed");

// History entry types and the words ACT! shows for them.
constexpr int kCallType = 101;
// A code that is not in the table is shown as it stands: "101" reads "Call", but an unlisted code
// reads as its own digits.
QString noteTypeText(const QString& code) {
    static const QHash<QString, QString> words{{"100", "Note"},    {"101", "Call"},   {"102", "Meeting"},
                                               {"103", "To-do"},   {"104", "E-mail"}, {"105", "Other"}};
    return words.value(code, code);
}
// Same as noteTypeText: an unknown status code is shown as it is.
QString statusText(const QString& code) {
    static const QHash<QString, QString> words{{"0", "Open"}, {"1", "Won"}, {"2", "Lost"}};
    return words.value(code, code);
}

// A command's name as scripts give it: without "&", "..." and surrounding blanks.
QString commandKey(QString text) { return text.remove('&').remove(QStringLiteral("...")).trimmed().toCaseFolded(); }

// detailPage creates only combo boxes and line edits, so any editor that is not a combo box is
// taken to be a line edit.
QString editorText(const QWidget* editor) {
    if (auto* combo = qobject_cast<const QComboBox*>(editor))
        return combo->currentText();
    return static_cast<const QLineEdit*>(editor)->text();
}

// Combo boxes here are editable, so setting the edit text also shows a value that is not in the
// pick list.
void setEditorText(QWidget* editor, const QString& text) {
    if (auto* combo = qobject_cast<QComboBox*>(editor))
        combo->setEditText(text);
    else
        static_cast<QLineEdit*>(editor)->setText(text);
}

// Dates are stored as ISO text and shown in the system's date and time format, as ACT! shows
// them; text that is not a date is shown and stored as it stands.
bool isDateField(const act::TFieldDef& def) {
    // Date, DateTime and TimeStamp fields all go through the date conversion.
    return def.Type == act::FieldType::Date || def.Type == act::FieldType::DateTime ||
           def.Type == act::FieldType::TimeStamp;
}

// The record manager (read-only) is stored as the user's own contact record and shown as the
// user's name.
QString shownText(const act::TActStore& db, const act::TFieldDef& def, const QString& stored) {
    // The user whose MyRecordId equals the stored id gives the shown name; when no user matches,
    // the stored id is shown as is.
    if (def.Id == act::FieldId::RecordManager) {
        for (const act::TUser& user : db.Users())
            if (user.MyRecordId == stored)
                return user.Name;
        return stored;
    }
    // Empty values stay empty, and fields that are not dates are shown unconverted.
    if (!isDateField(def) || stored.isEmpty())
        return stored;
    if (def.Type == act::FieldType::Date) {
        const QDate date = QDate::fromString(stored, Qt::ISODate);
        // A date-only value is shown as the start of that day; text that is not an ISO date is
        // shown as stored.
        return date.isValid() ? plat::DateToStr(plat::FromQDateTime(date.startOfDay())) : stored;
    }
    const QDateTime when = QDateTime::fromString(stored, Qt::ISODate);
    return when.isValid() ? plat::DateTimeToStr(plat::FromQDateTime(when)) : stored;
}

// The reverse of shownText. Text typed into a date field that parses as a date or time is stored
// as ISO text: only the date part for Date fields, the full date and time for the other two types.
// Text that does not parse is stored as typed.
QString storedText(const act::TFieldDef& def, const QString& shown) {
    plat::TDateTime value;
    if (!isDateField(def) || shown.trimmed().isEmpty() || !plat::TryStrToDateTime(shown, value))
        return shown;
    const QDateTime when = plat::ToQDateTime(value);
    return def.Type == act::FieldType::Date ? when.date().toString(Qt::ISODate) : when.toString(Qt::ISODate);
}

// The field of the name shown in lists and matched by "goto".
int nameFieldId(act::Entity entity) { return entity == act::Entity::Contact ? act::FieldId::ContactName : 25; }

// The notes field that links an entry to its contact, group or company.
int noteOwnerFieldId(act::Entity owner) {
    return owner == act::Entity::Group ? 30 : owner == act::Entity::Company ? 31 : 29;
}

// The entity a sub-tab lists and the field ids of its columns in order. fillSubTabs leaves out any
// id the store does not define.
struct TSubTable {
    act::Entity Entity;
    QList<int> FieldIds;
};
const TSubTable kNotesTable{act::Entity::NoteHistory, {27, 25, 26}};
const TSubTable kActivitiesTable{act::Entity::Activity, {28, 25, 26, 27, 40}};
const TSubTable kSalesTable{act::Entity::Opportunity, {38, 27, 28, 35, 31}};

// A read-only grid whose model it owns, selecting whole rows. Only selectable grids allow several
// rows to be marked, for the session's selected rows; the others take one row at a time.
QTableView* newGrid(QWidget* parent, const QString& name, bool selectable) {
    auto* grid = new QTableView(parent);
    grid->setObjectName(name);
    grid->setModel(new QStandardItemModel(grid));
    grid->setEditTriggers(QAbstractItemView::NoEditTriggers);
    grid->setSelectionBehavior(QAbstractItemView::SelectRows);
    grid->setSelectionMode(selectable ? QAbstractItemView::ExtendedSelection : QAbstractItemView::SingleSelection);
    grid->setAlternatingRowColors(true);
    grid->verticalHeader()->hide();
    grid->verticalHeader()->setDefaultSectionSize(22);
    grid->horizontalHeader()->setStretchLastSection(true);
    grid->setShowGrid(false);
    return grid;
}

}  // namespace

// One page per entity, built on first use by detailPage and kept in pages_. The keys of Editors
// are column names, which are also each editor's objectName.
struct THostWindow::TDetailPage {
    QWidget* Page = nullptr;
    QLabel* Note = nullptr;  // the group view's word on what the control's tab shows
    QList<act::TFieldDef> Fields;
    QHash<QString, QWidget*> Editors;  // by column
};

// Classes are registered and the session is marked alive before the widgets are built. The
// session's signals are connected before enterView shows the first view, and AddDeclaredTab comes
// last, so the control's first command finds a record already in view.
THostWindow::THostWindow(act::TActSession& session, QWidget* parent) : QMainWindow(parent), session_(session) {
    setObjectName(QStringLiteral("ActHostWindow"));
    classCookies_ = act::RegisterClassesInProcess(session_);
    session_.SetAlive(true);
    buildUi();
    buildCommands();

    // Each session handler runs under guarded, so an exception in it shows in the status bar
    // instead of leaving the slot.
    connect(&session_, &act::TActSession::ViewStateChanged, this, [this] { guarded([this] { syncFromSession(); }); });
    connect(&session_, &act::TActSession::RecordWritten, this,
            [this](act::Entity entity, const QString& id) { guarded([&] { recordWritten(entity, id); }); });
    connect(&session_, &act::TActSession::RecordAdded, this,
            [this](act::Entity entity, const QString&) { guarded([&] { recordsChanged(entity); }); });
    connect(&session_, &act::TActSession::RecordDeleted, this,
            [this](act::Entity entity, const QString&) { guarded([&] { recordsChanged(entity); }); });
    connect(&session_, &act::TActSession::AuxCommandsChanged, this, [this] { rebuildAuxCommands(); });
    // The session can ask the window to write its held edits through this hook; it saves without
    // telling the control.
    session_.SetSaveHook([this] { saveEdits(); });
    if (!act6())
        session_.SetCaptionWriter([this](const QString& command) { writeCommand(command); });

    enterView(session_.View());
    AddDeclaredTab();
}

// Does nothing once a control tab exists, so it can be called again after the tab installer has
// declared a tab (DeclareDemoTab). When a tab was made, the control gets its start command;
// writeCommand drops it when the tab only shows a placeholder.
void THostWindow::AddDeclaredTab() {
    if (controlTabIndex_ >= 0)
        return;
    createControlTab();
    if (controlTabIndex_ >= 0)
        writeCommand(act6() ? kCreateCommand : PluginStartCommand(session_.Db().FileName()));
}

// Shutdown runs while the hooks still reach this window; clearing them afterwards keeps the
// session from calling into a window that is being destroyed.
THostWindow::~THostWindow() {
    Shutdown();
    session_.SetCaptionWriter({});
    session_.SetSaveHook({});
    act::RevokeClassesInProcess(classCookies_);
}

void THostWindow::buildUi() {
    setWindowTitle(session_.Caption());
    // Wide enough for the control's whole toolbar (the navigator, Help and Mode) beside the list.
    resize(1300, 800);

    // The record list with its lookup bar.
    auto* listPanel = new QWidget;
    // The list panel goes on the left; on the right, the detail stack sits above the sub-tabs.
    auto* listLayout = new QVBoxLayout(listPanel);
    listLayout->setContentsMargins(0, 0, 0, 0);
    lookupBar_ = new QWidget(listPanel);
    lookupBar_->setObjectName(QStringLiteral("LookupBar"));
    auto* barLayout = new QHBoxLayout(lookupBar_);
    barLayout->setContentsMargins(4, 4, 4, 4);
    lookupField_ = new QComboBox(lookupBar_);
    lookupField_->setObjectName(QStringLiteral("LookupField"));
    lookupOp_ = new QComboBox(lookupBar_);
    lookupOp_->setObjectName(QStringLiteral("LookupOperator"));
    lookupOp_->addItems({QStringLiteral("starts with"), QStringLiteral("contains"), QStringLiteral("="),
                         QStringLiteral("<>"), QStringLiteral("like"), QStringLiteral("<"), QStringLiteral(">")});
    lookupValue_ = new QLineEdit(lookupBar_);
    lookupValue_->setObjectName(QStringLiteral("LookupValue"));
    lookupValue_->setPlaceholderText(tr("Value"));
    auto* lookupGo = new QPushButton(tr("Lookup"), lookupBar_);
    auto* lookupClose = new QPushButton(tr("Close"), lookupBar_);
    barLayout->addWidget(lookupField_, 2);
    barLayout->addWidget(lookupOp_, 1);
    barLayout->addWidget(lookupValue_, 2);
    barLayout->addWidget(lookupGo);
    barLayout->addWidget(lookupClose);
    // The bar stays hidden until the Lookup by Field command shows it.
    lookupBar_->hide();
    connect(lookupGo, &QPushButton::clicked, this, [this] { guarded([this] { runLookupBar(); }); });
    connect(lookupValue_, &QLineEdit::returnPressed, this, [this] { guarded([this] { runLookupBar(); }); });
    connect(lookupClose, &QPushButton::clicked, lookupBar_, &QWidget::hide);

    model_ = new TRecordListModel(session_, this);
    list_ = new QTableView(listPanel);
    list_->setObjectName(QStringLiteral("RecordList"));
    list_->setModel(model_);
    list_->setSelectionBehavior(QAbstractItemView::SelectRows);
    list_->setSelectionMode(QAbstractItemView::SingleSelection);
    list_->setAlternatingRowColors(true);
    list_->setShowGrid(false);
    list_->setWordWrap(false);
    list_->verticalHeader()->hide();
    list_->verticalHeader()->setSectionResizeMode(QHeaderView::Fixed);
    list_->verticalHeader()->setDefaultSectionSize(22);
    list_->horizontalHeader()->setDefaultSectionSize(128);
    list_->horizontalHeader()->setStretchLastSection(true);
    // The window's own selectCurrentRow moves the current row while syncing_ is set, so only a
    // user's move reaches moveTo.
    connect(list_->selectionModel(), &QItemSelectionModel::currentRowChanged, this, [this](const QModelIndex& current) {
        if (!syncing_ && current.isValid())
            guarded([&] { moveTo(model_->IdAt(current.row())); });
    });
    listLayout->addWidget(lookupBar_);
    listLayout->addWidget(list_);

    // The detail view over the record's tabs.
    details_ = new QStackedWidget;
    details_->setObjectName(QStringLiteral("DetailView"));
    tabs_ = new QTabWidget;
    tabs_->setObjectName(QStringLiteral("DetailTabs"));
    tabs_->setDocumentMode(true);

    auto* notesPage = new QWidget;
    auto* notesLayout = new QVBoxLayout(notesPage);
    notesLayout->setContentsMargins(4, 4, 4, 4);
    auto* historyBar = new QHBoxLayout;
    historyText_ = new QLineEdit(notesPage);
    historyText_->setObjectName(QStringLiteral("HistoryText"));
    historyText_->setPlaceholderText(tr("Regarding (for Record History)"));
    historyBar->addWidget(historyText_);
    notesLayout->addLayout(historyBar);
    notes_ = newGrid(notesPage, QStringLiteral("NotesGrid"), false);
    notesLayout->addWidget(notes_);
    tabs_->addTab(notesPage, kNotesTab);
    // Activities and sales allow several rows to be marked, and each change of their selection is
    // passed to the session under the tab's name.
    activities_ = newGrid(tabs_, QStringLiteral("ActivitiesGrid"), true);
    tabs_->addTab(activities_, QString::fromLatin1(act::kActivitiesTab));
    sales_ = newGrid(tabs_, QStringLiteral("SalesGrid"), true);
    tabs_->addTab(sales_, QString::fromLatin1(act::kSalesTab));
    connect(activities_->selectionModel(), &QItemSelectionModel::selectionChanged, this,
            [this] { guarded([this] { selectedRowsChanged(QString::fromLatin1(act::kActivitiesTab), activities_); }); });
    connect(sales_->selectionModel(), &QItemSelectionModel::selectionChanged, this,
            [this] { guarded([this] { selectedRowsChanged(QString::fromLatin1(act::kSalesTab), sales_); }); });
    connect(tabs_, &QTabWidget::currentChanged, this, [this](int index) { guarded([&] { tabChanged(index); }); });

    auto* right = new QSplitter(Qt::Vertical);
    right->addWidget(details_);
    right->addWidget(tabs_);
    right->setStretchFactor(0, 3);
    right->setStretchFactor(1, 2);
    auto* main = new QSplitter(Qt::Horizontal);
    main->addWidget(listPanel);
    main->addWidget(right);
    main->setStretchFactor(0, 2);
    main->setStretchFactor(1, 3);
    main->setSizes({400, 900});
    setCentralWidget(main);

    toolbar_ = addToolBar(tr("ACT!"));
    toolbar_->setObjectName(QStringLiteral("ActToolbar"));
    toolbar_->setMovable(false);
    toolbar_->setToolButtonStyle(Qt::ToolButtonTextOnly);
    auto* status = new QLabel;
    status->setObjectName(QStringLiteral("SessionStatus"));
    // updateStatus finds this label again by its object name.
    statusBar()->addPermanentWidget(status);
}

// commands_ keeps each command's name and run function, so RunCommand can run it by name without
// the action. A triggered action runs under guarded.
QAction* THostWindow::addCommand(const QString& text, std::function<void()> run, const QKeySequence& key) {
    auto* action = new QAction(text, this);
    action->setShortcut(key);
    connect(action, &QAction::triggered, this, [this, run] { guarded(run); });
    commands_.push_back({text, action, std::move(run)});
    return action;
}

void THostWindow::buildCommands() {
    QMenu* file = menuBar()->addMenu(tr("&File"));
    QAction* save = addCommand(tr("&Save"), [this] { Save(); }, QKeySequence::Save);
    QAction* add = addCommand(tr("&New Record"), [this] { NewRecord(); }, QKeySequence::New);
    file->addActions({save, add});
    file->addSeparator();
    file->addAction(addCommand(tr("E&xit"), [this] { close(); }, QKeySequence::Quit));

    QMenu* view = menuBar()->addMenu(tr("&View"));
    auto* views = new QActionGroup(this);
    QList<QAction*> viewActions;
    // Each view action carries its ViewType in data(), which updateViewActions compares with the
    // view shown; the action group keeps one of them checked.
    QList<std::pair<QString, act::ViewType>> kinds{{tr("&Contacts"), act::ViewType::Contact}, {tr("&Groups"), act::ViewType::Group}};
    if (!act6())  // ACT! 6 kept no company records, so it had no Companies view
        kinds.append({tr("Com&panies"), act::ViewType::Company});
    for (auto [text, type] : kinds) {
        QAction* a = addCommand(text, [this, type] { ShowView(type); });
        a->setCheckable(true);
        a->setChecked(type == session_.View());
        a->setData(static_cast<int>(type));
        views->addAction(a);
        viewActions << a;
    }
    view->addActions(viewActions);
    view->addSeparator();
    QAction* prev = addCommand(tr("&Previous Record"), [this] { Prev(); }, QKeySequence(Qt::CTRL | Qt::Key_PageUp));
    QAction* next = addCommand(tr("Ne&xt Record"), [this] { Next(); }, QKeySequence(Qt::CTRL | Qt::Key_PageDown));
    view->addActions({prev, next});

    QMenu* lookup = menuBar()->addMenu(tr("&Lookup"));
    lookup->addAction(addCommand(tr("Lookup &All"), [this] { LookupAll(); }));
    lookup->addAction(addCommand(tr("Lookup by &Field..."), [this] {
        lookupBar_->show();
        lookupValue_->setFocus();
    }));

    QMenu* write = menuBar()->addMenu(tr("&Write"));
    // An empty Regarding box records the default text, and the box is cleared after the entry is
    // added.
    write->addAction(addCommand(tr("Record &History"), [this] {
        const QString text = historyText_->text().trimmed();
        AddHistory(text.isEmpty() ? kDefaultHistoryText : text);
        historyText_->clear();
    }));

    // The Tools commands exist only for ACT! 2005+, and both write a command into the control's
    // caption.
    if (!act6()) {
        QMenu* tools = menuBar()->addMenu(tr("&Tools"));
        tools->addAction(addCommand(tr("&Post Transaction"), [this] { WriteCaption(kPostTransactionCommand); }));
        tools->addAction(addCommand(tr("&Vantor Tools"), [this] { WriteCaption(kToolsCommand); }));
    }

    toolbar_->addActions(viewActions);
    toolbar_->addSeparator();
    toolbar_->addActions({prev, next, save, add});
    toolbar_->addSeparator();
}

// Any std::exception from the action is traced and shown in the status bar for ten seconds instead
// of propagating. Exceptions of other types still pass through.
void THostWindow::guarded(const std::function<void()>& action) {
    try {
        action();
    } catch (const std::exception& e) {
        const QString text = e.what();
        plat::Trace(QStringLiteral("ACT! host: %1").arg(text));
        statusBar()->showMessage(text, 10000);
    }
}

// There are three outcomes. A tab that is read hosts the control. A read that raises gives a tab
// with a placeholder saying what is wrong. Nothing declared and no error gives only a status
// notice and no tab, and controlTabIndex_ stays negative so AddDeclaredTab can try again.
void THostWindow::createControlTab() {
    std::optional<TControlTab> tab;
    QString problem;
    try {
        tab = act6() ? ReadTabFile(session_.TabFileFolder()) : ReadPluginTab();
    } catch (const plat::Exception& e) {
        problem = e.Message();
    }
    if (!tab && problem.isEmpty()) {
        statusBar()->showMessage(act6() ? tr("No tab file %1 in %2: the control has no tab.").arg(kTabFileName, session_.TabFileFolder())
                                        : tr("%1 declares no [%2] tab: the control has no tab.").arg(kPluginTabIni, kPluginTabSection));
        return;
    }
    // A tab declared after start-up (the demo's installer run) replaces the notice that
    // there was none.
    statusBar()->clearMessage();
    // A damaged declaration still gets a tab, under the default caption.
    controlTab_ = tab ? tab->Caption : kDefaultTabCaption;
    auto* page = new QWidget;
    page->setObjectName(QStringLiteral("ControlTab"));
    if (tab)
        control_ = std::make_unique<THostedControl>(tab->Clsid, page);
    else
        ShowPlaceholder(page, problem);
    // Inserting the first tab can change the current index; syncing_ keeps tabChanged from passing
    // that to the session.
    QScopedValueRollback guard(syncing_, true);  // adding a tab is no change of the user's
    // ACT! 2005+ places the plug-in's tab where its tab position (1 the first) says.
    const int position = act6() ? 0 : session_.TabPosition();
    // Tab position 2 with three tabs inserts at index 1, so the tab is second. A position past the
    // end is clamped to append, and 0 or less appends; ACT! 6 always appends.
    controlTabIndex_ = position > 0 ? tabs_->insertTab(std::min(position - 1, tabs_->count()), page, controlTab_)
                                    : tabs_->addTab(page, controlTab_);
    if (!act6())
        session_.SetControlTab(controlTab_);
}

// The page is built once per entity and added to the detail stack. The unique id field gets no
// editor, so it is neither shown nor editable.
THostWindow::TDetailPage& THostWindow::detailPage(act::Entity entity) {
    auto& slot = pages_[entity];
    if (slot)
        return *slot;
    slot = std::make_unique<TDetailPage>();
    TDetailPage& page = *slot;
    auto* form = new QWidget;
    auto* grid = new QGridLayout(form);
    grid->setHorizontalSpacing(10);
    grid->setVerticalSpacing(4);
    int index = 0;
    for (const act::TFieldDef& field : session_.Db().Fields(entity)) {
        if (field.Id == act::FieldId::UniqueId)
            continue;
        QWidget* editor;
        // Pick-list fields become editable combo boxes. editTextChanged also fires when the window
        // sets the text itself, hence the syncing_ check; a line edit's textEdited fires only for
        // typing, so it needs none.
        if (!field.PickList.isEmpty()) {
            auto* combo = new QComboBox(form);
            combo->setEditable(true);
            combo->addItems(field.PickList);
            connect(combo, &QComboBox::editTextChanged, this, [this, column = field.Column](const QString& text) {
                if (!syncing_)
                    markEdited(column, text);
            });
            // A read-only pick-list field is disabled rather than made read-only.
            combo->setEnabled(!field.ReadOnly);
            editor = combo;
        } else {
            auto* line = new QLineEdit(form);
            // A read-only field may show other text than it stores (the record manager's name
            // for the user's record id): only what the user types is held to the field's length.
            if (field.Length > 0 && !field.ReadOnly)
                line->setMaxLength(field.Length);
            line->setReadOnly(field.ReadOnly);
            connect(line, &QLineEdit::textEdited, this,
                    [this, column = field.Column](const QString& text) { markEdited(column, text); });
            editor = line;
        }
        editor->setObjectName(field.Column);
        auto* label = new QLabel(field.Label, form);
        label->setBuddy(editor);
        // Fields fill two label-and-editor pairs per row: index 0 goes to row 0, columns 0-1;
        // index 1 to row 0, columns 2-3; index 2 to row 1, columns 0-1.
        const int row = index / 2, col = (index % 2) * 2;
        grid->addWidget(label, row, col, Qt::AlignRight);
        grid->addWidget(editor, row, col + 1);
        page.Fields << field;
        page.Editors.insert(field.Column, editor);
        ++index;
    }
    // The note spans all four columns one row below the fields. With 5 fields it goes in row
    // (5+1)/2+1 = 4, and adding 4 to the index puts the stretching row at 9/2+1 = 5, below the
    // note.
    if (entity == act::Entity::Group) {
        page.Note = new QLabel(form);
        page.Note->setObjectName(QStringLiteral("GroupViewNote"));
        page.Note->setWordWrap(true);
        page.Note->setFrameShape(QFrame::StyledPanel);
        page.Note->setMargin(6);
        grid->addWidget(page.Note, (index + 1) / 2 + 1, 0, 1, 4);
        index += 4;
    }
    grid->setColumnStretch(1, 1);
    grid->setColumnStretch(3, 1);
    grid->setRowStretch(index / 2 + 1, 1);
    auto* scroll = new QScrollArea;
    scroll->setWidgetResizable(true);
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setWidget(form);
    page.Page = scroll;
    details_->addWidget(scroll);
    return page;
}

// What is held is the stored form: a date typed as shown becomes ISO text. A column the store does
// not define keeps its text as typed.
void THostWindow::markEdited(const QString& column, const QString& text) {
    const auto def = session_.Db().FieldByColumn(act::EntityOfView(View()), column);
    edits_.insert(column, def ? storedText(*def, text) : text);
    QScopedValueRollback guard(syncing_, true);
    // The session hears that the record changed with syncing_ set, so its ViewStateChanged does
    // not come back into syncFromSession.
    session_.SetRecordChanged(true);
}

// Any edits held for the previous record are dropped here, so a caller that needs them kept saves
// before calling.
void THostWindow::showRecord(const QString& id) {
    currentId_ = id;
    edits_.clear();
    {
        QScopedValueRollback guard(syncing_, true);
        session_.SetRecordChanged(false);
    }
    fillDetail();
    fillSubTabs();
    selectCurrentRow();
}

// A record that is not in the lookup leaves the list with no selection.
void THostWindow::selectCurrentRow() {
    QScopedValueRollback guard(syncing_, true);
    const int row = model_->RowOf(currentId_);
    if (row >= 0) {
        list_->setCurrentIndex(model_->index(row, 0));
        list_->scrollTo(model_->index(row, 0));
    } else {
        list_->clearSelection();
    }
}

// With no record in view, the editors show an empty record and are disabled.
void THostWindow::fillDetail() {
    TDetailPage& page = detailPage(act::EntityOfView(View()));
    act::TRecord record;
    if (!currentId_.isEmpty())
        record = session_.Db().Record(act::EntityOfView(View()), currentId_);
    QScopedValueRollback guard(syncing_, true);
    const act::Entity entity = act::EntityOfView(View());
    for (auto it = page.Editors.begin(); it != page.Editors.end(); ++it) {
        const auto def = session_.Db().FieldByColumn(entity, it.key());
        setEditorText(it.value(), def ? shownText(session_.Db(), *def, record.value(it.key())) : record.value(it.key()));
        it.value()->setEnabled(!currentId_.isEmpty());
    }
}

// All three grids are rebuilt, with their headers even when no record is in view. The first item
// of each row carries the record id in UserRole for selectedRowsChanged, and type and status codes
// read as words.
void THostWindow::fillSubTabs() {
    const act::Entity owner = act::EntityOfView(View());
    QScopedValueRollback guard(syncing_, true);
    for (auto [grid, table] : {std::pair{notes_, &kNotesTable}, std::pair{activities_, &kActivitiesTable}, std::pair{sales_, &kSalesTable}}) {
        auto* model = static_cast<QStandardItemModel*>(grid->model());
        model->clear();
        QStringList headers;
        QList<act::TFieldDef> fields;
        for (int id : table->FieldIds)
            if (auto f = session_.Db().FieldById(table->Entity, id)) {
                fields << *f;
                headers << f->Label;
            }
        model->setHorizontalHeaderLabels(headers);
        if (currentId_.isEmpty())
            continue;
        for (const QString& id : session_.Db().SubRecords(table->Entity, owner, currentId_)) {
            const act::TRecord record = session_.Db().Record(table->Entity, id);
            QList<QStandardItem*> row;
            for (const act::TFieldDef& f : fields) {
                QString text = shownText(session_.Db(), f, record.value(f.Column));
                if (table->Entity == act::Entity::NoteHistory && f.Id == 25)
                    text = noteTypeText(text);
                else if (table->Entity == act::Entity::Opportunity && f.Id == 35)
                    text = statusText(text);
                row << new QStandardItem(text);
            }
            // When none of the table's fields exists, rows have no cells and are skipped.
            if (row.isEmpty())
                continue;
            row.first()->setData(id, Qt::UserRole);
            model->appendRow(row);
        }
        grid->resizeColumnsToContents();  // a record has few of them
    }
    // The rebuilt grids have nothing selected, so the session's selected rows are cleared to
    // match.
    session_.SetSelectedRows(QString::fromLatin1(act::kActivitiesTab), {});
    session_.SetSelectedRows(QString::fromLatin1(act::kSalesTab), {});
}

// The ids come from the column-0 items of the selected rows, which carry them in UserRole.
void THostWindow::selectedRowsChanged(const QString& tab, QTableView* table) {
    if (syncing_)
        return;
    QStringList ids;
    for (const QModelIndex& index : table->selectionModel()->selectedRows())
        ids << index.data(Qt::UserRole).toString();
    QScopedValueRollback guard(syncing_, true);
    session_.SetSelectedRows(tab, ids);
}

// Moving to the record already in view does nothing. Held edits are saved first, and the session's
// current id is set under syncing_ before the record is shown.
void THostWindow::moveTo(const QString& id) {
    if (id == currentId_)
        return;
    if (!edits_.isEmpty())
        Save();
    {
        QScopedValueRollback guard(syncing_, true);
        session_.SetCurrentId(View(), id);
    }
    showRecord(id);
    if (!act6())  // under ACT! 6 the session fired ContactPosChange as the record in view moved
        notifyMove(false);
}

// reload is passed only to ACT! 2005+ controls, in the record command. ACT! 6 hears only of
// contacts, so a move in its Companies view raises no event.
void THostWindow::notifyMove(bool reload) {
    if (!act6())
        writeCommand(PluginRecordCommand(View(), controlTab_, reload));
    else if (View() != act::ViewType::Company)
        session_.FireContactPosChange(currentId_);
}

// Nothing is written when the tab has no live control, and a failed write shows in the status bar
// instead of raising.
void THostWindow::writeCommand(const QString& text) {
    if (control_ && control_->Exists())
        guarded([&] { WriteCaption(text); });
}

// Unlike writeCommand, this raises when there is no control, for menu commands and scripts.
void THostWindow::WriteCaption(const QString& text) {
    if (!control_)
        throw plat::Exception(tr("There is no control on a tab to write into"));
    control_->WriteCaption(text);
    // The control's caption as it now reads, for the user who points at its tab.
    if (control_ && control_->Exists())
        tabs_->setTabToolTip(controlTabIndex_, tr("Caption: %1").arg(control_->ReadCaption()));
}

// Logs on to the same database file as another user; held edits are saved under the user before
// that.
void THostWindow::LogOn(const QString& userName) {
    if (!edits_.isEmpty())
        Save();
    session_.OpenDatabase(session_.Db().FileName(), userName);
    syncFromSession();
    updateStatus();
    notifyMove(true);
}

void THostWindow::ShowView(act::ViewType view) {
    if (view == View())
        return;
    // Raised before anything is saved or changed, so the current view stays as it is.
    if (act6() && view == act::ViewType::Company)
        throw plat::Exception(tr("ACT! 6 has no Companies view: it keeps no company records"));
    if (!edits_.isEmpty())
        Save();
    enterView(view);
    notifyMove(false);
}

// The session, the list model and the detail page switch first, then the current record is chosen.
// The lookup field box is cleared so runLookupBar refills it with the new entity's fields. When
// the view has no current id, the first listed record becomes current in the session too.
void THostWindow::enterView(act::ViewType view) {
    QScopedValueRollback guard(syncing_, true);
    session_.SetView(view);
    model_->SetView(view);
    TDetailPage& page = detailPage(act::EntityOfView(view));
    details_->setCurrentWidget(page.Page);
    if (page.Note)
        page.Note->setText(groupViewNote());
    lookupField_->clear();
    updateViewActions();
    rebuildAuxCommands();
    QString id = session_.CurrentId(view);
    if (id.isEmpty() && model_->rowCount() > 0)
        session_.SetCurrentId(view, id = model_->IdAt(0));
    showRecord(id);
    updateStatus();
}

// What the control's tab shows while a group is in view: ACT! 2005+ tells the control of the
// group, which shows the rows its links for groups select; ACT! 6 tells it of contacts only.
QString THostWindow::groupViewNote() const {
    const QString tab = controlTab_.isEmpty() ? QStringLiteral("control's") : controlTab_;
    if (act6())
        return tr("ACT! 6 tells the %1 tab of contacts only: in the Groups view it keeps the rows of the last "
                  "contact in view.").arg(tab);
    return tr("The %1 tab follows the group in view: it shows the rows that its field links for groups select "
              "(set them with its Link button while a group is in view). A table without links for groups "
              "shows all of its rows.").arg(tab);
}

// Only the view actions are checkable, so only they are updated.
void THostWindow::updateViewActions() {
    for (const TCommand& c : commands_)
        if (c.Action->isCheckable())
            c.Action->setChecked(c.Action->data().toInt() == static_cast<int>(View()));
}

// The whole store is searched for names starting with the prefix, and the first match in the
// current lookup's order is taken; matches outside the lookup do not count.
void THostWindow::GotoName(const QString& prefix) {
    const act::Entity entity = act::EntityOfView(View());
    const auto field = session_.Db().FieldById(entity, nameFieldId(entity));
    const QStringList found = field ? session_.Db().Lookup(entity, field->Column, QStringLiteral("starts with"), prefix) : QStringList();
    const QSet<QString> matches(found.begin(), found.end());
    for (int row = 0; row < model_->rowCount(); ++row)
        if (matches.contains(model_->IdAt(row)))
            return moveTo(model_->IdAt(row));
    throw plat::Exception(tr("No record in this lookup has a name that starts with \"%1\"").arg(prefix));
}

void THostWindow::Goto(const QString& id) {
    if (!session_.Db().Exists(act::EntityOfView(View()), id))
        throw plat::Exception(tr("There is no record %1 in this view").arg(id));
    moveTo(id);
}

void THostWindow::Next() {
    const int row = model_->RowOf(currentId_) + 1;
    if (row >= model_->rowCount())
        throw plat::Exception(tr("This is the last record of the lookup"));
    moveTo(model_->IdAt(row));
}

void THostWindow::Prev() {
    const int row = model_->RowOf(currentId_) - 1;
    if (row < 0)
        throw plat::Exception(tr("This is the first record of the lookup"));
    moveTo(model_->IdAt(row));
}

// A field's label is tried before its column name, so a label that equals another field's column
// wins.
act::TFieldDef THostWindow::fieldOf(const QString& name) const {
    const act::Entity entity = act::EntityOfView(View());
    auto def = session_.Db().FieldByLabel(entity, name);
    if (!def)
        def = session_.Db().FieldByColumn(entity, name);
    if (!def)
        throw plat::Exception(tr("This view has no field \"%1\"").arg(name));
    return *def;
}

// Works as typing would: the text is set under syncing_ so the combo's signal does not record it.
// It is then recorded once, as the editor now holds it, which a line edit's maximum length may
// have shortened.
void THostWindow::SetField(const QString& field, const QString& value) {
    if (currentId_.isEmpty())
        throw plat::Exception(tr("There is no record in view"));
    const act::Entity entity = act::EntityOfView(View());
    const act::TFieldDef def = fieldOf(field);
    QWidget* editor = detailPage(entity).Editors.value(def.Column);
    if (!editor)
        throw plat::Exception(tr("The field \"%1\" is not shown").arg(def.Label));
    if (def.ReadOnly)
        throw plat::Exception(tr("The field \"%1\" cannot be changed").arg(def.Label));
    {
        QScopedValueRollback guard(syncing_, true);
        setEditorText(editor, value);
    }
    markEdited(def.Column, editorText(editor));
}

// Returns false when there was nothing to write, and Save then tells the control nothing. The
// detail is filled again afterwards so that values the save set show.
bool THostWindow::saveEdits() {
    if (edits_.isEmpty() || currentId_.isEmpty())
        return false;
    act::TRecord values;
    for (auto it = edits_.cbegin(); it != edits_.cend(); ++it)
        values.insert(it.key(), it.value());
    session_.Db().Update(act::EntityOfView(View()), currentId_, values);
    edits_.clear();
    {
        QScopedValueRollback guard(syncing_, true);
        session_.SetRecordChanged(false);
    }
    model_->Refresh(currentId_);
    fillDetail();  // with the edit date the save set
    return true;
}

void THostWindow::Save() {
    if (!saveEdits())
        return;
    if (act6())
        session_.FireContactChange();
    else
        writeCommand(PluginUpdatedCommand(controlTab_));
}

// The new record's name field gets a name such as "New Contact" when the entity defines one. The
// session announces the addition before the window moves to the record.
void THostWindow::NewRecord() {
    if (!edits_.isEmpty())
        Save();
    const act::Entity entity = act::EntityOfView(View());
    const auto field = session_.Db().FieldById(entity, nameFieldId(entity));
    static const QHash<act::Entity, QString> names{{act::Entity::Contact, QStringLiteral("New Contact")},
                                                   {act::Entity::Group, QStringLiteral("New Group")},
                                                   {act::Entity::Company, QStringLiteral("New Company")}};
    act::TRecord values;
    if (field)
        values.insert(field->Column, names.value(entity));
    const QString id = session_.Db().Insert(entity, values);
    session_.NotifyAdded(entity, id);
    moveTo(id);
}

// Each column is found by field id. An id the store lacks gives an empty column, and those entries
// are removed before the insert. The entry is a Call, dated now, linked to the record in view, and
// has the user's own record as its record manager when the user is known.
void THostWindow::AddHistory(const QString& text) {
    if (currentId_.isEmpty())
        throw plat::Exception(tr("There is no record in view to record history for"));
    if (text.trimmed().isEmpty())
        throw plat::Exception(tr("A history entry needs a text"));
    act::TActStore& db = session_.Db();
    const auto column = [&db](int id) {
        const auto f = db.FieldById(act::Entity::NoteHistory, id);
        return f ? f->Column : QString();
    };
    act::TRecord values{{column(25), QString::number(kCallType)},
                        {column(26), text},
                        {column(27), QDateTime::currentDateTime().toString(Qt::ISODate)},
                        {column(noteOwnerFieldId(act::EntityOfView(View()))), currentId_}};
    if (const auto user = db.User(session_.UserName()))
        values.insert(column(act::FieldId::RecordManager), user->MyRecordId);
    values.remove(QString());
    db.Insert(act::Entity::NoteHistory, values);
    fillSubTabs();
    if (!act6())
        writeCommand(kNewHistoryCommand);
}

// Tab names are compared as command names are, ignoring "&", "..." and case.
void THostWindow::ShowTab(const QString& name) {
    for (int i = 0; i < tabs_->count(); ++i)
        if (commandKey(tabs_->tabText(i)) == commandKey(name)) {
            tabs_->setCurrentIndex(i);
            return;
        }
    throw plat::Exception(tr("There is no tab \"%1\"").arg(name));
}

// Ignored while the window changes tabs itself. Showing the control's tab under ACT! 2005+ tells
// the control to read the record again.
void THostWindow::tabChanged(int index) {
    if (syncing_ || index < 0)
        return;
    {
        QScopedValueRollback guard(syncing_, true);
        session_.SetActiveTab(tabs_->tabText(index));
    }
    if (index == controlTabIndex_ && !act6())
        notifyMove(true);
}

// The session picks the current record of the new lookup, and the control is told only when that
// record differs from the one before.
void THostWindow::LookupAll() {
    const QString before = currentId_;
    {
        QScopedValueRollback guard(syncing_, true);
        session_.LookupAll(View());
        model_->Reload();
    }
    showRecord(session_.CurrentId(View()));
    updateStatus();
    if (currentId_ != before)
        notifyMove(false);
}

// An empty result raises before anything is saved or changed, so the current lookup stays.
void THostWindow::LookupByField(const QString& field, const QString& op, const QString& value) {
    const act::TFieldDef def = fieldOf(field);
    const QStringList ids = session_.Db().Lookup(act::EntityOfView(View()), def.Column, op, value);
    if (ids.isEmpty())
        throw plat::Exception(tr("No records found where %1 %2 \"%3\"").arg(def.Label, op, value));
    if (!edits_.isEmpty())
        Save();
    const QString before = currentId_;
    {
        QScopedValueRollback guard(syncing_, true);
        session_.SetLookup(View(), ids);
        model_->Reload();
    }
    showRecord(session_.CurrentId(View()));
    updateStatus();
    if (currentId_ != before)
        notifyMove(false);
}

// The field box is filled on first use in each view, with columns as item data, which fieldOf
// accepts as well as labels.
void THostWindow::runLookupBar() {
    if (lookupField_->count() == 0)
        for (const act::TFieldDef& f : session_.Db().Fields(act::EntityOfView(View())))
            lookupField_->addItem(f.Label, f.Column);
    LookupByField(lookupField_->currentData().toString(), lookupOp_->currentText(), lookupValue_->text());
}

// Built-in commands are searched first; an aux command matches only if its toolbars include the
// view shown.
void THostWindow::RunCommand(const QString& name) {
    const QString key = commandKey(name);
    for (const TCommand& c : commands_)
        if (commandKey(c.Name) == key)
            return c.Run();
    for (const act::TAuxCommand& aux : session_.AuxCommands())
        if (commandKey(aux.Name) == key && aux.Toolbars.contains(static_cast<int>(View())))
            return runAuxCommand(aux);
    throw plat::Exception(tr("There is no command \"%1\"; the commands are: %2").arg(name, Commands().join(QStringLiteral(", "))));
}

// Names lose "&" and "..." but keep their case, and aux commands follow in toolbar order.
QStringList THostWindow::Commands() const {
    QStringList names;
    for (const TCommand& c : commands_)
        names << QString(c.Name).remove('&').remove(QStringLiteral("..."));
    for (const QAction* a : auxActions_)
        names << a->text();
    return names;
}

// The old aux actions are deleted on every call, which also takes them off the toolbar. New ones
// are made only under ACT! 6 with a database open, for the commands whose toolbars include the
// view shown.
void THostWindow::rebuildAuxCommands() {
    qDeleteAll(auxActions_);
    auxActions_.clear();
    if (!act6() || !session_.IsDatabaseOpen())
        return;
    for (const act::TAuxCommand& command : session_.AuxCommands()) {
        if (!command.Toolbars.contains(static_cast<int>(View())))
            continue;
        auto* action = new QAction(command.Name, this);
        action->setObjectName(QStringLiteral("AuxCommand_") + command.Id);
        action->setToolTip(command.Description.isEmpty() ? command.Name : command.Description);
        // The icon's path is looked up ignoring case; an icon that is missing leaves the action
        // with text only.
        const QString icon = plat::FindFileNoCase(plat::NativePath(command.SmallIcon));
        if (!command.SmallIcon.isEmpty() && plat::FileExists(icon))
            action->setIcon(QIcon(icon));
        connect(action, &QAction::triggered, this, [this, command] { guarded([&] { runAuxCommand(command); }); });
        toolbar_->addAction(action);
        auxActions_ << action;
    }
}

// Paths are looked up ignoring case. A program named "X.exe" that is missing is tried again as
// "X". The command's folder becomes the working directory only when it exists.
void THostWindow::runAuxCommand(const act::TAuxCommand& command) {
    QString program = plat::FindFileNoCase(plat::NativePath(command.Program));
    // A command registered for Windows names its program with ".exe"; ours have no extension.
    if (!plat::FileExists(program) && program.endsWith(QStringLiteral(".exe"), Qt::CaseInsensitive))
        program = plat::FindFileNoCase(program.chopped(4));
    if (!plat::FileExists(program) || !QFileInfo(program).isExecutable())
        throw plat::Exception(tr("The command \"%1\" names no program that can run: %2").arg(command.Name, command.Program));
    const QString folder = plat::FindFileNoCase(plat::NativePath(command.Folder));
    if (!QProcess::startDetached(program, {}, plat::DirectoryExists(folder) ? folder : QString()))
        throw plat::Exception(tr("The program %1 of the command \"%2\" could not be started").arg(program, command.Name));
    statusBar()->showMessage(tr("Started %1").arg(command.Name), 5000);
}

// Ignored while the window changes the session itself, after shutdown, and with no database open.
// A change of view or record saves held edits quietly, without telling the control.
void THostWindow::syncFromSession() {
    if (syncing_ || shutDown_ || !session_.IsDatabaseOpen())
        return;
    const act::ViewType view = session_.View();
    if (view != View()) {
        saveEdits();
        enterView(view);
    }
    QScopedValueRollback guard(syncing_, true);
    // The list is read again only when the session's lookup holds other ids.
    if (session_.LookupIds(view) != model_->Ids())
        model_->Reload();
    const QString id = session_.CurrentId(view);
    if (id != currentId_) {
        saveEdits();
        showRecord(id);
    } else {
        selectCurrentRow();  // in the lookup read again; the edits of the record stay
    }
    // The session's active tab is matched by text, ignoring case.
    const QString tab = session_.ActiveTab();
    for (int i = 0; i < tabs_->count(); ++i)
        if (tabs_->tabText(i).compare(tab, Qt::CaseInsensitive) == 0)
            tabs_->setCurrentIndex(i);
    updateStatus();
}

// A record of the entity in view refreshes its list row. The detail is filled again only for the
// current record with no held edits, so typing in progress is not overwritten. A record of another
// entity can appear only in the sub-tabs.
void THostWindow::recordWritten(act::Entity entity, const QString& id) {
    if (entity == act::EntityOfView(View())) {
        model_->Refresh(id);
        if (id == currentId_ && edits_.isEmpty())
            fillDetail();
    } else {
        fillSubTabs();
    }
}

// Adds and deletes in the listed entity reload the list once, from a single-shot timer that is not
// restarted while it waits. The wait is ten times the last reload's time, capped at 2 s: 80 ms
// gives 800 ms, 300 ms gives 2000 ms, and under 5 ms gives none.
void THostWindow::recordsChanged(act::Entity entity) {
    if (entity != act::EntityOfView(View())) {
        fillSubTabs();
        return;
    }
    if (!listReload_) {
        listReload_ = new QTimer(this);
        listReload_->setSingleShot(true);
        connect(listReload_, &QTimer::timeout, this, [this] { guarded([this] { reloadList(); }); });
    }
    if (!listReload_->isActive())
        listReload_->start(static_cast<int>(std::min<qint64>(2000, listReadMs_ < 5 ? 0 : 10 * listReadMs_)));
}

// The time taken here sets the wait recordsChanged uses for the next reload.
void THostWindow::reloadList() {
    if (shutDown_)
        return;
    QElapsedTimer clock;
    clock.start();
    model_->Reload();
    selectCurrentRow();
    updateStatus();
    listReadMs_ = clock.elapsed();
}

void THostWindow::updateStatus() {
    auto* label = statusBar()->findChild<QLabel*>(QStringLiteral("SessionStatus"));
    if (!session_.IsDatabaseOpen()) {
        label->setText(tr("No database open"));
        return;
    }
    label->setText(tr("%1  |  %2 (%3)  |  %4 records in lookup")
                       .arg(QFileInfo(session_.Db().FileName()).fileName(), session_.UserName(), session_.UserRole())
                       .arg(model_->rowCount()));
}

// Runs once. Held edits are saved first, and a failed save is only shown. shutDown_ is set before
// the database closes, so syncFromSession and reloadList ignore the signals that closing raises.
// ACT! 6 gets its close event before the database closes, and pending events are processed before
// the control is released; later generations get the close command. The window is then emptied.
void THostWindow::Shutdown() {
    if (shutDown_)
        return;
    guarded([this] { Save(); });
    shutDown_ = true;
    if (act6()) {
        session_.FireUserWantsToClose();
        session_.CloseDatabase();
        QCoreApplication::processEvents();  // the events reach the control before it goes
    } else {
        writeCommand(kCloseCommand);
        session_.CloseDatabase();
    }
    if (control_)
        control_->Release();
    session_.SetAlive(false);
    QScopedValueRollback guard(syncing_, true);
    currentId_.clear();
    edits_.clear();
    model_->Reload();
    rebuildAuxCommands();
    updateStatus();
}

void THostWindow::closeEvent(QCloseEvent* event) {
    // Closed while a statement waits for a lock: the window closes once the wait is over.
    if (plat::HoldWhileServing(this, [this] { close(); })) {
        event->ignore();
        return;
    }
    Shutdown();
    event->accept();
}

}  // namespace acthost
