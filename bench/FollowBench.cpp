// Following the ACT! record on a linked table of a million rows: the control beside a live
// ACT! 2005+ session, the link pair "E-mail -> Email" on an indexed field with ten rows per
// e-mail address. A move runs from the plug-in's record notification to the grid's first
// screen and the counter; raw SQLite runs the same indexed query and count on the same file.
// The same on a PostgreSQL table linked through ODBC, against raw ODBC with the same driver.
// A long run of moves shows whether memory grows with their number.
#include "bench/ControlFixture.h"
#include "bench/DbFixture.h"
#include "bench/SourcesSupport.h"

#include "platform/classes/Classes.h"
#include "platform/files/Files.h"
#include "platform/messages/Messages.h"
#include "platform/widgets/DBGrid.h"
#include "platform/widgets/Panel.h"

#include <benchmark/benchmark.h>
#include <sqlite3.h>
#include <functional>
#include <memory>
#include <stdexcept>

namespace {

using bench::guarded;
using bench::Seconds;
using bench::TRawDatabase;

constexpr int kRows = 1000000;
constexpr int kKeys = kRows / 10;
constexpr int kContacts = 1000;  // each with the rows of one key
constexpr int kFirstScreen = 25;
const QString kNotice = QStringLiteral("ACT2005:ContactChanged:, $$Brindle$$");

QString emailOf(int key) { return QStringLiteral("c%1@bench.example").arg(key); }

// The linked database, an ACT! database of kContacts contacts and a started control that
// follows the linked table: a table of the database's own, or one of a PostgreSQL server
// linked through ODBC.
class TFollowFixture : public bench::TControlFixture {
public:
    enum TKind { Local, Server };
    static TFollowFixture& Get(TKind kind) {
        if (!instances_[kind])
            instances_[kind].reset(new TFollowFixture(kind));
        return *instances_[kind];
    }
    static void Release() {
        for (auto& instance : instances_)
            instance.reset();
    }

    const QStringList& Contacts() const { return contacts_; }
    const bench::TPostgresServer& PostgresServer() const { return *server_; }

private:
    explicit TFollowFixture(TKind kind) {
        if (kind == Server)
            makeServerDatabase();
        else
            makeLinkedDatabase();
        StartAct([this](act::TActStore& db) {
            for (int i = 0; i < kContacts; ++i)
                contacts_ << db.Insert(act::Entity::Contact, {{"FULLNAME", QStringLiteral("Contact %1").arg(i)},
                                                              {"LASTNAME", QStringLiteral("Contact %1").arg(i)},
                                                              {"EMAIL", emailOf(i * (kKeys / kContacts))}});
        });
        StartControl(QStringLiteral("Orders"), [](TBrindle& f) {
            plat::TStringList link;
            link.Add(QStringLiteral("E-mail -> Email"));
            link.SaveToFile(f.SettingsPath + QStringLiteral("OrdersTBL_CONTACT.aal"));
        });
        if (Form().LinkTableFields.Count() != 1)
            throw std::runtime_error("the control does not follow the linked table");
    }

    // The table as the engine makes it (so that its catalogue knows it); its rows written by
    // SQLite itself.
    void makeLinkedDatabase() {
        linked_ = HomeFile(QStringLiteral("Linked.mdb"));
        const dao::DatabasePtr database = bench::CreateEngine()->CreateDatabase(linked_, dao::dbLangGeneral, dao::dbVersion40);
        database->Execute(QStringLiteral("CREATE TABLE Orders (ID COUNTER PRIMARY KEY, Email TEXT(64), Name TEXT(50), "
                                         "Amount LONG, Price DOUBLE)"));
        database->Execute(QStringLiteral("CREATE INDEX ByEmail ON Orders (Email)"));
        database->Close();
        TRawDatabase raw(linked_);
        raw.Exec(QStringLiteral("BEGIN; "
                                "WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < %1) "
                                "INSERT INTO Orders (ID, Email, Name, Amount, Price) "
                                "SELECT i, 'c' || (i % %2) || '@bench.example', 'Name ' || i, (i * 7919) % 100003, "
                                "i / 100.0 FROM n; "
                                "COMMIT")
                     .arg(kRows)
                     .arg(kKeys)
                     .toUtf8()
                     .constData());
    }

    // The server's table of the same rows, linked into the database as Orders.
    void makeServerDatabase() {
        server_ = std::make_unique<bench::TPostgresServer>();
        server_->Psql(QStringLiteral("CREATE TABLE orders (id INTEGER PRIMARY KEY, email VARCHAR(64), name VARCHAR(50), "
                                     "amount INTEGER, price DOUBLE PRECISION); "
                                     "INSERT INTO orders SELECT i, 'c' || (i %% %2) || '@bench.example', 'Name ' || i, "
                                     "(i::bigint * 7919) %% 100003, i / 100.0 FROM generate_series(1, %1) AS i; "
                                     "CREATE INDEX by_email ON orders (email); ANALYZE orders")
                          .arg(kRows)
                          .arg(kKeys)
                          .replace(QStringLiteral("%%"), QStringLiteral("%")));
        linked_ = HomeFile(QStringLiteral("Linked.mdb"));
        const dao::DatabasePtr database = bench::CreateEngine()->CreateDatabase(linked_, dao::dbLangGeneral, dao::dbVersion40);
        database->DbTableDefs()->Append(
            database->CreateTableDef(QStringLiteral("Orders"), 0, QStringLiteral("orders"), server_->OdbcConnect()));
        database->Close();
    }

