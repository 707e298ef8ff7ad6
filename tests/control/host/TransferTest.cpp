// The field transfer into the linked row, the write-back into ACT! and the blanked fields,
// against a live ACT! of either generation and a real linked database.
#include "tests/control/host/HostFixture.h"
#include "tests/control/host/LinkedTables.h"

#include "acthost/store/ActStore.h"
#include "control/HelperU.h"
#include "datasources/FSelU.h"
#include "platform/com/ClassRegistry.h"
#include "platform/datetime/DateText.h"
#include "platform/datetime/DateTime.h"
#include "platform/files/Files.h"
#include "platform/jet/Dao.h"
#include "tests/support/DaoChecks.h"

#include <QCheckBox>
#include <QFile>
#include <QLabel>
#include <QTimer>
#include <QListWidget>
#include <QMap>
#include <QPushButton>
#include <QScopeGuard>
#include <QToolButton>
#include <sqlite3.h>

using namespace plat;
using namespace hosttest;


namespace {

using testsupport::TRow;

// Tests the transfer of contact data between a live ACT! session of either generation and a table
// in a linked database, driving the real control. The Transfer fixture starts the control with a
// contact in view, creates Orders from this statement with one seeded row, and has helpers that
// write per-table settings files, read rows back and check that the control is idle again.
// Parameterised tests run once per generation, and the Act6Sources fixture covers activities,
// opportunities, notes and id translation through ACT! 6. Each test calls Start, writes the
// settings files, sets ACT! values, triggers a transfer, pumps events, then compares rows, ACT!
// values and message boxes. Zip's 5 characters, Code35 against Code36 and the GUID column give the
// tests values that a field refuses or treats differently.
const char* const kOrders =
    "CREATE TABLE Orders (ID COUNTER PRIMARY KEY, Customer TEXT(64), City TEXT(64), Address MEMO, Last TEXT(64), "
    "Zip TEXT(5), Qty LONG, Shipped DATETIME, Phone TEXT(32), ContactID TEXT(255), Code35 TEXT(35), Code36 TEXT(36), "
    "UniqueIDContact GUID)";

// A running control beside ACT! with Ann O'Brien in view and the linked database
// "Orders.mdb" open on its table Orders, which holds one row of Ann's.
class Transfer : public HostFixture {
protected:
    // The steps run in order: the table is created and the definitions refreshed before the
    // database is linked and the table opened by name. The optional statements run before the
    // refresh, so an index added through them is in place when the table opens.
    void Start(act::Generation generation, const QStringList& more = {}) {
        StartWithAnn(generation);
        TBrindle& f = Form();
        // A form without an ACT! table name gets the contact table, so the contact-based tests
        // have one to read.
        if (f.ACTTableName.isEmpty())
            f.ACTTableName = QStringLiteral("TBL_CONTACT");
        // Caption commands sent by the session go through the form's Set_Caption, which is how the
        // tests below deliver ACT! 2005 notifications.
        session_->SetCaptionWriter([this](const QString& command) { Form().Set_Caption(command); });
        linked_ = ConnectNewLinked(QStringLiteral("Orders.mdb"));
        const dao::DatabasePtr db = f.KADDatabase->CoreDatabase();
        db->Execute(kOrders);
        db->Execute("INSERT INTO Orders (Customer, City, Phone) VALUES ('Ann O''Brien', 'Dublin', '555 0100')");
        for (const QString& statement : more)
            db->Execute(statement);
        f.KADDatabase->RefreshDefinitions();
        f.AddLinkedDatabase(linked_, QStringLiteral("Orders"), QString());
        f.KADTable->SetTableName(QStringLiteral("Orders"));
        f.KADTable->Open();
        // Set on, so an append blanks the saved list without opening the chooser. Tests that want
        // the chooser turn it off themselves.
        f.bAlwaysBlank = true;
    }

    // Decides the generation-specific expectations, such as the id label, the failing member and
    // the phone text.
    bool Act6() const { return session_->Gen() == act::Generation::Act6; }

    // SettingsPath + the table's settings key + the extension.
    QString PerTable(const QString& extension) {
        // EnsureTrailingBackslash adds a separator to the settings path when it lacks one, so the
        // key is appended as a file name and not glued to the folder name.
        QString folder;
        EnsureTrailingBackslash(Form().SettingsPath, folder);
        return folder + Form().GetSettingsKey(*Form().KADTable) + extension;
    }
    void Write(const QString& extension, const QStringList& lines) {
        // The settings folder may not exist yet in a fresh test home, so it is created before the
        // file is saved.
        ForceDirectories(ExtractFilePath(PerTable(extension)));
        TStringList(lines).SaveToFile(PerTable(extension));
    }
    void Link(const QStringList& lines) {
        // The table is reopened after the link is rebuilt, so the rows shown follow the new link
        // before the test goes on.
        Form().RebuildLink(TStringList(lines));
        Form().KADTable->Open();
    }
    void SetAnn(const act::TRecord& values) { session_->Db().Update(act::Entity::Contact, ann_, values); }
    QString Ann(const QString& column) const { return session_->Db().Value(act::Entity::Contact, ann_, column); }
    // Rows come back in table order, so index 0 is the seeded row and each append adds the next
    // index.
    QList<TRow> Rows() { return testsupport::TableRows(linked_, QStringLiteral("Orders")); }

    // The message boxes shown so far.
    QStringList Messages() const { return ui_.MessageTexts(); }

    // After any transfer the control is as before it.
    void ExpectSettled() {
        // Each check is state that a transfer changes while it runs: the busy flags, the table's
        // AfterPost and AfterScroll handlers, the dataset state and the disabled controls.
        // Checking them afterwards catches a path that returns without putting one back.
        TBrindle& f = Form();
        EXPECT_FALSE(f.InUpdateEvent);
        EXPECT_FALSE(f.bInTransaction);
        EXPECT_FALSE(f.SkipNextCaption);
        EXPECT_TRUE(static_cast<bool>(f.KADTable->AfterPost));
        EXPECT_TRUE(static_cast<bool>(f.KADTable->AfterScroll));
        EXPECT_EQ(f.KADTable->State(), db::dsBrowse);
        EXPECT_FALSE(f.KADTable->ControlsDisabled());
    }

