// Workbooks through the engine: worksheets as tables with guessed field types, header rows,
// the engine's Excel options, linked sheets, read-only use, and damaged or hostile files.
#include "platform/jet/engine/isam/ExcelSheet.h"
#include "platform/registry/Registry.h"
#include "tests/platform/jet/isam/ExcelEngineFixture.h"
#include "tests/support/Printers.h"

#include <zip.h>

using namespace plat;
using namespace dao;
using namespace sheettest;

namespace {

// It adds nothing to SheetEngineTest and only gives these tests a suite name of their own.
class ExcelTest : public SheetEngineTest {};

struct Workbook {
    const char* File;
    const char* Connect;
};
// The same workbook is saved in both formats. The .xlsx connect string names HDR=Yes, and the
// tests expect both to give the same tables.
const Workbook Workbooks[] = {
    {"excel/book.xls", "Excel 8.0;"},
    {"excel/book.xlsx", "Excel 12.0;HDR=Yes"},
};

struct FieldCase {
    const char* Name;
    int16_t Type;
    int32_t Size;
};

// Fields are matched by position. The count is asserted first, so Item is never asked for an index
// past the end.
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

// A workbook of one sheet "S" made of its parts: the sheet's <sheetData> content, the shared
// strings' XML (none when empty) and the workbook's <definedNames> content.
void WriteXlsx(const QString& file, const QByteArray& sheetData, const QByteArray& sharedStrings = {},
               const QByteArray& definedNames = {}) {
    int error = 0;
    // ZIP_TRUNCATE empties an existing file of the same name, so a test can write one path again
    // and again.
    zip_t* zip = zip_open(QFile::encodeName(file).constData(), ZIP_CREATE | ZIP_TRUNCATE, &error);
    ASSERT_NE(zip, nullptr);
    QList<QByteArray> parts;  // kept until the archive is written
    // With a last argument of 0, zip_source_buffer neither copies nor frees the bytes, and libzip
    // reads them only in zip_close. Taking the pointer from the copy held in parts ties its life
    // to that list.
    const auto add = [&](const char* name, const QByteArray& bytes) {
        parts << bytes;
        zip_source_t* source = zip_source_buffer(zip, parts.last().constData(), parts.last().size(), 0);
        ASSERT_GE(zip_file_add(zip, name, source, ZIP_FL_OVERWRITE), 0);
    };
    // rel ends with "/" so each relationship type is rel plus one word; chopped(1) drops the slash
    // to give the namespace URI for r:id.
    const QByteArray rel = "http://schemas.openxmlformats.org/officeDocument/2006/relationships/";
    add("_rels/.rels", "<Relationships xmlns=\"http://schemas.openxmlformats.org/package/2006/relationships\">"
                       "<Relationship Id=\"r1\" Type=\"" + rel + "officeDocument\" Target=\"xl/workbook.xml\"/>"
                       "</Relationships>");
    // The only sheet, S, is bound through r1 to sheet1.xml. The definedNames element is written
    // even when it is empty.
    add("xl/workbook.xml", "<workbook xmlns:r=\"" + rel.chopped(1) + "\"><sheets><sheet name=\"S\" sheetId=\"1\" "
                           "r:id=\"r1\"/></sheets><definedNames>" + definedNames + "</definedNames></workbook>");
    // The relationship to sharedStrings.xml is listed whether or not that part is added.
    add("xl/_rels/workbook.xml.rels",
        "<Relationships xmlns=\"http://schemas.openxmlformats.org/package/2006/relationships\">"
        "<Relationship Id=\"r1\" Type=\"" + rel + "worksheet\" Target=\"worksheets/sheet1.xml\"/>"
        "<Relationship Id=\"r2\" Type=\"" + rel + "sharedStrings\" Target=\"sharedStrings.xml\"/>"
        "</Relationships>");
    add("xl/worksheets/sheet1.xml", "<worksheet><sheetData>" + sheetData + "</sheetData></worksheet>");
    if (!sharedStrings.isEmpty())
        add("xl/sharedStrings.xml", sharedStrings);
    ASSERT_EQ(zip_close(zip), 0);
}

// Copies a fixture with each run of bytes `from` (which must be there) replaced by `to`.
QString Patched(const QString& file, const QByteArray& from, const QByteArray& to) {
    // It opens the copy that Fixture made, so the fixture itself is never changed.
    QFile f(file);
    EXPECT_TRUE(f.open(QIODevice::ReadWrite));
    QByteArray bytes = f.readAll();
    EXPECT_TRUE(bytes.contains(from));
    // The bytes are written back over the file from its start. The areas used here are 16 bytes,
    // as long as what they replace, so the file keeps its size.
    bytes.replace(from, to);
    f.seek(0);
    f.write(bytes);
    return file;
}

}  // namespace

