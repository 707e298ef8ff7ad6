// The batch runs from the linked table into ACT! of either generation: which records the rows
// find, create and write, the sub-records of ACT! 2005+, and the control as before on every
// way a run ends.
#include "tests/control/host/HostFixture.h"
#include "tests/support/FaultyDisk.h"

#include "acthost/store/ActStore.h"
#include "control/HelperU.h"
#include "platform/files/Files.h"
#include "platform/graphics/Pictures.h"
#include "platform/jet/Dao.h"
#include "platform/messages/Messages.h"
#include "platform/widgets/Panel.h"

#include "platform/files/Folders.h"

#include <QBuffer>
#include <QCoreApplication>
#include <QEvent>
#include <QDir>
#include <QImage>
#include <QElapsedTimer>
#include <QThread>
#include <QTimer>
#include <atomic>
#include <cstdio>
#include <thread>
#include <sqlite3.h>

using namespace plat;
using namespace hosttest;

namespace {

const char* const kPeople =
    "CREATE TABLE People (ID COUNTER PRIMARY KEY, Name TEXT(64), City TEXT(64), Amount DOUBLE, Phone TEXT(32), "
    "Mail TEXT(128), Regarding MEMO, Happened TEXT(30), Until TEXT(30), At TEXT(12), Deal TEXT(64), Person TEXT(64), "
    "Photo LONGBINARY)";

struct TPerson {
    QString Name, City;
    QString Amount = {};
    QString Regarding = {}, Happened = {}, Until = {}, At = {}, Deal = {}, Person = {};
    QByteArray Photo = {};
};

// Calls `seen` for each event of a type that any object of the program receives.
class TEventCounter : public QObject {
public:
    TEventCounter(QEvent::Type type, std::function<void()> seen) : type_(type), seen_(std::move(seen)) {
        QCoreApplication::instance()->installEventFilter(this);
    }
    ~TEventCounter() override { QCoreApplication::instance()->removeEventFilter(this); }

protected:
    bool eventFilter(QObject*, QEvent* e) override {
        if (e->type() == type_)
            seen_();
        return false;
    }

private:
    QEvent::Type type_;
    std::function<void()> seen_;
};

class Import : public HostFixture {
protected:
    void Start(act::Generation generation, const QList<TPerson>& rows) {
        StartWithAnn(generation);
        TBrindle& f = Form();
        if (f.ACTTableName.isEmpty())
            f.ACTTableName = QStringLiteral("TBL_CONTACT");
        const QString linked = ConnectNewLinked(QStringLiteral("People.mdb"));
        f.KADDatabase->CoreDatabase()->Execute(kPeople);
        f.KADDatabase->RefreshDefinitions();
        f.AddLinkedDatabase(linked, QStringLiteral("People"), QString());
        f.KADTable->SetTableName(QStringLiteral("People"));
        f.KADTable->Open();
        for (const TPerson& p : rows) {
            f.KADTable->Append();
            const auto put = [&](const char* field, const QString& value) {
                if (!value.isEmpty())
                    f.KADTable->FieldByName(field).SetAsString(value);
            };
            put("Name", p.Name);
            put("City", p.City);
            put("Amount", p.Amount);
            put("Regarding", p.Regarding);
            put("Happened", p.Happened);
            put("Until", p.Until);
            put("At", p.At);
            put("Deal", p.Deal);
            put("Person", p.Person);
            if (!p.Photo.isEmpty())
                f.KADTable->FieldByName("Photo").SetAsBytes(p.Photo);
            f.KADTable->Post();
        }
        f.KADTable->First();
        f.bAllAccess = true;
        f.bSelectedUpdate = f.bSingleAccessUpdate = false;
        f.bUpdateFirstOnly = false;
        f.bAutoAppend = true;
        f.bImportOnly = false;
        f.bAutoUpdate = false;
        f.bDataExchangeChk = true;
    }
    // The link pairs; the table then shows all its rows, not those of the record in view.
    void Link(const QStringList& lines) {
        Form().RebuildLink(TStringList(lines));
        Form().KADTable->Open();
        if (Form().iMode == 0)
            Form().ModeBtnClick();
        Form().KADTable->First();
    }
    bool Act6() const { return session_->Gen() == act::Generation::Act6; }
    void Run(const QStringList& map, int entity) {
        TStringList lines(map);
        if (Act6())
            Form().UpdateACTFromAccess(lines, entity);
        else
            Form().UpdateACTNetFromAccess(lines, entity);
    }
    act::TActStore& Db() const { return session_->Db(); }
    QStringList ContactsNamed(const QString& name) const {
        return Db().Lookup(act::Entity::Contact, QStringLiteral("FULLNAME"), QStringLiteral("="), name);
    }
    // The result box of the last run.
    QString Box() const {
        const QStringList texts = ui_.MessageTexts();
        return texts.size() > boxesBefore_ ? texts.last() : QStringLiteral("<no box>");
    }
    int boxesBefore_ = 0;
    static QString Log() {
        QFile log(gDataFolder + "VantorLog.txt");
        return log.open(QIODevice::ReadOnly) ? QString::fromLatin1(log.readAll()) : QString();
    }
    static QString Counts(int updated, int created, int skipped, int failed) {
        return QStringLiteral("%1\t ACT records updated\r\n%2\t NEW ACT records created\r\n%3\t Access records skipped\r\n"
                              "%4\t ACT records failed")
            .arg(updated)
            .arg(created)
            .arg(skipped)
            .arg(failed);
    }
    // However a run ends, the control is as before it.
    void ExpectSettled() {
        TBrindle& f = Form();
        EXPECT_FALSE(f.BatchBusy);
        EXPECT_FALSE(f.FollowSuspended);
        EXPECT_FALSE(f.AbortRequested);
        EXPECT_TRUE(f.StatusToolbar->isHidden());
        EXPECT_EQ(f.KADTable->State(), db::dsBrowse);
    }
};

class ImportBothGenerations : public Import, public ::testing::WithParamInterface<act::Generation> {};

// Rows find their records by the link value, duplicates and all; a row without one is
// skipped, an unknown one makes a record; hostile values are values, nothing more.
TEST_P(ImportBothGenerations, RowsUpdateEveryMatchAndAppendTheRest) {
    const QString hostile = QStringLiteral("x\"; DROP TABLE T;--'q' <<City>>");  // fits City
    const QString stranger = QStringLiteral("New \"Q\" ;Person");
    Start(GetParam(), {{"Ann O'Brien", hostile},
                       {stranger, "Oslo"},
                       {"", "Nowhere"},
                       {"Bob Smith", "Rome"},
                       {"bob smith", "Paris"}});
    const QString bob2 =
        Db().Insert(act::Entity::Contact, {{"FULLNAME", "Bob Smith"}, {"LASTNAME", "Smith"}, {"CITY", "Lima"}});
    Link({"Contact -> Name"});
    Run({"City -> City", "Contact -> Name"}, 0);

    EXPECT_EQ(Db().Value(act::Entity::Contact, ann_, "CITY"), hostile);
    const QStringList made = ContactsNamed(stranger);
    ASSERT_EQ(made.size(), 1);
    EXPECT_EQ(Db().Value(act::Entity::Contact, made[0], "CITY"), "Oslo");
    EXPECT_TRUE(ContactsNamed("").isEmpty());
    for (const QString& bob : {bob_, bob2})
        EXPECT_EQ(Db().Value(act::Entity::Contact, bob, "CITY"), "Paris");
    EXPECT_EQ(Db().Count(act::Entity::Contact), 5);
    EXPECT_EQ(Box(), "Update Complete!\r\n\r\n" + Counts(6, 1, 1, 0));
    ExpectSettled();
}

// The note of the NoteEntryFields goes to the record a row found, whatever the run makes
// for it: the record's own fields, an activity, a sale (ACT! 6) or a notes entry.
TEST_P(ImportBothGenerations, EveryRunAddsTheNoteOfTheNoteFieldsToItsRecord) {
    Start(GetParam(), {{"Ann O'Brien", "Rome", "", "Call about prices", "03/04/2026", "03/05/2026"}});
    Link({"Contact -> Name"});
    Form().NoteEntryFields.Add("City");
    const bool act6 = Act6();
    const struct {
        const char* Name;
        int Entity;
        QStringList Map;
    } runs[] = {
        {"contacts", 0, {"City -> City"}},
        {"activities", 1, {"Regarding -> Regarding", act6 ? "Start Date -> Happened" : "Date -> Happened"}},
        {"sales", 2, {"Product -> City"}},
        {"notes", 4, {"Regarding -> Regarding", "Date -> Happened"}},
    };
    for (const auto& run : runs) {
        if (run.Entity == 2 && !act6)
            continue;  // an ACT! 2005+ opportunity keeps the note itself
        SCOPED_TRACE(run.Name);
        const QStringList before = Db().Notes(act::Entity::Contact, ann_, true);
        const int activities = Db().Count(act::Entity::Activity), sales = Db().Count(act::Entity::Opportunity);
        Run(run.Map, run.Entity);
        Pump();
        const QStringList after = Db().Notes(act::Entity::Contact, ann_, true);
        QStringList texts;
        for (const QString& id : after)
            if (!before.contains(id))
                texts << Db().Value(act::Entity::NoteHistory, id, "REGARDING");
        EXPECT_TRUE(texts.contains(act6 ? QStringLiteral("Rome") : QStringLiteral("City: Rome")))
            << texts.join(" | ").toStdString();
        if (run.Entity == 1)
            EXPECT_EQ(Db().Count(act::Entity::Activity), activities + 1);
        if (run.Entity == 2)
            EXPECT_EQ(Db().Count(act::Entity::Opportunity), sales + 1);
        Form().KADTable->First();
    }
    ExpectSettled();
}

class LockedACT : public ImportBothGenerations {
protected:
    // Another program (the sqlite3 shell) holds the ACT! database's write lock while a run
    // writes City; `freed`: it lets go once the loop was turned during the wait. Notes what runs
    // during the run and whether the wait was being served then.
    void LockedRun(bool freed) {
        Start(GetParam(), {{"Ann O'Brien", "Rome"}, {"Bob Smith", "Oslo"}});
        Link({"Contact -> Name"});
        Db().Flush();
        const QString annCity = Db().Value(act::Entity::Contact, ann_, "CITY");
        const QString bobCity = Db().Value(act::Entity::Contact, bob_, "CITY");
        const QString annPhone = Db().Value(act::Entity::Contact, ann_, "PHONE");
        Form().show();

        // The other program: the sqlite3 shell holding the write lock until told otherwise.
        FILE* other = ::popen(QStringLiteral("sqlite3 '%1' >/dev/null 2>&1").arg(Db().FileName()).toUtf8().constData(), "w");
        ASSERT_NE(other, nullptr);
        std::fputs("BEGIN IMMEDIATE;\n", other);
        std::fflush(other);
        sqlite3* probe = nullptr;
        ASSERT_EQ(sqlite3_open(Db().FileName().toUtf8().constData(), &probe), SQLITE_OK);
        bool held = false;
        for (int i = 0; i < 500 && !held; ++i) {
            held = sqlite3_exec(probe, "BEGIN IMMEDIATE", nullptr, nullptr, nullptr) == SQLITE_BUSY;
            if (!held) {
                sqlite3_exec(probe, "ROLLBACK", nullptr, nullptr, nullptr);
                QThread::msleep(10);
            }
        }
        sqlite3_close(probe);
        ASSERT_TRUE(held) << "the sqlite3 shell did not take the lock";

        // What runs during the run, noted with whether the wait was being served then.
        int paintsServed = 0, timerFiresServed = 0, messagesServed = 0;
        QList<WPARAM> messages;
        bool refused = false;
        std::atomic<bool> seen{false};
        TMessageWindow window;
        window.On(WM_USER + 1, [&](WPARAM w, LPARAM) {
            messages << w;
            messagesServed += ServingWhileWaiting() ? 1 : 0;
            return 0;
        });
        TEventCounter paints(QEvent::Paint, [&] { paintsServed += ServingWhileWaiting() ? 1 : 0; });
        QTimer timer;
        timer.setInterval(5);
        QObject::connect(&timer, &QTimer::timeout, [&] { timerFiresServed += ServingWhileWaiting() ? 1 : 0; });
        timer.start();
        PostMessage(window.Handle(), WM_USER + 1, 1, 0);
        // Reaches the loop from another thread until it is turned during the wait.
        QObject receiver;
        std::atomic<bool> done{false};
        std::thread knocker([&] {
            while (!done && !seen) {
                QThread::msleep(100);
                QMetaObject::invokeMethod(&receiver, [&] {
                    if (!ServingWhileWaiting() || seen.exchange(true))
                        return;
                    Form().update();
                    PostMessage(window.Handle(), WM_USER + 1, 2, 0);
                    try {
                        Db().Update(act::Entity::Contact, ann_, {{"PHONE", "555-0199"}});
                    } catch (const act::EActError&) {
                        refused = true;
                    }
                    if (freed) {
                        std::fputs("ROLLBACK;\n", other);
                        std::fflush(other);
                    }
                }, Qt::QueuedConnection);
            }
        });
        boxesBefore_ = static_cast<int>(ui_.MessageTexts().size());
        QElapsedTimer clock;
        clock.start();
        Run({"City -> City"}, 0);
        const qint64 took = clock.elapsed();
        done = true;
        knocker.join();
        std::fputs(freed ? ".quit\n" : "ROLLBACK;\n.quit\n", other);
        ::pclose(other);
        timer.stop();
        Pump();

        EXPECT_TRUE(seen) << "the loop was not turned during the wait";
        EXPECT_TRUE(refused) << "a store call during the wait was not refused";
        EXPECT_GT(paintsServed, 0);
        EXPECT_EQ(timerFiresServed, 0);
        EXPECT_EQ(messagesServed, 0);
        EXPECT_EQ(messages, (QList<WPARAM>{1, 2}));
        Db().Flush();
        EXPECT_EQ(Db().Value(act::Entity::Contact, ann_, "PHONE"), annPhone);
        if (freed) {
            EXPECT_TRUE(Box().startsWith("Update Complete!")) << Box().toStdString();
            EXPECT_EQ(Db().Value(act::Entity::Contact, ann_, "CITY"), "Rome");
            EXPECT_EQ(Db().Value(act::Entity::Contact, bob_, "CITY"), "Oslo");
        } else {
            EXPECT_GE(took, 10000) << "the wait was cut short";
            EXPECT_TRUE(Box().startsWith("Update Stopped!\r\nThe ACT! database is locked by another program: "))
                << Box().toStdString();
            EXPECT_TRUE(Box().contains("0\t ACT records updated")) << Box().toStdString();
            EXPECT_EQ(Db().Value(act::Entity::Contact, ann_, "CITY"), annCity);
            EXPECT_EQ(Db().Value(act::Entity::Contact, bob_, "CITY"), bobCity);
        }
        ExpectSettled();
    }

};

// Another program holds the ACT! database: the first write waits for it as long as ACT!
// does, then the run stops with the reason; no record is written, none waits again. The
// window repaints during the wait while nothing else runs: no timer fires, no posted message
// is handled, and a store call made then is refused and leaves no trace.
TEST_P(LockedACT, ALockedACTDatabaseWaitsWithTheWindowPaintedThenStopsWithTheReason) { LockedRun(false); }

// A lock freed during the wait lets the run go on and write every record.
TEST_P(LockedACT, ALockFreedDuringTheWaitLetsTheRunGoOn) { LockedRun(true); }

// Each way a run ends early: the rows written stay written and whole, the report counts
// them, and the control is as before.
TEST_P(ImportBothGenerations, EveryEndRestoresTheControl) {
    std::optional<testsupport::TFullDisk> full;
    const struct {
        const char* Name;
        std::function<void()> Arrange;
        QStringList Map;
        QString Box;
        const char* AnnCity;
    } cases[] = {
        // Messages are pumped every fourth row: the Abort button's answer is seen there.
        {"abort",
         [this] {
             ui_.AnswerMessage(mrYes);
             QTimer::singleShot(0, [this] { Form().AbortBtnClick(); });
         },
         {"City -> City"},
         "Update Complete!\r\n\r\n" + Counts(2, 0, 1, 0),
         "Rome"},
        {"line without arrow", [] {}, {"City -> City", "no arrow"},
         "Update Stopped!\r\nThe map line \"no arrow\" has no arrow.\r\n\r\n" + Counts(0, 0, 0, 0), ""},
        {"ACT! refuses",
         [this] { session_->FailMember(Act6() ? "Update" : "SetContactData"); },
         {"City -> City"},
         "Update Complete!\r\n\r\n" + Counts(0, 0, 6, 2),
         ""},
        // The disk is full when ACT! commits what the run wrote.
        {"failed commit",
         [&] {
             Db().Flush();
             full.emplace(Db().FileName().right(4));
         },
         {"City -> City"},
         QStringLiteral("Update Stopped!\r\nACT! did not keep the records: ACT! database error: %1database or disk "
                        "is full\r\n\r\n")
                 .arg(GetParam() == act::Generation::Act6 ? "" : "the last 2 write(s) were not saved: ") +
             Counts(0, 0, 6, 2),
         ""},
    };
    QList<TPerson> rows{{"Ann O'Brien", "Rome"}, {"Bob Smith", "Oslo"}};
    for (int i = 1; i <= 6; ++i)
        rows.append({QStringLiteral("Nobody %1").arg(i), "Nowhere"});
    testsupport::UseFaultyDisk();
    Start(GetParam(), rows);
    Form().bAutoAppend = false;
    Link({"Contact -> Name"});
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Name);
        boxesBefore_ = static_cast<int>(ui_.MessageTexts().size());
        Db().Update(act::Entity::Contact, ann_, {{"CITY", ""}});
        c.Arrange();
        Run(c.Map, 0);
        session_->ClearFailures();
        full.reset();
        // The counts, then the records that failed, named.
        EXPECT_EQ(Box().section(QStringLiteral("\r\n\r\nNot written:"), 0, 0), c.Box);
        EXPECT_EQ(Db().Value(act::Entity::Contact, ann_, "CITY"), c.AnnCity);
        EXPECT_EQ(Db().Count(act::Entity::Contact), 3);
        ExpectSettled();
    }
}

