// The data exchange from ACT! 2005+ into the linked table: contacts seeded into the ACT!
// stand-in, ten mapped fields, a linked table that holds half of them under an indexed link
// field (E-mail). The control's run updates the rows it finds and appends the others. Raw
// SQLite in the same run reads the same columns from the stand-in's database and upserts them
// into a copy of the table in one transaction ("ratio"). The peak memory the run adds is
// reported at 10,000 and 100,000 contacts.
#include "bench/ControlFixture.h"
#include "bench/DbFixture.h"

#include "acthost/store/ActStore.h"
#include "control/BrindleImpl1.h"
#include "platform/files/Files.h"

#include <benchmark/benchmark.h>
#include <sqlite3.h>
#include <memory>
#include <stdexcept>

namespace {

using bench::guarded;
using bench::TRawDatabase;

const QStringList kMap{"Contact -> FullName", "First Name -> FirstName", "Last Name -> LastName",
                       "Company -> Company",  "E-mail -> Email",         "Phone -> Phone",
                       "City -> City",        "State -> State",          "Title -> Title",
                       "User 10 -> Notes"};
const char* const kActColumns = "FULLNAME, FIRSTNAME, LASTNAME, COMPANYNAME, EMAIL, PHONE, CITY, STATE, JOBTITLE, USER10";
const char* const kTable =
    "CREATE TABLE Contacts (ID COUNTER PRIMARY KEY, Email TEXT(128), FullName TEXT(64), FirstName TEXT(64), "
    "LastName TEXT(64), Company TEXT(64), Phone TEXT(32), City TEXT(64), State TEXT(20), Title TEXT(64), Notes MEMO)";

class TExchangeFixture : public bench::TControlFixture {
public:
    static TExchangeFixture& Get(int contacts) {
        if (!instance_ || instance_->contacts_ != contacts) {
            instance_.reset();
            instance_.reset(new TExchangeFixture(contacts));
        }
        return *instance_;
    }
    static void Release() { instance_.reset(); }

    // The control's run over every contact of the lookup.
    void RunExchange() {
        TBrindle& f = Form();
        plat::TStringList map(kMap);
        f.UpdateAccessFromACT(map, 0);
        if (f.KADTable->RecordCount() != contacts_)
            throw std::runtime_error("the linked table does not hold every contact after the run");
    }

    // Raw SQLite: the same columns read from the stand-in's file and upserted into a copy of
    // the table (update by the indexed link field, else insert) in one transaction.
    void RunRaw() {
        const QString target = HomeFile(QStringLiteral("Raw%1.mdb").arg(++runs_));
        plat::CopyFile(template_, target, false);
        TRawDatabase raw(target);
        raw.Exec(QStringLiteral("ATTACH '%1' AS act").arg(QString(ActFile()).replace('\'', QLatin1String("''"))).toUtf8().constData());
        raw.Exec("BEGIN");
        auto read = raw.Prepare(QStringLiteral("SELECT %1 FROM act.TBL_CONTACT").arg(QLatin1String(kActColumns)).toUtf8().constData());
        auto update = raw.Prepare("UPDATE Contacts SET FullName=?1, FirstName=?2, LastName=?3, Company=?4, Phone=?6, City=?7, "
                                  "State=?8, Title=?9, Notes=?10 WHERE Email=?5");
        auto insert = raw.Prepare("INSERT INTO Contacts (FullName, FirstName, LastName, Company, Email, Phone, City, State, "
                                  "Title, Notes) VALUES (?1,?2,?3,?4,?5,?6,?7,?8,?9,?10)");
        while (sqlite3_step(read.get()) == SQLITE_ROW) {
            for (int i = 0; i < 10; ++i)
                sqlite3_bind_value(update.get(), i + 1, sqlite3_column_value(read.get(), i));
            sqlite3_step(update.get());
            sqlite3_reset(update.get());
            if (sqlite3_changes(raw.Handle()) == 0) {
                for (int i = 0; i < 10; ++i)
                    sqlite3_bind_value(insert.get(), i + 1, sqlite3_column_value(read.get(), i));
                sqlite3_step(insert.get());
                sqlite3_reset(insert.get());
            }
        }
        read.reset();
        update.reset();
        insert.reset();
        raw.Exec("COMMIT");
    }

private:
    explicit TExchangeFixture(int contacts) : contacts_(contacts) {
        StartAct([&](act::TActStore& db) {
            for (int i = 0; i < contacts; ++i)
                db.Insert(act::Entity::Contact,
                          {{"FULLNAME", QStringLiteral("Zo\u00eb O'Brien %1").arg(i)},
                           {"FIRSTNAME", QStringLiteral("Zo\u00eb")},
                           {"LASTNAME", QStringLiteral("O'Brien %1").arg(i)},
                           {"COMPANYNAME", QStringLiteral("Company %1").arg(i % 997)},
                           {"EMAIL", QStringLiteral("c%1@bench.example").arg(i)},
                           {"PHONE", QStringLiteral("+1 617 555 %1").arg(i % 10000, 4, 10, QLatin1Char('0'))},
                           {"CITY", QStringLiteral("City %1").arg(i % 101)},
                           {"STATE", "MA"},
                           {"JOBTITLE", "Buyer"},
                           {"USER10", QStringLiteral("Notes of contact %1; \"quoted\" <<x>>.").arg(i)}});
        });
        makeLinkedDatabase();
        StartControl(QStringLiteral("Contacts"));
        TBrindle& f = Form();
        f.RebuildLink(plat::TStringList(QStringList{"E-mail -> Email"}));
        f.KADTable->Open();
        // All rows, not those of the record in view.
        if (f.iMode == 0)
            f.ModeBtnClick();
        f.bSingleUpdate = f.bSingleAccessUpdate = f.CurrentView = f.bSelectedUpdate = f.bImportOnly = false;
        f.bAllAccess = f.bAutoAppend = true;
        f.bAutoUpdate = true;  // no result box
        if (f.ContactFields.Count() == 0)
            throw std::runtime_error("the control has no ACT! catalogue");
    }

