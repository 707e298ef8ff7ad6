// The "dBase 5.0" format on its own: dBase III and IV tables with memos and code pages, damaged
// files, and records appended and updated in place.
#include "platform/jet/engine/isam/DbaseSource.h"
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

// Thirty CRLF-joined lines with the final CRLF trimmed: 30 × 26 − 2 = 778 characters, which only a
// memo can hold.
const QString LongNote = QString("Line one of a long note.\r\n").repeated(30).trimmed();

// Each test works on fresh copies of the fixtures in a temporary home, so appends and updates
// touch only those copies.
class DbaseTest : public ::testing::Test {
protected:
    // The empty suffix copies the top fixture folder, and "/damaged" copies its subfolder of
    // broken tables.
    void SetUp() override {
        folder = home.file("dbase");
        for (const QString& sub : {QString(), QString("/damaged")}) {
            QDir().mkpath(folder + sub);
            for (const QString& name : QDir(BRINDLE_FIXTURES "/isam/dbase" + sub).entryList(QDir::Files))
                QFile::copy(BRINDLE_FIXTURES "/isam/dbase" + sub + "/" + name, folder + sub + "/" + name);
        }
    }

    // "Name:Type:Size" of each column.
    QStringList Columns(const QString& table) {
        QStringList columns;
        for (const TFieldDesc& c : TDbaseFile(context, folder, table).Columns())
            columns << QStringLiteral("%1:%2:%3").arg(c.Name).arg(c.Type).arg(c.Size);
        return columns;
    }

    // Each row as its record number and values joined by "|".
    QStringList Rows(const QString& table, const QString& in = {}) {
        // An empty `in` means the copied fixture folder. The table is opened anew on each call, so
        // rows written through another open TDbaseFile are seen.
        TDbaseTable rows(context, in.isEmpty() ? folder : in, table);
        QStringList lines;
        // Next returns false after the last record. Deleted records are skipped, so RecordNumber
        // leaves gaps, as record 2 of people shows.
        for (TRow row; rows.Next(row);)
            lines << isamtest::Line(row, {QString::number(rows.RecordNumber())});
        return lines;
    }

    QByteArray Bytes(const QString& file) const { return isamtest::FileBytes(folder + "/" + file); }

    // home is declared first, so it is built before SetUp asks it for a path.
    testsupport::TempHome home;
    QString folder;
    TEngineContext context;
};

}  // namespace

TEST_F(DbaseTest, DbaseIIIWithMemosSkipsDeletedRecords) {
    // Only the .dbf files are tables; the memo files and the damaged subfolder are not listed.
    EXPECT_EQ(OpenDbaseSource(context, TConnect::Parse("dBase 5.0;"), folder)->TableNames(),
              QStringList({"people", "stock"}));
    EXPECT_EQ(Columns("people"),
              QStringList({"NAME:10:20", "BORN:8:8", "SALARY:7:8", "ACTIVE:1:1", "NOTES:12:0"}));
    // The table name matches whatever its case. A true logical reads as -1, and a blank record is
    // Null in every field, the memo included.
    EXPECT_EQ(Rows("PEOPLE"), QStringList({"1|Müller|1975-04-02 00:00:00|1234.5|-1|" + LongNote,
                                           "3|O'Brien, Pat|<null>|-7.25|0|Short note, with \"quotes\"",
                                           "4|<null>|<null>|<null>|<null>|<null>"}));
}

TEST_F(DbaseTest, DbaseIVMemoBlocksAndLanguageDriverCodePage) {
    // The code page comes from the language driver stored in stock.dbf.
    EXPECT_EQ(TDbaseFile(context, folder, "stock").CodePage(), 866);
    EXPECT_EQ(Columns("stock.dbf"), QStringList({"CODE:10:8", "TITLE:10:20", "QTY:7:8", "PRICE:7:8",
                                                 "SERIAL:4:4", "NOTE:12:0"}));
    EXPECT_EQ(Rows("stock"), QStringList({"1|A-1|Молоко|12|3.5|100001|Склад номер один",
                                          "2|B-2|Хлеб|0|0.99|-5|" + QString(100, 'x')}));
}

