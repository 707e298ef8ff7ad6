// The "Text" format on its own: layouts from the connect text and schema.ini, quoting, guessed
// types, damaged input, and the writer that appends and updates rows.
#include "platform/jet/engine/isam/TextSource.h"
#include "platform/jet/engine/isam/TextWriter.h"
#include "platform/registry/Registry.h"
#include "tests/platform/jet/isam/IsamTestSupport.h"
#include "tests/support/TempHome.h"
#include "tests/support/Printers.h"

#include <QDir>
#include <QFile>
#include <functional>
#include <gtest/gtest.h>

using namespace plat;
using namespace plat::jet;

namespace {

using isamtest::ErrorOf;
using isamtest::Show;

// Each test copies four fixture files into home's "text" folder, prices.txt alone into its
// "semicolon" subfolder, and opens sources directly, with no engine, through the one
// TEngineContext it keeps.
class TextTest : public ::testing::Test {
protected:
    void SetUp() override {
        folder = home.file("text");
        // QFile::copy does not create folders, so the subfolder for prices.txt is made first.
        QDir().mkpath(folder + "/semicolon");
        for (const QString name : {"contacts.csv", "orders.csv", "schema.ini", "semicolon/prices.txt"})
            QFile::copy(BRINDLE_FIXTURES "/isam/text/" + name, folder + "/" + name);
    }

    // "Name:Type:Size" of each column.
    QStringList Columns(const QString& table, const QString& connect = "Text;", const QString& in = {}) {
        QStringList columns;
        // A new source is opened on each call, so a Write or WriteValues made between calls is
        // what the next call reads; an empty in means the fixture folder. The type is printed as
        // its number, the dao type constant that the numbers test compares with dbLong and the
        // like.
        for (const TFieldDesc& c : OpenTextSource(context, TConnect::Parse(connect), in.isEmpty() ? folder : in)
                                       ->OpenTable(table)
                                       ->Columns())
            columns << QStringLiteral("%1:%2:%3").arg(c.Name).arg(c.Type).arg(c.Size);
        return columns;
    }

    // Each row as its values joined by "|".
    QStringList Rows(const QString& table, const QString& connect = "Text;", const QString& in = {}) {
        // Next fills the one reused row and returns false at the end; Line renders Null as
        // "<null>" and doubles with at most 15 significant digits.
        const auto rows = OpenTextSource(context, TConnect::Parse(connect), in.isEmpty() ? folder : in)->OpenTable(table);
        QStringList lines;
        for (TRow row; rows->Next(row);)
            lines << isamtest::Line(row);
        return lines;
    }

    // Empty both for an empty file and for one that cannot be read.
    QByteArray Bytes(const QString& file) const { return isamtest::FileBytes(folder + "/" + file); }

    // A folder "settings" holding values.csv and a schema.ini of its section (ColNameHeader=True
    // and schema); returns the folder.
    QString WriteValues(const QByteArray& schema, const QByteArray& text) const {
        // Each call overwrites both files, so cases run in a loop never see an earlier case's
        // section or text; a schema that is not empty must end in its own line break.
        QDir(folder).mkpath("settings");
        const QString in = folder + "/settings";
        QFile ini(in + "/schema.ini");
        // EXPECT_TRUE rather than ASSERT_TRUE here because gtest's fatal asserts need a function
        // returning void, and this one returns the folder.
        EXPECT_TRUE(ini.open(QIODevice::WriteOnly));
        ini.write("[values.csv]\nColNameHeader=True\n" + schema);
        ini.close();
        QFile values(in + "/values.csv");
        EXPECT_TRUE(values.open(QIODevice::WriteOnly));
        values.write(text);
        return in;
    }

    void Write(const QString& file, const QByteArray& bytes) const {
        QFile f(folder + "/" + file);
        // A failing ASSERT returns only from Write; the test goes on with the file unwritten.
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(bytes);
    }

    testsupport::TempHome home;
    QString folder;
    TEngineContext context;
};

}  // namespace

