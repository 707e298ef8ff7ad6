// The ACT! database: ids, refusal of foreign files, lookups, typed values, relations,
// batches, added fields, the table-data INI, phone formats and the demo data.
#include "acthost/store/ActStore.h"
#include "acthost/store/Catalogue.h"
#include "platform/datetime/DateText.h"
#include "platform/datetime/DateTime.h"
#include "platform/inifiles/IniFiles.h"
#include "tests/acthost/store/ActFixture.h"
#include "tests/support/FaultyDisk.h"
#include "tests/support/Raises.h"
#include "tests/support/TempHome.h"

#include <cstring>
#include <time.h>
#include <functional>
#include <optional>
#include <gtest/gtest.h>
#include <sqlite3.h>
#include <QCoreApplication>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QFile>
#include <QRegularExpression>
#include <QThread>

using namespace act;
using acttest::FillDatabase;

namespace {

class StoreTest : public ::testing::TestWithParam<Generation> {
protected:
    void SetUp() override {
        file_ = home_.file(GetParam() == Generation::Act6 ? "Test.DBF" : "Test.ADF");
        ids_ = FillDatabase(file_, GetParam());
        db_ = TActStore::Open(file_);
    }
    // Another program runs the statement with the values on the file, then the loop waits.
    void otherProgramRuns(const char* sql, const QStringList& values) const {
        sqlite3* raw = nullptr;
        ASSERT_EQ(sqlite3_open(file_.toUtf8().constData(), &raw), SQLITE_OK);
        sqlite3_stmt* stmt = nullptr;
        ASSERT_EQ(sqlite3_prepare_v2(raw, sql, -1, &stmt, nullptr), SQLITE_OK);
        for (int i = 0; i < values.size(); ++i)
            sqlite3_bind_text(stmt, i + 1, values[i].toUtf8().constData(), -1, SQLITE_TRANSIENT);
        EXPECT_EQ(sqlite3_step(stmt), SQLITE_DONE);
        sqlite3_finalize(stmt);
        sqlite3_close(raw);
        acttest::LetTheLoopWait();
    }
    QStringList names(const QStringList& ids) const {
        QStringList out;
        for (const QString& id : ids)
            out.append(db_->RecordName(Entity::Contact, id));
        return out;
    }

