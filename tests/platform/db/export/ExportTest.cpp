// The export of rows to the file and database formats, each read back through the engine's
// reader of its format; an abort or a failure leaves no file and no table behind.
#include "platform/com/ClassRegistry.h"
#include "platform/datetime/DateText.h"
#include "platform/datetime/DateTime.h"
#include "platform/db/KADaoTable.h"
#include "platform/db/export/Export.h"
#include "platform/files/Files.h"
#include "platform/jet/JetInstall.h"
#include "platform/timing/Clock.h"
#include "tests/support/TempHome.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <csignal>
#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <sys/ptrace.h>
#include <sys/resource.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

using namespace plat;
using namespace plat::db;
using ::testing::ElementsAre;

namespace {

enum { Access, Odbc, Text, Dbase, Excel8, Excel12, Html, Paradox, Lotus };

const QList<TExportColumn> kColumns = {{"Name", TExportKind::Text},     {"Count", TExportKind::Integer},
                                       {"Amount", TExportKind::Double}, {"Day", TExportKind::DateTime},
                                       {"Note", TExportKind::Memo},     {"Paid", TExportKind::Boolean}};

QDateTime day(int y, int m, int d) { return QDateTime(QDate(y, m, d), QTime(0, 0)); }

// Hostile text (quotes, delimiters, markup, a formula, ACT! placeholders), Nulls, dates, memos.
QList<QVariantList> hostileRows() {
    return {
        {QStringLiteral("O'Brien, \"Jr\""), 1, 1.25, day(2020, 3, 15), QStringLiteral("line 1\r\nline 2; <<Name>>"), true},
        {QStringLiteral("<b>&amp;</b> =SUM(A1)"), -42, -0.5, day(1999, 12, 31), QVariant(), false},
        {QVariant(), QVariant(), QVariant(), QVariant(), QVariant(), QVariant()},
        {QStringLiteral("Zoë"), 123456789, 0.001, day(2024, 2, 29), QString(3000, 'x'), true},
    };
}

// The rows of a source, each taking `ms` milliseconds of the tick count (which the test holds).
std::function<bool(QVariantList&)> ticking(std::function<bool(QVariantList&)> rows, uint32_t ms = 10) {
    auto ticks = std::make_shared<uint32_t>(0xFFFFFF00u);  // across the counter's wrap
    SetTestTickCount(*ticks);
    return [rows, ticks, ms](QVariantList& values) {
        SetTestTickCount(*ticks += ms);
        return rows(values);
    };
}

// A source of the rows: each call fills the next row.
std::function<bool(QVariantList&)> rowsOf(const QList<QVariantList>& rows) {
    auto at = std::make_shared<qsizetype>(0);
    return [rows, at](QVariantList& values) {
        if (*at >= rows.size())
            return false;
        values = rows[(*at)++];
        return true;
    };
}

// n rows of the columns: "Row i", i, i / 4, a day, a memo.
std::function<bool(QVariantList&)> countingRows(int n) {
    auto at = std::make_shared<int>(0);
    return [n, at](QVariantList& values) {
        if (*at >= n)
            return false;
        const int i = ++*at;
        values = {QStringLiteral("Row %1").arg(i), i, i / 4.0, day(2000, 1, 1).addDays(i), QStringLiteral("memo %1").arg(i), i % 2 == 0};
        return true;
    };
}

class ExportTest : public ::testing::Test {
protected:
    void SetUp() override {
        InstallJetEngine({QStringLiteral("3.6")}, false);
        void* object = nullptr;
        ASSERT_EQ(CoCreateInstance(CLSIDFromProgID(QStringLiteral("DAO.DBEngine.36")), dao::IID_DBEngine, &object), S_OK);
        engine = ComPtr<dao::DBEngine>::Attach(static_cast<dao::DBEngine*>(object));
        QDir(home.path()).mkpath(QStringLiteral("out"));
    }
    void TearDown() override { SetTestTickCount(std::nullopt); }

    QString out(const QString& name) const { return home.file("out/" + name); }

    TExportEnd Export(int format, const QString& target, const QString& name, const std::function<bool(QVariantList&)>& rows,
                      int total = 0, const TExportProgress& progress = {}) {
        return ExportSource(kColumns, total, rows, TExportRequest{format, target, name}, progress);
    }

    // The rows of a table as the engine reads them, each value as text ("<null>" for Null).
    QList<QStringList> ReadBack(const QString& database, const QString& connect, const QString& table) {
        const dao::DatabasePtr db = engine->OpenDatabase(database, Variant(false), true, connect);
        const dao::RecordsetPtr rows = db->OpenRecordset(table, dao::dbOpenSnapshot);
        QList<QStringList> result;
        const auto fields = rows->RecordFields();
        QStringList names;
        for (int i = 0; i < fields->Count(); ++i)
            names << fields->Item(i)->Name();
        result << names;
        for (; !rows->Eof(); rows->MoveNext()) {
            QStringList row;
            for (int i = 0; i < fields->Count(); ++i) {
                const Variant value = fields->Item(i)->Value();
                row << (VarIsNull(value) ? QStringLiteral("<null>") : VarToStr(value));
            }
            result << row;
        }
        rows->Close();
        db->Close();
        return result;
    }

    // The rows of a dBase table of the export folder as "name=memo".
    QString TaggedTable(const QString& table) {
        QStringList rows;
        for (const QStringList& row : ReadBack(out(""), "dBase 5.0;", table).mid(1))
            rows << row[0] + "=" + row[4];
        return rows.join(',');
    }

