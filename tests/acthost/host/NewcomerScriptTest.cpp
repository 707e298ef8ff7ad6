// A newcomer's first session with the demo, in each ACT! generation: the program starts
// quietly, the Help buttons open the installed help page at their sections, the dialogs show
// what is linked, the windows show values as the grid does, the views are the generation's own
// and Post Transaction makes a numbered order.
#include "tests/acthost/host/ScriptFixture.h"

#include <QCoreApplication>
#include <QFile>
#include <QUrl>

using namespace hostscript;

namespace {

class NewcomerScript : public ScriptFixture {};
INSTANTIATE_TEST_SUITE_P(Generations, NewcomerScript, ::testing::Values(act::Generation::Act6, act::Generation::Act2005),
                         GenerationName);

TEST_P(NewcomerScript, TheFirstRunIsQuietAndTheHelpButtonsOpenTheirSections) {
    // The first run made the demo and ran the tab installer: nothing on stderr.
    EXPECT_EQ(error_, "");
    const QString help = QCoreApplication::applicationDirPath() + "/help/BrindleHelp.htm";
    ASSERT_TRUE(QFile::exists(help));
    EXPECT_RUNS("click HelpBtn\n"
                "click OpenDBBtn\nexpect window Data Source Selection\nexpect DatabaseFN " + Linked() + "\n"
                "click HelpBtn\nclick Cancel\n"
                "click SyncDBBtn\nexpect window Data Exchange Wizard\nclick HelpBtn\nclick CancelBtn\n");
    EXPECT_EQ(error_, "");
    const QString page = QUrl::fromLocalFile(help).toString();
    const QStringList opened = UiLog().split('\n').filter(QStringLiteral("shell open"));
    EXPECT_EQ(opened, QStringList({"shell open\t\t" + help + "\t", "shell open\t\t" + page + "#datasource\t",
                                   "shell open\t\t" + page + "#exchange\t"}));
    // Each section named is on the page.
    QFile file(help);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    const QString text = QString::fromUtf8(file.readAll());
    for (const char* section : {"window", "toolbar", "menus", "datasource", "fieldlinks", "newtable", "transfer", "lookups",
                                "export", "exchange", "triggers"})
        EXPECT_TRUE(text.contains(QStringLiteral("id=\"%1\"").arg(QLatin1String(section)))) << section;
}

TEST_P(NewcomerScript, WindowsShowWholeValuesAndPostTransactionMakesANumberedOrder) {
    // The first order of the first contact: its total as money in the Form View.
    const QString total = Act6() ? "$4,333.00" : "$1,680.00";
    EXPECT_RUNS("expect RECORDMANAGER " + kChris + "\n"
                "click FormViewBtn\nexpect Total " + total + "\nexpect Email " + kChrisEmail + "\nkey Escape\n" +
                PostLine() + "click Cancel\n");
    const QList<TRow> added = Added();
    ASSERT_EQ(added.size(), 1);
    EXPECT_GT(added[0]["Order Number"].toLongLong(), 10000);
    EXPECT_EQ(added[0]["Email"], kChrisEmail);
    EXPECT_EQ(added[0]["Status"], "Open");
    EXPECT_NE(added[0]["Order Date"], "<null>");
}

TEST_P(NewcomerScript, TheViewsAreTheGenerationsOwn) {
    const int status = Run("view groups\nexpect GroupViewNote " +
                           QString(Act6() ? "ACT! 6 tells the Vantor tab of contacts only: in the Groups view it keeps "
                                            "the rows of the last contact in view."
                                          : "The Vantor tab follows the group in view: it shows the rows that its field "
                                            "links for groups select (set them with its Link button while a group is in "
                                            "view). A table without links for groups shows all of its rows.") +
                           "\nview companies\n");
    EXPECT_EQ(status, Act6() ? 1 : 0) << error_.toStdString();
    EXPECT_EQ(error_.contains("ACT! 6 has no Companies view"), Act6()) << error_.toStdString();
}

}  // namespace
