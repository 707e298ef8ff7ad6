// Sorting and searching the control's grid on a linked table of a million rows. A title click
// runs from the control's handler to the grid's first screen and the counter; raw SQLite runs
// the ORDER BY of a screen and the count on the same file. A keystroke in the search box runs
// from the box's change to the screen of the row found and the counter; raw SQLite runs the
// same lookup, the count of the rows before the row found and its screen. Both on an indexed
// and on an unindexed field. The peak memory of such a run is measured at 100,000 and at
// 1,000,000 rows.
#include "bench/ControlFixture.h"
#include "bench/DbFixture.h"

#include "platform/messages/Messages.h"
#include "platform/widgets/DBGrid.h"
#include "platform/widgets/Panel.h"

#include <QCheckBox>
#include <QLineEdit>
#include <benchmark/benchmark.h>
#include <sqlite3.h>
#include <map>
#include <memory>
#include <stdexcept>

namespace {

using bench::guarded;
using bench::Seconds;
using bench::TRawDatabase;

constexpr int kRows = 1000000;
constexpr int kScreen = 25;
// The row whose values the searches type: past the middle of the table and, as its values
// are spread evenly, past the middle of their order too.
constexpr int targetOf(int rows) { return rows * 7 / 10; }

// A linked database of Orders with `rows` rows and a started control that shows the whole
// table. Code is indexed, Name is not; both hold seven-digit strings in an order of their own.
class TGridFixture : public bench::TControlFixture {
public:
    static TGridFixture& Get(int rows) {
        std::unique_ptr<TGridFixture>& instance = instances_[rows];
        if (!instance)
            instance.reset(new TGridFixture(rows));
        return *instance;
    }
    static void Release() { instances_.clear(); }

    int Column(const QString& field) {
        for (int i = 0; i < Form().Grid1->ColumnCount(); ++i)
            if (Form().Grid1->ColumnFieldName(i) == field)
                return i;
        throw std::runtime_error("the grid has no column " + field.toStdString());
    }

private:
    explicit TGridFixture(int rows) {
        makeLinkedDatabase(rows);
        StartAct();
        StartControl(QStringLiteral("Orders"));
        if (Form().KADTable->RecordCount() != rows)
            throw std::runtime_error("the control does not show the whole table");
    }

    // The table as the engine makes it (so that its catalogue knows it); its rows written by
    // SQLite itself.
    void makeLinkedDatabase(int rows) {
        linked_ = HomeFile(QStringLiteral("Linked.mdb"));
        const dao::DatabasePtr database = bench::CreateEngine()->CreateDatabase(linked_, dao::dbLangGeneral, dao::dbVersion40);
        database->Execute(QStringLiteral("CREATE TABLE Orders (ID COUNTER PRIMARY KEY, Code TEXT(16), Name TEXT(16), "
                                         "Amount LONG, Price DOUBLE)"));
        database->Execute(QStringLiteral("CREATE INDEX ByCode ON Orders (Code)"));
        database->Close();
        TRawDatabase raw(linked_);
        raw.Exec(QStringLiteral("BEGIN; "
                                "WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < %1) "
                                "INSERT INTO Orders (ID, Code, Name, Amount, Price) "
                                "SELECT i, printf('%07d', (i * 7919) % 1000003), printf('%07d', (i * 4099) % 1000003), "
                                "(i * 7919) % 100003, i / 100.0 FROM n; "
                                "COMMIT")
                     .arg(rows)
                     .toUtf8()
                     .constData());
    }

