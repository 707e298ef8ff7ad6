// "Lookup ALL Records" over a linked table of 100,000 rows, each holding the record id of one
// contact of a 100,000-contact ACT! database, in both ACT! generations: the control beside a
// live session runs the menu command until ACT!'s view shows every contact. Under ACT! 6 each
// row is a query on ACT!'s contact record set; under ACT! 2005+ each row is one call of the
// plug-in's LookupRecords. raw: SQLite reads the same ids from the linked file and finds each
// in the ACT! database file with one prepared statement. LookupMemory reports how far a run
// raises the peak resident memory.
#include "bench/DbFixture.h"

#include "acthost/store/ActSession.h"
#include "acthost/store/ActStore.h"
#include "control/BrindleImpl1.h"
#include "platform/com/ClassRegistry.h"
#include "platform/jet/Dao.h"
#include "platform/jet/JetInstall.h"
#include "platform/messages/Messages.h"
#include "platform/ui/ScriptedUi.h"
#include "platform/widgets/DBGrid.h"

#include <QApplication>
#include <QDialog>
#include <QTemporaryDir>
#include <QTimer>
#include <benchmark/benchmark.h>
#include <sqlite3.h>
#include <memory>
#include <stdexcept>

namespace {

using bench::guarded;
using bench::Seconds;
using bench::TRawDatabase;

constexpr int kContacts = 100000;

// A temporary home with the engine, an ACT! database of kContacts contacts served by a live
// session, the linked table People (one row per contact: ContactID its id, Contact_UniqueID
// its GUID under ACT! 2005+), and a started control open on that table with the lookup pair
// of the generation's id field.
class TLookupFixture {
public:
    // One at a time: each serves ACT!'s classes in this process.
    static TLookupFixture& Get(act::Generation generation) {
        const int index = generation == act::Generation::Act6 ? 0 : 1;
        if (!instances_[index]) {
            instances_[1 - index].reset();
            instances_[index].reset(new TLookupFixture(generation));
        }
        return *instances_[index];
    }
    static void Release() {
        for (auto& instance : instances_)
            instance.reset();
    }

    ~TLookupFixture() {
        form_.reset();
        plat::ProcessMessages();
        act::RevokeClassesInProcess(cookies_);
        session_.reset();
        qunsetenv("BRINDLE_HOME");
    }

    TBrindle& Form() { return *form_; }
    act::TActSession& Session() { return *session_; }
    plat::ScopedUi& Ui() { return ui_; }
    const QString& ActFile() const { return actFile_; }
    const QString& Linked() const { return linked_; }
    bool Act6() const { return generation_ == act::Generation::Act6; }

private:
    explicit TLookupFixture(act::Generation generation) : generation_(generation) {
        if (!home_.isValid())
            throw std::runtime_error("cannot make a temporary folder");
        qputenv("BRINDLE_HOME", home_.path().toUtf8());
        plat::InstallJetEngine({QStringLiteral("3.6")}, false);

        actFile_ = home_.filePath(Act6() ? QStringLiteral("act/Bench.DBF") : QStringLiteral("act/Bench.ADF"));
        {
            const std::unique_ptr<act::TActStore> db = act::TActStore::Create(actFile_, generation);
            db->Begin();
            const QString user = db->Insert(act::Entity::Contact, {{"FULLNAME", "Bench User"}, {"LASTNAME", "User"}});
            db->AddUser({"Bench User", "Administrator", user});
            for (int i = 1; i < kContacts; ++i)
                db->Insert(act::Entity::Contact, {{"FULLNAME", QStringLiteral("Contact %1").arg(i)},
                                                  {"LASTNAME", QStringLiteral("Contact %1").arg(i)}});
            db->Commit();
        }
        makeLinkedDatabase();

        session_ = std::make_unique<act::TActSession>(generation);
        session_->OpenDatabase(actFile_);
        session_->SetAlive(true);
        session_->SetControlTab(QStringLiteral("Brindle"));
        cookies_ = act::RegisterClassesInProcess(*session_);

        form_ = std::make_unique<TBrindle>();
        TBrindle& f = *form_;
        f.Set_Caption(Act6() ? QStringLiteral("Create") : QStringLiteral("ACTDBFN:") + actFile_);
        plat::ProcessMessages();
        f.ShowTimerTimer();
        plat::ProcessMessages();
        f.Timer1->stop();
        f.KADDatabase->SetDatabase(linked_);
        f.KADDatabase->SetConnected(true);
        // The record's linked database, so that following the record ACT! shows keeps the table.
        f.AddLinkedDatabase(linked_, QStringLiteral("People"), QString());
        f.KADTable->SetTableName(QStringLiteral("People"));
        f.KADTable->Open();
        f.Grid1->setEnabled(true);
        plat::TStringList pairs;
        pairs.Add(Act6() ? QStringLiteral("Unique ID -> ContactID") : QStringLiteral("UniqueID -> Contact_UniqueID"));
        f.RebuildLookupLink(pairs);
        if (!f.KADTable->Active() || f.KADTable->RecordCount() != kContacts || f.LookupACTFields.Count() != 1)
            throw std::runtime_error("the control is not open on the linked table");
    }

