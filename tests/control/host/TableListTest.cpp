// The table list and the active table: a table and a saved query chosen, a query without
// parameter values given up, the detail controls, the settings key, the layout INI's name and
// the control hint, the detail choice kept per table, and the exchange waiting for a table.
#include "tests/control/host/HostFixture.h"
#include "tests/control/host/LinkedTables.h"

#include "control/BrindleLinks.h"
#include "platform/files/Files.h"
#include "platform/inifiles/Profile.h"
#include "platform/widgets/DBGrid.h"
#include "platform/widgets/DBNavigator.h"
#include "platform/widgets/Panel.h"

#include <QLabel>
#include <QRegularExpression>
#include <QToolButton>

using namespace plat;
using namespace hosttest;


namespace {

using tablestest::Link;
using tablestest::MakeDatabase;

class TableList : public HostFixture {
protected:
    void SetUp() override {
        HostFixture::SetUp();
        // The database file is created in the fixture's home folder, so each test starts from a
        // newly written file.
        file_ = home_.file("Shop.mdb");
        // There are two tables and three customers, two of them in Paris, plus two saved queries;
        // "By City" declares a parameter, so it can open only when values for it are supplied.
        MakeDatabase(file_,
                     {"CREATE TABLE Customers (ID LONG, Name TEXT(50), City TEXT(50))",
                      "CREATE TABLE Orders (ID LONG, Customer LONG)",
                      "INSERT INTO Customers (ID, Name, City) VALUES (1, 'Ann', 'Paris')",
                      "INSERT INTO Customers (ID, Name, City) VALUES (2, 'Bob', 'Rome')",
                      "INSERT INTO Customers (ID, Name, City) VALUES (3, 'Cy', 'Paris')"},
                     {{"Paris Customers", "SELECT * FROM Customers WHERE City = 'Paris'"},
                      {"By City", "PARAMETERS [Which City] Text; SELECT * FROM Customers WHERE City = [Which City]"}},
                     QString());
        TBrindle& f = Form();
        // Settings keys, grid save names and parameter file names all end in this record-type
        // name, so the expected strings below end in TBL_CONTACT.
        f.ACTTableName = "TBL_CONTACT";
        f.SettingsINI = home_.file("Shop_TBL_CONTACT.INI");
    }

    // Chooses an item of the table list as the user does.
    void Choose(const QString& name) {
        TBrindle& f = Form();
        // Setting the index does not run the change handler by itself, so the test calls it the
        // way the combo's change event would.
        f.TableList->setCurrentIndex(f.TableList->findText(name));
        f.TableListChange();
    }

    // Full path of the test database; the tooltip and the layout INI name are both derived from
    // it.
    QString file_;
};

TEST_F(TableList, ATableThenASavedQueryBecomeTheActiveTable) {
    TBrindle& f = Form();
    Link(f, file_, "Customers");
    EXPECT_EQ(f.KADTable->TableName(), "Customers");
    EXPECT_TRUE(f.KADTable->Active());
    EXPECT_EQ(f.PrevTableIndex, 0);
    EXPECT_EQ(f.DefaultTable, "Customers");
    // The grid's save name is the active name, then the record type, then a trailing 1:
    // "Customers" + "TBL_CONTACT" + "1".
    EXPECT_EQ(f.Grid1->RegistrySaveName, "CustomersTBL_CONTACT1");
    EXPECT_EQ(f.toolTip(), file_ + ", [Customers]");
    // The expected layout name drops the four-character extension and then strips every character
    // outside A-Z, a-z and 0-9 (slashes, dots, spaces). The result goes under the settings path
    // with ".ini" added.
    EXPECT_EQ(f.LayoutINIFN, f.SettingsPath + file_.chopped(4).remove(QRegularExpression("[^A-Za-z0-9]")) + ".ini");

    Choose("Paris Customers");
    EXPECT_EQ(f.KADTable->QueryDefName(), "Paris Customers");
    // Opening a saved query clears the table name, so only one of the two names is set at a time.
    EXPECT_EQ(f.KADTable->TableName(), "");
    ASSERT_TRUE(f.KADTable->Active());
    // Only Ann and Cy live in Paris, so the query yields two of the three rows.
    EXPECT_EQ(f.KADTable->RecordCount(), 2);
    EXPECT_EQ(f.PrevTableIndex, f.TableList->findText("Paris Customers"));
    EXPECT_EQ(f.DefaultTable, "Paris Customers");
    EXPECT_EQ(f.Grid1->RegistrySaveName, "Paris CustomersTBL_CONTACT1");
    EXPECT_EQ(f.toolTip(), file_ + ", [Paris Customers]");
}

TEST_F(TableList, AQueryTakesItsParametersFromItsFileOrIsGivenUp) {
    const struct {
        const char* Name;
        QStringList Values;  // of the parameter file; none: no file
        const char* Shown;
        int Rows;
    } cases[] = {
        {"no values", {}, "Customers", 3},
        {"kept values", {"Rome"}, "By City", 1},
    };
    TBrindle& f = Form();
    // The parameter file is named by the query name plus the record type, with the .aap extension,
    // in the settings path.
    const QString parameterFile = f.SettingsPath + "By CityTBL_CONTACT.aap";
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Name);
        // It is deleted before every case so that one case's stored values cannot carry into the
        // next.
        DeleteFile(parameterFile);
        if (!c.Values.isEmpty()) {
            TStringList values(c.Values);
            values.SaveToFile(parameterFile);
        }
        // Relinking makes Customers the active table again before each case chooses the query.
        Link(f, file_, "Customers");
        Choose("By City");
        EXPECT_EQ(f.TableList->currentText(), c.Shown);
        // Whether the query opens or is given up, the shown item and the remembered previous index
        // must agree.
        EXPECT_EQ(f.TableList->currentIndex(), f.PrevTableIndex);
        const QString shown = f.KADTable->TableOrQueryName();
        EXPECT_EQ(shown, c.Shown);
        ASSERT_TRUE(f.KADTable->Active());
        EXPECT_EQ(f.KADTable->RecordCount(), c.Rows);
        // A failed attempt must not create the file, and a successful one must not delete it.
        EXPECT_EQ(FileExists(parameterFile), !c.Values.isEmpty()) << "the file exists only while there are values";
    }
}