TEST_F(ExcelTest, BothKindsOfWorkbookGiveTheSameTables) {
    for (const Workbook& book : Workbooks) {
        SCOPED_TRACE(book.File);
        const DatabasePtr db = Open(Fixture(book.File), book.Connect);
        // Each book has exactly the two sheets Contacts$ and Totals$.
        EXPECT_EQ(db->DbTableDefs()->Count(), 2);
        // An empty header becomes F7, a repeated one F8; whole numbers are still Double.
        ExpectFields(db->DbTableDefs()->Item("Contacts$"), {{"Name", dbText, 255},
                                                            {"Born", dbDate, 8},
                                                            {"Score", dbDouble, 8},
                                                            {"Member", dbBoolean, 1},
                                                            {"Mixed", dbText, 255},
                                                            {"Notes", dbMemo, 0},
                                                            {"F7", dbText, 255},
                                                            {"F8", dbText, 255},
                                                            {"Count", dbDouble, 8}});
        // Ordering by Count gives each column's values a fixed order to compare against.
        const auto contacts = [&](const QString& field) {
            return Column(db->OpenRecordset("SELECT * FROM [Contacts$] ORDER BY [Count]"), field);
        };
        EXPECT_EQ(contacts("Name"), QStringList({"Ann Lee", "Bob O'Hara", "Cy; Drop", "Dee"}));
        // As a Text field, Mixed gives back its numbers as text; the blank cell is Null and prints
        // empty.
        EXPECT_EQ(contacts("Mixed"), QStringList({"42", "abc", "2.5", ""}));
        // A date without a time shows only the date; the one with a time shows both.
        EXPECT_EQ(contacts("Born"), QStringList({"5/17/1980", "12/1/1975 10:30:00 AM", "", "2/3/2001"}));
        // Bob's note has 310 characters, longer than a Text field's 255, which is why Notes is
        // Memo.
        EXPECT_EQ(contacts("Notes")[1].size(), 310);
        // The types work inside SQL.
        EXPECT_EQ(Column(db->OpenRecordset("SELECT Name FROM [Contacts$] WHERE Member AND Score > 5"), "Name"),
                  QStringList{"Ann Lee"});
        // Born compares as a date inside SQL, so only the two people born before 1990 match.
        EXPECT_EQ(Column(db->OpenRecordset("SELECT Name FROM [Contacts$] WHERE Born < #1/1/1990#"), "Name"),
                  QStringList({"Ann Lee", "Bob O'Hara"}));
        // A sheet's table starts at its first cell with a value.
        ExpectFields(db->DbTableDefs()->Item("Totals$"), {{"Month", dbText, 255}, {"Amount", dbDouble, 8}});
        // Opening the table by name gives the rows in sheet order; the blank Amount is Null.
        EXPECT_EQ(Column(db->OpenRecordset("Totals$"), "Amount"), QStringList({"100.5", "200", "", "50"}));
    }
}