TEST_F(DbaseTest, ATableWithoutLanguageDriverIsInTheUsersOemCodePage) {
    // "Müller" as DOS programs write it (ü is 0x81 in both 437 and 850), without a language driver.
    QByteArray dbf = Bytes("people.dbf");
    // Byte 29 of a dBase header holds the language driver; zero means there is none, so the code
    // page must come from elsewhere.
    dbf[29] = 0;
    const qsizetype name = dbf.indexOf("M\xFCller");
    ASSERT_GE(name, 0);
    // The fixture stores ü as the byte 0xFC. Replacing that byte makes the name read as ü only in
    // a DOS code page.
    dbf[name + 1] = '\x81';
    QFile out(folder + "/dos.dbf");
    ASSERT_TRUE(out.open(QIODevice::WriteOnly));
    out.write(dbf);
    out.close();
    // The header still declares a memo column, so the memo file is copied under the new table's
    // name.
    QFile::copy(folder + "/people.dbt", folder + "/dos.dbt");
    // With no OEMCP value in the registry, 437 is used.
    EXPECT_EQ(TDbaseFile(context, folder, "dos").CodePage(), 437);
    EXPECT_TRUE(Rows("dos").first().startsWith("1|Müller|"));

    TRegistry reg(HKEY_LOCAL_MACHINE);
    ASSERT_TRUE(reg.OpenKey("\\SYSTEM\\CurrentControlSet\\Control\\Nls\\CodePage", true));
    // The next table opened reads as 850. Both code pages decode 0x81 as ü, so the row reads the
    // same.
    reg.WriteString("OEMCP", "850");
    EXPECT_EQ(TDbaseFile(context, folder, "dos").CodePage(), 850);
    EXPECT_TRUE(Rows("dos").first().startsWith("1|Müller|"));
}

TEST_F(DbaseTest, ATableWithoutLanguageDriverIsInTheCodePageTheXbaseOptionNames) {
    // "Müller" as Windows programs write it (ü is 0xFC in Windows-1252), without a language
    // driver: the engine's Xbase option DataCodePage tells ANSI from OEM, under each engine's key.
    QByteArray dbf = Bytes("people.dbf");
    dbf[29] = 0;
    ASSERT_GE(dbf.indexOf("M\xFCller"), 0);
    QFile out(folder + "/win.dbf");
    ASSERT_TRUE(out.open(QIODevice::WriteOnly));
    out.write(dbf);
    out.close();
    QFile::copy(folder + "/people.dbt", folder + "/win.dbt");
    struct Case {
        const char* Key;
        const char* Value;
        int CodePage;
        const char* Name;
    };
    // ANSI, whatever its case or surrounding spaces, gives 1252, where 0xFC is ü. OEM or an empty
    // value gives 437, where that byte reads as U+207F. The last two cases check the other two
    // engines' keys.
    const Case cases[] = {
        {"\\SOFTWARE\\Microsoft\\Jet\\4.0\\Engines\\Xbase", "ANSI", 1252, "Müller"},
        {"\\SOFTWARE\\Microsoft\\Jet\\4.0\\Engines\\Xbase", " ansi ", 1252, "Müller"},
        {"\\SOFTWARE\\Microsoft\\Jet\\4.0\\Engines\\Xbase", "OEM", 437, "M\u207Fller"},
        {"\\SOFTWARE\\Microsoft\\Jet\\4.0\\Engines\\Xbase", "", 437, "M\u207Fller"},
        {"\\SOFTWARE\\Microsoft\\Office\\12.0\\Access Connectivity Engine\\Engines\\Xbase", "ANSI", 1252, "Müller"},
        {"\\SOFTWARE\\Microsoft\\Jet\\3.5\\Engines\\Xbase", "ANSI", 1252, "Müller"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.Key << "=" << c.Value);
        TRegistry reg(HKEY_LOCAL_MACHINE);
        // All three keys are deleted each round, so a value that an earlier case left under
        // another key cannot be found.
        for (const char* key : {"\\SOFTWARE\\Microsoft\\Jet\\4.0\\Engines\\Xbase",
                                "\\SOFTWARE\\Microsoft\\Office\\12.0\\Access Connectivity Engine\\Engines\\Xbase",
                                "\\SOFTWARE\\Microsoft\\Jet\\3.5\\Engines\\Xbase"})
            reg.DeleteKey(key);
        ASSERT_TRUE(reg.OpenKey(c.Key, true));
        reg.WriteString("DataCodePage", c.Value);
        reg.CloseKey();
        EXPECT_EQ(TDbaseFile(context, folder, "win").CodePage(), c.CodePage);
        EXPECT_TRUE(Rows("win").first().startsWith(QStringLiteral("1|%1|").arg(QString::fromUtf8(c.Name))))
            << Rows("win").first().toStdString();
    }
}

