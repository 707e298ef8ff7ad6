// The data grid over a dataset: lazy reading, following the current record both ways, the
// column list, display options, automatic widths, editing and the grid's events.
#include "platform/widgets/DBGrid.h"
#include "tests/platform/widgets/RowsDataSet.h"

#include <QApplication>
#include <QBuffer>
#include <QClipboard>
#include <QMimeData>
#include <QPlainTextEdit>
#include <QCoreApplication>
#include <QHeaderView>
#include <QLineEdit>
#include <QKeyEvent>
#include <QMenu>
#include <QMouseEvent>
#include <QTextLayout>
#include <algorithm>
#include <gtest/gtest.h>

using namespace plat;

namespace {

// Members are destroyed in reverse order, so the grid and then the source go before the dataset
// they point at.
class DBGridTest : public ::testing::Test {
protected:
    // The dataset, source and grid are linked before Open, so the grid hears the opening. The size
    // and show give the viewport real geometry, which the reads of visible rows and the width
    // modes depend on.
    void open(int rows, bool writable = true) {
        data = std::make_unique<TRowsDataSet>(rows, writable);
        source.SetDataSet(data.get());
        grid.SetDataSource(&source);
        data->Open();
        grid.resize(400, 300);
        grid.show();
    }
    // Names by model column position, not by where the header shows a column.
    QStringList columnNames() const {
        QStringList names;
        for (int i = 0; i < grid.ColumnCount(); ++i)
            names << grid.ColumnFieldName(i);
        return names;
    }
    // Reads through the model as a view would, so the display options and roles under test apply.
    QVariant cell(int row, int column, int role = Qt::DisplayRole) const {
        return grid.model()->data(grid.model()->index(row, column), role);
    }
    // Sent straight to the grid and handled at once, with no modifiers held.
    void press(int key) {
        QKeyEvent event(QEvent::KeyPress, key, Qt::NoModifier);
        QCoreApplication::sendEvent(&grid, &event);
    }