    // The linked database's path, which Rows and the locking test open directly.
    QString linked_;
};

// Gives each test one run per ACT! generation, picked up through GetParam.
class BothGenerations : public Transfer, public ::testing::WithParamInterface<act::Generation> {};

TEST_P(BothGenerations, AppendWritesEveryValueItCanAndNamesTheRest) {
    Start(GetParam());
    TBrindle& f = Form();
    // Every value in this record is either written as it stands or refused for a stated reason:
    // quotes and statement text, line breaks and markup-like tokens, non-Latin text, a 9-character
    // postal code for the 5-character Zip, a non-number for a LONG, an impossible date and an
    // empty value.
    SetAnn({{"CITY", "x'); DROP TABLE Orders; --"},
            {"ADDRESS1", "Line \"1\";\r\nLine <<Contact>> 2"},
            {"LASTNAME", QString::fromUtf8("Ó Briain 名前")},
            {"POSTALCODE", "123456789"},  // longer than Zip
            {"USER1", "many"},            // no number
            {"USER2", "31/31/2020"},      // no date
            {"USER3", ""},
            {"JOBTITLE", "Chief <<Title>>"}});
    // The map uses both arrow directions, spacing with and without blanks, and one line without an
    // arrow. Its unique-id label is spelled differently in each generation.
    Write(".aam", {"Contact -> Customer", "City->City", "Address 1 <- Address", "Last Name -> Last", "ZIP -> Zip",
                   "User 1 -> Qty", "User 2 -> Shipped", "User 3 -> Phone", "no arrow here",
                   Act6() ? "Unique ID -> UniqueIDContact" : "UniqueID -> UniqueIDContact"});
    Link({"Title -> ContactID"});  // not in the map: a new row gets it all the same
    // A read-only field still receives its value on an append and must be read-only again
    // afterwards.
    f.KADTable->FieldByName("City").SetReadOnly(true);  // written all the same, and read-only again
    f.TransActionBtnClick();
    Pump();
    EXPECT_TRUE(f.KADTable->FieldByName("City").ReadOnly());

    const QList<TRow> rows = Rows();
    ASSERT_EQ(rows.size(), 2);
    // Index 1 is the appended row, because index 0 is the seeded one.
    const TRow& row = rows[1];
    EXPECT_EQ(row["Customer"], "Ann O'Brien");
    EXPECT_EQ(row["City"], "x'); DROP TABLE Orders; --");
    EXPECT_EQ(row["Address"], "Line \"1\";\r\nLine <<Contact>> 2");
    EXPECT_EQ(row["Last"], QString::fromUtf8("Ó Briain 名前"));
    EXPECT_EQ(row["ContactID"], "Chief <<Title>>");
    for (const char* refused : {"Zip", "Qty", "Shipped", "Phone"})
        EXPECT_EQ(row[refused], "<null>") << refused;
    const QStringList messages = Messages();
    // A single message box collects every refused field, so the count is one and not one per
    // field.
    ASSERT_EQ(messages.size(), 1) << messages.join('|').toStdString();
    for (const char* named : {"Zip", "Qty", "Shipped"})
        EXPECT_TRUE(messages[0].contains(QLatin1String(named))) << named;
    // An ACT! 2005+ id is a GUID; an ACT! 6 id is none and is refused.
    if (Act6()) {
        EXPECT_EQ(row["UniqueIDContact"], "<null>");
        EXPECT_TRUE(messages[0].contains("UniqueIDContact"));
    } else {
        // The ACT! 2005 id is stored in the GUID column in braces and compared without regard to
        // case.
        EXPECT_EQ(row["UniqueIDContact"].toLower(), "{" + ann_.toLower() + "}");
        EXPECT_FALSE(messages[0].contains("UniqueIDContact"));
    }
    EXPECT_FALSE(messages[0].contains("Phone")) << "an empty value is no failure";
    // No blank list is saved for this table, so ACT! keeps the value that was transferred.
    EXPECT_EQ(Ann("CITY"), "x'); DROP TABLE Orders; --");
    ExpectSettled();
}

TEST_P(BothGenerations, EveryAppendEntry) {
    Start(GetParam());
    TBrindle& f = Form();
    Write(".aam", {"Contact -> Customer"});
    QStringList customers{"Ann O'Brien"};
    // Each trigger is expected to add one row whose Customer is the contact in view. The list
    // grows one name at a time, so a trigger that adds no row, or two, breaks the comparison.
    const auto expectRows = [&](const char* entry) {
        QStringList shown;
        for (const TRow& row : Rows())
            shown << row["Customer"];
        EXPECT_EQ(shown, customers) << entry;
    };
    // Posted rather than sent, so the pump that follows is what delivers the message to the
    // control.
    PostMessage(f.Handle(), UM_TRANSACTION, 0, 0);  // the trigger program's message
    Pump();
    customers << "Ann O'Brien";
    expectRows("message");
    f.NavigatorInsertClick();
    customers << "Ann O'Brien";
    expectRows("navigator");
    if (Act6()) {
        // A new contact is appended only with automatic update on.
        const QString cara = session_->Db().Insert(act::Entity::Contact, {{"FULLNAME", "Cara Quinn"}});
        session_->FireContactAdd(cara);
        Pump();
        expectRows("new contact, automatic update off");
        f.bAutoUpdate = true;
        session_->FireContactAdd(cara);
        Pump();
        customers << "Cara Quinn";
        expectRows("new contact");
    } else {
        // The ACT! 2005 form of a transfer request arrives as a caption command.
        f.Set_Caption("PostTransaction:$$Brindle$$");
        Pump();
        customers << "Ann O'Brien";
        expectRows("Post Transaction");
    }
    EXPECT_TRUE(Messages().isEmpty()) << Messages().join('|').toStdString();
    ExpectSettled();
}

TEST_P(BothGenerations, WithoutAMapTheExchangeOpensAndNoRowIsAdded) {
    Start(GetParam());
    // Traces are cleared first, so Traced sees only what this click produced.
    traces_.clear();
    Form().TransActionBtnClick();
    Pump();
    EXPECT_EQ(Rows().size(), 1);
    // With no map file the control opens the data exchange instead of appending.
    EXPECT_TRUE(Traced("UMdataexchange"));
    ExpectSettled();
}

TEST_P(BothGenerations, ARefusedPostLeavesNoRowAndACTUntouched) {
    // The unique index on Customer makes the append fail, because the seeded row already holds the
    // contact's name.
    Start(GetParam(), {"CREATE UNIQUE INDEX ByCustomer ON Orders (Customer)"});
    TBrindle& f = Form();
    SetAnn({{"CITY", "Dublin"}});
    Write(".aam", {"Contact -> Customer", "City -> City"});
    // A blank list is saved so that the test can show it is not applied when the post fails.
    Write(".aab", {"City"});
    for (bool navigator : {false, true}) {
        SCOPED_TRACE(navigator ? "navigator" : "button");
        navigator ? f.NavigatorInsertClick() : f.TransActionBtnClick();
        Pump();
        EXPECT_EQ(Rows().size(), 1);
        EXPECT_EQ(Ann("CITY"), "Dublin") << "nothing blanked";
        // The button must be usable again after a failed post, or no further transfer could be
        // started.
        EXPECT_TRUE(f.TransActionBtn->isEnabled());
        ExpectSettled();
    }
    // A read-only table, and an ACT! that fails while the row is filled, leave nothing either.
    f.KADTable->SetReadOnly(true);
    // A read-only table refuses the append, and the flag is cleared straight after so the next
    // case reaches ACT!.
    f.TransActionBtnClick();
    f.KADTable->SetReadOnly(false);
    // The failing member differs by generation: ACT! 6 reads fields through Data, ACT! 2005
    // through GetContactData.
    session_->FailMember(Act6() ? "Data" : "GetContactData");
    f.TransActionBtnClick();
    session_->ClearFailures();
    Pump();
    EXPECT_EQ(Rows().size(), 1);
    EXPECT_EQ(Ann("CITY"), "Dublin");
    ExpectSettled();
    const QStringList messages = Messages();
    // Four failures give four messages: the unique index through the button, the same through the
    // navigator, the read-only table and the ACT! failure. Each message names the table in quotes.
    ASSERT_EQ(messages.size(), 4) << messages.join('|').toStdString();
    for (const QString& message : messages)
        EXPECT_TRUE(message.contains("\"Orders\"")) << message.toStdString();
}

TEST_P(BothGenerations, HostileValuesIntoAFolderOfTextFiles) {
    Start(GetParam());
    TBrindle& f = Form();
    const QString folder = home_.file("text/");
    ForceDirectories(folder);
    {
        QFile file(folder + "people.csv");
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write("Name,City,Title\r\nBob Smith,Cork,Boss\r\n");
    }
    // The text driver needs the database disconnected before its type and folder are changed, and
    // the table closed first.
    f.KADTable->Close();
    f.KADDatabase->SetConnected(false);
    f.KADDatabase->SetDatabaseType("Text");
    f.KADDatabase->SetDatabase(folder);
    f.KADDatabase->SetConnected(true);
    // The table name is the CSV file's name with '#' in place of the dot.
    f.KADTable->SetTableName("people#csv");
    f.KADTable->Open();
    SetAnn({{"CITY", "x\", 'y'; DROP TABLE people --"}, {"JOBTITLE", QString::fromUtf8("<<Contact>> Ó Briain 名前")}});
    Write(".aam", {"Contact -> Name", "City -> City", "Title -> Title"});
    f.TransActionBtnClick();
    Pump();
    // The table is closed and reopened to read the file again, then Last moves to the appended
    // row, so the values come from the file and not from a cached record.
    f.KADTable->Close();
    f.KADTable->Open();
    f.KADTable->Last();
    EXPECT_EQ(f.KADTable->RecordCount(), 2);
    EXPECT_EQ(f.KADTable->FieldByName("Name").AsString(), "Ann O'Brien");
    EXPECT_EQ(f.KADTable->FieldByName("City").AsString(), "x\", 'y'; DROP TABLE people --");
    EXPECT_EQ(f.KADTable->FieldByName("Title").AsString(), QString::fromUtf8("<<Contact>> Ó Briain 名前"));
    EXPECT_TRUE(Messages().isEmpty()) << Messages().join('|').toStdString();
}

TEST_P(BothGenerations, BlankFieldsAfterTheAppend) {
    Start(GetParam());
    TBrindle& f = Form();
    // Turned off so this append opens the chooser.
    f.bAlwaysBlank = false;
    SetAnn({{"CITY", "Dublin"}, {"JOBTITLE", "Chief"}});
    Write(".aam", {"Contact -> Customer", "City -> City"});
    ui_.AnswerDialog([](QDialog& d) {
        auto& chooser = dynamic_cast<TFieldSelDlg&>(d);
        EXPECT_EQ(chooser.windowTitle(), "Select the ACT! fields you wish to clear after tranaction is posted");
        EXPECT_FALSE(chooser.AlwaysUseChk->isHidden());
        EXPECT_TRUE(chooser.BackBtn->isHidden());
        for (const char* name : {"City", "Title"})
            chooser.SrcList->findItems(QLatin1String(name), Qt::MatchExactly).first()->setSelected(true);
        chooser.IncludeBtn->click();
        chooser.AlwaysUseChk->setChecked(true);
        return static_cast<int>(mrOk);
    });
    f.TransActionBtnClick();
    Pump();
    ASSERT_EQ(Rows().size(), 2);
    // The row keeps the value it was given, because the blanking in ACT! comes after the post.
    EXPECT_EQ(Rows()[1]["City"], "Dublin") << "the row holds the value before ACT! is blanked";
    EXPECT_EQ(Ann("CITY"), "");
    EXPECT_EQ(Ann("JOBTITLE"), "");
    EXPECT_TRUE(f.bAlwaysBlank);
    TStringList saved;
    saved.LoadFromFile(PerTable(".aab"));
    // The saved order is Title then City, not the order in which the names were selected.
    EXPECT_EQ(saved.toQStringList(), QStringList({"Title", "City"}));

    // "Always use these settings": the next append asks nothing and blanks the same fields.
    SetAnn({{"CITY", "Cork"}, {"JOBTITLE", "Chief"}});
    // The answered-UI count before the second append. An unchanged count afterwards shows that no
    // chooser was opened.
    const int dialogs = static_cast<int>(ui_.Calls().size());
    f.TransActionBtnClick();
    Pump();
    EXPECT_EQ(static_cast<int>(ui_.Calls().size()), dialogs);
    EXPECT_EQ(Rows().size(), 3);
    EXPECT_EQ(Ann("CITY"), "");
    ExpectSettled();
}

TEST_P(BothGenerations, WriteBackCarriesASavedRowIntoACT) {
    Start(GetParam());
    TBrindle& f = Form();
    f.bAutoUpdate = true;
    // After the line with no arrow, the ZIP line is not applied. Lines of either direction before
    // it are written back to ACT!.
    Write(".aam", {"City <- City", "Phone -> Phone", "Title->Customer", "no arrow", "ZIP -> Zip"});
    Link({"Contact -> Customer"});
    f.KADTable->First();
    f.KADTable->Edit();
    f.KADTable->FieldByName("City").SetAsString("Galway");
    f.KADTable->FieldByName("Customer").SetAsString("Ann O'Brien");
    f.KADTable->FieldByName("Zip").SetAsString("999");
    f.KADTable->Post();
    Pump();
    EXPECT_EQ(Ann("CITY"), "Galway");
    EXPECT_EQ(Ann("JOBTITLE"), "Ann O'Brien");
    EXPECT_EQ(Ann("POSTALCODE"), "") << "a line without an arrow ends the write-back";
    // The same stored phone text reads back from ACT! 6 with a leading plus and from ACT! 2005 as
    // stored.
    EXPECT_EQ(Ann("PHONE"), Act6() ? "+555 0100" : "555 0100");

    // Off: ACT! is never touched.
    f.bAutoUpdate = false;
    f.KADTable->Edit();
    f.KADTable->FieldByName("City").SetAsString("Limerick");
    f.KADTable->Post();
    Pump();
    EXPECT_EQ(Ann("CITY"), "Galway");
}

TEST_P(BothGenerations, AnACTSaveSettles) {
    Start(GetParam());
    TBrindle& f = Form();
    f.bAutoUpdate = true;
    Write(".aam", {"City -> City", "Phone -> Phone", "Title -> Last"});
    Link({"Contact -> Customer"});
    // The contact id is passed only for ACT! 6. ACT! 2005 gets an empty string.
    f.ApplyCurrentContactData(Act6() ? ann_ : QString());
    f.KADTable->First();
    f.KADTable->Edit();
    f.KADTable->FieldByName("City").SetAsString("Galway");
    f.KADTable->FieldByName("Last").SetAsString("Boss");
    f.KADTable->Post();
    // Five pumps let the write-back and any notification it causes run out. The calls are then
    // cleared and five more pumps must make no session call, which shows that the update does not
    // keep feeding back between the row and ACT!.
    for (int i = 0; i < 5; ++i)
        Pump();
    session_->ClearCalls();
    for (int i = 0; i < 5; ++i)
        Pump();
    EXPECT_TRUE(session_->Calls().isEmpty()) << session_->Calls().first().Member.toStdString();
    EXPECT_EQ(Ann("CITY"), "Galway");
    EXPECT_EQ(Ann("JOBTITLE"), "Boss");
    const QList<TRow> rows = Rows();
    ASSERT_EQ(rows.size(), 1);
    EXPECT_EQ(rows[0]["City"], "Galway");

    // A save in ACT! reaches the row shown, and settles as well.
    SetAnn({{"CITY", "Cork"}});
    // A save is announced differently in each generation: ACT! 6 fires a contact-change event,
    // ACT! 2005 sends a caption command.
    if (Act6())
        session_->FireContactChange();
    else
        f.Set_Caption("ACT2005:Updated:, $$Brindle$$");
    for (int i = 0; i < 5; ++i)
        Pump();
    session_->ClearCalls();
    for (int i = 0; i < 5; ++i)
        Pump();
    EXPECT_TRUE(session_->Calls().isEmpty());
    EXPECT_EQ(Rows()[0]["City"], "Cork");
    EXPECT_EQ(Ann("CITY"), "Cork");
    ExpectSettled();
}

INSTANTIATE_TEST_SUITE_P(Generations, BothGenerations, ::testing::Values(act::Generation::Act6, act::Generation::Act2005),
                         [](const ::testing::TestParamInfo<act::Generation>& info) {
                             return std::string(info.param == act::Generation::Act6 ? "Act6" : "Act2005");
                         });

TEST_F(Transfer, PluginUpdateWritesTheRowShownOrAppendsOnRequest) {
    Start(act::Generation::Act2005);
    TBrindle& f = Form();
    f.bAutoUpdate = true;
    Write(".aam", {"Contact -> Customer", "City -> City", "E-mail -> Last"});
    Link({"Contact -> Customer"});
    f.ApplyCurrentContactData(QString());
    ASSERT_EQ(f.KADTable->RecordCount(), 1);

    // Neither value is a link field, so this save updates the row shown without asking.
    SetAnn({{"CITY", "Galway"}, {"EMAIL", "ann@example.org"}});
    f.Set_Caption("ACT2005:Updated:, $$Brindle$$");
    Pump();
    QList<TRow> rows = Rows();
    ASSERT_EQ(rows.size(), 1);
    EXPECT_EQ(rows[0]["City"], "Galway");
    EXPECT_EQ(rows[0]["Last"], "ann@example.org");
    EXPECT_TRUE(Messages().isEmpty());

    // A changed link field asks; No writes into the row shown, Yes appends.
    SetAnn({{"FULLNAME", "Ann Byrne"}});
    // The answer is queued before the caption, because the question comes while the command is
    // handled.
    ui_.AnswerMessage(mrNo);
    f.Set_Caption("ACT2005:Updated:, $$Brindle$$");
    Pump();
    rows = Rows();
    ASSERT_EQ(rows.size(), 1);
    EXPECT_EQ(rows[0]["Customer"], "Ann Byrne");
    ASSERT_EQ(Messages().size(), 1);
    EXPECT_TRUE(Messages()[0].startsWith("You have changed the value of an ACT field used to filter"));

    // The data is applied again, so the row shown follows the new name before the next change.
    f.ApplyCurrentContactData(QString());
    SetAnn({{"FULLNAME", "Ann Walsh"}});
    // Yes appends a row for the new name and leaves the earlier row as it was.
    ui_.AnswerMessage(mrYes);
    f.Set_Caption("ACT2005:Updated:, $$Brindle$$");
    Pump();
    rows = Rows();
    ASSERT_EQ(rows.size(), 2);
    EXPECT_EQ(rows[0]["Customer"], "Ann Byrne");
    EXPECT_EQ(rows[1]["Customer"], "Ann Walsh");

    // Off: an ACT! save changes nothing.
    f.bAutoUpdate = false;
    // With bAutoUpdate off, the save reaches no row: City keeps the value from the first save.
    SetAnn({{"CITY", "Sligo"}});
    f.Set_Caption("ACT2005:Updated:, $$Brindle$$");
    Pump();
    EXPECT_EQ(Rows()[0]["City"], "Galway");
    ExpectSettled();
}

TEST_F(Transfer, ALockedDatabaseLeavesNoRow) {
    Start(act::Generation::Act2005);
    TBrindle& f = Form();
    Write(".aam", {"Contact -> Customer", "City -> City"});
    Write(".aab", {"City"});
    SetAnn({{"CITY", "Dublin"}});
    sqlite3* other = nullptr;
    // A second SQLite connection to the same file takes the write lock with BEGIN IMMEDIATE, so
    // the control's append cannot write. The scope guard closes that connection on every exit.
    ASSERT_EQ(sqlite3_open(linked_.toUtf8().constData(), &other), SQLITE_OK);
    const auto close = qScopeGuard([&] { sqlite3_close(other); });
    ASSERT_EQ(sqlite3_exec(other, "BEGIN IMMEDIATE", nullptr, nullptr, nullptr), SQLITE_OK);
    f.TransActionBtnClick();
    // The rollback releases the lock before the results are checked and before the second click.
    sqlite3_exec(other, "ROLLBACK", nullptr, nullptr, nullptr);
    EXPECT_EQ(Rows().size(), 1);
    EXPECT_EQ(Ann("CITY"), "Dublin");
    ASSERT_EQ(Messages().size(), 1);
    EXPECT_TRUE(Messages()[0].contains("\"Orders\"")) << Messages()[0].toStdString();
    ExpectSettled();

    f.TransActionBtnClick();  // the lock gone, the same append goes through
    EXPECT_EQ(Rows().size(), 2);
    // The lock is gone, so this append succeeds and the saved blank list empties City.
    EXPECT_EQ(Ann("CITY"), "");
}

TEST_F(Transfer, ThroughAnOdbcLinkedTable) {
    Start(act::Generation::Act2005);
    TBrindle& f = Form();
    // The server: a database file read through the machine's SQLite driver, whose key refuses a
    // second row of a name.
    const QString shop = home_.file("server/Shop.mdb");
    ForceDirectories(ExtractFilePath(shop));
    tablestest::MakeDatabase(shop,
                             {"CREATE TABLE People (Name TEXT(60) PRIMARY KEY, City TEXT(60), Note MEMO)",
                              "INSERT INTO People (Name, City) VALUES ('Bob Smith', 'Cork')"},
                             {}, QString());
    ForceDirectories(home_.file("odbc"));
    // The driver and DSN files are written into the test home, and the ODBC environment variables
    // are pointed at them. The scope guard clears both variables on any exit, so later tests do
    // not see them.
    TStringList(QStringList{"[SQLite3]", "Driver=/usr/lib/x86_64-linux-gnu/odbc/libsqlite3odbc.so"})
        .SaveToFile(home_.file("odbc/odbcinst.ini"));
    TStringList(QStringList{"[ODBC Data Sources]", "Shop=SQLite3", "", "[Shop]", "Driver=SQLite3", "Database=" + shop})
        .SaveToFile(home_.file("odbc/odbc.ini"));
    qputenv("ODBCSYSINI", home_.file("odbc").toUtf8());
    qputenv("ODBCINI", home_.file("odbc/odbc.ini").toUtf8());
    const auto restore = qScopeGuard([] {
        qunsetenv("ODBCSYSINI");
        qunsetenv("ODBCINI");
    });
    // The table is linked through the DSN written above and the definitions refreshed before the
    // table is opened by that name.
    f.KADDatabase->CreateLinkedTable(QString(), "People", "People", "ODBC;DSN=Shop;", 0);
    f.KADDatabase->RefreshDefinitions();
    f.KADTable->Close();
    f.KADTable->SetTableName("People");
    f.KADTable->Open();
    Write(".aam", {"Contact -> Name", "City -> City", "Address 1 -> Note"});
    Write(".aab", {"City"});
    // The address holds markup-like text, a semicolon, a line break, non-Latin text and quotes,
    // which must reach the server's Note column as they stand.
    SetAnn({{"CITY", "x'); DELETE FROM People; --"}, {"ADDRESS1", QString::fromUtf8("<<Contact>>;\r\n名前 \"q\"")}});

    f.TransActionBtnClick();
    QList<TRow> rows = testsupport::TableRows(shop, "People");
    ASSERT_EQ(rows.size(), 2) << Messages().join('|').toStdString();
    EXPECT_EQ(rows[1]["Name"], "Ann O'Brien");
    EXPECT_EQ(rows[1]["City"], "x'); DELETE FROM People; --");
    EXPECT_EQ(rows[1]["Note"], QString::fromUtf8("<<Contact>>;\r\n名前 \"q\""));
    EXPECT_EQ(Ann("CITY"), "") << "blanked once the row is stored";

    // The server refuses a second Ann: no row, nothing blanked, the table named.
    SetAnn({{"CITY", "Dublin"}});
    f.TransActionBtnClick();
    EXPECT_EQ(testsupport::TableRows(shop, "People").size(), 2);
    EXPECT_EQ(Ann("CITY"), "Dublin");
    ASSERT_EQ(Messages().size(), 1);
    EXPECT_TRUE(Messages()[0].contains("\"People\"")) << Messages()[0].toStdString();
    ExpectSettled();
}

TEST_F(Transfer, TheBlankListAndItsChooser) {
    Start(act::Generation::Act2005);
    TBrindle& f = Form();
    Write(".aam", {"Contact -> Customer"});
    // The list holds a name that ACT! does not have, which the chooser must drop.
    Write(".aab", {"City", "No Such Field"});
    SetAnn({{"CITY", "Dublin"}});

    // Cancelling the chooser before an append still blanks the saved fields.
    f.bAlwaysBlank = false;
    // Cancel is queued for the chooser, which opens because bAlwaysBlank is off.
    ui_.Cancel(UiAnswerKind::Dialog);
    f.TransActionBtnClick();
    EXPECT_EQ(Rows().size(), 2);
    EXPECT_EQ(Ann("CITY"), "");

    // The menu item opens it too; a name ACT! no longer has is dropped; the box can be unticked.
    f.bAlwaysBlank = true;
    ui_.AnswerDialog([](QDialog& d) {
        auto& chooser = dynamic_cast<TFieldSelDlg&>(d);
        // The unknown name was dropped: only City is chosen, and it is not also offered in the
        // source list.
        EXPECT_EQ(TFieldSelDlg::Names(chooser.DstList), QStringList({"City"}));
        EXPECT_TRUE(chooser.SrcList->findItems("City", Qt::MatchExactly).isEmpty());
        EXPECT_TRUE(chooser.AlwaysUseChk->isChecked());
        chooser.AlwaysUseChk->setChecked(false);
        return static_cast<int>(mrOk);
    });
    f.BlankFields1->trigger();
    EXPECT_FALSE(f.bAlwaysBlank);
    TStringList saved;
    saved.LoadFromFile(PerTable(".aab"));
    EXPECT_EQ(saved.toQStringList(), QStringList({"City"}));

    // An empty list blanks nothing and does not make ACT! save the record.
    Write(".aab", {});
    f.bAlwaysBlank = true;
    SetAnn({{"CITY", "Cork"}});
    session_->ClearCalls();
    f.TransActionBtnClick();
    EXPECT_EQ(Ann("CITY"), "Cork");
    for (const act::TCall& call : session_->Calls())
        EXPECT_FALSE(call.Member.endsWith("UpdateRecord"));

    // A table without a settings key shows no chooser.
    f.KADTable->Close();
    // With the table closed and unnamed there is no settings key, so the menu item must open
    // nothing and leave no queued answer unused.
    f.KADTable->SetTableName(QString());
    const int calls = static_cast<int>(ui_.Calls().size());
    f.BlankFields1->trigger();
    EXPECT_EQ(static_cast<int>(ui_.Calls().size()), calls);
    EXPECT_TRUE(ui_.Unanswered().isEmpty());
}

TEST_F(Transfer, AnEmptyLinkValueKeepsTheRowsAndGoesBackToACT) {
    Start(act::Generation::Act2005);
    TBrindle& f = Form();
    f.bAutoUpdate = true;
    // Title is both mapped to Customer and used as the link, so an empty Title tests the link case
    // while City and User 8 test ordinary fields.
    Write(".aam", {"City -> City", "Title -> Customer", "User 8 -> Shipped"});
    Link({"Title -> Customer"});
    SetAnn({{"JOBTITLE", "Ann O'Brien"}, {"USER8", "2020-03-15"}});
    f.ApplyCurrentContactData(QString());
    ASSERT_EQ(f.KADTable->RecordCount(), 1);
    f.Set_Caption("ACT2005:Updated:, $$Brindle$$");
    Pump();
    // The first save filled the date, so the later check shows an empty ACT! value clearing it and
    // not just a date that was never set.
    ASSERT_NE(Rows()[0]["Shipped"], "<null>");
    SetAnn({{"JOBTITLE", ""}, {"CITY", ""}, {"USER8", ""}});
    f.Set_Caption("ACT2005:Updated:, $$Brindle$$");
    Pump();
    const QList<TRow> rows = Rows();
    EXPECT_EQ(rows[0]["Customer"], "Ann O'Brien");
    EXPECT_EQ(rows[0]["City"], "<null>") << "an empty ACT! value empties a field that is no link";
    EXPECT_EQ(rows[0]["Shipped"], "<null>") << "... a date as well";
    // The empty link value is not written into the row. The row's link value goes back into ACT!
    // instead.
    EXPECT_EQ(Ann("JOBTITLE"), "Ann O'Brien");
}

TEST_F(Transfer, MapFileNameFallsBackToTheDatabaseNames) {
    Start(act::Generation::Act2005);
    TBrindle& f = Form();
    // With no per-table map file, the map name is built in the same folder from the database
    // names.
    const QString fallback = ExtractFilePath(PerTable(".aam")) + "FirmOrdersOrders.aam";
    ForceDirectories(ExtractFilePath(fallback));
    // Index 0 is the contact map, with extension .aam.
    EXPECT_EQ(f.TransferMapFile(0), fallback);
    TStringList(QStringList{"Contact -> Customer"}).SaveToFile(fallback);
    f.TransActionBtnClick();
    Pump();
    ASSERT_EQ(Rows().size(), 2);
    Write(".aag", {"Contact -> Customer"});
    // A per-table file now exists for index 3 (.aag), so it is used before the fallback name.
    EXPECT_EQ(f.TransferMapFile(3), PerTable(".aag"));
    // No per-table file exists for index 5 (.anc), so the fallback name is returned.
    EXPECT_EQ(f.TransferMapFile(5), ExtractFilePath(PerTable(".aam")) + "FirmOrdersOrders.anc");
}

TEST_F(Transfer, ASecondTriggerWhileATransferRunsIsIgnored) {
    Start(act::Generation::Act2005);
    TBrindle& f = Form();
    Write(".aam", {"Contact -> Customer"});
    // Either flag being set makes a click return at once. Each flag is cleared right after its
    // click, so the row count shows that neither click appended.
    f.InUpdateEvent = true;
    f.TransActionBtnClick();
    f.InUpdateEvent = false;
    f.BatchBusy = true;
    f.TransActionBtnClick();
    f.BatchBusy = false;
    EXPECT_EQ(Rows().size(), 1);
}

TEST_F(Transfer, AnAppendThatCannotStartSaysWhy) {
    Start(act::Generation::Act2005);
    TBrindle& f = Form();
    f.KADTable->Close();
    // With no table name the append cannot start. The message says why, and the flags and the
    // button must be as before.
    f.KADTable->SetTableName(QString());
    f.TransActionBtnClick();
    ASSERT_EQ(Messages().size(), 1);
    EXPECT_TRUE(Messages()[0].contains("No linked table")) << Messages()[0].toStdString();
    EXPECT_FALSE(f.InUpdateEvent);
    EXPECT_FALSE(f.bInTransaction);
    EXPECT_TRUE(f.TransActionBtn->isEnabled());
}

// ---- ACT! 6 sources ------------------------------------------------------------------------

class Act6Sources : public Transfer {
protected:
    // Every test in this fixture runs against ACT! 6.
    void SetUp() override {
        Transfer::SetUp();
        Start(act::Generation::Act6);
    }

