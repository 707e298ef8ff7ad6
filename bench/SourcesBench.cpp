// Outside sources read through the engine, against the programs that come with them doing the
// same reading in the same run: a CSV file through the Text format against sqlite3's .import,
// and a PostgreSQL table through a linked ODBC table against raw ODBC with the same driver (and
// psql's \copy). Each reports ours/raw as "ratio".
#include "bench/DbFixture.h"
#include "bench/SourcesSupport.h"

#include <QDir>
#include <QFile>
#include <benchmark/benchmark.h>
#include <sqlite3.h>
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

// An HTML file of `tables` tables of one cell each.
QString writeHtmlTables(const bench::TEngineHome& home, int tables) {
    const QString path = home.File(QStringLiteral("tables%1.html").arg(tables));
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly))
        throw std::runtime_error("cannot write " + path.toStdString());
    file.write("<html><body>\n");
    for (int i = 1; i <= tables; ++i)
        file.write(QStringLiteral("<table><tr><td>%1</td></tr></table>\n").arg(i).toUtf8());
    file.write("</body></html>\n");
    return path;
}

// Opens every table of the file (a recordset of each, its one value read); returns the seconds.
double openEveryTable(const bench::TEngineHome& home, const QString& path) {
    return Seconds([&] {
        const dao::DatabasePtr database = home.Engine().OpenDatabase(path, plat::Variant(false), true, "HTML Import;HDR=NO");
        const QStringList names = [&] {
            QStringList all;
            const auto defs = database->DbTableDefs();
            for (int i = 0; i < defs->Count(); ++i)
                all << defs->Item(i)->Name();
            return all;
        }();
        for (const QString& name : names)
            benchmark::DoNotOptimize(database->OpenRecordset(name)->RecordFields()->Item(0)->Value());
        database->Close();
    });
}

constexpr int kFewTables = 1000, kManyTables = 4000;

// Opening every table of an HTML file of kManyTables one-cell tables, against the same of a
// file of kFewTables: per_table_growth is the time per table of the large file over that of
// the small one (1 when opening N tables is linear in N), raw_per_table_growth the same of the
// raw work. ratio: against SQLite making as many one-cell tables in a database in memory and
// reading each back.
void OpenManyHtmlTables(benchmark::State& state) {
    guarded(state, [&] {
        const bench::TEngineHome home;
        const QString few = writeHtmlTables(home, kFewTables), many = writeHtmlTables(home, kManyTables);
        auto raw = [&](int tables) {
            sqlite3* db = nullptr;
            sqlite3_open(":memory:", &db);
            for (int i = 1; i <= tables; ++i) {
                const std::string table = "t" + std::to_string(i);
                sqlite3_exec(db, ("CREATE TABLE " + table + " (F1 REAL); INSERT INTO " + table + " VALUES (" +
                                  std::to_string(i) + ")").c_str(), nullptr, nullptr, nullptr);
                sqlite3_stmt* select = nullptr;
                sqlite3_prepare_v2(db, ("SELECT * FROM " + table).c_str(), -1, &select, nullptr);
                while (sqlite3_step(select) == SQLITE_ROW)
                    benchmark::DoNotOptimize(sqlite3_column_double(select, 0));
                sqlite3_finalize(select);
            }
            sqlite3_close(db);
        };
        double large = 0, small = 0, rawTotal = 0, rawSmall = 0;
        for (auto _ : state) {
            const double o = openEveryTable(home, many);
            small += openEveryTable(home, few);
            rawTotal += Seconds([&] { raw(kManyTables); });
            rawSmall += Seconds([&] { raw(kFewTables); });
            large += o;
            state.SetIterationTime(o);
        }
        state.counters["ratio"] = large / rawTotal;
        state.counters["per_table_growth"] = (large / kManyTables) / (small / kFewTables);
        // SQLite's own: each new table of a schema costs it a pass over the schema's entries.
        state.counters["raw_per_table_growth"] = (rawTotal / kManyTables) / (rawSmall / kFewTables);
        state.counters["few_ms"] = benchmark::Counter(small * 1e3 / state.iterations());
    });
}
BENCHMARK(OpenManyHtmlTables)->Iterations(2)->UseManualTime()->Unit(benchmark::kMillisecond);

