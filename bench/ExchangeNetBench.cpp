// The table into ACT! 2005+: 100,000 rows of a linked table (ten mapped fields, the link by
// the contact's name), half of them naming contacts ACT! holds and half new ones, written by
// the control's batch run through the plug-in object. Raw SQLite in the same run writes the
// same values into a copy of the stand-in's database as it was before the run, in one
// transaction: an update by name, else an insert ("ratio"). The peak memory the run adds is
// reported at 10,000 and 100,000 rows.
#include "bench/ControlFixture.h"
#include "bench/DbFixture.h"

#include "acthost/host/HostWindow.h"
#include "acthost/store/ActStore.h"
#include "control/BrindleImpl1.h"
#include "platform/files/Files.h"
#include "platform/messages/Messages.h"

#include <benchmark/benchmark.h>
#include <sqlite3.h>
#include <QScopeGuard>
#include <memory>
#include <stdexcept>

namespace {

using bench::guarded;

// Map lines: the ACT! field on the left, the table's column on the right; the first is the
// link.
const QStringList kMap{"Contact -> Name",     "City -> City",       "Address 1 -> Street", "ZIP -> Zip",
                       "Country -> Country",  "Title -> Title",     "Department -> Dept",  "User 1 -> U1",
                       "User 2 -> U2",        "User 3 -> U3"};
const char* const kActColumns[] = {"FULLNAME", "CITY",   "ADDRESS1", "POSTALCODE", "COUNTRY",
                                   "JOBTITLE", "DEPARTMENT", "USER1", "USER2",      "USER3"};
constexpr int kMapped = 10;

void exec(sqlite3* db, const QString& sql) {
    char* error = nullptr;
    if (sqlite3_exec(db, sql.toUtf8().constData(), nullptr, nullptr, &error) != SQLITE_OK) {
        const std::string message = error ? error : "sqlite failure";
        sqlite3_free(error);
        throw std::runtime_error(message);
    }
}

class TExchangeNetFixture : public bench::TControlFixture {
public:
    static TExchangeNetFixture& Get(int rows) {
        if (!instance_ || instance_->rows_ != rows) {
            instance_.reset();
            instance_.reset(new TExchangeNetFixture(rows));
        }
        return *instance_;
    }
    static void Release() { instance_.reset(); }

    // The control's run over every row.
    void RunOurs() {
        TBrindle& f = Form();
        plat::TStringList lines(kMap);
        f.bAllAccess = true;
        f.bSelectedUpdate = f.bSingleAccessUpdate = false;
        f.bAutoAppend = true;
        f.bImportOnly = false;
        f.bUpdateFirstOnly = false;
        f.bSumNum = false;
        f.bDataExchangeChk = false;
        if (!f.UpdateACTNetFromAccess(lines, 0))
            throw std::runtime_error("the run created ACT! fields instead");
        if (Session().Db().Count(act::Entity::Contact) < rows_)
            throw std::runtime_error("the run did not create the new contacts");
    }

