// The SQL command and query parameters: a table's SQL becoming a saved query shown in its
// place, a query's SQL replaced from its kept template, ACT! values filled in as single
// literals, engine errors shown; the make-table run (done, refused, failed, aborted); the
// parameter dialog, the presets and the edit of a query's values.
#include "tests/control/host/HostFixture.h"
#include "tests/control/host/LinkedTables.h"

#include "dataview/ActFieldsDlg.h"
#include "dataview/QueryDefDlgU.h"
#include "dataview/SQLU.h"
#include "platform/files/Files.h"
#include "platform/inifiles/IniFiles.h"
#include "platform/widgets/ListBox.h"

#include <QComboBox>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QTableWidget>
#include <QTimer>
#include <QToolBar>
#include <sqlite3.h>

using namespace plat;
using namespace hosttest;

namespace {

using tablestest::Link;
using tablestest::MakeDatabase;

class SqlCommand : public HostFixture {
protected:
    // Ann O'Brien in view (ACT! 2005+); the linked database with ten customers and the table
    // "Seen" of two of them, on Customers.
    void Start() {
        StartWithAnn(act::Generation::Act2005);
        file_ = home_.file("Shop.mdb");
        QStringList statements = {"CREATE TABLE Customers (ID LONG, Name TEXT(50), City MEMO)",
                                  "CREATE TABLE Seen (ID LONG, Name TEXT(50))",
                                  "INSERT INTO Seen (ID, Name) VALUES (2, 'BOB')",
                                  "INSERT INTO Seen (ID, Name) VALUES (4, 'dan')"};
        const QStringList names = {"Ann", "Bob", "Cy", "Dan", "Eve", "Fay", "Gus", "Hal", "Ida", "Jo"};
        for (int i = 0; i < names.size(); ++i)
            statements << QStringLiteral("INSERT INTO Customers (ID, Name, City) VALUES (%1, '%2', '%3')")
                              .arg(i + 1)
                              .arg(names[i], i % 2 ? "Rome" : "Paris");
        MakeDatabase(file_, statements,
                     {{"By City", "PARAMETERS [User 10] Text; SELECT * FROM Customers WHERE City = [User 10]"}}, QString());
        TBrindle& f = Form();
        f.ACTTableName = "TBL_CONTACT";
        f.SettingsINI = home_.file("Shop_TBL_CONTACT.INI");
        Link(f, file_, "Customers");
        ASSERT_TRUE(f.KADTable->Active());
    }

    // The user's answer to the SQL dialog: what it offered is kept, the SQL (when given) and
    // the query name (when given) typed, then OK.
    void AnswerSql(const QString& sql, const QString& name = {}) {
        ui_.AnswerDialog(
            [this, sql, name](QDialog& d) {
                auto& dlg = dynamic_cast<TSQLDlg&>(d);
                offered_ = dlg.Memo1->toPlainText();
                offeredName_ = dlg.QueryName->isHidden() ? QStringLiteral("<hidden>") : dlg.QueryName->text();
                if (!sql.isNull())
                    dlg.Memo1->setPlainText(sql);
                if (!name.isEmpty())
                    dlg.QueryName->setText(name);
                return mrOk;
            },
            "SQL Commands");
    }

    // Adds a customer with the fields bound as values.
    void AddCustomer(int id, const QString& name, const Variant& city) {
        const dao::RecordsetPtr rows = Form().KADDatabase->CoreDatabase()->OpenRecordset("Customers", dao::dbOpenTable);
        rows->AddNew();
        rows->FieldByName("ID")->SetValue(Variant(id));
        rows->FieldByName("Name")->SetValue(Variant(name));
        rows->FieldByName("City")->SetValue(city);
        rows->Update();
    }

    // A field of every row of the table or query shown, from the first.
    QStringList Shown(const QString& field) {
        db::TKADaoTable& t = *Form().KADTable;
        QStringList values;
        for (t.First(); !t.Eof(); t.Next())
            values << t.FieldByName(field).AsString();
        return values;
    }

