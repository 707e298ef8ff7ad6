// Record following against a live ACT! and a real linked database: the row filter for the
// record's values, its failure path, the follow pipeline's guards, the scratch master fields,
// the mode switch, and the placeholders of query parameters and saved query texts.
#include "tests/control/host/HostFixture.h"

#include "control/HelperU.h"
#include "platform/datetime/DateText.h"
#include "platform/files/Files.h"
#include "platform/inifiles/IniFiles.h"
#include "platform/widgets/DBGrid.h"
#include "platform/widgets/DBNavigator.h"
#include "platform/widgets/ListBox.h"
#include "platform/widgets/Panel.h"

#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QTimer>
#include <QToolButton>
#include <functional>

using namespace plat;
using namespace hosttest;

namespace {

// The filter the control is expected to leave after a failed build: a condition no row meets, so
// the table stays open but shows nothing.
const QString kNoRows = QStringLiteral("(1 = 0)");

// The rows' ids; the table is back on its first row afterwards (the counter follows it).
QList<int> Ids(db::TKADaoTable& table) {
    QList<int> ids;
    // On a closed table the list is empty and nothing moves.
    if (table.Active()) {
        for (table.First(); !table.Eof(); table.Next())
            ids << table.FieldByName(QStringLiteral("ID")).AsInteger();
        // Rewinds to the first row because the tests read the counter after this, and expect it at
        // "1/n".
        table.First();
    }
    return ids;
}

// The fields of the scratch master table: name, DAO type and size of the link fields.
QStringList ScratchFields(TBrindle& f) {
    QStringList fields;
    // Reads the scratch database's "Table1" straight through DAO, so the check does not depend on
    // how the control describes its own master table.
    const auto defs = f.ScratchDatabase->CoreDatabase()->DbTableDefs()->Item("Table1")->TableFields();
    for (int i = 0; i < defs->Count(); ++i) {
        const dao::FieldPtr field = defs->Item(i);
        // The first field is listed by name only; the link fields also give their type code and,
        // for text fields, their size. For example, the field mirroring Customer TEXT(64) ends in
        // " 64".
        fields << (i == 0 ? field->Name()
                          : QStringLiteral("%1 %2").arg(field->Name()).arg(field->Type()) +
                                (field->Type() == dao::dbText ? QStringLiteral(" %1").arg(field->Size()) : QString()));
    }
    return fields;
}

// A running control beside ACT! with Ann O'Brien in view, and the linked database
// "Orders.mdb" open on its table Orders:
//   ID  Customer      Zip     Qty  Price  Due         ContactID / Contact_UniqueID
//   1   Ann O'Brien   10115   5    12.5   2020-03-15  Ann's
//   2   Ann O'Brien   (null)  5    7
//   3   Bob Smith     ''      3    12.5   2020-02-01  Bob's
//   4   Bob Smith     99999   3    12
//   5   (null)
// ContactID holds the ids encoded as linked tables keep them; Contact_UniqueID the GUIDs of
// ACT! 2005+.
class Following : public HostFixture {
protected:
    void Start(act::Generation generation) {
        StartWithAnn(generation);
        TBrindle& f = Form();
        // Creates and connects a new empty database, then builds its table below through the core
        // DAO database rather than through the control.
        linked_ = ConnectNewLinked(QStringLiteral("Orders.mdb"));
        const dao::DatabasePtr db = f.KADDatabase->CoreDatabase();
        db->Execute("CREATE TABLE Orders (ID COUNTER PRIMARY KEY, Customer TEXT(64), Zip TEXT(12), Qty LONG, "
                    "Price DOUBLE, Due DATETIME, ContactID TEXT(255), Contact_UniqueID GUID)");
        const auto row = [&](const QString& values) { db->Execute("INSERT INTO Orders VALUES (" + values + ")"); };
        // Rows 1 and 3 carry the link ids in the form the generation keeps them. Stored gives the
        // encoded id, and Guid gives the GUID literal, or Null for ACT! 6.
        row(QStringLiteral("1, 'Ann O''Brien', '10115', 5, 12.5, #2020-03-15#, '%1', %2").arg(Stored(ann_), Guid(ann_)));
        // Rows 2 and 4 share the customers of rows 1 and 3 but lack link ids. So text pairs find
        // two rows each, and id pairs find one.
        row(QStringLiteral("2, 'Ann O''Brien', Null, 5, 7, Null, Null, Null"));
        row(QStringLiteral("3, 'Bob Smith', '', 3, 12.5, #2020-02-01#, '%1', %2").arg(Stored(bob_), Guid(bob_)));
        row(QStringLiteral("4, 'Bob Smith', '99999', 3, 12, Null, Null, Null"));
        // An all-Null row, so an empty ACT! value can be seen to match Nulls.
        row(QStringLiteral("5, Null, Null, Null, Null, Null, Null, Null"));
        // The table was created behind the control's back, so the definitions are refreshed before
        // the control names it.
        f.KADDatabase->RefreshDefinitions();
        f.AddLinkedDatabase(linked_, QStringLiteral("Orders"), QString());
        f.KADTable->SetTableName(QStringLiteral("Orders"));
        f.KADTable->Open();
    }