    // Raw SQLite: the same values read from the linked table, written into the copy.
    void RunRaw() {
        sqlite3* act = nullptr;
        sqlite3_open(rawCopy_.toUtf8().constData(), &act);
        const auto close = qScopeGuard([&] { sqlite3_close(act); });
        exec(act, QStringLiteral("ATTACH '%1' AS linked").arg(QString(Linked()).replace('\'', QLatin1String("''"))));
        exec(act, QStringLiteral("CREATE INDEX IF NOT EXISTS RawName ON TBL_CONTACT(FULLNAME)"));
        exec(act, QStringLiteral("BEGIN"));
        QStringList sets, marks;
        for (int i = 1; i < kMapped; ++i)
            sets.append(QStringLiteral("%1 = ?%2").arg(QLatin1String(kActColumns[i])).arg(i + 1));
        for (int i = 0; i < kMapped; ++i)
            marks.append(QStringLiteral("?%1").arg(i + 1));
        QStringList columns;
        for (const char* c : kActColumns)
            columns.append(QLatin1String(c));
        sqlite3_stmt* read = nullptr;
        sqlite3_stmt* update = nullptr;
        sqlite3_stmt* insert = nullptr;
        sqlite3_prepare_v2(act, "SELECT Name, City, Street, Zip, Country, Title, Dept, U1, U2, U3 FROM linked.People ORDER BY ID",
                           -1, &read, nullptr);
        sqlite3_prepare_v2(act, QStringLiteral("UPDATE TBL_CONTACT SET %1 WHERE FULLNAME = ?1").arg(sets.join(", ")).toUtf8().constData(),
                           -1, &update, nullptr);
        sqlite3_prepare_v2(act, QStringLiteral("INSERT INTO TBL_CONTACT (UNIQUEID, %1) VALUES (lower(hex(randomblob(16))), %2)")
                                    .arg(columns.join(", "), marks.join(", "))
                                    .toUtf8()
                                    .constData(),
                           -1, &insert, nullptr);
        while (sqlite3_step(read) == SQLITE_ROW) {
            for (int i = 0; i < kMapped; ++i)
                sqlite3_bind_value(update, i + 1, sqlite3_column_value(read, i));
            sqlite3_step(update);
            sqlite3_reset(update);
            if (sqlite3_changes(act) == 0) {
                for (int i = 0; i < kMapped; ++i)
                    sqlite3_bind_value(insert, i + 1, sqlite3_column_value(read, i));
                sqlite3_step(insert);
                sqlite3_reset(insert);
            }
        }
        sqlite3_finalize(read);
        sqlite3_finalize(update);
        sqlite3_finalize(insert);
        exec(act, QStringLiteral("COMMIT"));
    }

private:
    explicit TExchangeNetFixture(int rows) : rows_(rows) {
        StartAct([&](act::TActStore& db) {
            for (int i = 0; i < rows / 2; ++i)
                db.Insert(act::Entity::Contact, {{"FULLNAME", QStringLiteral("Person %1").arg(i)},
                                                 {"LASTNAME", QStringLiteral("Person %1").arg(i)},
                                                 {"CITY", QStringLiteral("Old City")}});
        });
        // Raw works on the database as it was before any run.
        rawCopy_ = HomeFile(QStringLiteral("RawAct.db"));
        sqlite3* source = nullptr;
        sqlite3_open_v2(ActFile().toUtf8().constData(), &source, SQLITE_OPEN_READONLY, nullptr);
        exec(source, QStringLiteral("VACUUM INTO '%1'").arg(QString(rawCopy_).replace('\'', QLatin1String("''"))));
        sqlite3_close(source);

        linked_ = HomeFile(QStringLiteral("Linked.mdb"));
        const dao::DatabasePtr database = bench::CreateEngine()->CreateDatabase(linked_, dao::dbLangGeneral, dao::dbVersion40);
        database->Execute(QStringLiteral(
            "CREATE TABLE People (ID COUNTER PRIMARY KEY, Name TEXT(64), City TEXT(40), Street TEXT(64), Zip TEXT(12), "
            "Country TEXT(40), Title TEXT(64), Dept TEXT(40), U1 TEXT(64), U2 TEXT(64), U3 TEXT(64))"));
        database->Execute(QStringLiteral("CREATE INDEX ByName ON People (Name)"));
        database->Close();
        bench::TRawDatabase raw(linked_);
        raw.Exec("BEGIN");
        {
            const auto insert = raw.Prepare(
                "INSERT INTO People (Name, City, Street, Zip, Country, Title, Dept, U1, U2, U3) VALUES (?,?,?,?,?,?,?,?,?,?)");
            for (int i = 0; i < rows; ++i) {
                // Every other row names a contact ACT! holds; the rest are new.
                const int person = i % 2 ? rows / 2 + i / 2 : i / 2;
                const QByteArray values[] = {QStringLiteral("Person %1").arg(person).toUtf8(),
                                             QStringLiteral("City %1").arg(i % 500).toUtf8(),
                                             QStringLiteral("%1 Main Street").arg(i).toUtf8(),
                                             QByteArray::number(10000 + i % 89999),
                                             QByteArrayLiteral("Ireland"),
                                             QByteArrayLiteral("Buyer"),
                                             QByteArrayLiteral("Sales"),
                                             QStringLiteral("One %1").arg(i).toUtf8(),
                                             QStringLiteral("Two \"%1\"").arg(i).toUtf8(),
                                             QStringLiteral("Three; %1").arg(i).toUtf8()};
                for (int c = 0; c < kMapped; ++c)
                    sqlite3_bind_text(insert.get(), c + 1, values[c].constData(), static_cast<int>(values[c].size()),
                                      SQLITE_TRANSIENT);
                raw.Check(sqlite3_step(insert.get()), SQLITE_DONE);
                sqlite3_reset(insert.get());
            }
        }
        raw.Exec("COMMIT");
        StartControl(QStringLiteral("People"), [](TBrindle&) {});
        TBrindle& f = Form();
        f.RebuildLink(plat::TStringList(QStringList{kMap[0]}));
        f.KADTable->Open();
        // All rows, not those of the record in view.
        if (f.iMode == 0)
            f.ModeBtnClick();
        if (f.LinkACTFields.Count() != 1 || f.KADTable->RecordCount() != rows)
            throw std::runtime_error("the control is not open on the linked table with its link");
    }