    std::unique_ptr<TRowsDataSet> data;
    db::TDataSource source;
    TDBGrid grid;
};

// ForgetReads clears the counters and grab paints, so the counters then show only the rows that
// painting fetched. Records are numbered from 1 and rows from 0, so RecNo 500000 is row 499999,
// and the reads stay within 1000 rows of it.
TEST_F(DBGridTest, AMillionRowsCostWhatTheScreenShows) {
    open(1'000'000);
    data->ForgetReads();
    grid.grab();
    EXPECT_EQ(grid.model()->rowCount(), 1'000'000);
    EXPECT_GT(data->Reads, 0);
    EXPECT_LT(data->HighestRead, 100);

    data->SetRecNo(500'000);
    EXPECT_EQ(grid.currentIndex().row(), 499'999);
    data->ForgetReads();
    grid.grab();
    EXPECT_GT(data->Reads, 0);
    EXPECT_GE(data->LowestRead, 499'000);
    EXPECT_LE(data->HighestRead, 501'000);
}

// Row 7 maps to RecNo 8. ColEnter fires only when the column changes, not on a row change alone.
// Moving the dataset to Last moves the grid to row 49, and the vertical header marks the current
// row with a triangle.
TEST_F(DBGridTest, TheCurrentCellMovesTheDataset) {
    open(50);
    int columnEntered = 0;
    QObject::connect(&grid, &TDBGrid::ColEnter, [&] { ++columnEntered; });
    grid.setCurrentIndex(grid.model()->index(7, 0));
    EXPECT_EQ(data->RecNo(), 8);
    EXPECT_EQ(columnEntered, 0);
    grid.setCurrentIndex(grid.model()->index(7, 1));
    EXPECT_EQ(columnEntered, 1);
    EXPECT_EQ(grid.SelectedField()->FieldName(), "Name");
    data->Last();
    EXPECT_EQ(grid.currentIndex().row(), 49);
    EXPECT_EQ(grid.model()->headerData(49, Qt::Vertical).toString(), QString::fromUtf8("\u25B6"));
}

// Each case reads row 1 (record 2), with the settings rebuilt from defaults each time. Column 1 is
// Name, 2 the boolean Flag and 3 the memo Notes. With DisplayBoolean on, Flag shows a check state
// and no text; with it off, "False". With DisplayMemo off, Notes shows "(Memo)". Tooltips appear
// only with CellHints.
TEST_F(DBGridTest, CellsShowValuesByTheDisplayOptions) {
    open(3);
    struct Case {
        bool displayMemo, displayBoolean, cellHints;
        int column, role;
        QVariant expected;
    };
    const Case cases[] = {
        {true, true, false, 1, Qt::DisplayRole, QStringLiteral("Row 2")},
        {true, true, false, 3, Qt::DisplayRole, QStringLiteral("Notes of row 2")},
        {false, true, false, 3, Qt::DisplayRole, QStringLiteral("(Memo)")},
        {true, true, false, 2, Qt::CheckStateRole, int(Qt::Unchecked)},
        {true, true, false, 2, Qt::DisplayRole, QVariant()},
        {true, false, false, 2, Qt::DisplayRole, QStringLiteral("False")},
        {true, true, false, 1, Qt::ToolTipRole, QVariant()},
        {true, true, true, 1, Qt::ToolTipRole, QStringLiteral("Row 2")},
    };
    for (const Case& c : cases) {
        TDBGridSettings settings;
        settings.DisplayMemo = c.displayMemo;
        settings.DisplayBoolean = c.displayBoolean;
        settings.CellHints = c.cellHints;
        grid.SetSettings(settings);
        const QVariant shown = cell(1, c.column, c.role);
        // A check state is compared as an int, so the variant type the model returns does not
        // matter.
        EXPECT_EQ(c.role == Qt::CheckStateRole ? QVariant(shown.toInt()) : shown, c.expected)
            << "column " << c.column << " role " << c.role;
    }
}

// Editing row 3 first moves the dataset to RecNo 4 and puts it in edit state. The new text shows
// before it is posted and stays after leaving the row posts it.
TEST_F(DBGridTest, EditingACellEditsItsRecord) {
    open(10);
    QAbstractItemModel& model = *grid.model();
    ASSERT_TRUE(model.flags(model.index(3, 1)) & Qt::ItemIsEditable);
    EXPECT_TRUE(model.setData(model.index(3, 1), QStringLiteral("Changed"), Qt::EditRole));
    EXPECT_EQ(data->State(), db::dsEdit);
    EXPECT_EQ(data->RecNo(), 4);
    EXPECT_EQ(cell(3, 1).toString(), "Changed");
    grid.setCurrentIndex(model.index(5, 1));  // leaving the row posts it
    EXPECT_EQ(data->State(), db::dsBrowse);
    EXPECT_EQ(cell(3, 1).toString(), "Changed");
}

// A dataset that cannot be written, or a read-only grid, clears the editable flag. After that,
// each F2 asks ShowEditor, and the bool the handler sets decides whether a line editor opens; the
// first F2 is refused, the second allowed.
TEST_F(DBGridTest, EditorsOpenOnlyWhereAllowed) {
    open(10, false);
    EXPECT_FALSE(grid.model()->flags(grid.model()->index(0, 1)) & Qt::ItemIsEditable);
    open(10);
    grid.SetReadOnly(true);
    EXPECT_FALSE(grid.model()->flags(grid.model()->index(0, 1)) & Qt::ItemIsEditable);
    grid.SetReadOnly(false);
    int asked = 0;
    bool allowed = false;
    QObject::connect(&grid, &TDBGrid::ShowEditor, [&](bool& allow) {
        ++asked;
        allow = allowed;
    });
    grid.setCurrentIndex(grid.model()->index(2, 1));
    press(Qt::Key_F2);
    EXPECT_EQ(asked, 1);
    EXPECT_TRUE(grid.findChildren<QLineEdit*>().isEmpty());
    allowed = true;
    press(Qt::Key_F2);
    EXPECT_EQ(asked, 2);
    EXPECT_FALSE(grid.findChildren<QLineEdit*>().isEmpty());
}

// With EnterAsTab, Return on the last column (3) goes to the first column of the next row. Once
// column 1 is hidden, Return from (1,0) skips to column 2. A KeyDown handler gets the key by
// reference before the grid, and setting it to 0 swallows the key.
TEST_F(DBGridTest, KeyDownHandlersSeeKeysFirst) {
    open(5);
    TDBGridSettings settings;
    settings.EnterAsTab = true;
    grid.SetSettings(settings);
    grid.setCurrentIndex(grid.model()->index(0, 3));
    press(Qt::Key_Return);
    EXPECT_EQ(grid.currentIndex(), grid.model()->index(1, 0));
    grid.SetColumnVisible(1, false);
    press(Qt::Key_Return);
    EXPECT_EQ(grid.currentIndex(), grid.model()->index(1, 2));

    const auto handler = QObject::connect(&grid, &TDBGrid::KeyDown, [](int& key, Qt::KeyboardModifiers) { key = 0; });
    press(Qt::Key_Return);
    EXPECT_EQ(grid.currentIndex(), grid.model()->index(1, 2));
    QObject::disconnect(handler);
}

// The header signal is raised directly. TitleClick fires for every click; TitleBtnClick is added
// only while TitleButtons is set and carries that column's field (column 2 is Flag).
TEST_F(DBGridTest, TitleClicksAndTitleButtons) {
    open(5);
    QStringList heard;
    QObject::connect(&grid, &TDBGrid::TitleClick, [&](int column) { heard << QStringLiteral("title %1").arg(column); });
    QObject::connect(&grid, &TDBGrid::TitleBtnClick,
                     [&](int column, db::TField* field) { heard << QStringLiteral("button %1 %2").arg(column).arg(field->FieldName()); });
    emit grid.horizontalHeader()->sectionClicked(1);
    grid.TitleButtons = true;
    emit grid.horizontalHeader()->sectionClicked(2);
    EXPECT_EQ(heard, QStringList({"title 1", "title 2", "button 2 Flag"}));
    EXPECT_EQ(grid.model()->headerData(2, Qt::Horizontal).toString(), "Flag");
}

// Closing keeps the column list but drops the rows and the field pointers. Reopening binds the
// fields again, and Append adds a sixth row that becomes current.
TEST_F(DBGridTest, ClosingKeepsTheColumnsAndShowsNoRows) {
    open(5);
    data->Close();
    EXPECT_EQ(grid.model()->rowCount(), 0);
    EXPECT_EQ(columnNames(), QStringList({"N", "Name", "Flag", "Notes"}));
    EXPECT_EQ(grid.ColumnField(0), nullptr);
    EXPECT_EQ(grid.SelectedField(), nullptr);
    data->Open();
    EXPECT_EQ(grid.ColumnField(3), &data->Fields(3));
    data->Append();
    EXPECT_EQ(grid.model()->rowCount(), 6);
    EXPECT_EQ(grid.currentIndex().row(), 5);
}

// Deleting the last record leaves four rows with row 3 current. Append adds a row and Cancel takes
// it away again, leaving record 4's data in row 3.
TEST_F(DBGridTest, RowsThatComeAndGoFollowTheDataset) {
    open(5);
    data->SetRecNo(5);
    data->Delete();
    EXPECT_EQ(grid.model()->rowCount(), 4);
    EXPECT_EQ(grid.currentIndex().row(), 3);
    data->Append();
    EXPECT_EQ(grid.model()->rowCount(), 5);
    EXPECT_EQ(grid.currentIndex().row(), 4);
    data->Cancel();
    EXPECT_EQ(grid.model()->rowCount(), 4);
    EXPECT_EQ(grid.currentIndex().row(), 3);
    EXPECT_EQ(cell(3, 1).toString(), "Row 4");
}

// MoveColumn(3, 0) gives Notes, N, Name, Flag, so index 3 is Flag and 2 is Name, as the inline
// notes say. Order, visibility, width and read-only survive a reopen while the field names stay
// the same. Renaming Notes to Remarks builds the columns anew in dataset order with no settings
// kept.
TEST_F(DBGridTest, ColumnsStayWhileTheFieldNamesStay) {
    open(5);
    grid.MoveColumn(3, 0);
    grid.SetColumnVisible(3, false);  // Flag
    grid.SetColumnWidth(2, 77);       // Name
    grid.SetColumnReadOnly(2, true);
    data->Close();
    data->Open();
    EXPECT_EQ(columnNames(), QStringList({"Notes", "N", "Name", "Flag"}));
    EXPECT_EQ(grid.ColumnField(0), &data->Fields(3));
    EXPECT_EQ(cell(1, 0).toString(), "Notes of row 2");
    EXPECT_FALSE(grid.ColumnVisible(3));
    EXPECT_TRUE(grid.isColumnHidden(3));
    EXPECT_EQ(grid.ColumnWidth(2), 77);
    // ColumnWidth is the grid's own record and columnWidth the view's section; the two are kept
    // equal.
    EXPECT_EQ(grid.columnWidth(2), 77);
    EXPECT_TRUE(grid.ColumnReadOnly(2));

    data->Close();
    data->NotesName = "Remarks";
    data->Open();
    EXPECT_EQ(columnNames(), QStringList({"N", "Name", "Flag", "Remarks"}));
    for (int i = 0; i < grid.ColumnCount(); ++i) {
        EXPECT_TRUE(grid.ColumnVisible(i) && !grid.isColumnHidden(i)) << i;
        EXPECT_FALSE(grid.ColumnReadOnly(i)) << i;
    }
    // Columns made anew take the widths of the width mode (uniform: the view shared evenly).
    int total = 0;
    for (int i = 0; i < grid.ColumnCount(); ++i)
        total += grid.ColumnWidth(i);
    EXPECT_EQ(total, grid.viewport()->width());
}

// A new column shows its whole title, bold and with room for the sort marker, however narrow
// its values.
TEST_F(DBGridTest, ANewColumnShowsItsWholeTitle) {
    // Unlike open(), the grid is neither sized nor shown, so the width comes from creating the
    // column alone: at least the bold title plus " <".
    data = std::make_unique<TRowsDataSet>(3);
    data->NotesName = QStringLiteral("Remarks about the customer's last visit");
    source.SetDataSet(data.get());
    grid.SetDataSource(&source);
    data->Open();
    QFont bold = grid.horizontalHeader()->font();
    bold.setBold(true);
    // The column found by field name, in case the order differs from the dataset's.
    const int column = static_cast<int>(columnNames().indexOf(data->NotesName));
    ASSERT_GE(column, 0);
    EXPECT_GE(grid.ColumnWidth(column), QFontMetrics(bold).horizontalAdvance(data->NotesName + " <"));
    EXPECT_EQ(grid.columnWidth(column), grid.ColumnWidth(column));
}

// The field is hidden before the grid is attached; it still gets a column, which is hidden, so
// there are still four.
TEST_F(DBGridTest, AFieldThatIsNotVisibleGivesAHiddenColumn) {
    data = std::make_unique<TRowsDataSet>(3);
    source.SetDataSet(data.get());
    data->Open();
    data->Fields(1).SetVisible(false);
    grid.SetDataSource(&source);
    EXPECT_EQ(grid.ColumnCount(), 4);
    EXPECT_FALSE(grid.ColumnVisible(1));
    EXPECT_TRUE(grid.isColumnHidden(1));
}

// MoveColumn(0, 2) turns N, Name, Flag, Notes into Name, Flag, N, Notes, and the 31-pixel width
// goes along with N. A target past the end is clamped and a negative source is ignored. Each
// visual index equals its logical index, so the move reorders the columns themselves, not the
// header sections.
TEST_F(DBGridTest, MovedColumnsShowInTheirNewPlaces) {
    open(5);
    grid.SetColumnWidth(0, 31);
    grid.MoveColumn(0, 2);
    grid.MoveColumn(3, 99);  // kept within the columns: already last
    grid.MoveColumn(-1, 0);  // no such column
    EXPECT_EQ(columnNames(), QStringList({"Name", "Flag", "N", "Notes"}));
    for (int i = 0; i < grid.ColumnCount(); ++i) {
        EXPECT_EQ(grid.horizontalHeader()->visualIndex(i), i);
        EXPECT_EQ(grid.model()->headerData(i, Qt::Horizontal).toString(), grid.ColumnFieldName(i));
    }
    EXPECT_EQ(grid.columnWidth(2), 31);
    // Row 4's N value is 5, read from N's new place at column 2.
    EXPECT_EQ(cell(4, 2).toString(), "5");

    // A width the user drags is the column's width.
    grid.horizontalHeader()->resizeSection(1, 55);
    EXPECT_EQ(grid.ColumnWidth(1), 55);
}

// Row heights are clamped to 1..1000. A huge width still leaves both width records equal, and a
// negative width becomes 0.
TEST_F(DBGridTest, SizesStayWithinBounds) {
    open(1'000'000);
    grid.SetDefaultRowHeight(-5);
    EXPECT_EQ(grid.DefaultRowHeight(), 1);
    grid.SetDefaultRowHeight(1'000'000);
    EXPECT_EQ(grid.DefaultRowHeight(), 1000);
    EXPECT_GT(grid.verticalHeader()->length(), 0);
    grid.SetColumnWidth(0, INT_MAX);
    EXPECT_EQ(grid.columnWidth(0), grid.ColumnWidth(0));
    grid.SetColumnWidth(0, -3);
    EXPECT_EQ(grid.ColumnWidth(0), 0);
}

// SelectedIndex counts hidden columns, so with 0 and 1 hidden, the first shown column is index 2
// (Flag). Hiding the current column moves the selection to column 3 and keeps the row.
TEST_F(DBGridTest, TheSelectedColumnCountsHiddenOnes) {
    open(5);
    grid.SetColumnVisible(0, false);
    grid.SetColumnVisible(1, false);
    grid.setCurrentIndex(grid.model()->index(1, 2));
    EXPECT_EQ(grid.SelectedIndex(), 2);
    EXPECT_EQ(grid.SelectedField()->FieldName(), "Flag");
    grid.SetColumnVisible(2, false);  // the selection leaves a column that is hidden
    EXPECT_EQ(grid.SelectedIndex(), 3);
    EXPECT_EQ(grid.currentIndex().row(), 1);
}

// A read-only column loses the editable flag, and the boolean column also loses the checkable
// flag. setData is refused without leaving browse state, and F2 opens no editor.
TEST_F(DBGridTest, ReadOnlyColumnsRefuseEditing) {
    open(5);
    grid.SetColumnReadOnly(1, true);
    grid.SetColumnReadOnly(2, true);
    QAbstractItemModel& model = *grid.model();
    EXPECT_FALSE(model.flags(model.index(0, 1)) & Qt::ItemIsEditable);
    EXPECT_FALSE(model.flags(model.index(0, 2)) & Qt::ItemIsUserCheckable);
    EXPECT_TRUE(model.flags(model.index(0, 3)) & Qt::ItemIsEditable);
    EXPECT_FALSE(model.setData(model.index(0, 1), QStringLiteral("Changed"), Qt::EditRole));
    EXPECT_EQ(data->State(), db::dsBrowse);
    grid.setCurrentIndex(model.index(0, 1));
    press(Qt::Key_F2);
    EXPECT_TRUE(grid.findChildren<QLineEdit*>().isEmpty());
}

// The starting widths 40, 80, 40, 40 add up to 200, so mode 0 keeps 200 with Name widest, and
// proportional (2) keeps Name at about twice N. Uniform (3) leaves all columns within one pixel of
// each other. The widest-value modes (4, 5) at least fill the view, and only mode 5 widens N for
// its long title.
TEST_F(DBGridTest, AutoSizeFitsTheShownColumnsByTheWidthMode) {
    open(12);
    data->Fields(0).SetDisplayLabel("The number of this row within the table");
    struct Case {
        int mode;
        const char* widest;  // "" when all are alike
        bool fills;          // the shown columns fill the view (the widest values: at least)
    };
    const Case cases[] = {
        {0, "Name", false},    // widths stay
        {1, "Name", true},     // 20 characters of text
        {2, "Name", true},     // it was the widest
        {3, "", true},
        {4, "Notes", true},    // "Notes of row 12"
        {5, "N", true},        // the long title, never cut to fit
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.mode);
        TDBGridSettings settings;
        settings.AutoSize = false;
        grid.SetSettings(settings);
        // The widths are set with AutoSize off so they stick; turning AutoSize on then refits from
        // them.
        const int start[] = {40, 80, 40, 40};
        for (int i = 0; i < 4; ++i)
            grid.SetColumnWidth(i, start[i]);
        settings.AutoSize = true;
        settings.AutoWidth = c.mode;
        grid.SetSettings(settings);

        int total = 0, widest = 0;
        for (int i = 0; i < 4; ++i) {
            total += grid.ColumnWidth(i);
            EXPECT_EQ(grid.columnWidth(i), grid.ColumnWidth(i));
            // A tie keeps the earlier column, since only a strictly wider one replaces it.
            if (grid.ColumnWidth(i) > grid.ColumnWidth(widest))
                widest = i;
        }
        if (c.mode >= 4)
            EXPECT_GE(total, grid.viewport()->width());
        else
            EXPECT_EQ(total, c.fills ? grid.viewport()->width() : 200);
        if (*c.widest) {
            EXPECT_EQ(grid.ColumnFieldName(widest), c.widest);
        } else {
            EXPECT_LE(grid.ColumnWidth(widest) - grid.ColumnWidth(0), 1);
        }
        if (c.mode == 2) {
            EXPECT_NEAR(grid.ColumnWidth(1), 2 * grid.ColumnWidth(0), 2);
        }
    }
}

// Uniform AutoSize refits after a resize once the queued events have run, and refits at once when
// a column is hidden. With three columns shown, column 0 gets the viewport width divided by 3,
// rounded down.
TEST_F(DBGridTest, AutoSizeRefitsWhenTheViewOrTheColumnsChange) {
    open(5);
    TDBGridSettings settings;
    settings.AutoSize = true;
    settings.AutoWidth = 3;
    grid.SetSettings(settings);
    const auto shownTotal = [&] {
        int total = 0;
        for (int i = 0; i < grid.ColumnCount(); ++i)
            total += grid.ColumnVisible(i) ? grid.ColumnWidth(i) : 0;
        return total;
    };
    grid.resize(600, 300);
    QCoreApplication::processEvents();
    EXPECT_EQ(shownTotal(), grid.viewport()->width());
    grid.SetColumnVisible(1, false);
    EXPECT_EQ(shownTotal(), grid.viewport()->width());
    EXPECT_EQ(grid.ColumnWidth(0), grid.viewport()->width() / 3);

    // Without AutoSize a width once set stays, whatever the view does.
    settings.AutoSize = false;
    grid.SetSettings(settings);
    grid.SetColumnWidth(0, 77);
    grid.resize(300, 300);
    QCoreApplication::processEvents();
    EXPECT_EQ(grid.ColumnWidth(0), 77);
}

// Each width mode gives the widths it names also without AutoSize, until a width is set:
// uniform fills the view evenly, the widest values (and titles) are never cut; a mode chosen
// in the grid's own menu takes effect at once.
TEST_F(DBGridTest, TheWidthModeGivesTheWidthsWithoutAutoSize) {
    // The settings come before open, so the columns are created under uniform mode.
    TDBGridSettings settings;
    settings.AutoSize = false;
    settings.AutoWidth = 3;
    grid.SetSettings(settings);
    open(12);
    QCoreApplication::processEvents();
    const auto shown = [&] {
        QList<int> widths;
        for (int i = 0; i < grid.ColumnCount(); ++i)
            widths << grid.ColumnWidth(i);
        return widths;
    };
    const auto total = [&] {
        int sum = 0;
        for (const int w : shown())
            sum += w;
        return sum;
    };
    EXPECT_EQ(total(), grid.viewport()->width()) << "uniform fills the view";
    const QList<int> even = shown();
    EXPECT_LE(*std::max_element(even.begin(), even.end()) - *std::min_element(even.begin(), even.end()), 1);

    data->Fields(0).SetDisplayLabel("The number of this row within the table");
    QMenu* menu = grid.OptionsMenu(true);
    QMenu* modes = menu->findChild<QMenu*>("AutoWidthMenu");
    ASSERT_NE(modes, nullptr);
    QStringList names;
    for (QAction* item : modes->actions())
        names << item->text();
    // The menu lists the modes in AutoWidth order 0 to 5, so entry 3 (Uniform) is checked and
    // triggering entry 5 sets AutoWidth to 5.
    EXPECT_EQ(names, QStringList({"None", "Default", "Proportional", "Uniform", "Widest Value", "Widest Value or Title"}));
    EXPECT_TRUE(modes->actions()[3]->isChecked());
    modes->actions()[5]->trigger();
    EXPECT_EQ(grid.Settings().AutoWidth, 5);
    QFont bold = grid.horizontalHeader()->font();
    bold.setBold(true);
    const int titleWidth = QFontMetrics(bold).horizontalAdvance("The number of this row within the table");
    EXPECT_GE(grid.ColumnWidth(0), titleWidth) << "the title is not cut, also when drawn bold";
    EXPECT_GE(grid.ColumnWidth(3), grid.fontMetrics().horizontalAdvance("Notes of row 1"));

    // An explicit width is kept through the resize that would otherwise refit.
    grid.SetColumnWidth(1, 66);
    grid.resize(500, 300);
    QCoreApplication::processEvents();
    EXPECT_EQ(grid.ColumnWidth(1), 66) << "a width set stays";
}

// Without AutoSize a width given stays under every width mode; the mode sizes the other
// columns, none narrower than its whole title, and uniform shares the room the given width
// leaves evenly among the columns whose title fits their share.
TEST_F(DBGridTest, AGivenWidthStaysAndTheModeSizesTheOthers) {
    open(12);
    data->Fields(3).SetDisplayLabel("Remarks about the customer's last visit");
    QFont bold = grid.horizontalHeader()->font();
    bold.setBold(true);
    const struct {
        int Mode;
        bool Fills;
    } cases[] = {{1, false}, {3, true}, {4, false}, {5, false}};
    // Each case widens the grid by 40 (640, 680, 720, 760), so every case sees a resize.
    int width = 600;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Mode);
        TDBGridSettings settings;
        settings.AutoWidth = c.Mode;
        grid.SetSettings(settings);
        grid.SetColumnWidth(1, 66);
        grid.resize(width += 40, 300);
        QCoreApplication::processEvents();
        int total = 0;
        for (int i = 0; i < grid.ColumnCount(); ++i) {
            total += grid.ColumnWidth(i);
            EXPECT_EQ(grid.columnWidth(i), grid.ColumnWidth(i)) << i;
            const QString title = grid.model()->headerData(i, Qt::Horizontal).toString();
            if (i != 1)
                EXPECT_GE(grid.ColumnWidth(i), QFontMetrics(bold).horizontalAdvance(title + " <")) << i;
        }
        EXPECT_EQ(grid.ColumnWidth(1), 66);
        if (c.Fills) {
            EXPECT_EQ(total, grid.viewport()->width());
            // Under uniform, columns 0 and 2 share the remaining room evenly; column 3's long
            // title keeps it out of the even share.
            EXPECT_LE(std::abs(grid.ColumnWidth(0) - grid.ColumnWidth(2)), 1);
        }
    }
}

// The widest values of the rows on screen are drawn whole: no cell on screen is shortened with
// "...", whatever the value's width.
TEST_F(DBGridTest, WidestValuesAreDrawnWhole) {
    open(12);
    // The focus frame margin plus one pixel on each side of the cell.
    const int margin = grid.style()->pixelMetric(QStyle::PM_FocusFrameHMargin, nullptr, &grid) + 1;
    const char* const values[] = {"chris.huffman@brindledemo.com", "Brindle Demo Inc.", "$1,680.00", "Wide World Importers"};
    for (const int mode : {4, 5})
        for (const char* value : values) {
            SCOPED_TRACE(value);
            data->First();
            // The value is written into the first record's Notes, and the mode is applied again so
            // the widths are computed from it.
            data->Edit();
            data->Fields(3).SetAsString(value);
            data->Post();
            TDBGridSettings settings;
            settings.AutoWidth = mode;
            grid.SetSettings(settings);
            QCoreApplication::processEvents();
            const QRect drawn = grid.visualRect(grid.model()->index(0, 3));
            // The style shortens a text whose laid-out line is wider than the room between the margins.
            QTextLayout layout(QString::fromUtf8(value), grid.font());
            layout.beginLayout();
            QTextLine line = layout.createLine();
            // A line width far larger than any value gives the text's natural, unwrapped width.
            line.setLineWidth(1 << 20);
            layout.endLayout();
            EXPECT_LE(line.naturalTextWidth(), drawn.width() - 2 * margin) << mode;
        }
}

// Numbers and money stand to the right of their cells, text to the left.
TEST_F(DBGridTest, NumbersAreRightAligned) {
    // N is right-aligned; Name and Notes are left-aligned.
    open(3);
    const struct {
        int Column;
        Qt::Alignment Horizontal;
    } cases[] = {{0, Qt::AlignRight}, {1, Qt::AlignLeft}, {3, Qt::AlignLeft}};
    for (const auto& c : cases) {
        const auto alignment = Qt::Alignment(cell(0, c.Column, Qt::TextAlignmentRole).toInt());
        EXPECT_EQ(alignment & Qt::AlignHorizontal_Mask, c.Horizontal) << grid.ColumnFieldName(c.Column).toStdString();
    }
}

TEST_F(DBGridTest, WidestValuesAreReadFromTheRowsOnScreenOnly) {
    // The settings are in place before the data is attached, so the first fit on opening may read
    // only rows near the top of a million.
    TDBGridSettings settings;
    settings.AutoSize = true;
    settings.AutoWidth = 4;
    grid.SetSettings(settings);
    grid.resize(400, 300);
    data = std::make_unique<TRowsDataSet>(1'000'000);
    source.SetDataSet(data.get());
    grid.SetDataSource(&source);
    data->Open();
    EXPECT_GT(data->Reads, 0);
    EXPECT_LT(data->HighestRead, 100);
}

// At 60 pixels the long title wraps to at least three lines. The header grows and the viewport
// starts below it; turning the option off brings the header back to its one-line height.
TEST_F(DBGridTest, MultiLineTitlesMakeTheTitleRowTaller) {
    open(3);
    data->Fields(1).SetDisplayLabel("A title far too long for its narrow column");
    grid.SetColumnWidth(1, 60);
    const int oneLine = grid.horizontalHeader()->sizeHint().height();
    TDBGridSettings settings;
    settings.MultiLineTitles = true;
    grid.SetSettings(settings);
    QCoreApplication::processEvents();
    EXPECT_GE(grid.horizontalHeader()->height(), 3 * grid.horizontalHeader()->fontMetrics().height());
    EXPECT_GE(grid.viewport()->geometry().top(), grid.horizontalHeader()->geometry().bottom());
    settings.MultiLineTitles = false;
    grid.SetSettings(settings);
    QCoreApplication::processEvents();
    EXPECT_EQ(grid.horizontalHeader()->height(), oneLine);
}

}  // namespace

namespace {

// A click on the first cell of the row, with the keys held.
void clickRow(TDBGrid& grid, int row, Qt::KeyboardModifiers keys) {
    // Press and release at the centre of the row's first cell, sent to the viewport, which takes
    // the view's mouse events.
    const QPoint at = grid.visualRect(grid.model()->index(row, 0)).center();
    QMouseEvent press(QEvent::MouseButtonPress, at, grid.viewport()->mapToGlobal(at), Qt::LeftButton, Qt::LeftButton, keys);
    QCoreApplication::sendEvent(grid.viewport(), &press);
    QMouseEvent release(QEvent::MouseButtonRelease, at, grid.viewport()->mapToGlobal(at), Qt::LeftButton, Qt::NoButton, keys);
    QCoreApplication::sendEvent(grid.viewport(), &release);
}

// Rows are numbered from 0 and records from 1, so row 3 is RecNo 4. SelectedRows holds bookmarks
// in the order they were marked. After row 3's mark is removed, Shift+click on row 6 adds the run
// of rows 3 to 6 (RecNos 4, 5, 7) after the 6 already there. SelectAll marks all ten and leaves
// RecNo 3 current.
TEST_F(DBGridTest, CtrlAndShiftClicksMarkRowsAsBookmarksAndAPlainClickDropsThem) {
    open(10);
    grid.MultiSelect = true;
    // Walks the bookmarks and then returns to the saved one, so reading the marks leaves the
    // current record where it was.
    const auto markedRecNos = [this] {
        QList<int> recNos;
        const QByteArray back = data->Bookmark();
        for (const QByteArray& mark : grid.SelectedRows()) {
            data->GotoBookmark(mark);
            recNos << data->RecNo();
        }
        data->GotoBookmark(back);
        return recNos;
    };
    const struct {
        int Row;
        Qt::KeyboardModifiers Keys;
        QList<int> Marked;
    } clicks[] = {
        {1, Qt::NoModifier, {}},
        {3, Qt::ControlModifier, {4}},
        {5, Qt::ControlModifier, {4, 6}},
        {3, Qt::ControlModifier, {6}},              // a second Ctrl click unmarks
        {6, Qt::ShiftModifier, {6, 4, 5, 7}},      // the run from the last clicked row
        {2, Qt::NoModifier, {}},
    };
    for (const auto& c : clicks) {
        clickRow(grid, c.Row, c.Keys);
        EXPECT_EQ(data->RecNo(), c.Row + 1) << "the click moves to the row";
        EXPECT_EQ(markedRecNos(), c.Marked) << c.Row;
    }
    grid.SelectAll();
    EXPECT_EQ(grid.SelectedRows().size(), 10);
    EXPECT_EQ(data->RecNo(), 3) << "marking every row leaves the current one";
    grid.UnselectAll();
    EXPECT_TRUE(grid.SelectedRows().isEmpty());

    grid.MultiSelect = false;
    clickRow(grid, 4, Qt::ControlModifier);
    EXPECT_TRUE(grid.SelectedRows().isEmpty()) << "a grid without multi-select marks nothing";
}

}  // namespace

namespace {

// OptionsMenu(false) leaves out Cell Hints. The entries switch settings at once, and each call
// builds a new menu that shows the settings as they are.
TEST_F(DBGridTest, TheOptionMenuSwitchesOptionsAndMarksEveryRow) {
    open(4);
    grid.MultiSelect = true;
    const auto item = [](QMenu* menu, const QString& caption) -> QAction* {
        for (QAction* a : menu->actions())
            if (a->text() == caption)
                return a;
        return nullptr;
    };
    QMenu* menu = grid.OptionsMenu(false);
    EXPECT_EQ(item(menu, "Cell Hints"), nullptr) << "left out when asked";
    ASSERT_NE(item(menu, "Use Row Colors"), nullptr);
    EXPECT_FALSE(item(menu, "Use Row Colors")->isChecked());
    item(menu, "Use Row Colors")->trigger();
    EXPECT_TRUE(grid.Settings().UseRowColors);
    item(menu, "Select All")->trigger();
    EXPECT_EQ(grid.SelectedRows().size(), 4);
    item(menu, "Unselect All")->trigger();
    EXPECT_TRUE(grid.SelectedRows().isEmpty());
    EXPECT_TRUE(item(grid.OptionsMenu(true), "Use Row Colors")->isChecked()) << "a new menu shows the options as they are";
    EXPECT_NE(item(grid.OptionsMenu(true), "Cell Hints"), nullptr);
}

}  // namespace

namespace {

TEST_F(DBGridTest, FixedColorPaintsTheTitlesAndEditColorTheCellEditor) {
    open(3);
    TDBGridSettings colours = grid.Settings();
    // The low byte holds red. Background clBtnFace becomes the application palette's button
    // colour, and EditColor colours the line editor that F2 opens.
    colours.FixedColor = 0x0000FF;  // red
    colours.EditColor = clLime;
    colours.Background = clBtnFace;
    grid.SetSettings(colours);
    EXPECT_EQ(grid.horizontalHeader()->palette().color(QPalette::Button), QColor(Qt::red));
    EXPECT_EQ(grid.verticalHeader()->palette().color(QPalette::Button), QColor(Qt::red));
    EXPECT_EQ(grid.palette().color(QPalette::Base), QApplication::palette().color(QPalette::Button));
    grid.setCurrentIndex(grid.model()->index(1, 1));
    press(Qt::Key_F2);
    const QList<QLineEdit*> editors = grid.findChildren<QLineEdit*>();
    ASSERT_EQ(editors.size(), 1);
    EXPECT_EQ(editors.first()->palette().color(QPalette::Base), QColor(0, 255, 0));
}

TEST_F(DBGridTest, DisplayImagesShowsPicturesOfTheRowsOnScreenOnly) {
    // Every third row a red picture, then a damaged copy, then bytes that are no picture.
    QImage red(40, 40, QImage::Format_RGB32);
    red.fill(Qt::red);
    QByteArray png;
    QBuffer buffer(&png);
    buffer.open(QIODevice::WriteOnly);
    ASSERT_TRUE(red.save(&buffer, "PNG"));
    data = std::make_unique<TRowsDataSet>(3000);
    // Rows where row % 3 is 0 get the whole PNG, 1 the first half of it, and 2 bytes that are no
    // picture.
    data->Photos = [png](int row) { return row % 3 == 0 ? png : row % 3 == 1 ? png.left(png.size() / 2) : QByteArray("text"); };
    source.SetDataSet(data.get());
    grid.SetDataSource(&source);
    data->Open();
    grid.resize(400, 300);
    grid.show();
    grid.SetDefaultRowHeight(40);
    // With columns 1 to 3 hidden, column 4 (Photo) stands next to N.
    for (const int hidden : {1, 2, 3})  // N and Photo side by side
        grid.SetColumnVisible(hidden, false);
    grid.SetColumnWidth(4, 90);
    const auto centre = [&](int row) {
        const QImage shown = grid.viewport()->grab().toImage();
        return QColor(shown.pixel(grid.visualRect(grid.model()->index(row, 4)).center()));
    };
    EXPECT_NE(centre(0), QColor(Qt::red));  // off: the text of a graphic
    TDBGridSettings settings;
    settings.DisplayImages = true;
    grid.SetSettings(settings);
    // Only rows whose bytes decode show the picture; rows 1 and 2 show "(Graphic)" text.
    EXPECT_EQ(centre(0), QColor(Qt::red));
    EXPECT_EQ(centre(3), QColor(Qt::red));
    for (const int row : {1, 2}) {
        EXPECT_NE(centre(row), QColor(Qt::red)) << row;
        EXPECT_EQ(cell(row, 4).toString(), "(Graphic)") << row;
    }
    // The rows that fit at 40 pixels each, plus two for the partial rows at either edge.
    const int onScreen = grid.viewport()->height() / 40 + 2;
    EXPECT_GT(grid.PicturesHeld(), 0);
    EXPECT_LE(grid.PicturesHeld(), onScreen);
    for (const int at : {900, 1800, 2998}) {  // scrolling keeps no picture of the rows left behind
        // Moving the record scrolls the grid; the grab repaints, so pictures of rows left behind
        // have to be let go.
        data->SetRecNo(at);
        grid.viewport()->grab();
        EXPECT_LE(grid.PicturesHeld(), onScreen) << at;
    }
    // Row 2997 (RecNo 2998) has row % 3 equal to 0 and is on screen after the last move.
    EXPECT_EQ(centre(2997), QColor(Qt::red));
}

TEST_F(DBGridTest, FullSizeMemoOpensTheMemoEditorOverItsWholeText) {
    open(5);
    data->SetRecNo(2);
    // setData on row 1, the current record, writes six lines into Notes.
    ASSERT_TRUE(grid.model()->setData(grid.model()->index(1, 3), QStringLiteral("one\ntwo\nthree\nfour\nfive\nsix"), Qt::EditRole));
    TDBGridSettings settings;
    settings.FullSizeMemo = true;
    grid.SetSettings(settings);
    grid.setCurrentIndex(grid.model()->index(1, 3));
    // With FullSizeMemo, F2 on the memo opens a plain text editor holding the whole text, tall
    // enough for six lines and taller than the row.
    press(Qt::Key_F2);
    const auto editors = grid.findChildren<QPlainTextEdit*>();
    ASSERT_EQ(editors.size(), 1);
    EXPECT_EQ(editors.first()->toPlainText(), "one\ntwo\nthree\nfour\nfive\nsix");
    EXPECT_GE(editors.first()->height(), 6 * editors.first()->fontMetrics().height());
    EXPECT_GT(editors.first()->height(), grid.rowHeight(1));
}

// Each of the four paths tries the protected Name, the refused memo and the free N, each on a new
// row; only N takes "77". The handler touches allow only when column 3 is selected. So middle
// click and drop, which do not set the index here, can only be refused there if the grid makes the
// target cell current before asking.
TEST_F(DBGridTest, PasteDropAndMiddleClickChangeOnlyCellsThatMayBeEdited) {
    open(30);
    grid.SetColumnReadOnly(1, true);  // Name: protected
    bool memoAllowed = false;         // Notes: a handler refuses its editor
    QObject::connect(&grid, &TDBGrid::ShowEditor, [&](bool& allow) {
        if (grid.SelectedIndex() == 3)
            allow = memoAllowed;
    });
    const auto paste = [&](const QString& how, int row, int column, const QString& text) {
        const QModelIndex at = grid.model()->index(row, column);
        const QPoint point = grid.visualRect(at).center();
        grid.scrollTo(at);
        if (how == "drop") {
            QMimeData mime;
            mime.setText(text);
            const QPoint centre = grid.visualRect(at).center();
            QDragEnterEvent enter(centre, Qt::CopyAction, &mime, Qt::LeftButton, Qt::NoModifier);
            QCoreApplication::sendEvent(grid.viewport(), &enter);
            QDragMoveEvent move(centre, Qt::CopyAction, &mime, Qt::LeftButton, Qt::NoModifier);
            QCoreApplication::sendEvent(grid.viewport(), &move);
            QDropEvent drop(centre, Qt::CopyAction, &mime, Qt::LeftButton, Qt::NoModifier);
            QCoreApplication::sendEvent(grid.viewport(), &drop);
            return;
        }
        QApplication::clipboard()->setText(text);
        if (how == "middle click") {
            QMouseEvent click(QEvent::MouseButtonPress, grid.visualRect(at).center(), grid.viewport()->mapToGlobal(point),
                              Qt::MiddleButton, Qt::MiddleButton, Qt::NoModifier);
            QCoreApplication::sendEvent(grid.viewport(), &click);
            return;
        }
        grid.setCurrentIndex(at);
        QKeyEvent key(QEvent::KeyPress, how == "Ctrl+V" ? Qt::Key_V : Qt::Key_Insert,
                      how == "Ctrl+V" ? Qt::ControlModifier : Qt::ShiftModifier);
        QCoreApplication::sendEvent(&grid, &key);
    };
    int row = 0;
    // Four rows per path, sixteen in all, within the thirty.
    for (const QString how : {"Ctrl+V", "Shift+Insert", "middle click", "drop"}) {
        for (const int column : {1, 3, 0}) {  // protected, refused, free
            memoAllowed = false;
            const QString before = cell(row, column).toString();
            paste(how, row, column, QStringLiteral("77"));
            const QString after = cell(row, column).toString();
            if (column == 0)
                EXPECT_EQ(after, "77") << how.toStdString();
            else
                EXPECT_EQ(after, before) << how.toStdString() << " column " << column;
            ++row;
        }
        memoAllowed = true;  // the same path into the memo once its editor may open
        paste(how, row, 3, QStringLiteral("pasted"));
        EXPECT_EQ(cell(row, 3).toString(), "pasted") << how.toStdString();
        ++row;
    }
    // Moving to another record posts the last pending edit, leaving the dataset in browse state.
    data->SetRecNo(30);  // posts the last change
    EXPECT_EQ(data->State(), db::dsBrowse);
}

}  // namespace
