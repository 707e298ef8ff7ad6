// The data exchange from ACT! into the linked table, its run frame and the run that starts
// it, against a live ACT! of either generation and a real linked database.
#include "tests/control/host/HostFixture.h"

#include "acthost/store/ActStore.h"
#include "control/HelperU.h"
#include "exchange/MapLines.h"
#include "exchange/UpdateAccess.h"
#include "exchange/UpdateWizU.h"
#include "platform/files/Files.h"
#include "platform/inifiles/IniFiles.h"
#include "platform/jet/Dao.h"
#include "platform/widgets/Panel.h"
#include "tests/support/DaoChecks.h"

#include <QFile>
#include <QTimer>
#include <QToolBar>
#include <algorithm>
#include <tuple>

using namespace plat;
using namespace hosttest;

namespace {

using testsupport::TRow;

// Zip holds only five characters, so a nine-digit ZIP cannot be stored; UniqueID is a GUID column
// for UniqueIdsBecomeGuidsAndOthersLeaveTheField.
const char* const kOrders =
    "CREATE TABLE Orders (ID COUNTER PRIMARY KEY, Customer TEXT(64), City TEXT(64), Shipped DATETIME, Zip TEXT(5), "
    "Note MEMO, UniqueID GUID)";

// A control beside ACT! (contacts Chris, Ann and Bob in the lookup) on the linked table
// Orders, linked to ACT! by Contact -> Customer, holding two rows of Ann's (the name in two
// spellings) and one of Zed's.
class Exchange : public HostFixture {
protected:
    void Start(act::Generation generation, const QStringList& more = {}) {
        // The steps depend on one another: the table and its rows must exist before
        // RefreshDefinitions lets the control see it, and only then can it be linked, named, given
        // its map and opened.
        StartWithAnn(generation);
        TBrindle& f = Form();
        if (f.ACTTableName.isEmpty())
            f.ACTTableName = QStringLiteral("TBL_CONTACT");
        linked_ = ConnectNewLinked(QStringLiteral("Orders.mdb"));
        const dao::DatabasePtr db = f.KADDatabase->CoreDatabase();
        db->Execute(kOrders);
        // Ann's two rows differ only in letter case; both are matched to her contact, as
        // IndexFieldsOfExistingRowsAreKept shows when both Customers come back in ACT!'s spelling.
        db->Execute("INSERT INTO Orders (Customer, City, Shipped, Zip) VALUES ('ANN O''BRIEN', 'Old', #2020-01-02#, '111')");
        db->Execute("INSERT INTO Orders (Customer, City) VALUES ('Ann O''Brien', 'Old2')");
        db->Execute("INSERT INTO Orders (Customer, City) VALUES ('Zed', 'Keep')");
        // Extra statements such as indexes run after the three rows are inserted, so they apply to
        // rows that already exist.
        for (const QString& statement : more)
            db->Execute(statement);
        f.KADDatabase->RefreshDefinitions();
        f.AddLinkedDatabase(linked_, QStringLiteral("Orders"), QString());
        f.KADTable->SetTableName(QStringLiteral("Orders"));
        f.RebuildLink(TStringList(QStringList{"Contact -> Customer"}));
        f.KADTable->Open();
        // Every run starts from the same options: all records, rows appended, no single or
        // selected update, no import-only mode.
        f.bSingleUpdate = f.bSingleAccessUpdate = f.CurrentView = f.bSelectedUpdate = f.bImportOnly = false;
        f.bAllAccess = f.bAutoAppend = true;
        f.bAutoUpdate = true;  // no result box unless a test wants one
        // Cleared here so no setup step leaves anything in the log.
        gLogFile.clear();
        // A fresh lookup of every contact, which the exchange then walks.
        session_->LookupAll(act::ViewType::Contact);
    }

    // The unattended wizard of the next `runs` runs: it would count 30 seconds down; here
    // Finish ends it at once.
    void FinishWizards(int runs = 1) {
        // One queued answer per run; each clicks OK on the wizard and hands back its result as the
        // dialog's answer.
        for (int i = 0; i < runs; ++i)
            ui_.AnswerDialog(
                [](QDialog& dialog) {
                    static_cast<TUpdateWizDlg&>(dialog).OKBtnClick(true);
                    return dialog.result();
                },
                "Data Exchange Wizard");
    }

