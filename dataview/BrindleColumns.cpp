// Sorting the grids by a column title, searching the master in the selected column, hiding
// columns of either grid and protecting columns of the master, and the grid menus that offer
// these for the selected column.
#include "control/BrindleImpl1.h"

#include "control/HelperU.h"
#include "platform/widgets/DBGrid.h"
#include "platform/widgets/LocateDialog.h"

#include <QAction>
#include <QCheckBox>
#include <QComboBox>
#include <QLineEdit>
#include <QMenu>
#include <QToolButton>

using namespace plat;

namespace {

// Blob and memo values have no order the user could read.
bool sortable(const db::TField* field) { return field && !field->IsBlob(); }

QString sortLine(const QString& field, bool descending) {
    return '[' + field + (descending ? QStringLiteral("] DESC") : QStringLiteral("] ASC"));
}

// Hides every column of the field selected in the grid and keeps the layout at once.
void hideSelectedColumn(TBrindle& f, TDBGrid* grid, const db::TKADaoTable& table) {
    const db::TField* selected = grid->SelectedField();
    if (!selected)
        return;
    const QString name = selected->FieldName();
    for (int i = 0; i < grid->ColumnCount(); ++i)
        if (grid->ColumnFieldName(i).compare(name, Qt::CaseInsensitive) == 0)
            grid->SetColumnVisible(i, false);
    const QString section = table.TableOrQueryName();
    if (!section.isEmpty())
        f.MySaveLayout(grid, section);
}

void titleAttributes(const TDBGrid& grid, const db::TKADaoTable& table, int column, const db::TField* field,
                     QString& caption, QFont& font, QColor& color) {
    if (!field)
        return;
    const bool selected = column == grid.SelectedIndex();
    font.setBold(selected);
    color = selected ? QColor(0, 0, 128) : QColor(Qt::black);
    // Sort lines name their field whole, in brackets: "ID" is no mark of "[CustomerID]".
    const QString sorted = table.SortedBy().join(' ');
    if (sorted.contains('[' + field->FieldName() + ']', Qt::CaseInsensitive))
        caption = (sorted.contains(QLatin1String("] ASC"), Qt::CaseInsensitive) ? '<' : '>') + field->FieldName();
}

QString quoted(const db::TField* field) { return '"' + field->FieldName() + '"'; }

}  // namespace

void TBrindle::Sortonthiscolumn1Click() {
    const db::TField* field = Grid1->SelectedField();
    if (!KADTable->Active() || !sortable(field))
        return;
    const int column = Grid1->SelectedIndex();
    const bool descending = SortDescendingNext;
    SortDescendingNext = !SortDescendingNext;
    try {
        KADTable->SetSortedBy({sortLine(field->FieldName(), descending)});
        Grid1->SetSelectedIndex(column);
    } catch (...) {
        DebugTrace(QStringLiteral("EXCEPT Sortonthiscolumn1Click: ") + ExceptionMessage());
        SortDescendingNext = descending;
        try {
            KADTable->SetSortedBy({});
        } catch (...) {
            DebugTrace(QStringLiteral("EXCEPT Sortonthiscolumn1Click: ") + ExceptionMessage());
        }
    }
    Grid1->viewport()->update();
}

void TBrindle::Grid1CalcTitleAttributes(int column, db::TField* field, QString& caption, QFont& font, QColor& color) {
    titleAttributes(*Grid1, *KADTable, column, field, caption, font, color);
}

void TBrindle::Grid2CalcTitleAttributes(int column, db::TField* field, QString& caption, QFont& font, QColor& color) {
    titleAttributes(*Grid2, *KADTable2, column, field, caption, font, color);
}

// The cell is drawn by the grid as usual; its titles come from the title attributes.
void TBrindle::Grid1DrawColumnCell(QPainter*, const QRect&, int, db::TField*, int) {}

void TBrindle::Grid1TitleClick(int column) {
    try {
        Grid1->SetSelectedIndex(column);
        Sortonthiscolumn1Click();
    } catch (...) {
        DebugTrace(QStringLiteral("EXCEPT Grid1TitleClick: ") + ExceptionMessage());
    }
}

void TBrindle::Grid1TitleBtnClick(int column, db::TField*) { Grid1->SetSelectedIndex(column); }

