// Sorting by a column title, searching the selected column, hiding and protecting columns and
// the grid menus that offer these, on a master and a detail of a real engine database.
#include "tests/control/host/HostFixture.h"
#include "tests/control/host/LinkedTables.h"

#include "control/GridColorU.h"
#include "platform/inifiles/IniFiles.h"
#include "platform/widgets/ColorComboBox.h"
#include "platform/widgets/DBGrid.h"
#include "platform/widgets/LocateDialog.h"
#include "platform/widgets/RecordViewDialog.h"

#include <QAction>
#include <QApplication>
#include <QClipboard>
#include <QMimeData>
#include <QMouseEvent>
#include <QCheckBox>
#include <QComboBox>
#include <QLineEdit>

using namespace plat;
using namespace hosttest;
using tablestest::Link;
using tablestest::MakeDatabase;

namespace {

class GridColumns : public HostFixture {
protected:
    void SetUp() override {
        HostFixture::SetUp();
        file_ = home_.file("People.mdb");
        MakeDatabase(file_,
                     {"CREATE TABLE People (ID LONG, Name TEXT(20), Qty LONG, Born DATETIME, Note MEMO)",
                      "CREATE INDEX ByName ON People (Name)",
                      "CREATE TABLE Pets (Owner LONG, Pet TEXT(20))",
                      "CREATE TABLE Titles (Name TEXT(20), Named TEXT(20))",
                      "INSERT INTO Titles VALUES ('a', 'b')",
                      "INSERT INTO People VALUES (1, 'Cy', 30, #1990-05-01#, 'x')",
                      "INSERT INTO People VALUES (2, 'Ann', 10, #1980-01-02#, 'y')",
                      "INSERT INTO People VALUES (3, 'Bob', 20, #2000-12-31#, 'z')",
                      "INSERT INTO People VALUES (4, 'Anna', 40, #1970-07-07#, 'w')",
                      "INSERT INTO Pets VALUES (1, 'Rex')", "INSERT INTO Pets VALUES (2, 'Tom')"},
                     {}, QString());
        TBrindle& f = Form();
        f.ACTTableName = "TBL_CONTACT";
        f.SettingsINI = home_.file("People_TBL_CONTACT.INI");
        Link(f, file_, "People");
        Pump();
    }

    int Column(TDBGrid* grid, const QString& field) {
        for (int i = 0; i < grid->ColumnCount(); ++i)
            if (grid->ColumnFieldName(i) == field)
                return i;
        ADD_FAILURE() << "no column " << field.toStdString();
        return -1;
    }

    static QStringList Values(db::TDataSet& table, const QString& field) {
        QStringList values;
        for (table.First(); !table.Eof(); table.Next())
            values << table.FieldByName(field).AsString();
        return values;
    }

