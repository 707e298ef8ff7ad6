// The ACT! 2005+ plug-in object, called by dispatch id as the control calls it.
#include "tests/acthost/store/ActFixture.h"
#include "tests/support/FaultyDisk.h"

#include "acthost/store/ActObjects.h"

#include "platform/datetime/DateText.h"
#include "platform/datetime/DateTime.h"
#include "platform/files/Folders.h"
#include "platform/inifiles/IniFiles.h"

#include <QFile>

using namespace act;
using namespace plat;

namespace {

// Fixture for the 2005-generation plug-in: each test gets a started session, a fresh plug-in
// object, ids_.Ann as the current contact, and every caption command the object writes collected
// in captions_.
class ACTNetTest : public acttest::ActFixture {
protected:
    void SetUp() override {
        Start(Generation::Act2005);
        // The object is wrapped in an OleVariant so that Net can reach its members by dispatch id
        // alone, the way the control calls them.
        net_ = OleVariant(Variant(CreateComObject(CLSID_ACTNetObj).get()));
        session_->SetCurrentId(ViewType::Contact, ids_.Ann);
        // The writer only appends, so tests can count the captions and check their order; one test
        // swaps in its own writer to see when the save happened.
        session_->SetCaptionWriter([this](const QString& command) { captions_.append(command); });
    }
    // Every member is invoked as a method. Failures surface as exceptions: EOleException when the
    // member raises, and a broader EOleSysError for dispatch-level refusals.
    OleVariant Net(DISPID id, DispArgs args = {}) const { return net_.Invoke(id, DISPATCH_METHOD, std::move(args)); }
    TActStore& Db() const { return session_->Db(); }