    QStringList Queries() { return Form().KADDatabase->QueryDefNames(); }
    QStringList Tables() { return Form().KADDatabase->TableNames(); }
    QString Template(const QString& query) {
        return TIniFile(Form().SettingsINI).ReadString(query + "TBL_CONTACT", "QueryTemplate", "<none>");
    }
    // The texts of the message dialogs shown so far.
    QStringList Messages() const { return ui_.MessageTexts(); }

    QString file_;
    QString offered_, offeredName_;
};

TEST_F(SqlCommand, ATableSqlBecomesASavedQueryShownInItsPlace) {
    Start();
    TBrindle& f = Form();
    const QString start = "SELECT * FROM [Customers] ";
    const struct {
        const char* Name;
        QString Typed;  // null: left as offered
        QString Created;
    } unchanged[] = {
        {"left as offered", QString(), ""},
        {"line breaks alone", "SELECT *\r\nFROM [Customers]\n", ""},
    };
    for (const auto& c : unchanged) {
        SCOPED_TRACE(c.Name);
        AnswerSql(c.Typed);
        f.SQLBtnClick();
        EXPECT_EQ(offered_, start);
        EXPECT_EQ(offeredName_, "Customers_Q1");
        EXPECT_EQ(Queries(), QStringList{"By City"});
        EXPECT_EQ(f.KADTable->TableName(), "Customers");
        EXPECT_TRUE(f.KADTable->Active());
    }

    // The words on either side of a line break stay apart.
    f.KADDatabase->CreateQueryDef("Customers_Q1", "SELECT * FROM Customers");
    AnswerSql("SELECT ID, Name\nFROM Customers\r\nWHERE City = 'Rome'");
    f.SQLBtnClick();
    EXPECT_EQ(offeredName_, "Customers_Q2");
    EXPECT_EQ(f.KADDatabase->GetQueryDefSQL("Customers_Q2"), "SELECT ID, Name FROM Customers WHERE City = 'Rome'");
    EXPECT_EQ(f.TableList->currentText(), "Customers_Q2");
    EXPECT_TRUE(f.KADTable->TableName().isEmpty());
    EXPECT_EQ(f.KADTable->QueryDefName(), "Customers_Q2");
    EXPECT_EQ(Shown("Name"), QStringList({"Bob", "Dan", "Fay", "Hal", "Jo"}));
    EXPECT_EQ(Template("Customers_Q2"), "<none>") << "SQL without placeholders needs no template";
}

// Each ACT! value becomes one literal the engine binds: the query selects exactly the rows
// holding the value, whatever it holds.
TEST_F(SqlCommand, PlaceholdersBecomeOneLiteralAndTheTemplateIsKept) {
    Start();
    TBrindle& f = Form();
    const QString hostile[] = {"O'Brien \"Ltd\"", "x'; DELETE FROM Customers; --", "<<Company>>", "NULL",
                               QString(10000, 'w')};
    int id = 100;
    for (const QString& value : hostile)
        AddCustomer(++id, "Hostile", value);
    AddCustomer(200, "Nothing", Variant::Null());
    id = 100;
    int n = 0;
    for (const QString& value : hostile) {
        SCOPED_TRACE(value.left(40).toStdString());
        session_->Db().Update(act::Entity::Contact, ann_, {{"USER10", value}});  // a memo: no length limit
        Link(f, file_, "Customers");
        const QString typed = "SELECT * FROM Customers WHERE City = <<User 10>> ORDER BY ID";
        const QString name = QStringLiteral("Hostile%1").arg(++n);
        AnswerSql(typed, name);
        f.SQLBtnClick();
        ASSERT_EQ(f.KADTable->QueryDefName(), name) << Messages().join('|').toStdString();
        EXPECT_EQ(Shown("ID"), QStringList{QString::number(++id)});
        EXPECT_EQ(f.QueryTemplate, typed);
        EXPECT_EQ(Template(name), typed);
    }
    EXPECT_EQ(f.KADDatabase->CoreDatabase()->OpenRecordset("Customers", dao::dbOpenTable)->RecordCount(), 16);
}

TEST_F(SqlCommand, ASavedQueryStartsFromItsKeptTemplate) {
    Start();
    TBrindle& f = Form();
    session_->Db().Update(act::Entity::Contact, ann_, {{"CITY", "Rome"}});
    const QString typed = "SELECT * FROM Customers WHERE City = <<City>>";
    AnswerSql(typed);
    f.SQLBtnClick();
    ASSERT_EQ(f.KADTable->QueryDefName(), "Customers_Q1");
    ASSERT_EQ(Shown("Name").size(), 5);

    // The next contact's values come from the template, not from today's translation.
    session_->Db().Update(act::Entity::Contact, ann_, {{"CITY", "Paris"}});
    AnswerSql(QString());
    f.SQLBtnClick();
    EXPECT_EQ(offered_, typed);
    EXPECT_EQ(offeredName_, "<hidden>");
    EXPECT_EQ(Template("Customers_Q1"), typed);

    const QString again = "SELECT * FROM Customers WHERE City = <<City>> AND ID > 4";
    AnswerSql(again);
    f.SQLBtnClick();
    EXPECT_EQ(f.KADDatabase->GetQueryDefSQL("Customers_Q1"), "SELECT * FROM Customers WHERE City = \"Paris\" AND ID > 4");
    EXPECT_EQ(Template("Customers_Q1"), again);
    EXPECT_TRUE(f.KADTable->Active());
    EXPECT_EQ(Shown("Name"), QStringList({"Eve", "Gus", "Ida"}));
}

TEST_F(SqlCommand, EngineErrorsReachTheUserAndChangeNothing) {
    Start();
    TBrindle& f = Form();
    const struct {
        const char* Name;
        QString Sql, Query;
    } cases[] = {
        {"a name taken", "SELECT * FROM Customers", "By City"},
        {"bad SQL", "SELEC * FORM Customers", "Broken"},
        {"a missing table", "SELECT * FROM Nowhere", "Missing"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Name);
        const qsizetype before = Messages().size();
        AnswerSql(c.Sql, c.Query);
        ui_.AnswerMessage(mrOk);
        f.SQLBtnClick();
        ASSERT_EQ(Messages().size(), before + 1);
        EXPECT_FALSE(Messages().last().isEmpty());
        EXPECT_EQ(Queries(), QStringList{"By City"});
        EXPECT_EQ(f.KADTable->TableName(), "Customers");
        EXPECT_TRUE(f.KADTable->Active());
    }
}

// ---- the make-table run -----------------------------------------------------------------------

class MakeTable : public SqlCommand {
protected:
    void Start(const QString& key) {
        SqlCommand::Start();
        TBrindle& f = Form();
        f.KADDatabase->CreateQueryDef("TempQ", "SELECT * FROM Seen");
        f.bExclusiveChk = true;
        f.sExclusiveKey = key;
    }
    QStringList Ids(const QString& table) {
        QStringList ids;
        const auto rows = Form().KADDatabase->CoreDatabase()->OpenRecordset(table, dao::dbOpenTable);
        for (; !rows->Eof(); rows->MoveNext())
            ids << VarToStr(rows->FieldByName("ID")->Value());
        return ids;
    }
    // While the run starts, `act` runs once (from the first message pump).
    void DuringTheRun(const std::function<void()>& act) { QTimer::singleShot(0, Form().ToolBar, act); }
};

TEST_F(MakeTable, TheRowsTempQLacksBecomeANewTable) {
    Start(" id ; NAME ");  // compared without regard to case, on both fields
    TBrindle& f = Form();
    ui_.AnswerMessage(IDNO);
    AnswerSql("SELECT * FROM Customers");
    f.SQLBtnClick();
    EXPECT_EQ(Ids("Customers_Query1"), QStringList({"1", "3", "5", "6", "7", "8", "9", "10"}));
    EXPECT_FALSE(Queries().contains("Customers_Q1"));
    EXPECT_FALSE(Queries().contains("TempQ"));
    EXPECT_EQ(f.TableList->findText("Customers_Q1"), -1);
    EXPECT_EQ(f.TableList->currentText(), "Customers_Query1");
    EXPECT_EQ(f.KADTable->TableName(), "Customers_Query1");
    EXPECT_TRUE(f.KADTable->Active());
    EXPECT_EQ(Messages(), QStringList{"Would you like to create an ACT Lookup from these results now??"});
    EXPECT_TRUE(f.ToolBar->isVisibleTo(&f));
}

TEST_F(MakeTable, AKeyTheResultOrTempQLacksIsRefusedBeforeAnyTable) {
    const struct {
        const char* Key;
        const char* Says;
    } cases[] = {
        {"", "sExclusiveKey"},
        {"Nope", "\"Nope\""},
        {"ID;City", "\"City\""},  // the result has it, "TempQ" does not
    };
    Start(QString());
    TBrindle& f = Form();
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Key);
        f.sExclusiveKey = c.Key;
        Link(f, file_, "Customers");
        const qsizetype before = Messages().size();
        ui_.AnswerMessage(mrOk);
        AnswerSql("SELECT * FROM Customers");
        f.SQLBtnClick();
        ASSERT_EQ(Messages().size(), before + 1);
        EXPECT_TRUE(Messages().last().contains(QLatin1String(c.Says))) << Messages().last().toStdString();
        EXPECT_EQ(Tables().filter("_Query").size(), 0);
        EXPECT_TRUE(Queries().contains(offeredName_));
        EXPECT_TRUE(Queries().contains("TempQ"));
        EXPECT_EQ(f.KADTable->QueryDefName(), offeredName_);
    }
}