TEST_F(TableList, DetailControlsShowOnlyWithASecondTable) {
    const QString single = home_.file("Single.mdb");
    // One table and no queries leave nothing that could serve as a detail.
    MakeDatabase(single, {"CREATE TABLE Only (ID LONG)"}, {}, QString());
    const struct {
        QString File;
        const char* Table;
        bool Shown;
        QStringList Details;
    } cases[] = {
        {single, "Only", false, {}},
        {file_, "Orders", true, {"Customers", "By City", "Paris Customers", "<none>"}},
    };
    TBrindle& f = Form();
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Table);
        Link(f, c.File, c.Table);
        EXPECT_EQ(f.DetailList->isHidden(), !c.Shown);
        EXPECT_EQ(f.DetailListLbl->isHidden(), !c.Shown);
        // The second navigator stays hidden after linking because no detail table has been opened
        // yet.
        EXPECT_TRUE(f.Navigator2->isHidden()) << "no detail is open";
        EXPECT_FALSE(f.MasterDetailBtn->isEnabled());
        if (!c.Shown)
            continue;
        QStringList details;
        for (int i = 0; i < f.DetailList->count(); ++i)
            details << f.DetailList->itemText(i);
        EXPECT_EQ(details, c.Details) << "every other table and query, and no detail";
        EXPECT_EQ(f.DetailList->currentText(), "<none>");
    }
}

TEST_F(TableList, SettingsKeyKeepsPlainCharactersAndAddsTheRecordType) {
    const struct {
        const char* Table;
        const char* Query;
        const char* ActTable;
        const char* Key;
    } cases[] = {
        {"Order Details", "", "TBL_CONTACT", "Order DetailsTBL_CONTACT"},
        {"", "Sales.2004 Q1", "TBL_COMPANY", "Sales2004 Q1TBL_COMPANY"},
        {"$$$", "", "TBL_GROUP", "TBL_GROUP"},
        {"Caf\u00e9/#1_x-y", "", "TBL_CONTACT", "Caf1_x-yTBL_CONTACT"},
        {"", "", "TBL_CONTACT", ""},
    };
    TBrindle& f = Form();
    for (const auto& c : cases) {
        f.ACTTableName = c.ActTable;
        // fromUtf8 turns the accented character into one character instead of raw bytes, so its
        // removal is actually tested.
        f.KADTable->SetTableName(QString::fromUtf8(c.Table));
        // Each case sets one of the two names and empties the other.
        f.KADTable->SetQueryDefName(c.Query);
        EXPECT_EQ(f.GetSettingsKey(*f.KADTable), c.Key) << c.Table << c.Query;
    }
}

