// Working in the control's grids as a user does in the host program: the detail table under the
// master, sorting by a title click, searching, hiding and protecting columns across a restart,
// deleting marked rows, copying, the grid's colours and an ACT! 6 drop-down in a cell. The
// demo's first contact gets four orders of its own before each run.
#include "tests/acthost/host/ScriptFixture.h"

#include "platform/inifiles/Profile.h"

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>

namespace {

using namespace hostscript;

class GridScript : public ScriptFixture {
protected:
    void SetUp() override {
        ScriptFixture::SetUp();
        if (HasFatalFailure())
            return;
        // Orders numbered by text (the demo numbers its own), each with its lines.
        Execute({"DROP TABLE [Order Lines]", "DROP TABLE Orders",
                 "CREATE TABLE Orders ([Order Number] TEXT(12) PRIMARY KEY, [Order Date] DATETIME, Email TEXT(128), "
                 "Company TEXT(64), Total CURRENCY, Status TEXT(20))",
                 "CREATE INDEX ByEmail ON Orders (Email)",
                 "CREATE TABLE [Order Lines] ([Line ID] COUNTER PRIMARY KEY, [Order Number] TEXT(12), Contact TEXT(64), "
                 "Product TEXT(40), Quantity LONG, [Unit Price] CURRENCY)",
                 "CREATE INDEX ByOrder ON [Order Lines] ([Order Number])",
                 order("G-1", 30, "Open"), order("G-2", 10, "Shipped"), order("G-3", 20, "Open"), order("G-4", 40, "Closed"),
                 line("G-1", "Anvil"), line("G-2", "Bolt"), line("G-2", "Chain"), line("G-3", "Drill"), line("G-3", "Edge"),
                 line("G-3", "File"), line("G-4", "Gear"), line("G-4", "Hook"), line("G-4", "Iron"), line("G-4", "Jack")});
        before_ = Orders().size();
    }

    static QString order(const QString& number, int total, const QString& status) {
        return QStringLiteral("INSERT INTO Orders ([Order Number], [Order Date], Email, Company, Total, Status) "
                              "VALUES ('%1', #2026-01-05#, '%2', 'Brindle Demo Inc.', %3, '%4')")
            .arg(number, kChrisEmail)
            .arg(total)
            .arg(status);
    }
    static QString line(const QString& number, const QString& product) {
        return QStringLiteral("INSERT INTO [Order Lines] ([Order Number], Contact, Product, Quantity, [Unit Price]) "
                              "VALUES ('%1', '%2', '%3', 1, 5)")
            .arg(number, kChris, product);
    }

