// Grid layouts: a layout written and read back by a control started again, the lines a load
// places columns by, the options under a field's name, "Restore Layout Defaults" of both grids,
// the detail grid's own file, and names that cannot be sections.
#include "tests/control/host/HostFixture.h"

#include "platform/inifiles/Profile.h"
#include "platform/jet/Dao.h"
#include "platform/widgets/DBGrid.h"

#include <QFile>

using namespace plat;
using namespace hosttest;

namespace {

// Fixture for layout tests. SetUp builds a database file with one Orders table and a saved query
// over it, then starts a control on it. Each test reads and writes the layout files under home_
// through the profile calls.
class Layouts : public HostFixture {
protected:
    void SetUp() override {
        HostFixture::SetUp();
        db_ = home_.file("Shop.mdb");
        TKADaoDatabase db;
        db.CreateAccessDatabase(db_, dao::dbLangGeneral, QString(), QStringLiteral("40"), false);
        db.SetDatabase(db_);
        db.SetConnected(true);
        // The column named CellHints has the same name as a grid option, so a layout line for this
        // field can be told apart from the option line in ALayoutSurvivesARestart.
        db.CoreDatabase()->Execute("CREATE TABLE Orders (ID LONG, Item TEXT(40), CellHints TEXT(10), Price DOUBLE)");
        // Price 12.5 is above the query's limit of 10, so "Big Orders" shows this row as well as
        // the table does.
        db.CoreDatabase()->Execute("INSERT INTO Orders VALUES (1, 'Tea', 'hot', 12.5)");
        db.CreateQueryDef("Big Orders", "SELECT * FROM Orders WHERE Price > 10");
        // The fixture's own connection is closed before Start, which makes the control connect by
        // itself.
        db.SetConnected(false);
        Start();
    }

    // A control (again) on the shop database, showing Orders in the master grid. The layout
    // calls of the table events are left out: the tests make them.
    void Start() {
        // Any earlier control is destroyed before the new one is made, so a restart inside a test
        // goes through the same start path as the first one.
        form_.reset();
        form_ = std::make_unique<TBrindle>();
        f().resize(900, 600);  // shown, with room for every title of the table
        f().show();
        Pump();
        // The settings file is set before the database connects; RestoreLayoutDefaults writes its
        // Setup section.
        f().SettingsINI = home_.file("Shop_TBL_CONTACT.INI");
        // With the open and close events of both tables cleared, the Close and Open in Show
        // neither save nor load a layout. A layout moves only when a test calls MySaveLayout or
        // MyLoadLayout.
        for (db::TKADaoTable* table : {f().KADTable.get(), f().KADTable2.get()})
            table->BeforeOpen = table->AfterOpen = table->BeforeClose = table->AfterClose = nullptr;
        f().KADDatabase->SetDatabase(db_);
        f().KADDatabase->SetConnected(true);
        // This is the master grid's layout file; the detail grid's file, "G2_Shop.ini", is checked
        // in the detail grid test.
        f().LayoutINIFN = home_.file("Shop.ini");
        Show(*f().KADTable, "Orders");
    }
    void TearDown() override {
        form_.reset();
        HostFixture::TearDown();
    }
    TBrindle& f() { return *form_; }

    // Sets exactly one of table name and query name and clears the other, so a table shown before
    // a query leaves no name behind for the reopen.
    static void Show(db::TKADaoTable& table, const QString& name, bool query = false) {
        table.Close();
        table.SetTableName(query ? QString() : name);
        table.SetQueryDefName(query ? name : QString());
        table.Open();
    }
    // Gives the field names in grid order with " hidden" added to each invisible column, for
    // example {"Price", "ID hidden", "Item", "CellHints"}.
    static QStringList Columns(const TDBGrid& grid) {
        QStringList shown;
        for (int i = 0; i < grid.ColumnCount(); ++i)
            shown << grid.ColumnFieldName(i) + (grid.ColumnVisible(i) ? "" : " hidden");
        return shown;
    }
    // Gives -1 when no column shows the field.
    static int ColumnOf(const TDBGrid& grid, const QString& name) {
        for (int i = 0; i < grid.ColumnCount(); ++i)
            if (grid.ColumnFieldName(i) == name)
                return i;
        return -1;
    }
    // The lines of a section, "key=value", in file order.
    static QStringList Lines(const QString& file, const QString& section) {
        return GetPrivateProfileSection(section, file);
    }
    static QByteArray Bytes(const QString& file) {
        QFile in(file);
        return in.open(QIODevice::ReadOnly) ? in.readAll() : QByteArray("<none>");
    }
    // The section is erased first, so only the given lines remain. Each line is split at its first
    // '=', so "Item=wide" becomes key Item with value wide.
    static void WriteLines(const QString& file, const QString& section, const QStringList& lines) {
        ErasePrivateProfileSection(section, file);
        for (const QString& line : lines)
            WritePrivateProfileString(section, line.section('=', 0, 0), line.section('=', 1), file);
    }

