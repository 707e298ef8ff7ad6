// The System Options dialog on its own: each role's checks, what OK and the field buttons keep,
// names that would break the options file, and the settings copies with their question.
#include "dataview/OptionsDlg.h"

#include "control/Permissions.h"
#include "datasources/KDaoDataBase.h"
#include "platform/files/Files.h"
#include "platform/inifiles/Profile.h"
#include "platform/jet/JetInstall.h"
#include "platform/ui/ScriptedUi.h"
#include "tests/support/TempHome.h"

#include <QButtonGroup>
#include <QDir>
#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <gtest/gtest.h>

using namespace plat;

namespace {

// Parent folders are made first, so fixtures can place files in folders that do not exist yet. A
// failed ASSERT here leaves only this helper, not the calling test.
void Write(const QString& path, const QByteArray& content) {
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(content);
}

QByteArray Read(const QString& path) {
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray("<none>");
}

// A dialog over a database with the tables Orders and Lines, the query "Big" and a hidden
// table, whose settings folder holds the options file.
class OptionsDlg : public ::testing::Test {
protected:
    void SetUp() override {
        InstallJetEngine({QStringLiteral("3.6")}, false);
        folder_ = home_.file("settings/");
        QDir().mkpath(folder_);
        database_ = home_.file("Sales.mdb");
        db_ = std::make_unique<TKADaoDatabase>();
        db_->CreateAccessDatabaseEx(database_, "0x0409", "1252", "0", QString(), "40", false);
        db_->SetDatabase(database_);
        db_->SetConnected(true);
        // "[~Hidden]" checks that names beginning with "~" stay out of the tables list. The query
        // "Big" is created next and is still listed with the tables.
        for (const char* sql : {"CREATE TABLE Orders (ID LONG)", "CREATE TABLE Lines (ID LONG)", "CREATE TABLE [~Hidden] (ID LONG)"})
            db_->CoreDatabase()->Execute(sql);
        db_->CreateQueryDef("Big", "SELECT * FROM Orders");
        // The definitions are refreshed after the tables and the query are made, so the dialog
        // finds all of them.
        db_->RefreshDefinitions();
    }

    // A dialog as the control gives it, shown (FormShow run).
    std::unique_ptr<TOptionsDlg> Dialog(bool act2005 = true, const QString& databasePath = {}) {
        auto dialog = std::make_unique<TOptionsDlg>();
        dialog->bACT2005 = act2005;
        dialog->KADDatabase = db_.get();
        dialog->DatabasePath = databasePath.isEmpty() ? database_ : databasePath;
        dialog->SettingsFolder = folder_;
        // OK takes the settings folder from this edit, as the folder tests below show, so it must
        // start at the fixture folder.
        dialog->DefFolder->setText(folder_);
        dialog->FormShow();
        return dialog;
    }
    // Each item becomes its text plus "+" when checked or "-" otherwise, for example "Lines+". One
    // list comparison then checks both order and state.
    static QStringList Checked(const QListWidget* list) {
        QStringList items;
        for (int i = 0; i < list->count(); ++i)
            items << list->item(i)->text() + (list->item(i)->checkState() == Qt::Checked ? "+" : "-");
        return items;
    }
    // An exact-text match is required. When no item matches, the helper fails before any state is
    // flipped.
    static void Toggle(QListWidget* list, const QString& text) {
        QListWidgetItem* item = list->findItems(text, Qt::MatchExactly).value(0);
        ASSERT_TRUE(item) << text.toStdString();
        item->setCheckState(item->checkState() == Qt::Checked ? Qt::Unchecked : Qt::Checked);
    }
    QString Opt(const QString& section, const QString& key) {
        return GetPrivateProfileString(section, key, "<none>", folder_ + "brindle.opt");
    }

