// The Field Link Designer's pair rules, and the link and lookup designers of the control end
// to end: the user links ACT! fields to table fields, the pair files are written and the rows
// follow the record in view at once.
#include "tests/control/host/HostFixture.h"
#include "tests/control/host/LinkedOrders.h"

#include "acthost/store/DemoLinked.h"
#include "control/ActFieldsU.h"
#include "control/MasterDetailU.h"
#include "platform/com/ClassRegistry.h"
#include "platform/files/Files.h"
#include "platform/jet/Dao.h"
#include "platform/widgets/DBGrid.h"
#include "platform/widgets/ListBox.h"

#include <QFile>
#include <QComboBox>
#include <QLabel>
#include <QListWidget>
#include <QPushButton>
#include <QSet>
#include <QTimer>
#include <functional>

using namespace plat;
using namespace hosttest;

namespace {

// Gives the list's strings in row order. The tests compare them with sorted lists, so this also
// checks the sorting.
QStringList Names(const TListBox& list) {
    QStringList names;
    for (int row = 0; row < list.Count(); ++row)
        names << list.Strings(row);
    return names;
}

QString Selected(const QListWidget& list) {
    const QList<QListWidgetItem*> items = list.selectedItems();
    return items.isEmpty() ? QStringLiteral("<none>") : items.first()->text();
}

// The user clicks the name in the list.
void Pick(TListBox& list, const QString& name) {
    // The assertion returns from this function when the name is missing. Setting the current row
    // is what lets the dialog react as it would to a click.
    ASSERT_GE(list.IndexOf(name), 0) << name.toStdString();
    list.setCurrentRow(list.IndexOf(name));
}

// The user clicks the check box of a pair line.
void ClickCheck(QListWidget& pairs, int row) {
    QListWidgetItem* item = pairs.item(row);
    // Toggles between Checked and Unchecked. A PartiallyChecked item becomes Checked.
    item->setCheckState(item->checkState() == Qt::Checked ? Qt::Unchecked : Qt::Checked);
}

void SelectPair(QListWidget& pairs, int row) { pairs.setCurrentRow(row); }

// The designer run by itself: a catalogue with fields of several entities (the same name in
// two letter cases, and one entry without a field) and the columns of a table.
class Designer : public ::testing::Test {
protected:
    // The catalogue owns its field objects. "CITY" repeats "City" in another letter case, and both
    // belong to entity 0.
    Designer() {
        catalogue_.SetOwnsObjects(true);
        const struct {
            const char* Name;
            int Entity;
        } fields[] = {{"City", 0}, {"E-mail", 0}, {"Phone", 0}, {"CITY", 0}, {"Regarding", 1},
                      {"Group Name", 3}, {"Industry", 5}};
        for (const auto& f : fields)
            catalogue_.AddObject(f.Name, new TActField(f.Name, f.Entity, 0, f.Name));
        // "Plain" has no field object. LeftListOffersTheFieldsOfTheView expects it in every view.
        catalogue_.Add(QStringLiteral("Plain"));
    }

    // Runs EditLinks with the lines; the script plays the user and ends the dialog with its
    // result. Gives the lines back as the caller then holds them.
    QStringList Edit(const QStringList& given, const std::function<int(TMasterDetailDlg&)>& user, bool* accepted = nullptr) {
        ui_.AnswerDialog([&user](QDialog& d) { return user(dynamic_cast<TMasterDetailDlg&>(d)); });
        TStringList lines(given);
        const bool ok = dialog_.EditLinks(catalogue_, columns_, lines);
        if (accepted)
            *accepted = ok;
        EXPECT_TRUE(ui_.Unanswered().isEmpty());
        return lines.toQStringList();
    }