    // The table as the engine makes it; its rows written by SQLite from the ACT! database.
    void makeLinkedDatabase() {
        linked_ = home_.filePath(QStringLiteral("Linked.mdb"));
        void* object = nullptr;
        if (plat::CoCreateInstance(plat::CLSIDFromProgID(QStringLiteral("DAO.DBEngine.36")), dao::IID_DBEngine, &object) !=
            plat::S_OK)
            throw std::runtime_error("the engine cannot be created");
        const auto engine = plat::ComPtr<dao::DBEngine>::Attach(static_cast<dao::DBEngine*>(object));
        const dao::DatabasePtr database = engine->CreateDatabase(linked_, dao::dbLangGeneral, dao::dbVersion40);
        database->Execute(
            QStringLiteral("CREATE TABLE People (ID COUNTER PRIMARY KEY, ContactID TEXT(64), Contact_UniqueID GUID)"));
        database->Close();
        TRawDatabase raw(linked_);
        raw.Exec(QStringLiteral("ATTACH '%1' AS act; BEGIN; "
                                "INSERT INTO People (ID, ContactID, Contact_UniqueID) "
                                "SELECT SEQ, UNIQUEID, %2 FROM act.TBL_CONTACT ORDER BY SEQ; "
                                "COMMIT; DETACH act")
                     .arg(QString(actFile_).replace('\'', QLatin1String("''")),
                          Act6() ? QStringLiteral("NULL") : QStringLiteral("'{' || upper(UNIQUEID) || '}'"))
                     .toUtf8()
                     .constData());
    }

