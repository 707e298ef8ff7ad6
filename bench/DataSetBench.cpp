// The table component over the engine against SQLite doing the same work on the same file:
// opening a large table for its first screen, filtering on an indexed text field, finding a
// record near the end of a large table, and appending rows in one transaction. Each reports ours/raw as "ratio".
#include "bench/DbFixture.h"

#include "platform/db/KADaoTable.h"

#include <benchmark/benchmark.h>
#include <sqlite3.h>
#include <limits>
#include <stdexcept>
#include <vector>

namespace {

using bench::guarded;
using bench::compare;
using bench::Seconds;
using bench::TFixture;
using bench::TRawDatabase;

constexpr int kFirstScreen = 50;
constexpr int kAppendedRows = 100000;

// Reads every column of the statement's rows, as a caller of SQLite would.
void readRows(TRawDatabase& raw, sqlite3_stmt* statement) {
    int rc;
    while ((rc = sqlite3_step(statement)) == SQLITE_ROW)
        for (int i = 0; i < sqlite3_column_count(statement); ++i)
            switch (sqlite3_column_type(statement, i)) {
                case SQLITE_INTEGER: benchmark::DoNotOptimize(sqlite3_column_int64(statement, i)); break;
                case SQLITE_FLOAT: benchmark::DoNotOptimize(sqlite3_column_double(statement, i)); break;
                case SQLITE_TEXT: benchmark::DoNotOptimize(sqlite3_column_text(statement, i)); break;
                default: break;
            }
    raw.Check(rc, SQLITE_DONE);
}

// Reads every field of the table's records from the current one on, up to limit records.
void readRecords(db::TKADaoTable& table, int limit) {
    for (int n = 0; n < limit && !table.Eof(); ++n, table.Next())
        for (int i = 0; i < table.FieldCount(); ++i)
            benchmark::DoNotOptimize(table.Fields(i).Value());
}

void openTable(db::TKADaoTable& rows, bench::TBareConnection& connection, const QString& table) {
    rows.SetDatabase(&connection);
    rows.SetTableName(table);
    rows.Open();
}

// Opens the table of state.range(0) rows and reads its first screen of records. rss_kb: how
// far one open and read raises the peak memory, on a fresh connection.
void OpenLargeTable(benchmark::State& state) {
    guarded(state, [&] {
        const QString table = QStringLiteral("Rows%1").arg(state.range(0));
        TFixture& fixture = TFixture::Get();
        bench::TBareConnection connection(fixture.OpenDatabase());
        TRawDatabase raw(fixture.Path());
        const QByteArray sql = QStringLiteral("SELECT * FROM %1 LIMIT %2").arg(table).arg(kFirstScreen).toUtf8();
        auto ours = [&] {
            db::TKADaoTable rows;
            openTable(rows, connection, table);
            readRecords(rows, kFirstScreen);
            rows.Close();
        };
        auto rawRead = [&] { readRows(raw, raw.Prepare(sql.constData()).get()); };
        state.counters["rss_kb"] = bench::PeakGrowthKb(ours);
        compare(state, ours, rawRead, [] {});
        connection.CoreDatabase()->Close();
    });
}
BENCHMARK(OpenLargeTable)->Arg(100000)->Arg(1000000)->UseManualTime()->Unit(benchmark::kMicrosecond);

// Sets a filter on the indexed City field of the open million-row table and reads every
// matching record (one in kCities); the city changes with each iteration.
void FilterIndexedText(benchmark::State& state) {
    guarded(state, [&] {
        TFixture& fixture = TFixture::Get();
        bench::TBareConnection connection(fixture.OpenDatabase());
        TRawDatabase raw(fixture.Path());
        db::TKADaoTable rows;
        openTable(rows, connection, QStringLiteral("Rows1000000"));
        rows.SetFiltered(true);
        int city = 0;
        auto ours = [&] {
            rows.SetFilter(QStringLiteral("[City] = 'City %1'").arg(city));
            readRecords(rows, std::numeric_limits<int>::max());
        };
        auto rawRead = [&] {
            const QByteArray value = QStringLiteral("City %1").arg(city).toUtf8();
            const auto statement = raw.Prepare("SELECT * FROM Rows1000000 WHERE City = ?");
            sqlite3_bind_text(statement.get(), 1, value.constData(), static_cast<int>(value.size()), SQLITE_STATIC);
            readRows(raw, statement.get());
        };
        compare(state, ours, rawRead, [&] { city = (city + 7) % bench::kCities; });
        rows.Close();
        connection.CoreDatabase()->Close();
    });
}
BENCHMARK(FilterIndexedText)->UseManualTime()->Unit(benchmark::kMicrosecond);

// Locates a record by its Name near the end of the open million-row table and reads the
// screen from it; raw: the row's key, its position counted, and the screen read by key.
void FindNearEnd(benchmark::State& state) {
    guarded(state, [&] {
        TFixture& fixture = TFixture::Get();
        bench::TBareConnection connection(fixture.OpenDatabase());
        TRawDatabase raw(fixture.Path());
        db::TKADaoTable rows;
        openTable(rows, connection, QStringLiteral("Rows1000000"));
        int target = 0;
        const auto name = [&] { return QStringLiteral("Name %1").arg(999000 + target); };
        auto ours = [&] {
            if (!rows.Locate(QStringLiteral("Name"), plat::Variant(name()), 0))
                throw std::runtime_error("FindNearEnd: no record found");
            benchmark::DoNotOptimize(rows.RecNo());
            readRecords(rows, kFirstScreen);
        };
        auto rawFind = [&] {
            const QByteArray value = name().toUtf8();
            const auto find = raw.Prepare("SELECT ID FROM Rows1000000 WHERE Name = ? ORDER BY ID LIMIT 1");
            sqlite3_bind_text(find.get(), 1, value.constData(), static_cast<int>(value.size()), SQLITE_STATIC);
            raw.Check(sqlite3_step(find.get()), SQLITE_ROW);
            const int64_t id = sqlite3_column_int64(find.get(), 0);
            const auto count = raw.Prepare("SELECT count(*) FROM Rows1000000 WHERE ID < ?");
            sqlite3_bind_int64(count.get(), 1, id);
            raw.Check(sqlite3_step(count.get()), SQLITE_ROW);
            benchmark::DoNotOptimize(sqlite3_column_int64(count.get(), 0));
            const auto screen = raw.Prepare("SELECT * FROM Rows1000000 WHERE ID >= ? ORDER BY ID LIMIT 50");
            sqlite3_bind_int64(screen.get(), 1, id);
            readRows(raw, screen.get());
        };
        compare(state, ours, rawFind, [&] { target = (target + 37) % 1000; });
        rows.Close();
        connection.CoreDatabase()->Close();
    });
}
BENCHMARK(FindNearEnd)->UseManualTime()->MinTime(2)->Unit(benchmark::kMicrosecond);

// Appends kAppendedRows records through the table component in one workspace transaction;
// raw: one prepared INSERT in one SQLite transaction. Both tables are emptied between runs.
void AppendRows(benchmark::State& state) {
    guarded(state, [&] {
        TFixture& fixture = TFixture::Get();
        const dao::DatabasePtr database = fixture.OpenDatabase();
        const dao::WorkspacePtr workspace = fixture.Workspace();
        bench::TBareConnection connection(database);
        TRawDatabase raw(fixture.Path());
        std::vector<QString> names, cities;
        std::vector<QByteArray> rawNames, rawCities;
        for (int i = 0; i < kAppendedRows; ++i) {
            names.push_back(QStringLiteral("Name %1").arg(i));
            cities.push_back(QStringLiteral("City %1").arg(i % bench::kCities));
            rawNames.push_back(names.back().toUtf8());
            rawCities.push_back(cities.back().toUtf8());
        }
        auto ours = [&] {
            workspace->BeginTrans();
            db::TKADaoTable rows;
            rows.SetDatabase(&connection);
            rows.SetTableName(QStringLiteral("Appended"));
            rows.Open();
            db::TField& name = rows.FieldByName(QStringLiteral("Name"));
            db::TField& city = rows.FieldByName(QStringLiteral("City"));
            db::TField& amount = rows.FieldByName(QStringLiteral("Amount"));
            db::TField& price = rows.FieldByName(QStringLiteral("Price"));
            for (int i = 0; i < kAppendedRows; ++i) {
                rows.Append();
                name.SetAsString(names[i]);
                city.SetAsString(cities[i]);
                amount.SetAsInteger(i);
                price.SetAsFloat(i / 100.0);
                rows.Post();
            }
            rows.Close();
            workspace->CommitTrans();
        };
        auto rawAppend = [&] {
            raw.Exec("BEGIN");
            const auto insert = raw.Prepare("INSERT INTO AppendedRaw (Name, City, Amount, Price) VALUES (?, ?, ?, ?)");
            sqlite3_stmt* statement = insert.get();
            for (int i = 0; i < kAppendedRows; ++i) {
                sqlite3_bind_text(statement, 1, rawNames[i].constData(), static_cast<int>(rawNames[i].size()),
                                  SQLITE_STATIC);
                sqlite3_bind_text(statement, 2, rawCities[i].constData(), static_cast<int>(rawCities[i].size()),
                                  SQLITE_STATIC);
                sqlite3_bind_int(statement, 3, i);
                sqlite3_bind_double(statement, 4, i / 100.0);
                raw.Check(sqlite3_step(statement), SQLITE_DONE);
                sqlite3_reset(statement);
            }
            raw.Exec("COMMIT");
        };
        auto empty = [&] {
            database->Execute(QStringLiteral("DELETE FROM Appended"));
            raw.Exec("DELETE FROM AppendedRaw");
        };
        compare(state, ours, rawAppend, empty);
        database->Close();
    });
}
BENCHMARK(AppendRows)->UseManualTime()->MinTime(2)->Unit(benchmark::kMillisecond);

}  // namespace