    ScopedUi ui_;
    TStringList catalogue_;
    // The right list shows these sorted: City, Email, Tel, Town.
    TStringList columns_{QStringList{"Town", "Email", "City", "Tel"}};
    TMasterDetailDlg dialog_;
};

TEST_F(Designer, PairRules) {
    using Act = std::function<void(TMasterDetailDlg&)>;
    // Each case holds the lines given to the dialog, the user's script and the lines expected
    // back. Every script ends with mrOk, so every case expects acceptance.
    const struct {
        const char* Rule;
        QStringList Given;
        Act User;
        QStringList Result;
    } cases[] = {
        {"a pair is added once, whatever its join and letter case",
         {"E-mail -> Email", "[OR]:city -> town"},
         [](TMasterDetailDlg& d) {
             Pick(*d.ListBox1, "City");
             Pick(*d.ListBox2, "Town");
             d.AddBtn->click();
             Pick(*d.ListBox1, "Phone");
             Pick(*d.ListBox2, "Tel");
             d.AddBtn->click();
         },
         {"E-mail -> Email", "[OR]:city -> town", "Phone -> Tel"}},
        {"checking a later line joins it by OR, unchecking by AND",
         {"E-mail -> Email", "City -> Town", "Phone -> Tel"},
         [](TMasterDetailDlg& d) {
             ClickCheck(*d.Listbox3, 1);
             ClickCheck(*d.Listbox3, 2);
             ClickCheck(*d.Listbox3, 2);
         },
         {"E-mail -> Email", "[OR]:City -> Town", "[AND]:Phone -> Tel"}},
        {"checking the first line leaves its text",
         {"E-mail -> Email", "[OR]:City -> Town"},
         [](TMasterDetailDlg& d) { ClickCheck(*d.Listbox3, 0); },
         {"E-mail -> Email", "[OR]:City -> Town"}},
        {"a click on a first line with a join takes the join off",
         {"[OR]:E-mail -> Email", "City -> Town"},
         [](TMasterDetailDlg& d) { ClickCheck(*d.Listbox3, 0); },
         {"E-mail -> Email", "City -> Town"}},
        {"a single line takes no join",
         {"City -> Town"},
         [](TMasterDetailDlg& d) { ClickCheck(*d.Listbox3, 0); },
         {"City -> Town"}},
        {"a deleted line leaves the others as they are",
         {"E-mail -> Email", "[OR]:City -> Town", "[AND]:Phone -> Tel"},
         [](TMasterDetailDlg& d) {
             SelectPair(*d.Listbox3, 1);
             d.DeleteBtn->click();
         },
         {"E-mail -> Email", "[AND]:Phone -> Tel"}},
        {"Clear removes every line",
         {"E-mail -> Email", "[OR]:City -> Town"},
         [](TMasterDetailDlg& d) {
             d.ClearBtn->click();
             EXPECT_FALSE(d.ClearBtn->isEnabled());
             EXPECT_FALSE(d.DeleteBtn->isEnabled());
         },
         {}},
    };
    // SCOPED_TRACE adds the rule's text to any failure inside this case.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Rule);
        bool accepted = false;
        EXPECT_EQ(Edit(c.Given, [&c](TMasterDetailDlg& d) { c.User(d); return mrOk; }, &accepted), c.Result);
        EXPECT_TRUE(accepted);
    }
}

TEST_F(Designer, LeftListOffersTheFieldsOfTheView) {
    // View 1 offers the entity 0 fields once each, without "CITY", and view 3 offers only entity
    // 3. View 8 offers only entity 5. The entity 1 field is offered in none of these views, and
    // "Plain" is offered in all of them.
    const struct {
        int RecordType;
        QStringList Offered;
    } views[] = {{1, {"City", "E-mail", "Phone", "Plain"}},
                 {3, {"Group Name", "Plain"}},
                 {8, {"Industry", "Plain"}}};
    for (const auto& view : views) {
        dialog_.ViewRecordType = view.RecordType;
        Edit({}, [&view](TMasterDetailDlg& d) {
            EXPECT_EQ(Names(*d.ListBox1), view.Offered) << view.RecordType;
            // The right list holds the table columns whatever the view.
            EXPECT_EQ(Names(*d.ListBox2), QStringList({"City", "Email", "Tel", "Town"}));
            return mrCancel;
        });
    }
}