    bool Act6() const { return session_->Gen() == act::Generation::Act6; }

    // The pairs of the lines, the table open, the filter for the record.
    void Follow(const QStringList& lines, const QString& recordId) {
        TBrindle& f = Form();
        // Order kept by every follow: pairs first, then the table open, then the filter for the
        // record.
        f.RebuildLink(TStringList(lines));
        f.KADTable->Open();
        f.ApplyCurrentContactData(recordId);
    }

    // The record in view as the callers of each generation pass it.
    QString Shown() const { return Act6() ? ann_ : QString(); }

    // Changes the contact in ACT!'s own store, so the control reads the new values on its next
    // follow.
    void SetContact(const QString& id, const act::TRecord& values) { session_->Db().Update(act::Entity::Contact, id, values); }

    static QString Stored(const QString& id) {
        QString stored;
        // ACTIDToAccessID fills its second argument with the id as linked tables store it.
        ACTIDToAccessID(id, stored);
        return stored;
    }
    // Jet's GUID literal syntax built around the record id. ACT! 6 has no GUIDs, so its rows get
    // Null.
    QString Guid(const QString& id) const { return Act6() ? QStringLiteral("Null") : "{guid {" + id + "}}"; }

    QString linked_;
};

TEST_F(Following, Act6ReadsTheViewOrTheDatabase) {
    Start(act::Generation::Act6);
    TBrindle& f = Form();
    // True once any recorded call whose member ends in "GoTo" was passed the id as its first
    // argument.
    const auto wentTo = [&](const QString& id) {
        for (const act::TCall& call : session_->Calls())
            if (call.Member.endsWith("GoTo") && call.Args.value(0) == id)
                return true;
        return false;
    };
    // Drops the calls made during start-up, so only this follow's calls count.
    session_->ClearCalls();
    Follow({"Contact -> Customer"}, ann_);
    EXPECT_EQ(Ids(*f.KADTable), QList<int>({1, 2}));
    // The apostrophe in the name is doubled inside the literal.
    EXPECT_EQ(f.sFormFilter, "([Customer] = 'Ann O''Brien')");
    EXPECT_EQ(f.panCounter->Caption(), "1/2");
    EXPECT_FALSE(wentTo(ann_)) << "the record in view is read from the view";

    // Bob is not in view, so his value must come through a GoTo in ACT!'s database. Rows 3 and 4
    // are his.
    f.ApplyCurrentContactData(bob_);  // not the record in view: read through ACT!'s database
    EXPECT_EQ(Ids(*f.KADTable), QList<int>({3, 4}));
    EXPECT_TRUE(wentTo(bob_));

    // Compares ContactID with the stored form of the id. Row 2 has Null there, so only row 1
    // matches.
    Follow({"Unique ID -> ContactID"}, ann_);  // the record id, as linked tables keep it
    EXPECT_EQ(Ids(*f.KADTable), QList<int>({1}));
    Follow({"Unique ID -> ContactID"}, bob_);
    EXPECT_EQ(Ids(*f.KADTable), QList<int>({3}));
}

TEST_F(Following, PluginReadsTheRecordOrTheOneInView) {
    Start(act::Generation::Act2005);
    TBrindle& f = Form();
    // The plug-in passes no id, and the record in view, Ann, is followed.
    Follow({"Contact -> Customer"}, QString());
    EXPECT_EQ(Ids(*f.KADTable), QList<int>({1, 2}));
    f.ApplyCurrentContactData(bob_);
    EXPECT_EQ(Ids(*f.KADTable), QList<int>({3, 4}));

    Follow({"UniqueID -> Contact_UniqueID"}, QString());  // compared as a GUID
    EXPECT_EQ(Ids(*f.KADTable), QList<int>({1}));
    // The GUID field gets a GUID literal rather than a quoted text.
    EXPECT_TRUE(f.sFormFilter.startsWith("([Contact_UniqueID] = {guid {")) << f.sFormFilter.toStdString();
}

TEST_F(Following, ValuesCompareAsTheirFields) {
    // Day first: a date read in another order than the user's finds nothing.
    TFormatSettings settings = SystemFormatSettings();
    settings.ShortDateFormat = QStringLiteral("d/M/yyyy");
    SetSystemFormatSettings(settings);
    Start(act::Generation::Act2005);
    // CITY holds filter syntax and JOBTITLE a leading double quote. Both must stay plain text in
    // the filter.
    SetContact(ann_, {{"USER6", "5"}, {"USER7", "12.5"}, {"USER8", "2020-02-01"}, {"CITY", "x') OR ('1'='1"},
                      {"JOBTITLE", "\"Brien"}});
    TBrindle& f = Form();
    // Each line is followed alone against Ann. Ids are the rows expected afterwards. For example,
    // USER7 12.5 on Price finds rows 1 and 3, but on the integer Qty it finds none.
    const struct {
        const char* Line;
        QList<int> Ids;
    } cases[] = {
        {"Contact -> Customer", {1, 2}},    // an apostrophe in the value
        {"User 6 -> Qty", {1, 2}},          // a number
        {"User 7 -> Price", {1, 3}},        // a decimal on a float field
        {"User 7 -> Qty", {}},              // ... and on an integer field
        {"User 8 -> Due", {3}},             // a date in the user's format
        {"ZIP -> Zip", {2, 3, 5}},          // empty: the rows without one, not every row
        {"City -> Customer", {}},           // filter syntax in a value is text
        {"Title -> Customer", {}},          // a double quote becomes an apostrophe
        {"User 8 -> Customer", {}},         // a text field takes the value as text
    };
    // Every case rebuilds the pairs, so no filter carries over from the case before.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Line);
        Follow({c.Line}, QString());
        EXPECT_EQ(Ids(*f.KADTable), c.Ids) << f.sFormFilter.toStdString();
        EXPECT_EQ(f.panCounter->Caption(), c.Ids.isEmpty() ? "0/0" : QStringLiteral("1/%1").arg(c.Ids.size()));
    }
    // The double quote turns into an apostrophe, which is doubled in the literal, giving
    // '''Brien'.
    Follow({"Title -> Customer"}, QString());
    EXPECT_EQ(f.sFormFilter, "([Customer] = '''Brien')");