TEST_F(TextTest, SchemaIniGivesNamesTypesAndCodePageOverTheConnectText) {
    // Only the two csv files become tables: schema.ini is not listed, and prices.txt lies in a
    // subfolder.
    EXPECT_EQ(OpenTextSource(context, TConnect::Parse("Text;"), folder)->TableNames(),
              QStringList({"contacts#csv", "orders#csv"}));
    // The connect text's header, format and character set give way to the file's schema.ini section.
    const QString connect = "Text;HDR=NO;FMT=TabDelimited;CharacterSet=OEM";
    // Every setting in the connect text is overridden, so the columns and rows match what the
    // file's schema.ini section declares.
    EXPECT_EQ(Columns("contacts#csv", connect),
              QStringList({"ID:4:4", "Full Name:10:40", "Notes:12:0", "Joined:8:8", "Active:1:1", "Balance:5:8"}));
    // Truth values come back as -1 and 0, and a quoted field keeps its embedded line break and
    // doubled quotes unquoted.
    EXPECT_EQ(Rows("contacts#csv", connect),
              QStringList({"1|Müller, Hans|Said \"hello\"\r\nand left|2020-03-15 00:00:00|-1|12.5",
                           "2|Ødegård|<null>|1999-12-31 14:30:00|0|<null>",
                           // Values that do not read as their declared type are Null.
                           "3|  padded  |plain|<null>|<null>|<null>"}));
}

TEST_F(TextTest, TypesAreGuessedFromAllRows) {
    // The file's own name, with its dot, opens the same table as "orders#csv". Big is a Double
    // because one value, 3000000000, is beyond what a Long holds (2147483647), and Remarks is a
    // Memo of size 0 because one row holds 300 characters.
    EXPECT_EQ(Columns("orders.csv"), QStringList({"OrderID:4:4", "Amount:7:8", "Placed:8:8", "Customer:10:255",
                                                  "Code:10:255", "Big:7:8", "Remarks:12:0", "Empty:10:255"}));
    // Blank lines and lines of empty fields are skipped; missing trailing fields are Null.
    EXPECT_EQ(Rows("orders#csv"),
              QStringList({"1|10|2020-03-15 00:00:00|Smith, J|007|3000000000|short|<null>",
                           "2|2.5|1999-12-31 00:00:00|Café Zoë|A12|1|" + QString(300, 'r') + "|<null>",
                           "3|-4|2001-02-03 00:00:00|<null>|9|2|<null>|<null>"}));
}

TEST_F(TextTest, NumbersReadAsQtReadsThemWhateverTheirShape) {
    using namespace dao;
    // Each case becomes its own column C1, C2 and so on in a single row, so each column's guessed
    // type rests on that one field alone.
    struct Case {
        QString Field;  // as written in the file
        int16_t Type;   // of a column holding only it
        QString Value;
    };
    const Case cases[] = {
        {"12", dbLong, "12"},
        {"-0.50", dbDouble, "-0.5"},
        {"007", dbLong, "7"},
        {"+5", dbLong, "5"},
        {"5.", dbDouble, "5"},
        {".5", dbDouble, "0.5"},
        {"-.5", dbDouble, "-0.5"},
        {"1e3", dbDouble, "1000"},
        {"\"  7.25 \"", dbDouble, "7.25"},
        {QString::fromUtf8("\u22123.5"), dbDouble, "-3.5"},
        {"0.1000000000000000055511151231257827", dbDouble, "0.1"},
        {"123456789012345678901234567890123456789012345678901234567890", dbDouble, "1.23456789012346e+59"},
        {"3000000000", dbDouble, "3000000000"},
        {"\"1,5\"", dbText, "1,5"},
        {"1e400", dbText, "1e400"},
        {"nan", dbText, "nan"},
        {"-", dbText, "-"},
        {"12abc", dbText, "12abc"},
        {"3/5/2001", dbDate, "2001-03-05 00:00:00"},
    };
    QStringList header, fields, types, values;
    for (const Case& c : cases) {
        // header.size() is read before the name is added, so names count from 1.
        header << QStringLiteral("C%1").arg(header.size() + 1);
        fields << c.Field;
        types << QStringLiteral("%1:%2").arg(header.last()).arg(c.Type);
        values << c.Value;
    }
    Write("numbers.csv", (header.join(',') + "\r\n" + fields.join(',') + "\r\n").toUtf8());
    // The size part is dropped, so only name and type are compared with the cases.
    QStringList columns = Columns("numbers#csv", "Text;CharacterSet=UTF-8");
    for (QString& column : columns)
        column = column.section(':', 0, 1);
    EXPECT_EQ(columns, types);
    // The single data row must read as every case's value in column order.
    EXPECT_EQ(Rows("numbers#csv", "Text;CharacterSet=UTF-8"), QStringList{values.join('|')});
}

