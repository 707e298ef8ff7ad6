/*
 * Holds the table-name rule and three dialogs used when new tables are made in an .mdb database.
 * TNewTableDlg gathers the target path, which of four tables to create and their names, and the
 * record-scope and ID-translation choices. Its Next button checks the path and names; when only
 * existing table names stand in the way, it asks through TNewTableExistsDlg whether to append or
 * replace. TProgressDlg posts UM_CREATETABLESJOB to NotifyWindow once shown. It then takes
 * progress through StepProgress or UM_PROGRESS messages, and an abort is only recorded in Aborted.
 */
#include "datasources/NewTableDlg.h"

#include "control/BrindleImpl1.h"
#include "datasources/DialogParts.h"
#include "platform/files/Files.h"
#include "platform/ui/UiServices.h"

#include <QButtonGroup>
#include <QCheckBox>
#include <QCloseEvent>
#include <QCoreApplication>
#include <QFileInfo>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QRadioButton>
#include <QToolButton>
#include <QVBoxLayout>
#include <algorithm>

using namespace plat;

namespace {

QPushButton* Button(QWidget* parent, const char* name, const QString& text) { return DialogButton(parent, name, text); }

}  // namespace

// Accepts 1 to 64 characters that do not start with a space and hold none of ".", "!", "`", "[",
// "]" or a control character below 32. "My.Table" and " Notes" fail; "Notes 2" passes.
bool ValidTableName(const QString& name) {
    if (name.isEmpty() || name.size() > 64 || name.front() == ' ')
        return false;
    for (QChar c : name)
        if (c == '.' || c == '!' || c == '`' || c == '[' || c == ']' || c.unicode() < 32)
            return false;
    return true;
}

// ---- TProgressDlg ---------------------------------------------------------------------------

TProgressDlg::TProgressDlg(QWidget* parent) : QDialog(parent), messages_(std::make_unique<TMessageWindow>()) {
    setObjectName(QStringLiteral("ProgressDlg"));
    setWindowTitle(QStringLiteral("Vantor Progress"));
    setWindowFlags(Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowStaysOnTopHint);
    ProgressLbl = Named(new QLabel(QStringLiteral("Please wait..."), this), "ProgressLbl");
    ProgressBar1 = Named(new QProgressBar(this), "ProgressBar1");
    AbortBtn = Button(this, "AbortBtn", QStringLiteral("Abort"));
    AbortBtn->setToolTip(QStringLiteral("Cancel the current operation"));
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(ProgressLbl);
    layout->addWidget(ProgressBar1);
    layout->addWidget(AbortBtn, 0, Qt::AlignHCenter);
    setMinimumWidth(360);
    connect(AbortBtn, &QPushButton::clicked, this, [this] { AbortBtnClick(); });
    // A sender posting to Handle() passes the position in wParam and the maximum in lParam. The
    // reply -1 tells it the user asked to abort; 0 tells it to go on.
    messages_->On(UM_PROGRESS, [this](WPARAM position, LPARAM maximum) -> LRESULT {
        ProgressBar1->setMaximum(static_cast<int>(maximum));
        ProgressBar1->setValue(static_cast<int>(position));
        return Aborted ? -1 : 0;
    });
}

TProgressDlg::~TProgressDlg() = default;

HWND TProgressDlg::Handle() const { return messages_->Handle(); }

void TProgressDlg::showEvent(QShowEvent* e) {
    QDialog::showEvent(e);
    // The bar starts at 0 of 10 until the job reports its own range. The job is started by a
    // posted message, so it runs from the event loop only after the dialog is on screen.
    ProgressBar1->setMaximum(10);
    ProgressBar1->setValue(0);
    PostMessage(NotifyWindow, UM_CREATETABLESJOB, 0, 0);
}

// The dialog has no close box: Escape and the window manager's close only ask for an abort.
void TProgressDlg::closeEvent(QCloseEvent* e) {
    // Ignoring the event keeps the dialog open; only the job's end closes it.
    e->ignore();
    AbortBtnClick();
}

