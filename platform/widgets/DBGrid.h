#pragma once
// The data grid: the rows of a data source's dataset in a table view, with the dataset's
// current record as the grid's current row. Rows are read by number through the dataset
// (TDataSet::RecordValue) only when the view draws them, so a table of a million rows costs
// what its first screen costs.
//
// Columns: a list of field names in column order, each with its width, shown or hidden, and
// read-only flag. The list is made from the dataset's fields (field order; a field that is not
// Visible gives a hidden column) when the dataset opens with other field names than the
// columns have; opening again with the same names keeps the columns as they are, and closing
// keeps them too. A width the user drags is the column's width. Column numbers everywhere
// (SelectedIndex, the events) count hidden columns; the current cell leaves a column hidden.
//
// The grid edits the current record in place when the dataset can be changed and the column
// is not read-only: the cell's text goes into the field (the dataset enters edit state), and
// moving to another row posts it. Text pasted (Ctrl+V, Shift+Insert), pasted with the middle
// button (the selection, else the clipboard) or dropped onto a cell goes in the same way, only
// where the cell's editor would open.
//
// Events (signals; a handler connected directly may change the arguments passed by reference):
//   CellClick(column)             a data cell was clicked
//   ColEnter()                    another column became the current one
//   DrawDataCell, DrawColumnCell  after a data cell was drawn, with its painter and rectangle
//   ApplyCellAttribute            before a data cell is drawn: its font and colours may change
//   DblClick(), Enter()           a double click anywhere in the grid; the grid got the focus
//   KeyDown(key, shift)           before the grid handles a key; a key set to 0 is dropped
//   MouseDown(button, shift, x, y)
//   TitleClick(column)            a column title was clicked; with TitleButtons also
//   TitleBtnClick(column, field)
//   ShowEditor(allow)             the in-place editor is about to open; false keeps it closed
//                                 (whatever its kind, the editor is named "InplaceEditor")
#include "platform/widgets/Colors.h"

#include <QColor>
#include <QFont>
#include <QSet>
#include <QTableView>

class QMenu;
#include <memory>

namespace db {
class TDataSet;
class TDataSource;
class TField;
}  // namespace db

namespace plat {

// Bits of a cell's drawing state.
enum TGridDrawState : int { gdSelected = 1, gdFocused = 2, gdFixed = 4 };

// The grid's options as the settings and layouts keep them.
// - AutoWidth gives the shown columns their widths. Modes: 0 none (widths stay), 1 each
//   field's display width in characters of the grid's font, 2 proportional (the widths the
//   columns have), 3 uniform (the view's width shared evenly), 4 the widest value of the rows
//   on screen, 5 the widest value or title (a title measured as drawn at its widest, bold).
//   AutoSize fits every shown column to the view's width at every turn: the mode's widths,
//   scaled to fill it (the widest values only stretched, never cut). The fit runs when the view
//   is resized, when columns are shown or hidden or made anew, when the dataset opens and when
//   the options are set. Without AutoSize a width given (SetColumnWidth, a layout, the user
//   dragging a title's edge) stays, and the mode sizes only the other columns, never below
//   their whole title: uniform shares the room the given widths leave, the others give their
//   own widths; proportional leaves the widths as they are. A mode chosen in the grid's option
//   menu sizes every column again.
// - MultiLineTitles wraps the titles (the title row grows to hold them); MultiLineRows wraps
//   cell text within the row height.
// - The colours paint the data cells: Background, or RowColor1 and RowColor2 on alternate rows
//   with UseRowColors, and HighlightColor with HighlightFontColor on the current cell.
// - DisplayMemo shows memo text (else "(Memo)"), DisplayBoolean shows Booleans as check boxes,
//   CellHints shows a cell's text as its hint and EnterAsTab makes Enter move to the next cell.
// - DisplayDateTime gives date cells a date picker with a calendar.
// - DisplayImages shows the picture a blob cell holds (JPEG, PNG, TIFF, BMP), scaled into the
//   cell; a blob that is no such picture, or a damaged one, shows as without the option.
//   Pictures are decoded for the rows on screen only and kept while those rows stay there.
// - FullSizeMemo shows memo text with its line breaks, wrapped within the cell, and opens the
//   memo editor as large as its whole text needs (within the view). Rows keep one height: a
//   height per row would read every row of the table.
struct TDBGridSettings {
    bool AutoSize = false;
    int AutoWidth = 3;
    bool DisplayImages = false;
    bool DisplayMemo = true;
    bool DisplayBoolean = true;
    bool DisplayDateTime = true;
    bool FullSizeMemo = false;
    bool UseRowColors = false;
    bool MultiLineTitles = false;
    bool MultiLineRows = false;
    bool EnterAsTab = false;
    bool CellHints = false;
    TColor FixedColor = clBtnFace;
    TColor EditColor = clWindow;
    TColor HighlightColor = clHighlight;
    TColor HighlightFontColor = clHighlightText;
    TColor RowColor1 = clWindow;
    TColor RowColor2 = clWindow;
    TColor Background = clWindow;
};

class TDBGrid : public QTableView {
    Q_OBJECT
public:
    explicit TDBGrid(QWidget* parent = nullptr);
    ~TDBGrid() override;