    // The files of the export folder (temporary ones included).
    QStringList Files() const {
        QStringList files = QDir(home.file("out")).entryList(QDir::Files | QDir::Hidden | QDir::NoDotAndDotDot, QDir::Name);
        // The engine keeps the log files of a database it read beside it.
        files.removeIf([](const QString& name) { return !name.startsWith(".") && (name.endsWith("-wal") || name.endsWith("-shm")); });
        return files;
    }

    testsupport::TempHome home;
    ComPtr<dao::DBEngine> engine;
};

TEST_F(ExportTest, EachFormatReadsBackThroughTheEngine) {
    const QString memo = QString(3000, 'x');
    // The rows read back: the header's names, then hostileRows() with the memo's line break as
    // the format gives it back, and its all-Null row where the format keeps it.
    const auto expected = [&](const QStringList& names, const QString& lineBreak, bool nullRow) {
        QList<QStringList> rows = {names,
                                   {"O'Brien, \"Jr\"", "1", "1.25", "3/15/2020", "line 1" + lineBreak + "line 2; <<Name>>", "True"},
                                   {"<b>&amp;</b> =SUM(A1)", "-42", "-0.5", "12/31/1999", "<null>", "False"}};
        if (nullRow)
            rows << QStringList(6, "<null>");
        rows << QStringList{"Zoë", "123456789", "0.001", "2/29/2024", memo, "True"};
        return rows;
    };
    const QStringList names = {"Name", "Count", "Amount", "Day", "Note", "Paid"};
    struct Case {
        int Format;
        QString File, Connect, Database, Table;
        QList<QStringList> Expected;
    };
    const QList<Case> cases = {
        // The engine's text reader skips a line of empty fields (the file has it).
        {Text, "people.csv", "Text;", "", "people#csv", expected(names, "\r\n", false)},
        {Dbase, "people.dbf", "dBase 5.0;", "", "people", expected({"NAME", "COUNT", "AMOUNT", "DAY", "NOTE", "PAID"}, "\r\n", true)},
        {Html, "people.html", "HTML Import;", "people.html", "people", expected(names, "\r\n", true)},
        {Access, "people.mdb", "", "people.mdb", "People", expected(names, "\r\n", true)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(ExportFormats()[c.Format].toStdString());
        ASSERT_EQ(Export(c.Format, out(c.File), "People", rowsOf(hostileRows())), TExportEnd::Done);
        const QString database = out(c.Database);
        EXPECT_EQ(ReadBack(database, c.Connect, c.Table), c.Expected);
    }
    // Nothing but the files asked for.
    EXPECT_EQ(Files(), QStringList({"people.csv", "people.dbf", "people.dbt", "people.html", "people.mdb"}));
}

// Workbooks: numbers and dates as typed cells, text as text, Null as an empty cell.
TEST_F(ExportTest, WorkbooksReadBackThroughTheEngine) {
    for (const int format : {Excel8, Excel12}) {
        SCOPED_TRACE(ExportFormats()[format].toStdString());
        const QString file = out("people." + ExportExtension(format));
        ASSERT_EQ(Export(format, file, "People", rowsOf(hostileRows())), TExportEnd::Done);
        const QList<QStringList> rows = ReadBack(file, ExportFormats()[format] + ";HDR=YES", "People$");
        ASSERT_EQ(rows.size(), 5);
        EXPECT_EQ(rows[0], QStringList({"Name", "Count", "Amount", "Day", "Note", "Paid"}));
        EXPECT_EQ(rows[1].mid(0, 5), QStringList({"O'Brien, \"Jr\"", "1", "1.25", "3/15/2020", "line 1\r\nline 2; <<Name>>"}));
        EXPECT_EQ(rows[2].mid(0, 5), QStringList({"<b>&amp;</b> =SUM(A1)", "-42", "-0.5", "12/31/1999", "<null>"}));
        EXPECT_EQ(rows[3].mid(0, 5), QStringList({"<null>", "<null>", "<null>", "<null>", "<null>"}));
        QFile::remove(file);
        EXPECT_EQ(Files(), QStringList());
    }
}

TEST_F(ExportTest, TheTextFileIsCsvWithAHeaderLine) {
    ASSERT_EQ(Export(Text, out("t.csv"), {}, rowsOf(hostileRows().mid(0, 3))), TExportEnd::Done);
    QFile file(out("t.csv"));
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    EXPECT_EQ(file.readAll(), QByteArray("\xEF\xBB\xBF\"Name\",\"Count\",\"Amount\",\"Day\",\"Note\",\"Paid\"\r\n"
                                         "\"O'Brien, \"\"Jr\"\"\",1,1.25,3/15/2020,\"line 1\r\nline 2; <<Name>>\",True\r\n"
                                         "\"<b>&amp;</b> =SUM(A1)\",-42,-0.5,12/31/1999,,False\r\n"
                                         ",,,,,\r\n"));
}

TEST_F(ExportTest, HtmlEscapesEveryValue) {
    ASSERT_EQ(Export(Html, out("t.html"), {}, rowsOf(hostileRows().mid(1, 1))), TExportEnd::Done);
    QFile file(out("t.html"));
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    const QString html = QString::fromUtf8(file.readAll());
    EXPECT_TRUE(html.contains("<td>&lt;b&gt;&amp;amp;&lt;/b&gt; =SUM(A1)</td>")) << html.toStdString();
    EXPECT_FALSE(html.contains("<b>"));
}

TEST_F(ExportTest, AnAbortLeavesNoFileAndAnExistingFileAsItWas) {
    for (const int format : {Text, Dbase, Html, Access}) {
        SCOPED_TRACE(ExportFormats()[format].toStdString());
        const QString target = out("kept." + ExportExtension(format));
        QFile old(target);
        ASSERT_TRUE(old.open(QIODevice::WriteOnly));
        old.write("as it was");
        old.close();
        int seen = 0;
        // The rows take 10 ms each: the run is told of its progress every fifth row.
        const auto abortAt40 = [&](int done, int total) {
            EXPECT_EQ(total, 100);
            seen = done;
            return done >= 40;
        };
        // An existing Access file is not replaced but written into: not an Access database.
        if (format == Access) {
            EXPECT_THROW(Export(format, target, "T", countingRows(100), 100, abortAt40), Exception);
        } else {
            EXPECT_EQ(Export(format, target, "T", ticking(countingRows(100)), 100, abortAt40), TExportEnd::Aborted);
            EXPECT_EQ(seen, 40);
        }
        ASSERT_TRUE(old.open(QIODevice::ReadOnly));
        EXPECT_EQ(old.readAll(), "as it was");
        old.close();
        EXPECT_EQ(Files(), QStringList{ExtractFileName(target)});
        QFile::remove(target);
        // Without an existing file nothing is left.
        EXPECT_EQ(Export(format, target, "T", countingRows(100), 100, abortAt40), TExportEnd::Aborted);
        EXPECT_EQ(Files(), QStringList());
    }
}

// A write the disk refuses part-way through the file (here the file size limit, which holds
// for every user) fails the export and leaves no file.
TEST_F(ExportTest, AWriteFailingMidFileLeavesNoFile) {
    std::signal(SIGXFSZ, SIG_IGN);
    rlimit saved{};
    getrlimit(RLIMIT_FSIZE, &saved);
    for (const int format : {Text, Dbase, Html}) {
        SCOPED_TRACE(ExportFormats()[format].toStdString());
        rlimit small = saved;
        small.rlim_cur = 200 * 1024;
        setrlimit(RLIMIT_FSIZE, &small);
        QString message;
        try {
            Export(format, out("big." + ExportExtension(format)), "T", countingRows(50000), 50000);
        } catch (const Exception& e) {
            message = e.Message();
        }
        setrlimit(RLIMIT_FSIZE, &saved);
        EXPECT_TRUE(message.startsWith("The export file cannot be written")) << message.toStdString();
        EXPECT_EQ(Files(), QStringList());
    }
    std::signal(SIGXFSZ, SIG_DFL);
}

TEST_F(ExportTest, ValuesAndRowsTheFormatCannotHoldStopTheExport) {
    struct Case {
        int Format;
        QVariantList Row;
        QString Message;
    };
    const QList<Case> cases = {
        {Dbase, {QString(255, 'y'), 1, 1.0, QVariant(), QVariant(), true},
         "Row 2, field 'Name': a dBase text field holds at most 254 characters; the value has 255."},
        {Dbase, {QStringLiteral("smile \U0001F600"), 1, 1.0, QVariant(), QVariant(), true},
         "Row 2, field 'Name': the text holds characters that a dBase table cannot hold."},
        {Access, {QString(256, 'y'), 1, 1.0, QVariant(), QVariant(), true},
         "Row 2, field 'Name': The field is too small to accept the amount of data you attempted to add. Try "
         "inserting or pasting less data."},
        {Access, {QStringLiteral("big"), qlonglong(1) << 40, 1.0, QVariant(), QVariant(), true},
         "Row 2, field 'Count': Numeric field overflow."},
    };
    for (const Case& c : cases) {
        QString message;
        try {
            Export(c.Format, out("limit." + ExportExtension(c.Format)), "T",
                   rowsOf({hostileRows()[0], c.Row, hostileRows()[1]}));
        } catch (const EExportLimit& e) {
            message = e.Message();
        }
        EXPECT_EQ(message, c.Message);
        EXPECT_EQ(Files(), QStringList());
    }
    // A decimal of more digits than an Access file keeps is refused rather than rounded.
    const QList<TExportColumn> exact = {{"Amount", TExportKind::Double, 0, true}};
    QString message;
    try {
        ExportSource(exact, 0, rowsOf({{QStringLiteral("0.1")}, {QStringLiteral("123456789012345678901234.123456")}}),
                     TExportRequest{Access, out("limit.mdb"), "T"}, {});
    } catch (const EExportLimit& e) {
        message = e.Message();
    }
    EXPECT_EQ(message, "Row 2, field 'Amount': the number 123456789012345678901234.123456 has more digits than the "
                       "field keeps (15).");
    EXPECT_EQ(Files(), QStringList());
}

TEST_F(ExportTest, AnAccessTargetGetsANewTableInOneTransaction) {
    const QString file = out("shop.mdb");
    engine->CreateDatabase(file, dao::dbLangGeneral, dao::dbVersion40)
        ->Execute(QStringLiteral("CREATE TABLE Kept (ID LONG)"));
    // A table of that name is refused, never replaced.
    EXPECT_THROW(
        {
            try {
                Export(Access, file, "Kept", rowsOf(hostileRows()));
            } catch (const Exception& e) {
                EXPECT_EQ(e.Message(), "Table 'Kept' already exists.");
                throw;
            }
        },
        Exception);
    // An abort or a failure mid-run leaves no table.
    EXPECT_EQ(Export(Access, file, "Aborted", countingRows(100), 100, [](int done, int) { return done >= 40; }),
              TExportEnd::Aborted);
    EXPECT_THROW(Export(Access, file, "Failed", rowsOf({hostileRows()[0], {QString(256, 'y')}})), Exception);
    ASSERT_EQ(Export(Access, file, "Added", countingRows(10)), TExportEnd::Done);
    const dao::DatabasePtr db = engine->OpenDatabase(file, Variant(false), true, {});
    QStringList tables;
    for (int i = 0; i < db->DbTableDefs()->Count(); ++i)
        if (!db->DbTableDefs()->Item(i)->Name().startsWith("MSys"))
            tables << db->DbTableDefs()->Item(i)->Name();
    tables.sort();
    EXPECT_EQ(tables, QStringList({"Added", "Kept"}));
    EXPECT_EQ(db->OpenRecordset("Added", dao::dbOpenSnapshot)->RecordCount(), 10);
    db->Close();
}

TEST_F(ExportTest, BadRequestsAreRefusedWithoutWriting) {
    struct Case {
        int Format;
        QString Target, Name, Message;
    };
    const QList<Case> cases = {
        {Paradox, "p.db", "", "Paradox 5.X files are not available on this platform."},
        {Lotus, "l.wk4", "", "Lotus WK4 files are not available on this platform."},
        {Text, "", "", "Choose the file to export to."},
        {Access, "a.mdb", "", "Enter the name of the table."},
        {Excel12, "e.xlsx", "", "Enter the name of the sheet."},
        {Text, "missing/t.csv", "", "The folder '%1' does not exist."},
    };
    for (const Case& c : cases) {
        QString message;
        try {
            Export(c.Format, c.Target.isEmpty() ? QString() : out(c.Target), c.Name, rowsOf(hostileRows()));
        } catch (const Exception& e) {
            message = e.Message();
        }
        EXPECT_EQ(message, c.Message.contains("%1") ? c.Message.arg(out("missing")) : c.Message);
        EXPECT_EQ(Files(), QStringList());
    }
}

// A connection over an engine database, as the control's database component gives it.
class Connection : public ::db::TDaoConnection {
public:
    explicit Connection(dao::DatabasePtr db) : db_(std::move(db)) {}
    dao::DatabasePtr CoreDatabase() const override { return db_; }
    dao::WorkspacePtr CoreWorkspace() const override { return nullptr; }
    bool Connected() const override { return true; }
    bool ReadOnly() const override { return false; }
    QString DatabaseType() const override { return QStringLiteral("Access"); }
    void AttachDataSet(::db::TKADaoTable*) override {}
    void DetachDataSet(::db::TKADaoTable*) override {}
    void RefreshDefinitions() override {}

private:
    dao::DatabasePtr db_;
};

TEST_F(ExportTest, TheTableIsExportedAsItShowsWithoutMoving) {
    const dao::DatabasePtr db = engine->CreateDatabase(out("src.mdb"), dao::dbLangGeneral, dao::dbVersion40);
    db->Execute(QStringLiteral("CREATE TABLE People (ID LONG, Name TEXT(50), Born DATETIME)"));
    for (const char* values : {"1, 'Ann', #1/2/1990#", "2, 'Bob', Null", "3, 'Cy', #3/4/2001 13:05:09#", "4, 'Di', Null"})
        db->Execute(QStringLiteral("INSERT INTO People VALUES (%1)").arg(QLatin1String(values)));
    Connection connection(db);
    ::db::TKADaoTable table;
    table.SetDatabase(&connection);
    table.SetTableName(QStringLiteral("People"));
    table.Open();
    table.SetFilter(QStringLiteral("ID <> 2"));
    table.SetFiltered(true);
    table.SetSortedBy({QStringLiteral("[Name] DESC")});
    table.Next();
    ASSERT_EQ(ExportRows(table, TExportRequest{Text, out("p.csv"), {}}, {}), TExportEnd::Done);
    EXPECT_EQ(table.FieldByName("Name").Value().ToString(), "Cy");
    QFile file(out("p.csv"));
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    EXPECT_EQ(file.readAll(), QByteArray("\xEF\xBB\xBF\"ID\",\"Name\",\"Born\"\r\n4,\"Di\",\r\n3,\"Cy\",3/4/2001 1:05:09 PM\r\n"
                                         "1,\"Ann\",1/2/1990\r\n"));
    table.Close();
    db->Close();
}

// Every kind of value is written in one form, whether the rows come from a table of the engine
// or from a source: numbers in as few digits as read back the same, dates in the user's
// formats, texts quoted with their quotes doubled and their line breaks and characters kept.
TEST_F(ExportTest, TextFieldsHaveOneFormFromATableOrASource) {
    const QList<TExportColumn> columns = {{"Name", TExportKind::Text},      {"Note", TExportKind::Memo},
                                          {"Count", TExportKind::Integer},  {"Amount", TExportKind::Double},
                                          {"Price", TExportKind::Currency}, {"Paid", TExportKind::Boolean},
                                          {"Day", TExportKind::DateTime}};
    const auto at = [](int y, int mo, int d, int h = 0, int mi = 0, int s = 0, int ms = 0) {
        return TDateTime(EncodeDate(y, mo, d).Value < 0 ? EncodeDate(y, mo, d).Value - EncodeTime(h, mi, s, ms).Value
                                                        : EncodeDate(y, mo, d).Value + EncodeTime(h, mi, s, ms).Value);
    };
    // A date as the engine's rows give it.
    const auto utc = [](TDateTime value) {
        int year, month, day, hour, minute, second, msec;
        DecodeDate(value, year, month, day);
        DecodeTime(value, hour, minute, second, msec);
        return QDateTime(QDate(year, month, day), QTime(hour, minute, second, msec), Qt::UTC);
    };
    const struct {
        const char* Name;
        const char* Note;
        std::optional<int> Count;
        std::optional<double> Amount;
        std::optional<double> Price;
        std::optional<bool> Paid;
        std::optional<TDateTime> Day;
    } rows[] = {
        {"O'Brien, \"Jr\"", "line 1\r\nline 2\nthree", -42, -0.5, 1234.5678, true, at(2020, 3, 15)},
        {"Zo\xC3\xAB \xE2\x80\x93 \xE6\x9D\xB1\xE4\xBA\xAC \xF0\x9F\x98\x80", "", 0, 0.1 + 0.2, -0.01, false, at(1999, 12, 31, 23, 59, 59)},
        {nullptr, nullptr, {}, {}, {}, {}, {}},
        {" blanks at both ends ", "tab\there; \"quoted\"", 2147483647, 123456789012345.67, 92233720368547.5807, true,
         TDateTime(0.5)},
        {"=SUM(A1)", "x", -2147483647 - 1, 1e15, 0.0001, {}, at(2024, 2, 29, 13, 5, 9, 250)},
        {"", nullptr, 1, 1.5e-7, 99.99, true, at(100, 1, 2, 8)},
        {"1,2", "a\"\"b", -7, 1e-6, -1234567.89, false, at(1800, 6, 15, 6, 30)},
        {"\"", "\r", 12, -123.456, 3, true, at(9999, 12, 31, 12)},
        {"Nul", "\xC3\xBC", {}, 1e300, 0, false, at(1899, 12, 29, 0, 0, 1)},
    };
    const dao::DatabasePtr db = engine->CreateDatabase(out("src.mdb"), dao::dbLangGeneral, dao::dbVersion40);
    db->Execute(QStringLiteral("CREATE TABLE V (Name TEXT(50), Note MEMO, [Count] LONG, Amount DOUBLE, Price CURRENCY, "
                               "Paid BIT, [Day] DATETIME)"));
    QList<QVariantList> values;
    {
        const dao::RecordsetPtr table = db->OpenRecordset(QStringLiteral("V"), dao::dbOpenDynaset);
        const auto fields = table->RecordFields();
        for (const auto& r : rows) {
            table->AddNew();
            QVariantList row;
            const auto put = [&](int i, const Variant& value, const QVariant& given) {
                fields->Item(i)->SetValue(value);
                row << given;
            };
            put(0, r.Name ? Variant(r.Name) : Variant::Null(), r.Name ? QString::fromUtf8(r.Name) : QVariant());
            put(1, r.Note ? Variant(r.Note) : Variant::Null(), r.Note ? QString::fromUtf8(r.Note) : QVariant());
            put(2, r.Count ? Variant(int32_t(*r.Count)) : Variant::Null(), r.Count ? QVariant(qlonglong(*r.Count)) : QVariant());
            put(3, r.Amount ? Variant(*r.Amount) : Variant::Null(), r.Amount ? QVariant(*r.Amount) : QVariant());
            put(4, r.Price ? Variant(Currency::FromDouble(*r.Price)) : Variant::Null(),
                r.Price ? QVariant(Currency::FromDouble(*r.Price).ToDouble()) : QVariant());
            put(5, r.Paid ? Variant(*r.Paid) : Variant::Null(), r.Paid ? QVariant(*r.Paid) : QVariant());
            put(6, r.Day ? Variant(*r.Day) : Variant::Null(), r.Day ? QVariant(utc(*r.Day)) : QVariant());
            table->Update();
            values << row;
        }
        table->Close();
    }
    const QByteArray header = "\xEF\xBB\xBF\"Name\",\"Note\",\"Count\",\"Amount\",\"Price\",\"Paid\",\"Day\"\r\n";
    const struct {
        TFormatSettings Settings;
        QByteArray Lines;
    } formats[] = {
        {TFormatSettings(), "\"O'Brien, \"\"Jr\"\"\",\"line 1\r\n"
             "line 2\nthree\",-42,-0.5,1234.5678,True,3/15/2020\r\n"
             "\"Zo\xC3\xAB \xE2\x80\x93 \xE6\x9D\xB1\xE4\xBA\xAC \xF0\x9F\x98\x80\",\"\",0,0.30000000000000004,-0.01,False,12/31/1999 11:59:59 PM\r\n"
             ",,,,,,\r\n"
             "\" blanks at both ends \",\"tab\there; \"\"quoted\"\"\",2147483647,123456789012345.67,92233720368547.58,True,12/30/1899 12:00:00 PM\r\n"
             "\"=SUM(A1)\",\"x\",-2147483648,1e+15,0.0001,,2/29/2024 1:05:09 PM\r\n"
             "\"\",,1,1.5e-07,99.99,True,1/2/0100 8:00:00 AM\r\n"
             "\"1,2\",\"a\"\"\"\"b\",-7,0.000001,-1234567.89,False,6/15/1800 6:30:00 AM\r\n"
             "\"\"\"\",\"\r\",12,-123.456,3,True,12/31/9999 12:00:00 PM\r\n"
             "\"Nul\",\"\xC3\xBC\",,1e+300,0,False,12/29/1899 12:00:01 AM\r\n"},
        {TFormatSettings{"dddd, d. MMMM yyyy", "HH:mm 'Uhr' ss", "", ""}, "\"O'Brien, \"\"Jr\"\"\",\"line 1\r\n"
             "line 2\nthree\",-42,-0.5,1234.5678,True,Sunday, 15. March 2020\r\n"
             "\"Zo\xC3\xAB \xE2\x80\x93 \xE6\x9D\xB1\xE4\xBA\xAC \xF0\x9F\x98\x80\",\"\",0,0.30000000000000004,-0.01,False,Friday, 31. December 1999 23:59 Uhr 59\r\n"
             ",,,,,,\r\n"
             "\" blanks at both ends \",\"tab\there; \"\"quoted\"\"\",2147483647,123456789012345.67,92233720368547.58,True,Saturday, 30. December 1899 12:00 Uhr 00\r\n"
             "\"=SUM(A1)\",\"x\",-2147483648,1e+15,0.0001,,Thursday, 29. February 2024 13:05 Uhr 09\r\n"
             "\"\",,1,1.5e-07,99.99,True,Saturday, 2. January 0100 08:00 Uhr 00\r\n"
             "\"1,2\",\"a\"\"\"\"b\",-7,0.000001,-1234567.89,False,Sunday, 15. June 1800 06:30 Uhr 00\r\n"
             "\"\"\"\",\"\r\",12,-123.456,3,True,Friday, 31. December 9999 12:00 Uhr 00\r\n"
             "\"Nul\",\"\xC3\xBC\",,1e+300,0,False,Friday, 29. December 1899 00:00 Uhr 01\r\n"},
    };
    for (const auto& f : formats) {
        SCOPED_TRACE(f.Settings.ShortDateFormat.toStdString());
        SetSystemFormatSettings(f.Settings);
        ASSERT_EQ(ExportSource(columns, 0, rowsOf(values), TExportRequest{Text, out("source.csv"), {}}, {}), TExportEnd::Done);
        Connection connection(db);
        ::db::TKADaoTable table;
        table.SetDatabase(&connection);
        table.SetTableName(QStringLiteral("V"));
        table.Open();
        ASSERT_EQ(ExportRows(table, TExportRequest{Text, out("table.csv"), {}}, {}), TExportEnd::Done);
        table.Close();
        for (const char* file : {"source.csv", "table.csv"}) {
            QFile written(out(file));
            ASSERT_TRUE(written.open(QIODevice::ReadOnly));
            EXPECT_EQ(written.readAll().toStdString(), (header + f.Lines).toStdString()) << file;
        }
    }
    // A text holding a lone surrogate (which a table of the engine cannot keep) as QString writes it.
    SetSystemFormatSettings(TFormatSettings());
    QVariantList lone(columns.size());
    lone[0] = QString(QChar(0xD800)) + QStringLiteral("x\"") + QChar(0xDC00);
    ASSERT_EQ(ExportSource(columns, 0, rowsOf({lone}), TExportRequest{Text, out("source.csv"), {}}, {}), TExportEnd::Done);
    QFile written(out("source.csv"));
    ASSERT_TRUE(written.open(QIODevice::ReadOnly));
    EXPECT_EQ(written.readAll().toStdString(), (header + "\"?x\"\"?\",,,,,,\r\n").toStdString());
    db->Close();
}

// The run turns the message loop by time, not by row: rows that take no time are told of at
// the start and the end only.
TEST_F(ExportTest, ProgressIsToldByTime) {
    for (const uint32_t ms : {0u, 10u, 60u}) {
        SCOPED_TRACE(ms);
        QList<int> told;
        ASSERT_EQ(Export(Text, out("p.csv"), {}, ticking(countingRows(1000), ms), 1000,
                         [&](int done, int) {
                             told << done;
                             return false;
                         }),
                  TExportEnd::Done);
        const qsizetype expected = ms == 0 ? 2 : ms == 10 ? 2 + 1000 / 5 : 2 + 1000;
        EXPECT_EQ(told.size(), expected);
        EXPECT_EQ(told.first(), 0);
        EXPECT_EQ(told.last(), 1000);
        QFile::remove(out("p.csv"));
    }
}

// A field of a .dbf file: its declaration and its value in each record, as written.
struct DbfColumn {
    char Type = 0;
    int Length = 0, Decimals = 0;
    QList<QByteArray> Values;
};

// The language driver byte and the named column of a .dbf file.
std::pair<uchar, DbfColumn> ReadDbf(const QString& path, const QByteArray& name) {
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return {};
    const QByteArray bytes = file.readAll();
    const auto u16 = [&](int at) { return int(uchar(bytes[at])) | int(uchar(bytes[at + 1])) << 8; };
    const int count = u16(4), headerLength = u16(8), recordLength = u16(10);
    DbfColumn column;
    for (int at = 32, offset = 1; at + 32 <= headerLength && bytes[at] != '\x0D'; at += 32) {
        const int length = uchar(bytes[at + 16]);
        if (bytes.mid(at, 11).replace('\0', "") == name) {
            column = {bytes[at + 11], length, uchar(bytes[at + 17]), {}};
            for (int r = 0; r < count; ++r)
                column.Values << bytes.mid(headerLength + r * recordLength + offset, length);
        }
        offset += length;
    }
    return {uchar(bytes[29]), column};
}

// The language driver byte names the code page of the table's text, as other programs read it:
// Windows-1252 where it holds the text, else the page that does.
TEST_F(ExportTest, ADbaseTableNamesTheCodePageOfItsText) {
    const auto row = [](const QVariant& name, const QVariant& note = {}) {
        return QVariantList{name, 1, 1.5, QVariant(), note, true};
    };
    struct Case {
        QList<QVariantList> Rows;
        uchar Driver;
        QString Error;  // else the texts read back
    };
    const QList<Case> cases = {
        {{row("Mueller")}, 0x03, {}},
        {{row("Müller", "Grüße, € 5")}, 0x03, {}},
        {{row("Plain"), row(QVariant(), "Łódź")}, 0xC8, {}},
        {{row("Москва")}, 0xC9, {}},
        {{row("ASCII first"), row("Ελλάδα")}, 0xCB, {}},
        {{row("İzmir")}, 0xCA, {}},
        {{row("Müller"), row("Łódź")}, 0, "Row 2, field 'Name': the text holds characters that a dBase table cannot hold."},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Rows.first().first().toString().toStdString());
        const QString file = out("cp.dbf");
        QString error;
        try {
            ASSERT_EQ(Export(Dbase, file, {}, rowsOf(c.Rows)), TExportEnd::Done);
        } catch (const EExportLimit& e) {
            error = e.Message();
        }
        EXPECT_EQ(error, c.Error);
        if (!c.Error.isEmpty()) {
            EXPECT_EQ(Files(), QStringList());
            continue;
        }
        EXPECT_EQ(ReadDbf(file, "NAME").first, c.Driver);
        const QList<QStringList> read = ReadBack(out(""), "dBase 5.0;", "cp");
        ASSERT_EQ(read.size(), c.Rows.size() + 1);
        for (qsizetype r = 0; r < c.Rows.size(); ++r) {
            for (const int f : {0, 4})
                EXPECT_EQ(read[r + 1][f], c.Rows[r][f].isNull() ? "<null>" : c.Rows[r][f].toString());
        }
        QFile::remove(file);
        QFile::remove(out("cp.dbt"));
    }
}

// Numbers are written within the width and decimals their field declares; one that does not
// fit stops the export.
TEST_F(ExportTest, DbaseNumbersKeepTheirFieldsWidthAndDecimals) {
    const struct {
        QVariant Count, Amount;
        const char* CountText;
        const char* AmountText;  // as written; else the error
    } cases[] = {
        {1, 3.14159, "1", "3.1416"},
        {-42, -0.00001, "-42", "0.0000"},
        {std::numeric_limits<qlonglong>::max(), 99999999999999.5, "9223372036854775807", "99999999999999.5000"},
        {std::numeric_limits<qlonglong>::min(), -1234567890.12345, "-9223372036854775808", "-1234567890.1235"},
        {0, 1e+300, "", "Row 1, field 'Amount': the number 1e+300 does not fit a dBase field."},
        {0, -1e15, "", "Row 1, field 'Amount': the number -1e+15 does not fit a dBase field."},
        {0, std::numeric_limits<double>::infinity(), "", "Row 1, field 'Amount': the number inf does not fit a dBase field."},
        {0, std::numeric_limits<double>::quiet_NaN(), "", "Row 1, field 'Amount': the number nan does not fit a dBase field."},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.AmountText);
        const QString file = out("n.dbf");
        QString error;
        try {
            Export(Dbase, file, {}, rowsOf({{QVariant(), c.Count, c.Amount, QVariant(), QVariant(), QVariant()}}));
        } catch (const EExportLimit& e) {
            error = e.Message();
        }
        if (!QByteArray(c.AmountText).startsWith("Row")) {
            EXPECT_EQ(error, "");
            const DbfColumn count = ReadDbf(file, "COUNT").second, amount = ReadDbf(file, "AMOUNT").second;
            EXPECT_EQ(count.Type, 'N');
            EXPECT_EQ(amount.Type, 'N');
            ASSERT_EQ(amount.Values.size(), 1);
            EXPECT_EQ(count.Values[0], QByteArray(c.CountText).rightJustified(count.Length));
            EXPECT_EQ(amount.Values[0], QByteArray(c.AmountText).rightJustified(amount.Length));
            EXPECT_EQ(amount.Decimals, 4);
            EXPECT_EQ(ReadBack(out(""), "dBase 5.0;", "n").value(1).value(2).toDouble(), QByteArray(c.AmountText).toDouble());
        } else {
            EXPECT_EQ(error, c.AmountText);
        }
        QFile::remove(file);
        QFile::remove(out("n.dbt"));
        EXPECT_EQ(Files(), QStringList());
    }
}

