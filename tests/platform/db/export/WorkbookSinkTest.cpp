// The workbook writers of the export: each file read back through the engine's Excel format
// (the engine's own readers of .xls and .xlsx) and, where LibreOffice is installed,
// through LibreOffice; the limits of a sheet; names and write failures.
#include "platform/datetime/DateTime.h"
#include "platform/db/export/XlsSink.h"
#include "platform/db/export/XlsxSink.h"
#include "tests/platform/jet/isam/ExcelEngineFixture.h"
#include "tests/support/Printers.h"

#include <QDir>
#include <QFileInfo>
#include <QProcess>
#include <QStandardPaths>
#include <QUrl>
#include <cmath>
#include <limits>

using namespace plat;
using namespace plat::db;

namespace {

// One entry per workbook writer: the factory that makes its sink, the file extension, the engine
// connect string used to read the file back, how each reader shows a truth value, and the sheet
// limits that the limit test pushes against.
struct Format {
    const char* Name;
    // It is called with the file path and then the sheet name, and it may throw before any file
    // exists, as the sheet-name test expects.
    std::unique_ptr<TExportSink> (*Make)(const QString&, const QString&);
    const char* Extension;
    const char* Connect;
    const char* True;  // a truth value as the engine reads it back
    const char* False;
    const char* OfficeTrue;  // and as LibreOffice shows it: it gives an .xls one the Standard number format
    const char* OfficeFalse;
    // Both limits count the header row, so the limit test writes MaxRows - 1 data rows and expects
    // the next row to be refused.
    qint64 MaxRows;
    int MaxColumns;
};
const Format Formats[] = {
    {"Excel 8.0", NewXlsSink, "xls", "Excel 8.0;", "true", "false", "1", "0", 65536, 256},
    {"Excel 12.0", NewXlsxSink, "xlsx", "Excel 12.0;", "true", "false", "TRUE", "FALSE", 1048576, 16384},
};

// The 36-character phrase is repeated 300 times and cut to 10,000 characters, which mixes quotes,
// markup, an ampersand and a non-ASCII letter in one text longer than 255 characters.
const QString LongText = QStringLiteral("Zoë \"quoted\" <b>bold</b> & 'so on'; ").repeated(300).left(10000);

// One column of each export kind, in the same order as the values in each row of Rows.
const QList<TExportColumn> Columns = {
    {"Name", TExportKind::Text},         {"Count", TExportKind::Integer},   {"Amount", TExportKind::Double},
    {"Price", TExportKind::Currency},    {"Born", TExportKind::Date},       {"Seen", TExportKind::DateTime},
    {"Member", TExportKind::Boolean},    {"Notes", TExportKind::Memo},      {"Photo", TExportKind::Blob},
};

// Builds a local date-time; the time parts default to zero, so at(2000, 2, 29, 12) is noon.
QDateTime at(int y, int m, int d, int h = 0, int min = 0, int s = 0) { return {QDate(y, m, d), QTime(h, min, s)}; }

// Hostile text, every kind of value, Nulls in every column.
const QList<QVariantList> Rows = {
    {"=1+1", 42, 2.5, 19.99, QDate(1980, 5, 17), at(2021, 5, 6, 7, 8, 9), true,
     "He said \"hi\", it's <b>bold</b> & done", QByteArray("\x01\x02")},
    {"line one\r\nline two\nthree", qlonglong(-7), 1e-7, QVariant(), QVariant(), QVariant(), false, LongText, QVariant()},
    {"Zoë", QVariant(), QVariant(), 0, QDate(1900, 3, 1), at(1999, 12, 31, 23, 59, 59), QVariant(),
     "_x0041_ stays as written", QVariant()},
    {"00123", qlonglong(9007199254740992), 3.14159265358979, 1234.5678, QDate(2038, 1, 19), at(2000, 2, 29, 12),
     true, QVariant(), QVariant()},
    {" spaced ", QVariant(), QVariant(), QVariant(), QVariant(), QVariant(), QVariant(), QVariant(), QVariant()},
};

// A value read back, as the test compares it.
QString shown(const Variant& value) {
    // Null is checked first, so a Null of any kind prints as <null> before its type is looked at.
    if (VarIsNull(value))
        return QStringLiteral("<null>");
    switch (VarType(value)) {
        case VT_DATE:
            // Dates always show a time, so a Date column reads back as, for example, "1980-05-17
            // 00:00:00".
            return ToQDateTime(value.ToDateTime()).toString(QStringLiteral("yyyy-MM-dd hh:mm:ss"));
        case VT_BOOL:
            return value.ToBool() ? QStringLiteral("true") : QStringLiteral("false");
        case VT_BSTR:
            return value.ToString();
        default:
            // Integers, doubles and currency all land here as 15 significant digits: 1e-7 prints
            // as "1e-07", and 9007199254740992 prints as "9.00719925474099e+15".
            return QString::number(value.ToDouble(), 'g', 15);
    }
}

// home and Open come from the base fixture; every test here reads its files back through them.
class WorkbookSinkTest : public sheettest::SheetEngineTest {
protected:
    // Each format keeps one fixed name per test, so a later write to the same path replaces the
    // earlier file.
    QString Path(const Format& format, const QString& name = QStringLiteral("book")) const {
        return home.file(name + "." + format.Extension);
    }