TEST_F(TextTest, ConnectTextChoosesDelimiterHeaderAndCharacterSet) {
    // The semicolon folder holds only prices.txt and no schema.ini, so the connect text alone
    // decides the layout there.
    const QString semicolon = folder + "/semicolon";
    struct Case {
        QString Connect;
        QStringList Columns;
        QStringList Rows;
    };
    // With the delimiter given, three columns; with HDR=NO the names become F1 to F3 and the
    // header line is read as a row, and OEM reads the same byte as another character; with the
    // default comma the whole line is one column and its quotes stay as written.
    const Case cases[] = {
        {"Text;FMT=Delimited(;)",
         {"Item:10:255", "Price:7:8", "Note:10:255"},
         {"Widget|4.75|semi;colon inside", "Gadget|10|€ sign"}},
        {"Text;FMT=Delimited(;);HDR=NO;CharacterSet=OEM",
         {"F1:10:255", "F2:10:255", "F3:10:255"},
         {"Item|Price|Note", "Widget|4.75|semi;colon inside", "Gadget|10|Ç sign"}},
        {"Text;", {"Item;Price;Note:10:255"}, {"Widget;4.75;\"semi;colon inside\"", "Gadget;10;€ sign"}},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(Columns("prices#txt", c.Connect, semicolon), c.Columns) << c.Connect.toStdString();
        EXPECT_EQ(Rows("prices#txt", c.Connect, semicolon), c.Rows) << c.Connect.toStdString();
    }
}

TEST_F(TextTest, ByteOrderMarksTellTheEncodingAndTwoDigitYearsFollowTheSystemsWindow) {
    const QString text = QStringLiteral("Name,When\r\nZoë,1/2/30\r\nÅsa 漢,12/31/29\r\n");
    // UTF-16 is built by hand, each QChar as its low and high byte in the order of its byte-order
    // mark; every character here is a single QChar, so no surrogate pairs arise.
    QByteArray little("\xFF\xFE"), big("\xFE\xFF");
    for (const QChar c : text) {
        little.append(char(c.unicode() & 0xFF)).append(char(c.unicode() >> 8));
        big.append(char(c.unicode() >> 8)).append(char(c.unicode() & 0xFF));
    }
    struct Case {
        const char* What;
        QByteArray Bytes;
    };
    const Case cases[] = {
        {"UTF-16", little}, {"UTF-16 big-endian", big}, {"UTF-8", "\xEF\xBB\xBF" + text.toUtf8()}};
    for (const Case& c : cases) {
        // Each case rewrites the same file; CharacterSet=ANSI is asked for, yet the byte-order
        // mark must decide the encoding.
        Write("marked.txt", c.Bytes);
        // The system's window is 1930 to 2029 unless its settings say otherwise.
        EXPECT_EQ(Rows("marked#txt", "Text;CharacterSet=ANSI"),
                  QStringList({"Zoë|1930-01-02 00:00:00", "Åsa 漢|2029-12-31 00:00:00"}))
            << c.What;
    }
    // Setting TwoDigitYearMax to 2049 moves the window to 1950 through 2049, so "30" now reads as
    // 2030 while "29" stays 2029; the file read is the UTF-8 one left by the loop's last case.
    TRegistry reg(HKEY_CURRENT_USER);
    ASSERT_TRUE(reg.OpenKey("\\Control Panel\\International\\Calendars\\TwoDigitYearMax", true));
    reg.WriteString("1", "2049");
    EXPECT_EQ(Rows("marked#txt"), QStringList({"Zoë|2030-01-02 00:00:00", "Åsa 漢|2029-12-31 00:00:00"}));
}