    QString file_;
};

TEST_F(GridColumns, MasterTitleClicksAlternateTheDirectionAcrossColumnsAndSkipMemos) {
    TBrindle& f = Form();
    const struct {
        const char* Title;
        QStringList Sort;
        QStringList Ids;
    } clicks[] = {
        {"Name", {"[Name] ASC"}, {"2", "4", "3", "1"}},
        {"Qty", {"[Qty] DESC"}, {"4", "1", "3", "2"}},
        {"Note", {"[Qty] DESC"}, {"4", "1", "3", "2"}},  // a memo does not sort
        {"Born", {"[Born] ASC"}, {"4", "2", "1", "3"}},
    };
    for (const auto& c : clicks) {
        SCOPED_TRACE(c.Title);
        f.Grid1TitleClick(Column(f.Grid1, c.Title));
        EXPECT_EQ(f.KADTable->SortedBy(), c.Sort);
        EXPECT_EQ(f.KADTable->RecNo(), c.Title == QLatin1String("Note") ? 4 : 1) << "a sort starts at the first row";
        EXPECT_EQ(f.Grid1->SelectedIndex(), Column(f.Grid1, c.Title));
        EXPECT_EQ(Values(*f.KADTable, "ID"), c.Ids);
    }
}

TEST_F(GridColumns, DetailTitleClicksStartANewColumnAscending) {
    TBrindle& f = Form();
    f.DetailList->setCurrentIndex(f.DetailList->findText("Pets"));
    f.DetailListChange();
    ASSERT_TRUE(f.KADTable2->Active());
    const struct {
        const char* Title;
        const char* Sort;
    } clicks[] = {
        {"Pet", "[Pet] ASC"}, {"Pet", "[Pet] DESC"}, {"Pet", "[Pet] ASC"}, {"Pet", "[Pet] DESC"}, {"Owner", "[Owner] ASC"},
    };
    for (const auto& c : clicks) {
        f.Grid2TitleClick(Column(f.Grid2, c.Title));
        EXPECT_EQ(f.KADTable2->SortedBy(), QStringList({c.Sort}));
    }
    EXPECT_EQ(Values(*f.KADTable2, "Pet"), QStringList({"Rex", "Tom"}));
}

TEST_F(GridColumns, TitlesMarkTheSortedColumnWholeAndTheSelectedOneBoldNavy) {
    TBrindle& f = Form();
    Link(f, file_, "Titles");
    Pump();
    const auto title = [&f](int column, int role) { return f.Grid1->model()->headerData(column, Qt::Horizontal, role); };
    const int name = Column(f.Grid1, "Name"), named = Column(f.Grid1, "Named");
    const struct {
        int Click;
        const char* NameTitle;
        const char* NamedTitle;
    } clicks[] = {
        {named, "Name", "<Named"},  // "[Named]" holds "Name" but sorts another field
        {name, ">Name", "Named"},
    };
    for (const auto& c : clicks) {
        f.Grid1TitleClick(c.Click);
        EXPECT_EQ(title(name, Qt::DisplayRole).toString(), c.NameTitle);
        EXPECT_EQ(title(named, Qt::DisplayRole).toString(), c.NamedTitle);
        const int other = c.Click == name ? named : name;
        EXPECT_TRUE(title(c.Click, Qt::FontRole).value<QFont>().bold());
        EXPECT_EQ(title(c.Click, Qt::ForegroundRole).value<QColor>(), QColor(0, 0, 128));
        EXPECT_FALSE(title(other, Qt::FontRole).value<QFont>().bold());
        EXPECT_EQ(title(other, Qt::ForegroundRole).value<QColor>(), QColor(Qt::black));
    }
}

TEST_F(GridColumns, SearchFindsTheNearestOrAnEqualValueAndEmptyTextGoesToTheFirstRow) {
    TBrindle& f = Form();
    const struct {
        const char* Field;
        bool Incremental;
        const char* Text;
        int Id;  // of the row found; 0: the search leaves the row where it was
    } cases[] = {
        {"Name", true, "an", 2},  {"Name", true, "Ann", 2},   {"Name", true, "Anna", 4}, {"Name", true, "b", 3},
        {"Name", false, "Bob", 3}, {"Name", false, "Bo", 0},  {"Qty", false, "40", 4},   {"Qty", true, "25", 1},
        {"Born", false, "2000-12-31", 3},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.Field) + " " + c.Text);
        f.Grid1->SetSelectedIndex(Column(f.Grid1, c.Field));
        f.chkIncremental->setChecked(c.Incremental);
        f.edSearch->clear();
        EXPECT_EQ(f.KADTable->RecNo(), 1) << "empty text: the first row";
        f.KADTable->Last();
        f.edSearch->setText(c.Text);
        EXPECT_EQ(f.KADTable->FieldByName("ID").AsString(), QString::number(c.Id ? c.Id : 4));
    }
}

