// New tables from ACT! data against a live ACT! of either generation: what the job copies for
// each entity and scope, the table as one unit (a failure or an Abort rolls it back), the new
// table linked afterwards; deleting a table with the files it shares with no other; adding and
// deleting fields all together or not at all.
#include "tests/control/host/HostFixture.h"

#include "acthost/store/ActStore.h"
#include "acthost/store/Pictures.h"
#include "control/HelperU.h"
#include "datasources/FSelU.h"
#include "datasources/NewTableDlg.h"
#include "datasources/NewTableJob.h"
#include "datasources/TableFieldsDlg.h"
#include "platform/datetime/DateTime.h"
#include "platform/db/OleFile.h"
#include "platform/files/Files.h"
#include "platform/jet/Dao.h"
#include "platform/widgets/ListBox.h"
#include "tests/support/DaoChecks.h"

#include <QComboBox>
#include <QDir>
#include <QLineEdit>
#include <QListWidget>
#include <QProgressBar>
#include <QPushButton>
#include <QSpinBox>
#include <QTimer>
#include <sqlite3.h>

using namespace plat;
using namespace hosttest;
using testsupport::TableRows;
using testsupport::TableNames;
using testsupport::TRow;

namespace {

// Values come back in row order, so callers sort them whenever order is not what is checked.
QStringList ColumnOf(const QList<TRow>& rows, const QString& column) {
    QStringList values;
    for (const TRow& row : rows)
        values << row.value(column);
    return values;
}

// Parameterized by ACT! generation; NewTable2005 below reuses the same setup for Act2005 alone.
class NewTable : public HostFixture, public ::testing::WithParamInterface<act::Generation> {
protected:
    // Ann O'Brien in view, the linked database "Linked.mdb" open on its table Orders.
    void Start(act::Generation generation) {
        StartWithAnn(generation);
        TBrindle& f = Form();
        // Ann gets one value of each kind (text, whole number, decimal, date, flag) and a company
        // name with an apostrophe, an ampersand and a non-ASCII letter, so the copy test can check
        // each column kind and quoting.
        session_->Db().Update(act::Entity::Contact, ann_,
                              {{"EMAIL", "ann@example.com"}, {"USER6", "42"}, {"USER7", "3.5"}, {"USER8", "2024-03-15"}, {"USER9", "1"},
                               {"COMPANYNAME", "O'Brien & Zo\u00eb Ltd"}});
        zoe_ = session_->Db().Insert(act::Entity::Contact, {{"FULLNAME", "Zo\u00eb Bront\u00eb"}, {"LASTNAME", "Bront\u00eb"}});
        linked_ = ConnectNewLinked(QStringLiteral("Linked.mdb"));
        // Orders is created through the core database and the definitions are refreshed before
        // linking, so the link and SetTableName see the new table.
        f.KADDatabase->CoreDatabase()->Execute("CREATE TABLE Orders (ID COUNTER PRIMARY KEY, Contact TEXT(64))");
        f.KADDatabase->CoreDatabase()->Execute("INSERT INTO Orders (Contact) VALUES ('Ann O''Brien')");
        f.KADDatabase->RefreshDefinitions();
        f.AddLinkedDatabase(linked_, QStringLiteral("Orders"), QString());
        f.KADTable->SetTableName(QStringLiteral("Orders"));
        f.KADTable->Open();
        // Only the path is set here; the jobs create this database themselves, and the abort test
        // checks that it disappears again.
        fresh_ = home_.file("linked/Fresh.mdb");
    }
    bool Act6() const { return session_->Gen() == act::Generation::Act6; }

    // The job reads its columns from the file FieldSelectionFile names for this form and entity,
    // so Select must run before RunJob; the folder is created first.
    void Select(int entity, const QStringList& fields) {
        const QString file = FieldSelectionFile(Form(), entity);
        ForceDirectories(ExtractFilePath(file));
        TStringList(fields).SaveToFile(file);
    }

