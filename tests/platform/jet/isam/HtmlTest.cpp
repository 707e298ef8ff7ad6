// HTML files through the engine: each table a table, named by its caption or its place, spans
// expanded, header rows, types guessed from the cell texts, and damaged or hostile files.
#include "tests/platform/jet/isam/ExcelEngineFixture.h"
#include "tests/support/Printers.h"

using namespace plat;
using namespace dao;
using namespace sheettest;

namespace {

// Adds two helpers to the shared sheet fixture: one lists a table's fields in their stored order,
// the other reads one record of a query as text.
class HtmlTest : public SheetEngineTest {
protected:
    QStringList FieldNames(const DatabasePtr& db, const QString& table) {
        QStringList names;
        // Reads the TableDef's field list rather than a recordset's, so it shows the names and
        // order the engine assigned when it read the file.
        const auto fields = db->DbTableDefs()->Item(table)->TableFields();
        for (int i = 0; i < fields->Count(); ++i)
            names << fields->Item(i)->Name();
        return names;
    }

    // Takes SQL or a bare table name (Table3 below) and reads only the record the recordset opens
    // on, with no check for an empty result.
    QStringList Row(const DatabasePtr& db, const QString& sql) {
        const RecordsetPtr rs = db->OpenRecordset(sql);
        QStringList values;
        for (int i = 0; i < rs->RecordFields()->Count(); ++i)
            values << VarToStr(rs->RecordFields()->Item(i)->Value());
        return values;
    }
};

}  // namespace

TEST_F(HtmlTest, TablesAreNamedAndTheirSpansExpanded) {
    const DatabasePtr db = Open(Fixture("html/tables.html"), "HTML Import;");
    EXPECT_FALSE(db->Updatable());
    // The nested table is the third in document order.
    EXPECT_EQ(TableNames(db), QStringList({"Staff & Roles", "Table2", "Table3"}));

    // A first row of <th> cells names the fields.
    const TableDefPtr staff = db->DbTableDefs()->Item("Staff & Roles");
    EXPECT_EQ(FieldNames(db, "Staff & Roles"), QStringList({"Name", "Started", "Salary", "Active"}));
    EXPECT_EQ(staff->TableFields()->Item("Started")->Type(), dbDate);
    // Salary holds 52,000, 48500.5 and n/a, so the column cannot be numeric and falls back to
    // Text.
    EXPECT_EQ(staff->TableFields()->Item("Salary")->Type(), dbText);
    EXPECT_EQ(staff->TableFields()->Item("Active")->Type(), dbBoolean);
    EXPECT_EQ(Column(db->OpenRecordset("SELECT * FROM [Staff & Roles] ORDER BY Name"), "Salary"),
              QStringList({"52,000", "48500.5", "n/a"}));
    // Active is Boolean, so it can stand alone as a condition; only one active row has no start
    // date.
    EXPECT_EQ(Column(db->OpenRecordset("SELECT Name FROM [Staff & Roles] WHERE Active AND Started IS NULL"), "Name"),
              QStringList{"Zoë Adams"});

    // Without <th> cells the first row is data; spanned cells give their value to each cell
    // they cover, and a nested table's text stays out of its cell.
    EXPECT_EQ(FieldNames(db, "Table2"), QStringList({"F1", "F2", "F3", "F4"}));
    // Without th cells the header row stays as data, and its Quarter cell spans two columns, so it
    // appears in both F2 and F3.
    EXPECT_EQ(Row(db, "SELECT * FROM Table2 WHERE F2 = 'Quarter'"),
              QStringList({"Region", "Quarter", "Quarter", "Notes"}));
    EXPECT_EQ(Row(db, "SELECT * FROM Table2 WHERE F2 = 'Q1'"), QStringList({"North", "Q1", "10", "first"}));
    EXPECT_EQ(Row(db, "SELECT * FROM Table2 WHERE F2 = 'Q2'"), QStringList({"North", "Q2", "12", ""}));
    EXPECT_EQ(Row(db, "SELECT * FROM Table2 WHERE F1 = 'South'"), QStringList({"South", "none", "none", "none"}));
    // Table3 is the nested table, read on its own with its own two fields.
    EXPECT_EQ(Row(db, "Table3"), QStringList({"inner", "1"}));

    // HDR=YES takes the first row as names; a repeated one becomes F<n>.
    const DatabasePtr named = Open(Fixture("html/tables.html"), "HTML Import;HDR=YES");
    // With HDR=YES the header row's second Quarter would repeat a name, so that field is named by
    // its position, F3.
    EXPECT_EQ(FieldNames(named, "Table2"), QStringList({"Region", "Quarter", "F3", "Notes"}));
    // Numbers and the text a span repeats make a Text field.
    EXPECT_EQ(named->DbTableDefs()->Item("Table2")->TableFields()->Item("F3")->Type(), dbText);
}