    QString db_;
    std::unique_ptr<TBrindle> form_;
};

TEST_F(Layouts, ALayoutSurvivesARestart) {
    TDBGrid& grid = *f().Grid1;
    TDBGridSettings options = grid.Settings();
    options.AutoSize = true;
    options.AutoWidth = 0;  // widths as set
    options.DisplayMemo = false;
    options.MultiLineRows = true;
    options.UseRowColors = true;
    options.CellHints = false;
    grid.SetSettings(options);
    grid.SetDefaultRowHeight(31);
    // Moves Price from the end to the front.
    grid.MoveColumn(3, 0);  // Price, ID, Item, CellHints
    grid.SetColumnWidth(0, 70);
    grid.SetColumnWidth(2, 123);
    grid.SetColumnWidth(3, 64);
    // Column 1 is now ID, so it is hidden and then made read-only.
    grid.SetColumnVisible(1, false);
    grid.SetColumnReadOnly(1, true);  // hidden and protected
    grid.SetColumnReadOnly(2, true);
    // The saved section lists one line per column in grid order, with the width or -1 for a hidden
    // column. Then come the row height and the options. Read-only columns go into a separate
    // "_$Protect" section as name=1.
    f().MySaveLayout(&grid, "Orders");

    const QString file = home_.file("Shop.ini");
    // DisplayImages is not set by the test, so its expected value is taken from the settings the
    // grid started with.
    EXPECT_EQ(Lines(file, "Orders"),
              QStringList({"Price=70", "ID=-1", "Item=123", "CellHints=64", "Grid1DefaultRowHeight=31", "GridAutoSize=1",
                           "GridAutoWidth=0", "DisplayImages=" + QString::number(options.DisplayImages), "DisplayMemo=0",
                           "DisplayBoolean=1", "DisplayDateTime=1", "FullSizeMemo=0", "UseRowColors=1",
                           "MultiLineTitles=0", "MultiLineRows=1", "EnterAsTab=0"}));
    // Only columns 1 and 2 were made read-only, and after the move these are ID and Item.
    EXPECT_EQ(Lines(file, "Orders_$Protect"), QStringList({"ID=1", "Item=1"}));

    // Protections are found whatever the case of the names.
    WriteLines(file, "Orders_$Protect", {"id=1", "ITEM=1", "price=0"});
    // The restarted control shows Orders again in table order, with no layout applied yet.
    Start();
    TDBGrid& again = *f().Grid1;
    ASSERT_EQ(Columns(again), QStringList({"ID", "Item", "CellHints", "Price"}));
    TDBGridSettings changed = again.Settings();
    changed.CellHints = false;
    again.SetSettings(changed);
    // Column 3 is Price here. Its "price=0" line has to clear this read-only flag, which the
    // expected false at column 0 after the load shows.
    again.SetColumnReadOnly(3, true);  // not protected by the layout
    f().MyLoadLayout(&again, "Orders");

    EXPECT_EQ(Columns(again), QStringList({"Price", "ID hidden", "Item", "CellHints"}));
    EXPECT_EQ(again.ColumnWidth(0), 70);
    EXPECT_EQ(again.ColumnWidth(2), 123);
    EXPECT_EQ(again.ColumnWidth(3), 64);
    EXPECT_EQ(QList<bool>({again.ColumnReadOnly(0), again.ColumnReadOnly(1), again.ColumnReadOnly(2), again.ColumnReadOnly(3)}),
              QList<bool>({false, true, true, false}));
    EXPECT_EQ(again.DefaultRowHeight(), 31);
    const TDBGridSettings& loaded = again.Settings();
    EXPECT_TRUE(loaded.AutoSize);
    EXPECT_EQ(loaded.AutoWidth, 0);
    EXPECT_FALSE(loaded.DisplayMemo);
    EXPECT_TRUE(loaded.MultiLineRows);
    EXPECT_TRUE(loaded.UseRowColors);
    // "CellHints=64" is a column width line, so the CellHints option stays off as set above.
    EXPECT_FALSE(loaded.CellHints) << "the field's width is no option";
}

TEST_F(Layouts, EachLinePlacesItsColumn) {
    TDBGrid& grid = *f().Grid1;
    // In table order this is column 2. The "CellHints=40" line of the layout has to show it again.
    grid.SetColumnVisible(ColumnOf(grid, "CellHints"), false);  // hidden here, shown by the layout
    TDBGridSettings options = grid.Settings();
    options.AutoSize = true;
    options.AutoWidth = 1;
    options.DisplayBoolean = false;
    grid.SetSettings(options);
    // Column 1 is Item in table order. "Item=wide" is not a number, so this width must stay.
    grid.SetColumnWidth(1, 77);  // a width given stays under any width mode the load brings
    const int rowHeight = grid.DefaultRowHeight();
    // iTranslateMode is also read from the section, so the line "iTranslateMode=2" has to replace
    // this 1.
    f().iTranslateMode = 1;
    // "Gone" names no field and is skipped. "ID=0" hides ID the same way -1 does.
    // "Grid1DefaultRowHeight=x" is not a number, so the row height stays as it was. The columns
    // that remain are placed in line order: Price, ID, Item, CellHints.
    WriteLines(home_.file("Shop.ini"), "Orders",
               {"Price=50", "Gone=70", "Item=wide", "ID=0", "CellHints=40", "Grid1DefaultRowHeight=x", "iTranslateMode=2"});
    f().MyLoadLayout(&grid, "Orders");

    EXPECT_EQ(Columns(grid), QStringList({"Price", "ID hidden", "Item", "CellHints"}));
    EXPECT_EQ(grid.ColumnWidth(0), 50);
    EXPECT_EQ(grid.ColumnWidth(2), 77);
    EXPECT_EQ(grid.ColumnWidth(3), 40);
    EXPECT_EQ(grid.DefaultRowHeight(), rowHeight);
    // Missing options: size and mode by the load's defaults, the others as they were.
    EXPECT_FALSE(grid.Settings().AutoSize);
    // With no GridAutoWidth line, the width mode becomes 3 rather than the 1 set above.
    EXPECT_EQ(grid.Settings().AutoWidth, 3);
    EXPECT_FALSE(grid.Settings().DisplayBoolean);
    EXPECT_EQ(f().iTranslateMode, 2);
}

TEST_F(Layouts, RestoreLayoutDefaultsOnATableAndOnASavedQuery) {
    const QString file = home_.file("Shop.ini");
    // The settings file gives width mode 4. Both cases still end with mode 3, so 4 only shapes the
    // fitting that the AutoSize case checks.
    WritePrivateProfileString("Setup", "GridAutoWidth", "4", f().SettingsINI);
    const struct {
        const char* Name;
        bool Query;
        bool AutoSize;  // on while restoring: the widths are fitted by the width mode of the settings
    } cases[] = {{"Orders", false, false}, {"Big Orders", true, true}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Name);
        Show(*f().KADTable, c.Name, c.Query);
        TDBGrid& grid = *f().Grid1;
        TDBGridSettings options = grid.Settings();
        options.AutoSize = c.AutoSize;
        options.AutoWidth = 0;
        options.MultiLineTitles = true;
        options.DisplayDateTime = false;
        grid.SetSettings(options);
        grid.SetDefaultRowHeight(40);
        // Moves ID from the front to the end. After that, column 0 is Item and column 2 is Price.
        grid.MoveColumn(0, 3);  // Item, CellHints, Price, ID
        grid.SetColumnWidth(0, 90);
        grid.SetColumnVisible(2, false);
        grid.SetColumnReadOnly(0, true);
        f().MySaveLayout(&grid, c.Name);
        // Set only after the save, yet it shows up in the restored section, so the restore writes
        // the current value.
        f().iTranslateMode = 2;

        f().RestoreDefaults1Click();
        // The restore leaves only these two lines in the section. The protect section keeps Item,
        // and Item is still read-only after the columns return to table order.
        EXPECT_EQ(Lines(file, c.Name), QStringList({"iTranslateMode=2", "Grid1DefaultRowHeight=22"}));
        EXPECT_EQ(Lines(file, QString(c.Name) + "_$Protect"), QStringList({"Item=1"}));
        // Table order comes back with every column shown, including the Price column hidden above.
        EXPECT_EQ(Columns(grid), QStringList({"ID", "Item", "CellHints", "Price"}));
        if (c.AutoSize) {
            int total = 0;
            for (int i = 0; i < grid.ColumnCount(); ++i)
                total += grid.ColumnWidth(i);
            // With AutoSize on while restoring, the widths together fill the viewport exactly.
            // Otherwise Item keeps its 90.
            EXPECT_EQ(total, grid.viewport()->width());
        } else {
            EXPECT_EQ(grid.ColumnWidth(1), 90);
        }
        EXPECT_TRUE(grid.ColumnReadOnly(1));
        EXPECT_EQ(grid.DefaultRowHeight(), 22);
        EXPECT_FALSE(grid.Settings().AutoSize);
        EXPECT_EQ(grid.Settings().AutoWidth, 3);
        EXPECT_FALSE(grid.Settings().MultiLineTitles);
        EXPECT_TRUE(grid.Settings().DisplayDateTime);
    }
}