    testsupport::TempHome home_;
    QString file_;
    acttest::TIds ids_;
    std::unique_ptr<TActStore> db_;
};

std::string generationName(const ::testing::TestParamInfo<Generation>& info) {
    return info.param == Generation::Act6 ? "Act6" : "Act2005";
}

INSTANTIATE_TEST_SUITE_P(Generations, StoreTest, ::testing::Values(Generation::Act6, Generation::Act2005),
                         generationName);

TEST_P(StoreTest, RecordIdsHaveTheFormOfTheGeneration) {
    const QRegularExpression form(
        GetParam() == Generation::Act6
            ? QStringLiteral("^[A-Z0-9]{12}$")
            : QStringLiteral("^[0-9a-f]{8}-[0-9a-f]{4}-[0-9a-f]{4}-[0-9a-f]{4}-[0-9a-f]{12}$"));
    EXPECT_EQ(db_->Gen(), GetParam());
    for (const QString& id : {ids_.Ann, ids_.Vip, ids_.Acme, ids_.AnnDeal, db_->NewId()}) {
        EXPECT_TRUE(form.match(id).hasMatch()) << id.toStdString();
        EXPECT_TRUE(db_->IsRecordId(id));
    }
    // Ids made one after another never repeat, also many in the same millisecond; ACT! 2005+
    // ids grow, so that new records go at the end of the id's index.
    QStringList made;
    for (int i = 0; i < 10000; ++i)
        made.append(db_->NewId());
    EXPECT_EQ(QSet<QString>(made.begin(), made.end()).size(), made.size());
    EXPECT_TRUE(form.match(made.last()).hasMatch()) << made.last().toStdString();
    if (GetParam() == Generation::Act2005) {
        QStringList sorted = made;
        sorted.sort();
        EXPECT_EQ(sorted, made);
    }
    for (const QString& bad : {QString(), QStringLiteral("abc"), QStringLiteral("'; DROP TABLE x"), ids_.Ann + "X"})
        EXPECT_FALSE(db_->IsRecordId(bad)) << bad.toStdString();
    EXPECT_THROW(db_->Insert(Entity::Contact, {{"UNIQUEID", ids_.Ann}}), EActError);  // taken
    EXPECT_THROW(db_->Insert(Entity::Contact, {{"UNIQUEID", "short"}}), EActError);
}

// An id as it may come from outside (a linked table's column, a user's text) names the record
// as the file keeps it: case, braces and surrounding blanks aside; any other text names none.
TEST_P(StoreTest, AnIdInAnyCaseOrBracesNamesItsRecord) {
    const bool act6 = GetParam() == Generation::Act6;
    const QString ann = ids_.Ann;
    const struct {
        QString Given, Canonical;
    } cases[] = {
        {ann, ann},
        {ann.toUpper(), ann},
        {ann.toLower(), ann},
        {"  " + ann + "\t", ann},
        {"{" + ann.toUpper() + "}", act6 ? "{" + ann + "}" : ann},
        {" {" + ann + "} ", act6 ? "{" + ann + "}" : ann},
        {"{" + ann, act6 ? "{" + ann : "{" + ann.toLower()},
        {QString(), QString()},
        {QStringLiteral("Ä") + ann.mid(1), act6 ? QStringLiteral("Ä") + ann.mid(1).toUpper() : QStringLiteral("ä") + ann.mid(1).toLower()},
        {"'; DROP TABLE TBL_CONTACT; --", act6 ? "'; DROP TABLE TBL_CONTACT; --" : "'; drop table tbl_contact; --"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Given.toStdString());
        EXPECT_EQ(db_->CanonicalId(c.Given), c.Canonical);
        EXPECT_EQ(db_->Exists(Entity::Contact, db_->CanonicalId(c.Given)), c.Canonical == ann);
    }
    EXPECT_FALSE(db_->Exists(Entity::Group, ann));
    EXPECT_TRUE(db_->Exists(Entity::Group, ids_.Vip));
    EXPECT_EQ(db_->Lookup(Entity::Contact, "FULLNAME", "=", "Ann O'Brien").value(0), ann);
}

// Many ids are checked a few hundred at a time: those naming records of the entity stay, in
// the list's order, also a record whose insert still waits in the batch.
TEST_P(StoreTest, ExistingKeepsTheNamedRecordsInTheListsOrder) {
    db_->Begin();
    QStringList added;
    for (int i = 0; i < 600; ++i)
        added.append(db_->Insert(Entity::Contact, {{"FULLNAME", QStringLiteral("Person %1").arg(i)}}));
    QStringList given{db_->NewId(), QString(), ids_.Vip, "'; DROP TABLE TBL_CONTACT; --"};
    QStringList expected;
    for (qsizetype i = added.size() - 1; i >= 0; --i) {
        given.append(added[i]);
        expected.append(added[i]);
        if (i == 300) {
            given.append(ids_.Ann);
            expected.append(ids_.Ann);
        }
    }
    EXPECT_EQ(db_->Existing(Entity::Contact, given), expected);
    EXPECT_EQ(db_->Existing(Entity::Group, given), QStringList{ids_.Vip});
    EXPECT_TRUE(db_->Existing(Entity::Contact, {}).isEmpty());
    db_->Commit();
}

// Many ids right after the whole table was listed (a lookup of every record) are checked
// against that list, as long as nothing was written since: a record another connection, this
// one or another program deleted meanwhile is never kept.
TEST_P(StoreTest, ExistingAfterTheWholeTableWasListedKeepsOnlyRecordsThereAre) {
    db_->Begin();
    QStringList added;
    for (int i = 0; i < 400; ++i)
        added.append(db_->Insert(Entity::Contact, {{"FULLNAME", QStringLiteral("Person %1").arg(i)}}));
    db_->Commit();
    const std::unique_ptr<TActStore> other = TActStore::Open(file_);
    const struct {
        const char* Name;
        std::function<void(const QString&)> Delete;
    } cases[] = {
        {"nothing deleted", nullptr},
        {"this connection", [&](const QString& id) { db_->Delete(Entity::Contact, id); }},
        {"another connection", [&](const QString& id) { other->Delete(Entity::Contact, id); }},
        {"another program",
         [&](const QString& id) { otherProgramRuns("DELETE FROM TBL_CONTACT WHERE UNIQUEID = ?", {id}); }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Name);
        const QStringList all = db_->Ids(Entity::Contact);
        ASSERT_GE(all.size(), 300);
        const QString gone = all[all.size() / 2];
        if (c.Delete) {
            c.Delete(gone);
            other->Flush();
            db_->Flush();
        }
        QStringList given{db_->NewId(), QString(), ids_.Vip, gone.toUpper() == gone ? gone.toLower() : gone.toUpper()};
        QStringList expected;
        for (qsizetype i = all.size() - 1; i >= 0; --i) {
            given.append(all[i]);
            if (!c.Delete || all[i] != gone)
                expected.append(all[i]);
        }
        EXPECT_EQ(db_->Existing(Entity::Contact, given), expected);
        EXPECT_EQ(db_->Existing(Entity::Group, given), QStringList{ids_.Vip});
    }
}

TEST_P(StoreTest, ForeignAndDamagedFilesAreRefusedUntouched) {
    const QString text = home_.file("notes.txt"), other = home_.file("other.db");
    QFile f(text);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write(QByteArray("not a database\0\x01\x02", 17).repeated(100));
    f.close();
    sqlite3* raw = nullptr;
    ASSERT_EQ(sqlite3_open(other.toUtf8().constData(), &raw), SQLITE_OK);
    sqlite3_exec(raw, "CREATE TABLE T(A); INSERT INTO T VALUES(1);", nullptr, nullptr, nullptr);
    sqlite3_close(raw);
    const auto content = [](const QString& path) {
        QFile in(path);
        return in.open(QIODevice::ReadOnly) ? in.readAll() : QByteArray();
    };
    for (const QString& path : {text, other, home_.file("missing.ADF")}) {
        const QByteArray before = content(path);
        EXPECT_THROW(TActStore::Open(path), EActError) << path.toStdString();
        EXPECT_EQ(content(path), before);
    }
    EXPECT_THROW(TActStore::Create(file_, GetParam()), EActError);  // exists already
    EXPECT_EQ(TActStore::Open(file_)->Count(Entity::Contact), 4);
}

TEST_P(StoreTest, LookupComparesInsideTheDatabase) {
    struct Case {
        const char* Column;
        const char* Op;
        QString Value;
        QStringList Expected;
    };
    const QString when = plat::DateToStr(plat::TDateTime(25705));  // 17 May 1970
    const Case cases[] = {
        {"FULLNAME", "=", "ZOË MÜLLER", {"Zoë Müller"}},
        {"LASTNAME", "=", "o'brien", {"Ann O'Brien"}},
        {"CITY", "=", "boston", {"Ann O'Brien", "Bob Smith"}},
        {"Contact", "starts with", "b", {"Bob Smith"}},
        {"COMPANYNAME", "contains", "&", {"Ann O'Brien"}},
        {"COMPANYNAME", "contains", "%", {}},
        {"COMPANYNAME", "like", "*é*", {"Zoë Müller"}},
        {"CITY", "<>", "", {"Zoë Müller", "Ann O'Brien", "Bob Smith"}},  // by last name
        {"USER6", ">=", "7", {"Zoë Müller", "Ann O'Brien"}},
        {"USER6", "<", "10", {"Ann O'Brien", "Bob Smith"}},
        {"BIRTHDATE", "=", when, {"Bob Smith"}},
        {"FULLNAME", "=", "x'; DROP TABLE TBL_CONTACT; --", {}},
        {"FULLNAME", "=", "\" OR 1=1 --", {}},
    };
    for (const Case& c : cases)
        EXPECT_EQ(names(db_->Lookup(Entity::Contact, c.Column, c.Op, c.Value)), c.Expected)
            << c.Column << ' ' << c.Op << ' ' << c.Value.toStdString();
    EXPECT_THROW(db_->Lookup(Entity::Contact, "CITY", "; DELETE", "x"), EActError);
    EXPECT_THROW(db_->Lookup(Entity::Contact, "NOSUCH", "=", "x"), EActError);
    EXPECT_EQ(db_->Count(Entity::Contact), 4);
}

TEST_P(StoreTest, ValuesAreKeptByFieldType) {
    struct Case {
        const char* Column;
        QString Written;
        QString Stored;  // empty: refused
    };
    const QString longText(100, 'x');
    const Case cases[] = {
        {"BIRTHDATE", plat::DateToStr(plat::TDateTime(45000)), "2023-03-15"},
        {"BIRTHDATE", "2021-02-03", "2021-02-03"},
        {"BIRTHDATE", "31/31/2020", {}},
        {"USER6", "42", "42"},
        {"USER6", "4.5", {}},
        {"USER7", "4.5", "4.5"},
        {"USER7", "lots", {}},
        {"USER9", "true", "Yes"},
        {"USER9", "0", "No"},
        {"USER9", "maybe", {}},
        {"CITY", longText.left(40), longText.left(40)},  // as long as the field
        {"CITY", longText.left(41), {}},                 // longer: refused, not cut
        {"USER10", longText + longText, longText + longText},  // memo: no limit
        {"CITY", "Line;with \"quotes\" and 'apostrophes'", "Line;with \"quotes\" and 'apostrophes'"},
    };
    for (const Case& c : cases) {
        const QString before = db_->Value(Entity::Contact, ids_.Bob, c.Column);
        if (c.Stored.isEmpty()) {
            EXPECT_THROW(db_->Update(Entity::Contact, ids_.Bob, {{c.Column, c.Written}}), EActError) << c.Column;
            EXPECT_EQ(db_->Value(Entity::Contact, ids_.Bob, c.Column), before);
        } else {
            db_->Update(Entity::Contact, ids_.Bob, {{c.Column, c.Written}});
            EXPECT_EQ(db_->Value(Entity::Contact, ids_.Bob, c.Column), c.Stored) << c.Column;
        }
    }
    EXPECT_THROW(db_->Update(Entity::Contact, ids_.Bob, {{"NOSUCH", "x"}}), EActError);
    EXPECT_THROW(db_->Update(Entity::Contact, "nobody", {{"CITY", "x"}}), EActError);
}

TEST_P(StoreTest, DeletingLeavesNoDanglingLinks) {
    db_->Delete(Entity::Contact, ids_.Ann);
    EXPECT_EQ(names(db_->GroupMembers(ids_.Vip)), QStringList{"Zoë Müller"});
    EXPECT_EQ(db_->Value(Entity::Opportunity, ids_.AnnDeal, "CONTACTID"), QString());
    EXPECT_TRUE(db_->SubRecords(Entity::NoteHistory, Entity::Contact, ids_.Ann).isEmpty());
    db_->Delete(Entity::Company, ids_.Acme);
    EXPECT_TRUE(db_->CompaniesOf(ids_.Bob).isEmpty());
    EXPECT_THROW(db_->Delete(Entity::Contact, ids_.Ann), EActError);

    EXPECT_EQ(db_->DeleteAll(Entity::Contact), 2);  // the administrator's own record stays
    EXPECT_EQ(db_->Ids(Entity::Contact), QStringList{ids_.Chris});
}

TEST_P(StoreTest, NotesAndHistoryAreTold) {
    EXPECT_EQ(db_->Notes(Entity::Contact, ids_.Ann, true), (QStringList{ids_.AnnNote1, ids_.AnnNote2}));
    EXPECT_EQ(db_->Notes(Entity::Contact, ids_.Ann, false), QStringList{ids_.AnnCall});
    EXPECT_EQ(db_->SubRecords(Entity::Activity, Entity::Contact, ids_.Ann), QStringList{ids_.AnnWeekly});
    EXPECT_EQ(db_->GroupsOf(ids_.Zoe), QStringList{ids_.Vip});
    EXPECT_EQ(db_->CompanyContacts(ids_.Acme), QStringList{ids_.Bob});
}

TEST_P(StoreTest, AddedFieldsPersistAndBadNamesAreRefused) {
    const TFieldDef region = db_->AddField(Entity::Contact, "Région 2", FieldType::Character, 50);
    EXPECT_EQ(region.Column, "CUST_RGION2");
    EXPECT_EQ(region.Id, 101);
    db_->Update(Entity::Contact, ids_.Ann, {{region.Column, "North"}});
    db_ = TActStore::Open(file_);
    ASSERT_TRUE(db_->FieldByLabel(Entity::Contact, "région 2"));
    EXPECT_EQ(db_->Value(Entity::Contact, ids_.Ann, "CUST_RGION2"), "North");
    for (const QString& bad : {QStringLiteral("Région 2"), QStringLiteral("City"), QStringLiteral(""),
                               QStringLiteral("a,b"), QStringLiteral("x=y"), QStringLiteral("[TBL_GROUP]")})
        EXPECT_THROW(db_->AddField(Entity::Contact, bad, FieldType::Character, 10), EActError) << bad.toStdString();
    // A field a rolled-back batch added is gone for lookups too, also right after one by it.
    db_->Begin();
    db_->AddField(Entity::Contact, "Zone", FieldType::Character, 10);
    db_->Update(Entity::Contact, ids_.Ann, {{"CUST_ZONE", "East"}});
    EXPECT_EQ(names(db_->Lookup(Entity::Contact, "Zone", "=", "east")), QStringList{"Ann O'Brien"});
    db_->Rollback();
    EXPECT_THROW(db_->Lookup(Entity::Contact, "Zone", "=", "east"), EActError);
}

// Users are read again after any write of them: by this store (also one a rolled-back batch
// undoes) or by another connection to the file.
TEST_P(StoreTest, UsersWrittenAnywhereAreSeen) {
    EXPECT_EQ(db_->Users().size(), 2);
    db_->AddUser({"Dana Cole", "Standard", {}});
    EXPECT_TRUE(db_->User("dana cole"));
    db_->Begin();
    db_->AddUser({"Eve Hart", "Manager", {}});
    EXPECT_TRUE(db_->User("Eve Hart"));
    db_->Rollback();
    EXPECT_FALSE(db_->User("Eve Hart"));
    TActStore::Open(file_)->AddUser({"Finn Roe", "Restricted", ids_.Bob});
    const std::optional<TUser> finn = db_->User("Finn Roe");
    ASSERT_TRUE(finn);
    EXPECT_EQ(finn->MyRecordId, ids_.Bob);
    EXPECT_EQ(db_->Users().size(), 4);
}

TEST_P(StoreTest, FailedInnerBatchUndoesOnlyItsOwnWork) {
    db_->Begin();
    db_->Update(Entity::Contact, ids_.Ann, {{"CITY", "Salem"}});
    db_->Begin();
    db_->Update(Entity::Contact, ids_.Bob, {{"CITY", "Lynn"}});
    db_->Rollback();
    db_->Commit();
    EXPECT_EQ(db_->Value(Entity::Contact, ids_.Ann, "CITY"), "Salem");
    EXPECT_EQ(db_->Value(Entity::Contact, ids_.Bob, "CITY"), "Boston");
}

// A record read field by field is read whole once: a write in between, by this connection
// (also one a batch rolls back), by another or by another program, shows at the next read.
TEST_P(StoreTest, ReadingFieldByFieldSeesEveryWrite) {
    const auto read = [&] {
        QStringList values;
        for (const char* column : {"CITY", "STATE", "CITY", "FULLNAME"})
            values << db_->Value(Entity::Contact, ids_.Ann, column);
        return values;
    };
    const QStringList at = read();
    const auto expected = [&](const QString& city) { return QStringList{city, at[1], city, at[3]}; };
    const std::unique_ptr<TActStore> other = TActStore::Open(file_);
    const std::function<void(const QString&)> writers[] = {
        [&](const QString& city) { other->Update(Entity::Contact, ids_.Ann, {{"CITY", city}}); },
        [&](const QString& city) { db_->Update(Entity::Contact, ids_.Ann, {{"CITY", city}}); },
        [&](const QString& city) {
            otherProgramRuns("UPDATE TBL_CONTACT SET CITY = ? WHERE UNIQUEID = ?", {city, ids_.Ann});
        },
    };
    const QStringList cities{"Salem", "Lynn", "Lowell"};
    for (int i = 0; i < 3; ++i) {
        writers[i](cities[i]);
        EXPECT_EQ(read(), expected(cities[i])) << i;
    }
    db_->Begin();
    db_->Update(Entity::Contact, ids_.Ann, {{"CITY", "Nahant"}});
    EXPECT_EQ(read(), expected("Nahant"));
    db_->Rollback();
    EXPECT_EQ(read(), expected("Lowell"));
}

// One value read by a connection of its own, as another program reads the file.
QString rawValue(const QString& file, const char* sql) {
    sqlite3* raw = nullptr;
    EXPECT_EQ(sqlite3_open_v2(file.toUtf8().constData(), &raw, SQLITE_OPEN_READONLY, nullptr), SQLITE_OK);
    sqlite3_stmt* stmt = nullptr;
    QString value;
    if (sqlite3_prepare_v2(raw, sql, -1, &stmt, nullptr) == SQLITE_OK && sqlite3_step(stmt) == SQLITE_ROW)
        value = QString::fromUtf8(reinterpret_cast<const char*>(sqlite3_column_text(stmt, 0)));
    sqlite3_finalize(stmt);
    sqlite3_close(raw);
    return value;
}


// Grouped writes: another program sees them once the event loop turns after the group's time
// (a turn before it leaves the group open, so that a long run commits every kGroupedMs rather
// than at every turn), each write whole;
// another connection of this process sees them at once; a batch rolled back later and the
// record counts kept by this connection leave them as they are.
TEST_P(StoreTest, GroupedWritesReachEveryReaderAndOutliveALaterRollback) {
    const std::unique_ptr<TActStore> other = TActStore::Open(file_);
    const QByteArray annCity = "SELECT CITY FROM TBL_CONTACT WHERE UNIQUEID = '" + ids_.Ann.toLatin1() + "'";
    const int contacts = db_->Count(Entity::Contact);
    db_->SetGroupedWrites(true);
    QElapsedTimer sinceFirstWrite;
    sinceFirstWrite.start();
    db_->Update(Entity::Contact, ids_.Ann, {{"CITY", "Salem"}});
    const QString added = db_->Insert(Entity::Contact, {{"FULLNAME", "Dan Lee"}, {"CITY", "Lynn"}});
    EXPECT_EQ(db_->Count(Entity::Contact), contacts + 1);
    EXPECT_EQ(rawValue(file_, annCity.constData()), "Boston");  // not yet committed
    QCoreApplication::processEvents();
    const QString early = rawValue(file_, annCity.constData());
    if (!sinceFirstWrite.hasExpired(TActStore::kGroupedMs))
        EXPECT_EQ(early, "Boston");  // the turn came before the group was due
    EXPECT_EQ(other->Value(Entity::Contact, ids_.Ann, "CITY"), "Salem");
    EXPECT_EQ(other->Count(Entity::Contact), contacts + 1);
    // Also to a reader whose last read of the record is kept.
    EXPECT_EQ(other->Value(Entity::Contact, ids_.Ann, "CITY"), "Salem");
    db_->Update(Entity::Contact, ids_.Ann, {{"CITY", "Revere"}});
    EXPECT_EQ(other->Value(Entity::Contact, ids_.Ann, "CITY"), "Revere");
    db_->Update(Entity::Contact, ids_.Ann, {{"CITY", "Salem"}});

    db_->Update(Entity::Contact, ids_.Bob, {{"CITY", "Lowell"}});
    db_->Begin();
    db_->Update(Entity::Contact, ids_.Zoe, {{"CITY", "Nahant"}});
    db_->Rollback();
    EXPECT_EQ(db_->Value(Entity::Contact, ids_.Bob, "CITY"), "Lowell");
    db_->Update(Entity::Contact, ids_.Bob, {{"CITY", "Lowell"}});
    acttest::CommitGroups();
    EXPECT_EQ(rawValue(file_, annCity.constData()), "Salem");
    EXPECT_EQ(rawValue(file_, ("SELECT CITY FROM TBL_CONTACT WHERE UNIQUEID = '" + ids_.Bob.toLatin1() + "'").constData()),
              "Lowell");
    EXPECT_EQ(rawValue(file_, "SELECT COUNT(*) FROM TBL_CONTACT WHERE FULLNAME = 'Dan Lee' AND CITY = 'Lynn'"), "1");
    EXPECT_EQ(db_->Value(Entity::Contact, ids_.Bob, "CITY"), "Lowell");
    EXPECT_NE(db_->Value(Entity::Contact, ids_.Zoe, "CITY"), "Nahant");
    // What this connection read before its own commit is kept, yet another's write after it
    // shows at once.
    other->Update(Entity::Contact, ids_.Bob, {{"CITY", "Peabody"}});
    EXPECT_EQ(db_->Value(Entity::Contact, ids_.Bob, "CITY"), "Peabody");
    db_->Begin();
    db_->Update(Entity::Contact, ids_.Bob, {{"CITY", "Beverly"}});
    EXPECT_EQ(db_->Count(Entity::Contact), contacts + 1);
    db_->Commit();
    other->Insert(Entity::Contact, {{"FULLNAME", "Eve Park"}});
    EXPECT_EQ(db_->Count(Entity::Contact), contacts + 2);
    other->Delete(Entity::Contact, other->Lookup(Entity::Contact, "FULLNAME", "=", "Eve Park").value(0));

    other->Delete(Entity::Contact, added);
    EXPECT_EQ(db_->Count(Entity::Contact), contacts);
    db_->Update(Entity::Contact, ids_.Ann, {{"CITY", "Lynn"}});
    db_.reset();  // closing commits
    EXPECT_EQ(rawValue(file_, annCity.constData()), "Lynn");
}

// A grouped commit that fails where no caller waits (the event loop, another connection's
// statement) loses its writes and says so once, to the next caller that writes, begins a
// batch or flushes; a batch whose commit fails keeps nothing. The store then writes as
// before; reads never hear of a failure.
TEST_P(StoreTest, ACommitThatFailsKeepsNothingAndIsHeardOnce) {
    testsupport::UseFaultyDisk();
    db_ = TActStore::Open(file_);
    const std::unique_ptr<TActStore> other = TActStore::Open(file_);
    const QByteArray annCity = "SELECT CITY FROM TBL_CONTACT WHERE UNIQUEID = '" + ids_.Ann.toLatin1() + "'";
    const QByteArray bobCity = "SELECT CITY FROM TBL_CONTACT WHERE UNIQUEID = '" + ids_.Bob.toLatin1() + "'";
    const int contacts = db_->Count(Entity::Contact);
    const QString lost = QStringLiteral("ACT! database error: the last 2 write(s) were not saved: database or disk is full");
    const struct {
        const char* Name;
        std::function<void()> Commit;
        std::function<void()> Hear;
    } cases[] = {
        {"event loop, next write", [] { acttest::CommitGroups(); },
         [&] { db_->Update(Entity::Contact, ids_.Bob, {{"CITY", "Lowell"}}); }},
        {"other connection, next batch", [&] { other->Count(Entity::Contact); }, [&] { db_->Begin(); }},
        {"event loop, flush", [] { acttest::CommitGroups(); }, [&] { db_->Flush(); }},
    };
    // Ann's city as a walk over every contact reads it (reading ahead).
    const auto walkedCity = [&] {
        const QStringList ids = db_->Ids(Entity::Contact);
        QString city;
        for (int i = 0; i < ids.size(); ++i) {
            db_->Walking(Entity::Contact, ids, i);
            db_->Value(Entity::Contact, ids[i], "UNIQUEID");
            if (const QString value = db_->Value(Entity::Contact, ids[i], "CITY"); ids[i] == ids_.Ann)
                city = value;
        }
        return city;
    };
    db_->SetGroupedWrites(true);
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Name);
        db_->Update(Entity::Contact, ids_.Ann, {{"CITY", "Salem"}});
        const quint64 group = db_->WriteGroup();
        db_->Insert(Entity::Contact, {{"FULLNAME", "Dan Lee"}});
        EXPECT_EQ(db_->WriteGroup(), group);
        EXPECT_EQ(walkedCity(), "Salem");
        {
            const testsupport::TFullDisk full(file_.right(4));
            c.Commit();
        }
        EXPECT_EQ(rawValue(file_, annCity.constData()), "Boston");
        EXPECT_EQ(walkedCity(), "Boston");
        EXPECT_EQ(db_->Count(Entity::Contact), contacts);
        // The failure names the writes it lost, so that a caller knows which of its own.
        try {
            c.Hear();
            ADD_FAILURE() << "not heard";
        } catch (const EActWritesLost& e) {
            EXPECT_EQ(e.Message(), lost);
            EXPECT_EQ(e.Group(), group);
        }
        EXPECT_EQ(rawValue(file_, bobCity.constData()), "Boston");  // the write that heard it is not made
        EXPECT_NO_THROW(db_->Flush());
        db_->Update(Entity::Contact, ids_.Ann, {{"CITY", "Lynn"}});
        EXPECT_GT(db_->WriteGroup(), group);
        db_->Flush();
        EXPECT_EQ(rawValue(file_, annCity.constData()), "Lynn");
        db_->Update(Entity::Contact, ids_.Ann, {{"CITY", "Boston"}});
        db_->Flush();
    }
    // A batch whose commit fails keeps nothing, and the next write is made.
    db_->Begin();
    db_->Update(Entity::Contact, ids_.Ann, {{"CITY", "Salem"}});
    {
        const testsupport::TFullDisk full(file_.right(4));
        testsupport::ExpectRaises([&] { db_->Commit(); }, "ACT! database error: database or disk is full");
    }
    EXPECT_EQ(db_->Value(Entity::Contact, ids_.Ann, "CITY"), "Boston");
    db_->Update(Entity::Contact, ids_.Bob, {{"CITY", "Lowell"}});
    db_.reset();
    EXPECT_EQ(rawValue(file_, annCity.constData()), "Boston");
    EXPECT_EQ(rawValue(file_, bobCity.constData()), "Lowell");
}

