// The script actions that drive every window, against a small form with an object of every
// kind, and the guard that keeps a script run from crashing or hanging.
#include "acthost/host/ScriptGuard.h"
#include "acthost/host/ScriptRunner.h"
#include "platform/ui/ScriptedUi.h"
#include "platform/widgets/DBGrid.h"
#include "platform/widgets/Panel.h"
#include "tests/platform/widgets/RowsDataSet.h"
#include "tests/support/TempHome.h"

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QDialog>
#include <QDir>
#include <QFile>
#include <QGroupBox>
#include <QImage>
#include <QKeyEvent>
#include <QLineEdit>
#include <QListWidget>
#include <QMenu>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QScrollBar>
#include <QSpinBox>
#include <QTabWidget>
#include <QToolButton>
#include <QVBoxLayout>
#include <csignal>
#include <gtest/gtest.h>

using namespace acthost;
using namespace plat;

namespace {

// Creates a push button with the given object name and text and appends it to the parent's layout,
// so the parent must already have a layout set. The button is returned so callers can connect it
// or change its state.
QPushButton* button(QWidget* parent, const char* name, const QString& text) {
    auto* b = new QPushButton(text, parent);
    b->setObjectName(name);
    parent->layout()->addWidget(b);
    return b;
}

// An order dialog: a note, OK, and "More", which asks in a dialog of its own.
class TOrderDlg : public QDialog {
public:
    // Both buttons end the dialog's modal run through SetModalResult. "More" opens a second modal
    // dialog from inside the first. The caller's log is captured by reference, so it must outlive
    // the dialog.
    TOrderDlg(QWidget* parent, QStringList& log) : QDialog(parent) {
        setWindowTitle("Order");
        setLayout(new QVBoxLayout);
        Note = new QLineEdit(this);
        Note->setObjectName("NoteEdit");
        layout()->addWidget(Note);
        connect(button(this, "OKBtn", "OK"), &QPushButton::clicked, this, [this] { SetModalResult(*this, mrOk); });
        connect(button(this, "MoreBtn", "&More"), &QPushButton::clicked, this, [this, &log] {
            // The confirm dialog lives on the stack only while Ui().ShowModal runs. Its Yes lambda
            // captures it by reference, which holds only for that span. When a script fails or
            // ends inside it, ShowModal returns Cancel and the log reads "confirm Cancel".
            QDialog confirm(this);
            confirm.setWindowTitle("Confirm");
            confirm.setLayout(new QVBoxLayout);
            connect(button(&confirm, "YesBtn", "&Yes"), &QPushButton::clicked, &confirm, [&] { SetModalResult(confirm, mrYes); });
            log << "confirm " + ModalResultName(Ui().ShowModal(confirm));
        });
    }
    // Public so the opener can read the typed note after ShowModal returns.
    QLineEdit* Note;
};

// Records each key press instead of acting on it. The object name "KeyPad" is what a script's key
// line targets.
class TKeyPad : public QWidget {
public:
    TKeyPad(QWidget* parent, QStringList& log) : QWidget(parent), log_(log) { setObjectName("KeyPad"); }

protected:
    void keyPressEvent(QKeyEvent* e) override {
        // Writes the portable text of the key combination and adds " text" when the event carries
        // typed text. The test expects "Return" as "key Return text", "a" as "key A text" and
        // Ctrl+C as plain "key Ctrl+C". The base handler is not called.
        log_ << "key " + QKeySequence(e->keyCombination()).toString() + (e->text().isEmpty() ? "" : " text");
    }

private:
    QStringList& log_;
};

// A form with an object of every kind; what the user does lands in Log.
class TTestForm : public QWidget {
public:
    // Each widget appends to Log only from signals a user action raises. The order of the entries
    // is therefore the order in which the script acted, and the cases compare it exactly.
    TTestForm() {
        setWindowTitle("Test form");
        setLayout(new QVBoxLayout);
        connect(button(this, "ApplyBtn", "&Apply"), &QPushButton::clicked, [this] { Log << "apply"; });
        auto* tool = new QToolButton(this);
        tool->setObjectName("ToolBtn");
        layout()->addWidget(tool);
        connect(tool, &QToolButton::clicked, [this] { Log << "tool"; });
        auto* check = new QCheckBox("&Incremental", this);
        check->setObjectName("chkIncremental");
        layout()->addWidget(check);
        // The bool goes to arg() as an integer, so a check gives "incremental 1" and an uncheck
        // "incremental 0".
        connect(check, &QCheckBox::toggled, [this](bool on) { Log << QStringLiteral("incremental %1").arg(on); });
        auto* group = new QGroupBox("Kind", this);
        group->setObjectName("KindGroup");
        group->setLayout(new QVBoxLayout);
        for (const char* kind : {"File", "Server"}) {
            auto* radio = new QRadioButton(kind, group);
            group->layout()->addWidget(radio);
            // "File" starts checked. Only clicked is logged, so setChecked here adds nothing, and
            // choosing "server" logs "kind Server" once.
            radio->setChecked(QLatin1String(kind) == QLatin1String("File"));
            connect(radio, &QRadioButton::clicked, [this, kind] { Log << QStringLiteral("kind %1").arg(kind); });
        }
        layout()->addWidget(group);
        auto* combo = new QComboBox(this);
        combo->setObjectName("TableList");
        combo->addItems({"Customers", "Orders"});
        layout()->addWidget(combo);
        // activated, not currentIndexChanged, so only a choice made through the combo box is
        // logged, by the text of the item chosen.
        connect(combo, &QComboBox::activated, [this, combo](int i) { Log << "table " + combo->itemText(i); });
        auto* list = new QListWidget(this);
        list->setObjectName("FieldList");
        list->addItems({"Name", "City"});
        layout()->addWidget(list);
        connect(list, &QListWidget::currentTextChanged, [this](const QString& t) { Log << "field " + t; });
        auto* edit = new QLineEdit(this);
        edit->setObjectName("edSearch");
        layout()->addWidget(edit);
        // textEdited ignores programmatic setText. The single "edited O'Brien & Co" entry in the
        // cases shows that a typed line arrives as one edit.
        connect(edit, &QLineEdit::textEdited, [this](const QString& t) { Log << "edited " + t; });
        auto* memo = new QPlainTextEdit(this);
        memo->setObjectName("Memo");
        layout()->addWidget(memo);
        // Logs the whole text on every change. The cases expect a single "memo two words", so
        // typing into a plain-text edit sets the text in one step.
        connect(memo, &QPlainTextEdit::textChanged, [this, memo] { Log << "memo " + memo->toPlainText(); });
        auto* spin = new QSpinBox(this);
        spin->setObjectName("CountSpin");
        layout()->addWidget(spin);
        connect(spin, &QSpinBox::valueChanged, [this](int v) { Log << QStringLiteral("count %1").arg(v); });
        auto* pages = new QTabWidget(this);
        pages->setObjectName("Pages");
        pages->addTab(new QWidget, "&General");
        auto* details = new QWidget;
        details->setObjectName("DetailsPage");
        pages->addTab(details, "Details");
        layout()->addWidget(pages);
        // The mnemonic ampersand is stripped, so the tab "&General" logs as "page General". A tab
        // is reached by its text ("click Details"), by its page's object name ("click
        // DetailsPage") or by choosing it on Pages.
        connect(pages, &QTabWidget::currentChanged, [this, pages](int i) { Log << "page " + pages->tabText(i).remove('&'); });
        // Two buttons showing "Same", a disabled one and a hidden one give the runner's ambiguity,
        // disabled and hidden errors something to find.
        button(this, "SameA", "Same");
        button(this, "SameB", "Same");
        button(this, "LockedBtn", "Locked")->setEnabled(false);
        button(this, "HiddenBtn", "Secret")->hide();
        auto* menu = new QMenu(this);
        auto* copy = menu->addAction("&Copy");
        copy->setObjectName("CopyItem");
        copy->setEnabled(false);
        auto* paste = menu->addAction("Paste");
        // Copy starts disabled and Paste visible; only aboutToShow changes that. The cases need
        // "click copy" to succeed and "click Paste" to fail as hidden, so the runner must let this
        // handler run before judging a menu item.
        connect(menu, &QMenu::aboutToShow, [copy, paste] {  // the pop-up handler decides
            copy->setEnabled(true);
            paste->setVisible(false);
        });
        connect(copy, &QAction::triggered, [this] { Log << "copy"; });
        connect(button(this, "AskBtn", "Ask"), &QPushButton::clicked, [this] {
            // The result name is logged even when no answer is queued. In that case the call is
            // cancelled, "asked Cancel" is logged and the script line fails.
            Log << "asked " + ModalResultName(Ui().MessageBox("Delete the row?", "Vantor", MB_YESNO | MB_ICONQUESTION));
        });
        connect(button(this, "NameBtn", "Name"), &QPushButton::clicked, [this] {
            QString name;
            Log << (Ui().InputQuery("Name", "Last name:", name) ? "name " + name : QStringLiteral("name cancelled"));
        });
        connect(button(this, "OpenBtn", "Open"), &QPushButton::clicked, [this] {
            // The filter holds description/pattern pairs split by "|". The answer "file Orders.mdb
            // 2" returns FilterIndex 2 and a FileName made absolute against the current directory.
            TFileDialogOptions options{.Filter = "Access (*.mdb)|*.mdb|All (*.*)|*.*"};
            if (Ui().OpenFile(options))
                Log << QStringLiteral("file %1 %2").arg(options.FileName).arg(options.FilterIndex);
        });
        connect(button(this, "FolderBtn", "Folder"), &QPushButton::clicked, [this] {
            QString folder;
            if (Ui().ChooseFolder("Export to", folder))
                Log << "folder " + folder;
        });
        connect(button(this, "ColourBtn", "Colour"), &QPushButton::clicked, [this] {
            QColor colour;
            // QColor::name() writes lower-case hex, so an answer of #00FF80 is logged as
            // "#00ff80".
            if (Ui().ChooseColor("Grid colour", colour))
                Log << "colour " + colour.name();
        });
        // The dialog is on the stack and its note is read after ShowModal returns. A dialog still
        // open when the script ends logs "dialog Cancel" with whatever was typed, such as "left
        // open".
        connect(button(this, "DetailsBtn", "Details..."), &QPushButton::clicked, [this] {
            TOrderDlg dialog(this, Log);
            const int result = Ui().ShowModal(dialog);
            Log << QStringLiteral("dialog %1 %2").arg(ModalResultName(result), dialog.Note->text());
        });
        layout()->addWidget(new TKeyPad(this, Log));
        Menu = menu;
        resize(400, 900);
    }
    QStringList Log;
    QMenu* Menu;
};

// Each case builds a fresh form and ScopedUi, so no queued answer, log entry or open dialog
// carries into the next. Run returns true exactly when the expected error is empty. Errors are
// matched by prefix because some messages continue past the quoted part. Every case must end with
// no modal widget left open.
TEST(ScriptActions, ActOnEveryKindOfObjectByNameOrText) {
    struct Case {
        const char* script;
        QStringList log;
        const char* error;  // the start of the error; empty: runs
    };
    // Names are matched ignoring case against object names or shown text without the ampersand:
    // "click apply" hits ApplyBtn "&Apply", and "choose TableList orders" selects "Orders". Line
    // numbers in errors count from 1 within the script.
    const Case cases[] = {
        {"click apply\nclick ApplyBtn\nclick ToolBtn", {"apply", "apply", "tool"}, ""},
        {"check Incremental on\nexpect chkIncremental ON\ncheck incremental on\ncheck chkIncremental off",
         {"incremental 1", "incremental 0"}, ""},
        {"choose KindGroup server\nexpect KindGroup Server\nchoose TableList orders\nexpect TableList Orders\n"
         "choose FieldList City\nexpect FieldList City",
         {"kind Server", "table Orders", "field City"}, ""},
        {"type edSearch O'Brien & Co\nexpect edSearch O'Brien & Co\ntype Memo two words\ntype CountSpin 7\nexpect CountSpin 7",
         {"edited O'Brien & Co", "memo two words", "count 7"}, ""},
        {"click Details\nexpect Pages Details\nchoose Pages general\nclick DetailsPage", {"page Details", "page General", "page Details"}, ""},
        {"click copy", {"copy"}, ""},
        {"key KeyPad Ctrl+C Alt+Down Return a", {"key Ctrl+C", "key Alt+Down", "key Return text", "key A text"}, ""},
        {"click Paste", {}, "line 1: click Paste: \"Paste\" is hidden in its menu"},
        {"click Same", {}, "line 1: click Same: \"Same\" matches 2 objects in the window \"Test form\": SameA (QPushButton \"Same\"), SameB"},
        {"click Locked", {}, "line 1: click Locked: \"Locked\" (LockedBtn (QPushButton \"Locked\")) is disabled"},
        {"click HiddenBtn", {}, "line 1: click HiddenBtn: \"HiddenBtn\" (HiddenBtn (QPushButton \"Secret\")) is hidden"},
        {"click Secret", {}, "line 1: click Secret: nothing in the window \"Test form\" is named or shows \"Secret\""},
        {"check KindGroup on", {}, "line 1: check KindGroup on: \"KindGroup\" (KindGroup (QGroupBox \"Kind\")) is not a check box"},
        {"choose TableList Invoices", {}, "line 1: choose TableList Invoices: \"TableList\" has no item \"Invoices\" (it has \"Customers\", \"Orders\")"},
        {"type Apply x", {}, "line 1: type Apply x: \"Apply\" (ApplyBtn (QPushButton \"Apply\")) takes no typing"},
        {"expect edSearch Jones", {}, "line 1: expect edSearch Jones: \"edSearch\" shows \"\", expected \"Jones\""},
        {"expect window Other", {}, "line 1: expect window Other: the window in front shows \"Test form\", expected \"Other\""},
        // answers of every kind, used in order by their own kind of call
        {"answer input Smith\nanswer message Yes\nanswer file Orders.mdb 2\nanswer folder /out\nanswer colour #00FF80\n"
         "click Ask\nclick Name\nclick Open\nclick Folder\nclick Colour\nanswer cancel input\nclick Name",
         {"asked Yes", "name Smith", "file " + QDir::current().absoluteFilePath("Orders.mdb") + " 2", "folder /out", "colour #00ff80",
          "name cancelled"},
         ""},
        // a call without an answer is cancelled and fails its line; nothing after it runs
        {"click Ask\nclick Apply", {"asked Cancel"},
         "line 1: click Ask: no answer for the message box \"Vantor\": \"Delete the row?\" (cancelled)"},
        // the lines after a modal dialog act on it, and on the dialog it opens in turn
        {"click Details...\nexpect window Order\ntype NoteEdit rush\nclick More\nexpect window Confirm\nclick yes\n"
         "expect window Order\nclick OK\nexpect window Test form\nclick Apply",
         {"confirm Yes", "dialog OK rush", "apply"}, ""},
        // a dialog still open at the end is cancelled; a failing line inside one stops the script
        {"click Details...\ntype NoteEdit left open", {"dialog Cancel left open"}, ""},
        {"click Details...\nclick More\nclick Nowhere\nclick Apply", {"confirm Cancel", "dialog Cancel "},
         "line 3: click Nowhere: nothing in the window \"Confirm\""},
        {"click Details...\nclick Ask", {"dialog Cancel "}, "line 2: click Ask: nothing in the window \"Order\""},
        {"click Details...\nquit\nclick OK", {"dialog Cancel "}, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.script);
        TTestForm form;
        form.show();
        ScopedUi ui;
        TScriptRunner runner(form, &ui);
        // An empty error string means the case must run, and !*c.error is true exactly then.
        EXPECT_EQ(runner.Run(QString::fromUtf8(c.script)), !*c.error) << runner.Error().toStdString();
        if (*c.error) {
            EXPECT_TRUE(runner.Error().startsWith(QString::fromUtf8(c.error))) << runner.Error().toStdString();
        }
        EXPECT_EQ(form.Log, c.log);
        EXPECT_EQ(QApplication::activeModalWidget(), nullptr);
    }
}

TEST(ScriptActions, LinesOfNoKnownFormStopTheScriptBeforeItRuns) {
    const std::pair<const char*, const char*> cases[] = {
        {"click Apply\ncheck Incremental maybe", "line 2: check Incremental maybe: \"check\" takes NAME on|off"},
        {"choose TableList", "line 1: choose TableList: \"choose\" takes NAME ITEM"},
        {"key Grid1 Ctrl+Nothing", "line 1: key Grid1 Ctrl+Nothing: \"Ctrl+Nothing\" is no key"},
        {"answer message Perhaps", "line 1: answer message Perhaps: \"answer message\" takes Yes"},
        {"grid Grid1 cell 0 Name", "line 1: grid Grid1 cell 0 Name: \"grid NAME cell\" takes ROW (from 1) and COLUMN"},
        {"grid Grid1 select 3-1", "line 1: grid Grid1 select 3-1: rows read as 1,3-5"},
        {"grid Grid1 sort Name", "line 1: grid Grid1 sort Name: a grid action is cell, dblclick, select or title"},
        {"expect rows Grid1 many", "line 1: expect rows Grid1 many: \"expect rows\" takes GRID and a count N or n/m"},
        {"clock set tomorrow", "line 1: clock set tomorrow: \"clock set\" takes a date and time"},
        {"clock advance -5", "line 1: clock advance -5: \"clock advance\" takes 0 to 86400 seconds"},
        {"dump Grid1", "line 1: dump Grid1: \"dump\" takes GRID and FILE"},
        {"view contacts", "line 1: view contacts: this window plays no ACT!"},
    };
    for (const auto& [script, error] : cases) {
        SCOPED_TRACE(script);
        TTestForm form;
        form.show();
        ScopedUi ui;
        TScriptRunner runner(form, &ui);
        EXPECT_FALSE(runner.Run(QString::fromUtf8(script)));
        EXPECT_TRUE(runner.Error().startsWith(QString::fromUtf8(error))) << runner.Error().toStdString();
        EXPECT_TRUE(form.Log.isEmpty());
    }
}

// Without the screenshot line, the answer No to the message box and the clicks through both
// dialogs would leave only the ui log to check.
TEST(ScriptActions, ScreenshotTakesTheWindowInFrontAndTheLogListsEveryCall) {
    testsupport::TempHome home;
    TTestForm form;
    form.show();
    ScopedUi ui;
    TScriptRunner runner(form, &ui);
    const QString shot = home.file("shots/order.png"), log = home.file("ui.log");
    ASSERT_TRUE(runner.Run("answer message No\nclick Ask\nclick Details...\nscreenshot " + shot + "\nclick More\nclick Yes\n"
                           "click OK\nuilog " + log))
        << runner.Error().toStdString();
    const QImage image(shot, "PNG");
    EXPECT_FALSE(image.isNull());
    // The shot is taken while the Order dialog is in front, so its size differs from the form's
    // 400 by 900.
    EXPECT_NE(image.size(), form.size());  // the dialog, not the form

    QFile file(log);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    // The ui log holds one tab-separated line per call, giving kind, title, text and result.
    // Entries follow the order in which the calls were opened, so Order precedes Confirm although
    // Confirm closed first.
    EXPECT_EQ(QString::fromUtf8(file.readAll()),
              "message box\tVantor\tDelete the row?\tNo\n"
              "dialog\tOrder\t\tOK\n"
              "dialog\tConfirm\t\tYes\n");
}

// Column 1 keeps its field name but shows the label "Customer". "cell 3 customer" finds it by
// title, ignoring case, and "title Name" by field name, both giving column 1. "dblclick 2 N" gives
// "cell 0" and then "double".
TEST(ScriptActions, GridActionsCountRowsOnScreenAndNameColumnsByTitleOrField) {
    testsupport::TempHome home;
    QWidget form;
    form.setWindowTitle("Orders");
    auto* layout = new QVBoxLayout(&form);
    auto* counter = new TPanel(&form);
    counter->setObjectName("panCounter");
    // The panel's caption is the counter that "expect rows Grid1 1/50" compares. "expect rows
    // Grid1 50" counts the data set's rows instead.
    counter->SetCaption("1/50");
    auto* grid = new TDBGrid(&form);
    grid->setObjectName("Grid1");
    layout->addWidget(counter);
    layout->addWidget(grid);
    TRowsDataSet data(50);
    db::TDataSource source;
    source.SetDataSet(&data);
    grid->SetDataSource(&source);
    data.Open();
    data.Fields(1).SetDisplayLabel("Customer");
    form.resize(500, 300);
    form.show();
    QStringList events;
    QObject::connect(grid, &TDBGrid::CellClick, [&](int c) { events << QStringLiteral("cell %1").arg(c); });
    QObject::connect(grid, &TDBGrid::TitleClick, [&](int c) { events << QStringLiteral("title %1").arg(c); });
    QObject::connect(grid, &TDBGrid::DblClick, [&] { events << "double"; });

    ScopedUi ui;
    TScriptRunner runner(form, &ui);
    const QString dump = home.file("grid.txt");
    ASSERT_TRUE(runner.Run("grid Grid1 cell 3 customer\nexpect rows Grid1 50\nexpect rows Grid1 1/50\ngrid Grid1 title Name\n"
                           "grid Grid1 dblclick 2 N\ndump Grid1 " + dump))
        << runner.Error().toStdString();
    EXPECT_EQ(events, QStringList({"cell 1", "title 1", "cell 0", "double"}));
    EXPECT_EQ(data.RecNo(), 2);
    QFile file(dump);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    const QStringList lines = QString::fromUtf8(file.readAll()).split('\n');
    // The dump holds a header of column titles, one line per row on screen and then the counter.
    // The counter lands on the second-to-last element because the file ends with a newline.
    EXPECT_EQ(lines.value(0), "N\tCustomer\tFlag\tNotes");
    EXPECT_TRUE(lines.value(1).startsWith("1\tRow 1\tTrue\t")) << lines.value(1).toStdString();
    EXPECT_TRUE(lines.value(2).startsWith("2\tRow 2\tFalse\t")) << lines.value(2).toStdString();
    ASSERT_GE(lines.size(), 4);
    EXPECT_LT(lines.size(), 50);  // the rows on screen, not all
    EXPECT_EQ(lines[lines.size() - 2], "1/50");

    // Rows count from the top row on screen; selected rows are selected whole.
    grid->verticalScrollBar()->setValue(20);
    ASSERT_TRUE(runner.Run("grid Grid1 cell 1 N\ngrid Grid1 select 2,4-5")) << runner.Error().toStdString();
    EXPECT_EQ(data.RecNo(), 22);
    QList<int> selected;
    for (const QModelIndex& row : grid->selectionModel()->selectedRows())
        selected << row.row() + 1;
    std::sort(selected.begin(), selected.end());
    EXPECT_EQ(selected, QList<int>({22, 24, 25}));

    const std::pair<const char*, const char*> failures[] = {
        {"grid Grid1 cell 40 N", "line 1: grid Grid1 cell 40 N: the grid Grid1 shows rows 1 to "},
        {"grid Grid1 title Amount", "line 1: grid Grid1 title Amount: the grid Grid1 has no column \"Amount\" (it shows \"N\", \"Customer\", \"Flag\", \"Notes\")"},
        {"expect rows Grid1 12", "line 1: expect rows Grid1 12: the grid Grid1 shows 50 rows, expected 12"},
        {"expect rows Grid1 2/50", "line 1: expect rows Grid1 2/50: the counter of Grid1 shows 1/50, expected 2/50"},
        {"grid panCounter cell 1 N", "line 1: grid panCounter cell 1 N: \"panCounter\" is not a data grid"},
    };
    for (const auto& [script, error] : failures) {
        EXPECT_FALSE(runner.Run(script));
        EXPECT_TRUE(runner.Error().startsWith(QString::fromUtf8(error))) << runner.Error().toStdString();
    }
}

// A crash or a line that never lets the event loop turn ends the program with status 1 and
// the line named.
TEST(ScriptGuardDeathTest, ACrashOrAHangEndsTheRunNamingTheLine) {
    // The "threadsafe" style runs each death statement in a freshly started copy of the test
    // binary, not in a plain fork of this one.
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_EXIT(
        {
            TScriptGuard guard;
            guard.Running("line 4: caption crash", 60000);
            std::raise(SIGSEGV);
        },
        testing::ExitedWithCode(1), "line 4: caption crash: the program crashed");
    EXPECT_EXIT(
        {
            TScriptGuard guard;
            guard.Running("line 2: click Busy", 10);
            for (volatile bool busy = true; busy;) {
            }
        },
        testing::ExitedWithCode(1), "line 2: click Busy: the line did not end within its time limit");
}

}  // namespace