// Escape reaches reject(); turning it into an abort request keeps the dialog from closing under a
// running job.
void TProgressDlg::reject() { AbortBtnClick(); }

void TProgressDlg::AbortBtnClick() {
    if (Aborted)
        return;
    ProgressLbl->setText(QStringLiteral("Canceling...please wait"));
    // repaint() draws the label at once, since the job may keep the event loop busy until the next
    // StepProgress.
    ProgressLbl->repaint();
    // Only the flag is set: the job stops when StepProgress returns false or UM_PROGRESS answers
    // -1.
    Aborted = true;
}

bool TProgressDlg::StepProgress(const QString& text, int position) {
    // Steps without text are handled only on multiples of 8, to limit redraws and event
    // processing. Position 5 returns true at once, while position 16 processes pending events and
    // moves the bar. A step with text always goes through.
    if (position % 8 != 0 && text.isEmpty())
        return true;
    // Once aborted, events are no longer processed, but the label and bar still move, and every
    // later call returns false.
    if (!Aborted)
        ProcessMessages();
    if (!text.isEmpty())
        ProgressLbl->setText(text);
    ProgressBar1->setValue(position);
    return !Aborted;
}

// ---- TNewTableDlg ---------------------------------------------------------------------------

TNewTableDlg::TNewTableDlg(QWidget* parent) : QDialog(parent) {
    setObjectName(QStringLiteral("NewTableDlg"));
    setWindowTitle(QStringLiteral("Create New Table(s) from the ACT! database"));
    auto* dbLabel = new QLabel(QStringLiteral("Add newly created Table(s) to the following database:"), this);
    DatabaseName = Named(new QLineEdit(this), "DatabaseName");
    OpenDBBtn = Named(new QToolButton(this), "OpenDBBtn");
    OpenDBBtn->setText(QStringLiteral("..."));
    OpenDBBtn->setToolTip(QStringLiteral("Select a database"));

    const QString hint = QStringLiteral("Create a new Table from this ACT source");
    const auto check = [&](const char* name, const QString& text, bool checked) {
        auto* box = Named(new QCheckBox(text, this), name);
        box->setToolTip(hint);
        box->setChecked(checked);
        return box;
    };
    // Only the Contacts box starts checked; each box enables its name edit through
    // IncNotesChkClick.
    IncContactsChk = check("IncContactsChk", QStringLiteral("Create Contacts Table"), true);
    IncNotesChk = check("IncNotesChk", QStringLiteral("Create Notes"), false);
    IncHistoryChk = check("IncHistoryChk", QStringLiteral("Include History entries"), false);
    IncActivityChk = check("IncActivityChk", QStringLiteral("Create Activity Table"), false);
    IncSalesChk = check("IncSalesChk", QStringLiteral("Create Sales/Opportunities Table"), false);
    const auto edit = [&](const char* name) {
        auto* line = Named(new QLineEdit(this), name);
        line->setToolTip(QStringLiteral("Specify the name of the table"));
        return line;
    };
    NewTableName = edit("NewTableName");
    NewNotesTablename = edit("NewNotesTablename");
    NewActivityTablename = edit("NewActivityTablename");
    NewSalesTablename = edit("NewSalesTablename");

    ContactGrp = Named(new QGroupBox(QStringLiteral("ACT! Records"), this), "ContactGrp");
    ContactGrpButtons = new QButtonGroup(this);
    auto* scopeLayout = new QVBoxLayout(ContactGrp);
    // Radio ids are the list positions 0 to 2, which ContactGrpIndex returns.
    const QStringList scopes{QStringLiteral("All"), QStringLiteral("Current Lookup"), QStringLiteral("Current ")};
    for (int i = 0; i < scopes.size(); ++i) {
        auto* radio = new QRadioButton(scopes[i], ContactGrp);
        radio->setObjectName(QStringLiteral("ContactGrp%1").arg(i));
        ContactGrpButtons->addButton(radio, i);
        scopeLayout->addWidget(radio);
    }
    TranslateIDChk = check("TranslateIDChk", QStringLiteral("Translate IDs"), false);
    TranslateIDChk->setToolTip(QStringLiteral("Replaces fields containing UniqueIDs with the common name"));
    TranslateModeGrp = Named(new QGroupBox(QStringLiteral("Convert Contact's ID to:"), this), "TranslateModeGrp");
    TranslateModeButtons = new QButtonGroup(this);
    auto* modeLayout = new QVBoxLayout(TranslateModeGrp);
    // Ids 0 and 1 are what TranslateModeIndex returns.
    const QStringList modes{QStringLiteral("Contact's name"), QStringLiteral("Numerical Code")};
    for (int i = 0; i < modes.size(); ++i) {
        auto* radio = new QRadioButton(modes[i], TranslateModeGrp);
        radio->setObjectName(QStringLiteral("TranslateModeGrp%1").arg(i));
        TranslateModeButtons->addButton(radio, i);
        modeLayout->addWidget(radio);
    }
    // One button of each group is checked from the start, and the exclusive groups keep one
    // checked after that.
    SetContactGrpIndex(0);
    SetTranslateModeIndex(0);
    WarnLbl = Named(new QLabel(this), "WarnLbl");
    WarnLbl->setStyleSheet(QStringLiteral("color: red"));
    WarnLbl->hide();
    OKBtn = Button(this, "OKBtn", QStringLiteral("Next"));
    OKBtn->setDefault(true);
    OKBtn->setToolTip(QStringLiteral("Select fields to use in structure of new tables"));
    CancelBtn = Button(this, "CancelBtn", QStringLiteral("Cancel"));
    HelpBtn = Button(this, "HelpBtn", QStringLiteral("Help"));

    auto* grid = new QGridLayout;
    grid->addWidget(dbLabel, 0, 0, 1, 2);
    auto* dbRow = new QHBoxLayout;
    dbRow->addWidget(DatabaseName);
    dbRow->addWidget(OpenDBBtn);
    grid->addLayout(dbRow, 1, 0, 1, 2);
    // Each check box sits on the row of the name edit it enables. The History box gets its own row
    // right below Notes, since it follows the Notes box.
    const std::pair<QCheckBox*, QLineEdit*> rows[] = {{IncContactsChk, NewTableName},
                                                      {IncNotesChk, NewNotesTablename},
                                                      {IncActivityChk, NewActivityTablename},
                                                      {IncSalesChk, NewSalesTablename}};
    int row = 2;
    for (const auto& [box, line] : rows) {
        grid->addWidget(box, row, 0);
        grid->addWidget(line, row++, 1);
        if (box == IncNotesChk)
            grid->addWidget(IncHistoryChk, row++, 0);
    }
    auto* options = new QHBoxLayout;
    options->addWidget(ContactGrp);
    auto* translate = new QVBoxLayout;
    translate->addWidget(TranslateIDChk);
    translate->addWidget(TranslateModeGrp);
    options->addLayout(translate);
    auto* buttons = new QHBoxLayout;
    buttons->addStretch();
    buttons->addWidget(OKBtn);
    buttons->addWidget(CancelBtn);
    buttons->addWidget(HelpBtn);
    auto* layout = new QVBoxLayout(this);
    layout->addLayout(grid);
    layout->addLayout(options);
    layout->addWidget(WarnLbl);
    layout->addLayout(buttons);

    // This text is cleared by the first change of a box or edit through DatabaseNameChange. Each
    // ShowProblem in OKBtnClick comes after the text is set anew.
    ProblemText = QStringLiteral("Bad Table name");
    ProblemControl = DatabaseName;
    connect(OpenDBBtn, &QToolButton::clicked, this, [this] { OpenDBBtnClick(); });
    connect(OKBtn, &QPushButton::clicked, this, [this] { OKBtnClick(); });
    connect(CancelBtn, &QPushButton::clicked, this, [this] { done(mrCancel); });
    for (QCheckBox* box : {IncContactsChk, IncNotesChk, IncActivityChk, IncSalesChk})
        connect(box, &QCheckBox::clicked, this, [this] { IncNotesChkClick(); });
    connect(TranslateIDChk, &QCheckBox::clicked, this, [this] { TranslateIDChkClick(); });
    // textEdited fires only for typing, not for setText, so code that sets a text calls
    // DatabaseNameChange itself, as OpenDBBtnClick does.
    for (QLineEdit* line : {DatabaseName, NewTableName, NewNotesTablename, NewActivityTablename, NewSalesTablename})
        connect(line, &QLineEdit::textEdited, this, [this] { DatabaseNameChange(); });
    // The path and the names offered show whole: each edit grows with its text, within reason.
    for (QLineEdit* line : {DatabaseName, NewTableName, NewNotesTablename, NewActivityTablename, NewSalesTablename})
        connect(line, &QLineEdit::textChanged, line, [line, cap = line == DatabaseName ? 640 : 320](const QString& text) {
            // The width is the text plus two average characters plus 12 pixels, capped. A text 200
            // pixels wide with 7-pixel characters gives 226; the path stops growing at 640 and the
            // names at 320.
            const QFontMetrics metrics = line->fontMetrics();
            line->setMinimumWidth(std::min(metrics.horizontalAdvance(text) + 2 * metrics.averageCharWidth() + 12, cap));
        });
}

