// Connecting the record's database: the table list it fills, the table it selects, the login
// loop of a protected database, the quiet light path, and the messages of a failure.
#include "tests/control/host/HostFixture.h"
#include "tests/control/host/LinkedTables.h"

#include "control/BrindleLinks.h"
#include "dataview/LoginDlg.h"
#include "platform/inifiles/Profile.h"
#include "platform/widgets/ListBox.h"

#include <QFile>
#include <QLabel>
#include <QLineEdit>

using namespace plat;
using namespace hosttest;

namespace tablestest {

void MakeDatabase(const QString& file, const QStringList& statements, const QList<QStringList>& queries,
                  const QString& password) {
    TKADaoDatabase db;
    db.CreateAccessDatabase(file, dao::dbLangGeneral, password, QStringLiteral("40"), false);
    db.SetDatabase(file);
    db.SetDatabasePassword(password);
    db.SetConnected(true);
    for (const QString& sql : statements)
        db.CoreDatabase()->Execute(sql);
    for (const QStringList& query : queries)
        db.CreateQueryDef(query[0], query[1]);
    db.SetConnected(false);
}

TTableObj& Link(TBrindle& f, const QString& file, const QString& table) {
    f.bACT2005 = true;  // the host's database is always open
    if (!f.ScratchDatabase) {  // as the start-up leaves it
        f.ScratchDatabase = std::make_unique<TKADaoDatabase>();
        f.ScratchDbName = "aarTables.mdb";
        f.CreateMasterScratchTable();
    }
    f.DBList->Clear();
    auto* entry = new TTableObj(file, table);
    entry->TableName = table;
    f.DBList->AddObject(file, entry);
    f.TableList->clear();
    f.ChangeDB(*entry, false);
    return *entry;
}

}  // namespace tablestest

namespace {

using tablestest::Link;
using tablestest::MakeDatabase;

QStringList Items(const QComboBox* box) {
    QStringList items;
    for (int i = 0; i < box->count(); ++i)
        items << box->itemText(i);
    return items;
}

// What the user saw: message boxes by their text, login dialogs by their caption.
QStringList Shown(const ScriptedUi& ui) {
    QStringList shown;
    for (const UiCall& call : ui.Calls()) {
        if (call.Kind == UiCallKind::MessageBox)
            shown << call.Text;
        else if (call.Kind == UiCallKind::ShowModal)
            shown << "dialog " + call.Caption;
    }
    return shown;
}

class ChangeDB : public HostFixture {
protected:
    void SetUp() override {
        HostFixture::SetUp();
        file_ = home_.file("Sales.mdb");
        MakeDatabase(file_,
                     {"CREATE TABLE Customers (ID LONG, Name TEXT(50))", "CREATE TABLE Orders (ID LONG, Total CURRENCY)",
                      "CREATE TABLE [~Scratch] (ID LONG)", "CREATE TABLE Salaries (ID LONG)",
                      "INSERT INTO Customers (ID, Name) VALUES (1, 'Ann')"},
                     {{"Big Orders", "SELECT * FROM Orders WHERE Total > 100"}, {"~sq_hidden", "SELECT * FROM Orders"}},
                     QString());
    }

    QString file_;
};

TEST_F(ChangeDB, ReloadListsTheVisibleTablesThenQueriesOnce) {
    TBrindle& f = Form();
    f.UserRoleName = "Standard";
    const QString options = f.SettingsPath + "brindle.opt";
    ASSERT_TRUE(WritePrivateProfileString(file_ + "_Standard", "Salaries", "0", options));
    ASSERT_TRUE(WritePrivateProfileString(file_ + "_Restricted", "Orders", "0", options));

    TTableObj& entry = Link(f, file_, "orders");
    EXPECT_EQ(Items(f.TableList), QStringList({"Customers", "Orders", "Big Orders"}));
    EXPECT_EQ(entry.TableName, "Orders") << "the name as the list holds it";
    EXPECT_EQ(f.TableList->currentText(), "Orders");
    EXPECT_TRUE(f.KADTable->Active());
    EXPECT_EQ(f.KADTable->TableName(), "Orders");
    EXPECT_EQ(f.CurrentDB, file_);
    EXPECT_EQ(f.DefaultDB, file_);
    EXPECT_FALSE(f.KADDatabase->OnLogin);
    EXPECT_TRUE(Shown(ui_).isEmpty());

    // A caller that keeps the list: nothing is listed twice.
    f.ChangeDB(entry, false);
    EXPECT_EQ(Items(f.TableList), QStringList({"Customers", "Orders", "Big Orders"}));
}

TEST_F(ChangeDB, TheEntrysTableOrTheDefaultOrTheFirstIsOpened) {
    const struct {
        const char* Entry;
        const char* Default;
        const char* Opened;
        const char* Written;  // back into the entry, which names tables only
    } cases[] = {
        {"big orders", "", "Big Orders", ""},
        {"", "Orders", "Orders", "Orders"},
        {"", "", "Customers", "Customers"},
        {"Gone", "Orders", "Customers", "Customers"},
    };
    TBrindle& f = Form();
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Entry);
        f.DefaultTable = c.Default;
        const TTableObj& entry = Link(f, file_, c.Entry);
        EXPECT_EQ(entry.TableName, c.Written);
        EXPECT_EQ(f.TableList->currentText(), c.Opened);
        EXPECT_EQ(f.KADTable->TableOrQueryName(), c.Opened);
        EXPECT_TRUE(f.KADTable->Active());
    }
}