TEST_F(HtmlTest, AnOfficeExportReadsLikeItsWorkbook) {
    const DatabasePtr db = Open(Fixture("html/book.html"), "HTML Import;HDR=YES");
    EXPECT_EQ(TableNames(db), QStringList({"Table1", "Table2"}));
    const auto fields = db->DbTableDefs()->Item("Table1")->TableFields();
    // The nine fields in stored order; F7 and F8 have no usable header text, so they are named by
    // their place.
    const std::pair<const char*, int16_t> expected[] = {{"Name", dbText},   {"Born", dbDate},  {"Score", dbDouble},
                                                        {"Member", dbBoolean}, {"Mixed", dbText}, {"Notes", dbMemo},
                                                        {"F7", dbText},     {"F8", dbText},    {"Count", dbDouble}};
    ASSERT_EQ(fields->Count(), 9);
    for (int i = 0; i < 9; ++i) {
        EXPECT_EQ(fields->Item(i)->Name(), expected[i].first);
        EXPECT_EQ(fields->Item(i)->Type(), expected[i].second) << expected[i].first;
    }
    // Count is bracketed because it is a SQL keyword; dates show a time only when it is not
    // midnight, and an empty cell gives an empty string.
    EXPECT_EQ(Column(db->OpenRecordset("SELECT Born FROM Table1 ORDER BY [Count]"), "Born"),
              QStringList({"5/17/1980", "12/1/1975 10:30:00 AM", "", "2/3/2001"}));
    EXPECT_EQ(Column(db->OpenRecordset("Table2"), "Amount"), QStringList({"100.5", "200", "", "50"}));

    const DatabasePtr local = engine->CreateDatabase(home.file("local.mdb"), dbLangGeneral, dbVersion40);
    local->DbTableDefs()->Append(
        local->CreateTableDef("Totals", 0, "Table2", "HTML Import;HDR=YES;DATABASE=" + Fixture("html/book.html")));
    // Of 100.5, 200 and 50 (the empty Amount does not match), only the first two exceed 60, so two
    // months remain.
    const RecordsetPtr totals = local->OpenRecordset("SELECT * FROM Totals WHERE Amount > 60");
    EXPECT_EQ(Column(totals, "Month"), QStringList({"Jan", "Feb"}));
    // The linked HTML table is read-only, so adding a row fails with 3027.
    EXPECT_EQ(FailureOf([&] { local->OpenRecordset("Totals")->AddNew(); }).Number, 3027);
}

TEST_F(HtmlTest, DamagedFilesGiveAClearErrorOrWhatCanBeRead) {
    // Unreadable content fails with 3274, and the message must name the file so a user can find
    // it.
    const Failure garbage = FailureOf([&] { Open(Fixture("html/garbage.html"), "HTML Import;"); });
    EXPECT_EQ(garbage.Number, 3274);
    EXPECT_TRUE(garbage.Text.contains("html_garbage.html")) << garbage.Text.toStdString();
    EXPECT_EQ(FailureOf([&] { Open(home.file("missing.html"), "HTML Import;"); }).Number, 3024);

    const QString plain = home.file("plain.html");
    {
        QFile f(plain);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write("<html><body><p>No tables here.</p></body></html>");
    }
    // A readable file with no table is refused with the same 3274 as garbage, not opened as an
    // empty database.
    EXPECT_EQ(FailureOf([&] { Open(plain, "HTML Import;"); }).Number, 3274);

    // A file cut off in its second table keeps what came before the cut.
    const DatabasePtr cut = Open(Fixture("html/truncated.html"), "HTML Import;");
    // The first table survives whole with three rows, and the cut second table is still listed.
    EXPECT_EQ(cut->DbTableDefs()->Item("Staff & Roles")->OpenRecordset()->RecordCount(), 3);
    EXPECT_TRUE(cut->DbTableDefs()->Contains("Table2"));
}

