// Row commands of the grids: which grid the user works in, and deleting the rows marked in the
// master grid in one transaction.
#include "control/BrindleImpl1.h"

#include "control/HelperU.h"
#include "control/Permissions.h"
#include "platform/ui/UiServices.h"
#include "platform/widgets/DBGrid.h"
#include "platform/widgets/Panel.h"

using namespace plat;

namespace {

// UM_DELETESELECTED names the grid by number: 2 the detail grid, else the master grid.
constexpr LPARAM kDetailGrid = 2;

}  // namespace

void TBrindle::Grid1MouseDown(Qt::MouseButton, Qt::KeyboardModifiers, int, int) { DetailGridActive = false; }
void TBrindle::Grid1Enter() { DetailGridActive = false; }
void TBrindle::Grid2MouseDown(Qt::MouseButton, Qt::KeyboardModifiers, int, int) { DetailGridActive = true; }
void TBrindle::Grid2Enter() { DetailGridActive = true; }

// The key of either grid. Delete asks before the marked rows go; a grid that is editing a
// row takes the key for the cell. The detail grid marks no rows, so it deletes none here.
void TBrindle::Grid1KeyDown(int& key, Qt::KeyboardModifiers) {
    if (key != Qt::Key_Delete || !RoleAllows(opt::capEditData))
        return;
    TDBGrid* grid = DetailGridActive ? Grid2 : Grid1;
    const db::TDataSet* rows = grid->DataSource() ? grid->DataSource()->DataSet() : nullptr;
    if (!rows || rows->State() == db::dsEdit || rows->State() == db::dsInsert)
        return;
    const QList<QByteArray> marked = grid->SelectedRows();
    if (marked.isEmpty())
        return;
    const QString question = QStringLiteral("PERMANENTLY Delete ALL ") + QString::number(marked.size()) +
                             QStringLiteral(" selected Access record(s)?\r\n Are you sure?");
    if (Ui().MessageBox(question, gProductTitle, MB_YESNO | MB_ICONQUESTION | MB_TOPMOST | MB_SETFOREGROUND) != IDYES)
        return;
    RowsToDelete = marked;
    PostMessage(Handle(), UM_DELETESELECTED, 0, grid == Grid2 ? kDetailGrid : 1);
}

// Deletes the rows the question counted, all or none: a failure rolls every deletion back,
// keeps the marks and shows the engine's error. The counter shows the rows left.
void TBrindle::UMDeleteSelected(LPARAM gridNumber) {
    TDBGrid* grid = gridNumber == kDetailGrid ? Grid2 : Grid1;
    db::TDataSet* rows = grid->DataSource() ? grid->DataSource()->DataSet() : nullptr;
    QList<QByteArray> doomed;
    doomed.swap(RowsToDelete);
    if (!RoleAllows(opt::capEditData))
        return;
    if (rows && rows->Active()) {
        TBusyCursor busy;
        doomed.removeIf([rows](const QByteArray& mark) { return !rows->BookmarkValid(mark); });
        if (KADDatabase->Connected() && !doomed.isEmpty()) {
            // Through the connection, so that it keeps the tables' rows for a rollback.
            KADDatabase->BeginTrans();
            try {
                for (const QByteArray& mark : doomed) {
                    rows->GotoBookmark(mark);
                    rows->Delete();
                }
                KADDatabase->CommitTrans();
                grid->DropStaleSelections();
            } catch (...) {
                const QString error = ExceptionMessage();
                try {
                    KADDatabase->RollbackTrans();
                    if (!KADDatabase->TrackTransactions())
                        rows->Refresh();
                } catch (...) {
                    DebugTrace(QStringLiteral("EXCEPT UMDeleteSelected: ") + ExceptionMessage());
                }
                Ui().MessageDlg(error, mtError, mbOK);
            }
        }
    }
    panCounter->SetCaption(rows && rows->Active() && !rows->IsEmpty() ? RecordPositionText(*rows) : QStringLiteral("0/0"));
}