    // Inserts an activity for the contact in view, with a fixed Regarding, on top of the values
    // given, and returns its id.
    QString Activity(const act::TRecord& values) {
        act::TRecord record = values;
        record.insert("CONTACTID", ann_);
        record.insert("REGARDING", "Review");
        return session_->Db().Insert(act::Entity::Activity, record);
    }
};

TEST_F(Act6Sources, RecurringActivityRowsAndTheirDates) {
    TBrindle& f = Form();
    // Index 1 reads activities, through the .aaa map.
    f.dbIndex = 1;
    // The end before the start: each occurrence's end follows its own start.
    Write(".aaa", {"Regarding -> Customer", "End Date -> Phone", "Start Date -> City"});
    // The start is 9:30 and the duration 90 minutes, so each occurrence ends at 11:00. The test
    // expects three occurrences, seven days apart.
    const QString weekly = Activity({{"STARTTIME", "2024-03-04T09:30:00"}, {"DURATION", "90"}, {"RECURTYPE", "2"},
                                     {"RECURFREQ", "1"}, {"RECURUNTIL", "2024-03-17"}});
    session_->SetSelectedRows(act::kActivitiesTab, {weekly});
    // The active tab is set to the product's own tab here and checked after each event, so reading
    // the activities must leave that tab in front.
    session_->SetActiveTab(gProductTitle);
    // Append with expansion: one row per occurrence, so 1 seeded row plus 3 gives 4.
    f.ACTUpdateEvent(ann_, true, true);
    QList<TRow> rows = Rows();
    ASSERT_EQ(rows.size(), 4);
    // Builds the text expected for a date and time in the current locale's format, from a day of
    // the month and a time.
    const auto shown = [](int day, int hour, int minute) {
        return DateTimeToStr(TDateTime(EncodeDate(2024, 3, day).Value + EncodeTime(hour, minute, 0, 0).Value));
    };
    EXPECT_EQ(rows[1]["City"], shown(4, 9, 30));
    EXPECT_EQ(rows[1]["Phone"], shown(4, 11, 0));
    EXPECT_EQ(rows[2]["City"], shown(11, 9, 30));
    EXPECT_EQ(rows[2]["Phone"], shown(11, 11, 0));
    EXPECT_EQ(rows[3]["City"], shown(18, 9, 30));
    EXPECT_EQ(rows[3]["Phone"], shown(18, 11, 0));
    EXPECT_EQ(session_->ActiveTab(), gProductTitle);

    // An update writes the row shown once, with the activity's own dates.
    f.bAutoUpdate = true;
    f.KADTable->First();
    // Update without append: the row shown, the first, is overwritten once with the activity's own
    // start and Regarding, and the row count stays at 4.
    f.ACTUpdateEvent(ann_, false, true);
    rows = Rows();
    ASSERT_EQ(rows.size(), 4);
    EXPECT_EQ(rows[0]["City"], shown(4, 9, 30));
    EXPECT_EQ(rows[0]["Customer"], "Review");

    // Without the expand flag one row.
    f.ACTUpdateEvent(ann_, true, false);
    EXPECT_EQ(Rows().size(), 5);
    EXPECT_EQ(session_->ActiveTab(), gProductTitle);

}

TEST_F(Act6Sources, OpportunitiesAndNotesOfTheContact) {
    TBrindle& f = Form();
    act::TActStore& db = session_->Db();
    db.Insert(act::Entity::Opportunity, {{"NAME", "First deal"}, {"CONTACTID", ann_}});
    const QString chosen = db.Insert(act::Entity::Opportunity, {{"NAME", "Chosen deal"}, {"CONTACTID", ann_}});
    db.Insert(act::Entity::NoteHistory, {{"NOTETYPE", "100"}, {"REGARDING", "Called\r\nback"}, {"CONTACTID", ann_}});
    // One map for opportunities (.aas) and one for notes (.anh), each carrying the contact's id
    // into ContactID.
    Write(".aas", {"Opportunity Name -> Customer", "Contact ID -> ContactID"});
    Write(".anh", {"Regarding -> Address", "Contact ID -> ContactID"});
    f.dbIndex = 2;
    // Only the selected opportunity is transferred, not the one inserted first.
    session_->SetSelectedRows(act::kSalesTab, {chosen});
    f.ACTUpdateEvent(ann_, true, false);
    EXPECT_EQ(session_->ActiveTab(), gProductTitle);
    f.dbIndex = 4;
    f.ACTUpdateEvent(ann_, true, false);
    const QList<TRow> rows = Rows();
    // The seeded row, one for the chosen opportunity and one for the note, in that order.
    ASSERT_EQ(rows.size(), 3);
    EXPECT_EQ(rows[1]["Customer"], "Chosen deal");
    EXPECT_EQ(rows[1]["ContactID"], ann_);
    EXPECT_EQ(rows[2]["Address"], "Called\r\nback");
    EXPECT_EQ(rows[2]["ContactID"], ann_);

    // A contact without opportunities gives no row.
    f.dbIndex = 2;
    // An OK is queued for the message that appears when the other contact has no opportunity.
    ui_.AnswerMessage(IDOK);
    f.ACTUpdateEvent(bob_, true, false);
    EXPECT_EQ(Rows().size(), 3);
}

TEST_F(Act6Sources, WriteBackLeavesTheRecordsIdsAlone) {
    TBrindle& f = Form();
    f.bAutoUpdate = true;
    const QString manager = Ann("RECORDMANAGER");
    // Unique ID and Record Manager map into row fields that are then changed. Only City may reach
    // ACT!, and the contact must still exist under its own id.
    Write(".aam", {"Unique ID -> ContactID", "Record Manager -> Code35", "City -> City"});
    f.KADTable->First();
    f.KADTable->Edit();
    f.KADTable->FieldByName("ContactID").SetAsString("ZZZZZZZZZZZZ");
    f.KADTable->FieldByName("Code35").SetAsString("YYYYYYYYYYYY");
    f.KADTable->FieldByName("City").SetAsString("Galway");
    f.KADTable->Post();
    Pump();
    EXPECT_EQ(Ann("CITY"), "Galway");
    EXPECT_EQ(Ann("RECORDMANAGER"), manager);
    EXPECT_TRUE(session_->Db().Exists(act::Entity::Contact, ann_));
    EXPECT_TRUE(Messages().isEmpty()) << Messages().join('|').toStdString();
}

TEST_F(Act6Sources, NoRecordToReadWritesNothingAndSaysSo) {
    TBrindle& f = Form();
    const struct {
        // Each case gives a label, a dbIndex, the map extension for that index and the record id
        // passed to ACTUpdateEvent.
        const char* Name;
        int Entity;
        const char* Extension;
        QString RecordId;
    } cases[] = {
        {"an activity with none selected", 1, ".aaa", ann_},
        {"a contact ACT! does not have", 0, ".aam", QStringLiteral("ZZZZZZZZZZZZ")},
        {"a company", 5, ".anc", ann_},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Name);
        // One map serves each case, with a Regarding line and a Contact line, since neither line
        // needs to apply for the case to fail.
        Write(c.Extension, {"Regarding -> Customer", "Contact -> Customer"});
        f.dbIndex = c.Entity;
        const int shown = static_cast<int>(Messages().size());
        f.ACTUpdateEvent(c.RecordId, true, false);
        EXPECT_EQ(Rows().size(), 1);
        // Exactly one new message per case, so a case that says nothing, or says it twice, fails.
        ASSERT_EQ(Messages().size(), shown + 1);
        EXPECT_TRUE(Messages().last().contains("nothing was written")) << Messages().last().toStdString();
        EXPECT_EQ(session_->ActiveTab(), gProductTitle);
        ExpectSettled();
    }
}

