// Creating a table from ACT! data: contacts with a field of every type, seeded into the ACT!
// stand-in, copied by the control's job into a new table of a new database (ACT! 2005+).
// Raw SQLite in the same run reads the same rows from the stand-in's database and writes them
// with a prepared insert in one transaction ("ratio"); INSERT ... SELECT is reported beside
// ("insert_select_ratio"). The peak memory the job adds is reported at 10,000 and 100,000
// contacts.
#include "bench/ControlFixture.h"
#include "bench/DbFixture.h"

#include "acthost/store/ActStore.h"
#include "control/BrindleImpl1.h"
#include "datasources/NewTableDlg.h"
#include "datasources/NewTableJob.h"
#include "platform/files/Files.h"
#include "platform/messages/Messages.h"
#include "platform/widgets/ListBox.h"

#include <benchmark/benchmark.h>
#include <sqlite3.h>
#include <memory>
#include <stdexcept>

namespace {

using bench::guarded;
using bench::Seconds;

// The ACT! fields copied (one of every type the catalogue has) and their columns in the
// stand-in's table.
const QStringList kFields{"Contact", "First Name", "Last Name", "Company", "E-mail", "Phone", "Web Site", "State",
                          "Birth Date", "User 6", "User 7", "User 8", "User 9", "User 10", "UniqueID"};
const char* const kColumns =
    "FULLNAME, FIRSTNAME, LASTNAME, COMPANYNAME, EMAIL, PHONE, WEBSITE, STATE, BIRTHDATE, USER6, USER7, USER8, USER9, "
    "USER10, UNIQUEID";
constexpr int kColumnCount = 15;

class TCreateFixture : public bench::TControlFixture {
public:
    // One fixture at a time: each has its own home and ACT! session.
    static TCreateFixture& Get(int contacts) {
        if (!instance_ || instance_->contacts_ != contacts) {
            instance_.reset();
            instance_.reset(new TCreateFixture(contacts));
        }
        return *instance_;
    }
    static void Release() { instance_.reset(); }

    // The job's copy of every contact into a new table of a new database.
    void RunJob() {
        TBrindle& f = Form();
        const QString target = HomeFile(QStringLiteral("out/Job%1.mdb").arg(++runs_));
        f.NewTablesDatabase = target;
        f.NewMainTableName = QStringLiteral("Contacts");
        f.bIncContacts = true;
        f.bIncNotes = f.bIncActivity = f.bIncSales = false;
        f.iBatchType = 0;
        f.ReplaceExisting = false;
        TProgressDlg progress(&f);
        f.CreateTablesDlg = &progress;
        f.UMCreateTablesJob();
        if (f.NewTableKept != QLatin1String("Contacts"))
            throw std::runtime_error(f.NewTablesMessage.toStdString());
        // The next run starts from the database the control had before.
        f.DBList->Clear();
    }

    // Raw SQLite: the same rows read from the stand-in's file and written with a prepared insert
    // in one transaction.
    void RunRaw() {
        const QString target = HomeFile(QStringLiteral("out/Raw%1.db").arg(++runs_));
        sqlite3* out = nullptr;
        sqlite3* in = nullptr;
        sqlite3_open(target.toUtf8().constData(), &out);
        sqlite3_open_v2(ActFile().toUtf8().constData(), &in, SQLITE_OPEN_READONLY, nullptr);
        exec(out, "CREATE TABLE Contacts (Contact TEXT, FirstName TEXT, LastName TEXT, Company TEXT, EMail TEXT, Phone TEXT, "
                  "WebSite TEXT, State TEXT, BirthDate REAL, User6 INTEGER, User7 REAL, User8 REAL, User9 INTEGER, "
                  "User10 TEXT, UniqueID BLOB)");
        exec(out, "BEGIN");
        sqlite3_stmt* read = nullptr;
        sqlite3_stmt* write = nullptr;
        sqlite3_prepare_v2(in, QStringLiteral("SELECT %1 FROM TBL_CONTACT ORDER BY LASTNAME, FIRSTNAME").arg(QLatin1String(kColumns)).toUtf8().constData(),
                           -1, &read, nullptr);
        sqlite3_prepare_v2(out, "INSERT INTO Contacts VALUES (?,?,?,?,?,?,?,?,?,?,?,?,?,?,?)", -1, &write, nullptr);
        while (sqlite3_step(read) == SQLITE_ROW) {
            for (int i = 0; i < kColumnCount; ++i)
                sqlite3_bind_value(write, i + 1, sqlite3_column_value(read, i));
            sqlite3_step(write);
            sqlite3_reset(write);
        }
        sqlite3_finalize(read);
        sqlite3_finalize(write);
        exec(out, "COMMIT");
        sqlite3_close(in);
        sqlite3_close(out);
    }