INSTANTIATE_TEST_SUITE_P(Generations, ImportBothGenerations,
                         ::testing::Values(act::Generation::Act6, act::Generation::Act2005),
                         [](const auto& info) { return info.param == act::Generation::Act6 ? "Act6" : "Act2005"; });
INSTANTIATE_TEST_SUITE_P(Generations, LockedACT, ::testing::Values(act::Generation::Act6, act::Generation::Act2005),
                         [](const auto& info) { return info.param == act::Generation::Act6 ? "Act6" : "Act2005"; });

class ImportAct2005 : public Import {};

// A record met again in the run adds the row's numbers, decimals kept; link fields are never
// added up.
TEST_F(ImportAct2005, SummingKeepsDecimalsAndLinks) {
    Start(act::Generation::Act2005, {{"Ann O'Brien", "", "2.5"}, {"Ann O'Brien", "", "3.25"}});
    Form().bSumNum = true;
    Link({"Contact -> Name"});
    Run({"User 7 -> Amount", "Contact -> Name"}, 0);
    EXPECT_EQ(Db().Value(act::Entity::Contact, ann_, "USER7"), "5.75");
    EXPECT_EQ(Db().Value(act::Entity::Contact, ann_, "FULLNAME"), "Ann O'Brien");
}

// A blob goes to ACT! as a JPEG file: a JPEG as it is (also one whose mark stands near the
// start), any other picture converted; a blob that is no picture fails its record alone.
TEST_F(ImportAct2005, PicturesReachACTAsJpeg) {
    QImage image(8, 6, QImage::Format_RGB32);
    image.fill(Qt::red);
    QByteArray png;
    QBuffer buffer(&png);
    buffer.open(QIODevice::WriteOnly);
    ASSERT_TRUE(image.save(&buffer, "PNG"));
    const QByteArray jpeg = EncodeJpeg(image);
    const QByteArray wrapped = QByteArray("OLEHEADER", 9) + jpeg;
    Start(act::Generation::Act2005, {{"Ann O'Brien", "", "", "", "", "", "", "", "", png},
                                     {"Bob Smith", "", "", "", "", "", "", "", "", wrapped},
                                     {"Chris Huffman", "", "", "", "", "", "", "", "", QByteArray("no picture")}});
    Link({"Contact -> Name"});
    Run({"Photo -> Photo"}, 0);
    const auto stored = [&](const QString& id) {
        return QByteArray::fromBase64(Db().Value(act::Entity::Contact, id, "PHOTO").toLatin1());
    };
    const TDecodedPicture annPicture = DecodePicture(stored(ann_));
    EXPECT_EQ(PictureFormatOf(stored(ann_)), TPictureFormat::Jpeg);
    EXPECT_EQ(annPicture.Image.size(), image.size());
    EXPECT_EQ(stored(bob_), jpeg);
    EXPECT_TRUE(Box().startsWith("Update Complete!\r\n\r\n" + Counts(2, 0, 0, 1) + "\r\n\r\nNot written:\r\n")) << Box().toStdString();
    EXPECT_TRUE(QDir(GetTempPath()).entryList({"img*"}, QDir::Files).isEmpty());
}