TEST_F(MakeTable, AFailedRunLeavesNoTableAndKeepsTheQueries) {
    Start("ID");
    TBrindle& f = Form();
    // Another program refuses the sixth row of the new table once the run has made it.
    DuringTheRun([this] {
        sqlite3* other = nullptr;
        ASSERT_EQ(sqlite3_open(file_.toUtf8().constData(), &other), SQLITE_OK);
        EXPECT_EQ(sqlite3_exec(other,
                               "CREATE TRIGGER refuse BEFORE INSERT ON Customers_Query1 WHEN NEW.ID = 6 "
                               "BEGIN SELECT RAISE(ABORT, 'row 6 is refused'); END",
                               nullptr, nullptr, nullptr),
                  SQLITE_OK);
        sqlite3_close(other);
    });
    ui_.AnswerMessage(mrOk);
    AnswerSql("SELECT * FROM Customers");
    f.SQLBtnClick();
    ASSERT_EQ(Messages().size(), 1);
    EXPECT_TRUE(Messages()[0].contains("row 6 is refused")) << Messages()[0].toStdString();
    EXPECT_FALSE(Tables().contains("Customers_Query1", Qt::CaseInsensitive));
    EXPECT_TRUE(Queries().contains("Customers_Q1"));
    EXPECT_TRUE(Queries().contains("TempQ"));
    EXPECT_EQ(f.KADTable->QueryDefName(), "Customers_Q1");
    EXPECT_TRUE(f.KADTable->Active());
    EXPECT_TRUE(f.ToolBar->isVisibleTo(&f));
}