// "Fax" and "Fax Number" are in neither list. Deleting their pair adds them to the lists, sorted
// in among the other names.
TEST_F(Designer, DeletedPairsGiveTheirNamesBack) {
    // Names that the lists lack come back bare, in their sorted places.
    const QStringList result = Edit({"E-mail -> Email", "[OR]:Fax -> Fax Number"}, [](TMasterDetailDlg& d) {
        // Delete is enabled only while a pair line is selected, and it turns off again after each
        // deletion.
        EXPECT_FALSE(d.DeleteBtn->isEnabled());
        SelectPair(*d.Listbox3, 1);
        EXPECT_TRUE(d.DeleteBtn->isEnabled());
        d.DeleteBtn->click();
        EXPECT_FALSE(d.DeleteBtn->isEnabled());
        EXPECT_EQ(Names(*d.ListBox1), QStringList({"City", "E-mail", "Fax", "Phone", "Plain"}));
        EXPECT_EQ(Names(*d.ListBox2), QStringList({"City", "Email", "Fax Number", "Tel", "Town"}));
        SelectPair(*d.Listbox3, 0);
        d.DeleteBtn->click();
        // E-mail is already offered, so deleting its pair must not list it twice.
        EXPECT_EQ(Names(*d.ListBox1).count("E-mail"), 1) << "a name the list holds is not added again";
        return mrOk;
    });
    EXPECT_TRUE(result.isEmpty());
}

TEST_F(Designer, SelectionFollowsToTheOtherListAndEnablesAdd) {
    // Add needs a name selected in both lists. Picking a right name with no ACT! match leaves the
    // left list empty. Picking the left name then keeps the right selection as it was.
    Edit({}, [](TMasterDetailDlg& d) {
        EXPECT_FALSE(d.AddBtn->isEnabled());
        Pick(*d.ListBox2, "Email");  // no ACT! field of that name
        EXPECT_EQ(Selected(*d.ListBox1), "<none>");
        EXPECT_FALSE(d.AddBtn->isEnabled());
        Pick(*d.ListBox1, "Phone");
        EXPECT_EQ(Selected(*d.ListBox2), "Email") << "a list with a selection keeps it";
        EXPECT_TRUE(d.AddBtn->isEnabled());
        d.AddBtn->click();
        EXPECT_FALSE(d.AddBtn->isEnabled());
        EXPECT_TRUE(d.ClearBtn->isEnabled());
        EXPECT_EQ(Selected(*d.ListBox1), "Phone") << "the names stay in their lists";
        return mrCancel;
    });
    // In a fresh dialog, picking City on the left selects City on the right and enables Add.
    Edit({}, [](TMasterDetailDlg& d) {
        Pick(*d.ListBox1, "City");
        EXPECT_EQ(Selected(*d.ListBox2), "City") << "the same name, letter case aside";
        EXPECT_TRUE(d.AddBtn->isEnabled());
        return mrCancel;
    });
}

TEST_F(Designer, Preselections) {
    // "city" in lower case still selects City in both lists. "Town" has no left match, so only the
    // right list gets a selection.
    dialog_.PreselectBoth = QStringLiteral("city");
    Edit({}, [](TMasterDetailDlg& d) {
        EXPECT_EQ(Selected(*d.ListBox1), "City");
        EXPECT_EQ(Selected(*d.ListBox2), "City");
        EXPECT_TRUE(d.AddBtn->isEnabled());
        return mrCancel;
    });
    dialog_.PreselectBoth = QStringLiteral("Town");
    Edit({}, [](TMasterDetailDlg& d) {
        EXPECT_EQ(Selected(*d.ListBox1), "<none>");
        EXPECT_EQ(Selected(*d.ListBox2), "Town");
        EXPECT_FALSE(d.AddBtn->isEnabled());
        return mrCancel;
    });

    dialog_.PreselectBoth.clear();
    // A right preselection also selects the matching left name.
    dialog_.PreselectRight = QStringLiteral("City");
    Edit({}, [](TMasterDetailDlg& d) {
        EXPECT_EQ(Selected(*d.ListBox2), "City");
        EXPECT_EQ(Selected(*d.ListBox1), "City") << "shown as if the user had clicked it";
        EXPECT_TRUE(d.AddBtn->isEnabled());
        return mrCancel;
    });
    EXPECT_TRUE(dialog_.PreselectRight.isEmpty()) << "forgotten when the dialog closes";
}

