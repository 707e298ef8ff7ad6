// Workbooks through the engine: worksheets as tables with guessed field types, header rows,
// the engine's Excel options, linked sheets, read-only use, and damaged or hostile files.
#include "platform/jet/engine/isam/ExcelSheet.h"
#include "platform/registry/Registry.h"
#include "tests/platform/jet/isam/ExcelEngineFixture.h"
#include "tests/support/Printers.h"

using namespace plat;
using namespace dao;
using namespace sheettest;

namespace {

class ExcelTest : public SheetEngineTest {};

struct Workbook {
    const char* File;
    const char* Connect;
    int16_t TruthType;  // FreeXL gives the truth values of .xls files as numbers
    int32_t TruthSize;
};
const Workbook Workbooks[] = {
    {"excel/book.xls", "Excel 8.0;", dbDouble, 8},
    {"excel/book.xlsx", "Excel 12.0;HDR=Yes", dbBoolean, 1},
};

struct FieldCase {
    const char* Name;
    int16_t Type;
    int32_t Size;
};

void ExpectFields(const TableDefPtr& table, std::initializer_list<FieldCase> expected) {
    const auto fields = table->TableFields();
    ASSERT_EQ(fields->Count(), static_cast<int>(expected.size()));
    int i = 0;
    for (const FieldCase& c : expected) {
        const FieldPtr field = fields->Item(i++);
        EXPECT_EQ(field->Name(), c.Name);
        EXPECT_EQ(field->Type(), c.Type) << c.Name;
        EXPECT_EQ(field->Size(), c.Size) << c.Name;
    }
}

}  // namespace

TEST_F(ExcelTest, BothKindsOfWorkbookGiveTheSameTables) {
    for (const Workbook& book : Workbooks) {
        SCOPED_TRACE(book.File);
        const DatabasePtr db = Open(Fixture(book.File), book.Connect);
        EXPECT_EQ(db->DbTableDefs()->Count(), 2);
        // An empty header becomes F7, a repeated one F8; whole numbers are still Double.
        ExpectFields(db->DbTableDefs()->Item("Contacts$"), {{"Name", dbText, 255},
                                                            {"Born", dbDate, 8},
                                                            {"Score", dbDouble, 8},
                                                            {"Member", book.TruthType, book.TruthSize},
                                                            {"Mixed", dbText, 255},
                                                            {"Notes", dbMemo, 0},
                                                            {"F7", dbText, 255},
                                                            {"F8", dbText, 255},
                                                            {"Count", dbDouble, 8}});
        const auto contacts = [&](const QString& field) {
            return Column(db->OpenRecordset("SELECT * FROM [Contacts$] ORDER BY [Count]"), field);
        };
        EXPECT_EQ(contacts("Name"), QStringList({"Ann Lee", "Bob O'Hara", "Cy; Drop", "Dee"}));
        EXPECT_EQ(contacts("Mixed"), QStringList({"42", "abc", "2.5", ""}));
        EXPECT_EQ(contacts("Born"), QStringList({"5/17/1980", "12/1/1975 10:30:00 AM", "", "2/3/2001"}));
        EXPECT_EQ(contacts("Notes")[1].size(), 310);
        // The types work inside SQL.
        EXPECT_EQ(Column(db->OpenRecordset("SELECT Name FROM [Contacts$] WHERE Member AND Score > 5"), "Name"),
                  QStringList{"Ann Lee"});
        EXPECT_EQ(Column(db->OpenRecordset("SELECT Name FROM [Contacts$] WHERE Born < #1/1/1990#"), "Name"),
                  QStringList({"Ann Lee", "Bob O'Hara"}));
        // A sheet's table starts at its first cell with a value.
        ExpectFields(db->DbTableDefs()->Item("Totals$"), {{"Month", dbText, 255}, {"Amount", dbDouble, 8}});
        EXPECT_EQ(Column(db->OpenRecordset("Totals$"), "Amount"), QStringList({"100.5", "200", "", "50"}));
    }
}

TEST_F(ExcelTest, WithoutHeaderTheFirstRowIsData) {
    const DatabasePtr db = Open(Fixture("excel/book.xlsx"), "Excel 12.0;HDR=NO");
    const TableDefPtr contacts = db->DbTableDefs()->Item("Contacts$");
    EXPECT_EQ(contacts->TableFields()->Item(0)->Name(), "F1");
    EXPECT_EQ(contacts->TableFields()->Item(8)->Name(), "F9");
    // The header's text makes every column mixed.
    EXPECT_EQ(contacts->TableFields()->Item("F9")->Type(), dbText);
    EXPECT_EQ(Column(db->OpenRecordset("Contacts$"), "F9"), QStringList({"Count", "1", "2", "3", "4"}));
    EXPECT_EQ(Column(db->OpenRecordset("Contacts$"), "F4"), QStringList({"Member", "TRUE", "FALSE", "TRUE", "FALSE"}));
}