    // Members are destroyed in reverse order, so db_ is released before home_ removes the
    // temporary files.
    testsupport::TempHome home_;
    ScopedUi ui_;
    std::unique_ptr<TKADaoDatabase> db_;
    QString folder_, database_;
};

TEST_F(OptionsDlg, EachRoleShowsAndKeepsItsOwnChecks) {
    // The Manager role is preset with Lines hidden and alternating capability flags, so showing
    // that role must load these values from the file.
    ASSERT_TRUE(WritePrivateProfileString(database_ + "_Manager", "Lines", "0", folder_ + "brindle.opt"));
    ASSERT_TRUE(WritePrivateProfileString("Options", "Manager", "0,1,0,1,0,1,0,1,", folder_ + "brindle.opt"));
    auto dialog = Dialog();
    const QList<int> roles = dialog->Roles();
    // Index 0 is the Administrator role and index 1 is Manager, as the role switches below rely
    // on.
    EXPECT_EQ(roles, QList<int>({2, 3, 1, 0}));
    EXPECT_EQ(Checked(dialog->TablesListBox), QStringList({"Lines+", "Orders+", "Big+"})) << "\"~\" tables never listed";
    // Administrator: Orders hidden and "Define Queries" off.
    Toggle(dialog->TablesListBox, "Orders");
    Toggle(dialog->UserCapsList, "Define Queries");

    dialog->SetUserGrpIndex(1);  // Manager: its own checks from the file
    EXPECT_EQ(Checked(dialog->TablesListBox), QStringList({"Lines-", "Orders+", "Big+"}));
    // "0,1,0,1,..." maps in order onto the capability items: item 0 is unchecked and item 1 is
    // checked.
    EXPECT_EQ(dialog->UserCapsList->item(0)->checkState(), Qt::Unchecked);
    EXPECT_EQ(dialog->UserCapsList->item(1)->checkState(), Qt::Checked);
    // Switching roles saves the role shown before. Turning "Define Queries" off clears the fourth
    // flag, giving "1,1,1,0,1,1,1,1,".
    EXPECT_EQ(Opt("Options", "Administrative"), "1,1,1,0,1,1,1,1,") << "the role shown before was saved";
    EXPECT_EQ(Opt(database_ + "_Administrator", "Orders"), "0");

    dialog->SetUserGrpIndex(0);
    EXPECT_EQ(Checked(dialog->TablesListBox), QStringList({"Lines+", "Orders-", "Big+"}));
    EXPECT_EQ(dialog->UserCapsList->item(3)->checkState(), Qt::Unchecked);

    // Without ACT 2005 there are only three roles. The third button reads "Browse", but its
    // section name still uses "_Restricted".
    auto act6 = Dialog(false);
    EXPECT_EQ(act6->Roles(), QList<int>({2, 1, 0}));
    EXPECT_EQ(act6->UserButtons->button(2)->text(), "Browse");
    act6->SetUserGrpIndex(2);
    Toggle(act6->TablesListBox, "Big");
    act6->OKBtnClick();
    EXPECT_EQ(Opt(database_ + "_Restricted", "Big"), "0") << "Browse stands for Restricted in sections";
}

TEST_F(OptionsDlg, OkAndTheFieldButtonsKeepTheEdits) {
    for (const char* button : {"OK", "Add Field", "Delete Field"}) {
        SCOPED_TRACE(button);
        // Removing the file makes each round start from the defaults, where every flag is "1".
        QFile::remove(folder_ + "brindle.opt");
        auto dialog = Dialog();
        Toggle(dialog->UserCapsList, "Access Reports");
        const QString which = button;
        if (which == "OK")
            dialog->OKBtnClick();
        else if (which == "Add Field")
            dialog->AddACTFieldClick();
        else
            dialog->DeleteFieldBtnClick();
        EXPECT_EQ(dialog->result(), mrOk);
        // "Access Reports" is the eighth capability, so only the last flag turns to 0. All three
        // buttons save and close the dialog with mrOk.
        EXPECT_EQ(Opt("Options", "Administrative"), "1,1,1,1,1,1,1,0,");
        // AddFields and DeleteFields tell the caller which of the two field buttons closed the
        // dialog.
        EXPECT_EQ(dialog->AddFields, which == "Add Field");
        EXPECT_EQ(dialog->DeleteFields, which == "Delete Field");
    }

    // A folder that does not exist keeps the dialog open, without a message.
    auto dialog = Dialog();
    dialog->DefFolder->setText(home_.file("nowhere/"));
    dialog->OKBtnClick();
    EXPECT_NE(dialog->result(), mrOk);
    dialog->DefFolder->setText(home_.file("other"));
    QDir().mkpath(home_.file("other"));
    dialog->OKBtnClick();
    EXPECT_EQ(dialog->result(), mrOk);
    EXPECT_EQ(dialog->SettingsFolder, home_.file("other/"));
}

TEST_F(OptionsDlg, NamesThatWouldAddSectionsOrKeysAreRefused) {
    // A settings folder with a line break.
    auto dialog = Dialog();
    dialog->DefFolder->setText(folder_ + "\r\n[Options]");
    dialog->OKBtnClick();
    EXPECT_NE(dialog->result(), mrOk);
    // Exactly one message is expected, so building the dialog itself must show none.
    ASSERT_EQ(ui_.Calls().size(), 1);
    EXPECT_TRUE(ui_.Calls()[0].Text.contains("line break"));
    EXPECT_EQ(Read(folder_ + "brindle.opt"), "<none>") << "nothing written";

    // A database path that would close its section: the tables are not written, the rest is.
    auto hostile = Dialog(true, "/data/x]\r\n[Options");
    hostile->OKBtnClick();
    EXPECT_EQ(hostile->result(), mrOk);
    EXPECT_TRUE(ui_.Calls().last().Text.contains("/data/x]")) << ui_.Calls().last().Text.toStdString();
    EXPECT_EQ(Opt("Options", "Administrative"), "1,1,1,1,1,1,1,1,");
    EXPECT_FALSE(Read(folder_ + "brindle.opt").contains("Orders"));

    // A table whose name holds "=": the other tables are written, it is not.
    db_->CoreDatabase()->Execute("CREATE TABLE [a=b] (ID LONG)");
    db_->RefreshDefinitions();
    auto withTable = Dialog();
    Toggle(withTable->TablesListBox, "a=b");
    withTable->OKBtnClick();
    EXPECT_TRUE(ui_.Calls().last().Text.contains("\"a=b\"")) << ui_.Calls().last().Text.toStdString();
    EXPECT_EQ(Opt(database_ + "_Administrator", "Orders"), "1");
    // No key "a" shows that the name was not split at "=" into a key and a value.
    EXPECT_EQ(Opt(database_ + "_Administrator", "a"), "<none>");
    EXPECT_FALSE(Read(folder_ + "brindle.opt").contains("a=b"));
}

class SettingsCopies : public OptionsDlg {
protected:
    void SetUp() override {
        OptionsDlg::SetUp();
        from_ = home_.file("from/");
        to_ = home_.file("to/");
        // The databases stay, with the log files of the one open there.
        for (const char* name : {"a.aam", "b.aan", "c.ini", "Data.MDB", "lock.Ldb", "keys.REG", "Data.MDB-wal",
                                 "Data.mdb-SHM", "old.mdb-journal"})
            Write(from_ + name, QByteArray("new ") + name);
        QDir().mkpath(from_ + "sub");
    }
    // The File Copy question answered with each result in turn.
    void Answer(const QList<int>& results) {
        // One queued answer is used for each "File Copy" question, in the order given.
        for (int result : results)
            ui_.AnswerDialog([result](QDialog&) { return result; }, "File Copy");
    }
    QStringList Copied() {
        QStringList names = QDir(to_).entryList(QDir::Files | QDir::System, QDir::Name);
        for (QString& name : names)
            name += Read(to_ + name).startsWith("new") ? "*" : "";
        return names;
    }
    QString from_, to_;
};

TEST_F(SettingsCopies, TheAnswersDecideWhatIsReplaced) {
    const struct {
        const char* Case;
        QList<int> Answers;
        const char* Copied;  // "*" marks a file replaced or copied
    } cases[] = {
        {"Yes then No", {mrYes, mrNo}, "a.aam*,b.aan,c.ini*"},
        {"Yes To All", {mrYesToAll}, "a.aam*,b.aan*,c.ini*"},
        {"No To All", {mrNoToAll}, "a.aam,b.aan,c.ini*"},
        {"closed", {mrCancel}, "a.aam,b.aan"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Case);
        QDir(to_).removeRecursively();
        Write(to_ + "a.aam", "old");
        Write(to_ + "b.aan", "old");
        Answer(c.Answers);
        EXPECT_TRUE(TOptionsDlg::CopySettingsFiles(from_, to_).isEmpty());
        EXPECT_EQ(Copied().join(','), c.Copied);
        // No answers left over shows that "Yes To All" and "No To All" each end the questions
        // after a single answer.
        EXPECT_EQ(ui_.PendingAnswers(), 0);
    }
}

TEST_F(SettingsCopies, LinksAreNeitherFollowedNorWrittenThrough) {
    QDir().mkpath(to_);
    Write(home_.file("secret.txt"), "secret");
    ASSERT_TRUE(QFile::link(home_.file("secret.txt"), from_ + "leak.aam"));
    Write(home_.file("victim.txt"), "victim");
    ASSERT_TRUE(QFile::link(home_.file("victim.txt"), to_ + "c.ini"));
    Answer({mrYesToAll});
    const QStringList failures = TOptionsDlg::CopySettingsFiles(from_, to_);
    // Both the link in the source and the link at the destination are reported, while a.aam is
    // still copied, so a failure does not stop the other copies.
    EXPECT_EQ(failures.size(), 2) << failures.join('|').toStdString();
    EXPECT_TRUE(failures.join('|').contains("leak.aam"));
    EXPECT_TRUE(failures.join('|').contains("c.ini"));
    EXPECT_EQ(Read(home_.file("victim.txt")), "victim");
    EXPECT_FALSE(QFileInfo::exists(to_ + "leak.aam"));
    EXPECT_EQ(Read(to_ + "a.aam"), "new a.aam");

    // The dialog names the failed copies in one message.
    Write(folder_ + "c.ini", "new c.ini");
    auto dialog = Dialog();
    ui_.AnswerFolder(to_);
    ui_.AnswerDialog([](QDialog&) { return mrYesToAll; }, "File Copy");
    // Export copies from the settings folder to the folder picked in the answer. The c.ini link
    // already in to_ must then show up in the final message.
    dialog->ExportSettingsBtnClick();
    ASSERT_FALSE(ui_.Calls().isEmpty());
    EXPECT_TRUE(ui_.Calls().last().Text.contains("c.ini")) << ui_.Calls().last().Text.toStdString();
}

}  // namespace
