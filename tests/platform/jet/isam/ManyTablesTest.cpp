// A source of hundreds of tables opened as a database: the engine keeps only some of them read
// at a time, and what it lets go must read back the same. A table is read again with the same
// rows, names and types; a table an open recordset reads stays; a table written stays until its
// write is saved or rolled back; a file changed on disk is read again.
#include "tests/platform/jet/isam/IsamTestSupport.h"
#include "tests/support/Printers.h"

#include <gtest/gtest.h>
#include <fcntl.h>
#include <sys/stat.h>

using namespace plat;
using namespace dao;

namespace {

// More than the engine keeps read at once, twice over.
constexpr int Tables = 300;

struct TSource {
    const char* Kind;
    const char* Connect;
    bool Writable;
};

const TSource Sources[] = {
    {"html", "HTML Import;HDR=YES", false},
    {"text", "Text;", true},
};

void PrintTo(const TSource& source, std::ostream* os) { *os << source.Kind; }

class ManyTablesTest : public ::testing::TestWithParam<TSource> {
protected:
    void SetUp() override {
        engine = isamtest::WritableFolders(home);
        Write(1);
        db = engine->OpenDatabase(Path(), false, !GetParam().Writable, GetParam().Connect);
    }

    bool Html() const { return QByteArray(GetParam().Kind) == "html"; }
    QString Path() const { return home.file(Html() ? "many.html" : "many"); }
    QString Name(int table) const {
        return Html() ? QStringLiteral("Table%1").arg(table) : QStringLiteral("t%1#csv").arg(table);
    }
    QString File(int table) const { return home.file(QStringLiteral("many/t%1.csv").arg(table)); }

    // The rows of table i as the edition of the files writes them.
    static QStringList Expected(int table, int edition) {
        return {QStringLiteral("%1|v%2 first %1").arg(table).arg(edition),
                QStringLiteral("%1|v%2 second %3").arg(table + 10000).arg(edition).arg(table)};
    }

    // Writes every table's file(s), each a little later than what was there.
    void Write(int edition) {
        auto later = [edition](const QString& file) {
            struct stat now {};
            ASSERT_EQ(::stat(QFile::encodeName(file).constData(), &now), 0);
            timespec times[2] = {now.st_atim, now.st_mtim};
            times[1].tv_sec += 10 * edition;
            ASSERT_EQ(::utimensat(AT_FDCWD, QFile::encodeName(file).constData(), times, 0), 0);
        };
        if (Html()) {
            QByteArray html = "<html><body>\n";
            for (int i = 1; i <= Tables; ++i) {
                const QStringList rows = Expected(i, edition);
                html += "<table><tr><th>ID</th><th>Name</th></tr>";
                for (const QString& row : rows)
                    html += "<tr><td>" + row.section('|', 0, 0).toUtf8() + "</td><td>" +
                            row.section('|', 1).toUtf8() + "</td></tr>";
                html += "</table>\n";
            }
            QFile out(Path());
            ASSERT_TRUE(out.open(QIODevice::WriteOnly));
            out.write(html + "</body></html>\n");
            out.close();
            later(Path());
            return;
        }
        QDir().mkpath(Path());
        for (int i = 1; i <= Tables; ++i) {
            QByteArray csv = "ID,Name\r\n";
            for (const QString& row : Expected(i, edition))
                csv += row.section('|', 0, 0).toUtf8() + ",\"" + row.section('|', 1).toUtf8() + "\"\r\n";
            QFile out(File(i));
            ASSERT_TRUE(out.open(QIODevice::WriteOnly));
            out.write(csv);
            out.close();
            later(File(i));
        }
    }

    // The rows left to read, as "ID|Name".
    static QStringList Rows(const RecordsetPtr& rs) {
        QStringList rows;
        for (; !rs->Eof(); rs->MoveNext())
            rows << VarToStr(rs->FieldByName("ID")->Value()) + '|' + VarToStr(rs->FieldByName("Name")->Value());
        return rows;
    }
    // The fields of a table as its definition gives them: "name:type".
    QStringList Fields(int table) {
        QStringList fields;
        const auto defs = db->DbTableDefs()->Item(Name(table))->TableFields();
        for (int i = 0; i < defs->Count(); ++i)
            fields << QStringLiteral("%1:%2").arg(defs->Item(i)->Name()).arg(defs->Item(i)->Type());
        return fields;
    }
    QStringList Read(int table) { return Rows(db->OpenRecordset(Name(table), dbOpenSnapshot)); }
    QStringList Selected(int table) {
        return Rows(db->OpenRecordset(QStringLiteral("SELECT * FROM [%1] ORDER BY ID").arg(Name(table))));
    }

