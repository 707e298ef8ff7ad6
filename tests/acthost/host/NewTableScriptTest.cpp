// New tables as a user makes them: the host program runs a script over its demo in either ACT!
// generation; the databases are read by engines of their own afterwards.
#include "tests/acthost/host/ScriptFixture.h"
#include "acthost/store/ActStore.h"
#include "acthost/store/DemoLinked.h"
#include "platform/jet/JetInstall.h"
#include "tests/support/DaoChecks.h"
#include "tests/support/TempHome.h"

#include <QFile>
#include <QProcess>
#include <gtest/gtest.h>

namespace {

using namespace hostscript;

class NewTableScript : public ScriptFixture {
protected:
    // The main table's name the dialog offers: the ACT! database's name and "_1".
    QString Main() const { return QStringLiteral("Demo_1_Contacts"); }
    int Contacts() const { return act::TActStore::Open(act::DefaultDemoPath(GetParam()))->Count(act::Entity::Contact); }
};

#undef EXPECT_RUNS
#define EXPECT_RUNS(script) EXPECT_EQ(Run(script), 0) << error_.toStdString() << UiLog().toStdString()

// The job runs under its progress dialog, whose message pumps run the script's next lines: a
// script that makes a table ends with the Finish of the field selection (or the Abort after it),
// and the next run looks at what the control linked.
TEST_P(NewTableScript, ANewDatabaseThenTheLinkedOneAbortAndDeleteThisTable) {
    const QString fresh = home_.file("New.mdb");
    // Into a new database, created after Yes.
    EXPECT_RUNS("answer message Yes\nanswer message OK\n"
                "click NewDBBtn\n"
                "type DatabaseName " + fresh + "\n"
                "click OKBtn\n"
                "click IncAllBtn\n"
                "click OKBtn\n");
    ASSERT_EQ(testsupport::TableNames(fresh), QStringList{Main()});
    EXPECT_EQ(testsupport::TableRows(fresh, Main()).size(), Contacts());
    // The new table is the linked one at the next start.
    EXPECT_RUNS("expect TableList " + Main() + "\n");

    // Into the demo's linked database, aborted at once: nothing is kept.
    const QStringList before = testsupport::TableNames(Linked());
    const QString toLinked = "click NewDBBtn\n"
                             "type DatabaseName " + Linked() + "\n"
                             "type NewTableName Scripted\n"
                             "click OKBtn\n"
                             "click OKBtn\n";
    EXPECT_RUNS("answer message OK\n" + toLinked + "click AbortBtn\n");
    EXPECT_EQ(testsupport::TableNames(Linked()), before);

    // Again to the end; then Append (under ACT! 2005+ the rows of the same records are updated
    // by their UniqueID) and Replace; then Delete this Table.
    EXPECT_RUNS("answer message OK\n" + toLinked);
    EXPECT_EQ(testsupport::TableRows(Linked(), "Scripted").size(), Contacts());
    const QString again = "click NewDBBtn\n"
                          "type DatabaseName " + Linked() + "\n"
                          "type NewTableName Scripted\n"
                          "click OKBtn\n"
                          "expect window Selected Table(s) already exist\n";
    EXPECT_RUNS("answer message OK\n" + again + "click AppendRad\nclick OKBtn\nclick OKBtn\n");
    EXPECT_EQ(testsupport::TableRows(Linked(), "Scripted").size(), Act6() ? 2 * Contacts() : Contacts());
    EXPECT_RUNS("answer message OK\n" + again + "click ReplaceRad\nclick OKBtn\nclick OKBtn\n");
    EXPECT_EQ(testsupport::TableRows(Linked(), "Scripted").size(), Contacts());
    EXPECT_RUNS("expect TableList Scripted\n"
                "answer message Yes\n"
                "click \"Delete this Table\"\n");
    EXPECT_EQ(testsupport::TableNames(Linked()), before);
    EXPECT_TRUE(UiLog().contains("Permanently delete this table")) << UiLog().toStdString();
}

// System Options' field buttons as the administrator: an ACT! field and a field defined freely
// are added to the linked table together, then deleted again.
TEST_P(NewTableScript, SystemOptionsAddsAndDeletesFieldsOfTheLinkedTable) {
    const auto fields = [&] {
        QMap<QString, int> types;
        const dao::DatabasePtr database = testsupport::OpenOwnDatabase(Linked());
        const auto defs = database->DbTableDefs()->Item(act::kDemoLinkedTable)->TableFields();
        for (int i = 0; i < defs->Count(); ++i)
            types.insert(defs->Item(i)->Name(), defs->Item(i)->Type());
        database->Close();
        return types;
    };
    const QMap<QString, int> before = fields();
    ASSERT_FALSE(before.contains("User 7"));
    EXPECT_RUNS("command Options1\nexpect window System Options\nclick AddACTField\n"
                "expect window Source field selection\n"
                "choose CheckListBox1 User 7\nkey CheckListBox1 Space\n"
                "choose Pages Define New\ntype FieldName Region\nchoose FieldTypes dbText,\ntype FieldSize 30\n"
                "click OKBtn\n");
    QMap<QString, int> added = before;
    added.insert("User 7", dao::dbDouble);
    added.insert("Region", dao::dbText);
    EXPECT_EQ(fields(), added);

    EXPECT_RUNS("command Options1\nexpect window System Options\nclick DeleteFieldBtn\n"
                "expect window Source field selection\n"
                "choose CheckListBox1 Region\nkey CheckListBox1 Space\n"
                "choose CheckListBox1 User 7\nkey CheckListBox1 Space\n"
                "click OKBtn\n");
    EXPECT_EQ(fields(), before);
}

INSTANTIATE_TEST_SUITE_P(BothGenerations, NewTableScript,
                         ::testing::Values(act::Generation::Act2005, act::Generation::Act6),
                         [](const auto& info) { return info.param == act::Generation::Act6 ? "Act6" : "Act2005"; });

}  // namespace