TEST_F(Designer, ChecksOnlyGreyWithoutOrJoins) {
    // Without OR joins, a checked line shows as PartiallyChecked. The returned lines keep no join,
    // so the given lines come back unchanged.
    dialog_.AllowOr = false;
    const QStringList result = Edit({"E-mail -> Email", "City -> Town"}, [](TMasterDetailDlg& d) {
        ClickCheck(*d.Listbox3, 1);
        EXPECT_EQ(d.Listbox3->item(1)->checkState(), Qt::PartiallyChecked);
        return mrOk;
    });
    EXPECT_EQ(result, QStringList({"E-mail -> Email", "City -> Town"}));
}

TEST_F(Designer, LinesAreShownWithTheirJoinsAndCancelGivesThemBack) {
    // Lines with "[OR]:" show as checked, while "[AND]:" lines and lines without a join show
    // unchecked. The edits made before Cancel must leave the caller's lines untouched.
    const QStringList given{"E-mail -> Email", "[OR]:City -> Town", "[AND]:Phone -> Tel"};
    bool accepted = true;
    const QStringList result = Edit(
        given,
        [](TMasterDetailDlg& d) {
            EXPECT_EQ(d.Listbox3->item(0)->checkState(), Qt::Unchecked);
            EXPECT_EQ(d.Listbox3->item(1)->checkState(), Qt::Checked);
            EXPECT_EQ(d.Listbox3->item(2)->checkState(), Qt::Unchecked);
            ClickCheck(*d.Listbox3, 2);
            SelectPair(*d.Listbox3, 0);
            d.DeleteBtn->click();
            d.CancelBtn->click();
            return mrCancel;
        },
        &accepted);
    EXPECT_FALSE(accepted);
    EXPECT_EQ(result, given);
}

// ---- the control's designers ------------------------------------------------------------------


int ColumnOf(const TDBGrid& grid, const QString& field) {
    for (int column = 0; column < grid.ColumnCount(); ++column)
        if (grid.ColumnFieldName(column) == field)
            return column;
    return -1;
}

// Gives the set of "Order Number" values over all rows. It is empty when the grid has no such
// column, since the loop condition also tests the column.
QSet<QString> ShownOrders(TDBGrid& grid) {
    QSet<QString> shown;
    const int column = ColumnOf(grid, "Order Number");
    for (int row = 0; column >= 0 && row < grid.model()->rowCount(); ++row)
        shown << grid.model()->index(row, column).data().toString();
    return shown;
}

// A missing file reads as empty bytes.
QByteArray FileBytes(const QString& file) {
    QFile in(file);
    return in.open(QIODevice::ReadOnly) ? in.readAll() : QByteArray();
}

QStringList FileLines(const QString& file) {
    TStringList lines;
    lines.LoadFromFile(file);
    return lines.toQStringList();
}

// The control following the demo's linked database (Orders linked by e-mail) for customers of
// two companies.
class LinkDesigner : public HostFixture, public ::testing::WithParamInterface<act::Generation> {
protected:
    void SetUp() override {
        HostFixture::SetUp();
        StartAct(GetParam());
        act::TActStore& db = session_->Db();
        db.Update(act::Entity::Contact, ann_, {{"EMAIL", "ann@obrien.example"}, {"COMPANYNAME", "O'Brien & Sons"}});
        db.Update(act::Entity::Contact, bob_, {{"EMAIL", "bob@acme.example"}, {"COMPANYNAME", "Acme Widgets"}});
        dee_ = db.Insert(act::Entity::Contact, {{"FULLNAME", "Dee Jones"}, {"LASTNAME", "Jones"}, {"EMAIL", "dee@acme.example"},
                                         {"COMPANYNAME", "Acme Widgets"}});
        eve_ = db.Insert(act::Entity::Contact, {{"FULLNAME", "Eve Young"}, {"LASTNAME", "Young"}, {"EMAIL", "eve@obrien.example"},
                                         {"COMPANYNAME", "O'Brien & Sons"}});
        linked_ = home_.file("linked/Vantor Demo.mdb");
        act::CreateDemoLinkedDatabase(linked_, db);
        act::WriteDemoFollowSettings(db, linked_, QStringLiteral("Vantor"));
        email_ = db.FieldById(act::Entity::Contact, act::FieldId::Email)->Label;
        company_ = db.FieldById(act::Entity::Contact, act::FieldId::ContactCompany)->Label;

        TBrindle& f = Form();
        // The start steps are driven by hand in a fixed order: caption, ShowTimerTimer, stopping
        // Timer1 so it cannot fire by itself, then Timer1Timer. Pump runs the pending events
        // between the steps.
        f.Set_Caption(Act6() ? QStringLiteral("Create") : QStringLiteral("ACTDBFN:") + dbFile_);
        Pump();
        f.ShowTimerTimer();
        Pump();
        f.Timer1->stop();
        if (!Act6())
            f.Set_Caption(kNotice + QStringLiteral(", $$RELOAD$$"));
        Pump();
        f.Timer1Timer();
        Pump();
        MoveTo(ann_);
    }

