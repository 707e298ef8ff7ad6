// The grid commands: the master rows copied as spreadsheet text, cell hints, link cells opened
// by a double click, the help page, and Alt+key back to ACT!.
#include "tests/control/host/HostFixture.h"
#include "tests/control/host/LinkedTables.h"

#include "platform/files/Files.h"
#include "platform/messages/Messages.h"
#include "platform/widgets/DBGrid.h"

#include <QClipboard>
#include <QGuiApplication>
#include <QKeyEvent>
#include <QLineEdit>

using namespace plat;
using namespace hosttest;
using tablestest::Link;
using tablestest::MakeDatabase;

namespace {

class GridCommands : public HostFixture {
protected:
    void SetUp() override {
        HostFixture::SetUp();
        file_ = home_.file("Notes.mdb");
        MakeDatabase(file_,
                     {"CREATE TABLE Notes (ID LONG, Title TEXT(60), Body MEMO, Picture LONGBINARY)",
                      "CREATE TABLE Empty (ID LONG, Title TEXT(60))",
                      "INSERT INTO Notes (ID, Title, Body) VALUES (1, 'plain', 'Home#http://Example.org/A#')",
                      "INSERT INTO Notes (ID, Title, Body) VALUES (2, 'x', 'y')"},
                     {}, QString());
        TBrindle& f = Form();
        f.ACTTableName = "TBL_CONTACT";
        f.SettingsINI = home_.file("Notes_TBL_CONTACT.INI");
        Link(f, file_, "Notes");
        Pump();
    }

    int Column(const QString& field) {
        TDBGrid* grid = Form().Grid1;
        for (int i = 0; i < grid->ColumnCount(); ++i)
            if (grid->ColumnFieldName(i) == field)
                return i;
        ADD_FAILURE() << "no column " << field.toStdString();
        return -1;
    }

    QString file_;
};

TEST_F(GridCommands, CopyGivesShownColumnsAsTabbedLinesWithAwkwardValuesQuoted) {
    TBrindle& f = Form();
    f.Grid1->SetColumnVisible(Column("Picture"), false);
    f.KADTable->Last();
    f.KADTable->Edit();
    f.KADTable->FieldByName("Title").SetAsString("tab\tin \"q\"");
    f.KADTable->FieldByName("Body").SetAsString("line\r\ntwo");
    f.KADTable->Post();
    f.CopytoClipboard1Click();
    EXPECT_EQ(QGuiApplication::clipboard()->text(),
              "ID\tTitle\tBody\t\r\n"
              "1\tplain\tHome#http://Example.org/A#\t\r\n"
              "2\t\"tab\tin \"\"q\"\"\"\t\"line\r\ntwo\"\t\r\n");
    EXPECT_EQ(f.KADTable->RecNo(), 2) << "the row in view stays";

    Link(f, file_, "Empty");
    f.CopytoClipboard1Click();
    EXPECT_EQ(QGuiApplication::clipboard()->text(), "ID\tTitle\t\r\n") << "an empty table: the titles only";
}

TEST_F(GridCommands, DoubleClickOpensTheStoredAddressOrFileAndNeverRunsCellContent) {
    TBrindle& f = Form();
    const QString document = home_.file("Report Q1.txt");
    TStringList({"x"}).SaveToFile(document);
    const struct {
        const char* Field;
        QString Value;
        QString Opened;  // empty: nothing is opened
        bool Refused;    // the opener refuses it and the user is told
    } cases[] = {
        {"Title", "see HTTPS://Example.org/Path?Q=1 now", "HTTPS://Example.org/Path?Q=1", false},
        {"Title", document, document, false},
        {"Title", "plain words", "", false},
        {"Title", "/bin/sh", "/bin/sh", true},  // the opener runs no program
        {"Body", "Home#http://Example.org/A#sub", "http://Example.org/A", false},
        {"Body", "no address here", "", false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Value.toStdString());
        f.KADTable->First();
        f.KADTable->Edit();
        f.KADTable->FieldByName(c.Field).SetAsString(c.Value);
        f.KADTable->Post();
        f.Grid1->SetSelectedIndex(Column(c.Field));
        const qsizetype before = ui_.Calls().size();
        if (c.Refused)
            ui_.AnswerMessage(mrOk);
        f.Grid1DblClick();
        QStringList opened;
        for (const UiCall& call : ui_.Calls().mid(before))
            if (call.Kind == UiCallKind::ShellOpen)
                opened << call.Text;
        EXPECT_EQ(opened, c.Opened.isEmpty() ? QStringList() : QStringList{c.Opened});
        EXPECT_EQ(!ui_.Calls().isEmpty() && ui_.Calls().last().Text == "Cannot open " + c.Opened, c.Refused);
    }
}

TEST_F(GridCommands, CellHintsShowMemoTextOrSayWhatTheCellOffers) {
    TBrindle& f = Form();
    const struct {
        const char* Field;
        const char* Hint;
    } cases[] = {
        {"Body", "Home#http://Example.org/A#"},
        {"Picture", "OLE objects cannot be opened here"},
        {"Title", "Right-click for link options"},
    };
    for (const auto& c : cases) {
        f.Grid1->SetSelectedIndex(Column(c.Field));
        f.Grid1CellClick(Column(c.Field));
        EXPECT_EQ(f.Grid1->toolTip(), c.Hint) << c.Field;
    }
}

TEST_F(GridCommands, HelpNamesAMissingFileAndOpensAPresentOne) {
    TBrindle& f = Form();
    f.InstallFolder = home_.file("install") + '/';
    ForceDirectories(f.InstallFolder + "help");
    ui_.AnswerMessage(mrOk);
    f.HelpBtnClick();
    ASSERT_EQ(ui_.Calls().size(), 1);
    EXPECT_EQ(ui_.Calls().last().Text, "The help file " + f.InstallFolder + "help/BrindleHelp.htm is missing.");

    TStringList({"<html/>"}).SaveToFile(f.InstallFolder + "help/BrindleHelp.htm");
    f.HelpBtnClick();
    ASSERT_EQ(ui_.Calls().size(), 2);
    EXPECT_EQ(ui_.Calls().last().Kind, UiCallKind::ShellOpen);
}

}  // namespace

// Alt with a key hands the keyboard to ACT!'s view window once it is known; other keys, or no
// known window, leave the focus where it is.
TEST_F(GridCommands, AltKeyFocusesACTsView) {
    TBrindle& f = Form();
    QWidget act;
    QLineEdit elsewhere(&act), view(&act);
    TMessageWindow viewWindow(&view);
    act.show();
    struct Case {
        Qt::KeyboardModifiers Shift;
        HWND Known;
        bool Focused;
    };
    const Case cases[] = {
        {Qt::AltModifier, viewWindow.Handle(), true},
        {Qt::AltModifier | Qt::ShiftModifier, viewWindow.Handle(), true},
        {Qt::ControlModifier, viewWindow.Handle(), false},
        {Qt::NoModifier, viewWindow.Handle(), false},
        {Qt::AltModifier, 0, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(static_cast<int>(c.Shift));
        elsewhere.setFocus();
        f.ACTViewWnd = c.Known;
        QKeyEvent press(QEvent::KeyPress, Qt::Key_X, c.Shift, QStringLiteral("x"));
        QCoreApplication::sendEvent(&f, &press);
        EXPECT_EQ(act.focusWidget(), c.Focused ? &view : &elsewhere);
    }
    f.ACTViewWnd = 0;
}