TEST_F(ExcelTest, TheEnginesExcelOptionsDecideMixedColumns) {
    struct Case {
        const char* What;
        QString MixedTypes;
        int GuessRows;
        int16_t MixedType;
        QStringList Mixed;
        int16_t NotesType;
    };
    const Case cases[] = {
        {"the control's options", "Text", 0, dbText, {"42", "abc", "2.5", ""}, dbMemo},
        {"majority", "Majority Type", 0, dbDouble, {"42", "", "2.5", ""}, dbMemo},
        {"first row only", "Text", 1, dbDouble, {"42", "", "2.5", ""}, dbText},
    };
    const QString file = Fixture("excel/book.xlsx");
    for (const Case& c : cases) {
        SCOPED_TRACE(c.What);
        {
            TRegistry reg(HKEY_LOCAL_MACHINE);
            ASSERT_TRUE(reg.OpenKey("\\Software\\Microsoft\\Jet\\4.0\\Engines\\Excel", true));
            reg.WriteString("ImportMixedTypes", c.MixedTypes);
            reg.WriteInteger("TypeGuessRows", c.GuessRows);
        }
        const DatabasePtr db = Open(file, "Excel 12.0;");
        const TableDefPtr contacts = db->DbTableDefs()->Item("Contacts$");
        EXPECT_EQ(contacts->TableFields()->Item("Mixed")->Type(), c.MixedType);
        EXPECT_EQ(contacts->TableFields()->Item("Notes")->Type(), c.NotesType);
        EXPECT_EQ(Column(db->OpenRecordset("SELECT Mixed FROM [Contacts$] ORDER BY [Count]"), "Mixed"), c.Mixed);
        // A Text field guessed from short values keeps the first 255 characters of longer ones.
        EXPECT_EQ(Column(db->OpenRecordset("SELECT Len(Notes) AS L FROM [Contacts$] WHERE Name = 'Bob O''Hara'"), "L"),
                  QStringList(c.NotesType == dbMemo ? "310" : "255"));
    }
}

TEST_F(ExcelTest, WorkbooksAreReadOnly) {
    const QString file = Fixture("excel/book.xls");
    const DatabasePtr db = Open(file, "Excel 8.0;");
    EXPECT_EQ(FailureOf([&] { db->Execute("DELETE FROM [Totals$]"); }).Number, 3027);
    EXPECT_EQ(FailureOf([&] { db->OpenRecordset("Totals$")->AddNew(); }).Number, 3027);

    const DatabasePtr local = engine->CreateDatabase(home.file("local.mdb"), dbLangGeneral, dbVersion40);
    const TableDefPtr linked = local->CreateTableDef("Sales", 0, "totals$", "Excel 8.0;HDR=YES;DATABASE=" + file);
    local->DbTableDefs()->Append(linked);
    EXPECT_EQ(Column(local->OpenRecordset("SELECT Month FROM Sales WHERE Amount >= 100"), "Month"),
              QStringList({"Jan", "Feb"}));
    const RecordsetPtr sales = local->OpenRecordset("Sales");
    EXPECT_FALSE(sales->Updatable());
    EXPECT_EQ(FailureOf([&] { sales->Edit(); }).Number, 3027);
    EXPECT_EQ(FailureOf([&] {
                  local->DbTableDefs()->Append(
                      local->CreateTableDef("Gone", 0, "Nowhere$", "Excel 8.0;DATABASE=" + file));
              }).Number,
              3011);
}

TEST_F(ExcelTest, DamagedWorkbooksGiveAClearError) {
    struct Case {
        const char* File;
        const char* Says;
    };
    const Case cases[] = {
        {"excel/truncated.xlsx", "not an Excel workbook"},
        {"excel/truncated.xls", "damaged"},
        {"excel/garbage.xls", "not an Excel workbook"},
        {"excel/notabook.xlsx", "not an Excel workbook"},
        {"excel/locked.xls", "encrypted"},
        {"excel/locked.xlsx", "encrypted"},
        {"excel/entities.xlsx", "sheet1.xml"},
    };
    for (const Case& c : cases) {
        const QString file = Fixture(c.File);
        for (const char* connect : {"Excel 8.0;", "Excel 12.0;"}) {
            const Failure failure = FailureOf([&] { Open(file, connect); });
            EXPECT_EQ(failure.Number, 3274) << c.File;
            EXPECT_TRUE(failure.Text.contains(QFileInfo(file).fileName())) << failure.Text.toStdString();
            EXPECT_TRUE(failure.Text.contains(c.Says)) << failure.Text.toStdString();
            EXPECT_FALSE(failure.Text.contains("password"));
        }
    }
    EXPECT_EQ(FailureOf([&] { Open(home.file("missing.xls"), "Excel 8.0;"); }).Number, 3024);
}

TEST_F(ExcelTest, MutatedWorkbooksFailCleanly) {
    for (const Workbook& book : Workbooks)
        for (const QString& copy : Mutations(Fixture(book.File), 60)) {
            const Failure failure = FailureOf([&] { Open(copy, book.Connect)->DbTableDefs()->Count(); });
            EXPECT_TRUE(failure.Number == 0 || failure.Number == 3274) << failure.Text.toStdString();
        }
}

TEST(ExcelDates, DayNumbersFollowExcelsCalendar) {
    struct Case {
        double Serial;
        bool From1904;
        double Date;  // days since 30 December 1899
    };
    const Case cases[] = {
        {1, false, 2},          // 1 January 1900
        {59, false, 60},        // 28 February 1900
        {61, false, 61},        // 1 March 1900, after the day that never was
        {29358, false, 29358},  // 17 May 1980
        {0.5, false, 0.5},      // a time alone
        {0, true, 1462},        // 1 January 1904
    };
    for (const Case& c : cases)
        EXPECT_EQ(jet::DateOfSerial(c.Serial, c.From1904).Value, c.Date) << c.Serial;
}