// The id of a process that has ended.
qint64 goneProcess() {
    const pid_t child = fork();
    if (child == 0)
        _exit(0);
    waitpid(child, nullptr, 0);
    return child;
}

void Touch(const QString& path, const QByteArray& bytes = "x") {
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(bytes);
}

// A killed export leaves its hidden files; the next export to that name removes them, when the
// process that wrote them is gone, and no other name's.
TEST_F(ExportTest, TheNextExportRemovesWhatAKilledOneLeft) {
    // (Workbooks are written whole at their end.)
    for (const int format : {Text, Dbase, Html, Access}) {
        SCOPED_TRACE(ExportFormats()[format].toStdString());
        const QString target = out("k." + ExportExtension(format));
        const pid_t child = fork();
        if (child == 0) {
            Export(format, target, "T", countingRows(100), 100, [](int done, int) {
                if (done == 0)
                    raise(SIGKILL);
                return false;
            });
            _exit(0);
        }
        int status = 0;
        waitpid(child, &status, 0);
        ASSERT_TRUE(WIFSIGNALED(status));
        const QStringList left = Files();
        ASSERT_FALSE(left.isEmpty());
        for (const QString& file : left)
            EXPECT_TRUE(file.startsWith(".k.") && file.contains(QStringLiteral(".%1-").arg(child))) << file.toStdString();
        // A running writer's file and another name's stay.
        const QStringList kept = {QStringLiteral(".k.%1.1-0.part").arg(ExportExtension(format)),
                                  QStringLiteral(".kk.%1.%2-0.part").arg(ExportExtension(format)).arg(child)};
        for (const QString& name : kept)
            Touch(out(name));
        ASSERT_EQ(Export(format, target, "T", countingRows(3)), TExportEnd::Done);
        QStringList expected = kept + QStringList{ExtractFileName(target)};
        if (format == Dbase)
            expected << "k.dbt";
        expected.sort();
        EXPECT_EQ(Files(), expected);
        for (const QString& file : Files())
            QFile::remove(out(file));
    }
}