TEST_F(TableList, LayoutFileIsNamedByTheDatabaseWithoutExtensionOrSecrets) {
    const struct {
        const char* Database;
        const char* Name;
    } cases[] = {
        {"/home/john.doe/a.mdb", "homejohndoea"},
        {"/home/john.doe/b.mdb", "homejohndoeb"},
        {"C:\\Data\\Orders.mdb", "CDataOrders"},
        {"/data/v1.2/Sales", "datav12Sales"},
        {"/data/dBase files/", "datadBasefiles"},
        {"ODBC;DSN=Sales;PWD=x", "ODBCDSNSales"},
        {"ODBC;pwd={a;b}}.c};DSN=Sales;Password=y.z;UID=sam", "ODBCDSNSalesUIDsam"},
    };
    TBrindle& f = Form();
    // The database is never connected; the after-connect handler is called directly with it for
    // each name.
    TKADaoDatabase db;
    for (const auto& c : cases) {
        db.SetDatabase(c.Database);
        f.KADDatabaseAfterConnect(db);
        EXPECT_EQ(f.LayoutINIFN, f.SettingsPath + c.Name + ".ini") << c.Database;
        // The default and current database names keep the raw string, not the stripped one.
        EXPECT_EQ(f.DefaultDB, c.Database);
        EXPECT_EQ(f.CurrentDB, c.Database);
    }

    Link(f, file_, "Customers");
    // The database is disconnected and given an ODBC string, so the table cannot reopen, yet the
    // handler still rebuilds the hint from the new string.
    f.KADDatabase->SetConnected(false);
    f.KADDatabase->SetDatabase("ODBC;DSN=Sales;PWD=secret");
    try {
        f.TableListChange();
    } catch (const Exception&) {
        // Without its database the table cannot open; the hint is set all the same.
    }
    // In the hint, the password value is replaced by five asterisks.
    EXPECT_EQ(f.toolTip(), "ODBC;DSN=Sales;PWD=*****, [Customers]") << "the hint shows no password";
}

TEST_F(TableList, TheDetailChoiceIsKeptPerTable) {
    TBrindle& f = Form();
    int choices = 0;
    // Each detail-choice message reaching the form's message window is counted, so a test can tell
    // it arrived exactly once.
    f.MessageWindow().On(UM_DETAILCHOICE, [&](WPARAM, LPARAM) -> LRESULT { return ++choices; });
    Link(f, file_, "Customers");
    // The INI section is the settings key, table name plus record type.
    const QString section = "CustomersTBL_CONTACT";

    // Closing the table remembers the detail shown; the next set-up offers it again.
    f.DetailList->setCurrentIndex(f.DetailList->findText("Orders"));
    // Closing the table is what writes the shown detail, which the next line reads back.
    f.KADTable->Close();
    EXPECT_EQ(GetPrivateProfileString(section, "Detail", "", f.SettingsINI), "Orders");
    const struct {
        const char* Stored;
        bool DetailOpen;
        const char* Offered;
    } cases[] = {
        {"Orders", false, "Orders"},
        {"orders", false, "Orders"},
        {"Gone", false, "<none>"},
        {"", false, "<none>"},
        {"Orders", true, "<none>"},
    };
    f.KADTable->Open();
    // Pumping lets the messages queued by reopening run before the loop resets the counter.
    Pump();
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Stored);
        ASSERT_TRUE(WritePrivateProfileString(section, "Detail", c.Stored, f.SettingsINI));
        // KADTable2 holds the detail; each case names it Orders and leaves it open or closed.
        f.KADTable2->Close();
        f.KADTable2->SetTableName("Orders");
        f.KADTable2->SetActive(c.DetailOpen);
        choices = 0;
        f.SetupGrid();
        EXPECT_EQ(f.DetailList->currentText(), c.Offered);
        // The choice message is handled only once the event loop runs, so the count is checked
        // after pumping.
        Pump();
        EXPECT_EQ(choices, 1) << "the detail is opened once the event is done";
    }
}

TEST_F(TableList, AnExchangeWaitingForATableRunsOnceUnattended) {
    TBrindle& f = Form();
    QList<WPARAM> runs;
    f.MessageWindow().On(UM_DATAEXCHANGE, [&](WPARAM unattended, LPARAM) -> LRESULT {
        runs << unattended;
        return 0;
    });
    // The flag is raised before any table is linked, so the exchange has to wait for one.
    f.ExchangePending = true;
    Link(f, file_, "Customers");
    Choose("Orders");
    Pump();
    // Linking and then choosing again give two table changes, yet the exchange runs only once,
    // with 1 passed as its unattended argument, and the flag is cleared.
    EXPECT_EQ(runs, QList<WPARAM>({1}));
    EXPECT_FALSE(f.ExchangePending);
}

}  // namespace