TEST_F(TextTest, SchemaIniValueSettingsReadNumbersDatesAndCurrencyAsTheFileWritesThem) {
    struct Case {
        const char* What;
        QByteArray Schema;  // the file's section, without its name
        QByteArray Text;
        QStringList Columns;
        QStringList Rows;
    };
    const Case cases[] = {
        {"a German export",
         "Format=Delimited(;)\nDecimalSymbol=,\nDateTimeFormat=dd.mm.yyyy\nCurrencySymbol=\x80\n"  // € in schema.ini's code page
         "CurrencyDecimalSymbol=,\nCurrencyThousandSymbol=.\n",
         "Name;Betrag;Datum;Preis\nA;1,5;03.02.2020;1.234,50 €\nB;-2,25;31.12.1999;-3,00 €\n",
         {"Name:10:255", "Betrag:7:8", "Datum:8:8", "Preis:5:8"},
         {"A|1.5|2020-02-03 00:00:00|1234.5", "B|-2.25|1999-12-31 00:00:00|-3"}},
        {"a declared Currency column in the user's format",
         "Col1=Amount Currency\nCol2=Note Text\n",
         "Amount,Note\n\"$55,016.77\",x\n($3.50),y\n12,z\nabc,w\n",
         {"Amount:5:8", "Note:10:255"},
         {"55016.77|x", "-3.5|y", "12|z", "<null>|w"}},
        {"no settings: currency and truth values guessed",
         "",
         "Amount,Active,Plain\n\"$1,200.00\",TRUE,1\n-$3.50,false,2\n",
         {"Amount:5:8", "Active:1:1", "Plain:4:4"},
         {"1200|-1|1", "-3.5|0|2"}},
        {"amounts with the symbol after them and the sign in each of its places",
         "CurrencySymbol=EUR\nCurrencyPosFormat=3\nCurrencyNegFormat=8\n",
         "Amount\n1.5 EUR\n-2 EUR\n3EUR-\n(4 EUR)\n5- EUR\n",
         {"Amount:5:8"},
         {"1.5", "-2", "-3", "-4", "-5"}},
        {"amounts not in the user's currency format are Null, never another number",
         "Format=Delimited(;)\nCurrencySymbol=\x80\nCol1=Preis Currency\n",
         "Preis\n55.016,77 \xe2\x82\xac\n1.234.567,89 \xe2\x82\xac\n$1.234,56\n1,234.5 \xe2\x82\xac\n12,34 \xe2\x82\xac\n"
         ",5 \xe2\x82\xac\n1,2345,678 \xe2\x82\xac\n",
         {"Preis:5:8"},
         {"<null>", "<null>", "<null>", "1234.5", "<null>", "<null>", "<null>"}},
        {"German amounts with their thousands grouped",
         "Format=Delimited(;)\nCurrencySymbol=\x80\nCurrencyDecimalSymbol=,\nCurrencyThousandSymbol=.\nCol1=Preis Currency\n",
         "Preis\n55.016,77 \xe2\x82\xac\n1.234.567,89 \xe2\x82\xac\n-1,5 \xe2\x82\xac\n1.23,4 \xe2\x82\xac\n12.345.6 \xe2\x82\xac\n"
         "1,234.56 \xe2\x82\xac\n1234,5\n",
         {"Preis:5:8"},
         {"55016.77", "1234567.89", "-1.5", "<null>", "<null>", "<null>", "1234.5"}},
        {"a column of German amounts read with the user's format is no Currency column",
         "Format=Delimited(;)\nCurrencySymbol=\x80\n",
         "Preis\n55.016,77 \xe2\x82\xac\n3,00 \xe2\x82\xac\n",
         {"Preis:10:255"},
         {"55.016,77 \xe2\x82\xac", "3,00 \xe2\x82\xac"}},
        {"fractions of a second, declared and guessed",
         "Col1=At DateTime\n",
         "At,When\n2020-08-17 00:00:00.5,2020-08-17 10:11:12.25\n2020-08-17 13:14:15,2020-08-17\n",
         {"At:8:8", "When:8:8"},
         {"2020-08-17 00:00:01|2020-08-17 10:11:12", "2020-08-17 13:14:15|2020-08-17 00:00:00"}},
        {"a date and time format",
         "DateTimeFormat=dd.mm.yyyy hh:nn:ss\nCol1=At DateTime\n",
         "At\n03.02.2020 14:05:09\n31.12.1999\n",
         {"At:8:8"},
         {"2020-02-03 14:05:09", "1999-12-31 00:00:00"}},
        {"types guessed from the first rows only",
         "MaxScanRows=2\n",
         "Number,Text\n1,a\n2,b\nthree,c\n",
         {"Number:4:4", "Text:10:255"},
         {"1|a", "2|b", "<null>|c"}},
        {"another text delimiter",
         "TextDelimiter='\n",
         "Name,Said\n'Smith, J','it''s \"here\"'\n",
         {"Name:10:255", "Said:10:255"},
         {"Smith, J|it's \"here\""}},
        {"no text delimiter",
         "TextDelimiter=none\n",
         "Name,Said\n\"Smith\",\"x\n",
         {"Name:10:255", "Said:10:255"},
         {"\"Smith\"|\"x"}},
        {"fixed-length columns",
         "Format=FixedLength\nCol1=ID Long Width 3\nCol2=Name Text Width 8\nCol3=Amount Currency Width 10\n",
         "ID Name    Amount\n  1Zoë,Ann    $12.50\n 22Bob     ($3.00)   \n\n333\n",
         {"ID:4:4", "Name:10:8", "Amount:5:8"},
         {"1|Zoë,Ann|12.5", "22|Bob|-3", "333|<null>|<null>"}},
    };
    // Every case rewrites the same settings folder through WriteValues, with ColNameHeader=True
    // ahead of its schema.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.What);
        // In the German case, "1.234,50 €" with "." grouping thousands and "," as the decimal
        // reads as 1234.5. In the fractions case, .5 of a second rounds 00:00:00 up to 00:00:01
        // while .25 leaves 10:11:12. In the fixed-length case, widths 3, 8 and 10 cut "  1Zoë,Ann
        // $12.50" into 1, "Zoë,Ann" and 12.5, so the comma is no delimiter there.
        const QString in = WriteValues(c.Schema, c.Text);
        EXPECT_EQ(Columns("values#csv", "Text;CharacterSet=65001", in), c.Columns);
        EXPECT_EQ(Rows("values#csv", "Text;CharacterSet=65001", in), c.Rows);
    }
}

