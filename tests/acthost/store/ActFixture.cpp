/*
 * Builds a small database of known contacts, a group, a company, activities, an opportunity, notes
 * and list entries, and opens a live session on it for each test. FillDatabase writes the records
 * through a store of its own and returns their ids. Start then opens a separate session on the
 * same file, counts calls of its save hook and registers the classes in this process. TearDown
 * undoes these steps in reverse. Free helpers turn the Qt event loop so that grouped writes commit
 * or held reads end, and TRecordingSink turns each dispatched event into a string.
 */
#include "tests/acthost/store/ActFixture.h"

#include <QCoreApplication>
#include <QEventLoop>
#include <QTimer>
#include <QThread>

using namespace act;
using namespace plat;

namespace acttest {

TIds FillDatabase(const QString& fileName, Generation generation) {
    // The store lives only in this function, so it is released before Start opens its own session
    // on the same file.
    std::unique_ptr<TActStore> db = TActStore::Create(fileName, generation);
    TIds ids;
    // Insert returns the new record's id, which later records carry as CONTACTID or RECORDMANAGER,
    // so a contact must exist before anything that points at it.
    ids.Chris = db->Insert(Entity::Contact, {{"FULLNAME", "Chris Huffman"},
                                             {"FIRSTNAME", "Chris"},
                                             {"LASTNAME", "Huffman"},
                                             {"COMPANYNAME", "Brindle Demo Inc."}});
    // The first user is linked to that contact. The second gets an empty id, so it has no contact
    // record of its own.
    db->AddUser({"Chris Huffman", "Administrator", ids.Chris});
    db->AddUser({"Pat Lee", "Restricted", {}});
    // Values here hold an apostrophe, an ampersand and a phone extension. Zoë's record below holds
    // non-ASCII letters.
    ids.Ann = db->Insert(Entity::Contact, {{"FULLNAME", "Ann O'Brien"},
                                           {"FIRSTNAME", "Ann"},
                                           {"LASTNAME", "O'Brien"},
                                           {"COMPANYNAME", "O'Brien & Sons"},
                                           {"CITY", "Boston"},
                                           {"STATE", "MA"},
                                           {"PHONE", "+1 617 555 0100 x12"},
                                           {"EMAIL", "ann@obrien.com"},
                                           {"IDSTATUS", "Customer"},
                                           {"USER6", "7"}});
    ids.Zoe = db->Insert(Entity::Contact, {{"FULLNAME", "Zoë Müller"},
                                           {"FIRSTNAME", "Zoë"},
                                           {"LASTNAME", "Müller"},
                                           {"COMPANYNAME", "Café Zoë"},
                                           {"CITY", "Zürich"},
                                           {"PHONE", "+41 44 668 1800"},
                                           {"EMAIL", "zoe@cafe.ch"},
                                           {"USER6", "12"}});
    // Unlike the other contacts, this phone has digits only and the record has a birth date.
    ids.Bob = db->Insert(Entity::Contact, {{"FULLNAME", "Bob Smith"},
                                           {"FIRSTNAME", "Bob"},
                                           {"LASTNAME", "Smith"},
                                           {"COMPANYNAME", "Acme"},
                                           {"CITY", "Boston"},
                                           {"PHONE", "6175550199"},
                                           {"EMAIL", "bob@acme.com"},
                                           {"BIRTHDATE", "1970-05-17"},
                                           {"USER6", "3"}});
    // The group's ids are used only after both members exist, which is why the members are added
    // after their inserts.
    ids.Vip = db->Insert(Entity::Group, {{"NAME", "VIP"}, {"DESCRIPTION", "Best customers"}});
    db->AddGroupMember(ids.Vip, ids.Ann);
    db->AddGroupMember(ids.Vip, ids.Zoe);
    ids.Acme = db->Insert(Entity::Company, {{"NAME", "Acme"}, {"CITY", "Boston"}});
    db->LinkCompanyContact(ids.Acme, ids.Bob);
    // The only recurring activity. The one below has a start time but no end time or duration.
    ids.AnnWeekly = db->Insert(Entity::Activity, {{"CONTACTID", ids.Ann},
                                                  {"ACTIVITYTYPE", "Meeting"},
                                                  {"REGARDING", "Weekly review"},
                                                  {"STARTTIME", "2024-03-04T09:00:00"},
                                                  {"ENDTIME", "2024-03-04T10:00:00"},
                                                  {"DURATION", "60"},
                                                  {"RECURTYPE", "2"},
                                                  {"RECURFREQ", "1"},
                                                  {"RECURUNTIL", "2024-03-17"}});
    ids.BobCall = db->Insert(Entity::Activity, {{"CONTACTID", ids.Bob},
                                                {"ACTIVITYTYPE", "Call"},
                                                {"REGARDING", "Call about the order"},
                                                {"STARTTIME", "2024-04-02T14:30:00"}});
    ids.AnnDeal = db->Insert(Entity::Opportunity, {{"NAME", "Widget Pro for 10"},
                                                   {"CONTACTID", ids.Ann},
                                                   {"OPPORTUNITYTYPE", "Sales Opportunity"},
                                                   {"PRODUCT", "Widget Pro"},
                                                   {"AMOUNT", "5000"},
                                                   {"STATUS", "0"},
                                                   {"CLOSEDATE", "2024-09-30"}});
    // Only this note sets RECORDMANAGER, pointing at the administrator's contact.
    ids.AnnNote1 = db->Insert(Entity::NoteHistory, {{"CONTACTID", ids.Ann},
                                                    {"NOTETYPE", "100"},
                                                    {"REGARDING", "Likes the \"Spring\" offer"},
                                                    {"NOTEDATE", "2024-02-01T10:00:00"},
                                                    {"RECORDMANAGER", ids.Chris}});
    ids.AnnNote2 = db->Insert(Entity::NoteHistory, {{"CONTACTID", ids.Ann},
                                                    {"NOTETYPE", "100"},
                                                    {"REGARDING", "Second note"},
                                                    {"NOTEDATE", "2024-02-02T10:00:00"}});
    // Differs from the two notes by its NOTETYPE and a RESULT, making it the history entry of
    // TIds.
    ids.AnnCall = db->Insert(Entity::NoteHistory, {{"CONTACTID", ids.Ann},
                                                   {"NOTETYPE", "101"},
                                                   {"REGARDING", "Called about renewal"},
                                                   {"RESULT", "Completed"},
                                                   {"NOTEDATE", "2024-02-03T10:00:00"}});
    ids.Product = db->AddListEntry(1, "Widget Pro");
    ids.Competitor = db->AddListEntry(2, "Globex");
    ids.Reason = db->AddListEntry(3, "Price");
    return ids;
}

void ActFixture::Start(Generation generation) {
    // An Act6 session uses a .DBF name; every other generation uses .ADF, both under the temporary
    // home.
    dbFile_ = home_.file(generation == Generation::Act6 ? "act/Test.DBF" : "act/Test.ADF");
    ids_ = FillDatabase(dbFile_, generation);
    session_ = std::make_unique<TActSession>(generation);
    session_->OpenDatabase(dbFile_);
    session_->SetAlive(true);
    session_->SetControlTab("Brindle");
    // The hook captures this, so session_ must be gone before the fixture is, which TearDown
    // ensures.
    session_->SetSaveHook([this] { ++saves_; });
    // The cookies are kept so that TearDown can revoke exactly these registrations.
    cookies_ = RegisterClassesInProcess(*session_);
}

void ActFixture::TearDown() {
    RevokeClassesInProcess(cookies_);
    session_.reset();
    // Runs whatever the session's destruction queued, so it is handled inside this test rather
    // than the next.
    Pump();
}

// Runs only events already queued and returns without waiting for new ones.
void ActFixture::Pump() { QCoreApplication::processEvents(); }

void CommitGroups() {
    // Sleeps 5 ms past kGroupedMs so the open group is already old enough when the events run. If
    // kGroupedMs were 50, it sleeps 55.
    QThread::msleep(act::TActStore::kGroupedMs + 5);
    QCoreApplication::processEvents();
}

void LetTheLoopWait() {
    QEventLoop loop;
    // Unlike Pump, this runs a real loop that waits until the 1 ms timer quits it.
    QTimer::singleShot(1, &loop, &QEventLoop::quit);
    loop.exec();
}

TRecordingSink::TRecordingSink() : TAutoObject("ActEventSink") {
    const char* const names[] = {"ContactChange", "ContactPosChange", "ContactLookupChange",
                                 "ContactAdd",    "DatabaseClose",    "ActUserWantsToClose"};
    // names[id - 1] requires the ids to be consecutive from ContactChange, with the array kept in
    // the same order. For example, ContactChange must be 1 to map to names[0].
    for (DISPID id = EventId::ContactChange; id <= EventId::ActUserWantsToClose; ++id) {
        const QString name = names[id - 1];
        Method(name, id, {0, 1}, [this, name](DispArgs& a) {
            // Only the first argument is recorded, so an event with an id reads "ContactAdd(id)",
            // and one without reads just "ContactAdd".
            Events.append(a.empty() ? name : QStringLiteral("%1(%2)").arg(name, a[0].ToString()));
            // Heard is optional. It runs after the append, so Events.last() is this event.
            if (Heard)
                Heard(Events.last());
            return Variant();
        });
    }
}

}  // namespace acttest