TEST_F(GridColumns, TheLocateDialogFindsFirstAndNextAndSaysWhenNothingMatches) {
    TBrindle& f = Form();
    f.Grid1->SetSelectedIndex(Column(f.Grid1, "Name"));
    QStringList found;
    ui_.AnswerDialog([&](QDialog& dialog) {
        auto& d = dynamic_cast<TLocateDialog&>(dialog);
        EXPECT_EQ(d.windowTitle(), "Vantor Locate Field Value");
        EXPECT_EQ(d.SearchField->currentText(), "Name") << "the selected column";
        EXPECT_EQ(d.SearchField->count(), 5);
        d.SearchValue->setText("an");
        EXPECT_TRUE(d.FindFirst());
        found << f.KADTable->FieldByName("Name").AsString();
        EXPECT_TRUE(d.FindNext());
        found << f.KADTable->FieldByName("Name").AsString();
        EXPECT_FALSE(d.FindNext());
        found << f.KADTable->FieldByName("Name").AsString();
        return mrCancel;
    });
    ui_.AnswerMessage(mrOk);
    f.SearchBtnClick();
    EXPECT_EQ(found, QStringList({"Ann", "Anna", "Anna"})) << "a failed search leaves the row";
    ASSERT_EQ(ui_.Calls().size(), 2);
    EXPECT_EQ(ui_.Calls().last().Text, "No match for \"an\" in Name.");
}

TEST_F(GridColumns, AProtectedColumnChangesNeitherInTheGridNorInTheFormView) {
    TBrindle& f = Form();
    f.SetRoleFromName("Administrator");
    const int name = Column(f.Grid1, "Name");
    f.Grid1->SetSelectedIndex(name);
    f.ProtectselectedColumn1Click();
    f.Grid1->SetColumnVisible(Column(f.Grid1, "Qty"), false);
    EXPECT_FALSE(f.Grid1->model()->flags(f.Grid1->model()->index(0, name)) & Qt::ItemIsEditable) << "no cell editor";
    EXPECT_TRUE(f.Grid1->model()->flags(f.Grid1->model()->index(0, Column(f.Grid1, "ID"))) & Qt::ItemIsEditable);

    // Neither a paste (key, middle button) nor a drop gets into the protected cell.
    f.resize(900, 700);
    f.show();
    Pump();
    const QModelIndex cell = f.Grid1->model()->index(0, name);
    const QPoint at = f.Grid1->visualRect(cell).center();
    QApplication::clipboard()->setText("Zed");
    f.Grid1->setCurrentIndex(cell);
    QKeyEvent paste(QEvent::KeyPress, Qt::Key_V, Qt::ControlModifier);
    QCoreApplication::sendEvent(f.Grid1, &paste);
    QMouseEvent middle(QEvent::MouseButtonPress, at, f.Grid1->viewport()->mapToGlobal(at), Qt::MiddleButton,
                       Qt::MiddleButton, Qt::NoModifier);
    QCoreApplication::sendEvent(f.Grid1->viewport(), &middle);
    QMimeData dropped;
    dropped.setText("Zed");
    QDragEnterEvent enter(at, Qt::CopyAction, &dropped, Qt::LeftButton, Qt::NoModifier);
    QCoreApplication::sendEvent(f.Grid1->viewport(), &enter);
    QDropEvent drop(at, Qt::CopyAction, &dropped, Qt::LeftButton, Qt::NoModifier);
    QCoreApplication::sendEvent(f.Grid1->viewport(), &drop);
    EXPECT_EQ(f.KADTable->State(), db::dsBrowse);
    EXPECT_EQ(f.KADTable->FieldByName("Name").AsString(), "Cy");

    ui_.AnswerDialog([](QDialog& dialog) {
        auto& d = dynamic_cast<TRecordViewDialog&>(dialog);
        EXPECT_EQ(d.Editor("Qty"), nullptr) << "a hidden column stays hidden";
        EXPECT_TRUE(d.Editor("Name")->isReadOnly());
        d.Editor("Name")->setText("Zed");
        d.Editor("Note")->setText("changed");
        return mrOk;
    });
    f.FormView1Click();
    EXPECT_EQ(f.KADTable->FieldByName("Name").AsString(), "Cy");
    EXPECT_EQ(f.KADTable->FieldByName("Note").AsString(), "changed");
    EXPECT_EQ(f.KADTable->State(), db::dsBrowse);
}