TEST_F(DbaseTest, MissingAndDamagedTablesRaise) {
    // nomemo is people.dbf, whose NOTES column needs a memo file, placed where no .dbt sits beside
    // it.
    QFile::copy(folder + "/people.dbf", folder + "/damaged/nomemo.dbf");
    struct Case {
        const char* What;
        QString Table;
        QString In;
        int32_t Number;
    };
    const Case cases[] = {
        {"no folder", "people", folder + "/nowhere", 3044},
        {"no table", "nobody", folder, 3011},
        {"header cut short", "cutheader", folder + "/damaged", 3274},
        {"more records counted than held", "overcount", folder + "/damaged", 3274},
        {"garbage", "garbage", folder + "/damaged", 3274},
        {"memo file missing", "nomemo", folder + "/damaged", 3274},
    };
    // A missing folder and a missing table each have a number of their own; every damaged file
    // gives the same one.
    for (const Case& c : cases)
        EXPECT_EQ(ErrorOf([&] { Rows(c.Table, c.In); }), c.Number) << c.What;

    // A table of more fields than the engine's tables have is refused naming the file and the limit.
    const int fields = 300;
    // A dBase III header: byte 0 is the version, bytes 4–7 the record count, 8–9 the header length
    // and 10–11 the record length, all little-endian.
    QByteArray wide(32, '\0');
    wide[0] = '\x03';
    wide[4] = 1;  // one record
    // header = 32 + 300 × 32 + 1 = 9633, made of the fixed header, one descriptor per field and
    // the 0x0D terminator. record = 1 deletion flag + 300 one-byte fields = 301.
    const int header = 32 + fields * 32 + 1, record = 1 + fields;
    wide[8] = char(header & 0xFF), wide[9] = char(header >> 8);
    wide[10] = char(record & 0xFF), wide[11] = char(record >> 8);
    for (int i = 0; i < fields; ++i) {
        // Each descriptor has its name NUL-padded to 11 bytes, the type C at byte 11 and the width
        // 1 at byte 16.
        QByteArray field = QByteArray("F") + QByteArray::number(i);
        field.resize(11, '\0');
        field += 'C';
        field.resize(32, '\0');
        field[16] = 1;
        wide += field;
    }
    // The terminator, one record, then 0x1A: only the field count is out of bounds.
    wide += '\x0D' + QByteArray(record, 'x') + '\x1A';
    QFile out(folder + "/wide.dbf");
    ASSERT_TRUE(out.open(QIODevice::WriteOnly));
    out.write(wide);
    out.close();
    const testsupport::Failure failure = testsupport::FailureOf([&] { Rows("wide"); });
    EXPECT_EQ(failure.Number, 3274);
    EXPECT_TRUE(failure.Text.contains("wide.dbf") && failure.Text.contains("300 fields, more than the 255"))
        << failure.Text.toStdString();
}