TEST_F(TextTest, FilesWithoutFieldsAndOddHeadersGiveUsableFieldNames) {
    // Little-endian UTF-16 after its byte-order mark; QChar by QChar, so a lone surrogate passes
    // through as written.
    const auto utf16 = [](const QString& text) {
        QByteArray out("\xFF\xFE");
        for (QChar c : text)
            out += char(c.unicode() & 0xFF), out += char(c.unicode() >> 8);
        return out;
    };
    const QString longName = QString(63, 'x') + "  tail";  // cut at 64 characters, it ends in blanks
    const struct {
        const char* What;
        QByteArray Bytes;
        QStringList Columns;
        QStringList Rows;
    } cases[] = {
        {"an empty file", "", {"F1:10:255"}, {}},
        {"only line ends", "\r\n\r\n", {"F1:10:255"}, {}},
        {"only delimiters", ",,,\r\n,,\r\n", {"F1:10:255"}, {}},
        {"a lone high surrogate", utf16(QString("a") + QChar(0xD800) + ",b\r\n1,2\r\n"),
         {QString("a") + QChar(QChar::ReplacementCharacter) + ":4:4", "b:4:4"}, {"1|2"}},
        {"a lone low surrogate", utf16(QString(QChar(0xDC00)) + ",b\r\n1,2\r\n"),
         {QString(QChar(QChar::ReplacementCharacter)) + ":4:4", "b:4:4"}, {"1|2"}},
        {"a pair cut at 64 characters", utf16(QString(63, 'y') + QString::fromUtf8("\U0001F600") + "\r\n1\r\n"),
         {QString(63, 'y') + ":4:4"}, {"1"}},
        {"blanks where the cut falls", (longName + ",b\r\n1,2\r\n").toUtf8(), {QString(63, 'x') + ":4:4", "b:4:4"}, {"1|2"}},
    };
    // The pair case has 63 'y' and a surrogate pair, 65 QChars; a cut at 64 would split the pair,
    // so the pair is dropped and 63 remain. The blanks case cuts 63 'x' and "  tail" to 63 'x' and
    // one blank, and the blank is trimmed.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.What);
        Write("odd.csv", c.Bytes);
        EXPECT_EQ(Columns("odd#csv", "Text;CharacterSet=65001"), c.Columns);
        EXPECT_EQ(Rows("odd#csv", "Text;CharacterSet=65001"), c.Rows);
    }
}