    // AND binds first. The empty ZIP finds rows 2, 3 and 5; Customer = Ann AND Qty = 5 finds 1 and
    // 2; the union is 1, 2, 3, 5.
    Follow({"ZIP -> Zip", "[OR]:Contact -> Customer", "[AND]:User 6 -> Qty"}, QString());  // AND before OR
    EXPECT_EQ(Ids(*f.KADTable), QList<int>({1, 2, 3, 5}));
    // One ACT! field used in two pairs gives two conditions, joined as the line says.
    Follow({"Contact -> Customer", "[OR]:Contact -> Zip"}, QString());  // two pairs of one ACT! field
    EXPECT_EQ(f.sFormFilter, "([Customer] = 'Ann O''Brien') OR ([Zip] = 'Ann O''Brien')");
}

TEST_F(Following, AFailedFilterShowsNoRows) {
    Start(act::Generation::Act2005);
    TBrindle& f = Form();
    const struct {
        const char* Name;
        const char* Line;
        QString RecordId;
    } failures[] = {
        {"a field name that cannot be bracketed", "Contact -> Cust]omer", QString()},
        {"a field the table lacks", "Contact -> Nothing", QString()},
        {"a record ACT! does not have", "Contact -> Customer", QStringLiteral("no-such-record")},
    };
    for (const auto& failure : failures) {
        SCOPED_TRACE(failure.Name);
        // A working follow first, so each failure is seen to clear rows already on show.
        Follow({"Contact -> Customer"}, QString());
        ASSERT_EQ(Ids(*f.KADTable), QList<int>({1, 2}));
        // Cleared so the trace check below sees only this failure's message.
        traces_.clear();
        Follow({failure.Line}, failure.RecordId);
        // The table stays open on the no-rows filter, and filter mode is off.
        EXPECT_TRUE(f.KADTable->Active());
        EXPECT_EQ(Ids(*f.KADTable), QList<int>());
        EXPECT_EQ(f.panCounter->Caption(), "0/0");
        EXPECT_EQ(f.sFormFilter, kNoRows);
        EXPECT_FALSE(f.bInfiltermode);
        ASSERT_FALSE(traces_.filter("EXCEPT ApplyCurrentContactData: ").isEmpty());
    }
}

