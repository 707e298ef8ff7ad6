// What a transfer, a write-back or an exchange says it did is what the two databases hold
// afterwards: a value saved once lands once, in the record the user sees; a record counted as
// failed is untouched; a value that could not be written is named. The host program runs a
// script over its demo in either ACT! generation; both databases are read afterwards.
#include "tests/acthost/host/ScriptFixture.h"
#include "acthost/store/Catalogue.h"

#include "platform/datetime/DateText.h"
#include "platform/datetime/DateTime.h"

#include <QFile>
#include <QScopeGuard>
#include <sqlite3.h>

namespace {

using namespace hostscript;

class WrittenOnceScript : public ScriptFixture {
protected:
    QMap<QString, TRow> ByOrderNumber() const {
        QMap<QString, TRow> rows;
        for (const TRow& row : Orders())
            rows.insert(row["Order Number"], row);
        return rows;
    }
    QString Contact(const QString& email, const QString& column) const {
        const auto db = act::TActStore::Open(act::DefaultDemoPath(GetParam()));
        const QStringList ids = db->Lookup(act::Entity::Contact, "EMAIL", "=", email);
        return ids.isEmpty() ? QStringLiteral("<none>") : db->Value(act::Entity::Contact, ids[0], column);
    }
    QString Log() const { return ControlLog(home_); }
};

// A row saved in the grid goes into the ACT! record in view once: ACT!'s word that the record
// was saved is the control's own save, and never reaches the row the user moved to. A value
// ACT! refuses is named and leaves ACT! as it was.
TEST_P(WrittenOnceScript, ASavedRowChangesThatRowAndTheRecordInViewOnly) {
    SetSetup("bAutoUpdate", "1");
    struct Case {
        const char* map;
        const char* column;      // the grid's column typed into
        const char* typed;       // keys, one a character
        const char* actColumn;   // the ACT! field of the map
        bool refused;            // ACT!'s field is too short for the value
    };
    const Case cases[] = {
        {"Title -> Status", "Status", "held", "JOBTITLE", false},
        {"City -> Company", "Company", "abcdefghijklmnopqrstuvwxyzabcdefghijklmnopqrstuvwxyz", "CITY", true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.map);
        WriteSettingsFile(".aam", {c.map});
        EXPECT_RUNS("dump Grid1 before.txt\n");
        const QList<TRow> shown = Dumped(home_.file("before.txt"));
        ASSERT_GE(shown.size(), 2) << "the first contact has two orders";
        const QMap<QString, TRow> before = ByOrderNumber();
        const QString actBefore = Chris(c.actColumn);
        QString keys;
        for (const char* k = c.typed; *k; ++k)
            keys += QStringLiteral("key %1\n").arg(QLatin1Char(*k));
        const QString answer = c.refused ? "answer message OK\n" : "";
        EXPECT_RUNS(answer + "grid Grid1 dblclick 1 " + c.column + "\n" + keys +
                    "key Return\ngrid Grid1 cell 2 " + c.column + "\nwait 500\ngrid Grid1 cell 1 " + c.column + "\nwait 300\n");
        const QMap<QString, TRow> after = ByOrderNumber();
        const QString first = shown[0]["Order Number"];
        ASSERT_TRUE(after.contains(first));
        EXPECT_EQ(after[first][c.column], QString::fromLatin1(c.typed));
        for (auto it = before.begin(); it != before.end(); ++it)
            if (it.key() != first)
                EXPECT_EQ(after[it.key()], it.value()) << "row " << it.key().toStdString() << " is untouched";
        EXPECT_EQ(Chris(c.actColumn), c.refused ? actBefore : QString::fromLatin1(c.typed));
        if (c.refused)
            EXPECT_TRUE(UiLog().contains(QStringLiteral("City:"))) << UiLog().toStdString();
        else
            EXPECT_FALSE(UiLog().contains("message")) << UiLog().toStdString();
    }
}

// Under ACT! 2005+ a row saved in the company view goes into the company in view, through the
// company view's map, and never into the contact shown last.
TEST_P(WrittenOnceScript, ARowSavedInTheCompanyViewGoesIntoThatCompany) {
    if (Act6())
        GTEST_SKIP() << "ACT! 6 keeps no companies";
    SetSetup("bAutoUpdate", "1");
    QFile map(settings_ + "OrdersTBL_COMPANY.anc");
    ASSERT_TRUE(map.open(QIODevice::WriteOnly));
    map.write("City -> Status\r\n");
    map.close();
    ASSERT_TRUE(QFile::copy(settings_ + "OrdersTBL_COMPANY.anc", settings_ + "OrdersTBL_COMPANY.aam"));
    const QString chrisCity = Chris("CITY");
    EXPECT_RUNS("view companies\ntab Vantor\nwait 300\ndump Grid1 shown.txt\ngrid Grid1 dblclick 1 Status\nkey x\nkey y\nkey z\n"
                "key Return\ngrid Grid1 cell 2 Status\nwait 500\n");
    const QList<TRow> shown = Dumped(home_.file("shown.txt"));
    ASSERT_FALSE(shown.isEmpty());
    const auto db = act::TActStore::Open(act::DefaultDemoPath(GetParam()));
    const QStringList companies = db->Lookup(act::Entity::Company, "NAME", "=", shown[0]["Company"]);
    ASSERT_EQ(companies.size(), 1);
    EXPECT_EQ(db->Value(act::Entity::Company, companies[0], "CITY"), "xyz");
    EXPECT_EQ(Chris("CITY"), chrisCity);
    EXPECT_TRUE(db->Lookup(act::Entity::Contact, "CITY", "=", "xyz").isEmpty());
}

// A value saved in ACT! that the row cannot take is reported, and ACT! keeps it: the row's old
// value is never written back over it.
TEST_P(WrittenOnceScript, AValueTheRowRefusesStaysInACT) {
    SetSetup("bAutoUpdate", "1");
    WriteSettingsFile(".aam", {"Title -> Status", "Company -> Company"});
    const QMap<QString, TRow> before = ByOrderNumber();
    const QString title = QStringLiteral("A title longer than twenty");
    EXPECT_RUNS("answer message OK\nset Title=" + title + "\nset Company=Zeta Ltd\nsave\nwait 500\n");
    EXPECT_EQ(Chris("JOBTITLE"), title);
    EXPECT_EQ(Chris("COMPANYNAME"), "Zeta Ltd");
    EXPECT_TRUE(UiLog().contains("Status")) << UiLog().toStdString();
    // The row shown took the company alone; no other row changed.
    int changed = 0;
    for (const TRow& row : Orders()) {
        const TRow& was = before[row["Order Number"]];
        EXPECT_EQ(row["Status"], was["Status"]);
        if (row != was) {
            ++changed;
            EXPECT_EQ(row["Company"], "Zeta Ltd");
        }
    }
    EXPECT_EQ(changed, 1);
}

// An exchange from ACT! into the table whose value does not fit a column: the record fails, is
// named in the report, and its rows keep what they held.
TEST_P(WrittenOnceScript, AnExchangeValueTooLongForItsColumnFailsTheRecordAndIsNamed) {
    for (const auto& [key, value] : {std::pair{"ACTMaster", "1"}, {"bSingleUpdate", "0"}, {"bSingleAccessUpdate", "0"},
                                     {"bAllAccess", "1"}, {"bAutoAppend", "0"}, {"bImportOnly", "0"},
                                     {"bAutoUpdate", "0"}, {"bDataExchangeChk", "1"}})
        SetSetup(key, value);
    WriteSettingsFile(".aam", {"E-mail -> Email", "Company -> Company", "Title -> Status"});
    const QMap<QString, TRow> before = ByOrderNumber();
    EXPECT_RUNS("set Title=A title longer than twenty\nset Company=Longer Title Ltd\nsave\nanswer message OK\nclick UpdateBtn\nwait 300\n"
                "expect window Data Exchange Confirmation\nclock advance 31\nwait idle\n");
    int chris = 0;
    for (const TRow& row : Orders()) {
        if (row["Email"] != kChrisEmail)
            continue;
        ++chris;
        EXPECT_EQ(row, before[row["Order Number"]]) << "the failed record's rows are untouched";
    }
    EXPECT_GT(chris, 0);
    const QString log = Log();
    EXPECT_FALSE(log.contains("\r\n0\t record(s) failed\r\n")) << log.toStdString();
    EXPECT_TRUE(log.contains("Not written:\r\n" + kChrisEmail + ": Status: ")) << log.toStdString();
    EXPECT_TRUE(UiLog().contains("Not written:")) << UiLog().toStdString();
}

// A table another program holds locked: the run waits as the engine waits, then stops and says
// why; no row is counted as done or failed one by one.
TEST_P(WrittenOnceScript, ALockedTableStopsTheRunWithTheReason) {
    for (const auto& [key, value] : {std::pair{"ACTMaster", "1"}, {"bSingleUpdate", "0"}, {"bSingleAccessUpdate", "0"},
                                     {"bAllAccess", "1"}, {"bAutoAppend", "1"}, {"bImportOnly", "0"},
                                     {"bAutoUpdate", "0"}, {"bDataExchangeChk", "0"}})
        SetSetup(key, value);
    WriteSettingsFile(".aam", {"E-mail -> Email", "Title -> Status"});
    const QList<TRow> before = Orders();
    sqlite3* other = nullptr;
    ASSERT_EQ(sqlite3_open(Linked().toUtf8().constData(), &other), SQLITE_OK);
    {
        const auto close = qScopeGuard([&] { sqlite3_close(other); });
        ASSERT_EQ(sqlite3_exec(other, "BEGIN EXCLUSIVE", nullptr, nullptr, nullptr), SQLITE_OK);
        EXPECT_RUNS("set Title=Locked\nsave\ncaption Job:TRIGGER\nwait 300\nexpect window Data Exchange Confirmation\n"
                    "clock advance 31\nwait idle\n");
        sqlite3_exec(other, "ROLLBACK", nullptr, nullptr, nullptr);
    }
    EXPECT_EQ(Orders(), before);
    const QString log = Log();
    EXPECT_TRUE(log.contains("Sync Results: Update AccessFrom ACT Stopped!\r\n\r\n\"Orders\" is locked by another program: "))
        << log.toStdString();
    EXPECT_TRUE(log.contains("\r\n0\t record(s) updated\r\n0\t NEW record(s) created\r\n")) << log.toStdString();
}

// The table into ACT!: a record one of whose values ACT! refuses keeps every field as it was;
// the others take the whole map; the report names the record.
TEST_P(WrittenOnceScript, AnImportedRecordIsWrittenWholeOrNotAtAll) {
    const QString other = QStringLiteral("%1").arg(Orders().last()["Email"]);
    ASSERT_NE(other, kChrisEmail);
    Execute({"UPDATE Orders SET Status = 'Imported'",
             QStringLiteral("UPDATE Orders SET Company = '42' WHERE Email <> '%1'").arg(kChrisEmail),
             QStringLiteral("UPDATE Orders SET Company = 'not a number' WHERE Email = '%1'").arg(kChrisEmail)});
    for (const auto& [key, value] : {std::pair{"ACTMaster", "0"}, {"bWarnBackup", "0"}, {"bAutoAppend", "0"},
                                     {"bAllAccess", "1"}, {"bSelectedUpdate", "0"}, {"bSingleAccessUpdate", "0"},
                                     {"bImportOnly", "0"}, {"bAutoUpdate", "1"}})
        SetSetup(key, value);
    WriteSettingsFile(".aal", {"E-mail -> Email"});
    WriteSettingsFile(".aam", {"Title <- Status", "User 6 <- Company", "Fax <- Order Number"});
    const QString title = Chris("JOBTITLE"), fax = Chris("FAX"), user6 = Chris("USER6");
    EXPECT_RUNS("caption :TRIGGER\nwait 300\nexpect window Data Exchange Confirmation\nclock advance 31\nwait idle\n");
    EXPECT_EQ(Contact(other, "JOBTITLE"), "Imported");
    EXPECT_EQ(Contact(other, "USER6"), "42");
    EXPECT_EQ(Chris("JOBTITLE"), title);
    EXPECT_EQ(Chris("USER6"), user6);
    EXPECT_EQ(Chris("FAX"), fax);
    const QString log = Log();
    int chrisRows = 0;
    for (const TRow& row : Orders())
        chrisRows += row["Email"] == kChrisEmail;
    EXPECT_TRUE(log.contains(QStringLiteral("\r\n%1\t ACT records failed\r\nNot written:\r\n").arg(chrisRows) + kChrisEmail +
                             ": 'not a number' is not a valid number for the field User 6\r\n"))
        << log.toStdString();
}

// An import that adds contacts under ACT! 6 with automatic update on: ACT!'s word of each
// contact added by the run adds no row; the new contact is in ACT! once.
TEST_P(WrittenOnceScript, AnImportAddsEachNewContactOnceAndNoRow) {
    Execute({"INSERT INTO Orders (Email, Company, Status) VALUES "
             "('new.person@example.org', 'New Co', 'Open')"});
    const int rows = Orders().size();
    for (const auto& [key, value] : {std::pair{"ACTMaster", "0"}, {"bWarnBackup", "0"}, {"bAutoAppend", "1"},
                                     {"bAllAccess", "1"}, {"bSelectedUpdate", "0"}, {"bSingleAccessUpdate", "0"},
                                     {"bImportOnly", "0"}, {"bAutoUpdate", "1"}, {"bAlwaysBlank", "1"}})
        SetSetup(key, value);
    WriteSettingsFile(".aal", {"E-mail -> Email"});
    WriteSettingsFile(".aam", {"Company <- Company"});
    const int contacts = Count(act::Entity::Contact);
    EXPECT_RUNS("caption :TRIGGER\nwait 300\nexpect window Data Exchange Confirmation\nclock advance 31\nwait idle\nwait 1000\n");
    EXPECT_EQ(Count(act::Entity::Contact), contacts + 1);
    EXPECT_EQ(Contact("new.person@example.org", "COMPANYNAME"), "New Co");
    EXPECT_EQ(Orders().size(), rows) << "no row added by the run's own contacts";
}

// Rows imported as ACT! 6 activities through the wizard: each row becomes an activity of its
// contact, dated, and the report counts what was made.
TEST_P(WrittenOnceScript, RowsBecomeDatedACT6Activities) {
    if (!Act6())
        GTEST_SKIP() << "ACT! 2005+ schedules activities through its plug-in";
    for (const auto& [key, value] : {std::pair{"ACTMaster", "0"}, {"bWarnBackup", "0"}, {"bAutoAppend", "0"},
                                     {"bAllAccess", "1"}, {"bSelectedUpdate", "0"}, {"bSingleAccessUpdate", "0"},
                                     {"bImportOnly", "0"}, {"bAutoUpdate", "0"}, {"bDataExchangeChk", "1"}})
        SetSetup(key, value);
    WriteSettingsFile(".aal", {"E-mail -> Email"});
    const int activities = Count(act::Entity::Activity);
    EXPECT_RUNS("click SyncDBBtn\nexpect window Data Exchange Wizard\nchoose ACTTables Activities\nclick RightBtn\nclick OKBtn\n"
                "choose ListBox1 Regarding\nchoose ListBox2 Status\nclick AddBtn\nclick OKBtn\nclick OKBtn\n"
                "expect window Data Exchange Confirmation\nanswer message OK\nclick OKBtn\nwait idle\n");
    const int rows = Orders().size();
    EXPECT_EQ(Count(act::Entity::Activity), activities + rows);
    const auto db = act::TActStore::Open(act::DefaultDemoPath(GetParam()));
    const QStringList chris = db->Lookup(act::Entity::Contact, "FULLNAME", "=", kChris);
    ASSERT_FALSE(chris.isEmpty());
    const QStringList made = db->Lookup(act::Entity::Activity, "CONTACTID", "=", chris[0]);
    QStringList regarding;
    for (const QString& id : made) {
        if (db->Value(act::Entity::Activity, id, "REGARDING").isEmpty())
            continue;
        regarding << db->Value(act::Entity::Activity, id, "REGARDING");
        EXPECT_FALSE(db->Value(act::Entity::Activity, id, "STARTTIME").isEmpty());
    }
    QStringList statuses;
    for (const TRow& row : Orders())
        if (row["Email"] == kChrisEmail)
            statuses << row["Status"];
    for (const QString& status : statuses)
        EXPECT_TRUE(regarding.contains(status)) << status.toStdString();
    EXPECT_TRUE(UiLog().contains(QStringLiteral("%1  ACT records updated").arg(rows))) << UiLog().toStdString();
    EXPECT_TRUE(UiLog().contains("0  ACT records failed")) << UiLog().toStdString();
}

// A first unattended supplemental import (no profile kept yet) goes the way its map points:
// the rows become notes or dated activities of their contacts, and the table gains no row.
// An activity keeps the date and the time of day of its row, which ACT! shows as the
// activity's "Date" and "Time", the names the wizard offers for an activity map.
TEST_P(WrittenOnceScript, AFirstUnattendedSupplementalImportGoesTheWayItsMapPoints) {
    if (Act6())
        GTEST_SKIP() << "the supplemental import is one of ACT! 2005+";
    struct Case {
        const char* kind;
        const char* extension;
        act::Entity entity;
    };
    for (const Case& c : {Case{"bImportNotes", ".anh", act::Entity::NoteHistory},
                          Case{"bImportActivities", ".aaa", act::Entity::Activity}}) {
        SCOPED_TRACE(c.kind);
        for (const auto& [key, value] : {std::pair{"ACTMaster", "1"}, {"bImportSup", "1"}, {"bImportNotes", "0"},
                                         {"bImportActivities", "0"}, {"bWarnBackup", "0"}, {"bAutoAppend", "0"},
                                         {"bAllAccess", "1"}, {"bSelectedUpdate", "0"}, {"bSingleAccessUpdate", "0"},
                                         {"bImportOnly", "0"}, {"bAutoUpdate", "1"}})
            SetSetup(key, value);
        SetSetup(c.kind, "1");
        WriteSettingsFile(".aal", {"E-mail -> Email"});
        WriteSettingsFile(c.extension, {"Date <- Order Date", "Regarding <- Status"});
        if (c.entity == act::Entity::Activity)
            Execute({QStringLiteral("UPDATE Orders SET [Order Date] = #2026-03-15 14:30:00# WHERE Email = '%1'").arg(kChrisEmail)});
        const int made = Count(c.entity), rows = Orders().size();
        EXPECT_RUNS("caption :TRIGGER\nwait 300\nexpect window Data Exchange Confirmation\nclock advance 31\nwait idle\n");
        EXPECT_EQ(Orders().size(), rows) << "nothing comes into the table";
        EXPECT_EQ(Count(c.entity), made + rows) << "one for every row";
        if (c.entity != act::Entity::Activity)
            continue;
        // Chris's activities carry the dates of his orders.
        const auto db = act::TActStore::Open(act::DefaultDemoPath(GetParam()));
        const QString chris = db->Lookup(act::Entity::Contact, "FULLNAME", "=", kChris).value(0);
        for (const char* label : {"Date", "Time"})
            EXPECT_TRUE(db->FieldByLabel(act::Entity::Activity, label)) << label;
        const std::optional<act::TFieldDef> time = db->FieldByLabel(act::Entity::Activity, "Time");
        QStringList starts;
        int atTime = 0;
        for (const QString& id : db->Lookup(act::Entity::Activity, "CONTACTID", "=", chris)) {
            const QString start = db->Value(act::Entity::Activity, id, "STARTTIME");
            starts << start.left(10);
            if (start == QLatin1String("2026-03-15T14:30:00") && time) {
                ++atTime;
                EXPECT_EQ(act::ShownValue(*time, db->Value(act::Entity::Activity, id, time->Column)),
                          plat::TimeToStr(plat::EncodeTime(14, 30, 0, 0)));
            }
        }
        int chrisRows = 0;
        for (const TRow& row : Orders())
            chrisRows += row["Email"] == kChrisEmail;
        EXPECT_EQ(atTime, chrisRows) << "each of Chris's activities starts at its order's date and time";
        for (const TRow& row : Orders())
            if (row["Email"] == kChrisEmail) {
                int year = 0, month = 0, day = 0;
                plat::DecodeDate(plat::StrToDateTime(row["Order Date"]), year, month, day);
                const QDate date(year, month, day);
                EXPECT_TRUE(starts.contains(date.toString(Qt::ISODate))) << row["Order Date"].toStdString() << " in "
                                                                         << starts.join(' ').toStdString();
            }
    }
}

INSTANTIATE_TEST_SUITE_P(Generations, WrittenOnceScript,
                         ::testing::Values(act::Generation::Act6, act::Generation::Act2005), GenerationName);

}  // namespace