TEST_F(TextTest, RowsAreWrittenInTheSchemaIniSettingsAndReadBackAsTheyWere) {
    struct Case {
        const char* What;
        QByteArray Schema;  // the file's section, without its name
        QByteArray Header;
        TRow Row;
        QByteArray Line;  // as appended
    };
    const Case cases[] = {
        {"the user's settings, numbers as they are",
         "Col1=Amount Currency\nCol2=Ratio Double\n",
         "Amount,Ratio\n",
         {1234.5678, 3.14159},
         "\"$1,234.5678\",3.14159"},
        {"negative amounts and whole numbers",
         "Col1=Amount Currency\nCol2=Ratio Double\n",
         "Amount,Ratio\n",
         {-3.0, 2.0},
         "($3.00),2"},
        {"a German layout",
         "Format=Delimited(;)\nDecimalSymbol=,\nNumberDigits=3\nNumberLeadingZeros=False\nCurrencySymbol=EUR\n"
         "CurrencyPosFormat=3\nCurrencyNegFormat=8\nCurrencyDigits=2\nCurrencyThousandSymbol=.\n"
         "CurrencyDecimalSymbol=,\nCol1=Amount Currency\nCol2=Ratio Double\nCol3=Half Double\n",
         "Amount;Ratio;Half\n",
         {-1234.5, 0.5, -0.25},
         "-1.234,50 EUR;,500;-,250"},
        {"a decimal symbol that is the delimiter",
         "DecimalSymbol=,\nCol1=Ratio Double\n",
         "Ratio\n",
         {1.5},
         "\"1,5\""},
        {"a date and time format",
         "DateTimeFormat=dd.mm.yyyy hh:nn:ss\nCol1=At DateTime\n",
         "At\n",
         {QString("2020-02-03 14:05:09")},
         "03.02.2020 14:05:09"},
        {"a date and time format of twelve hours",
         "DateTimeFormat=mm/dd/yy h:nn AM/PM\nCol1=At DateTime\n",
         "At\n",
         {QString("2020-02-03 14:05:00")},
         "02/03/20 2:05 PM"},
        {"another text delimiter",
         "TextDelimiter='\nCol1=Name Text\nCol2=Count Long\n",
         "Name,Count\n",
         {QString("it's"), int64_t(3)},
         "'it''s',3"},
        {"no text delimiter",
         "TextDelimiter=none\nCol1=Name Text\nCol2=Count Long\n",
         "Name,Count\n",
         {QString("plain \"text\""), int64_t(3)},
         "plain \"text\",3"},
        {"fixed-length columns",
         "Format=FixedLength\nCol1=ID Long Width 3\nCol2=Name Text Width 6\nCol3=Amount Currency Width 9\n",
         "ID Name  Amount   \n",
         {int64_t(7), QString("Zoë"), 12.5},
         "7  Zoë   $12.50   "},
        {"fixed-length columns and Null",
         "Format=FixedLength\nCol1=ID Long Width 3\nCol2=Name Text Width 6\nCol3=Amount Currency Width 9\n",
         "ID Name  Amount   \n",
         {int64_t(8), TStored(), TStored()},
         "8" + QByteArray(17, ' ')},
    };
    // Each case starts from a file holding only its header, appends one row and expects the line
    // to end as the header's does. In the German case, -1234.5 becomes "-1.234,50 EUR", and 0.5
    // becomes ",500" with three digits and no leading zero. In the fixed-length case, widths 3, 6
    // and 9 make 18 characters, "Zoë" counting as three, so Null fields turn into blanks.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.What);
        const QString in = WriteValues(c.Schema, c.Header);
        // A temporary writer appends the one row; the file is then read back with a new source, so
        // the round trip goes through the file.
        TTextWriter(context, in, "values.csv", TConnect::Parse("Text;CharacterSet=65001")).Append({c.Row});
        EXPECT_EQ(isamtest::FileBytes(in + "/values.csv"), c.Header + c.Line + "\n");
        // The row must read back exactly as it was given, Nulls included.
        EXPECT_EQ(Rows("values#csv", "Text;CharacterSet=65001", in), QStringList{isamtest::Line(c.Row)});
    }

    // What a layout cannot hold is refused, the file left as it was.
    const struct {
        const char* What;
        QByteArray Schema;
        TRow Row;
        int32_t Number;
    } refused[] = {
        {"too wide for its column", "Format=FixedLength\nCol1=Name Text Width 3\n", {QString("Anna")}, 3163},
        {"a line break in a fixed-length column", "Format=FixedLength\nCol1=Name Text Width 9\n", {QString("a\nb")}, 3421},
        {"the delimiter without text delimiter", "TextDelimiter=none\nCol1=Name Text\n", {QString("a,b")}, 3421},
    };
    // Each refusal is expected before any byte is written: "Anna" is four characters for a width
    // of 3, and a line break or a bare delimiter cannot be told apart from the layout.
    for (const auto& c : refused) {
        SCOPED_TRACE(c.What);
        const QString in = WriteValues(c.Schema, "Name\n");
        // The writer is made inside the lambda, so an error raised when it is constructed would
        // count as well.
        EXPECT_EQ(ErrorOf([&] { TTextWriter(context, in, "values.csv", TConnect::Parse("Text;")).Append({c.Row}); }),
                  c.Number);
        EXPECT_EQ(isamtest::FileBytes(in + "/values.csv"), "Name\n");
    }
}