// A PostgreSQL table of rows rows named name (a key, a text, a decimal and a date), made on the
// server by generate_series.
void makeServerTable(const bench::TPostgresServer& server, const QString& name, int rows) {
    server.Psql(QStringLiteral("CREATE TABLE %1 (id INTEGER PRIMARY KEY, name VARCHAR(50), amount NUMERIC(12,2), "
                               "placed DATE); "
                               "INSERT INTO %1 SELECT i, 'Name ' || i || ', ' || i % 997, i * 1.25, "
                               "DATE '2000-01-01' + i % 9000 FROM generate_series(1, %2) AS i; ANALYZE %1")
                    .arg(name)
                    .arg(rows));
}

// A local database linking the server's tables under their own names.
QString linkTables(const bench::TEngineHome& home, const bench::TPostgresServer& server, const QStringList& tables) {
    const QString path = home.File("links.mdb");
    const dao::DatabasePtr links = home.Engine().CreateDatabase(path, dao::dbLangGeneral, dao::dbVersion40);
    for (const QString& table : tables)
        links->DbTableDefs()->Append(links->CreateTableDef(table, 0, table, server.OdbcConnect()));
    links->Close();
    return path;
}

// The kRows rows of a linked PostgreSQL table read through a recordset (opening the local
// database and so connecting included); raw: a program of its own connects with the same
// driver and fetches them through bound arrays. copy_ratio: ours against psql copying the
// table's rows out.
void ReadPostgresThroughLink(benchmark::State& state) {
    guarded(state, [&] {
        const bench::TEngineHome home;
        const bench::TPostgresServer server;
        makeServerTable(server, "t", kRows);
        const QString path = linkTables(home, server, {"t"});

        auto ours = [&] {
            const dao::DatabasePtr database = home.Engine().OpenDatabase(path, plat::Variant(false), false, {});
            readAll(database->OpenRecordset("t"));
            database->Close();
        };
        auto raw = [&] {
            bench::TRawOdbc odbc(server.OdbcConnectionString());
            odbc.Prepare("SELECT * FROM t");
            if (odbc.Run({}) != kRows)
                throw std::runtime_error("raw ODBC read another number of rows");
        };
        auto copy = [&] { server.Psql("\\copy (SELECT * FROM t) TO '/dev/null'"); };
        double oursTotal = 0, rawTotal = 0, copyTotal = 0;
        for (auto _ : state) {
            const double o = Seconds(ours);
            rawTotal += Seconds(raw);
            copyTotal += Seconds(copy);
            oursTotal += o;
            state.SetIterationTime(o);
        }
        state.counters["ratio"] = oursTotal / rawTotal;
        state.counters["copy_ratio"] = oursTotal / copyTotal;
        state.counters["raw_us"] = benchmark::Counter(rawTotal * 1e6 / state.iterations());
    });
}
BENCHMARK(ReadPostgresThroughLink)->Iterations(kRuns)->UseManualTime()->Unit(benchmark::kMillisecond);

constexpr int kFirstRows = 50;

