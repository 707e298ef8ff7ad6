// Lookups as a user drives them: the host program runs a script over its demo in either ACT!
// generation; with the link cleared the grid shows every order, and the orders' rows make ACT!
// show the contacts whose e-mail addresses they hold, for two selected rows and for all rows.
#include "acthost/store/ActStore.h"
#include "acthost/store/DemoLinked.h"
#include "platform/jet/JetInstall.h"
#include "tests/support/DaoChecks.h"
#include "tests/support/TempHome.h"

#include <QDirIterator>
#include <QFile>
#include <QProcess>
#include <gtest/gtest.h>

namespace {

class LookupScript : public ::testing::TestWithParam<act::Generation> {
protected:
    void SetUp() override {
        plat::InstallJetEngine({QStringLiteral("3.6")}, false);
        // A first run makes the demo, its linked database and the control's settings.
        ASSERT_EQ(Run("quit\n"), 0) << error_.toStdString();
        QDirIterator files(home_.path(), {"OrdersTBL_CONTACT.aal"}, QDir::Files, QDirIterator::Subdirectories);
        ASSERT_TRUE(files.hasNext());
        QFile lookups(files.next().section('/', 0, -2) + "/OrdersTBL_CONTACT.lal");
        ASSERT_TRUE(lookups.open(QIODevice::WriteOnly));
        lookups.write("E-mail -> Email\r\n");
    }

    bool Act6() const { return GetParam() == act::Generation::Act6; }

    int Run(const QString& script) {
        const QString start = Act6() ? "tab Vantor\nclock advance 1\nclock advance 1.5\n" : "clock advance 2.5\ntab Vantor\n";
        QFile file(home_.file("script.txt"));
        EXPECT_TRUE(file.open(QIODevice::WriteOnly));
        file.write((start + script).toUtf8());
        file.close();
        QProcess program;
        program.setWorkingDirectory(home_.path());
        program.start(ACTHOST_PROGRAM, {"--mode", Act6() ? "act6" : "act2005", "--demo", "--offscreen", "--script",
                                        home_.file("script.txt")});
        EXPECT_TRUE(program.waitForFinished(180000));
        error_ = QString::fromLocal8Bit(program.readAllStandardError());
        return program.exitCode();
    }

    // The contacts that the first `rows` orders (all when -1) match by e-mail address, by name,
    // in the order of the rows. Through ACT! 6's e-mail table an address that several contacts
    // share finds none of them.
    QString Expected(int rows, bool emailTable) const {
        const auto db = act::TActStore::Open(act::DefaultDemoPath(GetParam()));
        const QList<testsupport::TRow> orders = testsupport::TableRows(act::DemoLinkedPath(GetParam()), act::kDemoLinkedTable);
        QStringList found, names;
        for (int i = 0; i < orders.size() && (rows < 0 || i < rows); ++i) {
            const QStringList ids = db->Lookup(act::Entity::Contact, "EMAIL", "=", orders[i]["Email"]);
            if (emailTable && ids.size() != 1)
                continue;
            for (const QString& id : ids)
                if (!found.contains(id)) {
                    found << id;
                    names << db->RecordName(act::Entity::Contact, id);
                }
        }
        return names.join("; ");
    }

    testsupport::TempHome home_;
    QString error_;
};

TEST_P(LookupScript, SelectedAndAllRowsShowTheirContactsInACT) {
    const QString selected = Expected(2, Act6()), all = Expected(-1, false);
    ASSERT_FALSE(selected.isEmpty());
    ASSERT_NE(selected, all);
    EXPECT_EQ(Run("click \"Clear Links (Show All Records)\"\n"
                  "grid Grid1 select 1-2\n"
                  "click \"Lookup Selected Records\"\n"
                  "expect window ACT! <- Access Table Field Lookup Relationship\n"
                  "click OK\n"
                  "expect lookup " + selected + "\n"
                  "click \"Lookup ALL Records\"\n"
                  "click OK\n"
                  "expect lookup " + all + "\n"),
              0)
        << error_.toStdString();
}

INSTANTIATE_TEST_SUITE_P(Generations, LookupScript, ::testing::Values(act::Generation::Act6, act::Generation::Act2005),
                         [](const ::testing::TestParamInfo<act::Generation>& info) {
                             return std::string(info.param == act::Generation::Act6 ? "Act6" : "Act2005");
                         });

}  // namespace