    OleVariant net_;
    QStringList captions_;
};

// The object must answer for its own interface id, and its class must map to the prog id the
// control creates it by.
TEST_F(ACTNetTest, ServesItsInterface) {
    const ComPtr<IUnknown> object = CreateComObject(CLSID_ACTNetObj);
    EXPECT_TRUE(object.As<IDispatch>(IID__ACTNetObj));
    EXPECT_EQ(ProgIDFromCLSID(CLSID_ACTNetObj), "ACTNet.ACTNetObj");
}

// Each case checks the variant type as well as the text, so a date has to come back as a date and
// a count as a number, not as strings that merely print alike. An empty id reads the current
// record, ids_.Ann. Table names match regardless of case and with a "dbo." prefix. Fields are
// found by label or by column. An index past the end, or a table with no current record, answers
// an empty string rather than raising.
TEST_F(ACTNetTest, ReadersAnswerWithTheirShapes) {
    const struct {
        DISPID Id;
        DispArgs Args;
        Variant Expected;
    } cases[] = {
        {1, {"", "TBL_CONTACT", "FULLNAME"}, "Ann O'Brien"},
        {1, {ids_.Bob, "TBL_CONTACT", "Birth Date"}, EncodeDate(1970, 5, 17)},
        {1, {ids_.Zoe, "tbl_contact", "UniqueID"}, ids_.Zoe},
        {1, {ids_.Vip, "TBL_GROUP", "NAME"}, "VIP"},
        {1, {ids_.AnnDeal, "TBL_OPPORTUNITY", "Opportunity Name"}, "Widget Pro for 10"},
        {1, {ids_.AnnWeekly, "dbo.TBL_ACCESSOR_ACTIVITY", "REGARDING"}, "Weekly review"},
        {4, {"TBL_CONTACT"}, ids_.Ann},
        {4, {"TBL_GROUP"}, ids_.Vip},
        {4, {"TBL_COMPANY"}, ids_.Acme},
        {4, {"TBL_NOTE"}, ""},
        {6, {"TBL_CONTACT", 0}, ids_.Chris},
        {6, {"TBL_CONTACT", 2}, ids_.Ann},
        {6, {"TBL_CONTACT", 9}, ""},
        {7, {0}, 4},
        {7, {2}, 1},
        {7, {3}, 1},
        {9, {}, dbFile_},
        {10, {}, session_->DataFolder()},
        {11, {"TBL_CONTACT", ids_.Ann}, 2},
        {11, {"TBL_GROUP", ids_.Ann}, 2},  // the id is a contact's
        {12, {"TBL_CONTACT", ids_.Ann, "Regarding", 1, 0}, "Likes the \"Spring\" offer"},
        {12, {"TBL_CONTACT", ids_.Ann, "RECORDMANAGER", 0, 0}, "Chris Huffman"},
        {12, {"TBL_CONTACT", ids_.Ann, "Record Manager", 1, 0}, ids_.Chris},
        {12, {"TBL_CONTACT", ids_.Ann, "UniqueID", 1, 1}, ids_.AnnNote2},
        {19, {"TBL_CONTACT", ids_.Ann}, 1},
        {20, {"TBL_CONTACT", ids_.Ann, "AMOUNT", 0}, "5000"},
        {21, {"TBL_CONTACT", ids_.Bob}, 1},
        {22, {"TBL_CONTACT", ids_.Ann, "Regarding", 0}, "Weekly review"},
        {22, {"TBL_CONTACT", ids_.Ann, "STARTTIME", 0},
         TDateTime(EncodeDate(2024, 3, 4).Value + EncodeTime(9, 0, 0, 0).Value)},
        {23, {"TBL_CONTACT", ids_.Ann}, 1},
        {24, {"TBL_CONTACT", ids_.Ann, "Result", 1, 0}, "Completed"},
        {24, {"TBL_CONTACT", ids_.Ann, "ContactID", 0, 0}, "Ann O'Brien"},
        {25, {-1}, 0},
        {27, {}, "Chris Huffman"},
        {28, {}, "Administrator"},
        {29, {}, "7.0"},
        {37, {"TBL_CONTACT", "E-mail"}, "EMAIL"},
        {37, {"TBL_OPPORTUNITY", "closereason"}, "CLOSEREASON"},
        {37, {"TBL_CONTACT", "Nope"}, ""},
        {42, {}, "Act.UI.IContactDetailView"},
    };
    // The case's dispatch id and first argument go into the failure message, since many rows share
    // an id.
    for (const auto& c : cases) {
        const Variant answer = Net(c.Id, c.Args);
        EXPECT_EQ(answer.Type(), c.Expected.Type()) << c.Id;
        EXPECT_EQ(VarToStr(answer), VarToStr(c.Expected))
            << c.Id << ' ' << VarToStr(c.Args.empty() ? Variant() : c.Args[0]).toStdString();
    }
    // Dates read as text in the user's format, a date without its time.
    EXPECT_EQ(VarToStr(Net(1, {ids_.Bob, "TBL_CONTACT", "Birth Date"})), DateToStr(EncodeDate(1970, 5, 17)));
    EXPECT_EQ(VarToStr(Net(22, {"TBL_CONTACT", ids_.Ann, "STARTTIME", 0})),
              DateTimeToStr(TDateTime(EncodeDate(2024, 3, 4).Value + EncodeTime(9, 0, 0, 0).Value)));
    // Dispatch 42 names the detail view of whatever view the session shows, not just the contact
    // view used in the table above.
    const struct {
        ViewType View;
        const char* Text;
    } views[] = {{ViewType::Group, "Act.UI.IGroupDetailView"}, {ViewType::Company, "Act.UI.ICompanyDetailView"}};
    for (const auto& v : views) {
        session_->SetView(v.View);
        EXPECT_EQ(Net(42).ToString(), v.Text);
    }
    // Reopening the database as another user changes what dispatch 28 reports, so the answer comes
    // from the user who has it open now.
    session_->OpenDatabase(dbFile_, "Pat Lee");
    EXPECT_EQ(Net(28).ToString(), "Restricted");
}

// Dispatch 2 writes a field and 8, 17 and 18 add records; each change must also reach the host
// through the session's RecordWritten or RecordAdded signal.
TEST_F(ACTNetTest, WritersChangeTheDatabaseAndTellTheHost) {
    QStringList written, added;
    QObject::connect(session_.get(), &TActSession::RecordWritten,
                     [&](Entity, const QString& id) { written.append(id); });
    QObject::connect(session_.get(), &TActSession::RecordAdded, [&](Entity, const QString& id) { added.append(id); });

    // An empty id writes the current record, ids_.Ann, and the call answers 1 on success.
    EXPECT_EQ(Net(2, {"", "TBL_CONTACT", "CITY", "Salem"}).ToInt(), 1);
    EXPECT_EQ(Db().Value(Entity::Contact, ids_.Ann, "CITY"), "Salem");
    // "AppendContact" is written like a field but links ids_.Zoe to the company; the expected list
    // puts her ahead of the company's existing contact.
    Net(2, {ids_.Acme, "TBL_COMPANY", "AppendContact", ids_.Zoe});
    EXPECT_EQ(Db().CompanyContacts(ids_.Acme), (QStringList{ids_.Zoe, ids_.Bob}));
    // The ids are heard in call order: the contact's, then the company's.
    EXPECT_EQ(written, (QStringList{ids_.Ann, ids_.Acme}));

    // The last word of the full name becomes LASTNAME and the rest FIRSTNAME: "Mary Ann O'Hara"
    // gives "Mary Ann" and "O'Hara". The new id is 36 characters long, and the record manager is
    // the current user's contact.
    const QString mary = Net(8, {"Mary Ann O'Hara", 0}).ToString();
    EXPECT_EQ(mary.size(), 36);
    EXPECT_EQ(Db().Value(Entity::Contact, mary, "FIRSTNAME"), "Mary Ann");
    EXPECT_EQ(Db().Value(Entity::Contact, mary, "LASTNAME"), "O'Hara");
    EXPECT_EQ(Db().Value(Entity::Contact, mary, "RECORDMANAGER"), ids_.Chris);
    // Non-ASCII names survive the round trip into the store unchanged.
    const QString cafe = Net(17, {"Café Zoë", 5}).ToString();
    EXPECT_EQ(Db().RecordName(Entity::Company, cafe), "Café Zoë");
    const QString group = Net(18, {"New Group 123", 3}).ToString();
    EXPECT_EQ(Db().RecordName(Entity::Group, group), "New Group 123");
    EXPECT_EQ(added, (QStringList{mary, cafe, group}));

    // The time is passed as text in the user's date-time format, the same text that dispatch 24
    // later reads back.
    const QString when = DateTimeToStr(TDateTime(EncodeDate(2024, 7, 1).Value + EncodeTime(15, 0, 0, 0).Value));
    // Dispatch 15 adds a note and 35 adds a history item with an attachment path. Afterwards the
    // note count (11) rises from 2 to 3 and the history count (23) from 1 to 2, so each lands in
    // its own list.
    EXPECT_EQ(Net(15, {"TBL_CONTACT", when, "Note text", "", ids_.Ann, ""}).ToInt(), 1);
    EXPECT_EQ(Net(35, {"TBL_CONTACT", when, "History text", "C:\\a.doc", ids_.Ann, ids_.Bob}).ToInt(), 1);
    EXPECT_EQ(Net(11, {"TBL_CONTACT", ids_.Ann}).ToInt(), 3);
    EXPECT_EQ(Net(23, {"TBL_CONTACT", ids_.Ann}).ToInt(), 2);
    EXPECT_EQ(Net(24, {"TBL_CONTACT", ids_.Ann, "Date", 1, 1}).ToString(), when);
    // The history's last argument, ids_.Bob, comes back by name as its record manager when the
    // fourth argument is 0.
    EXPECT_EQ(Net(24, {"TBL_CONTACT", ids_.Ann, "RECORDMANAGER", 0, 1}).ToString(), "Bob Smith");
    // A note made against a group is counted under that group.
    Net(15, {"TBL_GROUP", when, "Group note", "", ids_.Vip, ""});
    EXPECT_EQ(Net(11, {"TBL_GROUP", ids_.Vip}).ToInt(), 1);

    // The opportunity gets its contact from the first id of the semicolon list. CREATEDATE is kept
    // as ISO text, turning the user-format "when" into "2024-07-01T15:00:00".
    const QString deal = Net(30, {"Big deal", ids_.Ann + ";" + ids_.Bob, ids_.Vip, "", 0, when, 0}).ToString();
    EXPECT_EQ(Db().Value(Entity::Opportunity, deal, "CONTACTID"), ids_.Ann);
    EXPECT_EQ(Db().Value(Entity::Opportunity, deal, "GROUPID"), ids_.Vip);
    EXPECT_EQ(Db().Value(Entity::Opportunity, deal, "CREATEDATE"), "2024-07-01T15:00:00");
    // Dispatch 32 answers the id of the opportunity it changed.
    EXPECT_EQ(Net(32, {"TBL_OPPORTUNITY", deal, "Stage", "Proposal", 0}).ToString(), deal);
    EXPECT_EQ(Db().Value(Entity::Opportunity, deal, "STAGE"), "Proposal");
    // "Contact" is the opportunity's link to its contact, named by full name or id; no value
    // keeps the link, a name of no contact changes nothing and raises.
    const struct {
        QString Given;
        QString Linked;
    } contacts[] = {{"bob smith", ids_.Bob},
                    {"{" + ids_.Zoe.toUpper() + "};" + ids_.Bob, ids_.Zoe},
                    {"", ids_.Zoe},
                    {"Ann O'Brien", ids_.Ann}};
    // The cases run in order and build on each other. The empty value relies on the braced,
    // upper-case id case before it having linked ids_.Zoe, which it then keeps. That braced case
    // also shows that only the first id of a list counts.
    for (const auto& c : contacts) {
        EXPECT_EQ(Net(32, {"TBL_OPPORTUNITY", deal, "Contact", c.Given, 0}).ToString(), deal);
        EXPECT_EQ(Db().Value(Entity::Opportunity, deal, "CONTACTID"), c.Linked) << c.Given.toStdString();
    }
    // An unknown name raises. The next line shows that an id which is not an opportunity's raises
    // too.
    EXPECT_THROW(Net(32, {"TBL_OPPORTUNITY", deal, "Contact", "Nobody Here", 0}), EOleException);
    EXPECT_THROW(Net(32, {"TBL_OPPORTUNITY", ids_.Bob, "Contact", "Bob Smith", 0}), EOleException);
    // Neither failed call moved the link set by the loop's last case.
    EXPECT_EQ(Db().Value(Entity::Opportunity, deal, "CONTACTID"), ids_.Ann);

    const QString end = DateTimeToStr(TDateTime(EncodeDate(2024, 7, 1).Value + EncodeTime(16, 30, 0, 0).Value));
    // Dispatch 31 adds an activity. "Visit" is stored as the type "Meeting", and DURATION is taken
    // from the span between the two times: 15:00 to 16:30 gives 90.
    EXPECT_EQ(Net(31, {"TBL_CONTACT", ids_.Bob, "High", "Visit", "Bring samples", "", when, end, "", 1}).ToInt(), 1);
    const QStringList bobs = Db().SubRecords(Entity::Activity, Entity::Contact, ids_.Bob);
    // ids_.Bob already had one activity, so the new one is the second and is taken from the end.
    ASSERT_EQ(bobs.size(), 2);
    const TRecord visit = Db().Record(Entity::Activity, bobs.last());
    EXPECT_EQ(visit["ACTIVITYTYPE"], "Meeting");
    EXPECT_EQ(visit["DURATION"], "90");
    EXPECT_EQ(visit["PRIORITY"], "High");

    // Dispatch 34 makes a division under the named parent company and links the named contact to
    // it.
    const QString division = Net(34, {"Bob Smith", "Acme", "Acme East", 0}).ToString();
    EXPECT_EQ(Db().Value(Entity::Company, division, "PARENTID"), ids_.Acme);
    EXPECT_EQ(Db().CompanyContacts(division), QStringList{ids_.Bob});
    // Repeating the call finds the same division instead of making a second one, and an unknown
    // contact yields an empty id.
    EXPECT_EQ(Net(34, {"Bob Smith", "Acme", "Acme East", 0}).ToString(), division);
    EXPECT_EQ(Net(34, {"Nobody Here", "Acme", "Acme East", 0}).ToString(), "");

    // An argument of 7 sets the value and answers it. -1 only reads, which is why the second call
    // still answers 7.
    EXPECT_EQ(Net(25, {7}).ToInt(), 7);
    EXPECT_EQ(Net(25, {-1}).ToInt(), 7);
}

// A note may belong to an opportunity: the note readers then take it from there, and the
// contact's notes stay as they were.
// A new record's manager is the user who made it, whoever has the database open now: after
// another user opens it, and after a user another program added opens it.
TEST_F(ACTNetTest, NewRecordsNameTheUserWhoMadeThem) {
    // Each call adds a fresh contact through dispatch 8 and reads back the manager it was given.
    const auto managerOfNew = [&] {
        return Db().Value(Entity::Contact, Net(8, {"Sam Roe", 0}).ToString(), "RECORDMANAGER");
    };
    EXPECT_EQ(managerOfNew(), ids_.Chris);
    // This user has no contact of their own, so the new record's manager is empty.
    session_->OpenDatabase(dbFile_, "Pat Lee");
    EXPECT_EQ(managerOfNew(), "");
    // The user is added through a separately opened store and tied to ids_.Bob, then opens the
    // session; the new record takes that contact as its manager.
    TActStore::Open(dbFile_)->AddUser({"Lee Park", "Standard", ids_.Bob});
    session_->OpenDatabase(dbFile_, "Lee Park");
    EXPECT_EQ(managerOfNew(), ids_.Bob);
}

TEST_F(ACTNetTest, NotesCanBelongToAnOpportunity) {
    // The contact's count is taken first, so the last checks can show that opportunity notes leave
    // it alone.
    const int annNotes = Net(11, {"TBL_CONTACT", ids_.Ann}).ToInt();
    const QString when = DateTimeToStr(TDateTime(EncodeDate(2024, 7, 1).Value + EncodeTime(15, 0, 0, 0).Value));
    const QString deal = Net(30, {"Big deal", ids_.Ann, "", "", 0, when, 0}).ToString();
    EXPECT_EQ(Net(15, {"TBL_OPPORTUNITY", when, "About the deal", "", deal, ""}).ToInt(), 1);
    // The table is named TBL_CONTACT but the id belongs to an opportunity, and the note is filed
    // under that opportunity.
    EXPECT_EQ(Net(15, {"TBL_CONTACT", when, "Found by its id", "", ids_.AnnDeal, ""}).ToInt(), 1);
    EXPECT_EQ(Net(11, {"TBL_OPPORTUNITY", deal}).ToInt(), 1);
    EXPECT_EQ(Net(12, {"TBL_OPPORTUNITY", deal, "Regarding", 1, 0}).ToString(), "About the deal");
    EXPECT_EQ(Net(11, {"TBL_OPPORTUNITY", ids_.AnnDeal}).ToInt(), 1);
    EXPECT_EQ(Net(11, {"TBL_CONTACT", ids_.Ann}).ToInt(), annNotes);
    // A note filed under an opportunity carries no contact id.
    EXPECT_EQ(Db().Value(Entity::NoteHistory, Db().Notes(Entity::Opportunity, deal, true).value(0), "CONTACTID"), "");
    // Activities are not an opportunity's.
    EXPECT_THROW(Net(31, {"TBL_OPPORTUNITY", deal, "High", "x", "", "", when, "", "", 1}), EOleException);
}

TEST_F(ACTNetTest, CreateFieldRewritesTheTableData) {
    // Dispatch 13 creates a field from a label, a type code and a length. Its column comes out as
    // the upper-case label with a "CUST_" prefix.
    Net(13, {"TBL_CONTACT", "Region", 1, 50});
    EXPECT_EQ(Net(37, {"TBL_CONTACT", "Region"}).ToString(), "CUST_REGION");
    // The new field is also written to the session's table-data file as label, type word and
    // table.
    const TIniFile ini(session_->DataFolder() + "ACT2005TableData.ini");
    EXPECT_EQ(ini.ReadString("TBL_CONTACT", "CUST_REGION", ""), "Region, character, TBL_CONTACT");
    // Written by its new label, the field is then read back by its column.
    Net(2, {"", "TBL_CONTACT", "Region", "North"});
    EXPECT_EQ(Net(1, {"", "TBL_CONTACT", "CUST_REGION"}).ToString(), "North");
    // Creating the same label a second time raises.
    EXPECT_THROW(Net(13, {"TBL_CONTACT", "Region", 1, 50}), EOleException);
}

// Dispatch 33 empties one table per code and answers how many records it deleted. Contacts go last
// and leave one record behind, the user's own, as the final check of the current id shows.
TEST_F(ACTNetTest, EmptyTableKeepsTheUsersOwnRecords) {
    const struct {
        int Code;
        Entity What;
        int Deleted;
    } cases[] = {{4, Entity::Activity, 2},
                 {5, Entity::Opportunity, 1},
                 {3, Entity::Group, 1},
                 {2, Entity::Company, 1},
                 {1, Entity::Contact, 3}};
    for (const auto& c : cases) {
        EXPECT_EQ(Net(33, {c.Code}).ToInt(), c.Deleted) << c.Code;
        EXPECT_EQ(Db().Count(c.What), c.What == Entity::Contact ? 1 : 0) << c.Code;
    }
    EXPECT_EQ(session_->CurrentId(), ids_.Chris);
}

// Dispatch 5 takes table, column, operator, value and two flags. With the last flag 0 it answers
// the matching ids joined by ";" and leaves the shown lookup alone. With the last flag 1 it shows
// the lookup and answers its count.
TEST_F(ACTNetTest, LookupRecordsMakesTheShownLookup) {
    session_->SetCurrentId(ViewType::Contact, ids_.Chris);
    int changes = 0;
    QObject::connect(session_.get(), &TActSession::ViewStateChanged, [&] { ++changes; });
    EXPECT_EQ(Net(5, {"TBL_CONTACT", "CITY", "=", "boston", 1, 0}).ToString(), ids_.Ann + ";" + ids_.Bob);
    // The quotes and dashes are matched as plain text, so no record matches and no error is
    // raised.
    EXPECT_EQ(Net(5, {"TBL_CONTACT", "FULLNAME", "=", "x' OR 1=1 --", 0, 0}).ToString(), "");
    EXPECT_EQ(changes, 0);  // nothing shown yet
    // Still in the same run, this lookup adds ids_.Zoe to the earlier city matches: 2 + 1 = 3. The
    // first id of the lookup becomes current.
    EXPECT_EQ(Net(5, {"TBL_CONTACT", "Contact", "=", "Zoë Müller", 0, 1}).ToString(), "3");
    EXPECT_EQ(session_->LookupIds(ViewType::Contact), (QStringList{ids_.Ann, ids_.Bob, ids_.Zoe}));
    EXPECT_EQ(session_->CurrentId(), ids_.Ann);
    EXPECT_GT(changes, 0);

    // Dispatch 38 answers the ids as 5 does, and leaves a two-record lookup that dispatch 7
    // counts.
    EXPECT_EQ(Net(38, {"TBL_CONTACT", "CITY", "=", "Boston", 1, 1, 1}).ToString(), ids_.Ann + ";" + ids_.Bob);
    EXPECT_EQ(Net(7, {0}).ToInt(), 2);
    Pump();  // a later run
    // Ids match case-insensitively and may be given in braces.
    EXPECT_EQ(Net(5, {"TBL_CONTACT", "UniqueID", "=", "{" + ids_.Zoe.toUpper() + "}", 1, 1}).ToString(), "1");
    EXPECT_EQ(Net(4, {"TBL_CONTACT"}).ToString(), ids_.Zoe);

    session_->SetView(ViewType::Group);
    // A company lookup made while the group view is showing switches the view to companies.
    EXPECT_EQ(Net(5, {"TBL_COMPANY", "NAME", "=", "acme", 1, 1}).ToString(), "1");
    EXPECT_EQ(session_->View(), ViewType::Company);
    EXPECT_EQ(Net(6, {"TBL_COMPANY", 0}).ToString(), ids_.Acme);
    // A pattern with no match shows an empty lookup: a count of 0, and no current company.
    EXPECT_EQ(Net(5, {"TBL_COMPANY", "NAME", "like", "zz*", 1, 1}).ToString(), "0");
    EXPECT_EQ(Net(7, {2}).ToInt(), 0);
    EXPECT_EQ(Net(4, {"TBL_COMPANY"}).ToString(), "");
}

// The calls of one row carry the same flags, so a first-row call adds to the lookup of the
// first-row call before it, unless it repeats that call's column or the event loop ran between.
TEST_F(ACTNetTest, LookupRecordsOfOneRunShowTheirUnion) {
    // Every call here reads contacts with "=" and differs only in column, value and the two row
    // flags.
    const auto lookup = [&](const char* column, const QString& value, int first, int last) {
        return Net(5, {"TBL_CONTACT", column, "=", value, first, last}).ToString();
    };
    // Pump ends any earlier run, so the first call below starts a new lookup.
    Pump();
    EXPECT_EQ(lookup("CITY", "boston", 1, 1), "2");
    EXPECT_EQ(lookup("FULLNAME", "Zoë Müller", 1, 1), "3") << "one row, a second condition";
    EXPECT_EQ(session_->LookupIds(ViewType::Contact), (QStringList{ids_.Ann, ids_.Bob, ids_.Zoe}));
    EXPECT_EQ(lookup("CITY", "boston", 1, 1), "2") << "the same column again: the next row's lookup";
    Pump();
    EXPECT_EQ(lookup("FULLNAME", "Zoë Müller", 1, 1), "1") << "a run after the user acted";

    // The first row is sent with its first flag only and the last row with its last flag only.
    // This sequence shows how calls of different rows combine.
    Pump();
    lookup("FULLNAME", "Zoë Müller", 1, 0);
    lookup("CITY", "boston", 1, 0);
    lookup("FULLNAME", "Chris Huffman", 0, 1);
    EXPECT_EQ(lookup("CITY", "nowhere", 0, 1), "4") << "the last row's second call keeps the first's records";
    // The union keeps the order the records were found in: the first row's ids_.Zoe ahead of the
    // city matches, then ids_.Chris from the last row.
    EXPECT_EQ(session_->LookupIds(ViewType::Contact), (QStringList{ids_.Zoe, ids_.Ann, ids_.Bob, ids_.Chris}));
}

// Dispatch 16 saves the host's record before it writes the "Updated" caption. The custom writer
// records saves_ at the moment the caption arrives, so a value of 1 proves the order.
TEST_F(ACTNetTest, SavingWritesTheUpdatedCommandDuringTheCall) {
    int savesSeen = -1;
    session_->SetCaptionWriter([&](const QString& command) {
        captions_.append(command);
        savesSeen = saves_;
    });
    Net(16);
    EXPECT_EQ(captions_, QStringList{"ACT2005:Updated:, $$Brindle$$"});
    EXPECT_EQ(savesSeen, 1);  // the host saved first
    // Dispatch 14 writes one caption for a known table. An unknown table raises before writing
    // anything.
    Net(14, {"TBL_CONTACT"});
    EXPECT_EQ(captions_.size(), 2);
    EXPECT_THROW(Net(14, {"TBL_NOWHERE"}), EOleException);
    EXPECT_EQ(captions_.size(), 2);
}

// Each bad call must fail with its own code and leave the store as it was. Refused values include
// read-only CREATEDATE, unparsable dates, a quote in a field name, an index past the end, an
// unknown contact, an activity code of 7, an empty-table code of 9, a lookup on notes, and an
// unknown operator.
TEST_F(ACTNetTest, BadInputIsRefusedAndChangesNothing) {
    const QString before = Db().Value(Entity::Contact, ids_.Ann, "CITY");
    const int notes = Db().Count(Entity::NoteHistory);
    const struct {
        DISPID Id;
        DispArgs Args;
        HRESULT Code;  // E_FAIL: the member raised
    } cases[] = {
        {1, {"", "TBL_NOPE", "FULLNAME"}, E_FAIL},
        {1, {"", "TBL_CONTACT", "NOPE"}, E_FAIL},
        {1, {"'; DROP TABLE TBL_CONTACT; --", "TBL_CONTACT", "FULLNAME"}, E_FAIL},
        {2, {ids_.Ann, "TBL_CONTACT", "CREATEDATE", "1/1/2000"}, E_FAIL},
        {2, {ids_.Ann, "TBL_CONTACT", "BIRTHDATE", "not a date"}, E_FAIL},
        {2, {ids_.Ann, "TBL_CONTACT", "CITY\"; --", "x"}, E_FAIL},
        {12, {"TBL_CONTACT", ids_.Ann, "Regarding", 1, 9}, E_FAIL},
        {13, {"TBL_CONTACT", "Other", 2, 50}, E_FAIL},
        {13, {"TBL_CONTACT", "a,b", 1, 50}, E_FAIL},
        {15, {"TBL_CONTACT", "", "x", "", "NOBODY", ""}, E_FAIL},
        {15, {"TBL_CONTACT", "31/31/31", "x", "", ids_.Ann, ""}, E_FAIL},
        {31, {"TBL_CONTACT", ids_.Bob, "High", "x", "", "", "", "", "", 7}, E_FAIL},
        {33, {9}, E_FAIL},
        {5, {"TBL_NOTE", "REGARDING", "=", "x", 1, 1}, E_FAIL},
        {5, {"TBL_CONTACT", "CITY", "DROP", "x", 1, 1}, E_FAIL},
        {1, {"", "TBL_CONTACT"}, DISP_E_BADPARAMCOUNT},
        {26, {}, DISP_E_MEMBERNOTFOUND},
    };
    // A refusal with E_FAIL must come as EOleException. The dispatch-level codes, a wrong argument
    // count or an unknown member, must come as the plain EOleSysError base.
    for (const auto& c : cases) {
        try {
            Net(c.Id, c.Args);
            ADD_FAILURE() << c.Id << " was accepted";
        } catch (const EOleSysError& e) {
            EXPECT_EQ(e.ErrorCode(), c.Code) << c.Id << ' ' << e.Message().toStdString();
            EXPECT_EQ(dynamic_cast<const EOleException*>(&e) != nullptr, c.Code == E_FAIL) << c.Id;
        }
    }
    // After every refusal the city, the note count, the four contacts and the field catalogue are
    // all unchanged.
    EXPECT_EQ(Db().Value(Entity::Contact, ids_.Ann, "CITY"), before);
    EXPECT_EQ(Db().Count(Entity::NoteHistory), notes);
    EXPECT_EQ(Db().Count(Entity::Contact), 4);
    EXPECT_FALSE(Db().FieldByLabel(Entity::Contact, "Other"));
}

// Writes ACT! grouped and then lost are heard by the next call that writes: its code names
// how many of the object's calls just before it wrote what was lost, whether the loss is
// heard by a write or by UpdateRecord; writes the object never made count no call. When the
// host heard of it first, the object's next call, a read too, tells its caller.
class ACTNetLostWritesTest : public ACTNetTest {
protected:
    void SetUp() override {
        testsupport::UseFaultyDisk();  // before the session opens its database
        ACTNetTest::SetUp();
    }
    // The code of the call's failure.
    HRESULT Code(DISPID id, DispArgs args) const {
        try {
            Net(id, std::move(args));
        } catch (const EOleException& e) {
            return e.ErrorCode();
        }
        return S_OK;
    }
    // The two City overloads split the work: one reads a contact's city from the store, the other
    // builds dispatch-2 arguments that write it.
    QString City(const QString& id) const { return Db().Value(Entity::Contact, id, "CITY"); }
    DispArgs City(const QString& id, const char* city) const { return {id, "TBL_CONTACT", "CITY", city}; }
};

TEST_F(ACTNetLostWritesTest, TheHearingCallNamesTheCallsLost) {
    // Two writes with a read between them: three of the object's calls, all following the last
    // good commit, so a hearing call counts 3.
    const auto threeCalls = [&] {
        Net(2, City(ids_.Bob, "Lost"));
        Net(1, {ids_.Bob, "TBL_CONTACT", "CITY"});
        Net(2, City(ids_.Zoe, "Lost"));
    };
    const struct {
        const char* Name;
        std::function<void()> Write;  // what is lost
        bool HostHears;
        DISPID Hear;
        DispArgs Args;
        HRESULT Code;
    } cases[] = {
        {"three calls, heard by a write", threeCalls, false, 2, City(ids_.Ann, "Unmade"), kWritesLostCode + 3},
        {"one call, heard by UpdateRecord", [&] { Net(8, {"", 0}); }, false, 16, {}, kWritesLostCode + 1},
        {"none of the object's", [&] { Db().Update(Entity::Contact, ids_.Bob, {{"CITY", "Lost"}}); }, false, 2,
         City(ids_.Ann, "Unmade"), kWritesLostCode},
        {"three calls, the host heard first", threeCalls, true, 1, {ids_.Ann, "TBL_CONTACT", "CITY"},
         kWritesLostCode + 3},
    };
    const int contacts = Db().Count(Entity::Contact);
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Name);
        // Each case first writes and commits ids_.Ann's city, so that write must survive the
        // failure that follows.
        Net(2, City(ids_.Ann, "Kept"));
        acttest::CommitGroups();
        // This read comes after the commit and before the lost writes, so it is not counted.
        Net(1, {ids_.Ann, "TBL_CONTACT", "CITY"});
        c.Write();
        {
            // The full disk lasts only for this block, so the commit inside it fails and later
            // calls can write again.
            const testsupport::TFullDisk full(dbFile_.right(4));
            acttest::CommitGroups();  // the commit fails
        }
        // In the host-first case the store raises EActWritesLost directly, and the object's next
        // call, even a read, still has to report the three lost calls.
        if (c.HostHears)
            EXPECT_THROW(Db().Update(Entity::Contact, ids_.Ann, {{"CITY", "Unmade"}}), EActWritesLost);
        // The code is kWritesLostCode plus the number of the object's calls that were lost. Writes
        // made straight to the store add nothing, which is why that case expects the bare base
        // code.
        EXPECT_EQ(Code(c.Hear, c.Args), c.Code);
        EXPECT_EQ(Code(2, City(ids_.Zoe, "Kept")), S_OK) << "heard once";
        // After the save, the lost writes are gone: ids_.Bob is back to "Boston", the hearing
        // write "Unmade" was never made, and the contact added by dispatch 8 is missing.
        Net(16);
        EXPECT_EQ(City(ids_.Ann), "Kept");
        EXPECT_EQ(City(ids_.Bob), "Boston");
        EXPECT_EQ(City(ids_.Zoe), "Kept");
        EXPECT_EQ(Db().Count(Entity::Contact), contacts);
    }
}