TEST_F(HtmlTest, MutatedAndHostileFilesFailCleanly) {
    // Each of 60 mutated copies must either open or fail with 3274; Count forces the tables to be
    // read, so parse errors cannot wait until later.
    for (const QString& copy : Mutations(Fixture("html/tables.html"), 60)) {
        const Failure failure = FailureOf([&] { Open(copy, "HTML Import;")->DbTableDefs()->Count(); });
        EXPECT_TRUE(failure.Number == 0 || failure.Number == 3274) << failure.Text.toStdString();
    }
    // Spans far past the table's end, nesting as deep as the parser keeps, and hostile names.
    QByteArray hostile = "<table><caption>a.b![c]`;--</caption><tr><td rowspan=99999 colspan=99999>x</td>"
                         "<td colspan=-3>y</td></tr><tr><td>z</td></tr></table>";
    // Eighty table, row and cell tags that are never closed follow the first table, testing deep
    // nesting without an end.
    for (int i = 0; i < 80; ++i)
        hostile += "<table><tr><td>";
    const QString file = home.file("hostile.html");
    {
        QFile f(file);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(hostile);
    }
    const DatabasePtr db = Open(file, "HTML Import;");
    // In the caption, the dot becomes # and !, [, ] and the backtick become underscores; ; and --
    // stay as they are.
    const TableDefPtr first = db->DbTableDefs()->Item("a#b__c__;--");
    // A colspan of 99999 is capped, leaving 255 fields.
    EXPECT_EQ(first->TableFields()->Count(), 255);
    // A rowspan of 99999 covers only the rows that exist, so both rows hold x in F1.
    EXPECT_EQ(Column(db->OpenRecordset("SELECT F1 FROM [a#b__c__;--]"), "F1"), QStringList({"x", "x"}));
}

TEST_F(HtmlTest, AnExportedSheetReadsAsItsSourceHoldsIt) {
    // make_values.py's sheet as a spreadsheet program exports it: a first row of ordinary cells
    // names the fields, each column keeps one type, and a Text column keeps the cell's text.
    const DatabasePtr db = Open(Fixture("html/values.html"), "HTML Import;");
    const auto values = [&](const QString& field) {
        return Column(db->OpenRecordset("SELECT * FROM Table1 ORDER BY Key"), field);
    };
    EXPECT_EQ(FieldNames(db, "Table1"), QStringList({"Key", "Tenfold", "Said", "Active?", "Over two", "When", "At",
                                                     "Price", "Name", "Ratio", "Long", "Code", "Lines"}));
    // Code stays Text, so 007 keeps its leading zeros.
    EXPECT_EQ(values("Code"), QStringList({"007", "12", "x9", ""}));
    // A line break inside a cell comes back as CR LF.
    EXPECT_EQ(values("Lines"), QStringList({"one\r\ntwo", "single", "", ""}));
    // Amounts with the user's currency symbol are currency.
    EXPECT_EQ(db->DbTableDefs()->Item("Table1")->TableFields()->Item("Price")->Type(), dbCurrency);
    EXPECT_EQ(values("Price"), QStringList({"55016.77", "-3.5", "0", ""}));
    EXPECT_EQ(values("Ratio"), QStringList({"0.5", "", "1.5", ""}));
    // Dates from 1900 to the year 9999 must read back unchanged.
    EXPECT_EQ(values("When"), QStringList({"3/1/1900", "3/1/2100", "12/31/9999", ""}));
    EXPECT_EQ(values("At"), QStringList({"5/6/2024 11:59:59 PM", "5/6/2024 12:00:00 PM", "",
                                         "12/31/1999 12:00:01 AM"}));
    EXPECT_EQ(values("Name"), QStringList({"Zoë Ångström", "Müller", "Ça va", ""}));
    // The 12000-character value in the second row is read whole, not cut to a Text field's length.
    EXPECT_EQ(values("Long")[1].size(), 12000);
    // Names with ? or a space need brackets; Key 3 is the only row that is both active and over
    // two.
    EXPECT_EQ(Column(db->OpenRecordset("SELECT Key FROM Table1 WHERE [Active?] = True AND [Over two]"), "Key"),
              QStringList({"3"}));
    // HDR=NO keeps the first row as data.
    EXPECT_EQ(FieldNames(Open(Fixture("html/values.html"), "HTML Import;HDR=NO"), "Table1").first(), "F1");
}