// Three rows of a dBase table with memos of a few blocks each, tagged "old", "new" and so on.
QString taggedMemo(const char* tag, int i) { return QStringLiteral("%1 memo %2;").arg(tag).arg(i).repeated(i * 40); }

QList<QVariantList> taggedRows(const char* tag) {
    QList<QVariantList> list;
    for (int i = 1; i <= 3; ++i)
        list << QVariantList{QStringLiteral("%1 %2").arg(tag).arg(i), i, 1.0, QVariant(), taggedMemo(tag, i), true};
    return list;
}

// The tagged rows as "name=memo", names and memos of the tags given.
QString taggedTable(const char* names, const char* memos) {
    QStringList list;
    for (int i = 1; i <= 3; ++i)
        list << QStringLiteral("%1 %2=").arg(names).arg(i) + taggedMemo(memos, i);
    return list.join(',');
}

// Runs work in a child process that is killed as it enters its nth rename(2) (counted from 1);
// returns the child's id once it is gone.
pid_t killedAtRename(int nth, const std::function<void()>& work) {
    const pid_t child = fork();
    if (child == 0) {
        ptrace(PTRACE_TRACEME, 0, nullptr, nullptr);
        raise(SIGSTOP);
        work();
        _exit(0);
    }
    int status = 0;
    waitpid(child, &status, 0);
    ptrace(PTRACE_SETOPTIONS, child, nullptr, PTRACE_O_TRACESYSGOOD | PTRACE_O_EXITKILL);
    int renames = 0, deliver = 0;
    while (ptrace(PTRACE_SYSCALL, child, nullptr, deliver) == 0 && waitpid(child, &status, 0) == child &&
           WIFSTOPPED(status)) {
        deliver = 0;
        if (WSTOPSIG(status) != (SIGTRAP | 0x80)) {
            deliver = WSTOPSIG(status);
            continue;
        }
        __ptrace_syscall_info info{};
        ptrace(PTRACE_GET_SYSCALL_INFO, child, sizeof info, &info);
        const auto nr = long(info.entry.nr);
        if (info.op == PTRACE_SYSCALL_INFO_ENTRY && (nr == SYS_rename || nr == SYS_renameat || nr == SYS_renameat2) &&
            ++renames == nth) {
            kill(child, SIGKILL);
            waitpid(child, &status, 0);
            break;
        }
    }
    return child;
}