    // The lines of a file the script wrote.
    QStringList Lines(const QString& name) const {
        QFile file(home_.file(name));
        if (!file.open(QIODevice::ReadOnly))
            return {"<no file " + name + ">"};
        return QString::fromUtf8(file.readAll()).split('\n', Qt::SkipEmptyParts);
    }
    // A column of a grid's dump, from its title down; the title may carry the sort mark.
    QStringList DumpColumn(const QString& name, const QString& title) const {
        const QStringList lines = Lines(name);
        const QStringList titles = lines.value(0).split('\t');
        qsizetype at = -1;
        for (qsizetype i = 0; i < titles.size() && at < 0; ++i)
            if (titles[i] == title || titles[i].mid(1) == title)
                at = i;
        QStringList cells;
        for (qsizetype i = 1; at >= 0 && i < lines.size(); ++i) {
            const QStringList row = lines[i].split('\t');
            if (row.size() == titles.size())
                cells << row[at];
        }
        return cells;
    }
    QString Order(const QString& number, const QString& field) const {
        for (const TRow& row : Orders())
            if (row["Order Number"] == number)
                return row[field];
        return QStringLiteral("<none>");
    }
};

// Grid2 shows the lines of the master row in view, and follows it to the next.
TEST_P(GridScript, TheDetailFollowsTheMasterRow) {
    EXPECT_RUNS("grid Grid1 title \"Order Number\"\nexpect DetailList Order Lines\n"
                "grid Grid1 cell 1 Total\ndump Grid2 lines1.txt\n"
                "grid Grid1 cell 2 Total\ndump Grid2 lines2.txt\nscreenshot detail.png\n");
    EXPECT_EQ(DumpColumn("lines1.txt", "Product"), QStringList({"Anvil"}));
    EXPECT_EQ(DumpColumn("lines2.txt", "Product"), QStringList({"Bolt", "Chain"}));
}

// A title click sorts ascending, a second descending; edSearch finds the nearest value of the
// selected column (empty text: the first row), and the locate dialog finds a value of any field
// or says there is none. The row found shows by its lines in Grid2 (order i has i lines).
TEST_P(GridScript, TitleClicksSortAndSearchesFind) {
    EXPECT_RUNS("grid Grid1 title Total\ndump Grid1 up.txt\ngrid Grid1 title Total\ndump Grid1 down.txt\n"
                "grid Grid1 title \"Order Number\"\ncheck chkIncremental on\ntype edSearch G-3\nexpect rows Grid2 3\n"
                "type edSearch G-2x\nexpect rows Grid2 3\ntype edSearch\nexpect rows Grid2 1\n"
                "check chkIncremental off\ntype edSearch G-2\nexpect rows Grid2 2\n"
                "click SearchBtn\nchoose SearchField Status\ntype SearchValue closed\nclick \"Find First\"\n"
                "type SearchValue nothing\nanswer message OK\nclick \"Find First\"\nclick Close\n"
                "expect rows Grid2 4\n");
    const QStringList up{"$10.00", "$20.00", "$30.00", "$40.00"};
    EXPECT_EQ(DumpColumn("up.txt", "Total"), up) << Lines("up.txt").join('\n').toStdString();
    EXPECT_EQ(DumpColumn("down.txt", "Total"), QStringList(up.crbegin(), up.crend()));
    EXPECT_TRUE(UiLog().contains("No match for \"nothing\" in Status")) << UiLog().toStdString();
}

// A hidden column stays hidden and a protected one read-only when the host starts again.
TEST_P(GridScript, HiddenAndProtectedColumnsSurviveARestart) {
    EXPECT_RUNS("grid Grid1 cell 1 Status\nclick HideMenuItem\n"
                "grid Grid1 cell 1 Company\nclick ProtectselectedColumn1\n");
    EXPECT_RUNS("dump Grid1 after.txt\ngrid Grid1 title \"Order Number\"\n"
                "grid Grid1 dblclick 1 Company\nkey x\nkey Return\ngrid Grid1 cell 2 Total\nscreenshot protected.png\n");
    const QStringList titles = Lines("after.txt").value(0).split('\t');
    EXPECT_FALSE(titles.contains("Status")) << titles.join('|').toStdString();
    EXPECT_TRUE(titles.contains("Company")) << titles.join('|').toStdString();
    EXPECT_EQ(Order("G-1", "Company"), "Brindle Demo Inc.");
}

// Rows marked in Grid1 go at the user's Yes, all of them and no other; No deletes none.
TEST_P(GridScript, MarkedRowsAreDeleted) {
    EXPECT_RUNS("grid Grid1 title \"Order Number\"\ngrid Grid1 select 1,3\nanswer message No\nkey Grid1 Delete\n"
                "expect rows Grid1 4\ngrid Grid1 select 1,3\nanswer message Yes\nkey Grid1 Delete\nexpect rows Grid1 2\n");
    EXPECT_EQ(Orders().size(), before_ - 2);
    EXPECT_EQ(Order("G-1", "Total"), "<none>");
    EXPECT_EQ(Order("G-3", "Total"), "<none>");
    EXPECT_EQ(Order("G-2", "Total"), "10");
    EXPECT_TRUE(UiLog().contains("PERMANENTLY Delete ALL 2 selected")) << UiLog().toStdString();
}

// Copy to Clipboard gives the shown columns' titles and every row of the master grid.
TEST_P(GridScript, CopyGivesTheMasterRows) {
    EXPECT_RUNS("grid Grid1 title \"Order Number\"\nclick CopytoClipboard1\nclipboard copied.txt\n");
    const QStringList lines = Lines("copied.txt");
    ASSERT_EQ(lines.size(), 5) << lines.join('\n').toStdString();
    const QStringList titles = lines[0].split('\t');
    const qsizetype number = titles.indexOf("Order Number"), status = titles.indexOf("Status");
    ASSERT_GE(number, 0);
    ASSERT_GE(status, 0);
    QStringList rows;
    for (int i = 1; i < lines.size(); ++i)
        rows << lines[i].split('\t').value(number) + ' ' + lines[i].split('\t').value(status);
    EXPECT_EQ(rows, QStringList({"G-1 Open", "G-2 Shipped", "G-3 Open", "G-4 Closed"}));
}

// Grid Colors: a custom colour chosen for a row colour is kept by OK and is the grid's from
// then on, stored with the settings; Cancel keeps the colours as they were.
TEST_P(GridScript, GridColorsTakeTheChosenColour) {
    const auto rowColour = [this] {
        QDirIterator files(home_.path(), {"*.INI"}, QDir::Files, QDirIterator::Subdirectories);
        QStringList colours;
        while (files.hasNext()) {
            const QString ini = files.next();
            if (!plat::GetPrivateProfileString("Setup", "DefaultDB", "", ini).isEmpty())
                colours << plat::GetPrivateProfileString("Setup", "RowColor1", "", ini);
        }
        return colours;
    };
    const QStringList before = rowColour();
    EXPECT_RUNS("click GridColors1\nanswer colour #FFFF80\nchoose RowColor1 Custom...\nclick Cancel\n");
    EXPECT_EQ(rowColour(), before);
    EXPECT_RUNS("click GridColors1\nanswer colour #FFFF80\nchoose RowColor1 Custom...\nscreenshot colours.png\nclick OK\n"
                "screenshot coloured.png\n");
    // 0x00BBGGRR
    EXPECT_TRUE(rowColour().contains(QString::number(0x80FFFF))) << rowColour().join('|').toStdString();
}

// Under ACT! 6 a column takes an ACT! drop-down as its pick list through Field Properties; the
// cell's editor offers its values, and the one chosen is stored.
TEST_P(GridScript, AnACTDropDownIsTheCellsPickList) {
    if (!Act6())
        GTEST_SKIP() << "ACT! 2005+ offers no drop-downs here";
    EXPECT_RUNS("grid Grid1 title \"Order Number\"\ngrid Grid1 cell 1 Status\nclick FieldProperties1\n"
                "click \"ACT Drop-downs\"\nchoose AccessTables ID/Status\nclick OKBtn\n"
                "grid Grid1 dblclick 1 Status\nscreenshot picklist.png\nchoose InplaceEditor Prospect\nkey Return\n"
                "grid Grid1 cell 2 Total\n");
    EXPECT_EQ(Order("G-1", "Status"), "Prospect");
}

// A sort and a filter belong to the table they were set on: another table of the list, or
// another detail table, opens with its own rows, and the control goes on following records
// (the first contact's lines again after a move to the next contact and back).
TEST_P(GridScript, ASortEndsWithItsTable) {
    EXPECT_RUNS("grid Grid1 title Total\ngrid Grid2 title Product\nchoose DetailList Customers\ndump Grid2 customers.txt\n"
                "choose TableList Order Lines\ndump Grid1 lines.txt\nnext\nprev\nexpect TableList Order Lines\n"
                "dump Grid1 back.txt\nchoose TableList Orders\nexpect rows Grid1 4\nexpect rows Grid1 1/4\n");
    const QStringList lines = Lines("lines.txt");
    EXPECT_TRUE(lines.value(0).split('\t').contains("Product")) << lines.join('\n').toStdString();
    EXPECT_GT(lines.size(), 2) << lines.join('\n').toStdString();
    EXPECT_TRUE(lines.last().startsWith("1/")) << lines.join('\n').toStdString();
    EXPECT_FALSE(lines.last().startsWith("1/4")) << "the counter of the lines, not of the orders";
    EXPECT_EQ(Lines("back.txt"), lines);
    EXPECT_TRUE(Lines("customers.txt").value(0).split('\t').contains("Account Number"));
    EXPECT_GT(Lines("customers.txt").size(), 2);
}

// The date editor writes what the user typed, at any year from 100, and nothing when it closes
// unchanged: an empty date stays empty.
TEST_P(GridScript, TheDateEditorWritesOnlyWhatTheUserGave) {
    Execute({"UPDATE Orders SET [Order Date] = NULL WHERE [Order Number] = 'G-2'"});
    const struct {
        int Row;
        const char* Typed;  // nullptr: Enter on the editor as it opened
        const char* Order;
        const char* Stored;
    } cases[] = {
        {1, "1600-01-02", "G-1", "1/2/1600"},
        {2, nullptr, "G-2", "<null>"},
        {3, "0100-01-01", "G-3", "1/1/0100"},
        {4, nullptr, "G-4", "1/5/2026"},
    };
    QString script = "grid Grid1 title \"Order Number\"\n";
    for (const auto& c : cases) {
        script += QStringLiteral("grid Grid1 dblclick %1 \"Order Date\"\n").arg(c.Row);
        if (c.Typed)
            script += QStringLiteral("type InplaceEditor %1\n").arg(c.Typed);
        script += QStringLiteral("key InplaceEditor Return\ngrid Grid1 cell %1 Total\n").arg(c.Row == 4 ? 1 : c.Row + 1);
    }
    EXPECT_RUNS(script + "screenshot dates.png\n");
    for (const auto& c : cases)
        EXPECT_EQ(Order(c.Order, "Order Date"), c.Stored) << c.Order;
}

// A protection set in the grid outlives a layout load (System Options' OK) and is stored.
TEST_P(GridScript, AProtectionOutlivesALayoutLoad) {
    EXPECT_RUNS("grid Grid1 title \"Order Number\"\ngrid Grid1 cell 1 Company\nclick ProtectselectedColumn1\n"
                "click Options1\nclick OKBtn\ngrid Grid1 dblclick 1 Company\nkey x\nkey Return\ngrid Grid1 cell 2 Total\n");
    EXPECT_EQ(Order("G-1", "Company"), "Brindle Demo Inc.");
    QStringList protections;
    QDirIterator files(home_.path(), {"*.ini"}, QDir::Files, QDirIterator::Subdirectories);
    while (files.hasNext()) {
        const QString ini = files.next();
        const QString value = plat::GetPrivateProfileString("Orders_$Protect", "Company", "", ini);
        if (!value.isEmpty())
            protections << value;
    }
    EXPECT_EQ(protections, QStringList({"1"}));
}

// The counter reads the current row and the rows shown: after marked rows are deleted, while
// the navigator appends a row and once it is posted, and after Post Transaction appends the
// contact in view (its map gives the order's number).
TEST_P(GridScript, TheCounterFollowsTheRows) {
    SetSetup("bAlwaysBlank", "1");
    WriteSettingsFile(".aam", {"User 10 -> Order Number", "Company -> Company"});
    EXPECT_RUNS("set User 10=G-9\nsave\ngrid Grid1 title \"Order Number\"\ngrid Grid1 select 2,3\nanswer message Yes\n"
                "key Grid1 Delete\nexpect rows Grid1 2\ndump Grid1 deleted.txt\n"
                "choose DetailList <none>\nclick nbInsert\ndump Grid1 inserting.txt\ngrid Grid1 dblclick 3 \"Order Number\"\nkey 5\n"
                "key Return\nclick nbPost\ndump Grid1 posted.txt\n" +
                PostLine() + "expect rows Grid1 4\ndump Grid1 transaction.txt\n");
    const struct {
        const char* File;
        const char* Counter;
    } cases[] = {{"deleted.txt", "/2"}, {"inserting.txt", "3/3"}, {"posted.txt", "3/3"}, {"transaction.txt", "4/4"}};
    for (const auto& c : cases) {
        const QStringList dumped = Lines(c.File);
        EXPECT_TRUE(dumped.last().endsWith(c.Counter)) << c.File << ": " << dumped.join('\n').toStdString();
        EXPECT_FALSE(dumped.last().startsWith("0/")) << c.File;
    }
    EXPECT_EQ(Order("5", "Email"), kChrisEmail) << "the appended row has the contact's link";
    EXPECT_EQ(Order("G-9", "Order Number"), "G-9");
}

// The SQL window makes a view of a SELECT only: statements that change data or tables are
// refused with a message and saved as nothing; the grid keeps its rows.
TEST_P(GridScript, OnlyASelectBecomesAView) {
    const char* const statements[] = {"UPDATE Orders SET Status = 'X'", "DELETE FROM Orders",
                                      "DROP TABLE [Order Lines]", "SELECT * INTO Copied FROM Orders"};
    QString script;
    for (const char* sql : statements)
        script += QStringLiteral("click SQLBtn\ntype Memo1 %1\nanswer message OK\nclick BitBtn1\nexpect rows Grid1 4\n").arg(sql);
    EXPECT_RUNS(script);
    EXPECT_EQ(Orders().size(), before_);
    EXPECT_EQ(Order("G-1", "Status"), "Open");
    EXPECT_EQ(UiLog().count("Only a SELECT statement can be saved"), 4) << UiLog().toStdString();
    WithLinked([](dao::Database& database) {
        for (int i = 0; i < database.DbQueryDefs()->Count(); ++i)
            EXPECT_FALSE(database.DbQueryDefs()->Item(i)->Name().startsWith("Orders_Q")) << "no query was saved";
    });
    EXPECT_TRUE(testsupport::TableNames(Linked()).contains("Order Lines"));
    EXPECT_FALSE(testsupport::TableNames(Linked()).contains("Copied"));
}

// A search for the whole value finds it whatever its letter case, as the incremental one does.
TEST_P(GridScript, SearchesIgnoreLetterCase) {
    EXPECT_RUNS("grid Grid1 title \"Order Number\"\ncheck chkIncremental off\ntype edSearch g-3\nexpect rows Grid2 3\n"
                "check chkIncremental on\ntype edSearch\ntype edSearch g-4\nexpect rows Grid2 4\n");
}

// Form View moves through the rows with its navigator; a date typed there is stored, the
// moves post the row first.
TEST_P(GridScript, FormViewMovesThroughTheRows) {
    EXPECT_RUNS("grid Grid1 title \"Order Number\"\nclick FormViewBtn\nclick nbNext\nexpect \"Order Number\" G-2\n"
                "type \"Order Date\" 1700-06-30\nclick nbNext\nexpect \"Order Number\" G-3\nscreenshot formview.png\n"
                "click OK\n");
    EXPECT_EQ(Order("G-2", "Order Date"), "6/30/1700");
    EXPECT_EQ(Order("G-3", "Order Date"), "1/5/2026");
}

// A lookup link that cannot be written is reported; the column keeps the choice meanwhile.
TEST_P(GridScript, FieldPropertiesReportsAFileItCannotWrite) {
    QDirIterator layouts(home_.path(), {"*VantorDemo.ini"}, QDir::Files, QDirIterator::Subdirectories);
    QString blocked;
    while (layouts.hasNext()) {
        const QString file = layouts.next();
        if (!QFileInfo(file).fileName().startsWith("G2_"))
            blocked = file.chopped(4) + ".aac";
    }
    ASSERT_FALSE(blocked.isEmpty());
    QFile::remove(blocked);
    ASSERT_TRUE(QDir().mkpath(blocked)) << "a folder where the file would go";
    EXPECT_RUNS("grid Grid1 cell 1 Status\nclick FieldProperties1\nchoose AccessTables Customers\nchoose ACTPopups Industry\n"
                "answer message OK\nclick OKBtn\n");
    EXPECT_TRUE(UiLog().contains(QFileInfo(blocked).fileName())) << UiLog().toStdString();
}

// Fields added and deleted through System Options: a name the table has is refused, a new
// field comes with the master and detail open again; deleting a field that links the table to
// the record asks first and takes the link with it.
TEST_P(GridScript, FieldsChangeAsAsked) {
    EXPECT_RUNS("click Options1\nclick AddACTField\nclick \"Define New\"\ntype FieldName status\nchoose FieldTypes dbText,\n"
                "answer message OK\nclick OK\n"
                "click Options1\nclick AddACTField\nclick \"Define New\"\ntype FieldName Memo2\nchoose FieldTypes dbText,\n"
                "click OK\nexpect rows Grid1 4\ngrid Grid1 title \"Order Number\"\nexpect rows Grid2 1\n"
                "click Options1\nclick DeleteFieldBtn\nchoose CheckListBox1 Email\nkey CheckListBox1 Space\n"
                "answer message No\nclick OK\nexpect rows Grid1 4\n");
    const TRow first = Orders().value(0);
    EXPECT_TRUE(first.contains("Memo2"));
    EXPECT_TRUE(first.contains("Email"));
    EXPECT_FALSE(first.contains("status_2") || first.contains("Status_2"));
    const QString said = UiLog();
    EXPECT_TRUE(said.contains("already has a field \"Status\"")) << said.toStdString();
    EXPECT_TRUE(said.contains("\"Email\" link \"Orders\" to the ACT! record")) << said.toStdString();
}

// What the user chose under the tab is what a restart finds: the detail table, and a database
// unlinked stays unlinked. A start-up after the host's tear-down links the database again.
TEST_P(GridScript, ChoicesSurviveARestart) {
    if (Act6())
        GTEST_SKIP() << "ACT! 6 keeps one settings file per record type";
    EXPECT_RUNS("choose DetailList Customers\nexpect DetailList Customers\n");
    EXPECT_RUNS("clock advance 1\nexpect DetailList Customers\n");
    EXPECT_RUNS("caption finis\ncaption ACTDBFN:act/Demo.ADF\nclock advance 2.5\nclock advance 1\ntab Notes/History\n"
                "tab Vantor\nexpect rows Grid1 4\nexpect TableList Orders\n");
    EXPECT_RUNS("answer message Yes\ncommand UnlinkthisDatabase1\nexpect rows Grid1 0\n");
    EXPECT_RUNS("clock advance 1\nexpect rows Grid1 0\nexpect rows Grid1 0/0\n");
    QDirIterator files(home_.path(), {"*_Vantor.INI"}, QDir::Files, QDirIterator::Subdirectories);
    while (files.hasNext()) {
        const QString ini = files.next();
        if (QFileInfo(ini).fileName().contains("TBL_CONTACT"))
            EXPECT_EQ(plat::GetPrivateProfileString("Setup", "DefaultDB", "?", ini), "") << ini.toStdString();
    }
}

INSTANTIATE_TEST_SUITE_P(Generations, GridScript, ::testing::Values(act::Generation::Act6, act::Generation::Act2005),
                         GenerationName);

}  // namespace