// ACT! loses the writes it had grouped part-way through a run: the records whose writes it
// had kept stay counted, those it lost count as failed (a created record no longer counts as
// created; a note belongs to its row), so does the row that hears of it, and the run stops
// saying why; when the host heard of the loss first, the run's next call tells it. Another
// connection's read makes ACT! commit at the chosen writes.
TEST_F(ImportAct2005, RecordsACTLostCountAsFailed) {
    QList<TPerson> rows{{"Ann O'Brien", "Rome", "", "Met", "03/04/2026"}, {"Bob Smith", "Oslo", "", "Met", "03/04/2026"}};
    for (int i = 1; i <= 6; ++i)
        rows.append({QStringLiteral("Person %1").arg(i), QStringLiteral("City %1").arg(i), "", "Met", "03/04/2026"});
    testsupport::UseFaultyDisk();
    Start(act::Generation::Act2005, rows);
    Link({"Contact -> Name"});
    const std::unique_ptr<act::TActStore> other = act::TActStore::Open(Db().FileName());
    // ACT!'s writes of the run, counted as the host hears of them; at commitAt the writes so
    // far are committed, at loseAt their commit fails.
    int writes = 0, commitAt = 0, loseAt = 0;
    bool hostHears = false;
    const auto written = [&] {
        ++writes;
        if (writes != commitAt && writes != loseAt)
            return;
        {
            std::optional<testsupport::TFullDisk> full;
            if (writes == loseAt)
                full.emplace(Db().FileName().right(4));
            other->Lookup(act::Entity::Contact, "FULLNAME", "=", "nobody");
        }
        if (writes == loseAt && hostHears)
            EXPECT_THROW(Db().Update(act::Entity::Contact, ann_, {{"CITY", "Unmade"}}), act::EActWritesLost);
    };
    QObject::connect(session_.get(), &act::TActSession::RecordWritten, written);
    QObject::connect(session_.get(), &act::TActSession::RecordAdded, written);
    const auto notes = [&](const QString& id) { return Db().Notes(act::Entity::Contact, id, true).size(); };
    const qsizetype annNotes = notes(ann_), bobNotes = notes(bob_);
    const int contacts = Db().Count(act::Entity::Contact);
    const struct {
        const char* Name;
        QStringList Map;
        int Entity;
        // Writes: Ann 1, Bob 2, then per new contact its record, name and the row's value.
        int CommitAt, LoseAt;
        bool HostHears;
        QString Box;
    } cases[] = {
        // Ann, Bob and Person 1 are kept; Persons 2 and 3 lost, Person 4 hears of it.
        {"contacts", {"City -> City"}, 0, 5, 11, false,
         "ACT! database error: the last 2 write(s) were not saved: database or disk is full\r\n\r\n" + Counts(3, 1, 0, 3)},
        // Notes of Ann, Bob and Person 1 kept; Persons 2 and 3 lost with their notes.
        {"notes", {"Regarding -> Regarding", "Date -> Happened"}, 4, 3, 9, false,
         "ACT! database error: the last 4 write(s) were not saved: database or disk is full\r\n\r\n" + Counts(3, 0, 0, 3)},
        // Person 1 is there now; Person 2 is lost, and Person 3, whose read after its write
        // hears of it.
        {"contacts, the host hears first", {"City -> City"}, 0, 3, 9, true,
         "ACT! database error: the last 2 write(s) were not saved: database or disk is full\r\n\r\n" + Counts(3, 0, 0, 2)},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Name);
        writes = 0;
        commitAt = c.CommitAt;
        loseAt = c.LoseAt;
        hostHears = c.HostHears;
        boxesBefore_ = static_cast<int>(ui_.MessageTexts().size());
        Run(c.Map, c.Entity);
        EXPECT_EQ(Box(), "Update Stopped!\r\nACT! did not keep the records: " + c.Box);
        EXPECT_TRUE(Log().contains("Update ACT From Access Stopped!\r\n\r\nACT! did not keep the records: " +
                                   c.Box.section("\r\n\r\n", 0, 0)));
        const QStringList person1 = ContactsNamed("Person 1");
        ASSERT_EQ(person1.size(), 1);
        EXPECT_EQ(Db().Value(act::Entity::Contact, person1[0], "CITY"), "City 1");
        for (int i = 2; i <= 6; ++i)
            EXPECT_TRUE(ContactsNamed(QStringLiteral("Person %1").arg(i)).isEmpty()) << i;
        ExpectSettled();
    }
    EXPECT_EQ(Db().Value(act::Entity::Contact, ann_, "CITY"), "Rome");
    EXPECT_EQ(notes(ann_), annNotes + 1);
    EXPECT_EQ(notes(bob_), bobNotes + 1);
    EXPECT_EQ(notes(ContactsNamed("Person 1").value(0)), 1);
    EXPECT_EQ(Db().Count(act::Entity::Contact), contacts + 1);
}