    bool Act6() const { return session_->Gen() == act::Generation::Act6; }
    void SetContact(const QString& id, const act::TRecord& values) {
        session_->Db().Update(act::Entity::Contact, id, values);
    }
    QString AddContact(const QString& name) {
        const QString id = session_->Db().Insert(act::Entity::Contact, {{"FULLNAME", name}});
        // The lookup is rebuilt so the exchange sees the new contact.
        session_->LookupAll(act::ViewType::Contact);
        return id;
    }
    QList<TRow> Rows() { return testsupport::TableRows(linked_, QStringLiteral("Orders")); }
    // "Customer|City" of every row, in table order.
    QStringList Shown() {
        QStringList shown;
        for (const TRow& row : Rows())
            shown << row["Customer"] + "|" + row["City"];
        return shown;
    }
    // Returns an empty string when no log was written.
    static QString Log() {
        QFile log(gDataFolder + "VantorLog.txt");
        return log.open(QIODevice::ReadOnly) ? QString::fromLatin1(log.readAll()) : QString();
    }
    // The four counter lines of the results, e.g. Counts(2, 3, 1, 0) gives "2\t record(s)
    // updated\r\n3\t NEW record(s) created\r\n1\t ACT record(s) skipped\r\n0\t record(s)
    // failed\r\n".
    static QString Counts(int updated, int created, int skipped, int failed) {
        return QStringLiteral("%1\t record(s) updated\r\n%2\t NEW record(s) created\r\n%3\t ACT record(s) skipped\r\n"
                              "%4\t record(s) failed\r\n")
            .arg(updated)
            .arg(created)
            .arg(skipped)
            .arg(failed);
    }
    void Run(const QStringList& map, int entity = 0) {
        TStringList lines(map);
        // The map lines go to UpdateAccessFromACT as a string list, together with the entity.
        Form().UpdateAccessFromACT(lines, entity);
    }
    // After any run the control is as before it.
    void ExpectSettled(bool autoAppend = true) {
        TBrindle& f = Form();
        // Checks that the run frame undid every change it made: busy flags cleared, append option
        // and table events restored, table browsing with controls enabled, status bar swapped back
        // for the toolbar, and no open transaction.
        EXPECT_FALSE(f.BatchBusy);
        EXPECT_FALSE(f.ExchangeBusy);
        EXPECT_EQ(f.bAutoAppend, autoAppend);
        EXPECT_TRUE(static_cast<bool>(f.KADTable->AfterPost));
        EXPECT_TRUE(static_cast<bool>(f.KADTable->AfterScroll));
        EXPECT_EQ(f.KADTable->State(), db::dsBrowse);
        EXPECT_FALSE(f.KADTable->ControlsDisabled());
        EXPECT_TRUE(f.StatusToolbar->isHidden());
        EXPECT_FALSE(f.ToolBar->isHidden());
        EXPECT_TRUE(f.KADDatabase->TransactionPositions().isEmpty()) << "no transaction left open";
        // Under ACT! 6 the phone formatting must be back at the value the test read before the
        // run.
        if (Act6()) {
            EXPECT_EQ(f.ACTDatabase.Get(QStringLiteral("PhoneFormatting")).ToInt(), phoneFormatting_);
        }
    }