    // Runs the job for the tables into the database, as the progress dialog starts it; `during`
    // runs at every message pump of the job.
    void RunJob(const QString& database, const QList<std::pair<int, QString>>& tables, int scope,
                const std::function<void(TProgressDlg&)>& during = {}) {
        TBrindle& f = Form();
        f.NewTablesDatabase = database;
        f.iBatchType = scope;
        // All four include flags are cleared first so a table from an earlier run is not made
        // again. Entities 0, 3 and 5 fill the main table, 4 the notes, 1 the activities and any
        // other number the sales; a later entry of the same kind overwrites the name.
        f.bIncContacts = f.bIncNotes = f.bIncActivity = f.bIncSales = false;
        for (const auto& [entity, name] : tables) {
            if (entity == 0 || entity == 3 || entity == 5) {
                f.bIncContacts = true;
                f.NewMainTableName = name;
            } else if (entity == 4) {
                f.bIncNotes = true;
                f.NewNotesTableName = name;
            } else if (entity == 1) {
                f.bIncActivity = true;
                f.NewActivityTableName = name;
            } else {
                f.bIncSales = true;
                f.NewSalesTableName = name;
            }
        }
        TProgressDlg progress(&f);
        QTimer hook;
        if (during) {
            // A zero interval fires each time the job pumps messages, which lets `during` watch
            // the progress bar and inject a failure or an Abort mid-table.
            hook.setInterval(0);
            QObject::connect(&hook, &QTimer::timeout, [&] { during(progress); });
            hook.start();
        }
        // The job is reached through CreateTablesDlg. Every run here, including failed and aborted
        // ones, must end with the dialog at mrOk and the pointer cleared.
        f.CreateTablesDlg = &progress;
        f.UMCreateTablesJob();
        EXPECT_EQ(progress.result(), mrOk);
        EXPECT_EQ(f.CreateTablesDlg, nullptr);
    }

    // Sorted full names of every stored contact, compared against copied columns regardless of row
    // order.
    QStringList ContactNames() const {
        QStringList names;
        for (const QString& id : session_->Db().Ids(act::Entity::Contact))
            names << session_->Db().Value(act::Entity::Contact, id, "FULLNAME");
        names.sort();
        return names;
    }

    // A per-table file of the settings folder.
    QString Settings(const QString& name) {
        QString folder;
        EnsureTrailingBackslash(Form().SettingsPath, folder);
        return folder + name;
    }

