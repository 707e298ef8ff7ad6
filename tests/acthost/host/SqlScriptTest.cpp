// The SQL command and a parameter query as a user drives them in the host program, in either
// ACT! generation: SQL typed into the dialog with a placeholder becomes a saved query of the
// contact's company, and a query with a parameter named like a contact field (its e-mail)
// asks for its value and follows the contact.
#include "acthost/store/ActStore.h"
#include "acthost/store/DemoLinked.h"
#include "platform/inifiles/Profile.h"
#include "platform/jet/JetInstall.h"
#include "tests/acthost/host/ScriptFixture.h"
#include "tests/support/DaoChecks.h"
#include "tests/support/TempHome.h"

#include <QDirIterator>
#include <QFile>
#include <gtest/gtest.h>

namespace {

class SqlScript : public ::testing::TestWithParam<act::Generation> {
protected:
    bool Act6() const { return GetParam() == act::Generation::Act6; }

    int Run(const QString& lines) { return hostscript::Run(home_, Act6(), lines, error_); }

    // A key of the first settings file under the home that has it; "<none>" when none has.
    QString Setting(const QString& section, const QString& key) const {
        QDirIterator files(home_.path(), {"*.INI"}, QDir::Files, QDirIterator::Subdirectories);
        while (files.hasNext()) {
            const QString value = plat::GetPrivateProfileString(section, key, "<none>", files.next());
            if (value != "<none>")
                return value;
        }
        return "<none>";
    }

    testsupport::TempHome home_;
    QString error_;
};

TEST_P(SqlScript, TypedSqlAndAParameterQueryFollowTheContact) {
    plat::InstallJetEngine({QStringLiteral("3.6")}, false);
    ASSERT_EQ(Run("quit\n"), 0) << error_.toStdString();
    const QString linked = act::DemoLinkedPath(GetParam());
    // Of the contact in view at the start.
    const QString company = "Brindle Demo Inc.";
    const QString email = "chris.huffman@brindledemo.com";
    int ofCompany = 0, ofEmail = 0;
    for (const testsupport::TRow& row : testsupport::TableRows(linked, act::kDemoLinkedTable)) {
        ofCompany += row["Company"] == company;
        ofEmail += row["Email"] == email;
    }
    ASSERT_GT(ofCompany, ofEmail);
    ASSERT_GT(ofEmail, 0);

    const QString typed = "SELECT * FROM Orders WHERE Company = <<Company>>";
    EXPECT_EQ(Run(QStringLiteral("click SQLBtn\n"
                                 "expect QueryName Orders_Q1\n"
                                 "type Memo1 %1\n"
                                 "click OK\n"
                                 "expect TableList Orders_Q1\n"
                                 "expect rows Grid1 %2\n"
                                 "choose TableList Orders\n"
                                 "click SQLBtn\n"
                                 "type Memo1 PARAMETERS [E-mail] Text; SELECT * FROM Orders WHERE Email = [E-mail]\n"
                                 "click OK\n"
                                 "expect window Enter Query Definition Parameters\n"
                                 "click OK\n"
                                 "expect TableList Orders_Q2\n"
                                 "expect rows Grid1 %3\n")
                      .arg(typed)
                      .arg(ofCompany)
                      .arg(ofEmail)),
              0)
        << error_.toStdString();

    EXPECT_EQ(Setting("Orders_Q1TBL_CONTACT", "QueryTemplate"), typed);
    QDirIterator files(home_.path(), {"Orders_Q2TBL_CONTACT.aap"}, QDir::Files, QDirIterator::Subdirectories);
    ASSERT_TRUE(files.hasNext());
    QFile values(files.next());
    ASSERT_TRUE(values.open(QIODevice::ReadOnly));
    EXPECT_EQ(values.readAll(), "<<E-mail>>\r\n");
}

INSTANTIATE_TEST_SUITE_P(Generations, SqlScript, ::testing::Values(act::Generation::Act6, act::Generation::Act2005),
                         [](const ::testing::TestParamInfo<act::Generation>& info) {
                             return std::string(info.param == act::Generation::Act6 ? "Act6" : "Act2005");
                         });

}  // namespace