// checkedId is -1 when no button is checked; that reads as 0, the first scope.
int TNewTableDlg::ContactGrpIndex() const { return std::max(0, ContactGrpButtons->checkedId()); }
void TNewTableDlg::SetContactGrpIndex(int index) {
    // Out-of-range indexes are clamped, so 5 checks the third button and -1 the first.
    if (QAbstractButton* b = ContactGrpButtons->button(std::clamp(index, 0, 2)))
        b->setChecked(true);
}
int TNewTableDlg::TranslateModeIndex() const { return std::max(0, TranslateModeButtons->checkedId()); }
void TNewTableDlg::SetTranslateModeIndex(int index) {
    if (QAbstractButton* b = TranslateModeButtons->button(std::clamp(index, 0, 1)))
        b->setChecked(true);
}

// Brings the enabled state of the name edits and the translate group in line with their boxes
// before the first paint, since the boxes may have been set in code before showing.
void TNewTableDlg::showEvent(QShowEvent* e) {
    QDialog::showEvent(e);
    IncNotesChkClick();
    TranslateIDChkClick();
}

// Each name edit is enabled only while its box is checked. TablesInvalid skips disabled edits, so
// unchecked tables are neither validated nor chosen. The Sales edit also requires its box to be
// enabled.
void TNewTableDlg::IncNotesChkClick() {
    NewTableName->setEnabled(IncContactsChk->isChecked());
    NewNotesTablename->setEnabled(IncNotesChk->isChecked());
    IncHistoryChk->setEnabled(IncNotesChk->isChecked());
    NewActivityTablename->setEnabled(IncActivityChk->isChecked());
    NewSalesTablename->setEnabled(IncSalesChk->isChecked() && IncSalesChk->isEnabled());
    DatabaseNameChange();
}