    bool Act6() const { return GetParam() == act::Generation::Act6; }

    // After the current contact changes, the Act2005 run also sets the notice caption on the
    // control. Pump runs before and after it.
    void MoveTo(const QString& id) {
        session_->SetCurrentId(act::ViewType::Contact, id);
        Pump();
        if (!Act6())
            Form().Set_Caption(kNotice);
        Pump();
    }

    QString Contact(const QString& id, const char* column) const {
        return session_->Db().Value(act::Entity::Contact, id, column);
    }

    // The orders of the contact's e-mail address, or also those of its company.
    QSet<QString> OrdersOf(const QString& id, bool orCompany) const {
        QSet<QString> orders;
        for (const QString& order : OrdersBy(linked_, "Email").values(Contact(id, "EMAIL")))
            orders << order;
        if (orCompany)
            for (const QString& order : OrdersBy(linked_, "Company").values(Contact(id, "COMPANYNAME")))
                orders << order;
        return orders;
    }

    static inline const QString kNotice = QStringLiteral("ACT2005:ContactChanged:, $$Vantor$$");
    QString dee_, eve_, linked_, email_, company_;
};

// At the start the link file holds a single e-mail pair, and the grid shows Ann's orders by
// e-mail.
TEST_P(LinkDesigner, OrJoinedPairFollowsAtOnce) {
    TBrindle& f = Form();
    ASSERT_EQ(f.TableList->currentText(), "Orders");
    const QString links = f.LinkFile();
    ASSERT_EQ(FileLines(links), QStringList({email_ + " -> Email"}));
    ASSERT_EQ(ShownOrders(*f.Grid1), OrdersOf(ann_, false));

    ui_.AnswerDialog([this](QDialog& dialog) {
        auto& d = dynamic_cast<TMasterDetailDlg&>(dialog);
        EXPECT_EQ(d.windowTitle(), "ACT! <-> Access Table Field Link Relationship");
        EXPECT_EQ(d.Label1->text(), "ACT! Fields available");
        EXPECT_EQ(d.Label2->text(), "Access Fields available");
        EXPECT_EQ(d.Label3->text(), "Currently Linked Fields");
        EXPECT_FALSE(d.ActLbl->isHidden());
        EXPECT_TRUE(d.Label4->isHidden());
        EXPECT_EQ(d.Listbox3->count(), 1);
        Pick(*d.ListBox1, company_);
        Pick(*d.ListBox2, "Company");
        d.AddBtn->click();
        ClickCheck(*d.Listbox3, 1);
        d.OKBtn->click();
        return mrOk;
    });
    f.LinkDBBtnClick();
    EXPECT_TRUE(ui_.Unanswered().isEmpty());

    // After OK, the pair file, the field list and the join flags all hold the OR pair, and the
    // table is open again. The grid then shows e-mail and company orders together.
    EXPECT_EQ(FileLines(links), QStringList({email_ + " -> Email", "[OR]:" + company_ + " -> Company"}));
    EXPECT_EQ(f.LinkACTFields.toQStringList(), QStringList({email_, company_}));
    EXPECT_EQ(f.LinkJoinOr, std::vector<bool>({false, true}));
    EXPECT_TRUE(f.KADTable->Active());
    EXPECT_EQ(ShownOrders(*f.Grid1), OrdersOf(ann_, true));
    int widened = 0;
    for (const QString& id : {bob_, dee_, eve_, ann_}) {
        SCOPED_TRACE(Contact(id, "FULLNAME").toStdString());
        MoveTo(id);
        EXPECT_EQ(ShownOrders(*f.Grid1), OrdersOf(id, true));
        // A bool adds 0 or 1, so this counts the contacts whose company brings in orders beyond
        // their e-mail address.
        widened += OrdersOf(id, true) != OrdersOf(id, false);
    }
    EXPECT_GT(widened, 0) << "the company's orders join those of the e-mail address";
}