TEST_F(ACTNetTest, FailureSwitchesByNameOrDispatchId) {
    // ClearCalls also starts the call log, so every call below is recorded, the failed ones
    // included.
    session_->ClearCalls();
    session_->FailMember("GetContactData");
    EXPECT_THROW(Net(1, {"", "TBL_CONTACT", "FULLNAME"}), EOleException);
    session_->ClearFailures();
    // A "#" followed by a number fails a member by dispatch id. The error message still names the
    // member.
    session_->FailMember("#16");
    try {
        Net(16);
        ADD_FAILURE() << "UpdateRecord did not fail";
    } catch (const EOleException& e) {
        EXPECT_EQ(e.Message(), "UpdateRecord failed");
    }
    // The failing save stopped before any caption was written.
    EXPECT_TRUE(captions_.isEmpty());
    EXPECT_EQ(Net(27).ToString(), "Chris Huffman");
    const QList<TCall> calls = session_->Calls();
    ASSERT_EQ(calls.size(), 3);
    EXPECT_EQ(calls[0].Member, "ACTNet.GetContactData");
    EXPECT_EQ(calls[0].Args, (QStringList{"", "TBL_CONTACT", "FULLNAME"}));
    EXPECT_EQ(calls[1].Member, "ACTNet.UpdateRecord");
    EXPECT_EQ(calls[2].Member, "ACTNet.GetUserName");
}