// Notes, activities and opportunities made from the rows' values.
TEST_F(ImportAct2005, SubRecordsFromTheRows) {
    Start(act::Generation::Act2005,
          {{"Ann O'Brien", "", "", "User1:; Called back", "03/04/2026", "", "", "", ""},
           {"Bob Smith", "", "", "", "03/05/2026", "", "", "", ""},
           {"Ann O'Brien", "", "", "Call Ann\r\nabout <<prices>>", "03/06/2026", "03/06/2026", "10:30", "", ""},
           {"Bob Smith", "", "", "Meet to Call", "", "", "", "", ""},
           {"Ann O'Brien", "", "", "", "", "", "", "Big \"deal\"; x", "Bob Smith"},
           {"Bob Smith", "", "", "", "", "", "", "", "Bob Smith"}});
    const QString bob2 = Db().Insert(act::Entity::Contact, {{"FULLNAME", "Bob Smith"}, {"LASTNAME", "Smith"}});
    Link({"Contact -> Name"});
    const qsizetype annBefore = Db().Notes(act::Entity::Contact, ann_, true).size();
    const QStringList bobBefore = Db().Notes(act::Entity::Contact, bob_, true);

    Run({"Regarding -> Regarding", "Date -> Happened"}, 4);
    const QStringList annNotes = Db().Notes(act::Entity::Contact, ann_, true);
    ASSERT_EQ(annNotes.size(), annBefore + 2);
    EXPECT_EQ(Db().Value(act::Entity::NoteHistory, annNotes[annBefore], "REGARDING"), "Called back");
    EXPECT_EQ(Db().Notes(act::Entity::Contact, bob_, true), bobBefore);  // a date alone adds nothing

    Run({"Regarding -> Regarding", "Date -> Happened", "End Date -> Until", "Time -> At"}, 1);
    const QStringList annActs = Db().SubRecords(act::Entity::Activity, act::Entity::Contact, ann_);
    ASSERT_FALSE(annActs.isEmpty());
    const act::TRecord call = Db().Record(act::Entity::Activity, annActs.last());
    EXPECT_EQ(call["ACTIVITYTYPE"], "Call");
    EXPECT_EQ(call["REGARDING"], "Call Ann");
    EXPECT_EQ(call["DETAILS"], "about <<prices>>");
    EXPECT_TRUE(call["STARTTIME"].endsWith("T10:30:00")) << call["STARTTIME"].toStdString();
    const QStringList bobActs = Db().SubRecords(act::Entity::Activity, act::Entity::Contact, bob_);
    ASSERT_FALSE(bobActs.isEmpty());
    EXPECT_EQ(Db().Value(act::Entity::Activity, bobActs.last(), "ACTIVITYTYPE"), "To-do");  // no end date

    const int opportunities = Db().Count(act::Entity::Opportunity);
    const int notes = Db().Count(act::Entity::NoteHistory);
    Form().NoteEntryFields.Add("City");
    Run({"Opportunity Name -> Deal", "Contact -> Person"}, 2);
    ASSERT_EQ(Db().Count(act::Entity::Opportunity), opportunities + 1);  // Bob's row has no name
    const QStringList deals = Db().Lookup(act::Entity::Opportunity, "NAME", "=", "Big \"deal\"; x");
    ASSERT_EQ(deals.size(), 1);
    EXPECT_EQ(Db().Value(act::Entity::Opportunity, deals[0], "CONTACTID"), bob_);  // the first of two
    EXPECT_TRUE(Db().SubRecords(act::Entity::Opportunity, act::Entity::Contact, bob2).isEmpty());
    EXPECT_EQ(Db().Notes(act::Entity::Opportunity, deals[0], true).size(), 1);  // "Contact" wrote the link
    EXPECT_EQ(Db().Count(act::Entity::NoteHistory), notes + 1);

    // The NoteEntryFields note belongs to the new opportunity, not to the row's contact; a row
    // that makes no opportunity adds none.
    Run({"Opportunity Name -> Deal"}, 2);
    EXPECT_EQ(Db().Count(act::Entity::NoteHistory), notes + 2);
    const QStringList annDeals = Db().SubRecords(act::Entity::Opportunity, act::Entity::Contact, ann_);
    ASSERT_FALSE(annDeals.isEmpty());
    const QStringList dealNotes = Db().Notes(act::Entity::Opportunity, annDeals.last(), true);
    ASSERT_EQ(dealNotes.size(), 1);
    const act::TRecord note = Db().Record(act::Entity::NoteHistory, dealNotes[0]);
    EXPECT_EQ(note["REGARDING"], "City:");
    EXPECT_EQ(note["CONTACTID"], QString());
}