TEST_P(LinkDesigner, CancelChangesNothing) {
    TBrindle& f = Form();
    const QString links = f.LinkFile();
    const QByteArray before = FileBytes(links);
    // The current cell in the Company column preselects "Company" in the right list of the dialog.
    f.Grid1->setCurrentIndex(f.Grid1->model()->index(0, ColumnOf(*f.Grid1, "Company")));
    ui_.AnswerDialog([](QDialog& dialog) {
        auto& d = dynamic_cast<TMasterDetailDlg&>(dialog);
        EXPECT_EQ(Selected(*d.ListBox2), "Company") << "the column the user chose";
        // Clear and Add run before Cancel, so a change made in the dialog has to be dropped with
        // it.
        d.ClearBtn->click();
        d.AddBtn->click();
        return mrCancel;
    });
    f.LinkACTFieldsClick();
    EXPECT_TRUE(ui_.Unanswered().isEmpty());
    EXPECT_EQ(FileBytes(links), before);
    EXPECT_EQ(f.LinkACTFields.toQStringList(), QStringList({email_}));
    EXPECT_TRUE(f.KADTable->Active());
    EXPECT_EQ(ShownOrders(*f.Grid1), OrdersOf(ann_, false));
}

TEST_P(LinkDesigner, LookupDesignerWritesTheLookupFile) {
    TBrindle& f = Form();
    const QString lookups = f.LookupFile();
    // The lookup file does not exist before the designer runs.
    ASSERT_FALSE(FileExists(lookups));
    f.Grid1->setCurrentIndex(f.Grid1->model()->index(0, ColumnOf(*f.Grid1, "Email")));
    ui_.AnswerDialog([this](QDialog& dialog) {
        auto& d = dynamic_cast<TMasterDetailDlg&>(dialog);
        EXPECT_EQ(d.windowTitle(), "ACT! <- Access Table Field Lookup Relationship");
        EXPECT_EQ(d.Label3->text(), "Current Fields used for lookup");
        // The lookup designer opens with OR joins off and the current grid column preselected.
        EXPECT_FALSE(d.AllowOr);
        EXPECT_EQ(Selected(*d.ListBox2), "Email");
        Pick(*d.ListBox1, email_);
        d.AddBtn->click();
        return mrOk;
    });
    f.ShowLookupDesigner();
    EXPECT_TRUE(ui_.Unanswered().isEmpty());
    EXPECT_EQ(FileLines(lookups), QStringList({email_ + " -> Email"}));
    EXPECT_EQ(f.LookupACTFields.toQStringList(), QStringList({email_}));
    EXPECT_EQ(f.LookupTableFields.toQStringList(), QStringList({"Email"}));
    EXPECT_EQ(FileLines(f.LinkFile()), QStringList({email_ + " -> Email"})) << "the link pairs stay";
}

// Runs every LinkDesigner test for both generations. The name generator gives the instances the
// readable suffixes "Act6" and "Act2005".
INSTANTIATE_TEST_SUITE_P(Generations, LinkDesigner, ::testing::Values(act::Generation::Act6, act::Generation::Act2005),
                         [](const ::testing::TestParamInfo<act::Generation>& info) {
                             return std::string(info.param == act::Generation::Act6 ? "Act6" : "Act2005");
                         });

}  // namespace