    static inline std::unique_ptr<TFollowFixture> instances_[2];
    std::unique_ptr<bench::TPostgresServer> server_;
    QStringList contacts_;
};

// ACT! moves to the contact.
void moveInAct(TFollowFixture& fixture, int contact) {
    fixture.Session().SetCurrentId(act::ViewType::Contact, fixture.Contacts()[contact]);
}

// The plug-in tells the control that the record in view changed; the control's queued work
// runs; the grid's first screen is read as the grid reads it when it draws.
void followMove(TBrindle& f) {
    f.Set_Caption(kNotice);
    plat::ProcessMessages();
    QAbstractItemModel& rows = *f.Grid1->model();
    for (int row = 0; row < std::min(rows.rowCount(), kFirstScreen); ++row)
        for (int column = 0; column < rows.columnCount(); ++column)
            benchmark::DoNotOptimize(rows.index(row, column).data());
    benchmark::DoNotOptimize(f.panCounter->Caption());
}

// One move per iteration, to the next contact of a stride through the ACT! database; the move
// in ACT! itself is not timed. raw reads the first screen and the count of the contact's e-mail
// address as the benchmark's raw library does.
void timeMoves(benchmark::State& state, TFollowFixture& fixture, const std::function<void(const QByteArray&)>& raw) {
    TBrindle& f = fixture.Form();
    int contact = 0;
    double oursTotal = 0, rawTotal = 0;
    int shown = 0;
    for (auto _ : state) {
        contact = (contact + 7) % kContacts;
        moveInAct(fixture, contact);
        const QByteArray email = emailOf(contact * (kKeys / kContacts)).toUtf8();
        const double o = Seconds([&] { followMove(f); });
        rawTotal += Seconds([&] { raw(email); });
        oursTotal += o;
        state.SetIterationTime(o);
        shown = f.KADTable->RecordCount();
    }
    if (shown != kRows / kKeys)
        throw std::runtime_error("the grid does not show the contact's rows");
    state.counters["ratio"] = oursTotal / rawTotal;
    state.counters["raw_us"] = benchmark::Counter(rawTotal * 1e6 / state.iterations());
}

// raw: SQLite runs the first screen and the count by the index.
void FollowRecordMove(benchmark::State& state) {
    guarded(state, [&] {
        TFollowFixture& fixture = TFollowFixture::Get(TFollowFixture::Local);
        TRawDatabase raw(fixture.Linked());
        const QByteArray screen = QStringLiteral("SELECT * FROM Orders WHERE Email = ? LIMIT %1").arg(kFirstScreen).toUtf8();
        const QByteArray count = QByteArrayLiteral("SELECT COUNT(*) FROM Orders WHERE Email = ?");
        timeMoves(state, fixture, [&](const QByteArray& email) {
            for (const QByteArray& sql : {screen, count}) {
                const auto statement = raw.Prepare(sql.constData());
                sqlite3_bind_text(statement.get(), 1, email.constData(), static_cast<int>(email.size()), SQLITE_STATIC);
                int rc;
                while ((rc = sqlite3_step(statement.get())) == SQLITE_ROW)
                    for (int i = 0; i < sqlite3_column_count(statement.get()); ++i)
                        benchmark::DoNotOptimize(sqlite3_column_text(statement.get(), i));
                raw.Check(rc, SQLITE_DONE);
            }
        });
    });
}
BENCHMARK(FollowRecordMove)->UseManualTime()->Unit(benchmark::kMicrosecond);

// The same moves over the PostgreSQL table; raw: a program of its own with the same driver runs
// the prepared statements of the first screen and the count, fetching through bound arrays.
void FollowServerRecordMove(benchmark::State& state) {
    guarded(state, [&] {
        TFollowFixture& fixture = TFollowFixture::Get(TFollowFixture::Server);
        bench::TRawOdbc screen(fixture.PostgresServer().OdbcConnectionString());
        bench::TRawOdbc count(fixture.PostgresServer().OdbcConnectionString());
        screen.Prepare(QStringLiteral("SELECT * FROM orders WHERE email = ? LIMIT %1").arg(kFirstScreen));
        count.Prepare(QStringLiteral("SELECT COUNT(*) FROM orders WHERE email = ?"));
        timeMoves(state, fixture, [&](const QByteArray& email) {
            if (screen.Run({QString::fromUtf8(email)}) != kRows / kKeys || count.Run({QString::fromUtf8(email)}) != 1)
                throw std::runtime_error("raw ODBC does not find the contact's rows");
        });
    });
}
BENCHMARK(FollowServerRecordMove)->UseManualTime()->Unit(benchmark::kMicrosecond);

// 10,000 moves in a row: first_kb and last_kb are how far the first 1,000 and the last 1,000
// moves raise the peak resident memory above what it was before them. Caches fill during the
// first ones; the last ones must not add memory.
void FollowMemory(benchmark::State& state) {
    guarded(state, [&] {
        TFollowFixture& fixture = TFollowFixture::Get(TFollowFixture::Local);
        TBrindle& f = fixture.Form();
        int contact = 0;
        auto moves = [&](int n) {
            for (int i = 0; i < n; ++i) {
                contact = (contact + 7) % kContacts;
                moveInAct(fixture, contact);
                followMove(f);
            }
        };
        for (auto _ : state) {
            state.counters["first_kb"] = bench::PeakGrowthKb([&] { moves(1000); });
            moves(8000);
            state.counters["last_kb"] = bench::PeakGrowthKb([&] { moves(1000); });
        }
    });
}
BENCHMARK(FollowMemory)->Iterations(1)->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) {
    return bench::RunControlBenchmarks(argc, argv, [] { TFollowFixture::Release(); });
}
