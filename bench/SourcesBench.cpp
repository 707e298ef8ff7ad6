// Outside sources read whole through the engine, against the programs that come with them doing
// the same reading in the same run: a CSV file through the Text format against sqlite3's
// .import, and a PostgreSQL table through a linked ODBC table against psql's \copy. Each
// reports ours/raw as "ratio".
#include "bench/DbFixture.h"
#include "bench/SourcesSupport.h"

#include <QDir>
#include <QFile>
#include <benchmark/benchmark.h>
#include <stdexcept>
#include <vector>

namespace {

using bench::guarded;
using bench::compare;
using bench::Seconds;

constexpr int kRows = 100000;
constexpr int kRuns = 5;

// Reads every field of every record of the recordset; raises unless it held kRows records.
void readAll(const dao::RecordsetPtr& recordset) {
    std::vector<dao::FieldPtr> fields;
    const auto all = recordset->RecordFields();
    for (int i = 0; i < all->Count(); ++i)
        fields.push_back(all->Item(i));
    int records = 0;
    for (; !recordset->Eof(); recordset->MoveNext(), ++records)
        for (const dao::FieldPtr& field : fields)
            benchmark::DoNotOptimize(field->Value());
    if (records != kRows)
        throw std::runtime_error("read " + std::to_string(records) + " records, not " + std::to_string(kRows));
}

// A CSV file of kRows rows (an integer, a text, a decimal and a date) read through a recordset
// of the Text format's database over its folder; raw: sqlite3 imports the file into a new
// database.
void ReadCsvThroughText(benchmark::State& state) {
    guarded(state, [&] {
        const bench::TEngineHome home;
        const QString folder = home.File("text"), csv = folder + "/rows.csv", rawFile = home.File("raw.db");
        QDir().mkpath(folder);
        QFile file(csv);
        if (!file.open(QIODevice::WriteOnly))
            throw std::runtime_error("cannot write " + csv.toStdString());
        file.write("ID,Name,Amount,Placed\r\n");
        for (int i = 1; i <= kRows; ++i)
            file.write(QStringLiteral("%1,\"Name %1, %2\",%3,%4/%5/20%6\r\n")
                           .arg(i)
                           .arg(i % 997)
                           .arg(i * 1.25, 0, 'f', 2)
                           .arg(i % 12 + 1)
                           .arg(i % 28 + 1)
                           .arg(i % 25, 2, 10, QChar('0'))
                           .toUtf8());
        file.close();

        auto ours = [&] {
            const dao::DatabasePtr database = home.Engine().OpenDatabase(folder, plat::Variant(false), true, "Text;");
            readAll(database->OpenRecordset("rows#csv"));
            database->Close();
        };
        auto raw = [&] { bench::RunProgram("sqlite3", {rawFile, ".import --csv \"" + csv + "\" t"}); };
        compare(state, ours, raw, [&] { QFile::remove(rawFile); });
    });
}
BENCHMARK(ReadCsvThroughText)->Iterations(kRuns)->UseManualTime()->Unit(benchmark::kMillisecond);

// A PostgreSQL table of kRows rows (a key, a text, a decimal and a date) linked into a local
// database through ODBC; ours opens the database and reads the linked table through a
// recordset; raw: psql copies the table's rows out.
void ReadPostgresThroughLink(benchmark::State& state) {
    guarded(state, [&] {
        const bench::TEngineHome home;
        const bench::TPostgresServer server;
        server.Psql(QStringLiteral("CREATE TABLE t (id INTEGER PRIMARY KEY, name VARCHAR(50), amount NUMERIC(12,2), "
                                   "placed DATE); "
                                   "INSERT INTO t SELECT i, 'Name ' || i || ', ' || i % 997, i * 1.25, "
                                   "DATE '2000-01-01' + i % 9000 FROM generate_series(1, %1) AS i")
                        .arg(kRows));
        const QString path = home.File("links.mdb");
        const dao::DatabasePtr links = home.Engine().CreateDatabase(path, dao::dbLangGeneral, dao::dbVersion40);
        links->DbTableDefs()->Append(links->CreateTableDef("Rows", 0, "t", server.OdbcConnect()));
        links->Close();

        auto ours = [&] {
            const dao::DatabasePtr database = home.Engine().OpenDatabase(path, plat::Variant(false), false, {});
            readAll(database->OpenRecordset("Rows"));
            database->Close();
        };
        auto raw = [&] { server.Psql("\\copy (SELECT * FROM t) TO '/dev/null'"); };
        compare(state, ours, raw, [] {});
    });
}
BENCHMARK(ReadPostgresThroughLink)->Iterations(kRuns)->UseManualTime()->Unit(benchmark::kMillisecond);

}  // namespace