    static inline std::unique_ptr<TLookupFixture> instances_[2];
    act::Generation generation_;
    QTemporaryDir home_;
    QString actFile_, linked_;
    std::unique_ptr<act::TActSession> session_;
    std::vector<uint32_t> cookies_;
    std::unique_ptr<TBrindle> form_;
    plat::ScopedUi ui_;
};

// The menu command; the lookup designer it shows first is closed with Cancel, which keeps the
// lookup pair.
void lookupAll(TLookupFixture& fixture) {
    fixture.Ui().AnswerDialog([](QDialog&) { return plat::mrCancel; });
    fixture.Form().LookupALLRecords1Click();
}

// ACT!'s view shows every contact; the lookup is then undone for the next run.
void checkShown(TLookupFixture& fixture) {
    const bool all = fixture.Session().LookupIds(act::ViewType::Contact).size() == kContacts &&
                     fixture.Ui().PendingAnswers() == 0 && !fixture.Form().AbortRequested;
    fixture.Session().LookupAll(act::ViewType::Contact);
    if (!all)
        throw std::runtime_error("ACT! does not show every contact");
}

// raw: every id of the linked table, found in the ACT! database by one prepared statement,
// gathered as the control gathers them.
int rawLookups(TRawDatabase& linked, TRawDatabase& act, bool act6) {
    const auto ids = linked.Prepare(act6 ? "SELECT ContactID FROM People ORDER BY ID"
                                         : "SELECT substr(lower(Contact_UniqueID), 2, 36) FROM People ORDER BY ID");
    const auto find = act.Prepare("SELECT UNIQUEID FROM TBL_CONTACT WHERE UNIQUEID = ?");
    QByteArray found;
    int count = 0;
    int rc;
    while ((rc = sqlite3_step(ids.get())) == SQLITE_ROW) {
        sqlite3_bind_text(find.get(), 1, reinterpret_cast<const char*>(sqlite3_column_text(ids.get(), 0)),
                          sqlite3_column_bytes(ids.get(), 0), SQLITE_TRANSIENT);
        while (sqlite3_step(find.get()) == SQLITE_ROW) {
            found.append(reinterpret_cast<const char*>(sqlite3_column_text(find.get(), 0)));
            ++count;
        }
        sqlite3_reset(find.get());
    }
    linked.Check(rc, SQLITE_DONE);
    benchmark::DoNotOptimize(found.data());
    return count;
}

void timeLookupAll(benchmark::State& state, act::Generation generation) {
    guarded(state, [&] {
        TLookupFixture& fixture = TLookupFixture::Get(generation);
        TRawDatabase linked(fixture.Linked());
        TRawDatabase act(fixture.ActFile());
        checkShown(fixture);  // the lookup of the start-up undone
        double oursTotal = 0, rawTotal = 0;
        for (auto _ : state) {
            const double o = Seconds([&] { lookupAll(fixture); });
            checkShown(fixture);
            int found = 0;
            rawTotal += Seconds([&] { found = rawLookups(linked, act, fixture.Act6()); });
            if (found != kContacts)
                throw std::runtime_error("raw SQLite does not find every contact");
            oursTotal += o;
            state.SetIterationTime(o);
        }
        state.counters["ratio"] = oursTotal / rawTotal;
        state.counters["raw_us"] = benchmark::Counter(rawTotal * 1e6 / state.iterations());
        // One more run, untimed, under strace: the system calls per row, the file locks and
        // stats apart.
        const std::map<QString, long> calls = bench::SyscallsDuring([&] { lookupAll(fixture); });
        checkShown(fixture);
        long total = 0, locks = 0, stats = 0;
        for (const auto& [name, count] : calls) {
            total += count;
            if (name == QLatin1String("fcntl") || name == QLatin1String("flock"))
                locks += count;
            if (name.contains(QLatin1String("stat")))
                stats += count;
        }
        if (!calls.empty()) {
            state.counters["syscalls_per_row"] = static_cast<double>(total) / kContacts;
            state.counters["locks_per_row"] = static_cast<double>(locks) / kContacts;
            state.counters["stats_per_row"] = static_cast<double>(stats) / kContacts;
        }
    });
}

void LookupAllAct6(benchmark::State& state) { timeLookupAll(state, act::Generation::Act6); }
void LookupAllAct2005(benchmark::State& state) { timeLookupAll(state, act::Generation::Act2005); }
BENCHMARK(LookupAllAct6)->UseManualTime()->Iterations(3)->Unit(benchmark::kMillisecond);
BENCHMARK(LookupAllAct2005)->UseManualTime()->Iterations(3)->Unit(benchmark::kMillisecond);

// peak_kb: how far one more run raises the peak resident memory after a first run filled the
// caches.
void LookupMemory(benchmark::State& state, act::Generation generation) {
    guarded(state, [&] {
        TLookupFixture& fixture = TLookupFixture::Get(generation);
        for (auto _ : state) {
            lookupAll(fixture);
            checkShown(fixture);
            state.counters["peak_kb"] = bench::PeakGrowthKb([&] { lookupAll(fixture); });
            checkShown(fixture);
        }
    });
}
void LookupMemoryAct6(benchmark::State& state) { LookupMemory(state, act::Generation::Act6); }
void LookupMemoryAct2005(benchmark::State& state) { LookupMemory(state, act::Generation::Act2005); }
BENCHMARK(LookupMemoryAct6)->Iterations(1)->Unit(benchmark::kMillisecond);
BENCHMARK(LookupMemoryAct2005)->Iterations(1)->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) {
    // The control is a widget; it is never shown here.
    if (!qEnvironmentVariableIsSet("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    return bench::RunBenchmarks(argc, argv, [] { TLookupFixture::Release(); });
}