    // Half of the contacts (every second one) already have their row.
    void makeLinkedDatabase() {
        linked_ = HomeFile(QStringLiteral("Linked.mdb"));
        const dao::DatabasePtr database = bench::CreateEngine()->CreateDatabase(linked_, dao::dbLangGeneral, dao::dbVersion40);
        database->Execute(QLatin1String(kTable));
        database->Execute(QStringLiteral("CREATE INDEX ByEmail ON Contacts (Email)"));
        database->Close();
        {
            TRawDatabase raw(linked_);
            raw.Exec(QStringLiteral("ATTACH '%1' AS act; BEGIN; "
                                    "INSERT INTO Contacts (Email, FullName) SELECT EMAIL, 'old' FROM act.TBL_CONTACT "
                                    "WHERE SEQ % 2 = 0; COMMIT; DETACH act")
                         .arg(QString(ActFile()).replace('\'', QLatin1String("''")))
                         .toUtf8()
                         .constData());
        }
        template_ = HomeFile(QStringLiteral("Template.mdb"));
        plat::CopyFile(linked_, template_, false);
    }

    static inline std::unique_ptr<TExchangeFixture> instance_;
    int contacts_ = 0;
    int runs_ = 0;
    QString template_;
};

void ExchangeIntoTable(benchmark::State& state) {
    guarded(state, [&] {
        TExchangeFixture& fixture = TExchangeFixture::Get(static_cast<int>(state.range(0)));
        bench::compare(state, [&] { fixture.RunExchange(); }, [&] { fixture.RunRaw(); }, [] {});
    });
}
BENCHMARK(ExchangeIntoTable)->Arg(100000)->Iterations(1)->UseManualTime()->Unit(benchmark::kMillisecond);

// The peak memory the run adds: flat from 10,000 to 100,000 contacts.
void ExchangeIntoTableMemory(benchmark::State& state) {
    guarded(state, [&] {
        TExchangeFixture& fixture = TExchangeFixture::Get(static_cast<int>(state.range(0)));
        for (auto _ : state)
            state.counters["peak_kb"] = static_cast<double>(bench::PeakGrowthKb([&] { fixture.RunExchange(); }));
    });
}
BENCHMARK(ExchangeIntoTableMemory)->Arg(10000)->Arg(100000)->Iterations(1)->Unit(benchmark::kMillisecond);

}  // namespace

// The fixture of the table-into-ACT! benchmark (ExchangeNetBench.cpp).
void ReleaseExchangeNetFixture();

int main(int argc, char** argv) {
    return bench::RunControlBenchmarks(argc, argv, [] {
        TExchangeFixture::Release();
        ReleaseExchangeNetFixture();
    });
}