TEST_F(TextTest, MissingThingsAndBadLayoutsRaise) {
    // A missing folder fails at OpenTextSource; a missing file and schema.ini itself, which is no
    // table, both give 3011.
    EXPECT_EQ(ErrorOf([&] { OpenTextSource(context, TConnect::Parse("Text;"), folder + "/nowhere"); }), 3044);
    EXPECT_EQ(ErrorOf([&] { Columns("missing#csv"); }), 3011);
    EXPECT_EQ(ErrorOf([&] { Columns("schema#ini"); }), 3011);

    // One "A" and 300 commas make a header of 301 fields, which must be refused with 3274 rather
    // than read.
    Write("wide.csv", "A" + QByteArray(300, ',') + "\r\n");
    EXPECT_EQ(ErrorOf([&] { Columns("wide#csv"); }), 3274);
    for (const QString connect : {"Text;FMT=FixedLength", "Text;FMT=Delimited(\")", "Text;CharacterSet=Klingon",
                                   "Text;HDR=perhaps"})
        EXPECT_EQ(ErrorOf([&] { Columns("orders#csv", connect); }), 3274) << connect.toStdString();
    // Each entry replaces schema.ini with a single orders.csv section: a two-character delimiter,
    // a misspelled type, a Col0, an unclosed quote, a huge width, and a Col3 with no Col2. Every
    // one must be refused with 3274.
    for (const QByteArray& entry : {QByteArray("Format=Delimited(;;)"), QByteArray("Col1=ID Lnog"),
                                    QByteArray("Col0=ID Long"), QByteArray("Col2=\"Unclosed Text"),
                                    QByteArray("Format=FixedLength\r\nCol1=ID Long Width 2000000000"),
                                    QByteArray("Format=FixedLength\r\nCol1=ID Long Width 3\r\nCol3=Name Text Width 3")}) {
        Write("schema.ini", "[orders.csv]\r\n" + entry + "\r\n");
        EXPECT_EQ(ErrorOf([&] { Columns("orders#csv"); }), 3274) << entry.toStdString();
    }
}

TEST_F(TextTest, HostileContentReadsWithoutHarm) {
    // An unclosed quote runs to the end of the file.
    Write("open.csv", "A,B\r\n1,\"never closed\r\n2,3\r\n");
    // The unclosed quote swallows the line break and the "2,3" line, so only one row is read.
    EXPECT_EQ(Rows("open#csv"), QStringList{"1|never closed\r\n2,3\r\n"});
    // A huge field, control characters and NUL bytes are text like any other.
    Write("huge.csv", "Big,Odd\r\n" + QByteArray(2'000'000, 'x') + ",a\x01" + QByteArray(1, '\0') + "b\r\n");
    const QStringList rows = Rows("huge#csv");
    ASSERT_EQ(rows.size(), 1);
    // 2000000 characters of 'x', the "|" from Line and the four characters 'a', \x01, NUL and 'b'
    // make 2000005.
    EXPECT_EQ(rows[0].size(), 2'000'000 + 5);
    EXPECT_EQ(Columns("huge#csv"), QStringList({"Big:12:0", "Odd:10:255"}));
    // Names the engine would refuse are made valid; empty and repeated ones numbered.
    Write("names.csv", "a.b,,[x]!,a#b\r\n1,2,3,4\r\n");
    // The dot in "a.b" becomes '#', and '[', ']' and '!' each become '_'. The empty name and the
    // second "a#b" are named by their positions, F2 and F4.
    EXPECT_EQ(Columns("names#csv"), QStringList({"a#b:4:4", "F2:4:4", "_x__:4:4", "F4:4:4"}));
}