TEST_F(Act6Sources, IdsTranslatedIntoFieldsOfMoreThan35Characters) {
    TBrindle& f = Form();
    f.dbIndex = 1;
    f.bTranslateID = true;
    // The same contact id goes into a 35-character field and a 36-character field, so the
    // translation can be seen to touch only the wider one.
    Write(".aaa", {"Contact ID -> Code35", "Contact ID -> Code36", "Regarding -> Customer"});
    session_->SetSelectedRows(act::kActivitiesTab, {Activity({{"STARTTIME", "2024-03-04T09:30:00"}})});
    f.ACTUpdateEvent(ann_, true, false);
    QString code;
    ACTIDToAccessID(ann_, code);
    // The second append uses mode 1, whose output is compared with ACTIDToAccessID's 36-character
    // code.
    f.iTranslateMode = 1;
    f.ACTUpdateEvent(ann_, true, false);
    const QList<TRow> rows = Rows();
    ASSERT_EQ(rows.size(), 3);
    // The 35-character field keeps the raw id in both rows. Code36 gets the name under the first
    // mode and the code under mode 1.
    EXPECT_EQ(rows[1]["Code35"], ann_);
    EXPECT_EQ(rows[1]["Code36"], "Ann O'Brien");
    EXPECT_EQ(rows[2]["Code35"], ann_);
    EXPECT_EQ(code.size(), 36);
    EXPECT_EQ(rows[2]["Code36"], code);
}

TEST_F(Act6Sources, ContactIdsAndPhoneFormatting) {
    TBrindle& f = Form();
    f.bTranslateID = true;
    f.nPhoneFormat = 1;
    // The record manager is set to a user's contact id, so its translation shows another record's
    // name and not the contact's own.
    SetAnn({{"PHONE", "6175550100"}, {"RECORDMANAGER", session_->Db().User("Chris Huffman")->MyRecordId}});
    Write(".aam", {"Unique ID -> Code36", "Record Manager -> ContactID", "Phone -> Phone"});
    f.TransActionBtnClick();
    const QList<TRow> rows = Rows();
    ASSERT_EQ(rows.size(), 2);
    EXPECT_EQ(rows[1]["Code36"], "Ann O'Brien");       // its own id: the record's name
    EXPECT_EQ(rows[1]["ContactID"], "Chris Huffman");  // another contact's id: that one's name
    EXPECT_EQ(rows[1]["Phone"], "(617) 555-0100") << "read in the format chosen for the transfer";
    // The phone format chosen for the transfer is not left behind: ACT!'s setting is 0 again
    // afterwards.
    EXPECT_EQ(f.ACTDatabase.Get("PhoneFormatting").ToInt(), 0) << "put back after the transfer";
}

}  // namespace