// Reads between writes share one read of the file: what another program commits meanwhile
// shows once that stretch of reading ends, however it ends, and no read is left behind then
// (a checkpoint that needs every reader gone completes).
TEST_P(StoreTest, AnotherProgramsCommitShowsOnceAStretchOfReadingEnds) {
    sqlite3* raw = nullptr;
    ASSERT_EQ(sqlite3_open(file_.toUtf8().constData(), &raw), SQLITE_OK);
    const auto exec = [&](const QString& sql) {
        EXPECT_EQ(sqlite3_exec(raw, sql.toUtf8().constData(), nullptr, nullptr, nullptr), SQLITE_OK)
            << sqlite3_errmsg(raw);
    };
    const std::unique_ptr<TActStore> other = TActStore::Open(file_);
    const auto stale = [] { QThread::msleep(TActStore::kReadMs + 10); };
    const struct {
        const char* Name;
        std::function<void()> End;
        bool NoReadAfter;  // the stretch ends before the next read, not at it
    } ends[] = {
        {"the event loop waits", [] { acttest::LetTheLoopWait(); }, true},
        {"the loop turns once the read is old", [&] { stale(); QCoreApplication::processEvents(); }, true},
        {"a read once the read is old", stale, false},
        {"another connection of this process writes", [&] { other->Update(Entity::Contact, ids_.Bob, {{"CITY", "Lynn"}}); }, true},
        {"this connection writes", [&] { db_->Update(Entity::Contact, ids_.Bob, {{"CITY", "Lynn"}}); }, true},
    };
    int round = 0;
    for (const auto& end : ends) {
        SCOPED_TRACE(end.Name);
        const QString city = QStringLiteral("City %1").arg(++round);
        const QString before = db_->Value(Entity::Contact, ids_.Ann, "CITY");
        exec(QStringLiteral("UPDATE TBL_CONTACT SET CITY = '%1' WHERE UNIQUEID = '%2'").arg(city, ids_.Ann));
        EXPECT_EQ(db_->Value(Entity::Contact, ids_.Ann, "CITY"), before);
        EXPECT_EQ(db_->Count(Entity::Contact), db_->Ids(Entity::Contact).size());
        end.End();
        if (end.NoReadAfter) {
            sqlite3_stmt* checkpoint = nullptr;
            ASSERT_EQ(sqlite3_prepare_v2(raw, "PRAGMA wal_checkpoint(TRUNCATE)", -1, &checkpoint, nullptr), SQLITE_OK);
            ASSERT_EQ(sqlite3_step(checkpoint), SQLITE_ROW);
            EXPECT_EQ(sqlite3_column_int(checkpoint, 0), 0) << "a read was left open";
            sqlite3_finalize(checkpoint);
        }
        EXPECT_EQ(db_->Value(Entity::Contact, ids_.Ann, "CITY"), city);
        acttest::LetTheLoopWait();
    }
    sqlite3_close(raw);
}

