// The Link External Table(s) dialog: the clicked table names the link, "Select All" selects and
// clears, and the selection comes back in list order.
#include "dataview/LinkTableU.h"
#include "tests/support/Printers.h"

#include <QCheckBox>
#include <QLineEdit>
#include <QListWidget>
#include <gtest/gtest.h>

namespace {

TEST(LinkTableDlg, ClicksNameTheLinkAndSelectAllSelectsAndClears) {
    TLinkTableDlg dialog;
    EXPECT_EQ(dialog.windowTitle(), "Link External Table(s)");
    // The third name holds an apostrophe, and the selection checks below expect it back unchanged.
    dialog.ListBox1->addItems({"dbo.Orders", "sales.Items", "it's"});
    EXPECT_EQ(dialog.SelectedTables(), QStringList());

    const struct {
        int Row;
        const char* Edit;
    } clicks[] = {{1, "sales.Items"}, {0, "dbo.Orders"}, {-1, "dbo.Orders"}};
    for (const auto& click : clicks) {
        SCOPED_TRACE(click.Row);
        dialog.ListBox1->setCurrentRow(click.Row);
        dialog.ListBox1Click();
        EXPECT_EQ(dialog.Edit1->text(), click.Edit);
    }

    dialog.ListBox1->clearSelection();
    // Rows are selected out of order, row 2 before row 0, so the expected result shows that
    // SelectedTables follows list order and not the order of selection.
    dialog.ListBox1->item(2)->setSelected(true);
    dialog.ListBox1->item(0)->setSelected(true);
    EXPECT_EQ(dialog.SelectedTables(), QStringList({"dbo.Orders", "it's"})) << "in list order";

    // The first click selects every row and the second clears them all, whatever was selected
    // before.
    dialog.SelectAllChk->click();
    EXPECT_EQ(dialog.SelectedTables(), QStringList({"dbo.Orders", "sales.Items", "it's"}));
    dialog.SelectAllChk->click();
    EXPECT_EQ(dialog.SelectedTables(), QStringList());
}

}  // namespace