    // INSERT ... SELECT across the two files.
    void RunInsertSelect() {
        const QString target = HomeFile(QStringLiteral("out/Sel%1.db").arg(++runs_));
        sqlite3* out = nullptr;
        sqlite3_open(target.toUtf8().constData(), &out);
        exec(out, QStringLiteral("ATTACH '%1' AS act").arg(ActFile()).toUtf8().constData());
        exec(out, QStringLiteral("CREATE TABLE Contacts AS SELECT %1 FROM act.TBL_CONTACT ORDER BY LASTNAME, FIRSTNAME")
                      .arg(QLatin1String(kColumns))
                      .toUtf8()
                      .constData());
        sqlite3_close(out);
    }

private:
    explicit TCreateFixture(int contacts) : contacts_(contacts) {
        plat::ForceDirectories(HomeFile(QStringLiteral("out")));
        StartAct([&](act::TActStore& db) {
            for (int i = 0; i < contacts; ++i)
                db.Insert(act::Entity::Contact,
                          {{"FULLNAME", QStringLiteral("Zo\u00eb O'Brien %1").arg(i)},
                           {"FIRSTNAME", QStringLiteral("Zo\u00eb")},
                           {"LASTNAME", QStringLiteral("O'Brien %1").arg(i)},
                           {"COMPANYNAME", QStringLiteral("Company %1").arg(i % 997)},
                           {"EMAIL", QStringLiteral("c%1@bench.example").arg(i)},
                           {"PHONE", QStringLiteral("+1 617 555 %1").arg(i % 10000, 4, 10, QLatin1Char('0'))},
                           {"WEBSITE", QStringLiteral("https://bench.example/%1").arg(i)},
                           {"STATE", "MA"},
                           {"BIRTHDATE", QStringLiteral("19%1-03-15").arg(50 + i % 50)},
                           {"USER6", QString::number(i)},
                           {"USER7", QString::number(i / 8.0)},
                           {"USER8", "2024-03-15"},
                           {"USER9", i % 2 ? "1" : "0"},
                           {"USER10", QStringLiteral("Notes of contact %1, line one.\r\nLine two.").arg(i)}});
        });
        StartForm();
        TBrindle& f = Form();
        const QString selection = FieldSelectionFile(f, 0);
        plat::ForceDirectories(plat::ExtractFilePath(selection));
        plat::TStringList(kFields).SaveToFile(selection);
        if (f.ContactFields.Count() == 0)
            throw std::runtime_error("the control has no ACT! catalogue");
    }

    static void exec(sqlite3* db, const char* sql) {
        char* error = nullptr;
        if (sqlite3_exec(db, sql, nullptr, nullptr, &error) != SQLITE_OK) {
            const std::string message = error ? error : "sqlite failure";
            sqlite3_free(error);
            throw std::runtime_error(message);
        }
    }

    static inline std::unique_ptr<TCreateFixture> instance_;
    int contacts_ = 0;
    int runs_ = 0;
};

void CreateTable(benchmark::State& state) {
    guarded(state, [&] {
        TCreateFixture& fixture = TCreateFixture::Get(static_cast<int>(state.range(0)));
        double ours = 0, raw = 0, select = 0;
        for (auto _ : state) {
            ours += Seconds([&] { fixture.RunJob(); });
            raw += Seconds([&] { fixture.RunRaw(); });
            select += Seconds([&] { fixture.RunInsertSelect(); });
            state.SetIterationTime(ours / static_cast<double>(state.iterations() ? state.iterations() : 1));
        }
        state.counters["ratio"] = ours / raw;
        state.counters["insert_select_ratio"] = ours / select;
        state.counters["raw_ms"] = raw * 1e3 / static_cast<double>(state.iterations());
    });
}
BENCHMARK(CreateTable)->Arg(100000)->Iterations(1)->UseManualTime()->Unit(benchmark::kMillisecond);

// The peak memory the job adds: flat from 10,000 to 100,000 contacts.
void CreateTableMemory(benchmark::State& state) {
    guarded(state, [&] {
        TCreateFixture& fixture = TCreateFixture::Get(static_cast<int>(state.range(0)));
        for (auto _ : state)
            state.counters["peak_kb"] = static_cast<double>(bench::PeakGrowthKb([&] { fixture.RunJob(); }));
    });
}
BENCHMARK(CreateTableMemory)->Arg(10000)->Arg(100000)->Iterations(1)->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) {
    return bench::RunControlBenchmarks(argc, argv, [] { TCreateFixture::Release(); });
}
