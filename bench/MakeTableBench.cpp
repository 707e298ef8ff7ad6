// The make-table run: the rows of a saved query over a table of 100,000 rows that the query
// "TempQ" (10,000 keys) does not hold become a new table, from the control's run to its
// commit. raw SQLite makes the same table with INSERT ... SELECT ... WHERE NOT EXISTS on the
// same file. The peak memory of a run is measured at 100,000 and at 1,000,000 rows.
#include "bench/DbFixture.h"

#include "control/BrindleImpl1.h"
#include "platform/com/ClassRegistry.h"
#include "platform/jet/JetInstall.h"
#include "platform/messages/Messages.h"
#include "platform/ui/ScriptedUi.h"
#include "platform/widgets/DBGrid.h"

#include <QApplication>
#include <QComboBox>
#include <QTemporaryDir>
#include <benchmark/benchmark.h>
#include <map>
#include <memory>
#include <stdexcept>

namespace {

using bench::guarded;
using bench::TRawDatabase;

constexpr int kRows = 100000;
constexpr int kKeys = 10000;
// What raw SQLite does for a run.
constexpr const char* kRawMakeTable = "BEGIN; "
                                      "CREATE TABLE RawMade (ID INTEGER, Code TEXT, Name TEXT, Amount INTEGER, Price REAL); "
                                      "INSERT INTO RawMade SELECT * FROM Orders AS q "
                                      "WHERE NOT EXISTS (SELECT 1 FROM Seen AS t WHERE t.ID = q.ID); "
                                      "COMMIT";

// A temporary home with the engine and a linked database of Orders (`rows` rows) and Seen
// (every tenth order's ID, up to kKeys), connected to a control on Orders. Each Prepare
// makes the saved queries the run deletes and drops the tables earlier runs made.
class TMakeTableFixture {
public:
    static TMakeTableFixture& Get(int rows) {
        std::unique_ptr<TMakeTableFixture>& instance = instances_[rows];
        if (!instance)
            instance.reset(new TMakeTableFixture(rows));
        return *instance;
    }
    static void Release() { instances_.clear(); }

    ~TMakeTableFixture() {
        form_.reset();
        plat::ProcessMessages();
        qunsetenv("BRINDLE_HOME");
    }

    TBrindle& Form() { return *form_; }
    const QString& Linked() const { return linked_; }
    int Expected() const { return rows_ - std::min(kKeys, rows_ / 10); }

    void Prepare() {
        TBrindle& f = *form_;
        f.KADTable->Close();
        for (const QString& name : f.KADDatabase->TableNames())
            if (name.startsWith(QLatin1String("Orders_Query")))
                f.KADDatabase->DeleteTable(name);
        for (const QString& name : {QStringLiteral("Made"), QStringLiteral("TempQ")})
            if (f.KADDatabase->QueryDefNames().contains(name))
                f.KADDatabase->DeleteQueryDef(name);
        f.KADDatabase->CreateQueryDef(QStringLiteral("Made"), QStringLiteral("SELECT * FROM Orders"));
        f.KADDatabase->CreateQueryDef(QStringLiteral("TempQ"), QStringLiteral("SELECT ID FROM Seen"));
        f.KADTable->SetTableName(QString());
        f.KADTable->SetQueryDefName(QStringLiteral("Made"));
        f.TableList->clear();
        f.TableList->addItems({QStringLiteral("Orders"), QStringLiteral("Made")});
        f.TableList->setCurrentIndex(1);
        ui_.AnswerMessage(plat::IDNO);
    }