TEST_F(DbaseTest, AppendWritesMemoThenRecordThenHeader) {
    const qint64 dbfSize = Bytes("people.dbf").size();
    // true opens the table for writing; without it Append is refused, as the last check of the
    // rejected-rows test shows.
    TDbaseFile people(context, folder, "people", true);
    // Append returns the new record number. people already holds four records, the deleted one
    // included, so this one is 5.
    EXPECT_EQ(people.Append({QString("Zoë"), QString("2024-02-29 00:00:00"), 99.99, int64_t(-1), QString("new memo")}),
              5);
    // Columns left out are Null, stored as blanks.
    EXPECT_EQ(people.Append({QString("Nobody")}), 6);
    EXPECT_EQ(Rows("people").mid(3), QStringList({"5|Zoë|2024-02-29 00:00:00|99.99|-1|new memo",
                                                  "6|Nobody|<null>|<null>|<null>|<null>"}));
    const QByteArray dbf = Bytes("people.dbf");
    // Each record is 50 bytes: the deletion flag, 20 for NAME, 8 for the date, 10 for the number,
    // 1 for the logical and 10 for the memo's block number.
    EXPECT_EQ(dbf.size(), dbfSize + 2 * 50);
    // The 0x1A end mark moves behind the last new record rather than staying between records.
    EXPECT_TRUE(dbf.endsWith(QByteArray("Nobody") + QByteArray(14 + 8 + 10 + 1 + 10, ' ') + '\x1A'));
    // dBase III memos end with their mark, in 512-byte blocks.
    const QByteArray dbt = Bytes("people.dbt");
    // The memo file grows from five 512-byte blocks by one block for "new memo"; the row without a
    // memo adds no block.
    EXPECT_EQ(dbt.size(), 2560 + 512);
    EXPECT_TRUE(dbt.mid(2560).startsWith("new memo\x1A\x1A"));
}

TEST_F(DbaseTest, UpdateRewritesOneRecordInItsCodePage) {
    TDbaseFile stock(context, folder, "stock", true);
    // A character the code page does not have becomes "?".
    stock.Update(2, {QString("B-2"), QString("Сыр ✓"), 7.0, 1.25, int64_t(42), QString("новая")});
    EXPECT_EQ(Rows("stock"), QStringList({"1|A-1|Молоко|12|3.5|100001|Склад номер один",
                                          "2|B-2|Сыр ?|7|1.25|42|новая"}));
    EXPECT_TRUE(Bytes("stock.dbf").contains("\x91\xEB\xE0 ?"));  // in code page 866
}

TEST_F(DbaseTest, RejectedRowsLeaveBothFilesAsTheyWere) {
    TDbaseFile people(context, folder, "people", true);
    // Each case must leave both files byte for byte as they are here.
    const QByteArray dbf = Bytes("people.dbf"), dbt = Bytes("people.dbt");
    // Every row that will be refused carries this memo, so a memo written before the refusal would
    // show as a change in people.dbt.
    const QString memo = "a memo that must not be written";
    struct Case {
        const char* What;
        TRow Row;
        int64_t Number;  // 0: appended
        int32_t Error;
    };
    // A Number of 0 appends; any other value updates that record. Record 2 is deleted, and 5 lies
    // past the four records.
    const Case cases[] = {
        {"text too long", {QString(21, 'x'), {}, {}, {}, memo}, 0, 3163},
        {"number too wide", {QString("x"), {}, 123456789.0, {}, memo}, 1, 3349},
        {"not a date", {QString("x"), QString("soon"), {}, {}, memo}, 0, 3421},
        {"bytes for text", {QByteArray("\x01"), {}, {}, {}, memo}, 0, 3421},
        {"too many values", {QString("x"), {}, {}, {}, memo, QString("extra")}, 0, 3001},
        {"deleted record", {QString("x")}, 2, 3167},
        {"no such record", {QString("x")}, 5, 3021},
    };
    for (const Case& c : cases) {
        // The void cast gives both branches of the conditional the same type.
        EXPECT_EQ(ErrorOf([&] { c.Number ? people.Update(c.Number, c.Row) : (void)people.Append(c.Row); }), c.Error)
            << c.What;
        EXPECT_EQ(Bytes("people.dbf"), dbf) << c.What;
        EXPECT_EQ(Bytes("people.dbt"), dbt) << c.What;
    }
    // A table opened without the write flag refuses to append.
    EXPECT_EQ(ErrorOf([&] { TDbaseFile(context, folder, "people").Append({QString("x")}); }), 3027);
}