    QString linked_, fresh_, zoe_;
};

TEST_P(NewTable, EveryContactOfTheScopeArrivesIntactInColumnsOfItsKind) {
    Start(GetParam());
    TBrindle& f = Form();
    // UniqueID is selected only for ACT! 2005, matching the id check further down.
    QStringList fields{"Contact", "Company", "E-mail", "User 6", "User 7", "User 8", "User 9"};
    if (!Act6())
        fields << "UniqueID";
    Select(0, fields);
    RunJob(fresh_, {{0, "All_Contacts"}}, 0);
    ASSERT_EQ(testsupport::TableNames(fresh_), QStringList{"All_Contacts"}) << f.NewTablesMessage.toStdString();
    const QList<TRow> rows = TableRows(fresh_, "All_Contacts");
    QStringList names = ColumnOf(rows, "Contact");
    names.sort();
    EXPECT_EQ(names, ContactNames());
    // If no row is Ann's, `ann` stays empty and every following check fails.
    TRow ann;
    for (const TRow& row : rows)
        if (row.value("Contact") == QStringLiteral("Ann O'Brien"))
            ann = row;
    EXPECT_EQ(ann.value("Company"), QStringLiteral("O'Brien & Zo\u00eb Ltd"));
    EXPECT_EQ(ann.value("E-mail"), QStringLiteral("ann@example.com"));
    EXPECT_EQ(ann.value("User 6"), QStringLiteral("42"));
    // Compared as a number so the text form of 3.5 does not matter.
    EXPECT_EQ(ann.value("User 7").toDouble(), 3.5);
    // The flag and the date are compared with how VarToStr renders a Variant of that kind, not
    // with a fixed text.
    EXPECT_EQ(ann.value("User 9"), VarToStr(Variant(true)));
    EXPECT_EQ(ann.value("User 8"), VarToStr(Variant(EncodeDate(2024, 3, 15))));
    EXPECT_FALSE(f.NewTablesMessage.contains(QStringLiteral("could not be stored"))) << f.NewTablesMessage.toStdString();
    if (!Act6()) {
        // The id column holds the ACT! id lowercased and wrapped in braces.
        EXPECT_EQ(ann.value("UniqueID").toLower(), '{' + ann_ + '}');
    }
    EXPECT_EQ(f.NewTableKept, QStringLiteral("All_Contacts"));
    EXPECT_TRUE(f.NewTablesMessage.contains(QStringLiteral("%1 row(s)").arg(rows.size()))) << f.NewTablesMessage.toStdString();
    // The new database is linked once the job kept a table.
    auto* entry = dynamic_cast<TTableObj*>(f.DBList->Objects(0));
    ASSERT_NE(entry, nullptr);
    EXPECT_EQ(entry->DatabasePath, fresh_);
    EXPECT_EQ(entry->TableName, QStringLiteral("All_Contacts"));
    EXPECT_EQ(f.DefaultDB, fresh_);

    // The current lookup (each record once) and the current record.
    session_->SetLookup(act::ViewType::Contact, {bob_, ann_});
    session_->SetCurrentId(act::ViewType::Contact, ann_);
    Pump();
    f.CurrentRecordID = ann_;
    RunJob(fresh_, {{0, "Lookup_Contacts"}}, 1);
    names = ColumnOf(TableRows(fresh_, "Lookup_Contacts"), "Contact");
    names.sort();
    EXPECT_EQ(names, (QStringList{"Ann O'Brien", "Bob Smith"}));
    RunJob(fresh_, {{0, "Current_Contacts"}}, 2);
    EXPECT_EQ(ColumnOf(TableRows(fresh_, "Current_Contacts"), "Contact"), QStringList{"Ann O'Brien"});
}

// In the group and company views the main table holds the view's records, row for row as the
// stand-in keeps them (ACT! 6 keeps no companies).
TEST_P(NewTable, TheGroupAndCompanyViewsCopyTheirOwnRecords) {
    Start(GetParam());
    TBrindle& f = Form();
    act::TActStore& db = session_->Db();
    db.Insert(act::Entity::Group, {{"NAME", "O'Brien Friends"}, {"DESCRIPTION", "Zo\u00eb's circle"}, {"CITY", "Boston"}});
    db.Insert(act::Entity::Group, {{"NAME", "Board"}});
    db.Insert(act::Entity::Company, {{"NAME", "O'Brien & Zo\u00eb Ltd"}, {"CITY", "Cork"}, {"POSTALCODE", "T12"}});
    db.Insert(act::Entity::Company, {{"NAME", "Bront\u00eb Mills"}});
    Pump();
    const struct {
        int recordType, entity;
        act::Entity stored;
        QStringList labels, columns;
    } views[] = {
        {3, 3, act::Entity::Group, {"Group Name", "Description", "City"}, {"NAME", "DESCRIPTION", "CITY"}},
        {8, 5, act::Entity::Company, {"Company", "City", "ZIP"}, {"NAME", "CITY", "POSTALCODE"}},
    };
    // Saved so each view changes RecordType only for its own job and later code sees the contact
    // view again.
    const int contactView = f.RecordType;
    for (const auto& v : views) {
        if (Act6() && v.stored == act::Entity::Company)
            continue;
        QList<QStringList> expected;
        for (const QString& id : db.Ids(v.stored)) {
            QStringList row;
            for (const QString& column : v.columns) {
                const QString value = db.Value(v.stored, id, column);
                // An empty stored value is expected to read back as "<null>" from TableRows.
                row << (value.isEmpty() ? QStringLiteral("<null>") : value);
            }
            expected << row;
        }
        // At least two records per view, so the check proves more than a single row is copied.
        ASSERT_GE(expected.size(), 2);
        f.RecordType = v.recordType;
        Select(v.entity, v.labels);
        const QString table = QStringLiteral("View%1").arg(v.recordType);
        RunJob(fresh_, {{v.entity, table}}, 0);
        f.RecordType = contactView;
        QList<QStringList> copied;
        for (const TRow& r : TableRows(fresh_, table)) {
            QStringList row;
            for (const QString& label : v.labels)
                row << r.value(label);
            copied << row;
        }
        // Both sides are sorted because only the set of rows is checked, not their order.
        std::sort(expected.begin(), expected.end());
        std::sort(copied.begin(), copied.end());
        EXPECT_EQ(copied, expected) << table.toStdString() << ' ' << f.NewTablesMessage.toStdString();
    }
}

TEST_P(NewTable, NotesAndHistoryGiveOneRowEachNotesFirst) {
    Start(GetParam());
    TBrindle& f = Form();
    act::TActStore& db = session_->Db();
    // Three notes (type 100, one of them RTF) and two history items (type 101), all for Ann.
    for (const char* text : {"first note", "{\\rtf1\\ansi Met {\\b O'Brien}\\par}", "third note"})
        db.Insert(act::Entity::NoteHistory, {{"CONTACTID", ann_}, {"NOTETYPE", "100"}, {"REGARDING", text}, {"NOTEDATE", "2024-03-15"}});
    for (const char* text : {"called", "met"})
        db.Insert(act::Entity::NoteHistory, {{"CONTACTID", ann_}, {"NOTETYPE", "101"}, {"REGARDING", text}, {"NOTEDATE", "2024-03-16"}});
    session_->SetLookup(act::ViewType::Contact, {ann_, bob_});
    Pump();
    Select(4, {"Regarding", "Type"});
    // RunJob does not touch bIncHistory, so it is set and reset here. For ACT! 2005 the five rows
    // come notes first, with the RTF reduced to its text "Met O'Brien"; for ACT! 6 only the count
    // is checked.
    f.bIncHistory = true;
    RunJob(fresh_, {{4, "Notes"}}, 1);
    ASSERT_EQ(testsupport::TableNames(fresh_), QStringList{"Notes"}) << f.NewTablesMessage.toStdString();
    const QStringList texts = ColumnOf(TableRows(fresh_, "Notes"), "Regarding");
    if (Act6())
        EXPECT_EQ(texts.size(), 5);
    else
        EXPECT_EQ(texts, (QStringList{"first note", "Met O'Brien", "third note", "called", "met"}));

    f.bIncHistory = false;
    RunJob(fresh_, {{4, "OnlyNotes"}}, 1);
    // Without history only the three notes remain.
    EXPECT_EQ(TableRows(fresh_, "OnlyNotes").size(), 3);
}

TEST_P(NewTable, AFailureOrAnAbortMidTableRollsTheTableBackAndStartsNoLaterTable) {
    Start(GetParam());
    TBrindle& f = Form();
    // Thirty extra contacts keep the job running long enough for the progress bar to pass 8 before
    // it ends.
    for (int i = 0; i < 30; ++i)
        session_->Db().Insert(act::Entity::Contact, {{"FULLNAME", QStringLiteral("Person %1").arg(i)}});
    Select(0, {"Contact"});
    Select(4, {"Regarding"});
    // Kept to show the open table is unchanged after the failed job.
    const QString table = f.KADTable->TableName();

    // ACT! fails once rows have been written.
    const QString failing = Act6() ? QStringLiteral("MoveNext") : QStringLiteral("GetLookupRecordID");
    RunJob(linked_, {{0, "Broken"}, {4, "Later"}}, 0, [&](TProgressDlg& progress) {
        if (progress.ProgressBar1->value() >= 8)
            session_->FailMember(failing);
    });
    // Cleared at once so the failure does not reach the later jobs in this test.
    session_->ClearFailures();
    EXPECT_FALSE(f.KADDatabase->TableNames().contains("Broken"));
    EXPECT_EQ(testsupport::TableNames(linked_), QStringList{"Orders"});
    EXPECT_TRUE(f.NewTableKept.isEmpty());
    EXPECT_TRUE(f.NewTablesMessage.contains(failing)) << f.NewTablesMessage.toStdString();
    EXPECT_TRUE(f.NewTablesMessage.contains(QStringLiteral("Table \"Later\": not started."))) << f.NewTablesMessage.toStdString();
    // Nothing kept: the link and the connection stay.
    EXPECT_EQ(f.KADDatabase->Database(), linked_);
    EXPECT_EQ(dynamic_cast<TTableObj*>(f.DBList->Objects(0))->TableName, QStringLiteral("Orders"));
    EXPECT_EQ(f.KADTable->TableName(), table);

    // Abort while replacing an existing table: its rows stay; a new database made for it goes.
    f.ReplaceExisting = true;
    RunJob(linked_, {{0, "Orders"}}, 0, [](TProgressDlg& progress) {
        if (progress.ProgressBar1->value() >= 8)
            progress.AbortBtnClick();
    });
    f.ReplaceExisting = false;
    EXPECT_EQ(ColumnOf(TableRows(linked_, "Orders"), "Contact"), QStringList{"Ann O'Brien"});
    EXPECT_TRUE(f.NewTablesMessage.contains(QStringLiteral("aborted"))) << f.NewTablesMessage.toStdString();
    // Fresh.mdb does not exist before this run, so an abort must delete the database the job
    // created.
    RunJob(fresh_, {{0, "Gone"}}, 0, [](TProgressDlg& progress) {
        if (progress.ProgressBar1->value() >= 8)
            progress.AbortBtnClick();
    });
    EXPECT_FALSE(FileExists(fresh_));

    // Another program holds the database locked: a clear message, nothing kept.
    sqlite3* other = nullptr;
    ASSERT_EQ(sqlite3_open(linked_.toUtf8().constData(), &other), SQLITE_OK);
    // BEGIN IMMEDIATE takes SQLite's write lock on the file, so the job cannot write to it until
    // the ROLLBACK below releases the lock.
    ASSERT_EQ(sqlite3_exec(other, "BEGIN IMMEDIATE", nullptr, nullptr, nullptr), SQLITE_OK);
    RunJob(linked_, {{0, "Locked"}}, 0);
    sqlite3_exec(other, "ROLLBACK", nullptr, nullptr, nullptr);
    sqlite3_close(other);
    EXPECT_TRUE(f.NewTableKept.isEmpty());
    EXPECT_TRUE(f.NewTablesMessage.contains(QStringLiteral("Table \"Locked\": nothing was kept"))) << f.NewTablesMessage.toStdString();
    EXPECT_EQ(TableNames(linked_), QStringList{"Orders"});

    // A stray start message with no job is ignored.
    f.UMCreateTablesJob();
    EXPECT_EQ(f.KADDatabase->Database(), linked_);
}

// The name generator gives each instance a readable suffix, Act6 or Act2005.
INSTANTIATE_TEST_SUITE_P(BothGenerations, NewTable, ::testing::Values(act::Generation::Act2005, act::Generation::Act6),
                         [](const auto& info) { return info.param == act::Generation::Act6 ? "Act6" : "Act2005"; });

// An empty subclass lets TEST_F tests run against ACT! 2005 alone; Start is given the generation
// directly, so no parameter is read.
class NewTable2005 : public NewTable {};

TEST_F(NewTable2005, AppendingUpdatesTheRowsOfTheSameActRecordAndKeepsTheTablesFiles) {
    Start(act::Generation::Act2005);
    TBrindle& f = Form();
    Select(0, {"UniqueID", "Contact"});
    RunJob(linked_, {{0, "People"}}, 0);
    const int count = TableRows(linked_, "People").size();
    ASSERT_EQ(count, ContactNames().size()) << f.NewTablesMessage.toStdString();
    // A .aal file for People stands in for the table's link; it must survive appending and vanish
    // when the table is replaced.
    const QString aal = Settings(QStringLiteral("PeopleTBL_CONTACT.aal"));
    TStringList(QStringList{"Contact=Contact"}).SaveToFile(aal);

    // After the rename the append keeps the row count and swaps Ann's name, so the row is matched
    // to its ACT! record through the selected UniqueID, not added again.
    session_->Db().Update(act::Entity::Contact, ann_, {{"FULLNAME", "Ann Byrne"}});
    RunJob(linked_, {{0, "People"}}, 0);
    const QStringList names = ColumnOf(TableRows(linked_, "People"), "Contact");
    EXPECT_EQ(names.size(), count);
    EXPECT_TRUE(names.contains("Ann Byrne"));
    EXPECT_FALSE(names.contains("Ann O'Brien"));
    EXPECT_TRUE(FileExists(aal));  // appended: the table's link stays
    f.ReplaceExisting = true;
    RunJob(linked_, {{0, "People"}}, 0);
    EXPECT_FALSE(FileExists(aal));  // replaced: it starts without
}

TEST_F(NewTable2005, APictureFieldEmbedsRegularFilesOnlyAndTranslatedIdsBecomeCodes) {
    Start(act::Generation::Act2005);
    TBrindle& f = Form();
    const QString picture = home_.file("photo.png");
    {
        QFile file(picture);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write("\x89PNG-bytes");
    }
    // ACT! hands a picture out as a file of its own: the job embeds that file.
    session_->Db().Update(act::Entity::Contact, ann_, {{"PHOTO", act::PictureFromFile(picture)}, {"RECORDMANAGER", bob_}});
    // Bob's picture is emptied so the Photo column must be null for him.
    session_->Db().Update(act::Entity::Contact, bob_, {{"PHOTO", ""}});
    Select(0, {"Contact", "Photo", "UniqueID", "Record Manager"});
    // With ID translation on (mode 1), Record Manager must hold the code ACTIDToAccessID makes,
    // while UniqueID keeps the raw braced id.
    f.bTranslateID = true;
    f.iTranslateMode = 1;
    RunJob(fresh_, {{0, "Pictures"}}, 0);
    const dao::DatabasePtr db = testsupport::OpenOwnDatabase(fresh_);
    QMap<QString, Variant> photos;
    QMap<QString, QString> ids, managers;
    for (dao::RecordsetPtr set = db->OpenRecordset("Pictures", dao::dbOpenTable); !set->Eof(); set->MoveNext()) {
        const QString name = VarToStr(set->FieldByName("Contact")->Value());
        photos.insert(name, set->FieldByName("Photo")->Value());
        ids.insert(name, VarToStr(set->FieldByName("UniqueID")->Value()).toLower());
        managers.insert(name, VarToStr(set->FieldByName("Record Manager")->Value()));
    }
    QString fileName;
    QByteArray bytes;
    // The embedded value unpacks into a file name and the exact bytes written to photo.png above.
    ASSERT_TRUE(db::UnpackOleFile(db::VariantToBytes(photos.value("Ann O'Brien")), fileName, bytes));
    EXPECT_FALSE(fileName.isEmpty());
    EXPECT_EQ(bytes, QByteArray("\x89PNG-bytes"));
    EXPECT_TRUE(VarIsNull(photos.value("Bob Smith"))) << "no picture, no value";
    // The id column keeps the id; the other ids become codes.
    EXPECT_EQ(ids.value("Ann O'Brien"), '{' + ann_ + '}');
    QString code;
    ACTIDToAccessID(session_->Db().Value(act::Entity::Contact, ann_, "RECORDMANAGER"), code);
    EXPECT_EQ(managers.value("Ann O'Brien"), code);
}

TEST_F(NewTable2005, TheButtonCreatesTheDatabaseAfterYesAndTheNewTableFollowsTheRecord) {
    Start(act::Generation::Act2005);
    TBrindle& f = Form();
    Select(0, {"Contact"});
    // Back on the first field step returns to the first dialog with the name typed.
    ui_.AnswerDialog([&](QDialog& d) {
        auto& dialog = static_cast<TNewTableDlg&>(d);
        dialog.DatabaseName->setText(home_.file("linked/Fresh"));
        dialog.OKBtnClick();
        return dialog.result();
    }, QStringLiteral("Create New Table(s) from the ACT! database"));
    ui_.AnswerMessage(IDYES);
    ui_.AnswerDialog([](QDialog&) { return mrRetry; });
    QString typed;
    // The first dialog is shown again; the name it holds is captured before Cancel. "linked/Fresh"
    // comes back as fresh_, so ".mdb" has been added.
    ui_.AnswerDialog([&](QDialog& d) {
        typed = static_cast<TNewTableDlg&>(d).DatabaseName->text();
        return mrCancel;
    });
    f.NewDBBtnClick();
    Pump();
    EXPECT_EQ(typed, fresh_);
    // Cancel leaves no database file and keeps the current connection.
    EXPECT_FALSE(FileExists(fresh_));
    EXPECT_EQ(f.KADDatabase->Database(), linked_);

    ui_.AnswerDialog([&](QDialog& d) {
        auto& dialog = static_cast<TNewTableDlg&>(d);
        dialog.DatabaseName->setText(fresh_);
        dialog.NewTableName->setText("Followed");
        dialog.OKBtnClick();
        return dialog.result();
    });
    ui_.AnswerMessage(IDYES);
    // The field step starts with the fields Select saved for entity 0.
    ui_.AnswerDialog([](QDialog& d) {
        auto& fields = static_cast<TFieldSelDlg&>(d);
        EXPECT_EQ(TFieldSelDlg::Names(fields.DstList), QStringList{"Contact"});
        return mrOk;
    });
    ui_.AnswerDialog([](QDialog& d) {
        // The progress dialog is pumped at most 100 times until the job sets its result, which is
        // then returned.
        for (int i = 0; i < 100 && d.result() == 0; ++i)
            ProcessMessages();
        return d.result();
    }, QStringLiteral("Vantor Progress"));
    ui_.AnswerMessage(IDOK);
    f.NewDBBtnClick();
    Pump();
    // Once the job ends, the form connects to the new database, opens the new table and lists it.
    EXPECT_EQ(ColumnOf(TableRows(fresh_, "Followed"), "Contact").size(), ContactNames().size());
    EXPECT_EQ(f.KADDatabase->Database(), fresh_);
    EXPECT_EQ(f.KADTable->TableName(), QStringLiteral("Followed"));
    EXPECT_TRUE(f.KADTable->Active());
    EXPECT_TRUE(f.TableList->findText("Followed") >= 0);
}

TEST_F(NewTable2005, DeletingATableRemovesItsFilesUnlessAnotherTableSharesItsKey) {
    Start(act::Generation::Act2005);
    TBrindle& f = Form();
    const dao::DatabasePtr db = f.KADDatabase->CoreDatabase();
    // A table whose name differs only by an apostrophe shares the settings key of Orders, so its
    // files must outlive the deletion of Orders. The "~hidden" query is never listed in TableList.
    db->Execute("CREATE TABLE [Order's] (Contact TEXT(64))");
    db->CreateQueryDef("~hidden", "SELECT * FROM Orders");
    f.KADDatabase->RefreshDefinitions();
    const QStringList files{"OrdersTBL_CONTACT.aal", "OrdersTBL_GROUP.agl", "OrdersTBL_COMPANY.acl", "OrdersTBL_CONTACT.aab",
                            "OrdersTBL_CONTACT.lal", "OrdersTBL_CONTACTDetaildal"};
    for (const QString& name : files)
        TStringList(QStringList{"x"}).SaveToFile(Settings(name));
    const auto remaining = [&] {
        QStringList left;
        for (const QString& name : files)
            if (FileExists(Settings(name)))
                left << name;
        return left;
    };
    // TableList is refilled before each deletion so the named table can be selected, and Yes
    // answers the confirmation.
    const auto remove = [&](const QString& table) {
        f.TableList->clear();
        f.FillTableList();
        f.TableList->setCurrentIndex(f.TableList->findText(table));
        ui_.AnswerMessage(mrYes);
        f.DeleteClick();
    };
    remove("Orders");
    EXPECT_EQ(testsupport::TableNames(linked_), QStringList{"Order's"});
    EXPECT_EQ(remaining(), files);  // "Order's" has the same key
    QStringList listed;
    for (int i = 0; i < f.TableList->count(); ++i)
        listed << f.TableList->itemText(i);
    EXPECT_EQ(listed, QStringList{"Order's"});
    remove("Order's");
    EXPECT_TRUE(testsupport::TableNames(linked_).isEmpty());
    EXPECT_EQ(remaining(), QStringList());
    // No: nothing changes.
    ui_.AnswerMessage(mrNo);
    f.DeleteClick();
}

TEST_F(NewTable2005, FieldChangesHappenTogetherOrNotAtAll) {
    Start(act::Generation::Act2005);
    TBrindle& f = Form();
    // The field names are the keys of the first row, in the sorted order the expectations use.
    const auto fieldsOf = [&] { return TableRows(linked_, "Orders").value(0).keys(); };
    // Returns a dialog answer that checks only the listed fields and then presses OK.
    const auto check = [](const QStringList& names) {
        return [names](QDialog& d) {
            auto& dialog = static_cast<TAccessDefineFieldDlg&>(d);
            for (int i = 0; i < dialog.CheckListBox1->count(); ++i)
                if (names.contains(dialog.CheckListBox1->item(i)->text()))
                    dialog.CheckListBox1->item(i)->setCheckState(Qt::Checked);
            return mrOk;
        };
    };
    // Another program added "User 9" after the grid was shown: adding it again fails, and the
    // field added before it goes too.
    f.KADDatabase->CoreDatabase()->Execute("ALTER TABLE Orders ADD COLUMN [User 9] TEXT(10)");
    // "User 9" already exists, so adding it fails. E-mail, added in the same step, is rolled back,
    // the message names the field, and the table is open again afterwards.
    ui_.AnswerDialog(check({"E-mail", "User 9"}));
    ui_.AnswerMessage(IDOK);
    f.UMAddACTFields();
    EXPECT_EQ(fieldsOf(), (QStringList{"Contact", "ID", "User 9"}));
    ASSERT_FALSE(ui_.Calls().isEmpty());
    EXPECT_TRUE(ui_.Calls().last().Text.contains("\"User 9\"")) << ui_.Calls().last().Text.toStdString();
    EXPECT_TRUE(f.KADTable->Active());

    ui_.AnswerDialog(check({"E-mail", "User 7"}));
    f.UMAddACTFields();
    EXPECT_EQ(fieldsOf(), (QStringList{"Contact", "E-mail", "ID", "User 7", "User 9"}));
    const auto defs = f.KADDatabase->CoreDatabase()->DbTableDefs()->Item("Orders")->TableFields();
    // The new columns take types by field kind: User 7 becomes a double and E-mail text.
    EXPECT_EQ(defs->Item("User 7")->Type(), dao::dbDouble);
    EXPECT_EQ(defs->Item("E-mail")->Type(), dao::dbText);

    // Deleting every field: the last cannot go, so none does.
    f.TableList->addItem("Orders");
    f.TableList->setCurrentText("Orders");
    ui_.AnswerDialog([](QDialog& d) {
        auto& dialog = static_cast<TAccessFieldSelDlg&>(d);
        for (int i = 0; i < dialog.CheckListBox1->count(); ++i)
            dialog.CheckListBox1->item(i)->setCheckState(Qt::Checked);
        return mrOk;
    });
    ui_.AnswerMessage(IDOK);
    f.UMDeleteFields();
    // Every field was checked, and since a table cannot lose its last field, all columns remain.
    EXPECT_EQ(fieldsOf(), (QStringList{"Contact", "E-mail", "ID", "User 7", "User 9"}));
    EXPECT_TRUE(f.KADTable->Active());
}

}  // namespace