TEST_F(ChangeDB, KeepingTheConnectionMakesNoAttempt) {
    TBrindle& f = Form();
    f.bACT2005 = true;
    f.KADDatabase->SetDatabase(file_);
    f.TableList->addItem("Kept");
    f.edSearch->setText("smi");
    f.DataSource->SetDataSet(nullptr);
    TTableObj entry(file_, "Orders");
    entry.TableName = "Orders";

    f.ChangeDB(entry, true);
    EXPECT_FALSE(f.KADDatabase->Connected());
    EXPECT_EQ(Items(f.TableList), QStringList({"Kept"}));
    EXPECT_EQ(f.edSearch->text(), "");
    EXPECT_FALSE(f.TableList->isHidden());
    EXPECT_EQ(f.DataSource->DataSet(), f.KADTable.get());
    EXPECT_TRUE(Shown(ui_).isEmpty());
}

TEST_F(ChangeDB, AProtectedDatabaseAsksForItsPasswordUntilRightOrCancelled) {
    const QString locked = home_.file("Locked.mdb");
    MakeDatabase(locked, {"CREATE TABLE Payroll (ID LONG)"}, {}, "se;cret");
    const struct {
        const char* Name;
        QStringList Passwords;  // one login dialog answered per item; then the user cancels
        bool Connected;
        int Dialogs;
    } cases[] = {
        {"right at once", {"se;cret"}, true, 1},
        {"wrong, then right", {"nope", "se;cret"}, true, 2},
        {"cancelled", {}, false, 1},
        {"wrong, then cancelled", {"nope"}, false, 2},
    };
    TBrindle& f = Form();
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Name);
        ScopedUi ui;
        for (const QString& p : c.Passwords)
            ui.AnswerDialog([&locked, p](QDialog& d) {
                auto& login = dynamic_cast<TLoginDlg&>(d);
                EXPECT_EQ(login.Username->text(), "Admin");
                EXPECT_EQ(login.dbLbl->text(), locked);
                login.dbPassword->setText(p);
                return mrOk;
            });
        f.KADDatabase->SetDatabasePassword(QString());
        Link(f, locked, "Payroll");
        EXPECT_EQ(f.KADDatabase->Connected(), c.Connected);
        EXPECT_EQ(f.LoginCancelled, !c.Connected);
        QStringList dialogs(c.Dialogs, "dialog Database Login");
        EXPECT_EQ(Shown(ui), dialogs) << "a cancelled login ends quietly";
        EXPECT_EQ(Items(f.TableList), c.Connected ? QStringList({"Payroll"}) : QStringList());
        EXPECT_FALSE(f.KADDatabase->OnLogin);
        f.KADDatabase->SetConnected(false);
    }
}

TEST_F(ChangeDB, NoVisibleTableOrNoConnectionIsReportedBySource) {
    const QString empty = home_.file("Empty.mdb");
    MakeDatabase(empty, {}, {}, QString());
    const QString damaged = home_.file("Damaged.mdb");
    {
        QFile junk(damaged);
        ASSERT_TRUE(junk.open(QIODevice::WriteOnly));
        junk.write(QByteArray(4096, '\x7f'));
    }
    const struct {
        const char* Name;
        QString File;
        QString Site;
        QString Message;
    } cases[] = {
        {"no tables", empty, "", "Could not establish connection with: " + empty},
        {"damaged file", damaged, "", "Could not establish connection with: " + damaged},
        {"named by its site", damaged, "http://sp/sales", "Could not establish connection with: http://sp/sales"},
    };
    TBrindle& f = Form();
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Name);
        ScopedUi ui;
        f.SourceSite = c.Site;
        Link(f, c.File, "Orders");
        EXPECT_EQ(Shown(ui), QStringList({c.Message}));
        EXPECT_EQ(ui.Calls().last().Caption, gProductTitle);
        EXPECT_EQ(ui.Calls().last().Flags & MB_ICONMASK, MB_ICONWARNING);
        EXPECT_FALSE(f.KADTable->Active());
    }
    EXPECT_FALSE(traces_.filter("KADDatabase.Connected Except : ").isEmpty()) << "the reason goes to the trace";
}

TEST_F(ChangeDB, ATableThatCannotOpenIsReportedWithTheReason) {
    const QString file = home_.file("Broken.mdb");
    MakeDatabase(file, {"CREATE TABLE Orders (ID LONG)"}, {{"Lost", "SELECT * FROM Missing"}}, QString());
    TBrindle& f = Form();
    Link(f, file, "Lost");
    const QStringList shown = Shown(ui_);
    ASSERT_EQ(shown.size(), 1);
    EXPECT_TRUE(shown[0].startsWith("Could not open: " + file + "\r\n")) << shown[0].toStdString();
    EXPECT_GT(shown[0].size(), QString("Could not open: " + file + "\r\n").size()) << "with the reason";
}

}  // namespace