    db::TDataSource* DataSource() const;
    void SetDataSource(db::TDataSource* source);

    // Columns (see above). Reading outside the columns gives "", null, false or 0; changing a
    // column outside them does nothing.
    int ColumnCount() const;
    QString ColumnFieldName(int column) const;
    db::TField* ColumnField(int column) const;  // null while closed or without that field
    bool ColumnVisible(int column) const;
    void SetColumnVisible(int column, bool visible);
    // Pixels, from 0 up to the title row's largest section; a hidden column keeps its width.
    int ColumnWidth(int column) const;
    void SetColumnWidth(int column, int width);
    bool ColumnReadOnly(int column) const;
    void SetColumnReadOnly(int column, bool readOnly);
    // The name of the form's control that edits the column's cells ("" for the plain editor).
    // A memo column with a control edits in a memo box; a double click there opens a popup
    // editor over the whole text.
    QString ColumnCellControl(int column) const;
    void SetColumnCellControl(int column, const QString& control);
    // The column's drop-down list: while it holds values the cell editor is a combo box that
    // offers them and takes any typed text.
    QStringList ColumnPickList(int column) const;
    void SetColumnPickList(int column, const QStringList& values);
    // The column's lookup list: while set, the cell editor is a combo box offering the values
    // of keyField of the rows, read a screen at a time as its list scrolls. The grid does not
    // own the rows; null drops the lookup. The hint is the combo box's tool tip.
    void SetColumnLookup(int column, db::TDataSet* rows, const QString& keyField, const QString& hint = {});
    // The column at `from` goes to position `to` (to is kept within the columns).
    void MoveColumn(int from, int to);
    // The name under which the column layout would be kept in the registry; only kept.
    QString RegistrySaveName;

    // The current column and its field (-1 and null when there is none).
    int SelectedIndex() const;
    db::TField* SelectedField() const;
    // Makes the column current in the dataset's current row.
    void SetSelectedIndex(int column);

    // Marked rows, with MultiSelect: a Ctrl+click marks or unmarks the clicked row, a
    // Shift+click marks the rows from the last clicked one, a plain click drops the marks.
    // They are kept as bookmarks of the dataset, in the order they were marked.
    bool MultiSelect = false;
    QList<QByteArray> SelectedRows() const;
    void SelectAll();
    void UnselectAll();
    // Marks the dataset's current row.
    void SelectCurrentRow();

