// Lookups as a user drives them: the host program runs a script over its demo in either ACT!
// generation; with the link cleared the grid shows every order, and the orders' rows make ACT!
// show the contacts whose e-mail addresses they hold, for two selected rows and for all rows.
#include "tests/acthost/host/ScriptFixture.h"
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

using namespace hostscript;

class LookupScript : public ScriptFixture {
protected:
    void SetUp() override {
        ScriptFixture::SetUp();
        QFile lookups(settings_ + "OrdersTBL_CONTACT.lal");
        ASSERT_TRUE(lookups.open(QIODevice::WriteOnly));
        lookups.write("E-mail -> Email\r\n");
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
                  "wait idle\n"
                  "expect lookup " + selected + "\n"
                  "click \"Lookup ALL Records\"\n"
                  "click OK\n"
                  "wait idle\n"
                  "expect lookup " + all + "\n"),
              0)
        << error_.toStdString();
}

INSTANTIATE_TEST_SUITE_P(Generations, LookupScript, ::testing::Values(act::Generation::Act6, act::Generation::Act2005),
                         [](const ::testing::TestParamInfo<act::Generation>& info) {
                             return std::string(info.param == act::Generation::Act6 ? "Act6" : "Act2005");
                         });

}  // namespace