// Another connection restarts the log between two reads and commits the same number of
// frames again: the reader's record and id caches still see the new values.
TEST_P(StoreTest, ALogStartedOverBetweenReadsIsSeen) {
    sqlite3* raw = nullptr;
    ASSERT_EQ(sqlite3_open(file_.toUtf8().constData(), &raw), SQLITE_OK);
    const auto exec = [&](const QString& sql) {
        EXPECT_EQ(sqlite3_exec(raw, sql.toUtf8().constData(), nullptr, nullptr, nullptr), SQLITE_OK)
            << sqlite3_errmsg(raw);
    };
    for (const char* mode : {"RESTART", "TRUNCATE"})
        for (const char* name : {"Aaron", "Zyzzyva"}) {
            SCOPED_TRACE(std::string(mode) + " " + name);
            exec(QStringLiteral("PRAGMA wal_checkpoint(%1)").arg(mode));
            exec(QStringLiteral("UPDATE TBL_CONTACT SET LASTNAME = '%1', CITY = '%1' WHERE UNIQUEID = '%2'")
                     .arg(name, ids_.Ann));
            acttest::LetTheLoopWait();
            for (int read = 0; read < 2; ++read)
                EXPECT_EQ(db_->Value(Entity::Contact, ids_.Ann, "CITY"), name);
            const QStringList ids = db_->Ids(Entity::Contact);
            EXPECT_EQ(name[0] == 'A' ? ids.first() : ids.last(), ids_.Ann);
        }
    sqlite3_close(raw);
}

