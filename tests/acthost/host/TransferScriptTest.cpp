// The field transfer as a user drives it: the host program runs a script over its demo in
// either ACT! generation, and the demo's linked database and its ACT! database are read by
// engines of their own afterwards.
#include "tests/acthost/host/ScriptFixture.h"
#include "platform/inifiles/Profile.h"

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QScopeGuard>
#include <sqlite3.h>

namespace {

using namespace hostscript;

class TransferScript : public ScriptFixture {};
#include "platform/inifiles/Profile.h"

TEST_P(TransferScript, EveryAppendEntryAddsTheContactInViewOnce) {
    struct Case {
        const char* entry;
        bool act2005Only;
    };
    const Case cases[] = {
        {"menu Post Transaction\n", true},
        {"click TransActionBtn\n", false},
    };
    SetSetup("bAlwaysBlank", "1");  // the blank chooser otherwise comes first
    int expected = 0;
    for (const Case& c : cases) {
        if (c.act2005Only && Act6())
            continue;
        SCOPED_TRACE(c.entry);
        EXPECT_RUNS(c.entry);
        ++expected;
        const QList<TRow> added = Added();
        ASSERT_EQ(added.size(), expected);
        EXPECT_EQ(added.last()["Email"], kChrisEmail);
        EXPECT_EQ(added.last()["Company"], "Brindle Demo Inc.");
        EXPECT_EQ(UiLog(), "") << "nothing to say";
    }
    EXPECT_EQ(Orders().size(), before_ + expected);
}

TEST_P(TransferScript, HostileValuesArriveByteForByte) {
    const QString hostile = QString::fromUtf8("O'Brien \"x\"; <<Contact>> Ó Briain 名前");
    EXPECT_RUNS("set Company=" + hostile + "\nsave\nclick TransActionBtn\n");
    const QList<TRow> added = Added();
    ASSERT_EQ(added.size(), 1);
    EXPECT_EQ(added[0]["Company"], hostile);
    EXPECT_EQ(Chris("COMPANYNAME"), hostile);
}

// The same values into a table of a folder of text files, opened through the Data Source
// Selection dialog as a user opens one: every value arrives whole, a 10,000-character note
// included, and no placeholder expands.
TEST_P(TransferScript, HostileValuesIntoAFolderOfTextFiles) {
    const QString folder = home_.file("text/");
    ASSERT_TRUE(QDir().mkpath(folder));
    const auto write = [](const QString& path, const QByteArray& text) {
        QFile file(path);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(text);
    };
    write(folder + "schema.ini", "[orders.csv]\r\nColNameHeader=True\r\nFormat=CSVDelimited\r\nCharacterSet=65001\r\n"
                                 "Col1=Email Text Width 128\r\nCol2=Company Text Width 64\r\nCol3=Title Text Width 64\r\n"
                                 "Col4=Note Memo\r\n");
    write(folder + "orders.csv", "Email,Company,Title,Note\r\nsomeone@example.org,Other,,\r\n");
    SetSetup("bAlwaysBlank", "1");
    // The table "orders#csv" keeps its settings under its name without the "#".
    WriteSettingsFile("orderscsv", ".aal", {"E-mail -> Email"});
    WriteSettingsFile("orderscsv", ".aam", {"Company -> Company", "Title -> Title", "User 10 -> Note"});
    const QString company = QString::fromUtf8("Zoë O'Brien \"Ltd\"; <<Company>>");
    const QString title = QStringLiteral("x', \"y\"; DROP TABLE orders --");
    QString note;
    while (note.size() < 10000)
        note += QString::fromUtf8("O'Brien; Zoë <<Company>> \"1\",");
    note.truncate(10000);
    EXPECT_RUNS("click OpenDBBtn\nanswer file text/orders.csv 5\nclick OpenDBBtn\nclick OK\nexpect TableList orders#csv\n"
                "set Company=" + company + "\nset Title=" + title + "\nset User 10=" + note + "\nsave\n" + PostLine() +
                "expect rows Grid1 1\nscreenshot text.png\n");
    const QList<TRow> rows = testsupport::TableRows(folder, "orders#csv", "Text;");
    ASSERT_EQ(rows.size(), 2);
    EXPECT_EQ(rows[1]["Email"], kChrisEmail);
    EXPECT_EQ(rows[1]["Company"], company);
    EXPECT_EQ(rows[1]["Title"], title);
    EXPECT_EQ(rows[1]["Note"], note);
    EXPECT_EQ(rows[0]["Company"], "Other");
    EXPECT_FALSE(UiLog().contains("message")) << "nothing to say: " << UiLog().toStdString();
}

// Under ACT! 6 with automatic update on, a contact made in ACT! becomes a row at once.
TEST_P(TransferScript, ANewACT6ContactBecomesARow) {
    if (!Act6())
        GTEST_SKIP() << "ACT! 2005+ tells the control of no new contact";
    SetSetup("bAutoUpdate", "1");
    SetSetup("bAlwaysBlank", "1");
    WriteSettingsFile(".aam", {"Contact -> Status", "Company -> Company"});
    EXPECT_RUNS("menu New Record\n");
    const QList<TRow> added = Added();
    ASSERT_EQ(added.size(), 1);
    EXPECT_EQ(added[0]["Status"], "New Contact");
    EXPECT_EQ(Orders().size(), before_ + 1);
    EXPECT_EQ(Chris("COMPANYNAME"), "Brindle Demo Inc.") << "the new row is not written into another record";
    EXPECT_EQ(UiLog(), "");
}

// Blank fields: the chooser comes before each append unless "Always use these settings" was
// ticked; the fields are cleared in ACT! after the row is stored.
TEST_P(TransferScript, BlankingAfterTheAppend) {
    WriteSettingsFile(".aab", {"Title"});
    EXPECT_RUNS("set Title=Buyer\nsave\n"
                "click TransActionBtn\n"
                "expect window Select the ACT! fields you wish to clear after tranaction is posted\n"
                "check AlwaysUseChk on\n"
                "click OKBtn\n");
    EXPECT_EQ(Added().size(), 1);
    EXPECT_EQ(Chris("JOBTITLE"), "");
    // The choice kept: the next append asks nothing and blanks again.
    EXPECT_RUNS("set Title=Seller\nsave\nclick TransActionBtn\n");
    EXPECT_EQ(Added().size(), 2);
    EXPECT_EQ(Chris("JOBTITLE"), "");
}

// A lock another process holds on the linked database refuses the post: no row, nothing
// blanked, and a message that names the table.
TEST_P(TransferScript, ARefusedPostLeavesNoRowAndACTUnchanged) {
    WriteSettingsFile(".aab", {"Title"});
    SetSetup("bAlwaysBlank", "1");
    EXPECT_RUNS("set Title=Buyer\nsave\n");
    sqlite3* other = nullptr;
    ASSERT_EQ(sqlite3_open(Linked().toUtf8().constData(), &other), SQLITE_OK);
    {
        const auto close = qScopeGuard([&] { sqlite3_close(other); });
        ASSERT_EQ(sqlite3_exec(other, "BEGIN IMMEDIATE", nullptr, nullptr, nullptr), SQLITE_OK);
        EXPECT_RUNS("answer message OK\nclick TransActionBtn\n");
        sqlite3_exec(other, "ROLLBACK", nullptr, nullptr, nullptr);
    }
    EXPECT_EQ(Orders().size(), before_);
    EXPECT_EQ(Chris("JOBTITLE"), "Buyer");
    EXPECT_TRUE(UiLog().contains("\"Orders\"")) << UiLog().toStdString();
}

// With automatic update on, a save in ACT! writes into the row shown; under ACT! 2005+ a
// changed link field asks first: No writes into the row shown, Yes appends.
TEST_P(TransferScript, AnACTSaveUpdatesTheRowShown) {
    SetSetup("bAutoUpdate", "1");
    EXPECT_RUNS("set Company=Zeta Ltd\nsave\n");
    QMultiMap<QString, QString> byCompany;
    for (const TRow& row : Orders())
        byCompany.insert(row["Company"], row["Email"]);
    EXPECT_EQ(byCompany.values("Zeta Ltd"), QStringList{kChrisEmail});
    EXPECT_EQ(Orders().size(), before_);
    if (Act6())
        return;
    struct Case {
        const char* answer;
        int added;
    };
    for (const Case c : {Case{"No", 0}, Case{"Yes", 1}}) {
        SCOPED_TRACE(c.answer);
        const QString email = QStringLiteral("chris.%1@example.org").arg(c.answer);
        EXPECT_RUNS("answer message " + QString::fromLatin1(c.answer) + "\nset E-mail=" + email + "\nsave\n");
        int withEmail = 0;
        for (const TRow& row : Orders())
            withEmail += row["Email"] == email;
        EXPECT_EQ(withEmail, 1);
        EXPECT_EQ(Added().size(), c.added);
        EXPECT_EQ(Chris("EMAIL"), email);
    }
}

// A row edited in the grid and saved (by moving to another row) is written into the ACT! record
// in view, only with automatic update on.
TEST_P(TransferScript, ASavedRowIsWrittenBackIntoACT) {
    QString edit = "grid Grid1 dblclick 1 Company\nkey a\nkey c\nkey m\nkey e\nkey Return\ngrid Grid1 cell 2 Company\n";
    SetSetup("bAutoUpdate", "0");
    EXPECT_RUNS(edit);
    EXPECT_EQ(Chris("COMPANYNAME"), "Brindle Demo Inc.");
    SetSetup("bAutoUpdate", "1");
    EXPECT_RUNS(edit.replace("key a\n", "key b\n"));
    EXPECT_EQ(Chris("COMPANYNAME"), "bcme");
    QStringList companies;
    for (const TRow& row : Orders())
        if (row["Email"] == kChrisEmail)
            companies << row["Company"];
    EXPECT_TRUE(companies.contains("bcme")) << companies.join('|').toStdString();
    EXPECT_EQ(Orders().size(), before_);
}

// Tools (ACT! 2005+): Yes empties exactly the ticked tables; No keeps the dialog; Cancel deletes
// nothing.
TEST_P(TransferScript, ToolsEmptyOnlyWhatWasTicked) {
    if (Act6())
        GTEST_SKIP() << "the tools are a command of ACT! 2005+";
    const int contacts = Count(act::Entity::Contact), companies = Count(act::Entity::Company);
    ASSERT_GT(Count(act::Entity::Group), 0);
    EXPECT_RUNS("menu Vantor Tools\ncheck ContactsChk on\nclick Cancel\n");
    EXPECT_EQ(Count(act::Entity::Contact), contacts);
    // No keeps the dialog with its ticks; Yes to the second OK empties.
    EXPECT_RUNS("menu Vantor Tools\ncheck GroupsChk on\nanswer message No\nclick OK\nexpect GroupsChk on\n"
                "answer message Yes\nclick OK\n");
    EXPECT_EQ(Count(act::Entity::Group), 0);
    EXPECT_EQ(Count(act::Entity::Contact), contacts);
    EXPECT_EQ(Count(act::Entity::Company), companies);
}

// Tools under a role that may not delete records: ACT! refuses, nothing is emptied, and the
// control says which tables were not emptied.
TEST_P(TransferScript, ToolsEmptyNothingForARoleThatMayNotDelete) {
    if (Act6())
        GTEST_SKIP() << "the tools are a command of ACT! 2005+";
    const int contacts = Count(act::Entity::Contact), groups = Count(act::Entity::Group);
    EXPECT_RUNS("menu Vantor Tools\ncheck ContactsChk on\ncheck GroupsChk on\nanswer message Yes\nanswer message OK\nclick OK\n",
                QString::fromUtf8("logon Zoë Lambert\n"));
    EXPECT_EQ(Count(act::Entity::Contact), contacts);
    EXPECT_EQ(Count(act::Entity::Group), groups);
    EXPECT_TRUE(UiLog().contains("Not every table could be emptied")) << UiLog().toStdString();
    EXPECT_TRUE(UiLog().contains("Failed: Contacts")) << UiLog().toStdString();
    EXPECT_TRUE(UiLog().contains("Not tried: Groups")) << UiLog().toStdString();
}

// A role whose options allow nothing: every command run by name, hidden as its button is, does
// nothing (a command that ran would ask something no answer is queued for, and fail its line).
TEST_P(TransferScript, ARestrictedUserRunsNoCommandEvenByName) {
    QFile options(settings_ + "brindle.opt");
    ASSERT_TRUE(options.open(QIODevice::WriteOnly));
    options.write("[Options]\r\nAdministrative=1,1,1,1,1,1,1,1,\r\nStandard=1,1,1,1,1,1,1,1,\r\n"
                  "Manager=1,1,1,1,1,1,1,1,\r\nBrowse=0,0,0,0,0,0,0,0,\r\n");
    options.close();
    const QString commands = "command UnlinkthisDatabase1\ncommand OpenDBBtn\ncommand OpenDB1\ncommand LinkDBBtn\n"
                             "command MasterDetailBtn\ncommand TransActionBtn\ncommand Options1\n" +
                             QString(Act6() ? "" : "menu Post Transaction\n");
    EXPECT_RUNS(commands, QString::fromUtf8("logon Zoë Lambert\n"));
    EXPECT_EQ(Orders().size(), before_);
    EXPECT_FALSE(UiLog().contains("Data Source")) << UiLog().toStdString();

    // The administrator may: Unlink asks, and the database stays unlinked through a reload.
    EXPECT_RUNS("answer message Yes\ncommand UnlinkthisDatabase1\nexpect panCounter 0/0\nnext\nprev\n"
                "expect panCounter 0/0\n");
    EXPECT_TRUE(UiLog().contains("Permanently unlink this database")) << UiLog().toStdString();
    // The settings of the contact view on the control's tab (other views and tabs keep theirs).
    QDirIterator files(home_.path(), {"*.INI"}, QDir::Files, QDirIterator::Subdirectories);
    int read = 0;
    while (files.hasNext()) {
        const QString ini = files.next();
        const bool setup = plat::GetPrivateProfileString("Setup", "DefaultDB", "?", ini) != "?";
        if (!setup || ini.contains("_Brindle") || ini.contains("COMPANY"))
            continue;
        ++read;
        EXPECT_FALSE(plat::GetPrivateProfileString("Setup", "DefaultDB", "", ini).contains("Vantor Demo")) << ini.toStdString();
    }
    EXPECT_GT(read, 0);
}

// System Options as the administrator: the roles' options are written where the settings are,
// and under ACT! 2005+ the tab position goes to ACT!, which places the tab there.
TEST_P(TransferScript, SystemOptionsSavesTheRolesAndTheTabPosition) {
    const QString tabPosition = Act6() ? "" : "type TabPosSpin 3\n";
    EXPECT_RUNS("command Options1\nexpect window System Options\nchoose UserGrp Standard\n" + tabPosition + "click OKBtn\n");
    EXPECT_EQ(plat::GetPrivateProfileString("Options", "Standard", "<none>", settings_ + "brindle.opt"), "1,1,1,1,1,1,1,1,");
    EXPECT_EQ(plat::GetPrivateProfileString("Options", "Administrative", "<none>", settings_ + "brindle.opt"), "1,1,1,1,1,1,1,1,");
    if (Act6())
        return;
    QDirIterator files(home_.path(), {"*.ini", "*.INI"}, QDir::Files, QDirIterator::Subdirectories);
    QStringList positions;
    while (files.hasNext())
        if (const QString value = plat::GetPrivateProfileString("Plugin", "TabPosition", "", files.next()); !value.isEmpty())
            positions << value;
    EXPECT_EQ(positions, QStringList({"3"}));
}

INSTANTIATE_TEST_SUITE_P(Generations, TransferScript, ::testing::Values(act::Generation::Act6, act::Generation::Act2005),
                         GenerationName);

}  // namespace
