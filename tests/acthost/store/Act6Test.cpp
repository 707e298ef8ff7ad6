// The ACT! 6 automation objects as the control calls them: application, views, database,
// record sets, fields and pop-ups, lookups and scopes, toolbar commands and events, with
// the failure switches and the call log.
#include "tests/acthost/store/ActFixture.h"

#include "platform/com/HResult.h"
#include "platform/datetime/DateText.h"
#include "platform/datetime/DateTime.h"

#include <QDir>
#include <QFile>

using namespace act;
using namespace plat;

namespace {

// Fixture for the ACT! 6 automation objects: a session of that generation is started before each
// test.
class Act6Test : public acttest::ActFixture {
protected:
    void SetUp() override { Start(Generation::Act6); }

    // Each call creates a new database object and opens the fixture's file on it, so callers that
    // need one set should keep the result.
    OleVariant Db() const {
        OleVariant db = Create("ACTOLE.DATABASE");
        db.Call("OpenEx", dbFile_);
        return db;
    }
    // The active view is fetched fresh through the application object each time, so it follows the
    // session's current view.
    OleVariant View() const { return Create("ACTOLE.APPOBJECT").Get("Views").Call("GetActive"); }
    // Data(field) of every record of the set, from the first.
    static QStringList Walk(const OleVariant& set, int field) {
        QStringList values;
        set.Call("MoveFirst");
        while (!set.Call("IsEOF").ToBool()) {
            values.append(set.Get("Data", field).ToString());
            set.Call("MoveNext");
        }
        return values;
    }
};

TEST_F(Act6Test, ApplicationAnswersFromTheSession) {
    const OleVariant app = Create("ACTOLE.APPOBJECT");
    EXPECT_TRUE(app.Call("IsDBOpen").ToBool());
    EXPECT_EQ(app.Call("GetCurrentUserName").ToString(), "Chris Huffman");
    EXPECT_EQ(app.Get("ACTVersion").ToString(), "6.0");
    EXPECT_EQ(app.Call("GetUserPrivilege").ToInt(), 2);
    // The caption shows the open file's name, and drops back to the bare title once the database
    // closes.
    EXPECT_EQ(app.Get("Caption").ToString(), "ACT! - [Test.DBF]");
    EXPECT_EQ(app.Call("GetOpenDBName").ToString(), dbFile_);
    EXPECT_TRUE(app.Call("GetAppPath").ToString().endsWith("/ACT/"));
    // The default location asked with 11 must be the session's tab-file folder, and that folder
    // must already exist.
    EXPECT_EQ(app.Get("Preferences").Call("GetDefaultLocation", 11).ToString(), session_->TabFileFolder());
    EXPECT_TRUE(QDir(session_->TabFileFolder()).exists());
    EXPECT_EQ(app.Call("GetLastError").ToInt(), 0);
    EXPECT_EQ(app.Get("Views").Call("GetView", 3).Get("Type").ToInt(), 3);

    // The user name is matched regardless of case and reported in its stored form; this user's
    // privilege is 0.
    session_->OpenDatabase(dbFile_, "pat lee");
    EXPECT_EQ(app.Call("GetCurrentUserName").ToString(), "Pat Lee");
    EXPECT_EQ(app.Call("GetUserPrivilege").ToInt(), 0);
    session_->CloseDatabase();
    EXPECT_FALSE(app.Call("IsDBOpen").ToBool());
    EXPECT_EQ(app.Call("GetOpenDBName").ToString(), "");
    // With no database open, Views answers an empty variant instead of an object.
    EXPECT_TRUE(VarIsEmpty(app.Get("Views")));
    EXPECT_EQ(app.Get("Caption").ToString(), "ACT!");
}

TEST_F(Act6Test, ViewWorksOnTheRecordInView) {
    const OleVariant view = View();
    EXPECT_EQ(view.Get("Type").ToInt(), 1);
    EXPECT_TRUE(view.Get("Active").ToBool());
    // Before any GoTo, the view shows the user's own contact.
    EXPECT_EQ(view.Call("GetCurrentID").ToString(), ids_.Chris);  // the user's own record first
    view.Call("GoTo", ids_.Ann);
    EXPECT_EQ(session_->CurrentId(), ids_.Ann);
    EXPECT_EQ(view.Call("GetField", 26).ToString(), "Ann O'Brien");
    EXPECT_FALSE(view.Call("HasRecordChanged").ToBool());
    // SetField writes straight to the store, yet the view counts as changed until Update, which
    // saves the record once.
    view.Call("SetField", 29, "Cambridge");
    EXPECT_EQ(session_->Db().Value(Entity::Contact, ids_.Ann, "CITY"), "Cambridge");
    EXPECT_TRUE(view.Call("HasRecordChanged").ToBool());
    view.Call("Update");
    EXPECT_FALSE(view.Call("HasRecordChanged").ToBool());
    EXPECT_EQ(saves_, 1);
    EXPECT_THROW(view.Call("SetField", 2, "1/1/2020"), EOleException);  // create date: read-only
    EXPECT_THROW(view.Call("GetField", 999), EOleException);
    EXPECT_THROW(view.Call("GoTo", "NOSUCHRECORD"), EOleException);

    view.Call("SetActiveTab", "Activities");
    EXPECT_EQ(view.Call("GetActiveTab").ToString(), "Activities");
    // The two ids are given with no separator between them. The lookup keeps their order, and its
    // first id becomes current.
    view.Call("CreateLookup", ids_.Zoe + ids_.Bob);
    EXPECT_EQ(session_->LookupIds(ViewType::Contact), (QStringList{ids_.Zoe, ids_.Bob}));
    EXPECT_EQ(view.Call("GetCurrentID").ToString(), ids_.Zoe);
    view.Call("LookupAll");
    EXPECT_EQ(session_->LookupIds(ViewType::Contact).size(), 4);

    // The view object already held goes inactive when the session shows another view. A new fetch
    // gives the group view, type 3.
    session_->SetView(ViewType::Group);
    EXPECT_FALSE(view.Get("Active").ToBool());
    EXPECT_EQ(View().Get("Type").ToInt(), 3);
    session_->SetAlive(false);
    EXPECT_FALSE(View().Get("Active").ToBool());
}

TEST_F(Act6Test, TabGridsAndNewSubRecords) {
    const OleVariant view = View();
    view.Call("GoTo", ids_.Ann);
    const OleVariant activities = view.Get("Activities");
    // The selection is set on the session and read back through the tab's grid object.
    session_->SetSelectedRows(kActivitiesTab, {ids_.AnnWeekly});
    EXPECT_EQ(activities.Call("GetUniqueIDsOfSelectedRows").ToString(), ids_.AnnWeekly);

    const QString start = DateTimeToStr(TDateTime(EncodeDate(2024, 6, 8).Value + EncodeTime(9, 0, 0, 0).Value));
    // With the arguments 2, 0 and 5 the new activity is a High-priority To-do from 09:00 to 09:05.
    // It becomes row 1 and the grid's selection.
    const QString added = view.Call("AddNewActivityEx", ids_.Ann, start, 2, 0, "test", 5).ToString();
    EXPECT_EQ(activities.Call("GetRowNumber", added).ToInt(), 1);
    EXPECT_EQ(activities.Call("GetUniqueIDsOfSelectedRows").ToString(), added);
    // ids_.BobCall is not in ids_.Ann's grid, so its row is -1.
    EXPECT_EQ(activities.Call("GetRowNumber", ids_.BobCall).ToInt(), -1);
    const TRecord activity = session_->Db().Record(Entity::Activity, added);
    EXPECT_EQ(activity["ACTIVITYTYPE"], "To-do");
    EXPECT_EQ(activity["PRIORITY"], "High");
    EXPECT_EQ(activity["STARTTIME"], "2024-06-08T09:00:00");
    EXPECT_EQ(activity["ENDTIME"], "2024-06-08T09:05:00");
    EXPECT_EQ(activity["SCHEDULEDBY"], ids_.Chris);

    const QString forecast = view.Call("CreateSalesForecast", ids_.Ann, "", "", "", 0, 0, 0, 0, 0).ToString();
    EXPECT_EQ(session_->Db().Value(Entity::Opportunity, forecast, "OPPORTUNITYTYPE"), "Forecast");
    // The forecast is stored as an opportunity and listed after the contact's existing deal.
    EXPECT_EQ(session_->Db().SubRecords(Entity::Opportunity, Entity::Contact, ids_.Ann),
              (QStringList{ids_.AnnDeal, forecast}));
    view.Get("Sales").Call("Sort", 200, true);
    // Once the selected activity is deleted and the grid refreshed, the selection is empty.
    session_->Db().Delete(Entity::Activity, added);
    activities.Call("RefreshGrid");
    EXPECT_EQ(activities.Call("GetUniqueIDsOfSelectedRows").ToString(), "");
}

TEST_F(Act6Test, RecordSetsWalkLookUpAndGo) {
    const OleVariant db = Db();
    const OleVariant contact = db.Get("Contact");
    // An unfiltered walk returns the contacts in the store's order, not by name.
    EXPECT_EQ(Walk(contact, 26), (QStringList{"Chris Huffman", "Zoë Müller", "Ann O'Brien", "Bob Smith"}));
    const struct {
        int Field;
        const char* Value;
        int Mode;
        QStringList Expected;
    } lookups[] = {
        {29, "bos", 1, {"Ann O'Brien", "Bob Smith"}},
        {26, "zoë", 2, {"Ann O'Brien", "Bob Smith", "Zoë Müller"}},
        {25, "acme", 3, {"Bob Smith"}},
        {200, "ZOE@CAFE.CH", 1, {"Zoë Müller"}},
        {200, "zoe@", 1, {}},
        {26, "", 1, {"Chris Huffman", "Zoë Müller", "Ann O'Brien", "Bob Smith"}},
    };
    // Each lookup acts on the result of the one before it. Mode 2 adds ids_.Zoe to the two city
    // matches, and mode 3 then narrows those three to the one at the named company. A partial city
    // matches while a partial e-mail does not, and an empty value brings back all four.
    for (const auto& l : lookups) {
        EXPECT_EQ(contact.Call("Lookup", l.Field, l.Value, l.Mode).ToInt(), l.Expected.size());
        EXPECT_EQ(Walk(contact, 26), l.Expected) << l.Field << ' ' << l.Value;
    }
    EXPECT_TRUE(contact.Call("GoTo", ids_.Bob).ToBool());
    EXPECT_EQ(contact.Get("Data", 1).ToString(), ids_.Bob);
    EXPECT_FALSE(contact.Get("Error").ToBool());
    // A failed GoTo sets Error and LastError 2 instead of raising, and leaves the position where
    // it was.
    contact.Call("GoTo", "NOSUCHRECORD");
    EXPECT_TRUE(contact.Get("Error").ToBool());
    EXPECT_EQ(contact.Get("LastError").ToInt(), 2);
    EXPECT_EQ(contact.Get("Data", 1).ToString(), ids_.Bob);  // stays where it was
    EXPECT_THROW(contact.Get("Data", 999), EOleException);

    contact.Call("Lookup", 29, "boston", 1);
    // A record outside the lookup can still be made current, but the walk continues from the set,
    // so MoveNext reaches the end.
    contact.Call("GoTo", ids_.Zoe);  // outside the set: current, and the walk ends after it
    EXPECT_EQ(contact.Get("Data", 26).ToString(), "Zoë Müller");
    contact.Call("MoveNext");
    EXPECT_TRUE(contact.Call("IsEOF").ToBool());
    contact.Call("Sort", 26, false);
    EXPECT_EQ(Walk(contact, 26), (QStringList{"Bob Smith", "Ann O'Brien"}));
    // Another read of "Contact" answers the same narrowed set, with a count of 2.
    EXPECT_EQ(db.Get("Contact").Get("RecordCount").ToInt(), 2);  // the same set on every read
}

TEST_F(Act6Test, QueriesSelectByLabels) {
    session_->Db().Update(Entity::Contact, ids_.Zoe, {{"LASTRESULTS", "Say \"hi\""}});
    const OleVariant contact = Db().Get("Contact");
    const struct {
        const char* Query;
        QStringList Expected;  // names; {"!"}: malformed, the set stays
    } queries[] = {
        {" (\"Company\" = \"O'Brien & Sons\")", {"Ann O'Brien"}},
        {" (\"City\" = \"Boston\") AND (\"Contact\" = \"bob smith\")", {"Bob Smith"}},
        {"(\"City\" = \"Zürich\") OR (\"Company\" = \"Acme\")", {"Zoë Müller", "Bob Smith"}},
        {"(\"City\" = \"Boston\") AND (\"Contact\" = \"Ann O'Brien\") OR (\"ID/Status\" = \"\")",
         {"Chris Huffman", "Zoë Müller", "Ann O'Brien", "Bob Smith"}},
        {"(\"Last Results\" = \"Say \"\"hi\"\"\")", {"Zoë Müller"}},
        {"(\"User 6\" >= \"7\")", {"Zoë Müller", "Ann O'Brien"}},
        {"(\"City\" = \"Nowhere\")", {}},
        {"", {"Chris Huffman", "Zoë Müller", "Ann O'Brien", "Bob Smith"}},
        {"(\"City\" = \"Boston\"", {"!"}},
        {"(\"No Such Field\" = \"x\")", {"!"}},
        {"(\"City\" ~ \"x\")", {"!"}},
        {"(\"City\" = \"x\") XOR (\"City\" = \"y\")", {"!"}},
    };
    for (const auto& q : queries) {
        // Each query starts from all four contacts, so a malformed query leaves a count of 4.
        contact.Call("LookupAll");
        contact.Put("Query", q.Query);
        EXPECT_EQ(contact.Get("Query").ToString(), q.Query);
        contact.Call("Execute");
        const bool malformed = q.Expected == QStringList{"!"};
        EXPECT_EQ(contact.Get("Error").ToBool(), malformed) << q.Query;
        EXPECT_EQ(Walk(contact, 26), malformed ? Walk(contact, 26) : q.Expected) << q.Query;
        if (malformed) {
            EXPECT_EQ(contact.Get("RecordCount").ToInt(), 4) << q.Query;
        }
    }
}

// Add opens a new record. Update stores it, fires RecordAdded, answers the 12-character id and
// moves the set onto it; the manager is the current user's contact.
TEST_F(Act6Test, AddEditUpdateAndDelete) {
    const OleVariant contact = Db().Get("Contact");
    QStringList added, written;
    QObject::connect(session_.get(), &TActSession::RecordAdded, [&](Entity, const QString& id) { added.append(id); });
    QObject::connect(session_.get(), &TActSession::RecordWritten,
                     [&](Entity, const QString& id) { written.append(id); });
    contact.Call("Add");
    contact.Put("Data", 26, "Seán O'Hara");
    contact.Put("Data", 29, "Cork");
    EXPECT_EQ(contact.Get("Data", 26).ToString(), "Seán O'Hara");
    const QString id = contact.Call("Update").ToString();
    EXPECT_EQ(id.size(), 12);
    EXPECT_EQ(added, QStringList{id});
    EXPECT_EQ(session_->Db().Value(Entity::Contact, id, "CITY"), "Cork");
    EXPECT_EQ(session_->Db().Value(Entity::Contact, id, "RECORDMANAGER"), ids_.Chris);
    EXPECT_EQ(contact.Get("Data", 1).ToString(), id);

    contact.Call("GoTo", ids_.Ann);
    contact.Call("Edit");
    contact.Put("Data", 33, "+1 508 555 0111");
    // A read-only field sets LastError 4 and does not raise; the rest of the edit still goes
    // through.
    contact.Put("Data", 2, "1/1/2000");  // read-only: refused with Error
    EXPECT_EQ(contact.Get("LastError").ToInt(), 4);
    // The update names the edited record and fires RecordWritten for it alone.
    EXPECT_EQ(contact.Call("Update").ToString(), ids_.Ann);
    EXPECT_EQ(session_->Db().Value(Entity::Contact, ids_.Ann, "PHONE"), "+1 508 555 0111");
    EXPECT_EQ(written, QStringList{ids_.Ann});
    contact.Put("Data", 29, "Salem");  // outside Edit: edits the current record
    contact.Call("Update");
    EXPECT_EQ(session_->Db().Value(Entity::Contact, ids_.Ann, "CITY"), "Salem");
    // With nothing pending, Update sets LastError 5.
    contact.Call("Update");
    EXPECT_EQ(contact.Get("LastError").ToInt(), 5);
    EXPECT_THROW(contact.Put("Data", 43, "not a date"), EOleException);

    contact.Call("GoTo", id);
    contact.Call("Delete");
    EXPECT_FALSE(session_->Db().Exists(Entity::Contact, id));
    // The count is back to four once the added contact is deleted.
    EXPECT_EQ(contact.Get("RecordCount").ToInt(), 4);
}

TEST_F(Act6Test, ScopesSubTablesAndLists) {
    const OleVariant db = Db();
    const OleVariant sales = db.Get("Sales"), activity = db.Get("Activity"), notes = db.Get("NoteHistory");
    // A contact scope limits the set to that contact's opportunities. Fields 28 and 29 hold ids,
    // and 201 reads the competitor's name once the id is stored.
    sales.Call("SetContactScope", ids_.Ann);
    EXPECT_EQ(sales.Get("RecordCount").ToInt(), 1);
    EXPECT_EQ(sales.Get("Data", 200).ToString(), "Widget Pro");
    EXPECT_EQ(sales.Get("Data", 28).ToString(), ids_.Product);
    sales.Put("Data", 29, ids_.Competitor);
    sales.Call("Update");
    EXPECT_EQ(sales.Get("Data", 201).ToString(), "Globex");
    EXPECT_THROW(sales.Put("Data", 37, "NOSUCHENTRY1"), EOleException);
    // Completing the sale stores STATUS "1" and the reason, which field 202 reads back.
    sales.Call("CompleteSale", 1, "", "Price");
    EXPECT_EQ(session_->Db().Value(Entity::Opportunity, ids_.AnnDeal, "STATUS"), "1");
    EXPECT_EQ(sales.Get("Data", 202).ToString(), "Price");
    sales.Call("SetContactScope", ids_.Bob);
    EXPECT_EQ(sales.Get("RecordCount").ToInt(), 0);
    // A record added while scoped is linked to the scoped contact. AssociateWithContact moves it
    // afterwards.
    sales.Call("Add");
    sales.Put("Data", 38, "New deal");
    const QString deal = sales.Call("Update").ToString();
    EXPECT_EQ(session_->Db().Value(Entity::Opportunity, deal, "CONTACTID"), ids_.Bob);  // from the scope
    sales.Call("AssociateWithContact", ids_.Zoe);
    EXPECT_EQ(session_->Db().Value(Entity::Opportunity, deal, "CONTACTID"), ids_.Zoe);
    sales.Call("ClearContactScope");
    EXPECT_EQ(sales.Get("RecordCount").ToInt(), 2);
    // The lower-case property name is accepted.
    EXPECT_EQ(sales.Get("name").ToString(), "Sales");

    activity.Call("SetContactScope", ids_.Ann);
    // Recurrence is answered for ids_.Ann's scoped activity; ids_.Bob's has none.
    EXPECT_TRUE(activity.Call("IsRecurring").ToBool());
    EXPECT_EQ(activity.Call("RecurringType").ToInt(), 2);
    EXPECT_EQ(activity.Call("GetRecurringFrequency").ToInt(), 1);
    EXPECT_EQ(activity.Call("GetRecurringUntilDate").ToString(), DateToStr(EncodeDate(2024, 3, 17)));
    activity.Call("SetContactScope", ids_.Bob);
    EXPECT_FALSE(activity.Call("IsRecurring").ToBool());

    notes.Call("SetContactScope", ids_.Ann);
    // The member name matches regardless of case.
    EXPECT_TRUE(notes.Call("Isopen").ToBool());
    EXPECT_EQ(Walk(notes, 26), (QStringList{"Likes the \"Spring\" offer", "Second note", "Called about renewal"}));
    notes.Call("SetGroupScope", ids_.Vip);
    EXPECT_EQ(notes.Get("RecordCount").ToInt(), 0);

    const OleVariant groups = db.Get("Group");
    groups.Call("Lookup", 25, "VIP", 1);
    // Members follows the group set's current record: after the lookup finds no group, it is
    // empty.
    const OleVariant members = groups.Get("Members");
    EXPECT_EQ(Walk(members, 26), (QStringList{"Zoë Müller", "Ann O'Brien"}));
    groups.Call("AddContact", ids_.Bob);
    EXPECT_EQ(Walk(members, 26), (QStringList{"Zoë Müller", "Ann O'Brien", "Bob Smith"}));
    groups.Call("Lookup", 25, "nothing", 1);
    EXPECT_EQ(members.Get("RecordCount").ToInt(), 0);  // follows the group set

    const OleVariant email = db.Get("Email");
    email.Call("ClearContactScope");
    // The upper-case address still finds the row, and field 28 gives its contact.
    email.Call("Lookup", 25, "BOB@ACME.COM", 1);
    EXPECT_EQ(email.Get("RecordCount").ToInt(), 1);
    EXPECT_EQ(email.Get("Data", 28).ToString(), ids_.Bob);
    EXPECT_EQ(email.Call("GetIDFromEmail", "zoe@cafe.ch").ToString(), ids_.Zoe);
    email.Call("Add");
    // An e-mail row added with contact, address and field 27 set to 1 updates that contact's EMAIL
    // field.
    email.Put("Data", 28, ids_.Chris);
    email.Put("Data", 25, "chris@brindle.example");
    email.Put("Data", 27, 1);
    email.Call("Update");
    EXPECT_EQ(session_->Db().Value(Entity::Contact, ids_.Chris, "EMAIL"), "chris@brindle.example");

    const OleVariant list = db.Get("ListTable");
    // Scope 2 restricts the list, and FindName matches regardless of case and moves to the found
    // entry.
    list.Call("SetScope", 2);
    EXPECT_TRUE(list.Call("FindName", "globex").ToBool());
    EXPECT_EQ(list.Get("Data", 1).ToString(), ids_.Competitor);
    EXPECT_FALSE(list.Call("FindName", "Initech").ToBool());
    list.Call("Add");
    list.Put("Data", 25, 2);
    list.Put("Data", 26, "Initech");
    // The new entry is written with scope 2 and stays findable once the scope is cleared.
    const QString entry = list.Call("Update").ToString();
    list.Call("ClearScope");
    EXPECT_TRUE(list.Call("FindName", "Initech").ToBool());
    EXPECT_EQ(list.Get("Data", 1).ToString(), entry);
}

TEST_F(Act6Test, FieldsAndPopupLists) {
    const OleVariant contact = Db().Get("Contact");
    const OleVariant fields = contact.Get("Fields");
    const QList<TFieldDef> catalogue = session_->Db().Fields(Entity::Contact);
    // Field positions run from 0 to the catalogue size minus one, and position 0 holds field id 1.
    EXPECT_EQ(contact.Get("Fieldcount").ToInt(), catalogue.size());
    EXPECT_EQ(fields.Get("FieldIDAt", 0).ToInt(), 1);
    const struct {
        int Id;
        const char* Label;
        int Type;
        int Length;
    } cases[] = {{26, "Contact", 1, 64},
                 {33, "Phone", 14, 32},
                 {200, "E-mail", 15, 128},
                 {43, "Birth Date", 8, 0},
                 {1, "Unique ID", 1, 12}};
    for (const auto& c : cases) {
        EXPECT_EQ(fields.Get("Label", c.Id).ToString(), c.Label);
        EXPECT_EQ(fields.Get("Type", c.Id).ToInt(), c.Type) << c.Label;
        EXPECT_EQ(fields.Get("Length", c.Id).ToInt(), c.Length) << c.Label;
        EXPECT_EQ(fields.Get("FieldID", c.Label).ToInt(), c.Id);
    }
    // The label lookup finds "E-mail" from "email". An unknown label answers -1, while an unknown
    // id or position raises.
    EXPECT_EQ(fields.Get("FieldID", "email").ToInt(), 200);
    EXPECT_EQ(fields.Get("FieldID", "No Such Field").ToInt(), -1);
    EXPECT_THROW(fields.Get("Label", 999), EOleException);
    EXPECT_THROW(fields.Get("FieldIDAt", static_cast<int>(catalogue.size())), EOleException);

    EXPECT_TRUE(fields.Get("HasPopupList", 39).ToBool());
    EXPECT_FALSE(fields.Get("HasPopupList", 26).ToBool());
    const OleVariant popup = fields.Call("PopupInfo", 39, 0);
    // Popup values are numbered 1 to 7 here, so 8 raises.
    EXPECT_EQ(popup.Get("PopupCount").ToInt(), 7);
    EXPECT_EQ(popup.Get("Value", 1).ToString(), "Customer");
    EXPECT_THROW(popup.Get("Value", 8), EOleException);
    // A new database object's Sales fields resolve labels the same way.
    EXPECT_EQ(Db().Get("Sales").Get("Fields").Get("FieldID", "Competitor").ToInt(), 29);
}

TEST_F(Act6Test, PhoneFormattingAppliesToReads) {
    const OleVariant db = Db();
    const OleVariant contact = db.Get("Contact");
    contact.Call("GoTo", ids_.Ann);
    EXPECT_EQ(db.Get("PhoneFormatting").ToInt(), 0);
    const char* const shown[] = {"+1 617 555 0100 x12", "+1 (617) 555-0100 x12", "(617) 555-0100 x12",
                                 "617-555-0100 x12"};
    // Each format changes only what a read shows. The stored phone stays in its first form, and 7
    // is refused.
    for (int format = 0; format <= 3; ++format) {
        db.Put("PhoneFormatting", format);
        EXPECT_EQ(contact.Get("Data", 33).ToString(), shown[format]);
    }
    EXPECT_THROW(db.Put("PhoneFormatting", 7), EOleException);
    EXPECT_EQ(session_->Db().Value(Entity::Contact, ids_.Ann, "PHONE"), "+1 617 555 0100 x12");
}

TEST_F(Act6Test, SavedLookupsRoundTrip) {
    // The lookup is saved in the order ids_.Bob, ids_.Ann, but the loaded set walks as ids_.Ann,
    // ids_.Bob.
    session_->SetLookup(ViewType::Contact, {ids_.Bob, ids_.Ann});
    const QString file = home_.file("Brindle.qry");
    Create("ACTOLE.APPOBJECT").Call("SaveCurrentLookup", file);
    const OleVariant contact = Db().Get("Contact");
    EXPECT_EQ(contact.Call("LoadLookupQuery", file).ToInt(), 2);
    EXPECT_EQ(Walk(contact, 26), (QStringList{"Ann O'Brien", "Bob Smith"}));
    QFile garbage(home_.file("garbage.qry"));
    ASSERT_TRUE(garbage.open(QIODevice::WriteOnly));
    // The file starts with bytes that are not a lookup, so loading it sets LastError 6 and keeps
    // the two-record set.
    garbage.write("\x01\x02 not a lookup\r\n" + ids_.Zoe.toUtf8());
    garbage.close();
    contact.Call("LoadLookupQuery", garbage.fileName());
    EXPECT_EQ(contact.Get("LastError").ToInt(), 6);
    EXPECT_EQ(contact.Get("RecordCount").ToInt(), 2);
    contact.Call("LoadLookupQuery", home_.file("missing.qry"));
    EXPECT_TRUE(contact.Get("Error").ToBool());
}

TEST_F(Act6Test, ToolbarCommandsPersist) {
    const OleVariant aux = Create("ACTOLE.AUXCMDS");
    // Any command of this name is removed first, so the add below starts from none.
    aux.Call("DeleteAuxCommand", "BRTRIG1");
    aux.Call("AddAuxCommand", "BRTRIG1", "/opt/brindle/BrTrig1", "/opt/brindle/", "Add to table",
             "Adds the record; to the \"linked\" table", "small.bmp", "large.bmp", 1);
    EXPECT_FALSE(aux.Call("AuxCommandExistsInToolbar", 1, "BRTRIG1").ToBool());
    EXPECT_TRUE(aux.Call("AddAuxCommandToToolbar", 1, "BRTRIG1").ToBool());
    // The toolbar check matches the name regardless of case and is per toolbar: 1 has the command,
    // 3 does not.
    EXPECT_TRUE(aux.Call("AuxCommandExistsInToolbar", 1, "brtrig1").ToBool());
    EXPECT_FALSE(aux.Call("AuxCommandExistsInToolbar", 3, "BRTRIG1").ToBool());
    // A new session reads the commands back from the file, so the name, program, description with
    // its quotes and semicolon, and toolbar list were all saved.
    const QList<TAuxCommand> commands = TActSession(Generation::Act6).AuxCommands();  // read back from the file
    ASSERT_EQ(commands.size(), 1);
    EXPECT_EQ(commands[0].Program, "/opt/brindle/BrTrig1");
    EXPECT_EQ(commands[0].Description, "Adds the record; to the \"linked\" table");
    EXPECT_EQ(commands[0].Toolbars, QList<int>{1});
    // An empty name, or one containing "]", "=" or a line break, is refused.
    for (const char* bad : {"", "A]B", "A=B", "A\nB"})
        EXPECT_THROW(aux.Call("AddAuxCommand", bad, "p", "f", "n", "d", "s", "l", 1), EOleException) << bad;
    EXPECT_TRUE(aux.Call("DeleteAuxCommand", "BRTRIG1").ToBool());
    // Once deleted, the command cannot be put on a toolbar, and the session lists none.
    EXPECT_FALSE(aux.Call("AddAuxCommandToToolbar", 1, "BRTRIG1").ToBool());
    EXPECT_TRUE(session_->AuxCommands().isEmpty());
}

TEST_F(Act6Test, EventsReachTheSinkFromTheMessageLoop) {
    ComPtr<IDispatch> sinkRef(new acttest::TRecordingSink);
    auto* sink = static_cast<acttest::TRecordingSink*>(sinkRef.get());
    const OleVariant event(Variant(CreateComObject(CLSID_ActEvent).get()));
    // Dispatch 3 answers true while the session lives. Dispatch 1 with a sink registers it and
    // answers at least 1; once the session is gone it answers -1.
    EXPECT_TRUE(event.Invoke(3, DISPATCH_METHOD).ToBool());
    EXPECT_GE(event.Invoke(1, DISPATCH_METHOD, {Variant(0), Variant(sinkRef)}).ToInt(), 1);

    const OleVariant view = View();
    view.Call("GoTo", ids_.Ann);
    // Events are queued and reach the sink only when the message loop runs, never inside the call
    // that caused them.
    EXPECT_TRUE(sink->Events.isEmpty());  // queued, never inside the call
    Pump();
    view.Call("CreateLookup", ids_.Ann + ";" + ids_.Bob);
    const OleVariant contact = Db().Get("Contact");
    contact.Call("GoTo", ids_.Ann);
    contact.Put("Data", 29, "Salem");
    contact.Call("Update");
    contact.Call("Add");
    contact.Put("Data", 26, "New Person");
    const QString added = contact.Call("Update").ToString();
    view.Call("SetField", 29, "Lynn");  // not saved yet: no event
    Pump();
    view.Call("Update");
    session_->FireUserWantsToClose();
    session_->CloseDatabase();
    Pump();
    // The record set's GoTo fires no position event, only the view's does. The view's unsaved
    // SetField fires nothing until its Update.
    EXPECT_EQ(sink->Events,
              (QStringList{"ContactPosChange(" + ids_.Ann + ")", "ContactLookupChange", "ContactChange",
                           "ContactAdd(" + added + ")", "ContactChange", "ActUserWantsToClose", "DatabaseClose"}));

    session_->SetAlive(false);
    EXPECT_FALSE(event.Invoke(3, DISPATCH_METHOD).ToBool());
    EXPECT_EQ(event.Invoke(1, DISPATCH_METHOD, {Variant(0)}).ToInt(), -1);
}

// A sink that runs the message loop while it handles an event hears the events fired before
// and after it in the order they were fired.
TEST_F(Act6Test, EventsKeepTheirOrderWhenASinkRunsTheLoop) {
    ComPtr<IDispatch> sinkRef(new acttest::TRecordingSink);
    auto* sink = static_cast<acttest::TRecordingSink*>(sinkRef.get());
    session_->AdviseSink(sink);
    // While handling ContactChange the sink fires a further event and runs the loop. That event
    // must still arrive after ContactAdd, which was queued before it.
    sink->Heard = [&](const QString& event) {
        if (event != "ContactChange")
            return;
        session_->FireContactLookupChange();
        Pump();
    };
    session_->FireContactChange();
    session_->FireContactAdd(ids_.Ann);
    EXPECT_TRUE(sink->Events.isEmpty());
    Pump();
    EXPECT_EQ(sink->Events, (QStringList{"ContactChange", "ContactAdd(" + ids_.Ann + ")", "ContactLookupChange"}));
}

TEST_F(Act6Test, FailureSwitchesAndTheCallLog) {
    const OleVariant app = Create("ACTOLE.APPOBJECT");
    const OleVariant view = View();
    const OleVariant contact = Db().Get("Contact");
    session_->ClearCalls();
    const struct {
        const char* Member;
        std::function<void()> Call;
    } cases[] = {
        {"GetCurrentID", [&] { view.Call("GetCurrentID"); }},
        {"IsDBOpen", [&] { app.Call("IsDBOpen"); }},
        {"Data", [&] { contact.Get("Data", 26); }},
        {"Views", [&] { app.Get("Views"); }},
        {"AddAuxCommand", [&] { Create("ACTOLE.AUXCMDS").Call("AddAuxCommand", "X", "", "", "", "", "", "", 1); }},
    };
    // Each member must work, then fail with "<member> failed" and LastError 7 once switched off.
    // ClearError resets the code, and switching the member back on makes it work again.
    for (const auto& c : cases) {
        c.Call();
        session_->FailMember(c.Member);
        try {
            c.Call();
            ADD_FAILURE() << c.Member << " did not fail";
        } catch (const EOleException& e) {
            EXPECT_EQ(e.Message(), QString(c.Member) + " failed");
        }
        EXPECT_EQ(app.Call("GetLastError").ToInt(), 7) << c.Member;
        app.Call("ClearError");
        session_->FailMember(c.Member, false);
        EXPECT_NO_THROW(c.Call()) << c.Member;
    }
    EXPECT_EQ(app.Call("GetLastError").ToInt(), 0);

    session_->ClearCalls();
    view.Call("GoTo", ids_.Bob);
    contact.Call("Lookup", 26, "O'B", 1);
    // The log keeps each argument as text exactly as given, quotes and semicolon included.
    contact.Put("Data", 29, "Quincy; \"x\"");
    const QList<TCall> calls = session_->Calls();
    ASSERT_EQ(calls.size(), 3);
    EXPECT_EQ(calls[0].Member, "View.GoTo");
    EXPECT_EQ(calls[0].Args, QStringList{ids_.Bob});
    EXPECT_EQ(calls[1].Member, "Contact.Lookup");
    EXPECT_EQ(calls[1].Args, (QStringList{"26", "O'B", "1"}));
    EXPECT_EQ(calls[2].Member, "Contact.Data");
    EXPECT_EQ(calls[2].Args, (QStringList{"29", "Quincy; \"x\""}));
}

}  // namespace
