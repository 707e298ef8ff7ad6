// The detail table under the master: choosing it (a table, a saved query with or without
// values, "<none>"), following the master row through the links of its file, the choice kept
// per master, the links drawn in the designer, and link lines that name no field.
#include "tests/control/host/HostFixture.h"
#include "tests/control/host/LinkedTables.h"

#include "control/MasterDetailU.h"
#include "platform/files/Files.h"
#include "platform/inifiles/IniFiles.h"
#include "platform/widgets/DBGrid.h"
#include "platform/widgets/DBNavigator.h"
#include "platform/widgets/ListBox.h"
#include "control/HelperU.h"
#include "control/BrindleLinks.h"

#include <QComboBox>
#include <QPushButton>
#include <QSplitter>
#include <QToolButton>

using namespace plat;
using namespace hosttest;


namespace {

using tablestest::Link;
using tablestest::MakeDatabase;

// SetUp sets the host table name and the settings INI before calling Link, because the settings
// and link file names are built from them. Orders becomes the master.
class Detail : public HostFixture {
protected:
    void SetUp() override {
        HostFixture::SetUp();
        file_ = home_.file("Shop.mdb");
        // Order 1 has two lines and order 2 has one. The saved query takes its order id from the
        // parameter Which.
        MakeDatabase(file_,
                     {"CREATE TABLE Orders (ID LONG, Customer TEXT(20))",
                      "CREATE TABLE Lines (OrderID LONG, Item TEXT(20))",
                      "INSERT INTO Orders (ID, Customer) VALUES (1, 'Ann')",
                      "INSERT INTO Orders (ID, Customer) VALUES (2, 'Bob')",
                      "INSERT INTO Lines (OrderID, Item) VALUES (1, 'Pen')",
                      "INSERT INTO Lines (OrderID, Item) VALUES (1, 'Ink')",
                      "INSERT INTO Lines (OrderID, Item) VALUES (2, 'Pad')"},
                     {{"Lines Of", "PARAMETERS [Which] Long; SELECT * FROM Lines WHERE OrderID = [Which]"}}, QString());
        TBrindle& f = Form();
        f.ACTTableName = "TBL_CONTACT";
        f.SettingsINI = home_.file("Shop_TBL_CONTACT.INI");
        Link(f, file_, "Orders");
        Pump();
    }

    // The link file of the detail under Orders; lines saved there unless `lines` is null.
    QString LinkFileOf(const QString& detail, const QStringList* lines = nullptr) {
        TBrindle& f = Form();
        QString name;
        FilterNameChars(f.GetSettingsKey(*f.KADTable) + detail + ".dal", name);
        const QString file = f.SettingsPath + name;
        if (lines)
            TStringList(*lines).SaveToFile(file);
        return file;
    }

    // findText gives -1 for an unknown name, which leaves no item selected; the change handler is
    // then called directly.
    void Choose(const QString& name) {
        TBrindle& f = Form();
        f.DetailList->setCurrentIndex(f.DetailList->findText(name));
        f.DetailListChange();
    }

    // The items of the detail rows shown, in order.
    QStringList Items() {
        QStringList items;
        db::TKADaoTable& t = *Form().KADTable2;
        if (!t.Active())
            return {"closed"};
        for (t.First(); !t.Eof(); t.Next())
            items << t.FieldByName("Item").AsString();
        return items;
    }