// Pass 2 of an opportunity sends every line again: a line ACT! refuses keeps none of the
// lines after it from their fields; the create date, given when the opportunity was made,
// may be refused then without loss; any other refused field is named and the row fails.
TEST_F(ImportAct2005, OpportunityFieldsGoOnAfterALineACTRefuses) {
    Start(act::Generation::Act2005, {{"Ann O'Brien", "Rome", "", "Some details", "03/04/2026", "04/30/2026", "", "Pass two"}});
    Link({"Contact -> Name"});
    const struct {
        const char* Name;
        QStringList Map;
        bool Fails;
    } cases[] = {
        {"the create date again", {"Opportunity Name -> Deal", "Create Date -> Happened", "Details -> Regarding", "Close Date -> Until"}, false},
        {"a value no field takes", {"Opportunity Name -> Deal", "Probability -> City", "Details -> Regarding", "Close Date -> Until"}, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Name);
        const QStringList before = Db().Lookup(act::Entity::Opportunity, "NAME", "=", "Pass two");
        boxesBefore_ = static_cast<int>(ui_.MessageTexts().size());
        Run(c.Map, 2);
        QStringList made = Db().Lookup(act::Entity::Opportunity, "NAME", "=", "Pass two");
        for (const QString& id : before)
            made.removeAll(id);
        ASSERT_EQ(made.size(), 1);
        const act::TRecord deal = Db().Record(act::Entity::Opportunity, made[0]);
        EXPECT_EQ(deal["DETAILS"], "Some details");
        EXPECT_EQ(deal["CLOSEDATE"], "2026-04-30");
        EXPECT_EQ(deal["CONTACTID"], ann_);
        if (c.Fails) {
            EXPECT_TRUE(Box().contains("1\t ACT records failed")) << Box().toStdString();
            EXPECT_TRUE(Box().contains("Probability: ")) << Box().toStdString();
        } else {
            EXPECT_TRUE(Box().contains("1\t ACT records updated")) << Box().toStdString();
            EXPECT_TRUE(Box().contains("0\t ACT records failed")) << Box().toStdString();
        }
        Form().KADTable->First();
    }
    ExpectSettled();
}

