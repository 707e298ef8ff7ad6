// The export's workbook writers: a table's rows (a text, an integer, a double, a date and a
// memo) read from an SQLite file and written to ".xlsx" and ".xls". ".xlsx" is measured
// against libxlsxwriter writing the same rows itself in constant-memory mode (the format's
// floor), ".xls" against sqlite3's shell writing the same rows as CSV (.mode csv, .once), in
// the same run: "ratio" is ours/raw.
// An ".xls" sheet holds 65,536 rows, the header included, so ".xls" writes 65,535 rows.
// "peak_kb" is how far one write raises the process's peak memory: flat in the row count for
// ".xlsx" (compare 100,000 with 1,000,000 rows); for ".xls" it grows with the distinct texts,
// which every row of this table brings.
#include "bench/DbFixture.h"
#include "bench/ExportRaw.h"
#include "bench/SourcesSupport.h"
#include "platform/db/export/XlsSink.h"
#include "platform/db/export/XlsxSink.h"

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

const QList<plat::db::TExportColumn> kColumns = {{"name", plat::db::TExportKind::Text},
                                                 {"n", plat::db::TExportKind::Integer},
                                                 {"x", plat::db::TExportKind::Double},
                                                 {"d", plat::db::TExportKind::Date},
                                                 {"memo", plat::db::TExportKind::Memo}};
constexpr const char* kSelect = "SELECT name, n, x, d, memo FROM t";

// The table's rows, read with one statement, through the sink.
void exportRows(const TTable& table, plat::db::TExportSink& sink) {
    const int64_t rows = bench::SinkRows(table.Path(), kSelect, kColumns, sink);
    if (rows != table.Rows())
        throw std::runtime_error("exported " + std::to_string(rows) + " rows");
}

using TMakeSink = std::unique_ptr<plat::db::TExportSink> (*)(const QString&, const QString&);

void writeWorkbook(benchmark::State& state, TMakeSink make, const char* extension) {
    guarded(state, [&] {
        const TTable& table = TTable::Get(static_cast<int>(state.range(0)));
        const bool xlsx = QByteArray(extension) == "xlsx";
        const QString book = table.File(QStringLiteral("rows.") + extension),
                      csv = table.File(xlsx ? "raw.xlsx" : "rows.csv");
        auto ours = [&] { exportRows(table, *make(book, QStringLiteral("Rows"))); };
        auto raw = [&] {
            if (xlsx)
                bench::WriteRawXlsx(table.Path(), kSelect, kColumns, csv);
            else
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