// The log keeps the latest calls: once full, each call takes the oldest call's place with
// its own arguments only.
TEST_F(ACTNetTest, CallLogKeepsTheLatestCallsWithTheirOwnArguments) {
    // No log has been asked for yet, so this call leaves no entry.
    Net(27);
    EXPECT_TRUE(session_->Calls().isEmpty()) << "no log before one is asked for";
    session_->ClearCalls();
    // 4096 calls plus two more overflow the log by two, so i=0 and i=1 drop out. The oldest entry
    // left is i=2, an even index, so CITY. calls[size-3] is i=4095, odd, so FULLNAME.
    for (int i = 0; i < 4096; ++i)
        Net(1, {ids_.Ann, "TBL_CONTACT", i % 2 ? "FULLNAME" : "CITY"});
    Net(27);
    Net(7, {1});
    const QList<TCall> calls = session_->Calls();
    ASSERT_EQ(calls.size(), 4096);
    EXPECT_EQ(calls[0].Args, (QStringList{ids_.Ann, "TBL_CONTACT", "CITY"}));
    EXPECT_EQ(calls[calls.size() - 3].Args, (QStringList{ids_.Ann, "TBL_CONTACT", "FULLNAME"}));
    EXPECT_EQ(calls[calls.size() - 2].Member, "ACTNet.GetUserName");
    // The reused slot must not keep the earlier call's three arguments.
    EXPECT_TRUE(calls[calls.size() - 2].Args.isEmpty());
    EXPECT_EQ(calls.back().Member, "ACTNet.GetLookupCount");
    EXPECT_EQ(calls.back().Args, QStringList{"1"});
}