// Fields the user had created end the run without a box; the control stays hidden (automatic
// update as it was) until ACT! reloads it, and is then shown knowing the new fields.
TEST_F(ImportAct2005, NewACTFieldsHideTheControlUntilACTReloadsIt) {
    Start(act::Generation::Act2005, {{"Ann O'Brien", "Rome"}});
    TBrindle& f = Form();
    Link({"Contact -> Name"});
    ui_.AnswerDialog([](QDialog&) { return mrYes; }, "New ACT! Fields");
    boxesBefore_ = static_cast<int>(ui_.MessageTexts().size());
    TStringList lines(QStringList{"Nofield -> City"});
    EXPECT_FALSE(f.UpdateACTNetFromAccess(lines, 0));
    EXPECT_EQ(Box(), "<no box>");
    EXPECT_FALSE(f.bAutoUpdate);
    EXPECT_TRUE(f.isHidden());
    EXPECT_FALSE(f.isEnabled());
    ExpectSettled();
    const QString notice = QStringLiteral("ACT2005:ContactChanged:, $$Brindle$$");
    f.Set_Caption(notice);
    EXPECT_TRUE(f.isHidden()) << "only a reload shows it";
    f.Set_Caption(notice + QStringLiteral(", $$RELOAD$$"));
    EXPECT_FALSE(f.isHidden());
    EXPECT_TRUE(f.isEnabled());
    EXPECT_GE(f.ContactFields.IndexOf("Nofield"), 0) << "the catalogue was read again";
}

