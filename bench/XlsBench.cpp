// The export's workbook writers: a table's rows (a text, an integer, a double, a date and a
// memo) read from an SQLite file and written to ".xlsx" and ".xls", against sqlite3's shell
// writing the same rows as CSV (.mode csv, .once) in the same run: "ratio" is ours/raw.
// An ".xls" sheet holds 65,536 rows, the header included, so ".xls" writes 65,535 rows.
// "peak_kb" is how far one write raises the process's peak memory: flat in the row count for
// ".xlsx" (compare 100,000 with 1,000,000 rows); for ".xls" it grows with the distinct texts,
// which every row of this table brings.
#include "bench/DbFixture.h"
#include "bench/SourcesSupport.h"
#include "platform/db/export/XlsSink.h"
#include "platform/db/export/XlsxSink.h"

#include <QDate>
#include <QFile>
#include <QTemporaryDir>
#include <benchmark/benchmark.h>
#include <map>
#include <sqlite3.h>
#include <stdexcept>

namespace {

using bench::compare;
using bench::guarded;

constexpr int kRuns = 3;

// An SQLite file with the table t of that many rows, made once per row count.
class TTable {
public:
    static const TTable& Get(int rows) {
        static std::map<int, std::unique_ptr<TTable>> tables;
        auto& table = tables[rows];
        if (!table)
            table.reset(new TTable(rows));
        return *table;
    }

    QString File(const QString& name) const { return dir_.filePath(name); }
    const QString& Path() const { return path_; }
    int Rows() const { return rows_; }

private:
    explicit TTable(int rows) : path_(dir_.filePath("rows.db")), rows_(rows) {
        QFile(path_).open(QIODevice::WriteOnly);  // an empty file is a new database
        bench::TRawDatabase db(path_);
        db.Exec("CREATE TABLE t (name TEXT, n INTEGER, x REAL, d TEXT, memo TEXT)");
        const QByteArray fill = QStringLiteral(
                                    "WITH RECURSIVE c(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM c WHERE i < %1) "
                                    "INSERT INTO t SELECT 'Name ' || i || ', \"' || (i % 997) || '\"', i, i * 1.25, "
                                    "date('2000-01-01', '+' || (i % 9000) || ' days'), "
                                    "'Memo ' || i || ' ' || printf('%.300c', 'x') FROM c")
                                    .arg(rows)
                                    .toUtf8();
        db.Exec(fill.constData());
    }

    QTemporaryDir dir_;
    QString path_;
    int rows_;
};

QString text(sqlite3_stmt* statement, int column) {
    return QString::fromUtf8(reinterpret_cast<const char*>(sqlite3_column_text(statement, column)),
                             sqlite3_column_bytes(statement, column));
}

// The table's rows, read with one statement, through the sink.
void exportRows(const TTable& table, plat::db::TExportSink& sink) {
    using plat::db::TExportKind;
    bench::TRawDatabase db(table.Path());
    const auto statement = db.Prepare("SELECT name, n, x, d, memo FROM t");
    sink.Begin({{"name", TExportKind::Text},
                {"n", TExportKind::Integer},
                {"x", TExportKind::Double},
                {"d", TExportKind::Date},
                {"memo", TExportKind::Memo}});
    QVariantList row(5);
    int rows = 0;
    for (int rc; (rc = sqlite3_step(statement.get())) != SQLITE_DONE; ++rows) {
        db.Check(rc, SQLITE_ROW);
        row[0] = text(statement.get(), 0);
        row[1] = qlonglong(sqlite3_column_int64(statement.get(), 1));
        row[2] = sqlite3_column_double(statement.get(), 2);
        row[3] = QDate::fromString(text(statement.get(), 3), Qt::ISODate);
        row[4] = text(statement.get(), 4);
        sink.Row(row);
    }
    sink.Finish();
    if (rows != table.Rows())
        throw std::runtime_error("exported " + std::to_string(rows) + " rows");
}

using TMakeSink = std::unique_ptr<plat::db::TExportSink> (*)(const QString&, const QString&);

void writeWorkbook(benchmark::State& state, TMakeSink make, const char* extension) {
    guarded(state, [&] {
        const TTable& table = TTable::Get(static_cast<int>(state.range(0)));
        const QString book = table.File(QStringLiteral("rows.") + extension), csv = table.File("rows.csv");
        auto ours = [&] { exportRows(table, *make(book, QStringLiteral("Rows"))); };
        auto raw = [&] {
            bench::RunProgram("sqlite3", {table.Path(), ".mode csv", ".once \"" + csv + "\"", "SELECT * FROM t"});
        };
        compare(state, ours, raw, [&] {
            QFile::remove(book);
            QFile::remove(csv);
        });
        state.counters["peak_kb"] = static_cast<double>(bench::PeakGrowthKb(ours));
    });
}

void WriteXlsx(benchmark::State& state) { writeWorkbook(state, plat::db::NewXlsxSink, "xlsx"); }
void WriteXls(benchmark::State& state) { writeWorkbook(state, plat::db::NewXlsSink, "xls"); }

BENCHMARK(WriteXlsx)->Arg(100000)->Iterations(kRuns)->UseManualTime()->Unit(benchmark::kMillisecond);
BENCHMARK(WriteXls)->Arg(65535)->Iterations(kRuns)->UseManualTime()->Unit(benchmark::kMillisecond);
// A million rows: .xlsx memory stays where it was at 100,000.
BENCHMARK(WriteXlsx)->Arg(1000000)->Iterations(1)->UseManualTime()->Unit(benchmark::kMillisecond);

}  // namespace