// A reader meeting the log's index header in the middle of another connection's commit (the
// second copy written, the first not yet) takes nothing from its caches.
TEST_P(StoreTest, AHeaderReadInTheMiddleOfACommitTrustsNoCache) {
    const std::unique_ptr<TActStore> other = TActStore::Open(file_);
    for (int read = 0; read < 2; ++read)
        EXPECT_EQ(db_->Value(Entity::Contact, ids_.Ann, "CITY"), "Boston");
    QFile shm(file_ + "-shm");
    ASSERT_TRUE(shm.open(QIODevice::ReadWrite));
    constexpr int kCopy = 48;
    uchar* header = shm.map(0, 2 * kCopy);
    ASSERT_NE(header, nullptr);
    const QByteArray before(reinterpret_cast<const char*>(header), kCopy);
    other->Update(Entity::Contact, ids_.Ann, {{"CITY", "Salem"}});
    ASSERT_NE(QByteArray(reinterpret_cast<const char*>(header), kCopy), before);
    memcpy(header, before.constData(), kCopy);
    EXPECT_EQ(db_->Value(Entity::Contact, ids_.Ann, "CITY"), "Salem");
    memcpy(header, header + kCopy, kCopy);
    EXPECT_EQ(db_->Value(Entity::Contact, ids_.Ann, "CITY"), "Salem");
}

// The writes of one record that wait for its next ones (under grouped writes) show to every
// reader as if each had been stored at once, also to one that read just before them: this
// connection's values, records, lookups and order, another connection, and another program
// once they are committed; for a record updated and for one added by the writes.
TEST_P(StoreTest, WaitingWritesOfARecordShowToEveryReader) {
    const std::unique_ptr<TActStore> other = TActStore::Open(file_);
    const auto seenBy = [&](const QByteArray& sql) {
        acttest::CommitGroups();
        return rawValue(file_, sql.constData());
    };
    const struct {
        const char* Reader;
        std::function<bool(const QString& id, const QString& city)> Sees;
    } readers[] = {
        {"value", [&](const QString& id, const QString& city) { return db_->Value(Entity::Contact, id, "CITY") == city; }},
        {"record",
         [&](const QString& id, const QString& city) { return db_->Record(Entity::Contact, id).value("CITY") == city; }},
        {"lookup",
         [&](const QString& id, const QString& city) {
             return db_->Lookup(Entity::Contact, "CITY", "=", city) == QStringList{id};
         }},
        {"order", [&](const QString& id, const QString&) { return db_->Ids(Entity::Contact).value(0) == id; }},
        {"another connection",
         [&](const QString& id, const QString& city) { return other->Value(Entity::Contact, id, "CITY") == city; }},
        {"another program",
         [&](const QString& id, const QString& city) {
             return seenBy("SELECT CITY FROM TBL_CONTACT WHERE UNIQUEID = '" + id.toLatin1() + "'") == city;
         }},
    };
    const int contacts = db_->Count(Entity::Contact);
    db_->SetGroupedWrites(true);
    int n = 0;
    for (const auto& reader : readers)
        for (const bool added : {false, true}) {
            reader.Sees(ids_.Ann, {});
            const QString city = QStringLiteral("Salem %1").arg(++n);
            const QString id = added ? db_->Insert(Entity::Contact, {{"FULLNAME", "Dan Lee"}}) : ids_.Ann;
            db_->Update(Entity::Contact, id, {{"CITY", city}});
            // Each later record sorts before the ones written earlier.
            db_->Update(Entity::Contact, id, {{"LASTNAME", QStringLiteral("A%1").arg(100 - n)}});
            EXPECT_TRUE(reader.Sees(id, city)) << reader.Reader << (added ? " of an added record" : "");
        }
    EXPECT_EQ(db_->Count(Entity::Contact), contacts + n / 2);
    EXPECT_EQ(other->Count(Entity::Contact), contacts + n / 2);
    // A field the added record was not given reads as it does once stored.
    const QString added = db_->Insert(Entity::Contact, {{"FULLNAME", "Eve Park"}});
    const std::optional<QString> waiting = db_->FindValue(Entity::Contact, added, "STATE");
    db_->Flush();
    EXPECT_EQ(db_->FindValue(Entity::Contact, added, "STATE"), waiting);
}

// A write into the record a lookup just found goes to that record and no other, also when
// another connection or this one removed it (or wrote) in between: then the write raises as
// one into a missing record does, and the record that takes its row is left as it was.
TEST_P(StoreTest, AWriteIntoWhatALookupFoundReachesThatRecordOnly) {
    const std::unique_ptr<TActStore> other = TActStore::Open(file_);
    db_->SetGroupedWrites(true);
    const QString annName = db_->Value(Entity::Contact, ids_.Ann, "FULLNAME");
    const auto found = [&] { return db_->Lookup(Entity::Contact, "FULLNAME", "=", annName); };
    ASSERT_EQ(found(), QStringList{ids_.Ann});
    db_->Update(Entity::Contact, ids_.Ann, {{"CITY", "Salem"}});
    db_->Update(Entity::Contact, ids_.Ann, {{"STATE", "MA"}});
    db_->Flush();
    EXPECT_EQ(other->Value(Entity::Contact, ids_.Ann, "CITY"), "Salem");
    EXPECT_EQ(other->Value(Entity::Contact, ids_.Ann, "STATE"), "MA");
    // The value it was found by, written back in another case and then as it is, with another
    // field.
    for (const QString& name : {annName.toUpper(), annName}) {
        ASSERT_EQ(db_->Lookup(Entity::Contact, "FULLNAME", "=", annName), QStringList{ids_.Ann});
        db_->Update(Entity::Contact, ids_.Ann, {{"FULLNAME", name}, {"USER1", name + " 1"}});
        db_->Flush();
        EXPECT_EQ(other->Value(Entity::Contact, ids_.Ann, "FULLNAME"), name);
        EXPECT_EQ(other->Value(Entity::Contact, ids_.Ann, "USER1"), name + " 1");
        EXPECT_EQ(other->Lookup(Entity::Contact, "FULLNAME", "=", name), QStringList{ids_.Ann});
    }

    const struct {
        const char* Name;
        std::function<void()> Remove;
    } removals[] = {
        {"another connection", [&] { other->Delete(Entity::Contact, ids_.Ann); }},
        {"this connection", [&] { db_->Delete(Entity::Contact, ids_.Ann); }},
    };
    for (const auto& removal : removals) {
        SCOPED_TRACE(removal.Name);
        ASSERT_EQ(found(), QStringList{ids_.Ann});
        removal.Remove();
        // A record added now may take the removed one's row.
        const QString added = other->Insert(Entity::Contact, {{"FULLNAME", "Dan Lee"}, {"CITY", "Lynn"}});
        EXPECT_THROW(db_->Update(Entity::Contact, ids_.Ann, {{"CITY", "Revere"}}), EActError);
        db_->Flush();
        EXPECT_EQ(other->Value(Entity::Contact, added, "CITY"), "Lynn");
        EXPECT_FALSE(other->FindValue(Entity::Contact, ids_.Ann, "CITY"));
        other->Delete(Entity::Contact, added);
        ids_.Ann = other->Insert(Entity::Contact, {{"FULLNAME", annName}});
    }
}