class ImportAct6 : public Import {};

// The e-mail address is cut at its first blank and at a "#" after the at sign; without an at
// sign nothing is stored.
TEST_F(ImportAct6, EmailAddressesAreCut) {
    Start(act::Generation::Act6, {});
    const struct {
        const char* Given;
        const char* Stored;
    } cases[] = {
        {"  ann@example.com#mailto:ann@example.com#", "ann@example.com"},
        {"bob@example.com other", "bob@example.com"},
        {"no at sign", "bob@example.com"},
    };
    for (const auto& c : cases) {
        Form().WriteACTEmailAddress(ann_, c.Given);
        EXPECT_EQ(Db().Value(act::Entity::Contact, ann_, "EMAIL"), c.Stored) << c.Given;
    }
}

// The detail table's notes into the record's ACT! 6 notes: a row naming no note yet adds one
// and takes its id, so the next run edits that note instead of adding it again.
TEST_F(ImportAct6, ANewNotesIdGoesBackIntoItsRow) {
    Start(act::Generation::Act6, {});
    TBrindle& f = Form();
    const dao::DatabasePtr linked = f.KADDatabase->CoreDatabase();
    linked->Execute("CREATE TABLE Notes (UNIQUEID TEXT(40), CONTACTID TEXT(40), Contact TEXT(64), Regarding MEMO, "
                    "Type TEXT(10), Attachment TEXT(255))");
    linked->Execute("INSERT INTO Notes (UNIQUEID, Regarding, Type) VALUES ('new', 'Called \"Ann\"; <<x>>', '100')");
    f.KADDatabase->RefreshDefinitions();
    f.KADTable2->SetTableName("Notes");
    f.KADTable2->Open();
    f.CurrentRecordID = ann_;
    f.RecordType = 1;
    f.bUpdateACTMaster = false;
    const QStringList before = Db().Notes(act::Entity::Contact, ann_, true);
    const auto rowId = [&f] {
        f.KADTable2->First();
        return f.KADTable2->FieldByName("UNIQUEID").AsString();
    };

    f.SyncCurrentNotes();
    const QStringList after = Db().Notes(act::Entity::Contact, ann_, true);
    ASSERT_EQ(after.size(), before.size() + 1);
    QString note;
    for (const QString& id : after)
        if (!before.contains(id))
            note = id;
    EXPECT_EQ(rowId(), note);
    EXPECT_EQ(Db().Value(act::Entity::NoteHistory, note, "REGARDING"), "Called \"Ann\"; <<x>>");

    f.KADTable2->Edit();
    f.KADTable2->FieldByName("Regarding").SetAsString("Called back");
    f.KADTable2->Post();
    f.SyncCurrentNotes();
    EXPECT_EQ(Db().Notes(act::Entity::Contact, ann_, true), after) << "the note is edited, not added again";
    EXPECT_EQ(Db().Value(act::Entity::NoteHistory, note, "REGARDING"), "Called back");
    EXPECT_EQ(rowId(), note);
}

// A sales run leaves no forecast behind once its reindexing message has run.
TEST_F(ImportAct6, SalesRunRemovesItsForecasts) {
    Start(act::Generation::Act6, {{"Ann O'Brien", "Rome"}, {"Bob Smith", "Oslo"}});
    Link({"Contact -> Name"});
    const int before = Db().Count(act::Entity::Opportunity);
    Run({"Product -> City"}, 2);
    EXPECT_EQ(Form().SalesForecastIDs.Count(), 2);
    Pump();
    EXPECT_EQ(Form().SalesForecastIDs.Count(), 0);
    EXPECT_EQ(Db().Count(act::Entity::Opportunity), before + 2);
    for (const QString& id : Db().Ids(act::Entity::Opportunity))
        EXPECT_NE(Db().Value(act::Entity::Opportunity, id, "OPPORTUNITYTYPE"), "Forecast");
}

}  // namespace