    void Write(const Format& format, const QString& path, const QList<TExportColumn>& columns,
               const QList<QVariantList>& rows) {
        // Begin, then one Row per row, then Finish, in that order; the sink is released when Write
        // returns.
        const auto sink = format.Make(path, QStringLiteral("Data"));
        sink->Begin(columns);
        for (const QVariantList& row : rows)
            sink->Row(row);
        sink->Finish();
    }

    // The field names and the rows of the sheet "Data", as the engine reads them.
    QList<QStringList> ReadBack(const Format& format, const QString& path) {
        // "Data$" is the worksheet "Data" in the engine's Excel naming.
        const dao::DatabasePtr db = Open(path, format.Connect);
        const dao::RecordsetPtr set = db->OpenRecordset("Data$");
        const auto fields = set->RecordFields();
        // The list starts with one empty row that is filled with the field names, so the header is
        // index 0 and data starts at index 1.
        QList<QStringList> rows{{}};
        for (int i = 0; i < fields->Count(); ++i)
            rows[0] << fields->Item(i)->Name();
        for (; !set->Eof(); set->MoveNext()) {
            QStringList row;
            for (int i = 0; i < fields->Count(); ++i)
                row << shown(fields->Item(i)->Value());
            rows << row;
        }
        return rows;
    }
};

// Both formats write the same columns and rows and expect the same text back; only the truth
// values differ per format.
TEST_F(WorkbookSinkTest, EveryKindOfValueReadsBackThroughTheEngine) {
    for (const Format& format : Formats) {
        SCOPED_TRACE(format.Name);
        const QString path = Path(format);
        Write(format, path, Columns, Rows);
        // The Blob column reads back as Null even where a value was written, and "=1+1" and
        // "00123" stay text.
        const QList<QStringList> expected = {
            {"Name", "Count", "Amount", "Price", "Born", "Seen", "Member", "Notes", "Photo"},
            {"=1+1", "42", "2.5", "19.99", "1980-05-17 00:00:00", "2021-05-06 07:08:09", format.True,
             "He said \"hi\", it's <b>bold</b> & done", "<null>"},
            {"line one\r\nline two\nthree", "-7", "1e-07", "<null>", "<null>", "<null>", format.False, LongText,
             "<null>"},
            {"Zoë", "<null>", "<null>", "0", "1900-03-01 00:00:00", "1999-12-31 23:59:59", "<null>",
             "_x0041_ stays as written", "<null>"},
            {"00123", "9.00719925474099e+15", "3.14159265358979", "1234.5678", "2038-01-19 00:00:00",
             "2000-02-29 12:00:00", format.True, "<null>", "<null>"},
            {" spaced ", "<null>", "<null>", "<null>", "<null>", "<null>", "<null>", "<null>", "<null>"},
        };
        const QList<QStringList> actual = ReadBack(format, path);
        // The size is asserted before indexing so that a short read cannot index past the end.
        ASSERT_EQ(actual.size(), expected.size());
        for (qsizetype r = 0; r < expected.size(); ++r)
            EXPECT_EQ(actual[r], expected[r]) << "row " << r;
        // The text columns are read as text, never as the numbers or formulas they look like.
        const dao::DatabasePtr db = Open(path, format.Connect);
        // The field types confirm that texts which look like a formula or a number did not turn
        // the Name column into another type.
        EXPECT_EQ(db->DbTableDefs()->Item("Data$")->TableFields()->Item("Name")->Type(), dao::dbText);
        EXPECT_EQ(db->DbTableDefs()->Item("Data$")->TableFields()->Item("Born")->Type(), dao::dbDate);
    }
}

// Many texts of all lengths, some beyond U+00FF and some repeated, fill the shared-string table
// across many CONTINUE records, splitting texts between them; the longest still fit in two.
TEST_F(WorkbookSinkTest, SharedStringsSplitAcrossRecordsReadBack) {
    // Only the .xls writer is used, since the split into CONTINUE records belongs to that format.
    const Format& format = Formats[0];
    QList<QVariantList> rows;
    QStringList expected;
    for (int i = 0; i < 3000; ++i) {
        // i = 1 gives "1:b", one letter after the prefix; i = 3 gives "3:" followed by three
        // 0x263A characters; the lengths cycle up to 699.
        QString text = QStringLiteral("%1:").arg(i) + QString(i % 700, QChar(i % 3 ? 'a' + i % 26 : 0x263A));
        // The longest texts come every 500 rows: 8,000 wide characters at 250, 750, and so on, and
        // 16,000 narrow ones at 499, 999, and so on.
        if (i % 500 == 250)
            text = QString(8000, QChar(0x263A)) + QString::number(i);
        else if (i % 500 == 499)
            text = QString(16000, QChar(0xE9)) + QString::number(i);
        // Each text is written twice in a row, so repeated strings also pass through the table.
        rows << QVariantList{text} << QVariantList{text};
        expected << text << text;
    }
    const QString path = Path(format);
    Write(format, path, {{"Text", TExportKind::Memo}}, rows);
    const QList<QStringList> actual = ReadBack(format, path);
    // The extra row is the header.
    ASSERT_EQ(actual.size(), expected.size() + 1);
    for (qsizetype r = 0; r < expected.size(); ++r)
        ASSERT_EQ(actual[r + 1].first(), expected[r]) << "row " << r + 1;
}

TEST_F(WorkbookSinkTest, ValuesASheetCannotHoldStopTheExportNamingThem) {
    struct Case {
        const char* What;
        TExportKind Kind;
        QVariant Value;
        const char* Says;
    };
    // Each case names the text that the limit message must contain; the integer cases are given as
    // qlonglong so that they reach the Integer column unconverted.
    const Case cases[] = {
        {"text over 32,767 characters", TExportKind::Text, QString(32768, 'x'), "32,768 characters"},
        {"memo over 32,767 characters", TExportKind::Memo, QString(32768, QChar(0x263A)), "32,768 characters"},
        {"an integer a double cannot hold", TExportKind::Integer, qlonglong(9007199254740993), "9007199254740993"},
        {"the lowest integer", TExportKind::Integer, std::numeric_limits<qlonglong>::min(), "-9223372036854775808"},
        {"an infinite number", TExportKind::Double, qInf(), "not a number"},
        {"a date before 1900", TExportKind::Date, QDate(1899, 12, 31), "before 1900"},
    };
    for (const Format& format : Formats)
        for (const Case& c : cases) {
            SCOPED_TRACE(std::string(format.Name) + ": " + c.What);
            const QString path = Path(format);
            // The file from the previous case is removed, so the read-back can only see what this
            // sink wrote.
            QFile::remove(path);
            const auto sink = format.Make(path, QStringLiteral("Data"));
            sink->Begin({{"Name", TExportKind::Text}, {"Value", c.Kind}});
            // Two rows that fit come first, so the refused value is in row 3, which the message
            // must name.
            sink->Row({QStringLiteral("fits"), QVariant()});
            sink->Row({QStringLiteral("fits too"), QVariant()});
            try {
                sink->Row({QStringLiteral("never written"), c.Value});
                // Reached only when the third row is accepted.
                ADD_FAILURE() << "no limit raised";
            } catch (const EExportLimit& e) {
                EXPECT_TRUE(e.Message().contains("Row 3, field \"Value\"")) << e.Message().toStdString();
                EXPECT_TRUE(e.Message().contains(c.Says)) << e.Message().toStdString();
            }
            // Nothing of the refused row was written.
            sink->Finish();
            const QList<QStringList> rows = ReadBack(format, path);
            ASSERT_EQ(rows.size(), 3);
            EXPECT_EQ(rows[1].first(), "fits");
            EXPECT_EQ(rows[2].first(), "fits too");
        }
}

TEST_F(WorkbookSinkTest, TheRowAndColumnLimitsIncludeTheHeader) {
    for (const Format& format : Formats) {
        SCOPED_TRACE(format.Name);
        // One column past the limit, each named "F".
        QList<TExportColumn> columns(format.MaxColumns + 1, {"F", TExportKind::Integer});
        // The limit is printed with English grouping: "256" for .xls and "16,384" for .xlsx.
        const QString locale = QLocale(QLocale::English).toString(format.MaxColumns);
        try {
            // The limit must be raised by Begin itself; the sink is a temporary and is never
            // finished.
            format.Make(Path(format, "wide"), QStringLiteral("Data"))->Begin(columns);
            ADD_FAILURE() << "no limit raised";
        } catch (const EExportLimit& e) {
            EXPECT_TRUE(e.Message().contains("at most " + locale + " columns")) << e.Message().toStdString();
        }
        columns.removeLast();
        // Exactly MaxColumns columns must pass Begin without throwing.
        format.Make(Path(format, "wide"), QStringLiteral("Data"))->Begin(columns);

        const QString path = Path(format, "long");
        const auto sink = format.Make(path, QStringLiteral("Data"));
        sink->Begin({{"N", TExportKind::Integer}});
        // Rows 1 through MaxRows - 1 plus the header fill the sheet; for .xls that is 65,535 data
        // rows plus the header, 65,536 in all.
        for (qint64 row = 1; row < format.MaxRows; ++row)
            sink->Row({row});
        try {
            sink->Row({format.MaxRows});
            ADD_FAILURE() << "no limit raised";
        } catch (const EExportLimit& e) {
            const QString rows = QLocale(QLocale::English).toString(format.MaxRows);
            // The message begins with the refused row's number, for example "Row 65,536" for .xls.
            EXPECT_TRUE(e.Message().startsWith("Row " + rows)) << e.Message().toStdString();
            EXPECT_TRUE(e.Message().contains("at most " + rows + " rows")) << e.Message().toStdString();
        }
        sink->Finish();
        // Only the .xls file is read back and counted; the .xlsx file with over a million rows is
        // only written.
        if (format.MaxRows <= 65536) {
            const dao::DatabasePtr db = Open(path, format.Connect);
            // Max(N) must be the last accepted value, MaxRows - 1, so the refused row is absent.
            EXPECT_EQ(shown(db->OpenRecordset("SELECT Count(*) AS C, Max(N) AS M FROM [Data$]")->FieldByName("M")->Value()),
                      QString::number(format.MaxRows - 1));
        }
    }
}

TEST_F(WorkbookSinkTest, SheetNamesExcelRefusesAreRefusedBeforeAnythingIsWritten) {
    for (const Format& format : Formats)
        for (const QString& name : {QString(), QStringLiteral("a/b"), QStringLiteral("[x]"), QStringLiteral("what?"),
                                    QStringLiteral("'quoted'"), QString(32, 'n')}) {
            SCOPED_TRACE(std::string(format.Name) + ": " + name.toStdString());
            // The refusal comes from the factory, before Begin, and no file may exist afterwards.
            EXPECT_THROW(format.Make(Path(format), name), Exception);
            EXPECT_FALSE(QFile::exists(Path(format)));
        }
}

TEST_F(WorkbookSinkTest, AFileThatCannotBeWrittenRaisesAndLeavesNothing) {
    for (const Format& format : Formats) {
        SCOPED_TRACE(format.Name);
        // The "missing" directory does not exist; making the sink, Begin and Row still succeed,
        // and the failure appears only at Finish.
        const QString path = home.file(QStringLiteral("missing/book.") + format.Extension);
        const auto sink = format.Make(path, QStringLiteral("Data"));
        sink->Begin(Columns);
        sink->Row(Rows.first());
        try {
            sink->Finish();
            ADD_FAILURE() << "no failure raised";
        } catch (const EFileError& e) {
            EXPECT_TRUE(e.Message().contains(path)) << e.Message().toStdString();
        }
        // The writer must not create the missing directory while it fails.
        EXPECT_FALSE(QFileInfo::exists(home.file("missing")));
    }
}

// LibreOffice's CSV of a workbook: fields split, quotes undone.
QList<QStringList> parsedCsv(const QString& text) {
    QList<QStringList> rows;
    QStringList row;
    QString field;
    bool quoted = false;
    for (qsizetype i = 0; i < text.size(); ++i) {
        const QChar c = text[i];
        if (quoted) {
            // Inside quotes a doubled quote is one literal quote; ++i skips its second half.
            if (c == '"' && i + 1 < text.size() && text[i + 1] == '"')
                field += text[++i];
            else if (c == '"')
                quoted = false;
            else
                field += c;
        } else if (c == '"') {
            // A quote outside a quoted run opens one, even in the middle of a field.
            quoted = true;
        } else if (c == ',') {
            row << std::exchange(field, {});
        } else if (c == '\n') {
            // A newline outside quotes ends both the field and the row; inside quotes it stays in
            // the field, as in "line\none Zoë". A row is returned only once its newline is read.
            row << std::exchange(field, {});
            rows << std::exchange(row, {});
        } else if (c != '\r') {
            // Carriage returns are dropped outside quotes and kept inside them.
            field += c;
        }
    }
    return rows;
}

// LibreOffice opens both files with the same values, the longest text a cell holds included.
TEST_F(WorkbookSinkTest, LibreOfficeReadsTheSameValues) {
    const QString office = QStandardPaths::findExecutable(QStringLiteral("soffice"));
    // The test is skipped when soffice cannot be found on the search path.
    if (office.isEmpty())
        GTEST_SKIP() << "LibreOffice (soffice) is not installed; the workbooks are not opened in it";
    // The longest text has 32,767 characters, one fewer than the length the limit test refuses.
    const QString wide = QString(20000, QChar(0x263A)), longest = QString(32767, QChar(0xE9));
    const QList<QVariantList> rows = {
        {"=1+1", 42, 2.5, QDate(1980, 5, 17), at(2021, 5, 6, 7, 8, 9), true, wide},
        {"say \"hi\", <b>", QVariant(), -7, QVariant(), QVariant(), false, longest},
        {"line\none Zoë", 0, QVariant(), QDate(2000, 2, 29), at(1900, 3, 1, 12), QVariant(), QVariant()},
    };
    const QList<TExportColumn> columns = {{"Name", TExportKind::Text},  {"Count", TExportKind::Integer},
                                          {"Amount", TExportKind::Double}, {"Born", TExportKind::Date},
                                          {"Seen", TExportKind::DateTime}, {"Member", TExportKind::Boolean},
                                          {"Notes", TExportKind::Memo}};
    QStringList files;
    for (const Format& format : Formats) {
        // The names differ per format ("office-xls" and "office-xlsx"), so the two CSV files named
        // after them cannot overwrite each other.
        files << Path(format, QStringLiteral("office-") + format.Extension);
        Write(format, files.last(), columns, rows);
    }
    const QString out = home.file("csv");
    QProcess process;
    process.setProcessChannelMode(QProcess::MergedChannels);
    // A profile directory under home keeps the conversion away from the account's own LibreOffice
    // settings.
    process.start(office, QStringList{"-env:UserInstallation=" + QUrl::fromLocalFile(home.file("office")).toString(),
                                      "--headless", "--convert-to", "csv:Text - txt - csv (StarCalc):44,34,76,1",
                                      "--outdir", out} + files);
    // LibreOffice gets up to five minutes (300,000 ms) to convert both files.
    ASSERT_TRUE(process.waitForFinished(300000)) << "LibreOffice did not finish";
    // With the channels merged, LibreOffice's whole output is shown when it fails.
    ASSERT_EQ(process.exitCode(), 0) << process.readAll().toStdString();
    for (int f = 0; f < files.size(); ++f) {
        // files was built in the order of Formats, so index f pairs each CSV with its format.
        const Format& format = Formats[f];
        SCOPED_TRACE(format.Name);
        // LibreOffice shows Dates without a time, Nulls as empty fields, and truth values per
        // format.
        const QList<QStringList> expected = {
            {"Name", "Count", "Amount", "Born", "Seen", "Member", "Notes"},
            {"=1+1", "42", "2.5", "1980-05-17", "2021-05-06 07:08:09", format.OfficeTrue, wide},
            {"say \"hi\", <b>", "", "-7", "", "", format.OfficeFalse, longest},
            {"line\none Zoë", "0", "", "2000-02-29", "1900-03-01 12:00:00", "", ""},
        };
        // The CSV takes the workbook's base name, for example "office-xls.csv" in the csv
        // directory.
        QFile csv(out + "/" + QFileInfo(files[f]).completeBaseName() + ".csv");
        ASSERT_TRUE(csv.open(QIODevice::ReadOnly));
        EXPECT_EQ(parsedCsv(QString::fromUtf8(csv.readAll())), expected);
    }
}

}  // namespace