    static inline std::map<int, std::unique_ptr<TGridFixture>> instances_;
};

// The control's queued work runs; the screen from the current row on is read as the grid reads
// it when it draws, and the counter as the tool bar shows it.
void readScreen(TBrindle& f) {
    plat::ProcessMessages();
    QAbstractItemModel& rows = *f.Grid1->model();
    const int first = std::max(0, f.KADTable->RecNo() - 1);
    for (int row = first; row < std::min(rows.rowCount(), first + kScreen); ++row)
        for (int column = 0; column < rows.columnCount(); ++column)
            benchmark::DoNotOptimize(rows.index(row, column).data());
    benchmark::DoNotOptimize(f.panCounter->Caption());
}

// Reads every row of the statement, binding text to its parameters.
void runRaw(TRawDatabase& raw, const QByteArray& sql, const QList<QByteArray>& texts,
            const std::function<void(sqlite3_stmt*)>& row = {}) {
    const auto statement = raw.Prepare(sql.constData());
    for (int i = 0; i < texts.size(); ++i)
        sqlite3_bind_text(statement.get(), i + 1, texts[i].constData(), static_cast<int>(texts[i].size()), SQLITE_STATIC);
    int rc;
    while ((rc = sqlite3_step(statement.get())) == SQLITE_ROW) {
        for (int i = 0; i < sqlite3_column_count(statement.get()); ++i)
            benchmark::DoNotOptimize(sqlite3_column_text(statement.get(), i));
        if (row)
            row(statement.get());
    }
    raw.Check(rc, SQLITE_DONE);
}

// Each iteration is one click on the field's title; the clicks alternate ascending and
// descending. raw: the screen in the same order and the count.
void SortByTitle(benchmark::State& state, const char* field) {
    guarded(state, [&] {
        TGridFixture& fixture = TGridFixture::Get(kRows);
        TBrindle& f = fixture.Form();
        const int column = fixture.Column(QString::fromLatin1(field));
        TRawDatabase raw(fixture.Linked());
        bool descending = f.SortDescendingNext;
        const QByteArray count = QByteArrayLiteral("SELECT COUNT(*) FROM Orders");
        bench::compare(
            state,
            [&] {
                f.Grid1TitleClick(column);
                readScreen(f);
            },
            [&] {
                runRaw(raw,
                       QStringLiteral("SELECT * FROM Orders ORDER BY [%1] %2 LIMIT %3")
                           .arg(QLatin1String(field), descending ? QStringLiteral("DESC") : QStringLiteral("ASC"))
                           .arg(kScreen)
                           .toUtf8(),
                       {});
                runRaw(raw, count, {});
                descending = !descending;
            },
            [] {});
        if (f.KADTable->SortedBy().isEmpty() || f.KADTable->RecNo() != 1)
            throw std::runtime_error("the title click does not sort the grid");
        f.KADTable->SetSortedBy({});
        f.SortDescendingNext = false;
    });
}
// Four clicks: each direction twice.
BENCHMARK_CAPTURE(SortByTitle, Indexed, "Code")->UseManualTime()->Iterations(4)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(SortByTitle, Unindexed, "Name")->UseManualTime()->Iterations(4)->Unit(benchmark::kMillisecond);

// The value of the field in the target row, as the search types it.
QByteArray targetValue(TRawDatabase& raw, const char* field, int rows) {
    QByteArray value;
    runRaw(raw, QStringLiteral("SELECT [%1] FROM Orders WHERE ID = %2").arg(QLatin1String(field)).arg(targetOf(rows)).toUtf8(), {},
           [&](sqlite3_stmt* s) { value = reinterpret_cast<const char*>(sqlite3_column_text(s, 0)); });
    return value;
}

// Each iteration is one keystroke of the target's value typed into the search box with
// incremental search on, the grid in the table's own order; the box is emptied (to the first
// row) before the first key of each run. raw: the smallest value at or after the text, the
// count of the rows before the first row holding it, and the screen from that row on.
void IncrementalSearch(benchmark::State& state, const char* field) {
    guarded(state, [&] {
        TGridFixture& fixture = TGridFixture::Get(kRows);
        TBrindle& f = fixture.Form();
        TRawDatabase raw(fixture.Linked());
        const QByteArray value = targetValue(raw, field, kRows);
        f.KADTable->SetSortedBy({});
        f.Grid1->SetSelectedIndex(fixture.Column(QString::fromLatin1(field)));
        f.chkIncremental->setChecked(true);
        const QString name = QString::fromLatin1(field);
        const QByteArray nearest = QStringLiteral("SELECT [%1] FROM Orders WHERE [%1] >= ? ORDER BY [%1] LIMIT 1").arg(name).toUtf8();
        const QByteArray firstId = QStringLiteral("SELECT MIN(ID) FROM Orders WHERE [%1] = ?").arg(name).toUtf8();
        const QByteArray before = QByteArrayLiteral("SELECT COUNT(*) FROM Orders WHERE ID < ?");
        const QByteArray screen = QStringLiteral("SELECT * FROM Orders WHERE ID >= ? ORDER BY ID LIMIT %1").arg(kScreen).toUtf8();
        int typed = 0;
        bench::compare(
            state,
            [&] {
                f.edSearch->setText(QString::fromLatin1(value.left(typed)));
                readScreen(f);
            },
            [&] {
                QByteArray found, id;
                runRaw(raw, nearest, {value.left(typed)},
                       [&](sqlite3_stmt* s) { found = reinterpret_cast<const char*>(sqlite3_column_text(s, 0)); });
                runRaw(raw, firstId, {found}, [&](sqlite3_stmt* s) { id = reinterpret_cast<const char*>(sqlite3_column_text(s, 0)); });
                runRaw(raw, before, {id});
                runRaw(raw, screen, {id});
            },
            [&] {
                if (typed == value.size()) {
                    typed = 0;
                    f.edSearch->clear();
                    plat::ProcessMessages();
                }
                ++typed;
            });
        if (typed == value.size() && f.KADTable->RecNo() != targetOf(kRows))
            throw std::runtime_error("the search does not find the target row");
        f.edSearch->clear();
    });
}
// The seven keys of the target's value, typed twice.
BENCHMARK_CAPTURE(IncrementalSearch, Indexed, "Code")->UseManualTime()->Iterations(14)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(IncrementalSearch, Unindexed, "Name")->UseManualTime()->Iterations(14)->Unit(benchmark::kMillisecond);

// The sorts and searches above, four title clicks on each field and the target typed into the
// search box on each, at the size given: peak_kb is how far the run raises the peak resident
// memory above the fixture's own. It should not grow with the rows beyond SQLite's caches.
void GridMemory(benchmark::State& state) {
    guarded(state, [&] {
        const int rows = static_cast<int>(state.range(0));
        // One control at a time: each size is measured over a fixture of its own.
        TGridFixture::Release();
        TGridFixture& fixture = TGridFixture::Get(rows);
        TBrindle& f = fixture.Form();
        TRawDatabase raw(fixture.Linked());
        for (auto _ : state) {
            state.counters["peak_kb"] = bench::PeakGrowthKb([&] {
                for (const char* field : {"Code", "Name"}) {
                    const int column = fixture.Column(QString::fromLatin1(field));
                    for (int click = 0; click < 4; ++click) {
                        f.Grid1TitleClick(column);
                        readScreen(f);
                    }
                    f.KADTable->SetSortedBy({});
                    f.chkIncremental->setChecked(true);
                    const QByteArray value = targetValue(raw, field, rows);
                    for (int typed = 1; typed <= value.size(); ++typed) {
                        f.edSearch->setText(QString::fromLatin1(value.left(typed)));
                        readScreen(f);
                    }
                    f.edSearch->clear();
                }
            });
        }
    });
}
BENCHMARK(GridMemory)->Arg(100000)->Arg(kRows)->Iterations(1)->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) {
    return bench::RunControlBenchmarks(argc, argv, [] { TGridFixture::Release(); });
}