// Any change of the path, a name or a table box drops the shown warning and its text, since it may
// no longer hold.
void TNewTableDlg::DatabaseNameChange() {
    WarnLbl->hide();
    WarnLbl->clear();
    ProblemText.clear();
}

void TNewTableDlg::TranslateIDChkClick() { TranslateModeGrp->setEnabled(TranslateIDChk->isChecked()); }

// A save dialog lets a file that does not exist yet be named. It opens in the folder of the
// current path, or in the application's folder when the path has none.
void TNewTableDlg::OpenDBBtnClick() {
    const QString current = DatabaseName->text().trimmed();
    QString folder = ExtractFilePath(current);
    if (folder.isEmpty())
        folder = QCoreApplication::applicationDirPath();
    TFileDialogOptions options{.Filter = QStringLiteral("MS Access Database (*.mdb)|*.mdb"),
                               .InitialDir = folder,
                               .DefaultExt = QStringLiteral("mdb")};
    // A cancelled dialog or an empty result leaves the path as it was.
    if (Ui().SaveFile(options) && !options.FileName.isEmpty()) {
        DatabaseName->setText(options.FileName);
        DatabaseNameChange();
    }
}

void TNewTableDlg::ShowProblem() {
    WarnLbl->setText(ProblemText);
    WarnLbl->show();
    if (ProblemControl)
        ProblemControl->setFocus();
}