TEST_F(Layouts, TheDetailGridKeepsItsOwnFileAndNoneWhileHidden) {
    // The detail grid's file takes the master file's name with a "G2_" prefix.
    const QString detailFile = home_.file("G2_Shop.ini");
    TDBGrid& detail = *f().Grid2;
    // The detail grid starts hidden. Saving and loading while it is hidden must neither create its
    // file nor take the master's GridAutoWidth=0 under the same section name.
    Show(*f().KADTable2, "Orders");
    ASSERT_TRUE(detail.isHidden());
    TDBGridSettings options = detail.Settings();
    options.AutoWidth = 1;
    detail.SetSettings(options);
    WritePrivateProfileString("Orders", "GridAutoWidth", "0", home_.file("Shop.ini"));  // the master's
    f().MySaveLayout(&detail, "Orders");
    f().MyLoadLayout(&detail, "Orders");
    EXPECT_FALSE(QFile::exists(detailFile));
    EXPECT_EQ(detail.Settings().AutoWidth, 1);

    detail.show();
    // Moves ID to index 2 and hides the column now at index 0, Item. The restore below must undo
    // both.
    detail.MoveColumn(0, 2);
    detail.SetColumnVisible(0, false);
    options.AutoSize = true;
    options.EnterAsTab = true;
    options.CellHints = true;
    detail.SetSettings(options);
    // Restoring the detail grid resets AutoSize and EnterAsTab but not CellHints. It writes the
    // detail file and leaves the master file's line as it is.
    f().RestoreGrid2DefaultsClick();

    EXPECT_EQ(Columns(detail), QStringList({"ID", "Item", "CellHints", "Price"}));
    EXPECT_FALSE(detail.Settings().AutoSize);
    EXPECT_FALSE(detail.Settings().EnterAsTab);
    EXPECT_TRUE(detail.Settings().CellHints) << "left as it is";
    const QStringList saved = Lines(detailFile, "Orders");
    ASSERT_GE(saved.size(), 5);
    EXPECT_EQ(saved[0].section('=', 0, 0), "ID");
    // With four columns, the fifth line is the detail grid's row height.
    EXPECT_EQ(saved[4], "Grid2DefaultRowHeight=" + QString::number(detail.DefaultRowHeight()));
    EXPECT_EQ(GetPrivateProfileString("Orders", "GridAutoWidth", "", home_.file("Shop.ini")), "0");
}