// A waiting write keeps the rules of one stored at once: a value the field refuses, an unknown
// field or a missing record raises on its own call and leaves the record's earlier writes; a
// batch rolled back takes its waiting writes along, one committed keeps them.
TEST_P(StoreTest, WaitingWritesRaiseOnTheirCallAndGoWithTheirBatch) {
    db_->SetGroupedWrites(true);
    db_->Update(Entity::Contact, ids_.Ann, {{"CITY", "Salem"}});
    const std::function<void()> refused[] = {
        [&] { db_->Update(Entity::Contact, ids_.Ann, {{"BIRTHDATE", "no date"}}); },
        [&] { db_->Update(Entity::Contact, ids_.Ann, {{"NOSUCHFIELD", "x"}}); },
        [&] { db_->Update(Entity::Contact, ids_.Ann, {{"UNIQUEID", db_->NewId()}}); },
        [&] { db_->Update(Entity::Contact, db_->NewId(), {{"CITY", "Lynn"}}); },
        [&] { db_->Update(Entity::Contact, QString(), {{"CITY", "Lynn"}}); },
    };
    for (size_t i = 0; i < std::size(refused); ++i)
        EXPECT_THROW(refused[i](), EActError) << i;
    EXPECT_EQ(db_->Value(Entity::Contact, ids_.Ann, "CITY"), "Salem");
    EXPECT_EQ(db_->Value(Entity::Contact, ids_.Ann, "BIRTHDATE"), QString());
    // Text that UTF-8 cannot carry reads back as the file gives it.
    db_->Update(Entity::Contact, ids_.Ann, {{"STATE", QString(QChar(0xD800)) + "MA"}});
    const QString state = db_->Value(Entity::Contact, ids_.Ann, "STATE");
    db_->Flush();
    EXPECT_EQ(db_->Value(Entity::Contact, ids_.Ann, "STATE"), state);

    db_->Begin();
    db_->Update(Entity::Contact, ids_.Bob, {{"CITY", "Lynn"}});
    const QString added = db_->Insert(Entity::Contact, {{"FULLNAME", "Dan Lee"}});
    db_->Update(Entity::Contact, added, {{"CITY", "Lowell"}});
    db_->Rollback();
    EXPECT_EQ(db_->Value(Entity::Contact, ids_.Bob, "CITY"), "Boston");
    EXPECT_FALSE(db_->FindValue(Entity::Contact, added, "CITY"));
    db_->Begin();
    db_->Update(Entity::Contact, ids_.Bob, {{"CITY", "Lynn"}});
    db_->Begin();
    db_->Update(Entity::Contact, ids_.Zoe, {{"CITY", "Nahant"}});
    db_->Rollback();
    db_->Commit();
    db_->Update(Entity::Contact, ids_.Ann, {{"CITY", "Peabody"}});
    db_.reset();  // closing stores and commits
    const auto city = [&](const QString& id) {
        return rawValue(file_, ("SELECT CITY FROM TBL_CONTACT WHERE UNIQUEID = '" + id.toLatin1() + "'").constData());
    };
    EXPECT_EQ(city(ids_.Ann), "Peabody");
    EXPECT_EQ(city(ids_.Bob), "Lynn");
    EXPECT_EQ(city(ids_.Zoe), "Zürich");
}

// A file made before notes could belong to an opportunity gains the owner column once, in
// the place a new file has it, and keeps its notes.
TEST_P(StoreTest, OlderFilesGainTheNotesOpportunityOwner) {
    const auto columns = [&] {
        QStringList out;
        for (const TFieldDef& f : db_->Fields(Entity::NoteHistory))
            out << f.Column;
        return out;
    };
    const QStringList expected = columns();
    ASSERT_TRUE(expected.contains("OPPORTUNITYID"));
    db_.reset();
    sqlite3* raw = nullptr;
    ASSERT_EQ(sqlite3_open(file_.toUtf8().constData(), &raw), SQLITE_OK);
    ASSERT_EQ(sqlite3_exec(raw,
                           "ALTER TABLE TBL_NOTE DROP COLUMN OPPORTUNITYID; "
                           "UPDATE ACT_FIELDS SET POS = POS - 1 WHERE ENTITY = 4 AND POS > "
                           "(SELECT POS FROM ACT_FIELDS WHERE ENTITY = 4 AND COLNAME = 'OPPORTUNITYID'); "
                           "DELETE FROM ACT_FIELDS WHERE ENTITY = 4 AND COLNAME = 'OPPORTUNITYID';",
                           nullptr, nullptr, nullptr),
              SQLITE_OK);
    sqlite3_close(raw);

    for (int open = 0; open < 2; ++open) {
        db_ = TActStore::Open(file_);
        EXPECT_EQ(columns(), expected) << open;
    }
    EXPECT_EQ(db_->FieldByColumn(Entity::NoteHistory, "OPPORTUNITYID")->Id, 33);
    EXPECT_EQ(db_->Notes(Entity::Contact, ids_.Ann, true), (QStringList{ids_.AnnNote1, ids_.AnnNote2}));
    const QString note = db_->Insert(Entity::NoteHistory, {{"OPPORTUNITYID", ids_.AnnDeal}, {"NOTETYPE", "100"}});
    EXPECT_EQ(db_->Notes(Entity::Opportunity, ids_.AnnDeal, true), QStringList{note});
    db_->Delete(Entity::Opportunity, ids_.AnnDeal);
    EXPECT_EQ(db_->Value(Entity::NoteHistory, note, "OPPORTUNITYID"), QString());
}

// A walk through a lookup, as a copy of every record makes, gets the next records read
// ahead; writes made meanwhile, by another connection or by this one, show at once.
TEST_P(StoreTest, AWalkReadingAheadSeesWritesMadeDuringIt) {
    const std::unique_ptr<TActStore> other = TActStore::Open(file_);
    const QStringList ids = db_->Ids(Entity::Contact);
    ASSERT_GE(ids.size(), 4);
    QStringList cities;
    for (int i = 0; i < ids.size(); ++i) {
        if (i == 1)
            other->Update(Entity::Contact, ids[3], {{"CITY", "Nahant"}});
        if (i == 2)
            db_->Update(Entity::Contact, ids[2], {{"CITY", "Lynn"}});
        db_->Walking(Entity::Contact, ids, i);
        const QString id = ids[i];
        EXPECT_EQ(db_->Value(Entity::Contact, id, "UNIQUEID"), id);
        cities << db_->Value(Entity::Contact, id, "CITY");
    }
    EXPECT_EQ(cities.mid(2), (QStringList{"Lynn", "Nahant"}));
    EXPECT_FALSE(db_->FindValue(Entity::Contact, db_->NewId(), "CITY"));
}