TEST_F(MakeTable, AnAbortBeforeTheCopyCopiesNoRow) {
    Start("ID");
    TBrindle& f = Form();
    DuringTheRun([&f] { f.AbortRequested = true; });
    ui_.AnswerMessage(IDNO);
    AnswerSql("SELECT * FROM Customers");
    f.SQLBtnClick();
    // Asked before the copy starts, the run copies no row; the new table is shown empty.
    EXPECT_EQ(Ids("Customers_Query1"), QStringList());
    EXPECT_EQ(f.KADTable->TableName(), "Customers_Query1");
    EXPECT_FALSE(Queries().contains("TempQ"));
    EXPECT_FALSE(f.AbortRequested);
}

// A query of many rows is copied in runs along its key. Customers gets 20,000 more rows, three
// to a key, and rows without a key; the runs end between keys, so every row of a key is copied
// together.
class MakeTableOfManyRows : public MakeTable {
protected:
    void Start() {
        MakeTable::Start("ID");
        sqlite3* other = nullptr;
        ASSERT_EQ(sqlite3_open(file_.toUtf8().constData(), &other), SQLITE_OK);
        EXPECT_EQ(sqlite3_exec(other,
                               "WITH RECURSIVE n(i) AS (SELECT 0 UNION ALL SELECT i + 1 FROM n WHERE i < 19999) "
                               "INSERT INTO Customers (ID, Name, City) SELECT 11 + i / 3, 'Name ' || i, 'City ' || i "
                               "FROM n; "
                               "INSERT INTO Customers (ID, Name, City) VALUES (NULL, 'No key', 'Oslo'), "
                               "(NULL, 'No key either', NULL)",
                               nullptr, nullptr, nullptr),
                  SQLITE_OK);
        sqlite3_close(other);
    }
    // Every row of the table as "ID|Name|City", sorted.
    QStringList Rows(const QString& table) {
        QStringList rows;
        const auto read = Form().KADDatabase->CoreDatabase()->OpenRecordset(table, dao::dbOpenTable);
        for (; !read->Eof(); read->MoveNext())
            rows << QStringList{VarToStr(read->FieldByName("ID")->Value()), VarToStr(read->FieldByName("Name")->Value()),
                                VarToStr(read->FieldByName("City")->Value())}
                        .join('|');
        rows.sort();
        return rows;
    }
};