TEST_F(Following, WithoutPairsTheFilterStays) {
    Start(act::Generation::Act2005);
    TBrindle& f = Form();
    // No pairs: following must leave the filter set by hand below untouched.
    f.RebuildLink(TStringList());
    f.KADTable->Open();
    f.KADTable->SetFilter("([ID] = 4)");
    f.KADTable->SetFiltered(true);
    f.ApplyCurrentContactData(QString());
    EXPECT_EQ(Ids(*f.KADTable), QList<int>({4}));
    EXPECT_EQ(f.panCounter->Caption(), "1/1");

    // In table-master mode following clears only the master fields; the hand-set filter survives.
    f.iMode = 1;  // table-master: only the master fields go
    f.KADTable->SetMasterFields({"Customer -> Field1"});
    f.ApplyCurrentContactData(QString());
    EXPECT_TRUE(f.KADTable->MasterFields().isEmpty());
    EXPECT_EQ(f.KADTable->Filter(), "([ID] = 4)");
}

// Follows says whether the rows get filtered. PendingBefore and PendingAfter are FollowPending
// before and after the change.
struct GuardCase {
    const char* Name;
    act::Generation Generation;
    std::function<void(TBrindle&)> Prepare;
    bool Follows;
    bool PendingBefore, PendingAfter;
};

// Lets gtest print a case by its name rather than its bytes.
void PrintTo(const GuardCase& c, std::ostream* os) { *os << c.Name; }

class FollowGuards : public Following, public ::testing::WithParamInterface<GuardCase> {};

TEST_P(FollowGuards, ContactChangeFollowsOnlyWhenAllowed) {
    const GuardCase& c = GetParam();
    Start(c.Generation);
    TBrindle& f = Form();
    f.RebuildLink(TStringList(QStringList{"Contact -> Customer"}));
    f.KADTable->Open();
    // A sentinel caption. It survives only if the counter is never refreshed.
    f.panCounter->SetCaption("before");
    f.FollowPending = c.PendingBefore;
    c.Prepare(f);
    // Shown gives Ann's id for ACT! 6 and an empty id for the plug-in, as each generation's caller
    // does.
    f.ContactChange(Shown(), false);
    EXPECT_EQ(f.panCounter->Caption(), c.Follows ? "1/2" : "before");
    // Without a follow the table keeps the unfiltered open from above, so all five rows remain.
    EXPECT_EQ(Ids(*f.KADTable), c.Follows ? QList<int>({1, 2}) : QList<int>({1, 2, 3, 4, 5}));
    EXPECT_EQ(f.FollowPending, c.PendingAfter);
    if (c.Follows) {
        // After a follow these controls are expected enabled, with incremental search checked.
        for (QWidget* control : std::initializer_list<QWidget*>{f.Grid1, f.OpenDBBtn, f.panCounter, f.Navigator,
                                                                 f.chkIncremental, f.edSearch, f.TableList})
            EXPECT_TRUE(control->isEnabled()) << control->objectName().toStdString();
        EXPECT_TRUE(f.chkIncremental->isChecked());
    }
}