// A long walk of every contact is read by one open statement in the walk's order. Whatever
// is committed meanwhile (another connection of this process, another program's, this
// connection's own writes, grouped or in a batch) shows at the next record read; a walk that
// turns back reads its records again; a walk left standing holds back no checkpoint of the
// log once the event loop has run for a while.
TEST_P(StoreTest, AWalkReadInOneStatementSeesEveryCommitMadeDuringIt) {
    db_->Begin();
    for (int i = 0; i < 300; ++i)
        db_->Insert(Entity::Contact, {{"FULLNAME", QStringLiteral("Walker %1").arg(i)},
                                      {"LASTNAME", QStringLiteral("Walker %1").arg(i, 3, 10, QLatin1Char('0'))},
                                      {"CITY", "Quincy"}});
    db_->Commit();
    const std::unique_ptr<TActStore> other = TActStore::Open(file_);
    sqlite3* raw = nullptr;
    ASSERT_EQ(sqlite3_open(file_.toUtf8().constData(), &raw), SQLITE_OK);
    const auto rawCity = [&](const QString& id, const char* city) {
        const QByteArray sql = QStringLiteral("UPDATE TBL_CONTACT SET CITY = '%1' WHERE UNIQUEID = '%2'").arg(city, id).toUtf8();
        ASSERT_EQ(sqlite3_exec(raw, sql.constData(), nullptr, nullptr, nullptr), SQLITE_OK);
    };
    const QStringList ids = db_->Ids(Entity::Contact);
    ASSERT_GT(ids.size(), 300);
    // The walk reads two fields of every record, as a copy does; at each position given, a
    // write of a record further on is made, and the walk must read it.
    struct Write {
        int At;
        std::function<void()> Make;
    };
    db_->SetGroupedWrites(true);
    const std::vector<Write> writes{
        {100, [&] { other->Update(Entity::Contact, ids[110], {{"CITY", "Lynn"}}); }},
        {120, [&] { rawCity(ids[121], "Nahant"); acttest::LetTheLoopWait(); }},
        {150, [&] { db_->Update(Entity::Contact, ids[152], {{"CITY", "Salem"}}); }},
        {200, [&] { acttest::CommitGroups(); rawCity(ids[201], "Peabody"); }},
        {230, [&] { db_->Begin(); db_->Update(Entity::Contact, ids[260], {{"CITY", "Revere"}}); }},
        {270, [&] { db_->Commit(); other->Update(Entity::Contact, ids[280], {{"CITY", "Saugus"}}); }},
    };
    QStringList cities;
    const auto walk = [&](int from, int to, bool write) {
        cities.clear();
        for (int i = from; i < to; ++i) {
            for (const Write& w : writes)
                if (w.At == i && write)
                    w.Make();
            // The list as a lookup walker asks for it at each record (read again after a commit).
            const QStringList list = db_->Ids(Entity::Contact);
            ASSERT_EQ(list, ids);
            db_->Walking(Entity::Contact, list, i);
            EXPECT_EQ(db_->Value(Entity::Contact, ids[i], "UNIQUEID"), ids[i]);
            cities << db_->Value(Entity::Contact, ids[i], "CITY");
        }
    };
    walk(0, static_cast<int>(ids.size()), true);
    const QStringList first = cities;
    const std::pair<int, const char*> written[] = {{110, "Lynn"},     {121, "Nahant"}, {152, "Salem"},
                                                   {201, "Peabody"}, {260, "Revere"}, {280, "Saugus"}};
    for (const auto& [index, city] : written)
        EXPECT_EQ(first[index], QString(city)) << index;
    db_->Flush();
    // Turning back reads the same values again, and the latest ones.
    rawCity(ids[90], "Lowell");
    acttest::LetTheLoopWait();
    walk(80, 160, false);
    const QStringList again = cities;
    EXPECT_EQ(again[90 - 80], "Lowell");
    EXPECT_EQ(again[110 - 80], "Lynn");
    // A walk left standing in the middle: once the event loop has run past the idle time, a
    // checkpoint that needs every reader gone completes.
    walk(0, 150, false);
    QElapsedTimer idle;
    idle.start();
    while (!idle.hasExpired(1500))
        QCoreApplication::processEvents(QEventLoop::AllEvents, 50);
    sqlite3_stmt* checkpoint = nullptr;
    ASSERT_EQ(sqlite3_prepare_v2(raw, "PRAGMA wal_checkpoint(TRUNCATE)", -1, &checkpoint, nullptr), SQLITE_OK);
    ASSERT_EQ(sqlite3_step(checkpoint), SQLITE_ROW);
    EXPECT_EQ(sqlite3_column_int(checkpoint, 0), 0) << "a reader held the log";
    sqlite3_finalize(checkpoint);
    sqlite3_close(raw);
}

// Reads ACT2005TableData.ini the way the control does: sections in order, each line the
// column, "=", display name, type word, table and optionally READONLY.
TEST_P(StoreTest, TableDataIniReadsAsTheControlReadsIt) {
    db_->AddField(Entity::Contact, "Région", FieldType::Character, 50);
    const QString folder = home_.file("data");
    db_->WriteTableDataIni(folder);
    const QString path = folder + "/ACT2005TableData.ini";
    QFile raw(path);
    ASSERT_TRUE(raw.open(QIODevice::ReadOnly));
    const QByteArray bytes = raw.readAll();
    EXPECT_GT(bytes.count("\r\n"), 100);
    EXPECT_EQ(bytes.count('\n'), bytes.count("\r\n"));
    EXPECT_TRUE(bytes.contains("CUST_RGION=R\xE9gion, character, TBL_CONTACT"));  // Windows-1252

    const plat::TIniFile ini(path);
    EXPECT_EQ(ini.ReadSections(),
              (QStringList{"TBL_CONTACT", "TBL_ACTIVITY", "TBL_OPPORTUNITY", "TBL_GROUP", "TBL_NOTE", "TBL_COMPANY"}));
    static const QStringList words{"character", "phone",   "email", "urladdress", "initialcaps", "lowercase",
                                   "uppercase", "url",     "memo",  "date",       "number",      "decimal",
                                   "currency",  "picture", "yesno", "datetime",   "annualevent"};
    for (const QString& section : ini.ReadSections()) {
        QStringList seen;
        for (const QString& line : ini.ReadSectionValues(section)) {
            const QStringList items = line.section('=', 1).split(',');
            ASSERT_GE(items.size(), 3) << line.toStdString();
            const QString name = items[0].trimmed();
            EXPECT_FALSE(seen.contains(name)) << "first line would hide " << line.toStdString();
            seen.append(name);
            EXPECT_TRUE(words.contains(items[1].trimmed().toLower())) << line.toStdString();
            EXPECT_EQ(items[2].trimmed(), section) << line.toStdString();
            EXPECT_EQ(items.size() == 4, items.value(3).trimmed() == "READONLY") << line.toStdString();
        }
    }
    const struct {
        const char* Section;
        const char* Column;
        const char* Value;
    } lines[] = {{"TBL_CONTACT", "FULLNAME", "Contact, character, TBL_CONTACT"},
                 {"TBL_CONTACT", "PHONE", "Phone, phone, TBL_CONTACT"},
                 {"TBL_CONTACT", "BIRTHDATE", "Birth Date, annualevent, TBL_CONTACT"},
                 {"TBL_CONTACT", "CREATEDATE", "Create Date, datetime, TBL_CONTACT, READONLY"},
                 {"TBL_CONTACT", "PHOTO", "Photo, picture, TBL_CONTACT"},
                 {"TBL_CONTACT", "UNIQUEID", ""},
                 {"TBL_OPPORTUNITY", "AMOUNT", "Amount, currency, TBL_OPPORTUNITY"},
                 {"TBL_GROUP", "NAME", "Group Name, character, TBL_GROUP"},
                 {"TBL_NOTE", "REGARDING", "Regarding, memo, TBL_NOTE"},
                 {"TBL_COMPANY", "NAME", "Company, character, TBL_COMPANY"}};
    for (const auto& l : lines)
        EXPECT_EQ(ini.ReadString(l.Section, l.Column, ""), l.Value) << l.Section << ' ' << l.Column;
}