TEST_F(MakeTableOfManyRows, EveryRowTempQLacksIsCopiedOnce) {
    Start();
    TBrindle& f = Form();
    QStringList expected;
    for (const QString& row : Rows("Customers"))
        if (!row.startsWith("2|") && !row.startsWith("4|"))
            expected << row;
    ui_.AnswerMessage(IDNO);
    AnswerSql("SELECT * FROM Customers");
    f.SQLBtnClick();
    EXPECT_EQ(Rows("Customers_Query1"), expected);
    EXPECT_FALSE(Queries().contains("TempQ"));
}

TEST_F(MakeTableOfManyRows, AnAbortDuringTheCopyKeepsTheWholeRowsOfTheKeysCopied) {
    Start();
    TBrindle& f = Form();
    // Abort is confirmed once the bar has moved: the copy is under way.
    QObject::connect(f.ProgressBar1, &QProgressBar::valueChanged, f.ProgressBar1, [&f](int value) {
        if (value > 0)
            f.AbortRequested = true;
    });
    ui_.AnswerMessage(IDNO);
    AnswerSql("SELECT * FROM Customers");
    f.SQLBtnClick();
    const QStringList copied = Rows("Customers_Query1");
    ASSERT_FALSE(copied.isEmpty());
    // The keys copied are the lowest ones, each with all its rows: the rows of Customers up to
    // the highest key copied, less those of "TempQ".
    int highest = 0;
    for (const QString& row : copied)
        highest = std::max(highest, row.section('|', 0, 0).toInt());
    QStringList expected;
    for (const QString& row : Rows("Customers"))
        if (const QString id = row.section('|', 0, 0); !id.isEmpty() && id.toInt() <= highest && id != "2" && id != "4")
            expected << row;
    EXPECT_EQ(copied, expected);
    EXPECT_LT(highest, 11 + 19999 / 3);
    EXPECT_EQ(f.KADTable->TableName(), "Customers_Query1");
    EXPECT_FALSE(Queries().contains("TempQ"));
    EXPECT_FALSE(f.AbortRequested);
    EXPECT_TRUE(f.ToolBar->isVisibleTo(&f));
}

// ---- query parameters -----------------------------------------------------------------------