// Reset so that a choice from an earlier attempt cannot carry over when this one ends another way.
void TNewTableDlg::OKBtnClick() {
    ReplaceExisting = false;
    QString name = DatabaseName->text().trimmed();
    // With no path yet, Next acts as the browse button instead of warning.
    if (name.isEmpty()) {
        OpenDBBtnClick();
        return;
    }
    const QFileInfo file(name);
    // A new database needs a folder to go into, and only an Access file takes new tables:
    // a workbook, a text folder or an ODBC source opened directly cannot.
    if (!QFileInfo(file.absolutePath()).isDir()) {
        ProblemText = QStringLiteral("The folder of the database does not exist:\r\n") + file.absolutePath();
        ProblemControl = DatabaseName;
        ShowProblem();
        return;
    }
    // An existing path must be a file with the mdb suffix in any letter case: a folder or an .xls
    // file is refused.
    if (file.exists() && (!file.isFile() || file.suffix().compare(QLatin1String("mdb"), Qt::CaseInsensitive) != 0)) {
        ProblemText = QStringLiteral("New tables can only be added to an Access database (.mdb):\r\n") + name;
        ProblemControl = DatabaseName;
        ShowProblem();
        return;
    }
    // Only after the user agrees does the path count as a new database; nothing is created in this
    // dialog.
    if (!file.exists()) {
        const int answer = Ui().MessageBox(QStringLiteral("Database does not exist!\r\n") + name +
                                               QStringLiteral("\r\n\r\n") + QStringLiteral(" Would you like to create it?"),
                                           QStringLiteral("Vantor"), MB_YESNO | MB_ICONQUESTION | MB_TOPMOST);
        if (answer != IDYES)
            return;
        // Without an mdb suffix, ".mdb" is appended and shown in the edit: "data/crm" becomes
        // "data/crm.mdb", and "crm.xls" becomes "crm.xls.mdb".
        if (file.suffix().toLower() != QLatin1String("mdb")) {
            name += QStringLiteral(".mdb");
            DatabaseName->setText(name);
        }
        // The new name may hit an existing folder; then the focus goes back to the path without a
        // message.
        if (QFileInfo::exists(name) && !QFileInfo(name).isFile()) {
            DatabaseName->setFocus();
            return;
        }
    }
    // A valid set of names closes the dialog with mrOk and ChosenNames filled.
    if (!TablesInvalid()) {
        done(mrOk);
        return;
    }
    // Only when every name is valid and distinct but some already exist does the user get the
    // append-or-replace choice. Any other problem is shown under the form.
    if (!existingOnly_) {
        ShowProblem();
        return;
    }
    TNewTableExistsDlg exists(this);
    // Cancel in the second dialog keeps this one open for other names.
    if (Ui().ShowModal(exists) == mrOk) {
        ReplaceExisting = exists.ReplaceRad->isChecked();
        done(mrOk);
    }
}