// A refused follow leaves FollowPending set. The two cases that cannot reach ACT! set it even when
// it started clear.
INSTANTIATE_TEST_SUITE_P(
    Cases, FollowGuards,
    ::testing::Values(
        GuardCase{"Plugin", act::Generation::Act2005, [](TBrindle&) {}, true, true, false},
        GuardCase{"Act6", act::Generation::Act6, [](TBrindle&) {}, true, true, false},
        GuardCase{"Suspended", act::Generation::Act2005, [](TBrindle& f) { f.FollowSuspended = true; }, false, true, true},
        GuardCase{"TableMaster", act::Generation::Act2005, [](TBrindle& f) { f.iMode = 1; }, false, true, true},
        GuardCase{"Act6WithoutView", act::Generation::Act6, [](TBrindle& f) { f.ContactViewObj = OleVariant(); }, false,
                  false, true},
        GuardCase{"PluginNotThere", act::Generation::Act2005,
                  [](TBrindle& f) {
                      // With the tab inactive and no plug-in object, the plug-in case has no way
                      // to read the record.
                      f.bTabActive = false;
                      f.ACTNet = OleVariant();
                  },
                  false, false, true}),
    [](const ::testing::TestParamInfo<GuardCase>& info) { return std::string(info.param.Name); });

TEST_F(Following, ContactChangeWithoutADatabaseShowsNothing) {
    Start(act::Generation::Act2005);
    TBrindle& f = Form();
    // With no database listed, the change can only reset the view.
    f.DBList->Clear();
    // An entry and detail master fields are planted so the reset can be seen to clear them.
    f.TableList->addItem("Orders");
    f.KADTable2->SetMasterFields({"A -> B"});
    f.ContactChange(QString(), false);
    EXPECT_FALSE(f.KADTable->Active());
    EXPECT_EQ(f.KADTable2->MasterSource(), nullptr);
    EXPECT_TRUE(f.KADTable2->MasterFields().isEmpty());
    EXPECT_EQ(f.panCounter->Caption(), "0/0");
    EXPECT_EQ(f.TableList->count(), 0);
    for (QWidget* control : std::initializer_list<QWidget*>{f.Grid1, f.panCounter, f.Navigator, f.chkIncremental,
                                                             f.edSearch, f.TableList})
        EXPECT_FALSE(control->isEnabled()) << control->objectName().toStdString();
    EXPECT_FALSE(f.chkIncremental->isChecked());
    // The master-detail button stays usable, and none of the listed controls is hidden, only
    // disabled.
    EXPECT_TRUE(f.MasterDetailBtn->isEnabled());
    for (QWidget* control : std::initializer_list<QWidget*>{f.SearchLbl, f.edSearch, f.Navigator2, f.DetailListLbl,
                                                             f.DetailList, f.TableList})
        EXPECT_FALSE(control->isHidden()) << control->objectName().toStdString();
}

TEST_F(Following, MasterFieldsMirrorThePairs) {
    Start(act::Generation::Act2005);
    TBrindle& f = Form();
    f.RebuildLink(TStringList(QStringList{"Contact -> Customer", "ZIP -> Zip", "UniqueID -> ID", "City -> Price"}));
    f.SetupMasterFields();
    // A second set-up must give the same result, not append to the first.
    f.SetupMasterFields();  // again: the fields of the last set-up go first
    EXPECT_TRUE(f.KADTable->Active());
    EXPECT_EQ(f.KADTable->MasterFields(),
              QStringList({"Customer -> Field1", "Zip -> Field2", "ID -> Field3", "Price -> Field4"}));
    EXPECT_EQ(f.KADTable->MasterSource(), nullptr) << "the rows are chosen by the filter alone";
    EXPECT_TRUE(f.KADMasterTable->Active());
    // A Dummy field, then one scratch field per pair, with type and size taken from the linked
    // field: Customer TEXT(64) gives size 64, and Zip TEXT(12) gives 12.
    EXPECT_EQ(ScratchFields(f), QStringList({"Dummy", "Field1 10 64", "Field2 10 12", "Field3 4", "Field4 7"}));

    // One pair naming a field the table lacks empties all master fields, while the table stays
    // open.
    f.RebuildLink(TStringList(QStringList{"Contact -> Customer", "ZIP -> Nothing"}));
    f.SetupMasterFields();
    EXPECT_TRUE(f.KADTable->Active());
    EXPECT_TRUE(f.KADTable->MasterFields().isEmpty()) << "a link field the table lacks links nothing";

    f.RebuildLink(TStringList());
    f.SetupMasterFields();
    EXPECT_TRUE(f.KADTable->Active());
    EXPECT_TRUE(f.KADMasterTable->Active());
    // Without pairs the scratch table keeps only its Dummy field.
    EXPECT_EQ(ScratchFields(f), QStringList({"Dummy"}));
}