// Opening a linked PostgreSQL table and reading every field of its first kFirstRows rows
// (opening the local database and so connecting included), on a table of 1,000,000 rows;
// ratio: against raw ODBC fetching those rows by a prepared statement. large_small_time and
// large_small_kb: the time and the growth of peak memory against the same on a table of
// 100,000 rows: the cost does not grow with the table.
void OpenServerTableFirstRows(benchmark::State& state) {
    guarded(state, [&] {
        const bench::TEngineHome home;
        const bench::TPostgresServer server;
        makeServerTable(server, "large", 1000000);
        makeServerTable(server, "small", 100000);
        const QString path = linkTables(home, server, {"large", "small"});

        auto ours = [&](const QString& table) {
            const dao::DatabasePtr database = home.Engine().OpenDatabase(path, plat::Variant(false), false, {});
            const dao::RecordsetPtr rows = database->OpenRecordset(table, dao::dbOpenDynaset);
            const auto fields = rows->RecordFields();
            for (int row = 0; row < kFirstRows; ++row, rows->MoveNext())
                for (int i = 0; i < fields->Count(); ++i)
                    benchmark::DoNotOptimize(fields->Item(i)->Value());
            database->Close();
        };
        auto raw = [&] {
            bench::TRawOdbc odbc(server.OdbcConnectionString());
            odbc.Prepare(QStringLiteral("SELECT * FROM large ORDER BY id LIMIT %1").arg(kFirstRows));
            if (odbc.Run({}) != kFirstRows)
                throw std::runtime_error("raw ODBC read another number of rows");
        };
        ours("small");  // the engine's first use is not timed
        double large = 0, small = 0, rawTotal = 0;
        long largeKb = 0, smallKb = 0;
        for (auto _ : state) {
            double o = 0;
            largeKb += bench::PeakGrowthKb([&] { o = Seconds([&] { ours("large"); }); });
            smallKb += bench::PeakGrowthKb([&] { small += Seconds([&] { ours("small"); }); });
            rawTotal += Seconds(raw);
            large += o;
            state.SetIterationTime(o);
        }
        state.counters["ratio"] = large / rawTotal;
        state.counters["raw_us"] = benchmark::Counter(rawTotal * 1e6 / state.iterations());
        state.counters["large_small_time"] = large / small;
        state.counters["large_small_kb"] = double(std::max(largeKb, 1L)) / double(std::max(smallKb, 1L));
        state.counters["large_kb"] = double(largeKb) / state.iterations();
    });
}
BENCHMARK(OpenServerTableFirstRows)->Iterations(20)->UseManualTime()->Unit(benchmark::kMillisecond);

// On a PostgreSQL table of 1,000,000 rows with a timestamp column: FindFirst of a key near the
// end of the linked table's recordset (as a record move finds its row), and the rows of a
// timestamp range (the hundred rows of a day) read through a recordset; each with the local
// database opened (and so the server connected) anew. ratio: against psql running the same
// statement.
void FindAndTimestampRangeOnServer(benchmark::State& state) {
    guarded(state, [&] {
        const bench::TEngineHome home;
        const bench::TPostgresServer server;
        server.Psql("CREATE TABLE stamped (id INTEGER PRIMARY KEY, name VARCHAR(50), created TIMESTAMP); "
                    "INSERT INTO stamped SELECT i, 'Name ' || i, TIMESTAMP '2000-01-01' + i * INTERVAL '864 second' "
                    "FROM generate_series(1, 1000000) AS i; CREATE INDEX stamped_created ON stamped (created); "
                    "ANALYZE stamped");
        const QString path = linkTables(home, server, {"stamped"});
        auto ours = [&] {
            const dao::DatabasePtr database = home.Engine().OpenDatabase(path, plat::Variant(false), false, {});
            const dao::RecordsetPtr rows = database->OpenRecordset("stamped", dao::dbOpenDynaset);
            rows->FindFirst("id = 999990");
            if (rows->NoMatch() || rows->FieldByName("name")->Value().ToString() != "Name 999990")
                throw std::runtime_error("the find did not find its row");
            const dao::RecordsetPtr day = database->OpenRecordset(
                "SELECT * FROM stamped WHERE created >= #2020-06-01# AND created < #2020-06-02#", dao::dbOpenSnapshot);
            int records = 0;
            for (; !day->Eof(); day->MoveNext(), ++records)
                benchmark::DoNotOptimize(day->FieldByName("name")->Value());
            if (records != 100)
                throw std::runtime_error("the day held " + std::to_string(records) + " rows, not 100");
            database->Close();
        };
        auto raw = [&] {
            server.Psql("SELECT * FROM stamped WHERE id = 999990; SELECT * FROM stamped WHERE created >= "
                        "'2020-06-01' AND created < '2020-06-02'");
        };
        ours();  // the engine's first use is not timed
        compare(state, ours, raw, [] {});
    });
}
BENCHMARK(FindAndTimestampRangeOnServer)->Iterations(kRuns)->UseManualTime()->Unit(benchmark::kMillisecond);

}  // namespace