TEST_F(ExcelTest, WithoutHeaderTheFirstRowIsData) {
    // With HDR=NO, the columns are named F1 to F9 by position.
    const DatabasePtr db = Open(Fixture("excel/book.xlsx"), "Excel 12.0;HDR=NO");
    const TableDefPtr contacts = db->DbTableDefs()->Item("Contacts$");
    EXPECT_EQ(contacts->TableFields()->Item(0)->Name(), "F1");
    EXPECT_EQ(contacts->TableFields()->Item(8)->Name(), "F9");
    // The header's text makes every column mixed.
    EXPECT_EQ(contacts->TableFields()->Item("F9")->Type(), dbText);
    // The old header row is now the first of five data rows.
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
    // With Majority Type, Mixed becomes Double and "abc" reads as Null. With TypeGuessRows 1, only
    // the first row is looked at: 42 makes Mixed Double even under Text, and the short first note
    // makes Notes Text, so Bob's note is cut.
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
        // Each case opens the workbook again, so the options just written are the ones read.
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
    // A statement and a recordset both refuse to change a sheet, with the same number.
    EXPECT_EQ(FailureOf([&] { db->Execute("DELETE FROM [Totals$]"); }).Number, 3027);
    EXPECT_EQ(FailureOf([&] { db->OpenRecordset("Totals$")->AddNew(); }).Number, 3027);

    const DatabasePtr local = engine->CreateDatabase(home.file("local.mdb"), dbLangGeneral, dbVersion40);
    // The lower-case source name totals$ still finds the Totals$ sheet; DATABASE in the connect
    // string points the link at the workbook.
    const TableDefPtr linked = local->CreateTableDef("Sales", 0, "totals$", "Excel 8.0;HDR=YES;DATABASE=" + file);
    local->DbTableDefs()->Append(linked);
    EXPECT_EQ(Column(local->OpenRecordset("SELECT Month FROM Sales WHERE Amount >= 100"), "Month"),
              QStringList({"Jan", "Feb"}));
    const RecordsetPtr sales = local->OpenRecordset("Sales");
    // The linked table is read-only too: Updatable is false and Edit fails.
    EXPECT_FALSE(sales->Updatable());
    EXPECT_EQ(FailureOf([&] { sales->Edit(); }).Number, 3027);
    EXPECT_EQ(FailureOf([&] {
                  // Linking a sheet the workbook lacks fails when the table definition is
                  // appended.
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
        // Each file is opened with both type words, so the error must not depend on which family
        // the connect string names.
        for (const char* connect : {"Excel 8.0;", "Excel 12.0;"}) {
            const Failure failure = FailureOf([&] { Open(file, connect); });
            EXPECT_EQ(failure.Number, 3274) << c.File;
            EXPECT_TRUE(failure.Text.contains(QFileInfo(file).fileName())) << failure.Text.toStdString();
            EXPECT_TRUE(failure.Text.contains(c.Says)) << failure.Text.toStdString();
            // Not even the encrypted workbooks' errors speak of a password.
            EXPECT_FALSE(failure.Text.contains("password"));
        }
    }
    // A missing file has a number of its own, not the damaged-file one.
    EXPECT_EQ(FailureOf([&] { Open(home.file("missing.xls"), "Excel 8.0;"); }).Number, 3024);
}

TEST_F(ExcelTest, MutatedWorkbooksFailCleanly) {
    // Mutations makes sixty copies from a fixed seed: every fifth copy is cut short, and the rest
    // have one to eight bytes changed. Each copy must open and list its tables or fail with the
    // damaged-workbook number.
    for (const Workbook& book : Workbooks)
        for (const QString& copy : Mutations(Fixture(book.File), 60)) {
            // Counting the tables makes them be read, not only the file opened.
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
    // Serials below 60 count from a calendar that has 29 February 1900, so they shift by one:
    // serial 1 gives 2. Serial 60 is that day; from 61 on, the two numbers agree. In the 1904
    // system, serial 0 is 1462 days after 30 December 1899.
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

TEST(ExcelNumberFormats, FormatsShowNumbersDatesOrCurrency) {
    using jet::TNumberKind;
    struct Case {
        int Id;
        std::optional<QString> Code;  // none: a built-in format
        TNumberKind Kind;
    };
    // Built-in ids come without a code, and each id 164 case is decided by its code. A currency
    // symbol inside [$…], quoted, escaped or after _( gives Currency. A [$-409] locale tag alone,
    // quoted words, or a symbol found only in a later section gives Number.
    const Case cases[] = {
        {0, std::nullopt, TNumberKind::Number},
        {7, std::nullopt, TNumberKind::Currency},
        {14, std::nullopt, TNumberKind::Date},
        {44, std::nullopt, TNumberKind::Currency},
        {164, "[$$-409]#,##0.00;[RED]-[$$-409]#,##0.00", TNumberKind::Currency},
        {164, "#,##0.00\\ [$€-407];-#,##0.00\\ [$€-407]", TNumberKind::Currency},
        {164, "#,##0.00 \"€\"", TNumberKind::Currency},
        {164, "\\£#,##0", TNumberKind::Currency},
        {164, "_($* #,##0.00_)", TNumberKind::Currency},
        {164, "[$-409]#,##0.00", TNumberKind::Number},
        {164, "#,##0 \"pcs\"", TNumberKind::Number},
        {164, "0;\"$\"0", TNumberKind::Number},  // only the first section counts
        {164, "0.00_$", TNumberKind::Number},      // the width of "$", not "$"
        {164, "[$-409]mmm d, yyyy", TNumberKind::Date},
        {164, "[h]:mm", TNumberKind::Date},
    };
    for (const Case& c : cases)
        EXPECT_EQ(jet::NumberKindOf(c.Id, c.Code), c.Kind) << c.Code.value_or("built-in").toStdString();
}

TEST_F(ExcelTest, ValuesComeBackAsTheSheetHoldsThem) {
    // The sheet of make_values.py saved by a spreadsheet program, in both kinds of workbook and
    // both date systems.
    QString longText;
    // Each piece is a zero-padded five-digit number and é, from "00000é" to "01999é": 12000
    // characters, so Long is Memo and must come back whole.
    for (int i = 0; i < 2000; ++i)
        longText += QStringLiteral("%1é").arg(i, 5, 10, QChar('0'));
    // All four files open with "Excel 8.0;", so the type word need not match the file's format or
    // date system.
    for (const char* file : {"excel/values.xls", "excel/values.xlsx", "excel/values1904.xls", "excel/values1904.xlsx"}) {
        SCOPED_TRACE(file);
        const DatabasePtr db = Open(Fixture(file), "Excel 8.0;");
        // Code mixes "x9" with numbers and so is Text, and its "007" keeps its leading zeros.
        ExpectFields(db->DbTableDefs()->Item("Values$"), {{"Key", dbDouble, 8},
                                                          {"Tenfold", dbDouble, 8},
                                                          {"Said", dbText, 255},
                                                          {"Active?", dbBoolean, 1},
                                                          {"Over two", dbDouble, 8},
                                                          {"When", dbDate, 8},
                                                          {"At", dbDate, 8},
                                                          {"Price", dbCurrency, 8},
                                                          {"Name", dbText, 255},
                                                          {"Ratio", dbDouble, 8},
                                                          {"Long", dbMemo, 0},
                                                          {"Code", dbText, 255},
                                                          {"Lines", dbText, 255}});
        const auto values = [&](const QString& field) {
            return Column(db->OpenRecordset("SELECT * FROM [Values$] ORDER BY Key"), field);
        };
        // Formulas give the results the file holds; an error value is Null.
        EXPECT_EQ(values("Tenfold"), QStringList({"10", "20", "30", "40"}));
        EXPECT_EQ(values("Said"), QStringList({"k1", "k2", "k3", "k4"}));
        EXPECT_EQ(values("Over two"), QStringList({"0", "0", "1", "1"}));
        EXPECT_EQ(values("Ratio"), QStringList({"0.5", "", "1.5", ""}));
        // Far dates keep their day; the last half second of a day does not move it to the next.
        EXPECT_EQ(values("When"), QStringList({"3/1/1900", "3/1/2100", "12/31/9999", ""}));
        EXPECT_EQ(values("At"), QStringList({"5/6/2024 11:59:59 PM", "5/6/2024 12:00:00 PM", "",
                                             "12/31/1999 12:00:01 AM"}));
        // The cents are kept, and a zero price is 0, not Null.
        EXPECT_EQ(values("Price"), QStringList({"55016.77", "-3.5", "0", ""}));
        EXPECT_EQ(values("Name"), QStringList({"Zoë Ångström", "Müller", "Ça va", ""}));
        EXPECT_EQ(values("Long"), QStringList({"short", longText, "", ""}));
        EXPECT_EQ(values("Code"), QStringList({"007", "12", "x9", ""}));
        // A line break inside a cell comes back as a single newline.
        EXPECT_EQ(values("Lines"), QStringList({"one\ntwo", "single", "", ""}));
        // Truth values are Yes/No inside SQL.
        EXPECT_EQ(Column(db->OpenRecordset("SELECT Key FROM [Values$] WHERE [Active?] = True"), "Key"),
                  QStringList({"1", "3"}));
        // Both 3/1/2100 and 12/31/9999 compare after 1/1/2100, so far dates compare as dates.
        EXPECT_EQ(Column(db->OpenRecordset("SELECT Key FROM [Values$] WHERE [When] > #1/1/2100#"), "Key"),
                  QStringList({"2", "3"}));
    }
}

TEST_F(ExcelTest, SheetRangesAndNamedRangesAreTables) {
    // A local database holds the links to the ranges.
    const DatabasePtr local = engine->CreateDatabase(home.file("local.mdb"), dbLangGeneral, dbVersion40);
    const auto fieldsOf = [](const RecordsetPtr& rows) {
        QStringList fields;
        for (int i = 0; i < rows->RecordFields()->Count(); ++i)
            fields << QStringLiteral("%1:%2").arg(rows->RecordFields()->Item(i)->Name()).arg(
                          rows->RecordFields()->Item(i)->Type());
        return fields;
    };
    // The counter keeps link names unique across both workbooks, since the local database is
    // shared.
    int links = 0;
    for (const char* file : {"excel/values.xls", "excel/values.xlsx"}) {
        SCOPED_TRACE(file);
        const QString path = Fixture(file);
        // The workbook's name "Keys" is a table of its own, read-only as the sheets are.
        const DatabasePtr db = Open(path, "Excel 8.0;");
        EXPECT_TRUE(TableNames(db).contains("Keys"));
        // fieldsOf gives name:type. Here 7 and 10 are the numbers of dbDouble and dbText, as the
        // Values$ fields Key, Tenfold and Said show.
        EXPECT_EQ(fieldsOf(db->OpenRecordset("SELECT * FROM Keys")), QStringList({"Key:7", "Tenfold:7", "Said:10"}));
        // Keys covers A1:C3, a header row and two data rows.
        EXPECT_EQ(Column(db->OpenRecordset("SELECT * FROM Keys"), "Said"), QStringList({"k1", "k2"}));
        EXPECT_EQ(FailureOf([&] { db->Execute("DELETE FROM Keys"); }).Number, 3027);
        // A range of a sheet is a table to link and to read in statements, not listed among
        // the tables; its fields count from its first column, whether that holds values or not.
        struct Case {
            const char* Range;
            const char* Connect;
            QStringList Fields;
            const char* Field;
            QStringList Values;
        };
        // A1:C3 and the lower-case absolute form read the same; in the latter, the sheet name is
        // followed by the $ separator and then $A$1. With HDR=NO, B3:C9 names B and C as F1 and
        // F2, row 3 is data, and the range's blank rows do not come back.
        const Case cases[] = {
            {"Values$A1:C3", "Excel 8.0;", {"Key:7", "Tenfold:7", "Said:10"}, "Said", {"k1", "k2"}},
            {"values$$A$1:$C$3", "Excel 8.0;", {"Key:7", "Tenfold:7", "Said:10"}, "Tenfold", {"10", "20"}},
            {"Values$B3:C9", "Excel 8.0;HDR=NO;", {"F1:7", "F2:10"}, "F2", {"k2", "k3", "k4"}},
        };
        for (const Case& c : cases) {
            SCOPED_TRACE(c.Range);
            const QString name = QStringLiteral("Range%1").arg(++links);
            local->DbTableDefs()->Append(
                local->CreateTableDef(name, 0, c.Range, QString(c.Connect) + "DATABASE=" + path));
            EXPECT_EQ(fieldsOf(local->OpenRecordset(name)), c.Fields);
            EXPECT_EQ(Column(local->OpenRecordset(name), c.Field), c.Values);
            const DatabasePtr book = Open(path, c.Connect);
            const QString select = QStringLiteral("SELECT * FROM [%1]").arg(c.Range);
            EXPECT_EQ(fieldsOf(book->OpenRecordset(select)), c.Fields);
            // The IS NOT NULL filter and ORDER BY 1 make the statement's rows match the linked
            // table's.
            EXPECT_EQ(Column(book->OpenRecordset(select + " WHERE [" + c.Field + "] IS NOT NULL ORDER BY 1"), c.Field),
                      c.Values);
            // The range also opens directly as a recordset name.
            EXPECT_EQ(Column(book->OpenRecordset(c.Range), c.Field), c.Values);
            // Reading a range does not add it to the database's list of tables.
            EXPECT_EQ(TableNames(book), TableNames(db));
            EXPECT_EQ(FailureOf([&] { book->Execute("DELETE FROM [" + QString(c.Range) + "]"); }).Number, 3027);
        }
        // A range with no end is refused: in a statement with its own number, and as a link with
        // the number a missing table gets.
        EXPECT_EQ(FailureOf([&] { db->OpenRecordset("SELECT * FROM [Values$A1:]"); }).Number, 3078);
        EXPECT_EQ(FailureOf([&] {
                      local->DbTableDefs()->Append(
                          local->CreateTableDef("Bad", 0, "Values$A1:", "Excel 8.0;DATABASE=" + path));
                  }).Number,
                  3011);
    }
}

TEST_F(ExcelTest, EveryBlockAFileGivesIsOrderedAndClippedBeforeUse) {
    // values.xls names "Keys" the block A1:C3 of Values: an area of rows 0..2 and columns 0..2.
    const QByteArray keys("\x00Keys\x3B\x00\x00\x00\x00\x02\x00\x00\x00\x02\x00", 16);
    // It rebuilds the name record with four little-endian 16-bit values (top, bottom, left, right)
    // in place of 0, 2, 0, 2.
    const auto area = [](quint16 top, quint16 bottom, quint16 left, quint16 right) {
        QByteArray bytes("\x00Keys\x3B\x00\x00", 8);
        for (const quint16 v : {top, bottom, left, right})
            bytes += char(v & 0xFF), bytes += char(v >> 8);
        return bytes;
    };
    struct Case {
        const char* What;
        QByteArray Area;
        const char* Same;  // the range of Values that reads the same
    };
    // Each pair of ends is ordered and then clipped to the sheet. For example, area(0, 2, 0x3FFF,
    // 1) becomes rows 1–3 and columns 1 to 16383, which is B to XFD. Row 0xFFFF is row 65536.
    const Case cases[] = {
        {"columns 5..2", area(0, 2, 5, 2), "Values$C1:F3"},
        {"rows 2..0", area(2, 0, 0, 2), "Values$A1:C3"},
        {"both reversed", area(2, 0, 2, 0), "Values$A1:C3"},
        {"to the last column", area(0, 2, 0x3FFF, 1), "Values$B1:XFD3"},
        {"to the last row", area(0xFFFF, 0, 1, 1), "Values$B1:B65536"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.What);
        // Fixture makes a fresh copy in each case, so every patch starts from the original bytes.
        const DatabasePtr db = Open(Patched(Fixture("excel/values.xls"), keys, c.Area), "Excel 8.0;");
        ASSERT_TRUE(TableNames(db).contains("Keys"));
        // For each field, rows gives its name and all its values joined by "|", so the two tables
        // must agree in field names, field order and values.
        const auto rows = [&](const QString& table) {
            const RecordsetPtr records = db->OpenRecordset("SELECT * FROM [" + table + "]");
            QStringList all;
            for (int i = 0; i < records->RecordFields()->Count(); ++i)
                all << records->RecordFields()->Item(i)->Name() + "=" + Column(db->OpenRecordset("SELECT * FROM [" + table + "]"),
                                                                      records->RecordFields()->Item(i)->Name())
                                                                   .join('|');
            return all;
        };
        EXPECT_EQ(rows("Keys"), rows(c.Same));
    }
    // A defined name of an .xlsx with reversed ends reads as its ordered block.
    const QString book = home.file("reversed.xlsx");
    // Sheet S holds the header Key and the numbers 1 and 2 below it. Back names A3:A1, and Far
    // runs from a row past any sheet's last row up to A1.
    WriteXlsx(book, "<row r=\"1\"><c r=\"A1\" t=\"inlineStr\"><is><t>Key</t></is></c></row>"
                    "<row r=\"2\"><c r=\"A2\"><v>1</v></c></row><row r=\"3\"><c r=\"A3\"><v>2</v></c></row>",
              {}, "<definedName name=\"Back\">S!$A$3:$A$1</definedName>"
                  "<definedName name=\"Far\">S!$A$9999999:$A$1</definedName>");
    const DatabasePtr db = Open(book, "Excel 12.0 Xml;");
    // Back reads as A1:A3, and Far is clipped to give the same two rows.
    EXPECT_EQ(Column(db->OpenRecordset("Back"), "Key"), QStringList({"1", "2"}));
    EXPECT_EQ(Column(db->OpenRecordset("Far"), "Key"), QStringList({"1", "2"}));
}

TEST_F(ExcelTest, SharedStringsCountAgainstTheCellBudget) {
    // Empty shared strings cost a few bytes of XML each and a text each once read: a table of
    // them past the limit is refused, whether its count is given in front or not.
    const qint64 strings = jet::MaxSourceCells + 1;
    QByteArray many;
    // Each <si/> is 5 bytes; reserving up front avoids regrowing the buffer while appending.
    many.reserve(strings * 5);
    for (qint64 i = 0; i < strings; ++i)
        many += "<si/>";
    struct Case {
        const char* What;
        QByteArray Sst;
    };
    // Refusal does not rely on the count given in front, whether true, false or absent. The last
    // case keeps MaxSourceCells − 2 strings and adds the sheet's four cells, MaxSourceCells + 2 in
    // all, so strings and cells share one budget.
    const Case cases[] = {
        {"counted in front", "<sst uniqueCount=\"" + QByteArray::number(strings) + "\">" + many + "</sst>"},
        {"counted falsely", "<sst uniqueCount=\"1\">" + many + "</sst>"},
        {"not counted", "<sst>" + many + "</sst>"},
        {"with a few cells", "<sst>" + many.left(many.size() - 5 * 3) + "</sst>"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.What);
        const QString file = home.file("strings.xlsx");
        // The row has four cells: A1 a shared string and B1 to D1 numbers.
        WriteXlsx(file, "<row r=\"1\"><c r=\"A1\" t=\"s\"><v>0</v></c><c r=\"B1\"><v>1</v></c><c r=\"C1\"><v>1</v></c>"
                        "<c r=\"D1\"><v>1</v></c></row>",
                  c.Sst);
        const Failure failure = FailureOf([&] { Open(file, "Excel 12.0 Xml;"); });
        EXPECT_EQ(failure.Number, 3274);
        // The error names the limit in cells.
        EXPECT_TRUE(failure.Text.contains(QString::number(jet::MaxSourceCells) + " cells")) << failure.Text.toStdString();
    }
}

TEST_F(ExcelTest, HeadersOfEscapedCharactersMakeUsableNames) {
    // "_xD800_" is a lone surrogate, no character: the name the engine keeps has U+FFFD there.
    const QString file = home.file("escaped.xlsx");
    WriteXlsx(file,
              "<row r=\"1\"><c r=\"A1\" t=\"s\"><v>0</v></c><c r=\"B1\" t=\"s\"><v>1</v></c>"
              "<c r=\"C1\" t=\"s\"><v>2</v></c></row>"
              "<row r=\"2\"><c r=\"A2\"><v>1</v></c><c r=\"B2\"><v>2</v></c><c r=\"C2\"><v>3</v></c></row>",
              "<sst><si><t>a_xD800_</t></si><si><t>_xDC00_b</t></si><si><t>_xD83D__xDE00_</t></si></sst>");
    const DatabasePtr db = Open(file, "Excel 12.0 Xml;");
    const QString lone(QChar::ReplacementCharacter);
    const QString names[] = {"a" + lone, lone + "b", QString::fromUtf8("\U0001F600")};
    int value = 0;
    // Each name must work as a bracketed column name in SQL and select that column's value, 1, 2
    // and 3 in turn.
    for (const QString& name : names) {
        SCOPED_TRACE(name.toStdString());
        EXPECT_EQ(Column(db->OpenRecordset("SELECT [" + name + "] FROM [S$]"), name), QStringList(QString::number(++value)));
    }
}

TEST_F(ExcelTest, WorkbooksPastTheLimitsAreRefusedNamingTheLimit) {
    // 200 sheets naming one part of 2 MB: each read counts towards what the workbook unpacks to.
    const QString file = Fixture("excel/sameparts.xlsx");
    const Failure failure = FailureOf([&] { Open(file, "Excel 12.0 Xml;"); });
    EXPECT_EQ(failure.Number, 3274);
    // The error names both the workbook and the size limit it passed.
    EXPECT_TRUE(failure.Text.contains("sameparts.xlsx") && failure.Text.contains("larger than 256 MB"))
        << failure.Text.toStdString();
}

TEST_F(ExcelTest, TheCommonTypeWordsOfEachFamilyOpenItsFiles) {
    // Each type word of the Excel family opens the .xls fixture.
    for (const char* connect : {"Excel 5.0;", "Excel 12.0 Xml;", "Excel 12.0 Macro;"})
        EXPECT_EQ(TableNames(Open(Fixture("excel/book.xls"), connect)), QStringList({"Contacts$", "Totals$"}))
            << connect;
    // Fixture names each copy after its path with "/" turned into "_", so the table in the home
    // folder is dbase_people, with its memo file beside it. The dBase type words open that folder
    // itself.
    Fixture("dbase/people.dbf");
    Fixture("dbase/people.dbt");
    for (const char* connect : {"dBASE III;", "dBASE IV;", "dBase 5.0;"})
        EXPECT_TRUE(TableNames(Open(home.path(), connect)).contains("dbase_people")) << connect;
}