TEST_F(Layouts, NamesThatCannotBeSectionsLeaveEverythingAsItIs) {
    const QString file = home_.file("Shop.ini");
    // Only this section exists, and its bytes are kept for the comparison after each name.
    WriteLines(file, "Orders", {"Price=50", "GridAutoSize=1"});
    const QByteArray kept = Bytes(file);
    TDBGrid& grid = *f().Grid1;
    TDBGridSettings options = grid.Settings();
    options.AutoWidth = 1;
    grid.SetSettings(options);
    // The names hold a closing bracket, a line break or only blanks. The first one would end the
    // section header and add its own line. None of them may change the file, the columns or the
    // width mode.
    for (const QString name : {"Orders]\r\nGridAutoSize=1\r\n[Orders", "Orders]", "Two\nLines", "  "}) {
        f().MySaveLayout(&grid, name);
        f().MyLoadLayout(&grid, name);
        EXPECT_EQ(Bytes(file), kept) << name.toStdString();
        EXPECT_EQ(Columns(grid), QStringList({"ID", "Item", "CellHints", "Price"}));
        EXPECT_EQ(grid.Settings().AutoWidth, 1);
    }
    // The load reports the name that has no layout in the trace.
    EXPECT_TRUE(Traced("MyLoadLayout: no layout kept for Orders]"));

    // With the table closed, saving under a valid name also leaves the file as it was.
    f().KADTable->Close();
    f().MySaveLayout(&grid, "Orders");
    EXPECT_EQ(Bytes(file), kept) << "nothing is saved for a closed table";
}

}  // namespace