TEST_F(HtmlTest, FilesPastTheLimitsAreRefusedNamingTheLimit) {
    struct Case {
        const char* What;
        QByteArray Html;
        const char* Says;
    };
    QByteArray nested = "<html><body>";
    // Each pass leaves a table, a row and a cell open, so 100 passes stack 300 open elements
    // inside html and body, past the 256 levels the message names.
    for (int i = 0; i < 100; ++i)
        nested += "<table><tr><td>x";
    // Under HTML's rules, rowspan=0 reaches to the end of the table, so with 20000 rows after it,
    // 1000 columns make about 20 million cells, far above 4194304.
    QByteArray spans = "<table><tr><td colspan=1000 rowspan=0>x</td></tr>";
    for (int i = 0; i < 20000; ++i)
        spans += "<tr></tr>";
    const Case cases[] = {
        {"tables nested past the parser's depth", nested, "nested deeper than 256 levels"},
        {"spans making millions of cells", spans, "more than 4194304 cells"},
    };
    for (const Case& c : cases) {
        // Each case rewrites the same file, and the QFile is closed at the end of its block before
        // Open reads the file.
        const QString file = home.file("limit.html");
        {
            QFile f(file);
            ASSERT_TRUE(f.open(QIODevice::WriteOnly));
            f.write(c.Html);
        }
        const Failure failure = FailureOf([&] { Open(file, "HTML Import;"); });
        EXPECT_EQ(failure.Number, 3274) << c.What;
        // The message must name both the file and the limit it broke.
        EXPECT_TRUE(failure.Text.contains("limit.html") && failure.Text.contains(c.Says)) << failure.Text.toStdString();
    }
}

TEST_F(HtmlTest, ManyTablesOfOneFileAreEachATable) {
    QByteArray html = "<html><body>";
    // Every table has an N header and one data row holding its own number, and none has a caption,
    // so each is named Table<n> by its place.
    for (int i = 1; i <= 10000; ++i)
        html += "<table><tr><th>N</th></tr><tr><td>" + QByteArray::number(i) + "</td></tr></table>";
    const QString file = home.file("many.html");
    {
        QFile f(file);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(html);
    }
    const DatabasePtr db = Open(file, "HTML Import;");
    const QStringList names = TableNames(db);
    EXPECT_TRUE(names.contains("Table1") && names.contains("Table5000") && names.contains("Table10000"));
    for (const char* table : {"Table1", "Table5000", "Table10000"})
        EXPECT_EQ(Column(db->OpenRecordset(QStringLiteral("SELECT N FROM %1").arg(table)), "N"),
                  QStringList(QString(table).mid(5)));
}

TEST_F(HtmlTest, CellsReadAsTheyStandAndCaptionsMakeNamesThatOpen) {
    // Blanks a cell holds stay; white space that lays out the file's source (with a line break)
    // goes; a line break inside the text stays as it stands; a cell of blanks alone is empty.
    const QString spaced = QString(62, 'c') + " d  e";  // cut at 64 characters, it ends in a blank
    const QByteArray html = "<table><caption>" + spaced.toUtf8() +
                            "</caption><tr><th>Name</th><th>N</th></tr>"
                            "<tr><td>  two before</td><td> 42 </td></tr>"
                            "<tr><td>two after  </td><td>7</td></tr>"
                            "<tr><td>\n      laid out\n    </td><td>\n 1\n</td></tr>"
                            "<tr><td>line\none</td><td>2</td></tr>"
                            "<tr><td>a<br>\n  b </td><td>3</td></tr>"
                            "<tr><td>&nbsp;</td><td>4</td></tr>"
                            "<tr><td> </td><td>5</td></tr></table>";
    const QString file = home.file("cells.html");
    {
        QFile f(file);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(html);
    }
    const DatabasePtr db = Open(file, "HTML Import;");
    // The table name is the caption's first 64 characters: 62 c's, a blank and d.
    const QString name = QString(62, 'c') + " d";
    ASSERT_EQ(TableNames(db), QStringList(name));
    // N is Double even though " 42 " and the line-broken " 1 " carry white space around the
    // number.
    EXPECT_EQ(db->DbTableDefs()->Item(name)->TableFields()->Item("N")->Type(), dbDouble);
    // Ordered by N, the rows come as 1, 2, 3, 4, 5, 7, 42, which sets the order of the expected
    // list.
    const RecordsetPtr rows = db->OpenRecordset("SELECT Name, N FROM [" + name + "] ORDER BY N");
    QStringList names;
    // Null is marked explicitly, so an empty cell and an empty string can be told apart.
    for (; !rows->Eof(); rows->MoveNext()) {
        const Variant value = rows->RecordFields()->Item("Name")->Value();
        names << (VarIsNull(value) ? QStringLiteral("<null>") : VarToStr(value));
    }
    // br becomes CR LF and the indent after it goes, while the trailing blank of "b " stays; a
    // cell holding only &nbsp; or only a blank reads as Null.
    EXPECT_EQ(names, QStringList({"laid out", "line\none", "a\r\nb ", "<null>", "<null>", "two after  ", "  two before"}));
}
