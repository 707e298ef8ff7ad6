// The two-list chooser of ACT! fields: what its buttons move, in which order, and what they
// leave selected and enabled.
#include "datasources/FSelU.h"

#include "platform/classes/Classes.h"
#include "platform/ui/ScriptedUi.h"

#include <QApplication>
#include <QCheckBox>
#include <QListWidget>
#include <QPushButton>
#include <gtest/gtest.h>

using namespace plat;

namespace {

class FieldSel : public ::testing::Test {
protected:
    FieldSel() {
        for (const char* name : {"City", "Address 1", "Company", "phone", "Zip"})
            TFieldSelDlg::AddItem(dialog_.SrcList, QLatin1String(name), &marker_);
        dialog_.UpdateButtons();
    }

    void Select(QListWidget* list, const QStringList& names) {
        list->clearSelection();
        for (const QString& name : names)
            list->findItems(name, Qt::MatchExactly).first()->setSelected(true);
    }
    static QString Current(const QListWidget* list) {
        const QList<QListWidgetItem*> selected = list->selectedItems();
        return selected.size() == 1 ? selected.first()->text() : QStringLiteral("<%1 selected>").arg(selected.size());
    }

    ScopedUi ui_;
    TObject marker_;
    TFieldSelDlg dialog_;
};

TEST_F(FieldSel, SourceListIsSortedIgnoringCase) {
    EXPECT_EQ(TFieldSelDlg::Names(dialog_.SrcList), QStringList({"Address 1", "City", "Company", "phone", "Zip"}));
    EXPECT_TRUE(dialog_.AlwaysUseChk->isHidden());
    EXPECT_FALSE(dialog_.ExcludeBtn->isEnabled());
    EXPECT_FALSE(dialog_.ExAllBtn->isEnabled());
}

TEST_F(FieldSel, MovesAndWhatTheyLeave) {
    Select(dialog_.SrcList, {"City", "Address 1", "Company"});
    dialog_.IncludeBtn->click();
    EXPECT_EQ(TFieldSelDlg::Names(dialog_.DstList), QStringList({"Company", "City", "Address 1"}));
    EXPECT_EQ(TFieldSelDlg::ItemObject(dialog_.DstList, 0), &marker_) << "the object moves with its item";
    EXPECT_EQ(Current(dialog_.SrcList), "phone") << "the item now where the first moved one stood";

    dialog_.SrcList->clearSelection();
    dialog_.IncludeBtn->click();  // nothing selected: nothing moves, the first item is selected
    EXPECT_EQ(dialog_.DstList->count(), 3);
    EXPECT_EQ(Current(dialog_.SrcList), "phone");

    Select(dialog_.DstList, {"Address 1"});  // the last item: the new last one is selected
    dialog_.ExcludeBtn->click();
    EXPECT_EQ(TFieldSelDlg::Names(dialog_.SrcList), QStringList({"Address 1", "phone", "Zip"}));
    EXPECT_EQ(Current(dialog_.DstList), "City");

    dialog_.IncAllBtn->click();
    EXPECT_EQ(dialog_.SrcList->count(), 0);
    EXPECT_FALSE(dialog_.IncludeBtn->isEnabled());
    EXPECT_FALSE(dialog_.IncAllBtn->isEnabled());
    EXPECT_TRUE(dialog_.ExAllBtn->isEnabled());
    EXPECT_EQ(TFieldSelDlg::Names(dialog_.DstList), QStringList({"Company", "City", "Address 1", "phone", "Zip"}));

    dialog_.ExAllBtn->click();
    EXPECT_EQ(TFieldSelDlg::Names(dialog_.SrcList), QStringList({"Address 1", "City", "Company", "phone", "Zip"}));
    EXPECT_FALSE(dialog_.ExcludeBtn->isEnabled());
}

TEST_F(FieldSel, ClosingButtons) {
    const struct {
        const char* Name;
        QPushButton* TFieldSelDlg::*Button;
        int Result;
        bool Cancelled;
    } cases[] = {
        {"Next", &TFieldSelDlg::OKBtn, mrOk, false},
        {"Back", &TFieldSelDlg::BackBtn, mrRetry, false},
        {"Cancel", &TFieldSelDlg::CancelBtn, mrCancel, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Name);
        TFieldSelDlg dialog;
        ui_.AnswerDialog([&](QDialog& d) {
            (static_cast<TFieldSelDlg&>(d).*c.Button)->click();
            return d.result();
        });
        EXPECT_EQ(Ui().ShowModal(dialog), c.Result);
        EXPECT_EQ(dialog.Cancelled, c.Cancelled);
    }
    dialog_.HelpFolder = QStringLiteral("/opt/vantor");
    dialog_.HelpBtn->click();
    ASSERT_FALSE(ui_.Calls().isEmpty());
    EXPECT_EQ(ui_.Calls().last().Kind, UiCallKind::ShellOpen);
    EXPECT_EQ(ui_.Calls().last().Text, "/opt/vantor/help/brindleoperation.htm");
}

}  // namespace