    QString file_;
};

TEST_F(Detail, ATableFollowsTheMasterRowThroughItsLinkFile) {
    const QStringList links{"OrderID -> ID"};
    const QString file = LinkFileOf("Lines", &links);
    EXPECT_TRUE(file.endsWith("OrdersTBL_CONTACTLinesdal")) << file.toStdString();
    TBrindle& f = Form();
    Choose("Lines");
    EXPECT_FALSE(f.Grid2->isHidden());
    EXPECT_EQ(f.GridSplitter->indexOf(f.Grid2), f.GridSplitter->count() - 1) << "the detail sits under the master";
    EXPECT_TRUE(f.MasterDetailBtn->isEnabled());
    EXPECT_FALSE(f.Navigator2->isHidden());
    EXPECT_EQ(f.Grid2->RegistrySaveName, "Lines2");
    // The master is on order 1; after Next it is on order 2.
    EXPECT_EQ(Items(), QStringList({"Pen", "Ink"}));
    f.KADTable->Next();
    EXPECT_EQ(Items(), QStringList({"Pad"}));
}

TEST_F(Detail, ChoosingTheShownDetailReopensItOnlyWhenClosedOrForced) {
    TBrindle& f = Form();
    Choose("Lines");
    ASSERT_EQ(Items(), QStringList({"Pen", "Ink", "Pad"})) << "no link file: every row";
    const struct {
        const char* Name;
        bool Close, Force, Reopened;
    } cases[] = {
        {"shown", false, false, false},
        {"forced", false, true, true},
        {"closed with its master", true, false, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Name);
        if (c.Close) {
            f.KADTable->Close();  // the master's after-close closes the detail
            f.KADTable->Open();
        }
        if (f.KADTable2->Active())
            f.KADTable2->MoveBy(2);
        f.ForceDetailReload = c.Force;
        Choose("Lines");
        ASSERT_TRUE(f.KADTable2->Active());
        EXPECT_EQ(f.KADTable2->RecNo(), c.Reopened ? 1 : 3);
        EXPECT_FALSE(f.ForceDetailReload) << "every change clears the flag";
    }
}

TEST_F(Detail, ADetailQueryTakesItsParameterFileOrIsGivenUp) {
    TBrindle& f = Form();
    Choose("Lines");
    // The parameter file is named after the query and the host table.
    const QString parameters = f.SettingsPath + "Lines OfTBL_CONTACT.aap";
    ASSERT_FALSE(FileExists(parameters));

    f.ForceDetailReload = true;
    Choose("Lines Of");
    // Without a parameter file the query is given up; the list goes back to the previous detail,
    // which stays open.
    EXPECT_EQ(f.DetailList->currentText(), "Lines") << "no values: the previous detail stays";
    EXPECT_EQ(f.KADTable2->TableName(), "Lines");
    EXPECT_TRUE(f.KADTable2->Active());
    EXPECT_FALSE(f.ForceDetailReload);

    TStringList({"2"}).SaveToFile(parameters);
    Choose("Lines Of");
    EXPECT_EQ(f.KADTable2->QueryDefName(), "Lines Of");
    EXPECT_EQ(f.KADTable2->TableName(), "");
    // The saved value 2 is passed to Which, so only order 2's line is shown.
    EXPECT_EQ(Items(), QStringList({"Pad"}));
}

TEST_F(Detail, NoneHidesTheDetailAndIsKeptForTheMaster) {
    TBrindle& f = Form();
    Choose("Lines");
    ASSERT_FALSE(f.Grid2->isHidden());
    Choose("<none>");
    f.DetailListClick();
    EXPECT_TRUE(f.Grid2->isHidden());
    EXPECT_TRUE(f.Navigator2->isHidden());
    EXPECT_FALSE(f.MasterDetailBtn->isEnabled());
    EXPECT_FALSE(f.KADTable2->Active());
    EXPECT_EQ(f.KADTable2->TableOrQueryName(), "");
    // The choice is kept under the master's settings key, in the section for Orders with the host
    // table name.
    EXPECT_EQ(TIniFile(f.SettingsINI).ReadString("OrdersTBL_CONTACT", "Detail", ""), "<none>");
}

TEST_F(Detail, TheChosenDetailComesBackWithItsMaster) {
    TBrindle& f = Form();
    const QStringList links{"OrderID -> ID"};
    LinkFileOf("Lines", &links);
    Choose("Lines");
    // The choice is written as the master closes; nothing is stored before that.
    f.KADTable->Close();  // the choice is written as the master closes
    EXPECT_EQ(TIniFile(f.SettingsINI).ReadString("OrdersTBL_CONTACT", "Detail", ""), "Lines");

    // Linking Orders again opens the master afresh, which reads back both the stored choice and
    // its link file.
    Link(f, file_, "Orders");  // a restart opens the master afresh
    Pump();
    EXPECT_EQ(f.DetailList->currentText(), "Lines");
    EXPECT_FALSE(f.Grid2->isHidden());
    EXPECT_EQ(Items(), QStringList({"Pen", "Ink"}));
}

TEST_F(Detail, LinkLinesNamingNoFieldAreSkipped) {
    // The lines are: an unknown detail field, an unknown master field, a line with no arrow, and
    // one valid pair.
    const QStringList links{"Nope -> ID", "OrderID -> Missing", "no arrow", "OrderID -> ID"};
    LinkFileOf("Lines", &links);
    TBrindle& f = Form();
    Choose("Lines");
    EXPECT_EQ(f.KADTable2->MasterFields(), QStringList({"OrderID -> ID"}));
    EXPECT_EQ(Items(), QStringList({"Pen", "Ink"}));
    // The skipped first line leaves a trace naming it.
    EXPECT_TRUE(Traced("DetailListChange: link skipped: Nope -> ID"));
}

TEST_F(Detail, LinksDrawnInTheDesignerAreSavedAndAnEmptyListDeletesTheFile) {
    TBrindle& f = Form();
    Choose("Lines");
    // Called without lines, so only the path of the link file is returned.
    const QString file = LinkFileOf("Lines");
    ui_.AnswerDialog([](QDialog& dialog) {
        auto& d = dynamic_cast<TMasterDetailDlg&>(dialog);
        EXPECT_EQ(d.windowTitle(), "Field Link Designer");
        d.ListBox1->setCurrentRow(d.ListBox1->IndexOf("OrderID"));
        d.ListBox2->setCurrentRow(d.ListBox2->IndexOf("ID"));
        d.AddBtn->click();
        return mrOk;
    });
    f.MasterDetailBtnClick();
    ASSERT_TRUE(FileExists(file));
    TStringList saved;
    saved.LoadFromFile(file);
    EXPECT_EQ(saved.toQStringList(), QStringList({"OrderID -> ID"}));
    EXPECT_EQ(Items(), QStringList({"Pen", "Ink"}));
    ASSERT_GT(f.DBList->Count(), 0);
    // The master's list entry records the detail table as its LinkRest.
    EXPECT_EQ(dynamic_cast<TTableObj*>(f.DBList->Objects(0))->LinkRest, "Lines") << "the detail of the linked table";

    ui_.AnswerDialog([](QDialog& dialog) {
        dynamic_cast<TMasterDetailDlg&>(dialog).ClearBtn->click();
        return mrOk;
    });
    f.DefineLink1Click();
    // Saving an empty link list deletes the file instead of leaving it empty.
    EXPECT_FALSE(FileExists(file));
    EXPECT_EQ(Items(), QStringList({"Pen", "Ink", "Pad"})) << "no links: every row";
}

}  // namespace
