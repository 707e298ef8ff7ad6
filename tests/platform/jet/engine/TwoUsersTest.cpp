// Two users of one database file, each in a process of its own: a save never overwrites what
// the other saved in between (3197), never lands on a row the other deleted (3167), nor on a
// row added since under the deleted row's number.
#include "tests/platform/jet/engine/EngineFixture.h"

#include <QProcess>

using namespace plat;
using namespace enginetest;
using namespace dao;

namespace {

class TwoUsersTest : public EngineTest {
protected:
    void SetUp() override {
        EngineTest::SetUp();
        // Made by another program: its rows are numbered by SQLite, which gives the number of a
        // last row deleted to the next row added.
        RawSql(Path("shared.mdb"), {"PRAGMA journal_mode = WAL",
                                    "CREATE TABLE Items (Code TEXT PRIMARY KEY, Name TEXT, City TEXT)",
                                    "INSERT INTO Items VALUES ('a', 'Ann', 'Oslo'), ('b', 'Bob', 'Rome'), "
                                    "('c', 'Cid', 'Lima')"});
        db = engine->OpenDatabase(Path("shared.mdb"), false, false, "");
    }

    // The other user's statements, run in its own process.
    void other(const QStringList& statements) {
        QProcess process;
        process.start(JET_OTHER_USER, QStringList{Path("shared.mdb")} + statements);
        ASSERT_TRUE(process.waitForFinished(60000));
        ASSERT_EQ(QString::fromUtf8(process.readAllStandardOutput()).trimmed(), "Done");
    }

    // A recordset on the row of a code, as this user reads it.
    RecordsetPtr onRow(const char* source, const char* code) {
        const RecordsetPtr rs = db->OpenRecordset(source, dbOpenDynaset);
        rs->FindFirst(QString("Code = '%1'").arg(code));
        EXPECT_FALSE(rs->NoMatch());
        return rs;
    }

    QStringList stored() { return StoredRows(Path("shared.mdb"), "Items"); }

    DatabasePtr db;
};

}  // namespace

TEST_F(TwoUsersTest, ASaveMeetsWhatTheOtherUserSavedOrDeleted) {
    struct TCase {
        const char* What;
        const char* Code;           // the row this user edits
        QStringList Others;         // what the other user does between this user's Edit and Update
        int32_t Error;              // what this user's save answers
        QStringList Stored;         // the rows after the save
    };
    const TCase cases[] = {
        {"the same field", "b", {"UPDATE Items SET Name = 'Other' WHERE Code = 'b'"}, 3197,
         {"a|Ann|Oslo", "b|Other|Rome", "c|Cid|Lima"}},
        {"another field", "b", {"UPDATE Items SET City = 'Graz' WHERE Code = 'b'"}, 0,
         {"a|Ann|Oslo", "b|Mine|Graz", "c|Cid|Lima"}},
        {"a field changed only in case", "b", {"UPDATE Items SET Name = 'BOB' WHERE Code = 'b'"}, 3197,
         {"a|Ann|Oslo", "b|BOB|Rome", "c|Cid|Lima"}},
        {"the row deleted", "b", {"DELETE FROM Items WHERE Code = 'b'"}, 3167, {"a|Ann|Oslo", "c|Cid|Lima"}},
        {"the last row deleted and its number given to a new row", "c",
         {"DELETE FROM Items WHERE Code = 'c'", "INSERT INTO Items VALUES ('d', 'Cid', 'Kiev')"}, 3167,
         {"a|Ann|Oslo", "b|Bob|Rome", "d|Cid|Kiev"}},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.What);
        for (const char* source : {"Items", "SELECT Code, Name FROM Items"}) {
            SCOPED_TRACE(source);
            RawSql(Path("shared.mdb"), {"DELETE FROM Items", "INSERT INTO Items VALUES ('a', 'Ann', 'Oslo'), "
                                                             "('b', 'Bob', 'Rome'), ('c', 'Cid', 'Lima')"});
            const RecordsetPtr rs = onRow(source, c.Code);
            rs->Edit();
            rs->FieldByName("Name")->SetValue(Variant("Mine"));
            other(c.Others);
            const Failure failure = FailureOf([&] { rs->Update(); });
            EXPECT_EQ(failure.Number, c.Error) << failure.Text.toStdString();
            QStringList expected = c.Stored;
            EXPECT_EQ(stored(), expected);
            if (c.Error == 3197) {
                // The edit now shows what the other user saved, with this user's change, and
                // saves it when asked again.
                EXPECT_EQ(VarToStr(rs->FieldByName("Name")->Value()), "Mine");
                rs->Update();
                EXPECT_EQ(stored()[1].section('|', 1, 1), "Mine");
            }
        }
    }
}

TEST_F(TwoUsersTest, ADeleteMeetsTheRowTheUserRead) {
    // The other user changed a field: the row is still the one read, and goes.
    RecordsetPtr rs = onRow("Items", "b");
    other({"UPDATE Items SET City = 'Graz' WHERE Code = 'b'"});
    rs->Delete();
    EXPECT_EQ(stored(), QStringList({"a|Ann|Oslo", "c|Cid|Lima"}));
    // The other user deleted the row, then added one under its number: nothing is deleted.
    rs = onRow("SELECT * FROM Items", "c");
    other({"DELETE FROM Items WHERE Code = 'c'", "INSERT INTO Items VALUES ('d', 'Dee', 'Kiev')"});
    EXPECT_EQ(FailureOf([&] { rs->Delete(); }).Number, 3167);
    EXPECT_EQ(stored(), QStringList({"a|Ann|Oslo", "d|Dee|Kiev"}));
}

TEST_F(TwoUsersTest, AnEditStartsFromTheRowAsTheOtherUserSavedIt) {
    const RecordsetPtr rs = onRow("Items", "a");
    other({"UPDATE Items SET Name = 'Other' WHERE Code = 'a'"});
    rs->Edit();
    EXPECT_EQ(VarToStr(rs->FieldByName("Name")->Value()), "Other");
    rs->FieldByName("City")->SetValue(Variant("Bern"));
    rs->Update();
    EXPECT_EQ(stored()[0], "a|Other|Bern");
}