// A dBase table is two files, put in place by two renames after a marker names them: a run
// killed before the marker leaves the old table; one killed after it is completed by the next
// export to that name, whatever became of that export.
TEST_F(ExportTest, ADbaseCommitCutShortIsCompletedByTheNextExport) {
    const struct {
        const char* Case;
        const char* Marker;  // the marker's text; nullptr: none
        bool MemoRenamed;
        const char* Table;  // the table after the next export
    } cases[] = {
        {"killed before the marker", nullptr, false, "old"},
        {"killed while writing the marker", "t.dbf\nt.d", false, "old"},
        {"killed after the marker", "t.dbf\nt.dbt\n", false, "new"},
        {"killed between the renames", "t.dbf\nt.dbt\n", true, "new"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Case);
        ASSERT_EQ(Export(Dbase, out("t.dbf"), {}, rowsOf(taggedRows("old"))), TExportEnd::Done);
        ASSERT_EQ(Export(Dbase, out("n.dbf"), {}, rowsOf(taggedRows("new"))), TExportEnd::Done);
        // The files a run of a process now gone left.
        const qint64 gone = goneProcess();
        const QString part = QStringLiteral(".t.%1.%2-7.part");
        ASSERT_TRUE(QFile::rename(out("n.dbf"), out(part.arg("dbf").arg(gone))));
        ASSERT_EQ(::rename(QFile::encodeName(out("n.dbt")).constData(),
                           QFile::encodeName(out(c.MemoRenamed ? QStringLiteral("t.dbt") : part.arg("dbt").arg(gone))).constData()),
                  0);
        if (c.Marker)
            Touch(out(QStringLiteral(".t.dbf.%1-7.commit").arg(gone)), c.Marker);
        // The next export, aborted at once, completes the commit or drops it.
        EXPECT_EQ(Export(Dbase, out("t.dbf"), {}, rowsOf(taggedRows("next")), 3, [](int, int) { return true; }),
                  TExportEnd::Aborted);
        EXPECT_EQ(Files(), QStringList({"t.dbf", "t.dbt"}));
        EXPECT_EQ(TaggedTable("t"), taggedTable(c.Table, c.Table));
        QFile::remove(out("t.dbf"));
        QFile::remove(out("t.dbt"));
    }
}