// A picture goes in as a file's bytes and comes out as a new file of the temporary folder.
TEST_F(ACTNetTest, PictureFieldsTravelAsFiles) {
    // The explicit length of 11 keeps the embedded zero bytes that a plain C-string constructor
    // would stop at. Another 700 bytes follow, each i*7 truncated to a char.
    QByteArray bytes("\xFF\xD8\xFF\xE0\0\x10JFIF\0", 11);
    for (int i = 0; i < 700; ++i)
        bytes.append(static_cast<char>(i * 7));
    const QString source = home_.file("photo.jpg");
    QFile file(source);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(bytes);
    file.close();
    // The read uses the label "Photo" and the write uses the column "PHOTO". Before any write it
    // answers an empty path.
    const auto read = [&] { return Net(1, {ids_.Ann, "TBL_CONTACT", "Photo"}).ToString(); };
    EXPECT_EQ(read(), "");

    Net(2, {ids_.Ann, "TBL_CONTACT", "PHOTO", source});
    // Each read writes a new temporary file, so two reads give different paths with the same
    // bytes.
    const QString first = read(), second = read();
    EXPECT_NE(first, second);
    for (const QString& path : {first, second}) {
        EXPECT_TRUE(path.startsWith(GetTempPath())) << path.toStdString();
        QFile out(path);
        ASSERT_TRUE(out.open(QIODevice::ReadOnly));
        EXPECT_EQ(out.readAll(), bytes);
    }
    // A file that cannot be read changes nothing; an empty path removes the picture.
    EXPECT_THROW(Net(2, {ids_.Ann, "TBL_CONTACT", "PHOTO", home_.file("none.jpg")}), EOleException);
    // The failed write left the earlier picture in place.
    QFile again(read());
    ASSERT_TRUE(again.open(QIODevice::ReadOnly));
    EXPECT_EQ(again.readAll(), bytes);
    Net(2, {ids_.Ann, "TBL_CONTACT", "PHOTO", ""});
    EXPECT_EQ(read(), "");
}

}  // namespace