TEST(EntityOfTableTest, NamesOfTheTablesInEveryFormCallersWriteThem) {
    const struct {
        const char* Table;
        std::optional<Entity> Owner;
    } cases[] = {
        {"TBL_CONTACT", Entity::Contact},
        {" tbl_contact ", Entity::Contact},
        {"dbo.TBL_ACCESSOR_GROUP", Entity::Group},
        {"TBL_ACCESSOR_COMPANY", Entity::Company},
        {"DBO.TBL_OPPORTUNITY", Entity::Opportunity},
        {"TBL_ACTIVITY", Entity::Activity},
        {"TBL_NOTE", Entity::NoteHistory},
        {"TBL_HISTORY", Entity::NoteHistory},
        {"TBL_ACCESSOR_HISTORY", Entity::NoteHistory},
        {"CONTACT", std::nullopt},
        {"TBL_CONTACTS", std::nullopt},
        {"TBL_ACCESSOR_", std::nullopt},
        {"DBO.", std::nullopt},
        {"", std::nullopt},
    };
    for (const auto& c : cases)
        EXPECT_EQ(TActStore::EntityOfTable(c.Table), c.Owner) << c.Table;
}

TEST(PhoneFormatTest, FormatsTheStoredNumber) {
    const struct {
        const char* Stored;
        int Format;
        const char* Shown;
    } cases[] = {
        {"+1 617 555 0100", 1, "+1 (617) 555-0100"},
        {"+1 617 555 0100", 2, "(617) 555-0100"},
        {"+1 617 555 0100", 3, "617-555-0100"},
        {"+1 617 555 0100", 0, "+1 617 555 0100"},
        {"6175550199", 1, "+1 (617) 555-0199"},
        {"1 (617) 555.0199", 2, "(617) 555-0199"},
        {"+16175550100", 2, "(617) 555-0100"},
        {"+1 617 555 0100 x12", 2, "(617) 555-0100 x12"},
        {"617-555-0100 ext. 7", 1, "+1 (617) 555-0100 x7"},
        {"+44 20 7946 0018", 1, "+44 20 7946 0018"},
        {"+44 20 7946 0018", 2, "+44 20 7946 0018"},
        {"555 0100", 1, "555 0100"},
        {"call Bob", 1, "call Bob"},
        {"", 1, ""},
        {"+1 617 555 0100", 9, "+1 617 555 0100"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(FormatPhone(c.Stored, c.Format), c.Shown) << c.Stored << " / " << c.Format;
}

// Date fields are given as dates; what is no date stays the text it is.
TEST(ShownVariantTest, DateFieldsGiveDatesAndKeepOtherText) {
    const auto field = [](int type) {
        TFieldDef f;
        f.Type = type;
        return f;
    };
    const struct {
        int Type;
        const char* Stored;
        plat::VARTYPE Kind;
        double Date;  // for a date
    } cases[] = {
        {FieldType::Date, "2024-03-15", plat::VT_DATE, plat::EncodeDate(2024, 3, 15).Value},
        {FieldType::Date, "0001-01-01", plat::VT_DATE, plat::EncodeDate(1, 1, 1).Value},
        {FieldType::Date, "2024-03-15T18:30:00", plat::VT_DATE, plat::EncodeDate(2024, 3, 15).Value},
        {FieldType::DateTime, "2024-03-15T18:00:00", plat::VT_DATE, plat::EncodeDate(2024, 3, 15).Value + 0.75},
        {FieldType::DateTime, "2024-03-15", plat::VT_DATE, plat::EncodeDate(2024, 3, 15).Value},
        {FieldType::Date, "2023-02-29", plat::VT_BSTR, 0},
        {FieldType::Date, "0000-01-01", plat::VT_BSTR, 0},
        {FieldType::Date, "2024-03-1x", plat::VT_BSTR, 0},
        {FieldType::Date, "", plat::VT_BSTR, 0},
        {FieldType::Character, "2024-03-15", plat::VT_BSTR, 0},
    };
    for (const auto& c : cases) {
        const plat::Variant shown = ShownVariant(field(c.Type), c.Stored);
        ASSERT_EQ(shown.Type(), c.Kind) << c.Stored;
        if (c.Kind == plat::VT_DATE)
            EXPECT_EQ(shown.ToDateTime().Value, c.Date) << c.Stored;
        else
            EXPECT_EQ(shown.ToString(), c.Stored);
    }
}

// A date-time written keeps the wall-clock time it names, also in the hour that daylight
// saving skips where the host runs; dates before 1900 and after 2038 as well.
TEST(StoredValueTest, DateTimesKeepTheWallClockTheyName) {
    const QByteArray zone = qgetenv("TZ");
    qputenv("TZ", "America/New_York");
    tzset();
    TFieldDef when;
    when.Type = FieldType::DateTime;
    TFieldDef day;
    day.Type = FieldType::Date;
    EXPECT_EQ(StoredValue(when, "2024-03-10T02:30:00"), "2024-03-10T02:30:00");
    EXPECT_EQ(StoredValue(when, "2024-11-03T01:30"), "2024-11-03T01:30:00");
    EXPECT_EQ(StoredValue(when, "1850-07-04T12:00:00"), "1850-07-04T12:00:00");
    EXPECT_EQ(StoredValue(day, "2050-01-19T03:14:08"), "2050-01-19");
    EXPECT_EQ(ShownVariant(when, "2024-03-10T02:30:00").ToDateTime().Value,
              plat::EncodeDate(2024, 3, 10).Value + plat::EncodeTime(2, 30, 0, 0).Value);
    if (zone.isNull())
        qunsetenv("TZ");
    else
        qputenv("TZ", zone);
    tzset();
}

class DemoDataTest : public ::testing::TestWithParam<Generation> {};
INSTANTIATE_TEST_SUITE_P(Generations, DemoDataTest, ::testing::Values(Generation::Act6, Generation::Act2005),
                         generationName);

TEST_P(DemoDataTest, IsVariedAndTheSameForTheSameSeed) {
    testsupport::TempHome home;
    const QString path = DefaultDemoPath(GetParam());
    CreateDemoDatabase(path, GetParam());
    CreateDemoDatabase(home.file("again"), GetParam());
    EXPECT_THROW(CreateDemoDatabase(path, GetParam()), EActError);
    const auto db = TActStore::Open(path);
    const auto again = TActStore::Open(home.file("again"));
    EXPECT_EQ(db->Gen(), GetParam());
    EXPECT_GE(db->Count(Entity::Contact), 300);
    EXPECT_EQ(db->Count(Entity::Company), 31);  // thirty customers and the users' own company
    EXPECT_EQ(db->Count(Entity::Group), 12);
    EXPECT_EQ(db->Count(Entity::Activity), 400);
    EXPECT_EQ(db->Count(Entity::Opportunity), 120);
    EXPECT_EQ(db->Count(Entity::NoteHistory), 600);
    EXPECT_EQ(db->Ids(Entity::Contact), again->Ids(Entity::Contact));
    for (const QString& id : db->Ids(Entity::Group))
        EXPECT_GE(db->GroupMembers(id).size(), 5);
    EXPECT_FALSE(db->Lookup(Entity::Contact, "LASTNAME", "=", "O'Brien").isEmpty());
    EXPECT_FALSE(db->Lookup(Entity::Contact, "FIRSTNAME", "=", "Zoë").isEmpty());
    EXPECT_FALSE(db->Lookup(Entity::Contact, "FIRSTNAME", "=", "José").isEmpty());
    EXPECT_FALSE(db->Lookup(Entity::Activity, "RECURTYPE", ">", "0").isEmpty());
    EXPECT_FALSE(db->Lookup(Entity::Opportunity, "STATUS", "=", "1").isEmpty());
    EXPECT_FALSE(db->Lookup(Entity::Opportunity, "STATUS", "=", "2").isEmpty());
    EXPECT_FALSE(db->Lookup(Entity::NoteHistory, "NOTETYPE", "=", "100").isEmpty());
    EXPECT_FALSE(db->Lookup(Entity::NoteHistory, "NOTETYPE", "<>", "100").isEmpty());
    QStringList roles;
    for (const TUser& u : db->Users()) {
        roles.append(u.Role);
        EXPECT_TRUE(db->Exists(Entity::Contact, u.MyRecordId));
    }
    EXPECT_EQ(roles, (QStringList{"Administrator", "Manager", "Standard", "Restricted"}));
}

}  // namespace