    testsupport::TempHome home;
    ComPtr<DBEngine> engine;
    DatabasePtr db;
};

TEST_P(ManyTablesTest, EveryTableReadsTheSameWhenOpenedAgain) {
    ASSERT_EQ(db->DbTableDefs()->Count(), Tables);
    const QStringList fields = Fields(1);
    ASSERT_EQ(fields.size(), 2);
    for (int i = 1; i <= Tables; ++i)
        ASSERT_EQ(Read(i), Expected(i, 1)) << i;
    // Again in every order and by every way of reading, the tables read first long let go.
    for (int i = Tables; i >= 1; --i)
        ASSERT_EQ(Selected(i), Expected(i, 1)) << i;
    for (int i = 1; i <= Tables; i += 7) {
        ASSERT_EQ(Fields(i), fields) << i;
        ASSERT_EQ(Read(i), Expected(i, 1)) << i;
    }
    for (const int i : {1, Tables, 2, Tables / 2, 1})
        ASSERT_EQ(Rows(db->OpenRecordset(QStringLiteral("SELECT a.ID, b.Name FROM [%1] AS a, [%2] AS b "
                                                        "WHERE a.ID = b.ID ORDER BY a.ID")
                                             .arg(Name(i), Name(i)))),
                  Expected(i, 1))
            << i;
    ASSERT_EQ(db->DbTableDefs()->Count(), Tables);
}

TEST_P(ManyTablesTest, AnOpenRecordsetKeepsItsTables) {
    // Each kind of recordset kept open alone on table 1 (a join: 1 and 2) while every table is read.
    struct TCase {
        const char* What;
        std::function<RecordsetPtr()> Open;
        QStringList Rows;  // what it reads from its first row on
    };
    const QString join =
        QStringLiteral("SELECT a.ID, b.Name FROM [%1] AS a, [%2] AS b WHERE a.ID + 1 = b.ID ORDER BY a.ID");
    const TCase cases[] = {
        {"table", [&] { return db->OpenRecordset(Name(1)); }, Expected(1, 1)},
        {"dynaset", [&] { return db->OpenRecordset(Name(1), dbOpenDynaset); }, Expected(1, 1)},
        {"snapshot", [&] { return db->OpenRecordset(Name(1), dbOpenSnapshot); }, Expected(1, 1)},
        {"clone",  // of a recordset closed since
         [&] {
             const RecordsetPtr clone = db->OpenRecordset(Name(1), dbOpenDynaset)->Clone();
             clone->MoveFirst();
             return clone;
         },
         Expected(1, 1)},
        {"joined dynaset",
         [&] { return db->OpenRecordset(join.arg(Name(1), Name(2)), dbOpenDynaset); },
         {"1|v1 first 2", "10001|v1 second 2"}},
        {"forward-only", [&] { return db->OpenRecordset(Name(1), dbOpenForwardOnly); },
         Expected(1, 1)},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.What);
        const RecordsetPtr kept = c.Open();
        ASSERT_EQ(VarToStr(kept->FieldByName("ID")->Value()), c.Rows[0].section('|', 0, 0));
        for (int i = 1; i <= Tables; ++i)
            ASSERT_EQ(Read(i), Expected(i, 1)) << i;
        if (std::string(c.What) != "forward-only") {
            kept->MoveLast();
            kept->MoveFirst();
        }
        EXPECT_EQ(Rows(kept), c.Rows);
        if (std::string(c.What) != "forward-only") {
            kept->Requery();
            EXPECT_EQ(Rows(kept), c.Rows);
        }
    }
    // A walk stopped halfway holds SQLite's statement: it reads on after every other table.
    const RecordsetPtr walk = db->OpenRecordset(Name(1), dbOpenForwardOnly);
    walk->MoveNext();
    for (int i = 2; i <= Tables; ++i)
        ASSERT_EQ(Read(i), Expected(i, 1)) << i;
    EXPECT_EQ(Rows(walk), Expected(1, 1).mid(1));
}

TEST_P(ManyTablesTest, FilesChangedOnDiskAreReadAgain) {
    for (int i = 1; i <= Tables; ++i)
        ASSERT_EQ(Read(i), Expected(i, 1)) << i;
    Write(2);
    // Those still read and those let go alike.
    for (const int i : {Tables, 1, Tables - 1, 2})
        ASSERT_EQ(Read(i), Expected(i, 2)) << i;
    for (int i = 1; i <= Tables; ++i)
        ASSERT_EQ(Selected(i), Expected(i, 2)) << i;
}

TEST_P(ManyTablesTest, AWrittenTableKeepsItsWrite) {
    if (!GetParam().Writable)
        GTEST_SKIP() << "the format is read only";
    enum class TEnd { NoTransaction, Committed, RolledBack };
    const WorkspacePtr ws = engine->DefaultWorkspace();
    int table = 0;
    for (const TEnd end : {TEnd::NoTransaction, TEnd::Committed, TEnd::RolledBack}) {
        SCOPED_TRACE(int(end));
        table += 1;
        if (end != TEnd::NoTransaction)
            ws->BeginTrans();
        {
            const RecordsetPtr rs = db->OpenRecordset(Name(table), dbOpenDynaset);
            rs->Edit();
            rs->FieldByName("Name")->SetValue(Variant(QStringLiteral("changed %1").arg(table)));
            rs->Update();
        }
        for (int i = 4; i <= Tables; ++i)
            ASSERT_EQ(Read(i), Expected(i, 1)) << i;
        if (end == TEnd::Committed)
            ws->CommitTrans();
        if (end == TEnd::RolledBack)
            ws->Rollback();
        for (int i = 4; i <= Tables; ++i)
            ASSERT_EQ(Read(i), Expected(i, 1)) << i;

        QStringList rows = Expected(table, 1);
        if (end != TEnd::RolledBack)
            rows[0] = QStringLiteral("%1|changed %1").arg(table);
        EXPECT_EQ(Read(table), rows);
        EXPECT_EQ(isamtest::FileBytes(File(table)).contains(QStringLiteral("changed %1").arg(table).toUtf8()),
                  end != TEnd::RolledBack);
    }
    // The writes are in the files: another database reads them.
    db->Close();
    db = engine->OpenDatabase(Path(), false, true, GetParam().Connect);
    EXPECT_EQ(Read(1).first(), "1|changed 1");
    EXPECT_EQ(Read(2).first(), "2|changed 2");
    EXPECT_EQ(Read(3), Expected(3, 1));
}

INSTANTIATE_TEST_SUITE_P(Sources, ManyTablesTest, ::testing::ValuesIn(Sources));

}  // namespace