// The engine opening a dBase table whose export was killed inside its commit reads the table
// the export wrote, never its new memos behind the old rows; listing the folder finds it too.
TEST_F(ExportTest, AReaderOfADbaseTableCompletesAnExportKilledInItsCommit) {
    const struct {
        const char* Case;
        bool OldTable;
        int KilledAtRename;  // 1: the memo file's, 2: the table's
    } cases[] = {
        {"between the renames", true, 2},
        {"before the renames", true, 1},
        {"between the renames of a first export", false, 2},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Case);
        if (c.OldTable) {
            ASSERT_EQ(Export(Dbase, out("t.dbf"), {}, rowsOf(taggedRows("old"))), TExportEnd::Done);
        }
        const pid_t child = killedAtRename(c.KilledAtRename, [&] { Export(Dbase, out("t.dbf"), {}, rowsOf(taggedRows("new"))); });
        const QString marker = QStringLiteral(".t.dbf.%1-").arg(child);
        ASSERT_TRUE(Files().filter(marker).filter(".commit").size() == 1) << Files().join(' ').toStdString();
        const dao::DatabasePtr db = engine->OpenDatabase(out(""), Variant(false), true, QStringLiteral("dBase 5.0;"));
        QStringList tables;
        for (int i = 0; i < db->DbTableDefs()->Count(); ++i)
            tables << db->DbTableDefs()->Item(i)->Name();
        db->Close();
        EXPECT_EQ(tables.join(' ').toStdString(), "t");
        EXPECT_EQ(TaggedTable("t").toStdString(), taggedTable("new", "new").toStdString());
        EXPECT_EQ(Files().join(' ').toStdString(), "t.dbf t.dbt");
        for (const QString& file : Files())
            QFile::remove(out(file));
    }
}

}  // namespace
