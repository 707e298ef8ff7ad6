// Exporting a table of the engine's database: 100,000 and 1,000,000 rows (text, integer,
// double, date, memo) through the export run of the master table, against the same rows
// written without the engine in the same run: a CSV file by the sqlite3 shell (".mode csv",
// ".once"), an ".xlsx" workbook by libxlsxwriter in constant-memory mode, an ".xls" workbook
// (65,535 rows, what a sheet holds) by the export's own BIFF writer. ratio: ours/raw;
// peak_kb: how far the export raises the peak resident memory (flat from 100,000 to 1,000,000
// rows when nothing grows with the rows).
#include "bench/DbFixture.h"
#include "bench/ExportRaw.h"
#include "bench/SourcesSupport.h"
#include "platform/db/KADaoTable.h"
#include "platform/db/export/Export.h"
#include "platform/db/export/XlsSink.h"

#include <QCoreApplication>
#include <QFile>
#include <map>
#include <sqlite3.h>

namespace {

enum { fmText = 2, fmExcel8 = 4, fmExcel12 = 5 };

const QList<plat::db::TExportColumn> kColumns = {{"ID", plat::db::TExportKind::Integer},
                                                 {"Name", plat::db::TExportKind::Text},
                                                 {"Amount", plat::db::TExportKind::Double},
                                                 {"Placed", plat::db::TExportKind::DateTime},
                                                 {"Note", plat::db::TExportKind::Memo}};
constexpr const char* kSelect = "SELECT ID, Name, Amount, Placed, Note FROM Rows";

// An engine database with the table Rows of n rows, made once per size.
class TSource {
public:
    explicit TSource(int n) : path_(home_.File("export.mdb")) {
        const dao::DatabasePtr db = home_.Engine().CreateDatabase(path_, dao::dbLangGeneral, dao::dbVersion40);
        db->Execute(QStringLiteral("CREATE TABLE Rows (ID LONG, Name TEXT(50), Amount DOUBLE, Placed DATETIME, Note MEMO)"));
        db->Close();
        bench::TRawDatabase raw(path_);
        raw.Exec(QStringLiteral("BEGIN; WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < %1) "
                                "INSERT INTO Rows (ID, Name, Amount, Placed, Note) SELECT i, 'Name \"' || i || '\", ok', "
                                "i * 1.25, date('2000-01-01', '+' || (i % 9000) || ' days') || ' 08:30:00', "
                                "'Line one of ' || i || char(13, 10) || 'line two' FROM n; COMMIT")
                     .arg(n)
                     .toUtf8()
                     .constData());
    }
    static TSource& Of(int n) {
        static std::map<int, std::unique_ptr<TSource>> sources;
        auto& source = sources[n];
        if (!source)
            source = std::make_unique<TSource>(n);
        return *source;
    }
    const QString& Path() const { return path_; }
    QString File(const QString& name) const { return home_.File(name); }
    dao::DBEngine& Engine() const { return home_.Engine(); }

private:
    bench::TEngineHome home_;
    QString path_;
};

// The rows of Rows exported as the master table's are, the status area's message pump included.
void exportRows(TSource& source, int format, const QString& target) {
    const dao::DatabasePtr db = source.Engine().OpenDatabase(source.Path(), plat::Variant(false), true, {});
    bench::TBareConnection connection(db);
    db::TKADaoTable table;
    table.SetDatabase(&connection);
    table.SetTableName(QStringLiteral("Rows"));
    table.Open();
    const auto end = plat::db::ExportRows(table, plat::db::TExportRequest{format, target, QStringLiteral("Rows")},
                                          [](int, int) {
                                              QCoreApplication::processEvents();
                                              return false;
                                          });
    if (end != plat::db::TExportEnd::Done)
        throw std::runtime_error("the export did not complete");
    table.Close();
    db->Close();
}

void runExport(benchmark::State& state, int format, const QString& extension) {
    bench::guarded(state, [&] {
        const int n = int(state.range(0));
        TSource& source = TSource::Of(n);
        const QString ours = source.File("ours." + extension),
                      raw = source.File(format == fmText ? QStringLiteral("raw.csv") : "raw." + extension);
        long peakKb = -2;
        bench::compare(
            state,
            [&] {
                if (peakKb == -2)
                    peakKb = bench::PeakGrowthKb([&] { exportRows(source, format, ours); });
                else
                    exportRows(source, format, ours);
            },
            [&] {
                if (format == fmExcel12)
                    bench::WriteRawXlsx(source.Path(), kSelect, kColumns, raw);
                else if (format == fmExcel8)
                    bench::SinkRows(source.Path(), kSelect, kColumns, *plat::db::NewXlsSink(raw, QStringLiteral("Rows")));
                else
                    bench::RunProgram("sqlite3", {source.Path(), ".mode csv", ".headers on", ".once " + raw, kSelect});
            },
            [&] {
                QFile::remove(ours);
                QFile::remove(raw);
            });
        state.counters["peak_kb"] = double(peakKb);
    });
}

void ExportText(benchmark::State& state) { runExport(state, fmText, QStringLiteral("csv")); }
BENCHMARK(ExportText)->Arg(100000)->Arg(1000000)->Iterations(3)->UseManualTime()->Unit(benchmark::kMillisecond);

void ExportXlsx(benchmark::State& state) { runExport(state, fmExcel12, QStringLiteral("xlsx")); }
BENCHMARK(ExportXlsx)->Arg(100000)->Arg(1000000)->Iterations(3)->UseManualTime()->Unit(benchmark::kMillisecond);

void ExportXls(benchmark::State& state) { runExport(state, fmExcel8, QStringLiteral("xls")); }
BENCHMARK(ExportXls)->Arg(65535)->Iterations(3)->UseManualTime()->Unit(benchmark::kMillisecond);

}  // namespace