TEST_F(TextTest, AppendKeepsHeaderDelimiterCodePageAndEveryOtherByte) {
    const QString connect = "Text;FMT=Delimited(;)";
    const QByteArray before = Bytes("semicolon/prices.txt");
    // The writer opens the table by its file name with the dot; the file's existing bytes must
    // stay a prefix of the result.
    TTextWriter writer(context, folder + "/semicolon", "prices.txt", TConnect::Parse(connect));
    // The second row has two values for three columns, so its last field is written empty and
    // reads back as Null; text is quoted with its quotes doubled and written in the file's own
    // code page, and 3e9 is written as a whole number.
    writer.Append({{QString("Gizmo;X"), 1.5, QString("Zoë \"€\"")}, {QString("Plain"), 3e9}});
    EXPECT_EQ(Bytes("semicolon/prices.txt"),
              before + "\"Gizmo;X\";1.5;\"Zo\xEB \"\"\x80\"\"\"\r\n\"Plain\";3000000000;\r\n");
    // mid(2) skips the two rows already in the fixture file.
    EXPECT_EQ(Rows("prices#txt", connect, folder + "/semicolon").mid(2),
              QStringList({"Gizmo;X|1.5|Zoë \"€\"", "Plain|3000000000|<null>"}));

    // A file without a final line break gets one before the new rows.
    Write("tail.csv", "A,B\n1,x");
    // "1,x" has no line break, so one is added before the new row, using the "\n" the file already
    // uses.
    TTextWriter(context, folder, "tail#csv", TConnect::Parse("Text;")).Append({{int64_t(2), QString("y")}});
    EXPECT_EQ(Bytes("tail.csv"), "A,B\n1,x\n2,\"y\"\n");
}

TEST_F(TextTest, UpdateReplacesOneRowAndLeavesTheRestAsItWas) {
    TTextWriter writer(context, folder, "contacts#csv", TConnect::Parse("Text;"));
    const TRow changed = {int64_t(7), QString("Neu"), QString("two\nlines"), QString("2021-01-02 00:00:00"),
                          int64_t(0), 3.25};
    // Index 0 is the first data row, after the header; the bytes show how the writer renders each
    // type: False for 0, 1/2/2021 for the date and $3.25 for the Balance amount.
    writer.Update(0, changed);
    EXPECT_EQ(Rows("contacts#csv"),
              QStringList({"7|Neu|two\nlines|2021-01-02 00:00:00|0|3.25",
                           "2|Ødegård|<null>|1999-12-31 14:30:00|0|<null>",
                           "3|  padded  |plain|<null>|<null>|<null>"}));
    EXPECT_TRUE(Bytes("contacts.csv")
                    .startsWith("ID,Name,Notes,Joined,Active,Balance\r\n7,\"Neu\",\"two\nlines\",1/2/2021,False,"
                                "$3.25\r\n2,\xC3\x98"));

    // Failures leave the file as it was.
    const QByteArray before = Bytes("contacts.csv");
    // Index 3 is past the file's three rows, so 3021; a row one value longer than the columns
    // gives 3001. The Append of two rows fails on the second and must not write the first, since
    // the file is compared with its earlier bytes afterwards.
    EXPECT_EQ(ErrorOf([&] { writer.Update(3, changed); }), 3021);
    EXPECT_EQ(ErrorOf([&] { writer.Update(1, changed + TRow{QString("extra")}); }), 3001);
    EXPECT_EQ(ErrorOf([&] { writer.Append({changed, {int64_t(8), QByteArray("\x01")}}); }), 3421);
    EXPECT_EQ(Bytes("contacts.csv"), before);

    // A byte-order mark stays.
    Write("marked.csv", "\xEF\xBB\xBFName\r\nAnna\r\n");
    // Replacing the only row must keep the UTF-8 byte-order mark and the header as they were.
    TTextWriter(context, folder, "marked.csv", TConnect::Parse("Text;")).Update(0, {QString("Åsa")});
    EXPECT_EQ(Bytes("marked.csv"), "\xEF\xBB\xBFName\r\n\"\xC3\x85sa\"\r\n");
}
