// The field transfer as a user drives it: the host program runs a script over its demo in
// either ACT! generation, and the demo's linked database and its ACT! database are read by
// engines of their own afterwards.
#include "acthost/store/ActStore.h"
#include "acthost/store/DemoLinked.h"
#include "platform/inifiles/Profile.h"
#include "platform/jet/JetInstall.h"
#include "tests/acthost/host/HostScript.h"
#include "tests/support/DaoChecks.h"
#include "tests/support/TempHome.h"

#include <QDirIterator>
#include <QFile>
#include <QScopeGuard>
#include <gtest/gtest.h>
#include <sqlite3.h>

namespace {

using testsupport::TRow;

const QString kChris = QStringLiteral("Chris Huffman");  // the demo's first contact, in view at the start
const QString kChrisEmail = QStringLiteral("chris.huffman@brindledemoinc.com");

class TransferScript : public ::testing::TestWithParam<act::Generation> {
protected:
    void SetUp() override {
        plat::InstallJetEngine({QStringLiteral("3.6")}, false);
        // A first run makes the demo, its linked database and the control's settings.
        ASSERT_EQ(Run("quit\n"), 0);
        QDirIterator files(home_.path(), {"OrdersTBL_CONTACT.aam"}, QDir::Files, QDirIterator::Subdirectories);
        ASSERT_TRUE(files.hasNext());
        settings_ = files.next().section('/', 0, -2) + '/';
        before_ = Orders().size();
    }

    bool Act6() const { return GetParam() == act::Generation::Act6; }
    QString Linked() const { return act::DemoLinkedPath(GetParam()); }

    // Runs the script after the lines that bring the control's tab to the front following the
    // first contact; the exit status, with stderr kept for the failure's message.
    int Run(const QString& script) { return hostscript::Run(home_, Act6(), script + "uilog ui.txt\n", error_); }
    // What the UI service was asked in the last run, one call a line.
    QString UiLog() const {
        QFile file(home_.file("ui.txt"));
        return file.open(QIODevice::ReadOnly) ? QString::fromUtf8(file.readAll()) : QString();
    }

    QList<TRow> Orders() const { return testsupport::TableRows(Linked(), act::kDemoLinkedTable); }
    // The rows the transfers added: the demo's own orders all have a number.
    QList<TRow> Added() const {
        QList<TRow> rows;
        for (const TRow& row : Orders())
            if (row["Order Number"] == "<null>")
                rows << row;
        return rows;
    }

    // A field of the first contact in the ACT! database.
    QString Chris(const QString& column) const {
        const auto db = act::TActStore::Open(act::DefaultDemoPath(GetParam()));
        const QStringList ids = db->Lookup(act::Entity::Contact, "FULLNAME", "=", kChris);
        return ids.isEmpty() ? QStringLiteral("<none>") : db->Value(act::Entity::Contact, ids[0], column);
    }
    int Count(act::Entity entity) const { return act::TActStore::Open(act::DefaultDemoPath(GetParam()))->Count(entity); }

    // Writes a file of the control's settings folder ("OrdersTBL_CONTACT" + extension).
    void WriteSettingsFile(const QString& extension, const QStringList& lines) {
        QFile file(settings_ + "OrdersTBL_CONTACT" + extension);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write((lines.join("\r\n") + "\r\n").toUtf8());
    }
    // Sets a key of [Setup] in every settings file the control reads on this tab.
    void SetSetup(const QString& key, const QString& value) {
        QDirIterator files(home_.path(), {"*.INI"}, QDir::Files, QDirIterator::Subdirectories);
        int written = 0;
        while (files.hasNext()) {
            const QString ini = files.next();
            if (!plat::GetPrivateProfileString("Setup", "DefaultDB", "", ini).isEmpty()) {
                plat::WritePrivateProfileString("Setup", key, value, ini);
                ++written;
            }
        }
        ASSERT_GT(written, 0);
    }

    testsupport::TempHome home_;
    QString settings_;
    QString error_;
    int before_ = 0;
};

#define EXPECT_RUNS(script) EXPECT_EQ(Run(script), 0) << error_.toStdString()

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

INSTANTIATE_TEST_SUITE_P(Generations, TransferScript, ::testing::Values(act::Generation::Act6, act::Generation::Act2005),
                         [](const ::testing::TestParamInfo<act::Generation>& info) {
                             return std::string(info.param == act::Generation::Act6 ? "Act6" : "Act2005");
                         });

}  // namespace