// Returns true at the first problem, with ProblemText and ProblemControl naming it. False means
// ChosenNames holds each enabled table's name, in the order Contacts, Notes, Activity, Sales.
bool TNewTableDlg::TablesInvalid() {
    ChosenNames.clear();
    existingOnly_ = false;
    struct Entry {
        QLineEdit* Edit;
        const char* Title;
    };
    const Entry entries[] = {{NewTableName, nullptr},
                             {NewNotesTablename, "Notes"},
                             {NewActivityTablename, "Activity"},
                             {NewSalesTablename, "Sales"}};
    for (const Entry& entry : entries) {
        if (!entry.Edit->isEnabled())
            continue;
        const QString name = entry.Edit->text().trimmed();
        const QString title = entry.Title ? QStringLiteral("\"%1\" tablename").arg(QLatin1String(entry.Title))
                                          : QStringLiteral("Tablename");
        // Set before the checks so that a failure focuses this edit.
        ProblemControl = entry.Edit;
        if (!ValidTableName(name)) {
            ProblemText = title + QStringLiteral(" is not valid!");
            return true;
        }
        // Names must differ ignoring case: "Notes" and "notes" in two edits fail on the second.
        if (ChosenNames.contains(name, Qt::CaseInsensitive)) {
            ProblemText = title + QStringLiteral(" cannot be the same!");
            return true;
        }
        ChosenNames.append(name);
    }
    // With no box checked ChosenNames stays empty, and the focus goes to the Contacts box.
    if (ChosenNames.isEmpty()) {
        ProblemText = QStringLiteral("One or more tablenames are not valid!");
        ProblemControl = IncContactsChk;
        return true;
    }
    // The names are checked against the database named, which need not be the one connected.
    const QString database = DatabaseName->text().trimmed();
    QStringList existing;
    // ExistingTables serves when the path equals ExistingDatabase ignoring case. Another existing
    // file is asked through TablesOf when that is set. A new file, or no TablesOf, means no name
    // can clash.
    if (database.compare(ExistingDatabase, Qt::CaseInsensitive) == 0)
        existing = ExistingTables;
    else if (QFileInfo(database).isFile() && TablesOf)
        existing = TablesOf(database);
    for (const QString& name : std::as_const(ChosenNames))
        if (existing.contains(name, Qt::CaseInsensitive)) {
            ProblemText = QStringLiteral("Tablename already exists or is not valid!");
            // Set only here, after every name passed the checks above; OKBtnClick reads it to
            // offer appending or replacing instead of a plain warning.
            existingOnly_ = true;
            return true;
        }
    return false;
}

// ---- TNewTableExistsDlg ---------------------------------------------------------------------

TNewTableExistsDlg::TNewTableExistsDlg(QWidget* parent) : QDialog(parent) {
    setObjectName(QStringLiteral("NewTableExistsDlg"));
    setWindowTitle(QStringLiteral("Selected Table(s) already exist"));
    setWindowFlags(windowFlags() | Qt::WindowStaysOnTopHint);
    AppendRad = Named(new QRadioButton(QStringLiteral("Append Records to existing table(s)"), this), "AppendRad");
    ReplaceRad = Named(new QRadioButton(QStringLiteral("Replace the exisiting table(s) with new table"), this), "ReplaceRad");
    // Append is the default, so OK without a change leaves ReplaceExisting false.
    AppendRad->setChecked(true);
    OKBtn = Button(this, "OKBtn", QStringLiteral("OK"));
    OKBtn->setDefault(true);
    CancelBtn = Button(this, "CancelBtn", QStringLiteral("Cancel"));
    auto* buttons = new QHBoxLayout;
    buttons->addStretch();
    buttons->addWidget(OKBtn);
    buttons->addWidget(CancelBtn);
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(AppendRad);
    layout->addWidget(ReplaceRad);
    layout->addLayout(buttons);
    connect(OKBtn, &QPushButton::clicked, this, [this] { done(mrOk); });
    connect(CancelBtn, &QPushButton::clicked, this, [this] { done(mrCancel); });
}