    // The rows of the table the last run made (the query's own name is taken by the query).
    int Made() {
        return form_->KADDatabase->CoreDatabase()
            ->OpenRecordset(QStringLiteral("Orders_Query1"), dao::dbOpenTable)
            ->RecordCount();
    }

private:
    explicit TMakeTableFixture(int rows) : rows_(rows) {
        if (!home_.isValid())
            throw std::runtime_error("cannot make a temporary folder");
        qputenv("BRINDLE_HOME", home_.path().toUtf8());
        plat::InstallJetEngine({QStringLiteral("3.6")}, false);
        linked_ = home_.filePath(QStringLiteral("Linked.mdb"));
        form_ = std::make_unique<TBrindle>();
        TBrindle& f = *form_;
        f.SettingsINI = home_.filePath(QStringLiteral("Bench.INI"));
        f.KADDatabase->CreateAccessDatabaseEx(linked_, "0x0409", "1252", "0", QString(), "40", false);
        f.KADDatabase->SetDatabase(linked_);
        f.KADDatabase->SetConnected(true);
        const dao::DatabasePtr database = f.KADDatabase->CoreDatabase();
        database->Execute(QStringLiteral("CREATE TABLE Orders (ID LONG PRIMARY KEY, Code TEXT(16), Name TEXT(50), "
                                         "Amount LONG, Price DOUBLE)"));
        database->Execute(QStringLiteral("CREATE TABLE Seen (ID LONG PRIMARY KEY)"));
        {
            TRawDatabase raw(linked_);
            raw.Exec(QStringLiteral("BEGIN; "
                                    "WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < %1) "
                                    "INSERT INTO Orders (ID, Code, Name, Amount, Price) "
                                    "SELECT i, printf('%07d', (i * 7919) % 1000003), 'Customer ' || i, i % 1000, "
                                    "i / 100.0 FROM n; "
                                    "INSERT INTO Seen (ID) SELECT ID FROM Orders WHERE ID % 10 = 0 LIMIT %2; "
                                    "COMMIT")
                         .arg(rows)
                         .arg(kKeys)
                         .toUtf8()
                         .constData());
        }
        f.KADDatabase->RefreshDefinitions();
        f.bExclusiveChk = true;
        f.sExclusiveKey = QStringLiteral("ID");
    }

    static inline std::map<int, std::unique_ptr<TMakeTableFixture>> instances_;
    QTemporaryDir home_;
    plat::ScopedUi ui_;
    QString linked_;
    int rows_;
    std::unique_ptr<TBrindle> form_;
};

// Each iteration is one run. raw: the table made and filled by one statement in a transaction.
void MakeTable(benchmark::State& state) {
    guarded(state, [&] {
        TMakeTableFixture& fixture = TMakeTableFixture::Get(kRows);
        TBrindle& f = fixture.Form();
        TRawDatabase raw(fixture.Linked());
        bench::compare(
            state, [&] { f.MakeTableRun(QStringLiteral("Made"), QStringLiteral("Orders")); },
            [&] { raw.Exec(kRawMakeTable); },
            [&] {
                raw.Exec("DROP TABLE IF EXISTS RawMade");
                fixture.Prepare();
            });
        if (fixture.Made() != fixture.Expected())
            throw std::runtime_error("the run does not make the table of the rows TempQ lacks");
    });
}
BENCHMARK(MakeTable)->UseManualTime()->Iterations(3)->Unit(benchmark::kMillisecond);

// One run at the size given: peak_kb is how far it raises the peak resident memory above the
// fixture's own, raw_peak_kb how far raw SQLite's statement raises it; the run should not grow
// with the rows beyond SQLite's caches. The grid is detached for the run: grid_kb is what
// showing the new table in it afterwards adds, the grid's row header (Qt's) keeping a few
// bytes per row.
void MakeTableMemory(benchmark::State& state) {
    guarded(state, [&] {
        const int rows = static_cast<int>(state.range(0));
        TMakeTableFixture::Release();
        TMakeTableFixture& fixture = TMakeTableFixture::Get(rows);
        TBrindle& f = fixture.Form();
        TRawDatabase raw(fixture.Linked());
        for (auto _ : state) {
            fixture.Prepare();
            db::TDataSource* const shown = f.Grid1->DataSource();
            f.Grid1->SetDataSource(nullptr);
            state.counters["peak_kb"] =
                bench::PeakGrowthKb([&] { f.MakeTableRun(QStringLiteral("Made"), QStringLiteral("Orders")); });
            state.counters["grid_kb"] = bench::PeakGrowthKb([&] { f.Grid1->SetDataSource(shown); });
            state.counters["raw_peak_kb"] = bench::PeakGrowthKb([&] { raw.Exec(kRawMakeTable); });
            raw.Exec("DROP TABLE RawMade");
        }
        if (fixture.Made() != fixture.Expected())
            throw std::runtime_error("the run does not make the table of the rows TempQ lacks");
    });
}
BENCHMARK(MakeTableMemory)->Arg(100000)->Arg(1000000)->Iterations(1)->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) {
    // The control is a widget; it is never shown here.
    if (!qEnvironmentVariableIsSet("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    return bench::RunBenchmarks(argc, argv, [] { TMakeTableFixture::Release(); });
}