TEST_F(Following, ModeButtonSwitchesBetweenFilteringAndAllRows) {
    Start(act::Generation::Act2005);
    TBrindle& f = Form();
    Follow({"Contact -> Customer"}, QString());
    // Following to table-master: mode 1, filter off, all five rows.
    f.ModeBtnClick();
    EXPECT_EQ(f.iMode, 1);
    EXPECT_EQ(f.ModeBtn->toolTip(), "Act->Access Mode");
    EXPECT_FALSE(f.KADTable->Filtered());
    EXPECT_EQ(Ids(*f.KADTable), QList<int>({1, 2, 3, 4, 5}));
    EXPECT_FALSE(f.FollowSuspended);

    // Back to following with the suspend flag set: it follows anyway and rebuilds the master
    // fields, but leaves the flag as found.
    f.FollowSuspended = true;
    f.ModeBtnClick();
    EXPECT_EQ(f.iMode, 0);
    EXPECT_EQ(f.ModeBtn->toolTip(), "Act<-Access Mode");
    EXPECT_EQ(Ids(*f.KADTable), QList<int>({1, 2}));
    EXPECT_EQ(f.KADTable->MasterFields(), QStringList({"Customer -> Field1"}));
    EXPECT_FALSE(f.ForceDetailReload) << "the detail change it forced has taken the flag";
    EXPECT_TRUE(f.FollowSuspended) << "the flag it found stays";

    // UMToggleMode from the unlisted mode 5 lands on 1, and from 1 with a change pending it lands
    // on 0.
    f.iMode = 5;
    f.UMToggleMode();
    EXPECT_EQ(f.iMode, 1);
    f.ModeChangePending = true;
    f.UMToggleMode();
    EXPECT_EQ(f.iMode, 0);
}

TEST_F(Following, GridColumnNamesListEveryColumn) {
    Start(act::Generation::Act2005);
    TBrindle& f = Form();
    // Customer, column 1, is hidden, and Zip, now at 2, moves to the front. Hidden columns are
    // still listed.
    f.Grid1->SetColumnVisible(1, false);
    f.Grid1->MoveColumn(2, 0);
    // The names are appended after what the list already holds.
    TStringList names(QStringList{"first"});
    TBrindle::GridColumnNames(f.Grid1, names);
    EXPECT_EQ(names.toQStringList(), QStringList({"first", "Zip", "ID", "Customer", "Qty", "Price", "Due", "ContactID",
                                                  "Contact_UniqueID"}));
}

TEST_F(Following, RecordPositionOfAClosedTableIsZero) {
    db::TKADaoTable closed;
    // A closed table reports "0/0" rather than a position.
    EXPECT_EQ(TBrindle::RecordPositionText(closed), "0/0");
}

// ---- query placeholders ---------------------------------------------------------------------