    QString linked_;
    int phoneFormatting_ = 0;
};

class ExchangeGenerations : public Exchange, public ::testing::WithParamInterface<act::Generation> {};

// Append and ImportOnly set the options of a run; Rows are the "Customer|City" rows expected after
// the original three; the four counts are what the results list.
struct TMode {
    const char* Name;
    bool Append, ImportOnly;
    QStringList Rows;  // appended after the three rows there were
    int Updated, Created, Skipped, Failed;
};

// Ann's city holds quotes and a statement separator; Orders has to stay readable for the checks
// after the run.
const QString kHostile = QStringLiteral("x'); DROP TABLE Orders; --");
// Bob's city mixes separators, both quote marks and a field token, and must reach his appended row
// exactly as written.
const QString kQuoted = QStringLiteral("a;b\"c'<<Contact>>");

// Ann's record holds values the table cannot take (a date that is none, a ZIP too long for
// its field): her rows fail whole, are counted and named, and keep what they held.
const TMode kModes[] = {
    {"UpdateAndAppend", true, false, {"Chris Huffman|Cork", "Bob Smith|" + kQuoted}, 0, 2, 0, 2},
    {"UpdateOnly", false, false, {}, 0, 0, 2, 2},
    {"Import", true, true, {"Chris Huffman|Cork", "Bob Smith|" + kQuoted}, 0, 2, 0, 1},
};

class ExchangeModes : public Exchange, public ::testing::WithParamInterface<std::tuple<act::Generation, int>> {};

TEST_P(ExchangeModes, WriteEveryRowOfAKeyAndNothingElse) {
    // The mode picks the options and the expected results; the generation picks the ACT! that
    // runs.
    const TMode& m = kModes[std::get<1>(GetParam())];
    Start(std::get<0>(GetParam()));
    TBrindle& f = Form();
    // Read before the run so ExpectSettled can compare the value the run leaves.
    if (Act6())
        phoneFormatting_ = f.ACTDatabase.Get(QStringLiteral("PhoneFormatting")).ToInt();
    // "31/31/2020" is no date and "123456789" is too long for Zip, so every row keyed on Ann
    // fails.
    SetContact(ann_, {{"CITY", kHostile}, {"USER2", "31/31/2020"}, {"POSTALCODE", "123456789"}});
    SetContact(bob_, {{"CITY", kQuoted}});
    SetContact(session_->Db().Lookup(act::Entity::Contact, "FULLNAME", "=", "Chris Huffman").value(0), {{"CITY", "Cork"}});
    f.bAutoAppend = m.Append;
    f.bImportOnly = m.ImportOnly;
    // Row 0 starts with a date, so the check after the run can tell a kept value from a cleared
    // one.
    const QString shipped = Rows()[0]["Shipped"];
    ASSERT_NE(shipped, "<null>");
    Run({"Contact -> Customer", "City -> City", "User 2 -> Shipped", "ZIP -> Zip"});

    const QStringList before{"ANN O'BRIEN|Old", "Ann O'Brien|Old2", "Zed|Keep"};
    const QStringList shown = Shown();
    // The appended rows are compared as sorted lists, so their order does not count.
    QStringList appended = shown.mid(3);
    QStringList expected = m.Rows;
    std::sort(appended.begin(), appended.end());
    std::sort(expected.begin(), expected.end());
    EXPECT_EQ(shown.mid(0, 3), before);
    EXPECT_EQ(appended, expected);
    const TRow first = Rows()[0];
    EXPECT_EQ(first["Zip"], "111") << "a value the field cannot hold leaves it";
    EXPECT_EQ(first["Shipped"], shipped) << "no date: the field keeps its value";
    // After the heading and counts, the log lists the rows not written, beginning with Ann.
    EXPECT_TRUE(Log().contains("Sync Results: Update AccessFrom ACT Complete!\r\n\r\n" +
                               Counts(m.Updated, m.Created, m.Skipped, m.Failed) + "Not written:\r\nAnn O'Brien: "))
        << Log().toStdString();
    EXPECT_TRUE(ui_.MessageTexts().isEmpty()) << "automatic update on: no box";
    ExpectSettled(m.Append);
}

TEST_P(ExchangeGenerations, KeysAreMatchedWholeAndRecordsWithoutKeyValuesSkipped) {
    Start(GetParam());
    // A contact with no name has no key value and is counted as skipped.
    AddContact(QString());
    // A key value holding the separators of a key list stays one value.
    AddContact(QStringLiteral("Dee; \"Q\" 'R'"));
    Run({"Contact -> Customer", "City -> City"});
    QStringList customers;
    for (const TRow& row : Rows())
        customers << row["Customer"];
    // Three rows plus Chris, Bob and Dee.
    EXPECT_EQ(customers.size(), 6) << customers.join('|').toStdString();  // Chris, Bob and Dee appended
    EXPECT_TRUE(customers.contains("Dee; \"Q\" 'R'"));
    // First run: Ann's two rows updated, Chris, Bob and Dee created, the nameless contact skipped.
    EXPECT_TRUE(Log().contains(Counts(2, 3, 1, 0))) << Log().toStdString();
    Run({"Contact -> Customer", "City -> City"});
    EXPECT_EQ(Shown().size(), 6) << "a second run finds every key and appends nothing";
    // Second run: Ann's two rows and the three appended rows updated, nothing created, the
    // nameless contact skipped again.
    EXPECT_TRUE(Log().contains(Counts(5, 0, 1, 0))) << Log().toStdString();
}

TEST_P(ExchangeGenerations, TheResultBoxFollowsTheOptions) {
    const struct {
        bool AutoUpdate, DataExchangeChk, Box;
    } cases[] = {{false, true, true}, {true, true, false}, {false, false, false}};
    Start(GetParam());
    TBrindle& f = Form();
    for (const auto& c : cases) {
        f.bAutoUpdate = c.AutoUpdate;
        f.bDataExchangeChk = c.DataExchangeChk;
        const qsizetype shown = ui_.MessageTexts().size();
        // Append is off on each run so the table never grows; each run updates Ann's two rows and
        // skips Chris and Bob, as the box text says.
        f.bAutoAppend = false;
        Run({"Contact -> Customer"});
        const QStringList boxes = ui_.MessageTexts().mid(shown);
        ASSERT_EQ(boxes.size(), c.Box ? 1 : 0);
        if (c.Box) {
            EXPECT_EQ(boxes[0], "Update Complete!\r\n\r\n2\t record(s) updated\r\n0\t NEW record(s) created\r\n"
                                "2\t ACT record(s) skipped\r\n0\t record(s) failed");
        }
    }
}

TEST_F(Exchange, IndexFieldsOfExistingRowsAreKept) {
    // The indexes are created after the three rows, so they cover fields of rows already there.
    Start(act::Generation::Act2005, {"CREATE INDEX ByCity ON Orders (City)", "CREATE INDEX ByZipShipped ON Orders (Zip, Shipped)"});
    TBrindle& f = Form();
    const struct {
        const char* Field;
        bool Indexed;
    } fields[] = {{"City", true}, {"city", true}, {"Shipped", true}, {"Zip", true}, {"ID", true},
                  {"Customer", false}, {"Cit", false}, {"Note", false}};
    for (const auto& c : fields)
        EXPECT_EQ(IsIndexedField(*f.KADTable, c.Field), c.Indexed) << c.Field;
    SetContact(ann_, {{"CITY", "New"}});
    SetContact(bob_, {{"CITY", "Bobtown"}});
    // Ann's new city must not replace the indexed City of her rows, while Customer still takes
    // ACT!'s spelling.
    Run({"Contact -> Customer", "City -> City"});
    const QStringList shown = Shown();
    EXPECT_EQ(shown.mid(0, 3), QStringList({"Ann O'Brien|Old", "Ann O'Brien|Old2", "Zed|Keep"}));
    EXPECT_TRUE(shown.contains("Bob Smith|Bobtown")) << "an appended row gets its index fields";
}

TEST_F(Exchange, UniqueIdsBecomeGuidsAndOthersLeaveTheField) {
    Start(act::Generation::Act2005);
    Run({"Contact -> Customer", "UniqueID -> UniqueID"});
    const QList<TRow> rows = Rows();
    // Ann's rows get her contact ID as a GUID in braces, compared in lower case; Zed's row, with
    // no contact, stays null.
    EXPECT_EQ(rows[0]["UniqueID"].toLower(), "{" + ann_.toLower() + "}");
    EXPECT_EQ(rows[2]["UniqueID"], "<null>");
}

struct TWayOut {
    const char* Name;
    QStringList Map;
    bool Abort;
    bool ACTFails;  // the ACT! side fails from the first message pump on
    const char* Heading;
    // Appended rows left after the run, counted on top of whatever rows the table held before it.
    int Written;  // appended rows that stay
};

// End appends P1 to P5, Chris and Bob; a map line without an arrow stops the run before anything
// is written.
const TWayOut kWaysOut[] = {
    {"End", {"Contact -> Customer"}, false, false, "Complete", 7},
    {"Abort", {"Contact -> Customer"}, true, false, "Complete", 3},
    {"LineWithoutArrow", {"Contact -> Customer", "City and Town", "City -> City"}, false, false, "Stopped", 0},
    {"ACTFails", {"Contact -> Customer"}, false, true, "Stopped", 4},
};

class ExchangeWaysOut : public Exchange, public ::testing::WithParamInterface<std::tuple<act::Generation, int>> {};

TEST_P(ExchangeWaysOut, RestoreTheControlAndKeepWhatWasWritten) {
    const TWayOut& w = kWaysOut[std::get<1>(GetParam())];
    Start(std::get<0>(GetParam()));
    TBrindle& f = Form();
    if (Act6())
        phoneFormatting_ = f.ACTDatabase.Get(QStringLiteral("PhoneFormatting")).ToInt();
    for (const char* name : {"P1", "P2", "P3", "P4", "P5"})
        AddContact(QLatin1String(name));
    if (w.Abort) {
        // The Yes answers the confirmation, and the zero-delay timer clicks Abort at the first
        // message pump inside the run.
        ui_.AnswerMessage(mrYes);  // "Cancel current operation?"
        QTimer::singleShot(0, [&f] { f.AbortBtnClick(); });
    }
    if (w.ACTFails)
        QTimer::singleShot(0, [this] { session_->FailMember(Act6() ? "MoveNext" : "GetLookupRecordID"); });
    const qsizetype before = Shown().size();
    Run(w.Map);
    // Failures are cleared at once so the ACT! calls of ExpectSettled and the tear-down succeed.
    session_->ClearFailures();
    // The lookup walks by last name, so the five new contacts (they have none) come first;
    // messages are pumped at the fourth record: an abort keeps three, a failure of the fifth
    // keeps four.
    EXPECT_EQ(Shown().size() - before, w.Written) << Shown().join(' ').toStdString();
    EXPECT_TRUE(Log().contains(QStringLiteral("Sync Results: Update AccessFrom ACT %1!").arg(w.Heading)))
        << Log().toStdString();
    ExpectSettled();
}

TEST_F(Exchange, AFailingRowCountsAsFailedAndTheOthersStay) {
    // The unique index on City lets only one of two rows with the same city stay.
    Start(act::Generation::Act2005, {"CREATE UNIQUE INDEX OneCity ON Orders (City)"});
    TBrindle& f = Form();
    for (const char* name : {"P1", "P2"})
        SetContact(AddContact(QLatin1String(name)), {{"CITY", "Same"}});
    f.bAutoAppend = true;
    Run({"Contact -> Customer", "City -> City"});
    const QStringList shown = Shown();
    // Either P1's row or P2's row stays, never both; which one is not checked.
    EXPECT_EQ(std::count(shown.begin(), shown.end(), "P1|Same") + std::count(shown.begin(), shown.end(), "P2|Same"), 1);
    EXPECT_TRUE(Log().contains("\r\n1\t record(s) failed\r\n")) << Log().toStdString();
    ExpectSettled();
}

TEST_F(Exchange, TheUpdateButtonRunsTheMapOfTheTableOnceAndARequestMeanwhileRunsAfter) {
    Start(act::Generation::Act2005);
    TBrindle& f = Form();
    for (const char* name : {"P1", "P2", "P3", "P4", "P5"})
        AddContact(QLatin1String(name));
    QString folder;
    EnsureTrailingBackslash(f.SettingsPath, folder);
    const QString key = f.GetSettingsKey(*f.KADTable);
    ForceDirectories(folder);
    // The map the Update button runs is the one saved under the table's settings key with the .aam
    // extension.
    TStringList(QStringList{"Contact -> Customer", "City -> City"}).SaveToFile(folder + key + ".aam");
    f.bAutoUpdate = true;
    f.bAutoAppend = false;
    f.ACTMaster = true;
    PostMessage(f.Handle(), UM_DATAEXCHANGE, 1, 0);  // arrives while the run pumps
    // Two wizards: one for the button's run, one for the request that arrives meanwhile and runs
    // after it.
    FinishWizards(2);
    f.UpdateBtnClick();
    EXPECT_TRUE(f.bAutoUpdate) << "restored after the run";
    // Lets the request that came in during the run execute before the log is read.
    Pump();
    const QString log = Log();
    EXPECT_EQ(log.count("Dialog Closed: "), 2) << log.toStdString();
    EXPECT_EQ(log.count("Sync Event End: "), 2);
    EXPECT_EQ(log.count("Sync Results: Update AccessFrom ACT Complete!"), 2);
    EXPECT_FALSE(f.ExchangeBusy);
    // -1 once nothing is waiting to run.
    EXPECT_EQ(f.ExchangeRequeued, -1);
}

TEST_F(Exchange, AProfileRunsItsOwnEntityAndSavesItsMapsUnderTheirOwnNames) {
    Start(act::Generation::Act2005);
    TBrindle& f = Form();
    QString folder;
    EnsureTrailingBackslash(f.SettingsPath, folder);
    ForceDirectories(folder);
    const QString settings = f.SettingsINI;
    const QString key = f.GetSettingsKey(*f.KADTable);
    {
        // A profile Acts.ini in the settings folder selects entity 1 and the table Orders.
        TIniFile profile(folder + "Acts.ini");
        profile.WriteInteger("Setup", "dbIndex", 1);
        profile.WriteString("Setup", "sProfileTableName", "Orders");
    }
    TStringList(QStringList{"Regarding -> City"}).SaveToFile(folder + key + ".aaa");
    TIniFile(settings).WriteString("MRU_Profiles", "prf0", "Other");
    TStringList().SaveToFile(folder + "Other.ini");

    const struct {
        QString Scheduled;
        int Entity;
        const char* Map;
    } runs[] = {
        {"Acts", 1, ".aaa"},
        {"../../Acts", 0, ".aam"},  // a name that is no profile name is not loaded
    };
    for (const auto& r : runs) {
        SCOPED_TRACE(r.Scheduled.toStdString());
        // The contacts map is deleted before each run so its existence afterwards shows whether
        // this run wrote it.
        DeleteFile(folder + key + ".aam");
        f.dbIndex = 0;
        f.ScheduledProfile = r.Scheduled;
        FinishWizards();
        f.doSync(true);
        EXPECT_EQ(f.SettingsINI, settings) << "the settings INI is back";
        EXPECT_EQ(f.dbIndex, r.Entity);
        EXPECT_TRUE(FileExists(folder + key + r.Map));
        // A run of entity 1 does not write the .aam map.
        EXPECT_EQ(FileExists(folder + key + ".aam"), r.Entity == 0) << "the contacts map is left alone";
    }
    // The first run saved the profile and put it first in the list of profiles used last.
    const TIniFile profile(folder + "Acts.ini");
    // The profile's section for the table points at its own map files named after it, not after
    // the settings key.
    EXPECT_EQ(profile.ReadString(key, "Map", ""), folder + "Acts.aaa");
    EXPECT_EQ(profile.ReadString(key, "MapAN", ""), folder + "Acts.aan");
    EXPECT_TRUE(FileExists(folder + "Acts.aaa"));
    // No profile file appears in the folder above the settings folder.
    EXPECT_FALSE(FileExists(ExtractFilePath(ExcludeTrailingPathDelimiter(folder)) + "Acts.ini"));
    // The second run, loading nothing, kept the wizard's proposal: the run's default name.
    const QString proposal = DefaultProfileName(f.ACTDbFile, f.KADDatabase->Database(), "Orders");
    // The list of profiles used last now reads newest first: the proposal, then Acts, then Other.
    EXPECT_EQ(TIniFile(settings).ReadSectionValues("MRU_Profiles"),
              QStringList({"prf0=" + proposal, "prf1=Acts", "prf2=Other"}));
}

TEST_F(Exchange, SupplementalImportsKeepTheirOwnMaps) {
    Start(act::Generation::Act2005);
    TBrindle& f = Form();
    QString folder;
    EnsureTrailingBackslash(f.SettingsPath, folder);
    ForceDirectories(folder);
    const QString key = f.GetSettingsKey(*f.KADTable);
    const struct {
        const char* Import;
        bool Notes, Activities, Opportunities;
        const char* Map;
    } imports[] = {
        {"notes", true, false, false, ".anh"},
        {"activities", false, true, false, ".aaa"},
        {"opportunities", false, false, true, ".aao"},
    };
    // Each kind of supplemental import saves its map under its own extension and leaves the
    // contacts map unwritten.
    for (const auto& i : imports) {
        SCOPED_TRACE(i.Import);
        DeleteFile(folder + key + i.Map);
        f.dbIndex = 0;
        f.bImportSup = true;
        f.bImportNotes = i.Notes;
        f.bImportActivities = i.Activities;
        f.bImportOpportunities = i.Opportunities;
        f.ACTMaster = false;
        f.bWarnBackup = false;
        // Each run starts from these settings, not from the profile the run before kept under
        // the wizard's proposed name.
        DeleteFile(folder + DefaultProfileName(f.ACTDbFile, f.KADDatabase->Database(), "Orders") + ".ini");
        FinishWizards();
        f.doSync(true);
        EXPECT_TRUE(FileExists(folder + key + i.Map));
        EXPECT_FALSE(FileExists(folder + key + ".aam")) << "the contacts map is not overwritten";
    }
}

TEST_F(Exchange, MissingACTFieldsAreListedAndCreatedOnlyAfterYes) {
    Start(act::Generation::Act2005);
    TBrindle& f = Form();
    // The line without arrow ends the map: "Other" is never looked up, "Nofield" still asked about.
    const TStringList map(QStringList{"UniqueID -> A", "Nofield -> B", "City -> C", "no arrow", "Other -> D"});
    const QString listed = gDataFolder + "Vantor_NF.ini";
    const struct {
        int Answer;
        bool Result;
        QStringList Section;
    } answers[] = {{mrNo, false, {}}, {mrYes, true, {"Nofield"}}};
    // No leaves the field uncreated and the check false with nothing listed; Yes creates it,
    // returns true and lists Nofield under TBL_CONTACT in Vantor_NF.ini.
    for (const auto& a : answers) {
        ui_.AnswerDialog([&](QDialog&) { return a.Answer; }, "New ACT! Fields");
        EXPECT_EQ(f.CheckMissingACTFields(map, 0), a.Result);
        EXPECT_EQ(TIniFile(listed).ReadSection("TBL_CONTACT"), a.Section);
    }
    EXPECT_FALSE(VarToStr(f.ACTNet.Invoke(37, DISPATCH_METHOD, {Variant("TBL_CONTACT"), Variant("Nofield")})).isEmpty());
    EXPECT_FALSE(f.CheckMissingACTFields(map, 0)) << "nothing missing any more: no dialog";
}

const auto kGenerations = ::testing::Values(act::Generation::Act6, act::Generation::Act2005);
// Test names start with the generation, e.g. Act6UpdateOnly or Act2005Abort.
std::string GenerationName(act::Generation g) { return g == act::Generation::Act6 ? "Act6" : "Act2005"; }

// Each generation runs with each of the three entries of kModes.
INSTANTIATE_TEST_SUITE_P(Exchange, ExchangeModes, ::testing::Combine(kGenerations, ::testing::Range(0, 3)), [](const auto& info) {
    return GenerationName(std::get<0>(info.param)) + kModes[std::get<1>(info.param)].Name;
});
// Each generation runs with each of the four entries of kWaysOut.
INSTANTIATE_TEST_SUITE_P(Exchange, ExchangeWaysOut, ::testing::Combine(kGenerations, ::testing::Range(0, 4)), [](const auto& info) {
    return GenerationName(std::get<0>(info.param)) + kWaysOut[std::get<1>(info.param)].Name;
});
INSTANTIATE_TEST_SUITE_P(Generations, ExchangeGenerations,
                         ::testing::Values(act::Generation::Act6, act::Generation::Act2005),
                         [](const auto& info) { return info.param == act::Generation::Act6 ? "Act6" : "Act2005"; });

}  // namespace