TEST_F(SqlCommand, ParametersNamedLikeContactFieldsGetTheirPlaceholders) {
    Start();
    TBrindle& f = Form();
    const struct {
        const char* Name;
        QStringList Names, Before, After;
    } cases[] = {
        {"whole names, any case", {"city", "Amount", "Company"}, {"Rome"}, {"<<City>>", "", "<<Company>>"}},
        {"the last brackets", {"[Forms]![Orders]![Phone]", "Total [City] x"}, {}, {"<<Phone>>", "<<City>>"}},
        {"brackets naming no field", {"City [Amount]", "[Phone"}, {"a", "b"}, {"a", "b"}},
        {"a value loaded is replaced", {"Nope", "ZIP"}, {"1", "2", "3"}, {"1", "<<ZIP>>", "3"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Name);
        TStringList values(c.Before);
        f.PresetQueryParams(c.Names, values);
        EXPECT_EQ(values.toQStringList(), c.After);
    }
}

// The dialog shows one row per parameter, however many; OK gives a value per row (an emptied
// cell "NULL"), Cancel leaves the values as they were.
TEST_F(SqlCommand, TheParameterDialogHasARowAndAValuePerParameter) {
    Start();
    QStringList names, types;
    for (int i = 1; i <= 17; ++i) {
        names << QStringLiteral("P%1").arg(i);
        types << "Text";
    }
    const struct {
        const char* Name;
        bool Ok;
        QStringList Expected;
    } cases[] = {
        {"OK", true, [] {
             QStringList v = {"one", " ", "NULL", "<<City>>"};
             for (int i = 5; i <= 17; ++i)
                 v << QStringLiteral("v%1").arg(i);
             return v;
         }()},
        {"Cancel", false, {"one", "", "three"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Name);
        QStringList rows;
        ui_.AnswerDialog(
            [&](QDialog& d) {
                auto* grid = dynamic_cast<TQueryDefDlg&>(d).StringGrid1;
                for (int r = 0; r < grid->rowCount(); ++r)
                    rows << grid->item(r, 0)->text() + '|' + grid->item(r, 1)->text() + '|' +
                                grid->item(r, 2)->text() + '|' + grid->item(r, 3)->text();
                grid->item(2, 3)->setText(QString());  // emptied
                grid->item(3, 3)->setText("<<City>>");
                for (int r = 4; r < grid->rowCount(); ++r)
                    grid->item(r, 3)->setText(QStringLiteral("v%1").arg(r + 1));
                if (!c.Ok)
                    return mrCancel;
                dynamic_cast<TQueryDefDlg&>(d).BitBtn1->click();
                return d.result();
            },
            "Enter Query Definition Parameters");
        TQueryDefDlg dlg;
        TStringList values({"one", "", "three"});
        EXPECT_EQ(dlg.EditParameters(names, types, values), c.Ok);
        ASSERT_EQ(rows.size(), 17);
        EXPECT_EQ(rows[0], " 1| P1| Text|one");
        EXPECT_EQ(rows[1], " 2| P2| Text| ");
        EXPECT_EQ(rows[16], " 17| P17| Text| ");
        EXPECT_EQ(values.toQStringList(), c.Expected);
    }
}

// "Select a Field from ACT!" offers the fields sorted, the row's own field chosen, and puts
// the placeholder of the field picked into the row.
TEST_F(SqlCommand, AFieldPickedBecomesTheRowsPlaceholder) {
    TQueryDefDlg dlg;
    dlg.ACTFieldNames = {"Phone", "City", "Company"};
    dlg.StringGrid1->setRowCount(1);
    dlg.StringGrid1->setItem(0, 3, new QTableWidgetItem("<<City>>"));
    dlg.StringGrid1->setCurrentCell(0, 3);
    QStringList offered;
    QString chosen;
    ui_.AnswerDialog(
        [&](QDialog& d) {
            auto& chooser = dynamic_cast<TACTFieldsDlg&>(d);
            for (int i = 0; i < chooser.ListBox1->Count(); ++i)
                offered << chooser.ListBox1->Strings(i);
            chosen = chooser.ListBox1->Strings(chooser.ListBox1->ItemIndex());
            chooser.ListBox1->SetItemIndex(chooser.ListBox1->IndexOf("Phone"));
            return mrOk;
        },
        "Select and ACT! Field");
    dlg.SelectaFieldfromACT1Click();
    EXPECT_EQ(offered, QStringList({"City", "Company", "Phone"}));
    EXPECT_EQ(chosen, "City");
    EXPECT_EQ(dlg.StringGrid1->item(0, 3)->text(), "<<Phone>>");
}

TEST_F(SqlCommand, AccessFormsAreNamedButCannotOpenHere) {
    const struct {
        const char* Parameter;
        const char* Form;
    } cases[] = {
        {"[Forms]![Order Form]![Customer]", "ORDER FORM"},
        {"Forms!Orders!City", "ORDERS"},
        {"City", "CITY"},
        {"[Forms]!", ""},
    };
    for (const auto& c : cases)
        EXPECT_EQ(TQueryDefDlg::AccessFormName(c.Parameter), c.Form) << c.Parameter;

    TQueryDefDlg dlg;
    dlg.StringGrid1->setRowCount(2);
    dlg.StringGrid1->setItem(0, 1, new QTableWidgetItem(" [Forms]![Orders]![City]"));
    dlg.StringGrid1->setItem(1, 1, new QTableWidgetItem(" City"));
    dlg.StringGrid1->setCurrentCell(1, 3);
    dlg.PopupMenu1Popup();
    EXPECT_FALSE(dlg.LaunchAccessForm1->isEnabled());
    dlg.StringGrid1->setCurrentCell(0, 3);
    dlg.PopupMenu1Popup();
    EXPECT_TRUE(dlg.LaunchAccessForm1->isEnabled());
    ui_.AnswerMessage(mrOk);
    dlg.LaunchAccessForm1Click();
    ASSERT_FALSE(ui_.Calls().isEmpty());
    EXPECT_EQ(ui_.Calls().last().Text.section("\r\n", 0, 0), "Error trying to connect with Access");
    EXPECT_TRUE(ui_.Calls().last().Text.contains("does not run on this platform"));
}

// A query chosen in the table list asks for its values; Define Query Params edits them: OK
// keeps and applies them even when their count changed, Cancel changes nothing. A placeholder's
// value, whatever it holds, selects exactly its rows.
TEST_F(SqlCommand, QueryValuesAreAskedKeptAndBound) {
    Start();
    TBrindle& f = Form();
    const QString hostile[] = {"NULL", "<<Company>>", "a'; \"b\"", QString(10000, 'w')};
    int id = 100;
    for (const QString& value : hostile)
        AddCustomer(++id, "Hostile", value);
    AddCustomer(200, "Nothing", Variant::Null());
    const QString file = f.SettingsPath + "By CityTBL_CONTACT.aap";
    const auto answer = [this](int result) {
        ui_.AnswerDialog(
            [result](QDialog& d) {
                if (result == mrOk)
                    dynamic_cast<TQueryDefDlg&>(d).BitBtn1->click();
                return result;
            },
            "Enter Query Definition Parameters");
    };

    // Chosen: the parameter "User 10" is the contact's field of that name.
    session_->Db().Update(act::Entity::Contact, ann_, {{"USER10", hostile[0]}});
    answer(mrOk);
    f.TableList->setCurrentIndex(f.TableList->findText("By City"));
    f.TableListChange();
    ASSERT_EQ(f.KADTable->QueryDefName(), "By City");
    EXPECT_EQ(Shown("ID"), QStringList{"101"});
    TStringList kept;
    kept.LoadFromFile(file);
    EXPECT_EQ(kept.toQStringList(), QStringList{"<<User 10>>"});

    id = 101;
    for (const QString& value : {hostile[1], hostile[2], hostile[3]}) {
        SCOPED_TRACE(value.left(40).toStdString());
        session_->Db().Update(act::Entity::Contact, ann_, {{"USER10", value}});
        f.ContactChange(f.CurrentRecordID, false);
        EXPECT_EQ(Shown("ID"), QStringList{QString::number(++id)});
    }

    // Cancel: the values, the file and the rows stay.
    answer(mrCancel);
    f.DefineQueryParams1Click();
    kept.LoadFromFile(file);
    EXPECT_EQ(kept.toQStringList(), QStringList{"<<User 10>>"});
    EXPECT_EQ(Shown("ID"), QStringList{"104"});

    // OK with a fixed value typed, and with one value more than before: kept and applied.
    ui_.AnswerDialog(
        [](QDialog& d) {
            auto& dlg = dynamic_cast<TQueryDefDlg&>(d);
            dlg.StringGrid1->item(0, 3)->setText("Rome");
            dlg.BitBtn1->click();
            return d.result();
        },
        "Enter Query Definition Parameters");
    TStringList none;
    none.SaveToFile(file);
    f.QueryParams.Clear();
    f.DefineQueryParams1Click();
    kept.LoadFromFile(file);
    EXPECT_EQ(kept.toQStringList(), QStringList{"Rome"});
    EXPECT_EQ(f.QueryParams.toQStringList(), QStringList{"Rome"});
    EXPECT_EQ(Shown("Name"), QStringList({"Bob", "Dan", "Fay", "Hal", "Jo"}));
}

}  // namespace