TEST_F(GridColumns, GridsStartWithTheirOwnColours) {
    TBrindle& f = Form();
    const struct {
        TDBGrid* Grid;
        TColor Edit, Row1, Row2;
    } grids[] = {
        {f.Grid1, clLime, cl3DLight, clTeal},
        {f.Grid2, clWindow, RGBToColor(QColor(111, 255, 186)), clWindow},
    };
    for (const auto& g : grids) {
        const TDBGridSettings& s = g.Grid->Settings();
        EXPECT_EQ(s.EditColor, g.Edit) << g.Grid->objectName().toStdString();
        EXPECT_EQ(s.RowColor1, g.Row1);
        EXPECT_EQ(s.RowColor2, g.Row2);
        EXPECT_EQ(s.HighlightColor, clNavy);
        EXPECT_EQ(s.HighlightFontColor, clWhite);
    }
}

TEST_F(GridColumns, GridColorsPreviewsLiveAndOnlyOkTakesTheColours) {
    TBrindle& f = Form();
    const TDBGridSettings before = f.Grid1->Settings();
    for (const bool ok : {false, true}) {
        SCOPED_TRACE(ok ? "OK" : "Cancel");
        ui_.AnswerDialog([&](QDialog& dialog) {
            auto& d = dynamic_cast<TGridColorDlg&>(dialog);
            EXPECT_EQ(d.windowTitle(), "Grid Colors");
            d.FormShow();
            EXPECT_EQ(d.ActiveCell->Selected(), clLime) << "the combos show the grid's colours";
            const int red = d.FixedColor->findText("Red");
            d.FixedColor->setCurrentIndex(red);
            emit d.FixedColor->activated(red);
            EXPECT_EQ(d.ColorGrid->Settings().FixedColor, 0x0000FF) << "the preview shows it at once";
            const int custom = d.HighLight->findText("Custom...");
            d.HighLight->setCurrentIndex(custom);
            emit d.HighLight->activated(custom);
            EXPECT_EQ(d.ColorGrid->Settings().HighlightColor, RGBToColor(QColor("#123456")));
            return ok ? mrOk : mrCancel;
        });
        ui_.AnswerColour(QColor("#123456"));
        f.GridColors1Click();
        EXPECT_EQ(f.Grid1->Settings().FixedColor, ok ? 0x0000FF : before.FixedColor);
        EXPECT_EQ(f.Grid1->Settings().HighlightColor, ok ? RGBToColor(QColor("#123456")) : before.HighlightColor);
        EXPECT_EQ(f.Grid1->Settings().EditColor, before.EditColor);
    }
    EXPECT_EQ(f.Grid2->Settings().FixedColor, before.FixedColor) << "the detail grid takes its colours from the INI only";
}

TEST_F(GridColumns, HideSavesAtOnceAndOnlyAnAdministratorProtects) {
    TBrindle& f = Form();
    f.SetRoleFromName("Administrator");
    const int name = Column(f.Grid1, "Name");
    f.Grid1->SetSelectedIndex(name);
    f.Grid1MenuPopup();
    EXPECT_EQ(f.HideMenuItem->text(), "Hide \"Name\" from display");
    EXPECT_EQ(f.ProtectselectedColumn1->text(), "Protect \"Name\"");
    EXPECT_TRUE(f.ProtectselectedColumn1->isVisible());
    f.ProtectselectedColumn1Click();
    EXPECT_TRUE(f.Grid1->ColumnReadOnly(name));
    f.Grid1MenuPopup();
    EXPECT_EQ(f.ProtectselectedColumn1->text(), "UN-Protect \"Name\"");

    f.UserRole = 1;
    f.Grid1MenuPopup();
    EXPECT_FALSE(f.ProtectselectedColumn1->isVisible());
    f.ProtectselectedColumn1Click();
    EXPECT_TRUE(f.Grid1->ColumnReadOnly(name)) << "a standard user changes no protection";

    f.HideMenuItemClick();
    EXPECT_FALSE(f.Grid1->ColumnVisible(name));
    const TIniFile layout(f.LayoutINIFN);
    EXPECT_EQ(layout.ReadInteger("People", "Name", 0), -1) << "kept at once";
    EXPECT_EQ(layout.ReadString("People_$Protect", "Name", ""), "1");

    f.Grid2MenuPopup();
    EXPECT_FALSE(f.HideGrid2Column->isVisible()) << "no detail column is selected";
}

}  // namespace