TEST_F(Following, SqlPlaceholdersAreReplacedOnceAndNeverRescanned) {
    Start(act::Generation::Act2005);
    // City holds placeholder text, and Phone holds double quotes. Inserted values are not scanned
    // again, and their quotes are doubled inside the double-quoted literal.
    SetContact(ann_, {{"CITY", "<<Phone>>"}, {"PHONE", "say \"hi\""}});
    TBrindle& f = Form();
    const struct {
        QString Sql;
        QString Result;
        bool Replaced;
    } cases[] = {
        {"a = <<City>> AND b = <<Phone>> OR c = <<City>>", R"(a = "<<Phone>>" AND b = "say ""hi""" OR c = "<<Phone>>")", true},
        {"x = <<  Contact >>", "x = \"Ann O'Brien\"", true},     // a placeholder at the very end
        {"x = <<ZIP>> <<City", "x = \"\" <<City", true},          // an unclosed one ends the scan
        {"x = <<Nothing>>", "x = \"\"", true},                    // unknown: an empty literal
        {"<<a<<Contact>>", "\"\"", true},                         // "a Contact" is no field
        {"x = '<' + '>'", "x = '<' + '>'", false},
        {"x = <<City", "x = <<City", false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Sql.toStdString());
        QString sql = c.Sql;
        // The return value says whether any placeholder was replaced; the text is changed in
        // place.
        EXPECT_EQ(f.TranslateQuerySQL(sql), c.Replaced);
        EXPECT_EQ(sql, c.Result);
    }
    session_->ClearCalls();
    // "City" twice and "city" once give two reads. An identical text is resolved once, but the
    // lowercase one is a different text.
    QString sql = "<<City>><<City>><<city>>";
    f.TranslateQuerySQL(sql);
    int reads = 0;
    for (const act::TCall& call : session_->Calls())
        reads += call.Member.endsWith("GetContactData");
    EXPECT_EQ(reads, 2) << "one resolution per placeholder text";
}

class Placeholders : public Following, public ::testing::WithParamInterface<act::Generation> {};

TEST_P(Placeholders, ReadTheContactInView) {
    Start(GetParam());
    SetContact(ann_, {{"CITY", "Cork"}});
    TBrindle& f = Form();
    // The stored id points at Bob, yet the placeholder reads Ann, the contact in view.
    f.CurrentRecordID = bob_;
    QString value = "<<City>>";
    EXPECT_TRUE(f.ResolveQueryParam(value));
    EXPECT_EQ(value, "Cork");
    if (Act6()) {
        EXPECT_EQ(f.CurrentRecordID, ann_) << "ACT! 6 moves to the record shown";
    }

    value = " <<City>>";
    // The leading space means no placeholder, and the value is left as it was.
    EXPECT_FALSE(f.ResolveQueryParam(value)) << "a placeholder must begin the value";
    EXPECT_EQ(value, " <<City>>");
    if (Act6()) {
        // In ACT! 6 an unknown field turns the value into NULL and reports no replacement.
        value = "<<Nothing>>";
        EXPECT_FALSE(f.ResolveQueryParam(value));
        EXPECT_EQ(value, "NULL");
    }

    // Resolved values go to the table's query parameters, while QueryParams keeps its placeholder
    // texts for the next follow.
    f.QueryParams.Assign(TStringList(QStringList{"<<City>>", "fixed", " <<City>>"}));
    EXPECT_TRUE(f.TranslateQueryParams());
    EXPECT_EQ(f.KADTable->QueryDefParameters(), QStringList({"Cork", "fixed", " <<City>>"}));
    EXPECT_EQ(f.QueryParams.toQStringList(), QStringList({"<<City>>", "fixed", " <<City>>"}));
    f.QueryParams.Assign(TStringList(QStringList{"plain"}));
    // With no placeholder among the parameters, it reports false.
    EXPECT_FALSE(f.TranslateQueryParams());
}

INSTANTIATE_TEST_SUITE_P(Generations, Placeholders, ::testing::Values(act::Generation::Act6, act::Generation::Act2005),
                         [](const ::testing::TestParamInfo<act::Generation>& info) {
                             return std::string(info.param == act::Generation::Act6 ? "Act6" : "Act2005");
                         });

TEST_F(Following, PluginPlaceholdersReadContactsInEveryView) {
    Start(act::Generation::Act2005);
    SetContact(ann_, {{"CITY", "Cork"}});
    // The session is switched to group view; the plug-in still resolves the placeholder from Ann's
    // contact data.
    session_->SetView(act::ViewType::Group);
    TBrindle& f = Form();
    f.RecordType = 3;
    f.dbIndex = 3;
    QString value = "<<City>>";
    EXPECT_TRUE(f.ResolveQueryParam(value));
    EXPECT_EQ(value, "Cork");
}

TEST_F(Following, QueryTemplateStaysWithItsQuery) {
    Start(act::Generation::Act2005);
    TBrindle& f = Form();
    ASSERT_TRUE(f.KADDatabase->CreateQueryDef("By Customer", "SELECT * FROM Orders"));
    ASSERT_TRUE(f.KADDatabase->CreateQueryDef("Small", "SELECT * FROM Orders WHERE Qty = 3"));
    ASSERT_TRUE(f.KADDatabase->CreateQueryDef("Marked", "SELECT * FROM Orders WHERE Customer <> '<<Nothing>>'"));
    // The template of "By Customer", kept as the SQL dialog keeps it.
    TIniFile(f.SettingsINI).WriteString("By CustomerTBL_CONTACT", "QueryTemplate",
                                        "SELECT * FROM Orders WHERE Customer = <<Contact>> OR Zip = <<ZIP>>");
    // Bob's postal code is set so his follow can match row 4 through the Zip clause.
    SetContact(bob_, {{"POSTALCODE", "99999"}});
    // Switches the table from a table name to the saved query, with no pairs, and follows the
    // record in view.
    const auto show = [&](TBrindle& form, const QString& query) {
        form.KADTable->Close();
        form.KADTable->SetTableName(QString());
        form.KADTable->SetQueryDefName(query);
        form.RebuildLink(TStringList());
        form.KADTable->Open();
        form.ContactChange(QString(), false);
    };

    // Ann's values go into the template: Customer = Ann finds rows 1 and 2, and her empty ZIP
    // matches Bob's '' on row 3.
    show(f, "By Customer");
    EXPECT_EQ(f.KADDatabase->GetQueryDefSQL("By Customer"),
              "SELECT * FROM Orders WHERE Customer = \"Ann O'Brien\" OR Zip = \"\"");
    EXPECT_EQ(f.panCounter->Caption(), "1/3");
    EXPECT_EQ(Ids(*f.KADTable), QList<int>({1, 2, 3}));
    // Moving to Bob rebuilds from the template, not from Ann's text: Bob Smith or 99999 gives rows
    // 3 and 4.
    session_->SetCurrentId(act::ViewType::Contact, bob_);
    f.ContactChange(QString(), false);
    EXPECT_EQ(f.panCounter->Caption(), "1/2");
    EXPECT_EQ(Ids(*f.KADTable), QList<int>({3, 4}));

    show(f, "Small");  // another query: its own text stays
    EXPECT_EQ(f.KADDatabase->GetQueryDefSQL("Small"), "SELECT * FROM Orders WHERE Qty = 3");
    EXPECT_EQ(f.QueryTemplate, "");

    // A saved text with placeholders is stored as the template under its query's section. The
    // replaced placeholder lands inside the existing quotes.
    show(f, "Marked");  // a text that holds placeholders becomes the query's template
    EXPECT_EQ(TIniFile(f.SettingsINI).ReadString("MarkedTBL_CONTACT", "QueryTemplate", QString()),
              "SELECT * FROM Orders WHERE Customer <> '<<Nothing>>'");
    EXPECT_EQ(f.KADDatabase->GetQueryDefSQL("Marked"), "SELECT * FROM Orders WHERE Customer <> '\"\"'");

    f.KADTable->Close();
    // The database is released before a second control opens it.
    f.KADDatabase->SetConnected(false);
    // A second control started by hand as the 2005 host would, then linked to the same database.
    TBrindle again;  // a restart: the templates come from the settings
    again.Set_Caption("ACTDBFN:" + dbFile_);
    Pump();
    again.ShowTimerTimer();
    Pump();
    again.Timer1->stop();
    again.KADDatabase->SetDatabase(linked_);
    again.KADDatabase->SetConnected(true);
    again.AddLinkedDatabase(linked_, QStringLiteral("Orders"), QString());
    // The saved query still holds Ann's resolved text, so Bob's values can only come from the
    // template kept in the settings.
    show(again, "By Customer");
    EXPECT_EQ(again.KADDatabase->GetQueryDefSQL("By Customer"),
              "SELECT * FROM Orders WHERE Customer = \"Bob Smith\" OR Zip = \"99999\"");
    EXPECT_EQ(Ids(*again.KADTable), QList<int>({3, 4}));
}

}  // namespace