// A new column starts ascending; a second click on the same column sorts it descending and a
// third ascending again.
void TBrindle::Grid2TitleClick(int column) {
    const db::TField* field = Grid2->ColumnField(column);
    if (!KADTable2->Active() || !sortable(field))
        return;
    const QStringList& sorted = KADTable2->SortedBy();
    const bool descending = !sorted.isEmpty() && sorted.first().compare(sortLine(field->FieldName(), false), Qt::CaseInsensitive) == 0;
    KADTable2->SetSortedBy({sortLine(field->FieldName(), descending)});
    Grid2->SetSelectedIndex(column);
    Grid2->viewport()->update();
}

void TBrindle::edSearchChange() {
    const db::TField* field = Grid1->SelectedField();
    if (!field || !KADTable->Active())
        return;
    const QString text = edSearch->text();
    try {
        if (text.isEmpty()) {
            KADTable->First();
            return;
        }
        KADTable->SetKeyFields(field->FieldName());
        if (chkIncremental->isChecked())
            KADTable->Find_Nearest(Variant(text));
        else
            // The whole value, its letter case ignored as the engine's own compares ignore it.
            KADTable->Find_First(field->FieldName(), Variant(text), db::loCaseInsensitive);
    } catch (...) {
        DebugTrace(QStringLiteral("EXCEPT edSearchChange: ") + ExceptionMessage());
    }
}

void TBrindle::HideMenuItemClick() { hideSelectedColumn(*this, Grid1, *KADTable); }

void TBrindle::HideGrid2ColumnClick() { hideSelectedColumn(*this, Grid2, *KADTable2); }

// Only an administrator changes what the others may edit.
void TBrindle::ProtectselectedColumn1Click() {
    const db::TField* selected = Grid1->SelectedField();
    if (!selected || UserRole != 2)
        return;
    for (int i = 0; i < Grid1->ColumnCount(); ++i)
        if (Grid1->ColumnFieldName(i).compare(selected->FieldName(), Qt::CaseInsensitive) == 0)
            Grid1->SetColumnReadOnly(i, !Grid1->ColumnReadOnly(i));
}

void TBrindle::Grid1MenuPopup() {
    const db::TField* selected = Grid1->SelectedField();
    LinkACTFieldsItem->setVisible(selected);
    HideMenuItem->setVisible(selected);
    ProtectselectedColumn1->setVisible(selected && UserRole == 2);
    if (selected) {
        LinkACTFieldsItem->setText(QStringLiteral("Link ") + quoted(selected) + QStringLiteral(" to ACT! field"));
        HideMenuItem->setText(QStringLiteral("Hide ") + quoted(selected) + QStringLiteral(" from display"));
        int first = -1;
        for (int i = 0; i < Grid1->ColumnCount() && first < 0; ++i)
            if (Grid1->ColumnFieldName(i).compare(selected->FieldName(), Qt::CaseInsensitive) == 0)
                first = i;
        ProtectselectedColumn1->setText((first >= 0 && Grid1->ColumnReadOnly(first) ? QStringLiteral("UN-Protect ")
                                                                                     : QStringLiteral("Protect ")) +
                                        quoted(selected));
    }
    LockDB1->setChecked(bLockDB);
    ClearLinksShowAllrecords1->setVisible(!KADTable->MasterFields().isEmpty());
    DefineQueryParams2->setVisible(KADDatabase->QueryDefNames().contains(TableList->currentText(), Qt::CaseInsensitive) &&
                                   QueryParams.Count() > 0);
}

void TBrindle::Grid2MenuPopup() {
    const db::TField* selected = Grid2->SelectedField();
    HideGrid2Column->setVisible(selected);
    if (selected)
        HideGrid2Column->setText(QStringLiteral("Hide ") + quoted(selected) + QStringLiteral(" from display"));
}

void TBrindle::SearchBtnClick() {
    TLocateDialog dialog(this);
    dialog.DataSource = DataSource.get();
    if (const db::TField* selected = Grid1->SelectedField())
        dialog.DefaultField = selected->FieldName();
    dialog.Execute();
}

// The grid's own option menu, shown where the SQL button stands.
void TBrindle::OptionsClick() { Grid1->OptionsMenu(true)->popup(SQLBtn->mapToGlobal(QPoint(0, 0))); }

void TBrindle::GridOptions1Click() { Grid2->OptionsMenu(false)->popup(SQLBtn->mapToGlobal(QPoint(0, 0))); }