    // The grid's own option menu: the display options as check items ("Auto Width" a submenu
    // of the width modes, from "None" to "Widest Value or Title"), then Select All and
    // Unselect All. A change takes effect at once. Built afresh at each call; the grid owns it.
    QMenu* OptionsMenu(bool withCellHints);
    // Drops the marks whose rows are gone.
    void DropStaleSelections();
    // The decoded pictures kept for blob cells on screen (DisplayImages).
    int PicturesHeld() const;
    // The modifier keys of the mouse press or key press the grid is handling (none outside
    // one): a move of the dataset that it causes can tell a selection being extended.
    Qt::KeyboardModifiers InputModifiers() const { return inputModifiers_; }

    bool ReadOnly() const { return readOnly_; }
    void SetReadOnly(bool readOnly);
    bool TitleButtons = false;

    const TDBGridSettings& Settings() const { return settings_; }
    void SetSettings(const TDBGridSettings& settings);
    // The height of every row, from 1 to 1000 pixels.
    int DefaultRowHeight() const;
    void SetDefaultRowHeight(int height);

signals:
    void CellClick(int column);
    void ColEnter();
    void DrawDataCell(QPainter* painter, const QRect& rect, db::TField* field, int state);
    void DrawColumnCell(QPainter* painter, const QRect& rect, int dataCol, db::TField* field, int state);
    void ApplyCellAttribute(db::TField* field, QFont& font, QColor& background, QColor& foreground, int state);
    void DblClick();
    void Enter();
    void KeyDown(int& key, Qt::KeyboardModifiers shift);
    void MouseDown(Qt::MouseButton button, Qt::KeyboardModifiers shift, int x, int y);
    void TitleClick(int column);
    void TitleBtnClick(int column, db::TField* field);
    void ShowEditor(bool& allow);
    // The title of a column as it is drawn: its caption (the field's label), font and colour.
    void CalcTitleAttributes(int column, db::TField* field, QString& caption, QFont& font, QColor& color);

protected:
    void keyPressEvent(QKeyEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseDoubleClickEvent(QMouseEvent* event) override;
    void focusInEvent(QFocusEvent* event) override;
    bool edit(const QModelIndex& index, EditTrigger trigger, QEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    bool viewportEvent(QEvent* event) override;
    void paintEvent(QPaintEvent* event) override;
    void dragEnterEvent(QDragEnterEvent* event) override;
    void dragMoveEvent(QDragMoveEvent* event) override;
    void dropEvent(QDropEvent* event) override;

private:
    class Model;
    class Delegate;
    class RowTitles;
    friend class Delegate;

    void currentMoved(const QModelIndex& current, const QModelIndex& previous);
    void followRecord();  // the dataset's current record becomes the current row
    void titleClicked(int column);
    // The columns as the view shows them: hidden sections, widths, the title row's height.
    void showColumns();
    void fitColumns();  // AutoSize and AutoWidth
    void fitTitles();   // MultiLineTitles
    void addWidthModes(QMenu& menu);
    void sectionResized(int column, int oldSize, int newSize);
    int nextShownColumn(int after) const;  // -1 when none follows
    // The cell may be edited: it is editable and no ShowEditor handler refuses it (the cell
    // becomes the current one first, so handlers see it as selected).
    bool editAllowed(const QModelIndex& index);
    void pasteInto(const QModelIndex& index, const QString& text);

    std::unique_ptr<Model> model_;
    TDBGridSettings settings_;
    bool readOnly_ = false;
    bool following_ = false;  // the grid is moving to the dataset's record
    bool showing_ = false;    // showColumns is setting the view's sections
    int markedRow_ = -1;      // the row whose title shows the current record's marker
    void markClicked(Qt::KeyboardModifiers modifiers);
    bool rowMarked(int row) const;
    void markRows(int from, int to);  // rows from 0, both included
    void addMark(const QByteArray& bookmark, int row);
    struct Mark {
        QByteArray Bookmark;
        int Row;  // where it was marked, for drawing
    };
    QList<Mark> marks_;
    QSet<QByteArray> markSet_;  // the bookmarks of marks_, so that marking many rows stays linear
    int anchorRow_ = -1;  // the row of the last plain or Ctrl click
    Qt::KeyboardModifiers inputModifiers_;
};

}  // namespace plat