    static inline std::unique_ptr<TExchangeNetFixture> instance_;
    int rows_ = 0;
    QString rawCopy_;
};

void TableToActNet(benchmark::State& state) {
    guarded(state, [&] {
        TExchangeNetFixture& fixture = TExchangeNetFixture::Get(static_cast<int>(state.range(0)));
        bench::compare(state, [&] { fixture.RunOurs(); }, [&] { fixture.RunRaw(); }, [] {});
    });
}
BENCHMARK(TableToActNet)->Arg(100000)->Iterations(1)->UseManualTime()->Unit(benchmark::kMillisecond);

// The same run with the host program's window open beside it (its record list follows every
// contact the run adds), against the run without the window ("ratio"). Each run starts from a
// database made afresh, so that both add the same contacts.
void TableToActNetHostWindow(benchmark::State& state) {
    guarded(state, [&] {
        const int rows = static_cast<int>(state.range(0));
        double withWindow = 0, without = 0;
        for (auto _ : state) {
            TExchangeNetFixture::Release();
            TExchangeNetFixture& plain = TExchangeNetFixture::Get(rows);
            without += bench::Seconds([&] { plain.RunOurs(); });
            TExchangeNetFixture::Release();
            TExchangeNetFixture& fixture = TExchangeNetFixture::Get(rows);
            {
                acthost::THostWindow window(fixture.Session());
                plat::ProcessMessages();
                withWindow += bench::Seconds([&] {
                    fixture.RunOurs();
                    plat::ProcessMessages();  // the list catches up with the run's contacts
                });
            }
            plat::ProcessMessages();
            TExchangeNetFixture::Release();
            state.SetIterationTime(withWindow);
        }
        state.counters["ratio"] = withWindow / without;
        state.counters["without_ms"] = without * 1000 / state.iterations();
    });
}
BENCHMARK(TableToActNetHostWindow)->Arg(100000)->Iterations(1)->UseManualTime()->Unit(benchmark::kMillisecond);

// The peak memory the run adds: flat from 10,000 to 100,000 rows.
void TableToActNetMemory(benchmark::State& state) {
    guarded(state, [&] {
        TExchangeNetFixture& fixture = TExchangeNetFixture::Get(static_cast<int>(state.range(0)));
        for (auto _ : state)
            state.counters["peak_kb"] = static_cast<double>(bench::PeakGrowthKb([&] { fixture.RunOurs(); }));
    });
}
BENCHMARK(TableToActNetMemory)->Arg(10000)->Arg(100000)->Iterations(1)->Unit(benchmark::kMillisecond);

}  // namespace

void ReleaseExchangeNetFixture() { TExchangeNetFixture::Release(); }
