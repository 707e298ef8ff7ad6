/*
 * Shows the records of a dataset in an editable table view and keeps the view's current cell in
 * step with the dataset's current record. The Model adapts the dataset, through its data link, to
 * a table with one entry in `columns` per column: it answers cell and title requests, writes edits
 * back into fields, and turns the link's data events into row notices or a full reset. The
 * Delegate picks each cell's editor and paints cells in the settings' colours, letting signal
 * handlers change font, colours and drawing. The grid sizes columns by the AutoWidth mode, marks
 * rows by bookmark for multiple selection, and routes paste, middle click and drops through the
 * model's setData. The flags showing_ and following_ tell the grid's own width and current-index
 * changes apart from the user's, so those are not taken as a drag or a record move.
 */
#include "platform/widgets/DBGrid.h"
#include "platform/widgets/DateEdit.h"

#include <QScopedValueRollback>

#include "platform/core/Trace.h"
#include "platform/datetime/DateText.h"
#include "platform/datetime/DateTime.h"
#include "platform/db/DataSet.h"
#include "platform/graphics/Pictures.h"
#include "platform/ui/UiServices.h"

#include <algorithm>
#include <QComboBox>
#include <QDialog>
#include <QDialogButtonBox>
#include <QPlainTextEdit>
#include <QScopedValueRollback>
#include <QVBoxLayout>
#include <QAbstractListModel>
#include <QAbstractTableModel>
#include <QApplication>
#include <QClipboard>
#include <QHash>
#include <QMimeData>
#include <QHeaderView>
#include <QActionGroup>
#include <QMenu>
#include <QKeyEvent>
#include <QPainter>
#include <QScrollBar>
#include <QStyledItemDelegate>
#include <cmath>
#include <numeric>
#include <utility>

namespace plat {
namespace {

// The exception's text read as UTF-8, for the trace lines and error dialogs below.
QString messageOf(const std::exception& e) { return QString::fromUtf8(e.what()); }

// Both memo kinds: they keep memo text out of picture decoding and pick the memo editors.
bool isMemo(const db::TField& f) { return f.DataType() == db::ftMemo || f.DataType() == db::ftFmtMemo; }

// Numbers and money stand to the right of their cells, as a data grid aligns numeric fields, so
// that their digits line up; everything else reads from the left.
Qt::Alignment alignmentOf(const db::TField& f) {
    switch (f.DataType()) {
    case db::ftSmallint:
    case db::ftInteger:
    case db::ftWord:
    case db::ftFloat:
    case db::ftCurrency:
    case db::ftBCD:
    case db::ftAutoInc:
    case db::ftLargeint:
    case db::ftFMTBcd: return Qt::AlignRight | Qt::AlignVCenter;
    // Every type not listed, strings, dates and booleans among them, reads from the left.
    default: return Qt::AlignLeft | Qt::AlignVCenter;
    }
}
// Byte and OLE blobs; memo text is not a picture.
bool holdsPicture(const db::TField& f) { return f.IsBlob() && !isMemo(f); }

// The row title of the current record, by the dataset's state; other rows have none.
const QString kBrowseMarker = QStringLiteral("\u25B6");
// headerData shows the edit marker while the dataset is in dsEdit, the insert marker in dsInsert
// and the browse marker in any other state.
const QString kEditMarker = QStringLiteral("I");
const QString kInsertMarker = QStringLiteral("*");

}  // namespace

// ---- the row titles ---------------------------------------------------------------------------

// The title column is as wide as the widest marker: no row is measured, however many there are.
class TDBGrid::RowTitles : public QHeaderView {
public:
    explicit RowTitles(QWidget* parent) : QHeaderView(Qt::Vertical, parent) {}

    // Each of the three markers is measured as a header section in the bold font, so a bold title
    // still fits; the style adds its own section padding to the text's width.
    QSize sizeHint() const override {
        QStyleOptionHeader option;
        initStyleOption(&option);
        QFont bold = font();
        bold.setBold(true);
        option.fontMetrics = QFontMetrics(bold);
        int width = 0;
        for (const QString& marker : {kBrowseMarker, kEditMarker, kInsertMarker}) {
            option.text = marker;
            width = std::max(width, style()->sizeFromContents(QStyle::CT_HeaderSection, &option, QSize(), this).width());
        }
        // The height is the default row height; only the width is measured.
        return {width, defaultSectionSize()};
    }
};

// ---- the column titles ------------------------------------------------------------------------

// A title may be drawn in a font of its own (bold for the selected column): it is shortened to
// its room by that font's measure, so that it ends in "..." rather than losing letters at both
// ends.
class ColumnTitles : public QHeaderView {
public:
    // Clickable sections send sectionClicked to titleClicked; highlighted sections let the style
    // mark the current column's title.
    explicit ColumnTitles(QWidget* parent) : QHeaderView(Qt::Horizontal, parent) {
        setSectionsClickable(true);
        setHighlightSections(true);
    }

protected:
    // The base fills the option with the header's own font; when the model gives a font for this
    // title, the text is elided again by that font's metrics, else the style would measure it in
    // the wrong font.
    void initStyleOptionForIndex(QStyleOptionHeader* option, int logicalIndex) const override {
        QHeaderView::initStyleOptionForIndex(option, logicalIndex);
        // With ElideNone (multi-line titles) the whole text is kept so it can wrap, and a missing
        // model leaves the base's option as it is.
        if (!model() || textElideMode() == Qt::ElideNone)
            return;
        const QVariant font = model()->headerData(logicalIndex, orientation(), Qt::FontRole);
        if (!font.canConvert<QFont>())
            return;
        option->fontMetrics = QFontMetrics(qvariant_cast<QFont>(font));
        option->text = model()->headerData(logicalIndex, orientation(), Qt::DisplayRole).toString();
        // The label's room is what the style leaves of the section for text once margins and any
        // sort indicator are taken off.
        const QRect room = style()->subElementRect(QStyle::SE_HeaderLabel, option, this);
        option->text = option->fontMetrics.elidedText(option->text, textElideMode(), room.width(), Qt::TextShowMnemonic);
    }
};

// ---- the rows of the dataset ----------------------------------------------------------------

class TDBGrid::Model : public QAbstractTableModel, public db::TDataLink {
    friend class TDBGrid::Delegate;  // the date picker reads the cell's value

public:
    // The settings of one column. They survive a reload while the dataset's field names stay the
    // same set, so order, widths and editors outlast a reopen.
    struct Column {
        QString fieldName;
        int width = 0;
        bool visible = true;
        bool readOnly = false;
        bool given = false;  // the width was given (a layout, a caller, the user's drag): the mode leaves it
        QString cellControl{};
        QStringList pickList{};
        // Held as a plain pointer and never deleted here; createEditor uses it only while that
        // dataset is active.
        db::TDataSet* lookupRows = nullptr;
        QString lookupKey{};
        QString lookupHint{};
        int field = -1;  // the field's index while the dataset is open; -1 without that field
    };

    // The grid owns the model through model_, so the reference stays good for the model's whole
    // life; the model reads the grid's settings, fonts and read-only flag through it.
    explicit Model(TDBGrid& grid) : grid_(grid) {}

    // Null while the link is inactive, so every method that starts from rows() treats an inactive
    // link as an empty grid.
    db::TDataSet* rows() const { return Active() ? DataSet() : nullptr; }
    int columnCount(const QModelIndex& = {}) const override { return static_cast<int>(columns.size()); }
    // The rows as the view was last told of them.
    int rowCount(const QModelIndex& = {}) const override { return shownRows_; }
    // The rows the dataset has now: its records and the one being appended.
    int datasetRows() const {
        const db::TDataSet* d = rows();
        if (!d)
            return 0;
        // A negative record count counts as none. Example: a RecordCount of 10 in dsInsert gives
        // 11 rows, the last one for the record being appended.
        return std::max(d->RecordCount(), 0) + (d->State() == db::dsInsert ? 1 : 0);
    }
    const Column* column(int at) const { return at >= 0 && at < columnCount() ? &columns[at] : nullptr; }
    Column* column(int at) { return at >= 0 && at < columnCount() ? &columns[at] : nullptr; }
    // Null when the column's stored index is out of range or now names another field, so a stale
    // index never shows a different field's values.
    db::TField* field(int at) const {
        const db::TDataSet* d = rows();
        const Column* c = column(at);
        if (!d || !c || c->field < 0 || c->field >= d->FieldCount())
            return nullptr;
        db::TField& f = d->Fields(c->field);
        return f.FieldName() == c->fieldName ? &f : nullptr;
    }
    // The row of the current record (the appended row while inserting); -1 without one.
    int currentRow() const {
        const db::TDataSet* d = rows();
        if (!d)
            return -1;
        if (d->State() == db::dsInsert)
            return rowCount() - 1;
        return d->RecNo() - 1;
    }

    // Alignment is answered before the role filter, so numeric cells align in any view request.
    QVariant data(const QModelIndex& index, int role) const override {
        db::TField* f = field(index.column());
        if (f && role == Qt::TextAlignmentRole)
            return QVariant::fromValue(alignmentOf(*f));
        if (!f || (role != Qt::DisplayRole && role != Qt::EditRole && role != Qt::ToolTipRole &&
                   role != Qt::CheckStateRole))
            return {};
        // A boolean field shown as a check box answers only CheckStateRole; any other field never
        // answers it, and the tooltip role is empty unless CellHints is on.
        const TDBGridSettings& s = grid_.settings_;
        const bool boolean = f->DataType() == db::ftBoolean && s.DisplayBoolean;
        if ((role == Qt::CheckStateRole) != boolean || (role == Qt::ToolTipRole && !s.CellHints))
            return {};
        // A memo with DisplayMemo off shows a placeholder and gives no text to editors; with it
        // on, its text is read like any value.
        if (f->DataType() == db::ftMemo || f->DataType() == db::ftFmtMemo) {
            if (!s.DisplayMemo)
                return role == Qt::DisplayRole ? QVariant(QStringLiteral("(Memo)")) : QVariant();
        } else if (f->IsBlob()) {
            // Other blobs only name their kind for display; pictures are drawn by the delegate
            // from picture().
            if (role != Qt::DisplayRole)
                return {};
            return f->DataType() == db::ftGraphic ? QStringLiteral("(Graphic)") : QStringLiteral("(Blob)");
        }
        // Reading a value can throw; the cell then stays empty and the error goes to the trace.
        try {
            const Variant value = valueAt(index.row(), *f);
            if (boolean)
                return VarIsNull(value) || !value.ToBool() ? Qt::Unchecked : Qt::Checked;
            if (VarIsNull(value))
                return QString();
            // Money reads as money; the editor takes the plain amount.
            if (f->DataType() == db::ftCurrency && role != Qt::EditRole)
                return FormatCurrency(value.ToDouble(), format_);
            // Any other value, and money in the edit role, as the variant's string.
            return VarToStr(value);
        } catch (const std::exception& e) {
            Trace(QStringLiteral("EXCEPT grid cell: ") + messageOf(e));
            return {};
        }
    }

    // Each role request emits CalcTitleAttributes afresh with the header's font and the button
    // text colour as defaults, and returns just the part asked for; handlers therefore run once
    // per role.
    QVariant headerData(int section, Qt::Orientation orientation, int role) const override {
        if (orientation == Qt::Horizontal) {
            if (role != Qt::DisplayRole && role != Qt::FontRole && role != Qt::ForegroundRole)
                return {};
            QString caption = title(section);
            QFont font = grid_.horizontalHeader()->font();
            QColor color = grid_.palette().color(QPalette::ButtonText);
            emit grid_.CalcTitleAttributes(section, field(section), caption, font, color);
            return role == Qt::DisplayRole ? QVariant(caption) : role == Qt::FontRole ? QVariant(font) : QVariant(color);
        }
        if (role != Qt::DisplayRole)
            return {};
        const db::TDataSet* d = rows();
        // Row titles: only the current record's row has a marker, chosen by the dataset's state;
        // every other row has an empty title.
        if (section != currentRow() || !d)
            return QString();
        return d->State() == db::dsInsert ? kInsertMarker : d->State() == db::dsEdit ? kEditMarker : kBrowseMarker;
    }

    // The field's label, else the column's field name.
    int titleWidth(int section) const {
        // The title's bold width plus room for " <", two header margins and 4 pixels. Example: a
        // title 60 pixels wide in bold with a margin of 3 gives 60 plus the width of " <" plus 10.
        QFont bold = grid_.horizontalHeader()->font();
        bold.setBold(true);
        const int margin = grid_.style()->pixelMetric(QStyle::PM_HeaderMargin, nullptr, grid_.horizontalHeader());
        return QFontMetrics(bold).horizontalAdvance(title(section) + QStringLiteral(" <")) + 2 * margin + 4;
    }

    // Only string fields get a text width: up to 24 characters at the average width plus 8.
    // Example: a field of size 40 with average characters of 7 pixels gives 24 * 7 + 8 = 176; size
    // 10 gives 78.
    int textWidth(int section) const {
        const db::TField* f = field(section);
        if (!f || (f->DataType() != db::ftString && f->DataType() != db::ftWideString))
            return 0;
        return std::min(f->Size(), 24) * grid_.fontMetrics().averageCharWidth() + 8;
    }

    // A column whose field is gone keeps its field name as title.
    QString title(int section) const {
        if (const db::TField* f = field(section))
            return f->DisplayLabel();
        const Column* c = column(section);
        return c ? c->fieldName : QString();
    }

    // A cell is editable only when the dataset can modify, neither the grid, the column nor the
    // field is read-only, and the field is no blob other than memo; a boolean shown as a check box
    // is checkable instead of editable.
    Qt::ItemFlags flags(const QModelIndex& index) const override {
        Qt::ItemFlags flags = Qt::ItemIsEnabled | Qt::ItemIsSelectable;
        const db::TField* f = field(index.column());
        const db::TDataSet* d = rows();
        if (f && d && d->CanModify() && !grid_.readOnly_ && !columns[index.column()].readOnly && !f->ReadOnly() &&
            (!f->IsBlob() || f->DataType() == db::ftMemo || f->DataType() == db::ftFmtMemo))
            flags |= f->DataType() == db::ftBoolean && grid_.settings_.DisplayBoolean ? Qt::ItemIsUserCheckable
                                                                                      : Qt::ItemIsEditable;
        return flags;
    }

    // Refuses what flags() would not allow, so every path that writes a cell (editor, paste, drop)
    // keeps the same rules.
    bool setData(const QModelIndex& index, const QVariant& value, int role) override {
        db::TField* f = field(index.column());
        db::TDataSet* d = rows();
        if (!f || !d || (role != Qt::EditRole && role != Qt::CheckStateRole) ||
            !(flags(index) & (Qt::ItemIsEditable | Qt::ItemIsUserCheckable)))
            return false;
        try {
            // The field writes into the dataset's current record, so the dataset first moves to
            // the edited row (record numbers from 1); that move makes the grid follow it.
            if (index.row() != currentRow())
                d->SetRecNo(index.row() + 1);
            // A browsing dataset goes into edit; one already inserting or editing stays as it is.
            if (d->State() == db::dsBrowse)
                d->Edit();
            if (role == Qt::CheckStateRole)
                f->SetValue(Variant(value.toInt() == Qt::Checked));
            else if (value.typeId() == QMetaType::QDateTime)
                f->SetAsDateTime(FromQDateTime(value.toDateTime()));
            else
                f->SetAsString(value.toString());
            return true;
        } catch (const std::exception& e) {
            // A failing write shows the error and returns false, so the view keeps the cell's old
            // value.
            Ui().MessageDlg(messageOf(e), mtError, mbOK);
            return false;
        }
    }

    // The rows and the current record again. While the dataset stays open with the fields the
    // columns show, the view hears which rows came or went and that the values changed; else
    // everything is made again, the columns too when the dataset's field names are not theirs.
    void reload() {
        // The field names of the open dataset, in its order; empty when the link is inactive.
        const db::TDataSet* d = rows();
        QStringList names;
        for (int i = 0; d && i < d->FieldCount(); ++i)
            names.append(d->Fields(i).FieldName());
        // The quick path: same open dataset, same fields at the same indexes and no editor open;
        // the rows are patched in place and no reset happens.
        if (d && open_ && grid_.state() != QAbstractItemView::EditingState && showsFieldsOf(names)) {
            rowsChanged();
            grid_.followRecord();
            return;
        }
        // True when the dataset was closed at the last reload and is open now; it refits the
        // columns below.
        const bool opened = d && !open_;
        bool rebuilt = false;
        // Pictures are keyed by row and column, which mean nothing after a reset.
        forgetPictures();
        // The reset resizes sections; showing_ keeps sectionResized from taking those sizes as the
        // user's.
        grid_.showing_ = true;
        beginResetModel();
        if (d) {
            // The columns are kept when they hold the same field names in any order; else they are
            // made again in the dataset's order, at the default width and with each field's
            // Visible.
            if (!holdsColumnsOf(names)) {
                columns.clear();
                for (int i = 0; i < d->FieldCount(); ++i)
                    columns.push_back({names[i], grid_.horizontalHeader()->defaultSectionSize(), d->Fields(i).Visible()});
                rebuilt = true;
            }
            // Each column's field index is looked up again, as field() and showsFieldsOf rely on
            // it.
            for (Column& c : columns)
                c.field = static_cast<int>(names.indexOf(c.fieldName));
        }
        // open_ records whether the dataset was open at this reload, for the next reload's quick
        // path and its `opened`.
        open_ = d != nullptr;
        shownRows_ = datasetRows();
        format_ = SystemFormatSettings();
        endResetModel();
        grid_.showing_ = false;
        if (rebuilt)  // a new column shows its title (bold, with a sort marker) and a text of up to 24 characters
            for (int i = 0; i < columnCount(); ++i)
                columns[i].width = std::max({columns[i].width, titleWidth(i), textWidth(i)});
        // The view's widths and hidden flags are reset with the model, so the columns' own
        // settings are put back on it.
        grid_.showColumns();
        if (opened || rebuilt)
            grid_.fitColumns();
        // The current cell goes to the current record again after the reset cleared it.
        grid_.followRecord();
    }

    // An unknown source column is ignored; the target is clamped into range.
    void move(int from, int to) {
        if (!column(from))
            return;
        to = std::clamp(to, 0, columnCount() - 1);
        if (from == to)
            return;
        grid_.showing_ = true;
        // Qt's destination is the column before which to insert, counted before the move, so a
        // move to the right needs to + 1. Example: moving column 1 to 3 passes 4, and the column
        // ends at index 3 after the erase and insert.
        beginMoveColumns({}, from, from, {}, to > from ? to + 1 : to);
        Column moved = std::move(columns[from]);
        columns.erase(columns.begin() + from);
        columns.insert(columns.begin() + to, std::move(moved));
        endMoveColumns();
        grid_.showing_ = false;
        grid_.showColumns();
    }

    // One entry per column in display order: the view's logical column equals the vector index.
    // The grid reads and writes it directly.
    std::vector<Column> columns;

    // The picture of a blob cell scaled into `room`; null when the blob holds none. Decoded
    // once per cell and size while the row stays on screen (see keepPictures).
    QImage picture(int row, int column, QSize room) const {
        db::TField* f = field(column);
        if (!f || !holdsPicture(*f) || room.isEmpty())
            return {};
        // The row fills the high 32 bits and the column the low 32.
        const quint64 key = (quint64(quint32(row)) << 32) | quint32(column);
        auto it = pictures_.find(key);
        // A cached entry is used only at the same room; a different cell size decodes the blob
        // again.
        if (it == pictures_.end() || it->Room != room) {
            QImage image;
            try {
                const QByteArray blob = db::VariantToBytes(valueAt(row, *f));
                const TDecodedPicture decoded = DecodePicture(blob);
                // Only a picture that decodes is scaled into the room, keeping its aspect ratio.
                if (!decoded.Image.isNull())
                    image = decoded.Image.scaled(room, Qt::KeepAspectRatio, Qt::SmoothTransformation);
                else if (PictureFormatOf(blob) != TPictureFormat::Unknown)
                    Trace(QStringLiteral("grid picture of row %1: ").arg(row + 1) + decoded.Error);
            } catch (const std::exception& e) {
                Trace(QStringLiteral("EXCEPT grid picture: ") + messageOf(e));
            }
            // A null image is stored as well, so a blob with no picture is not decoded again at
            // the same size.
            it = pictures_.insert(key, {room, image});
        }
        return it->Image;
    }
    // Forgets the pictures of rows outside first..last.
    void keepPictures(int first, int last) const {
        // The row is read back from the key's high word.
        pictures_.removeIf([&](const auto& entry) {
            const int row = int(entry.key() >> 32);
            return row < first || row > last;
        });
    }
    void forgetPictures() const { pictures_.clear(); }
    int picturesHeld() const { return static_cast<int>(pictures_.size()); }

protected:
    // Record moves keep the values; any other event may change them, so the pictures go.
    void DataEvent(db::TDataEvent event, db::TField*) override {
        if (event != db::TDataEvent::RecordChange)
            forgetPictures();  // the values may have changed
        switch (event) {
        // Editing or cancelling a record leaves the rows as they are, so only the current row and
        // its marker repaint; a state change that alters the count, such as starting an insert,
        // reloads.
        case db::TDataEvent::StateChange:
            // Editing a record changes neither the columns nor the rows.
            if (rows() && open_ && shownRows_ == datasetRows()) {
                currentRowChanged();
                break;
            }
            [[fallthrough]];
        case db::TDataEvent::DataSetChange:
            reload();
            break;
        case db::TDataEvent::RecordChange:
            // Record changes only move the current cell and the row marker.
            grid_.followRecord();
            break;
        case db::TDataEvent::FieldChange:
            currentRowChanged();
            break;
        }
    }

private:
    // The columns are those of these field names, in any order.
    bool holdsColumnsOf(QStringList names) const {
        QStringList have;
        for (const Column& c : columns)
            have.append(c.fieldName);
        have.sort();
        names.sort();
        return have == names;
    }
    // Each column shows the field of its name at the index it has.
    bool showsFieldsOf(const QStringList& names) const {
        if (names.size() != columnCount())
            return false;
        return std::all_of(columns.begin(), columns.end(),
                           [&](const Column& c) { return c.field >= 0 && c.field < names.size() && names[c.field] == c.fieldName; });
    }
    // The view is told of rows added or removed at the end, since a count cannot say where they
    // went, and then that every cell may have changed. Example: 5 rows shown and 7 now inserts
    // rows 5 and 6.
    void rowsChanged() {
        const int before = shownRows_, after = datasetRows();
        if (after < before) {
            beginRemoveRows({}, after, before - 1);
            // Set between begin and end, so rowCount matches what the view expects when the notice
            // ends.
            shownRows_ = after;
            endRemoveRows();
        } else if (after > before) {
            beginInsertRows({}, before, after - 1);
            shownRows_ = after;
            endInsertRows();
        }
        if (after > 0 && columnCount() > 0)
            emit dataChanged(index(0, 0), index(after - 1, columnCount() - 1));
    }
    // Repaints the current row's cells and its title; nothing happens without a current record.
    void currentRowChanged() {
        if (const int row = currentRow(); row >= 0) {
            emit dataChanged(index(row, 0), index(row, columnCount() - 1));
            emit headerDataChanged(Qt::Vertical, row, row);
        }
    }
    // Precondition: rows() is not null; every caller has already got a field, which needs an
    // active dataset.
    Variant valueAt(int row, db::TField& f) const {
        db::TDataSet& d = *rows();
        // The appended row is read from the field's own value, the record being inserted.
        if (d.State() == db::dsInsert && row == rowCount() - 1)
            return f.Value();
        if (row >= d.RecordCount())  // gone while the controls were disabled
            return Variant::Null();
        // Records are numbered from 1, so row 0 reads record 1.
        return d.RecordValue(row + 1, f.Index());
    }

    TDBGrid& grid_;
    struct Picture {
        QSize Room;
        QImage Image;  // null: the blob holds no picture
    };
    mutable QHash<quint64, Picture> pictures_;  // by row (high word) and column
    // Rows as the view was last told of them; changed only inside begin/end pairs or a reset.
    bool open_ = false;  // the dataset was open at the last reload
    int shownRows_ = 0;
    TFormatSettings format_;  // the user's money format, read at each reload
};

// ---- drawing a data cell ------------------------------------------------------------------------

// The key values of a lookup dataset, read a screen at a time as the list scrolls.
class LookupList : public QAbstractListModel {
public:
    // Reads the key field straight from the lookup dataset by moving its cursor with First and
    // Next, so the lookup dataset's current record changes as the list scrolls.
    LookupList(db::TDataSet& rows, QString keyField, QObject* parent)
        : QAbstractListModel(parent), rows_(rows), key_(std::move(keyField)) {}

    int rowCount(const QModelIndex& parent = {}) const override {
        return parent.isValid() ? 0 : static_cast<int>(values_.size());
    }
    QVariant data(const QModelIndex& index, int role) const override {
        if (role != Qt::DisplayRole && role != Qt::EditRole)
            return {};
        return values_.value(index.row());
    }
    // The combo box asks for more as its list scrolls, until the dataset's end was reached or an
    // error stopped reading.
    bool canFetchMore(const QModelIndex& parent) const override { return !parent.isValid() && !done_; }
    void fetchMore(const QModelIndex& parent) override {
        if (parent.isValid() || done_)
            return;
        // The first call starts at the first record; each call reads up to 50 values.
        constexpr int kScreen = 50;
        QStringList more;
        try {
            if (values_.isEmpty())
                rows_.First();
            for (int i = 0; i < kScreen && rows_.Active() && !rows_.Eof(); ++i) {
                more << rows_.FieldByName(key_).AsString();
                rows_.Next();
            }
            done_ = !rows_.Active() || rows_.Eof();
        } catch (const std::exception& e) {
            Trace(QStringLiteral("EXCEPT lookup list: ") + messageOf(e));
            done_ = true;
        }
        // Nothing is inserted for an empty batch, as an empty row range would be invalid.
        if (more.isEmpty())
            return;
        const int at = static_cast<int>(values_.size());
        beginInsertRows({}, at, at + static_cast<int>(more.size()) - 1);
        values_ += more;
        endInsertRows();
    }

private:
    db::TDataSet& rows_;
    QString key_;
    QStringList values_;
    bool done_ = false;
};

// The memo box of a memo column with a cell control: several lines; a double click opens the
// popup editor, a larger box over the same text that OK writes back.
class MemoBox : public QPlainTextEdit {
public:
    using QPlainTextEdit::QPlainTextEdit;

protected:
    // The popup edits a copy of the text: OK replaces the box's text, Cancel leaves it; the field
    // is written only when the grid's editor commits.
    void mouseDoubleClickEvent(QMouseEvent*) override {
        QDialog popup(this);
        popup.setObjectName(QStringLiteral("MemoPopup"));
        popup.setWindowTitle(QStringLiteral("Memo"));
        auto* text = new QPlainTextEdit(&popup);
        text->setPlainText(toPlainText());
        auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, &popup);
        QObject::connect(buttons, &QDialogButtonBox::accepted, &popup, &QDialog::accept);
        QObject::connect(buttons, &QDialogButtonBox::rejected, &popup, &QDialog::reject);
        auto* layout = new QVBoxLayout(&popup);
        layout->addWidget(text);
        layout->addWidget(buttons);
        // The popup opens at 480 by 320 pixels.
        popup.resize(480, 320);
        if (Ui().ShowModal(popup) == mrOk)
            setPlainText(text->toPlainText());
    }
};

class TDBGrid::Delegate : public QStyledItemDelegate {
public:
    explicit Delegate(TDBGrid& grid) : QStyledItemDelegate(&grid), grid_(grid) {}

    // The cell editor shows the grid's EditColor.
    QWidget* createEditor(QWidget* parent, const QStyleOptionViewItem& option, const QModelIndex& index) const override {
        // Editors are chosen in order: an active lookup dataset gives a combo box of its keys, a
        // memo with a cell control (or any memo with FullSizeMemo) the memo box, a date field with
        // DisplayDateTime the date editor, a column without a pick list the default editor, and
        // else a combo box of the pick list.
        const QStringList choices = grid_.ColumnPickList(index.column());
        const Model::Column* column = grid_.model_->column(index.column());
        QWidget* editor = nullptr;
        if (column && column->lookupRows && column->lookupRows->Active()) {
            auto* box = new QComboBox(parent);
            box->setEditable(true);
            // Typed text is not added to the list; the list only offers values.
            box->setInsertPolicy(QComboBox::NoInsert);
            auto* list = new LookupList(*column->lookupRows, column->lookupKey, box);
            // The first screen of keys is read before the box takes the model, so the list opens
            // filled.
            list->fetchMore({});
            box->setModel(list);
            box->setToolTip(column->lookupHint);
            editor = box;
        } else if (const db::TField* f = grid_.model_->field(index.column());
                   column && f && ((!column->cellControl.isEmpty() && f->DataType() == db::ftMemo) ||
                                   (grid_.settings_.FullSizeMemo && isMemo(*f)))) {
            editor = new MemoBox(parent);
        } else if (const db::TField* f = grid_.model_->field(index.column());
                   f && grid_.settings_.DisplayDateTime &&
                   (f->DataType() == db::ftDate || f->DataType() == db::ftDateTime)) {
            editor = new TDateEdit(f->DataType() == db::ftDateTime, parent);
        } else if (choices.isEmpty()) {
            editor = QStyledItemDelegate::createEditor(parent, option, index);
        } else {
            auto* box = new QComboBox(parent);
            box->setEditable(true);
            box->setInsertPolicy(QComboBox::NoInsert);
            box->addItems(choices);
            editor = box;
        }
        if (editor) {
            QPalette look = editor->palette();
            look.setColor(QPalette::Base, ColorToRGB(grid_.settings_.EditColor));
            editor->setPalette(look);
            // Whichever kind it is, the cell's editor goes by one name for scripts and tests.
            editor->setObjectName(QStringLiteral("InplaceEditor"));
        }
        return editor;
    }

    void paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const override {
        // Colours come from the settings, then CalcCell-like handlers (ApplyCellAttribute) may
        // change font and colours; the cell is filled, then a picture or the text is drawn, and
        // the DrawDataCell and DrawColumnCell handlers draw last over it.
        QStyleOptionViewItem look = option;
        const TDBGridSettings& s = grid_.settings_;
        // Rows marked for multiple selection paint as selected, as does the view's own selected
        // cell.
        const bool selected = (option.state & QStyle::State_Selected) || grid_.rowMarked(index.row());
        const bool current = index == grid_.currentIndex();
        // The state bits given to handlers: focused only for the current cell while the grid
        // itself has focus.
        const int state = (selected ? gdSelected : 0) | (current && grid_.hasFocus() ? gdFocused : 0);
        db::TField* field = grid_.model_->field(index.column());
        QFont font = option.font;
        // Highlight for selected cells, else alternating row colours when asked, else the
        // background. Example: row 3 with UseRowColors takes RowColor2, row 4 RowColor1.
        QColor background = ColorToRGB(selected ? s.HighlightColor
                                       : s.UseRowColors ? (index.row() % 2 ? s.RowColor2 : s.RowColor1)
                                                        : s.Background);
        // Unselected text keeps the palette's text colour only when it reads well on the chosen
        // background.
        QColor foreground = selected ? ColorToRGB(s.HighlightFontColor) : ReadableTextOn(background, option.palette.color(QPalette::Text));
        emit grid_.ApplyCellAttribute(field, font, background, foreground, state);
        painter->fillRect(option.rect, background);
        if (s.DisplayImages) {
            // The picture is fitted one pixel inside the cell and centred; a cell showing a
            // picture draws no text.
            const QRect room = option.rect.adjusted(1, 1, -1, -1);
            const QImage picture = grid_.model_->picture(index.row(), index.column(), room.size());
            if (!picture.isNull()) {
                QRect at(QPoint(), picture.size());
                at.moveCenter(room.center());
                painter->drawImage(at, picture);
                emit grid_.DrawDataCell(painter, option.rect, field, state);
                emit grid_.DrawColumnCell(painter, option.rect, index.column(), field, state);
                return;
            }
        }
        // A full-size memo wraps its text from the top left.
        if (field && isMemo(*field) && s.FullSizeMemo && s.DisplayMemo) {
            look.features |= QStyleOptionViewItem::WrapText;
            look.displayAlignment = Qt::AlignLeft | Qt::AlignTop;
        }
        look.font = font;
        look.palette.setColor(QPalette::Text, foreground);
        look.palette.setColor(QPalette::HighlightedText, foreground);
        look.palette.setColor(QPalette::Highlight, background);
        // The style's own selection highlight is turned off, so the colours chosen above are the
        // ones painted.
        look.state &= ~QStyle::State_Selected;
        QStyledItemDelegate::paint(painter, look, index);
        emit grid_.DrawDataCell(painter, option.rect, field, state);
        emit grid_.DrawColumnCell(painter, option.rect, index.column(), field, state);
    }

    // With FullSizeMemo the memo box is as tall as its whole text, from the cell down to the
    // bottom of the view at most, and at least as wide as the cell.
    void updateEditorGeometry(QWidget* editor, const QStyleOptionViewItem& option, const QModelIndex& index) const override {
        // Other editors keep the cell's rectangle.
        QStyledItemDelegate::updateEditorGeometry(editor, option, index);
        auto* memo = dynamic_cast<MemoBox*>(editor);
        if (!memo || !grid_.settings_.FullSizeMemo)
            return;
        const QString text = grid_.model_->data(index, Qt::EditRole).toString();
        const int frame = 2 * memo->frameWidth() + 2 * int(memo->document()->documentMargin());
        // The box is at least as wide as the cell; beyond that it takes the room to the viewport's
        // right edge, at most 320 pixels. Example: a cell 100 wide at x 500 in a viewport 700 wide
        // gives min(200, 320) = 200.
        const int width = std::max(option.rect.width(), std::min(grid_.viewport()->width() - option.rect.left(), 320));
        // The whole text is laid out wrapped at the width left inside the frame; an empty text is
        // measured as one space, so the box is one line tall.
        const QRect needed = memo->fontMetrics().boundingRect(QRect(0, 0, std::max(width - frame, 1), 1 << 20),
                                                              Qt::TextWordWrap, text.isEmpty() ? QStringLiteral(" ") : text);
        // The height is kept between the cell's height and the room down to the viewport's bottom.
        // Example: text 150 tall with a frame of 8 in a cell 20 high, 120 pixels above the bottom,
        // gives 120.
        const int height = std::clamp(needed.height() + frame, option.rect.height(),
                                      std::max(grid_.viewport()->height() - option.rect.top(), option.rect.height()));
        memo->setGeometry(option.rect.left(), option.rect.top(), width, height);
    }

    // The date editor shows the cell's text (empty for an empty cell), and writes only what the
    // user typed or picked: an editor closed unchanged leaves the field as it is.
    void setEditorData(QWidget* editor, const QModelIndex& index) const override {
        auto* date = qobject_cast<TDateEdit*>(editor);
        if (!date) {
            QStyledItemDelegate::setEditorData(editor, index);
            return;
        }
        // The cell's edit text, so money shows as a plain amount and an empty cell as an empty
        // text.
        date->setText(grid_.model_->data(index, Qt::EditRole).toString());
    }
    void setModelData(QWidget* editor, QAbstractItemModel* model, const QModelIndex& index) const override {
        auto* date = qobject_cast<TDateEdit*>(editor);
        if (!date) {
            QStyledItemDelegate::setModelData(editor, model, index);
            return;
        }
        // The typed text is trimmed and written as a string, which setData gives the field to
        // convert.
        if (date->isModified())
            model->setData(index, date->text().trimmed(), Qt::EditRole);
    }

protected:
    // The first Enter in a drop-down editor opens its list; the next one takes the value.
    bool eventFilter(QObject* object, QEvent* event) override {
        // The "dropped" property lives on the editor itself, so every new editor starts closed;
        // after the first Enter every key goes to the base filter, which commits on Enter.
        auto* box = qobject_cast<QComboBox*>(object);
        if (box && event->type() == QEvent::KeyPress && !box->property("dropped").toBool()) {
            const int key = static_cast<QKeyEvent*>(event)->key();
            if (key == Qt::Key_Return || key == Qt::Key_Enter) {
                box->setProperty("dropped", true);
                box->showPopup();
                return true;
            }
        }
        return QStyledItemDelegate::eventFilter(object, event);
    }

private:
    TDBGrid& grid_;
};

// ---- the grid ---------------------------------------------------------------------------------

namespace {

// Rows are never taller than this: the rows of a large table must still add up to a height.
constexpr int kMaxRowHeight = 1000;

// A field's display width in characters, by its type.
// The whole pixels a text takes as it is laid out to be drawn: the sum of its glyphs' advances,
// which are fractions of a pixel, rounded up (the integer advance rounds each glyph instead and
// may fall a pixel short, and the text would be shortened with "...").
int drawnWidth(const QFontMetricsF& metrics, const QString& text) {
    // Example: three glyphs of 6.4 pixels each add to 19.2, drawn in 20.
    return static_cast<int>(std::ceil(metrics.horizontalAdvance(text)));
}

// The width the Default mode gives a column. Strings take their declared size, 10 when it is 0.
// Example: an integer field with average characters of 7 pixels and padding 8 gets 11 * 7 + 8 =
// 85.
int displayChars(const db::TField& f) {
    switch (f.DataType()) {
    case db::ftString:
    case db::ftFixedChar:
    case db::ftWideString: return f.Size() > 0 ? f.Size() : 10;
    case db::ftSmallint:
    case db::ftWord: return 6;
    case db::ftInteger:
    case db::ftAutoInc: return 11;
    case db::ftLargeint: return 15;
    case db::ftBoolean: return 5;
    case db::ftDate:
    case db::ftTime: return 10;
    case db::ftDateTime:
    case db::ftTimeStamp: return 18;
    case db::ftGuid: return 38;
    default: return 10;
    }
}

}  // namespace

TDBGrid::TDBGrid(QWidget* parent) : QTableView(parent), model_(std::make_unique<Model>(*this)) {
    // The headers are set before the model, so they take it from the view with setModel.
    setVerticalHeader(new RowTitles(this));
    setHorizontalHeader(new ColumnTitles(this));
    // setModel makes a new selection model, so its signal is connected only afterwards.
    setModel(model_.get());
    setItemDelegate(new Delegate(*this));
    // The view selects a single cell; several records are selected by bookmark marks, not by the
    // view's selection.
    setSelectionMode(QAbstractItemView::SingleSelection);
    setSelectionBehavior(QAbstractItemView::SelectItems);
    setEditTriggers(QAbstractItemView::DoubleClicked | QAbstractItemView::EditKeyPressed |
                    QAbstractItemView::AnyKeyPressed);
    verticalHeader()->setSectionResizeMode(QHeaderView::Fixed);
    // The default row height is the font's height plus 4 pixels.
    verticalHeader()->setDefaultSectionSize(fontMetrics().height() + 4);
    // Columns and rows are as narrow as their sizes say.
    horizontalHeader()->setMinimumSectionSize(1);
    verticalHeader()->setMinimumSectionSize(1);
    connect(selectionModel(), &QItemSelectionModel::currentChanged, this, &TDBGrid::currentMoved);
    connect(this, &QAbstractItemView::clicked, this, [this](const QModelIndex& index) { emit CellClick(index.column()); });
    connect(horizontalHeader(), &QHeaderView::sectionClicked, this, &TDBGrid::titleClicked);
    connect(horizontalHeader(), &QHeaderView::sectionResized, this, &TDBGrid::sectionResized);
    // Text may be dropped onto cells; the grid drags nothing itself.
    setAcceptDrops(true);
    viewport()->setAcceptDrops(true);
    setDragDropMode(QAbstractItemView::DropOnly);
    // Puts the default settings' colours, title alignment and row wrapping on the headers and
    // palettes.
    SetSettings(settings_);
}

// model_ is destroyed before the QTableView base, so the view lets go of the model here first.
TDBGrid::~TDBGrid() { setModel(nullptr); }

// Qualified because the model inherits from both the Qt model and the data link.
db::TDataSource* TDBGrid::DataSource() const { return model_->db::TDataLink::DataSource(); }

// The grid reloads at once, so columns and rows match the new source without waiting for a data
// event.
void TDBGrid::SetDataSource(db::TDataSource* source) {
    model_->SetDataSource(source);
    model_->reload();
}

int TDBGrid::ColumnCount() const { return model_->columnCount(); }

QString TDBGrid::ColumnFieldName(int column) const {
    const Model::Column* c = model_->column(column);
    return c ? c->fieldName : QString();
}

db::TField* TDBGrid::ColumnField(int column) const { return model_->field(column); }

bool TDBGrid::ColumnVisible(int column) const {
    const Model::Column* c = model_->column(column);
    return c && c->visible;
}

// An unknown column or an unchanged flag does nothing.
void TDBGrid::SetColumnVisible(int column, bool visible) {
    Model::Column* c = model_->column(column);
    if (!c || c->visible == visible)
        return;
    c->visible = visible;
    showColumns();
    // The remaining columns are refitted, and the current cell moves to the first shown column
    // when its column was hidden.
    fitColumns();
    followRecord();  // off a column that was hidden
}

int TDBGrid::ColumnWidth(int column) const {
    const Model::Column* c = model_->column(column);
    return c ? c->width : 0;
}

// The width is clamped to 0 through the header's maximum; an unknown column is ignored.
void TDBGrid::SetColumnWidth(int column, int width) {
    Model::Column* c = model_->column(column);
    width = std::clamp(width, 0, horizontalHeader()->maximumSectionSize());
    if (!c)
        return;
    c->given = true;  // kept by the width mode (AutoSize still fits it)
    if (c->width == width)
        return;
    // A hidden column keeps the width and gets it on the view when shown.
    c->width = width;
    showColumns();
}

bool TDBGrid::ColumnReadOnly(int column) const {
    const Model::Column* c = model_->column(column);
    return c && c->readOnly;
}

// flags() reads this at each edit; the repaint shows nothing else changed.
void TDBGrid::SetColumnReadOnly(int column, bool readOnly) {
    Model::Column* c = model_->column(column);
    if (!c)
        return;
    c->readOnly = readOnly;
    viewport()->update();
}

QString TDBGrid::ColumnCellControl(int column) const {
    const Model::Column* c = model_->column(column);
    return c ? c->cellControl : QString();
}

// Read when the cell's editor is made, so it takes effect at the next edit; an unknown column is
// ignored.
void TDBGrid::SetColumnCellControl(int column, const QString& control) {
    if (Model::Column* c = model_->column(column))
        c->cellControl = control;
}

QStringList TDBGrid::ColumnPickList(int column) const {
    const Model::Column* c = model_->column(column);
    return c ? c->pickList : QStringList();
}

void TDBGrid::SetColumnPickList(int column, const QStringList& values) {
    if (Model::Column* c = model_->column(column))
        c->pickList = values;
}

// A null dataset turns the lookup off; the key field names a field of that dataset.
void TDBGrid::SetColumnLookup(int column, db::TDataSet* rows, const QString& keyField, const QString& hint) {
    if (Model::Column* c = model_->column(column)) {
        c->lookupRows = rows;
        c->lookupKey = keyField;
        c->lookupHint = hint;
    }
}

void TDBGrid::MoveColumn(int from, int to) { model_->move(from, to); }

// -1 when the view has no current cell; SelectedField then gives null.
int TDBGrid::SelectedIndex() const { return currentIndex().isValid() ? currentIndex().column() : -1; }
db::TField* TDBGrid::SelectedField() const { return model_->field(SelectedIndex()); }

// The column of the current record's row, or of row 0 when there is none; an unknown column is
// ignored.
void TDBGrid::SetSelectedIndex(int column) {
    if (column < 0 || column >= ColumnCount())
        return;
    setCurrentIndex(model_->index(std::max(model_->currentRow(), 0), column));
}

// flags() reads readOnly_ at each edit.
void TDBGrid::SetReadOnly(bool readOnly) {
    readOnly_ = readOnly;
    viewport()->update();
}

// Pictures are dropped because DisplayImages may have changed; the settings then go to word wrap,
// titles, colours and widths.
void TDBGrid::SetSettings(const TDBGridSettings& settings) {
    settings_ = settings;
    model_->forgetPictures();
    setWordWrap(settings_.MultiLineRows);
    QHeaderView* titles = horizontalHeader();
    // Multi-line titles wrap with no eliding, so ColumnTitles leaves their text whole.
    titles->setDefaultAlignment(settings_.MultiLineTitles ? Qt::Alignment(Qt::AlignCenter | Qt::TextWordWrap) : Qt::Alignment(Qt::AlignCenter));
    titles->setTextElideMode(settings_.MultiLineTitles ? Qt::ElideNone : Qt::ElideRight);
    // The title row and the indicator column in FixedColor, the empty area in Background.
    for (QHeaderView* header : {horizontalHeader(), verticalHeader()}) {
        QPalette look = header->palette();
        look.setColor(QPalette::Button, ColorToRGB(settings_.FixedColor));
        look.setColor(QPalette::Window, ColorToRGB(settings_.FixedColor));
        header->setPalette(look);
    }
    QPalette look = palette();
    look.setColor(QPalette::Base, ColorToRGB(settings_.Background));
    setPalette(look);
    fitTitles();
    fitColumns();
    viewport()->update();
}

int TDBGrid::DefaultRowHeight() const { return verticalHeader()->defaultSectionSize(); }
// Clamped to 1 through kMaxRowHeight.
void TDBGrid::SetDefaultRowHeight(int height) { verticalHeader()->setDefaultSectionSize(std::clamp(height, 1, kMaxRowHeight)); }

// Pushes each column's hidden flag and width to the view, only where they differ; showing_ keeps
// those resizes from being taken as the user's drag.
void TDBGrid::showColumns() {
    showing_ = true;
    for (int i = 0; i < model_->columnCount(); ++i) {
        const Model::Column& c = model_->columns[i];
        if (isColumnHidden(i) == c.visible)
            setColumnHidden(i, !c.visible);
        // Hidden columns get no width, so their own width is kept for when they show.
        if (c.visible && columnWidth(i) != c.width)
            setColumnWidth(i, c.width);
    }
    showing_ = false;
    // Title heights depend on widths, so they are fitted after them.
    fitTitles();
}

// Ignores the grid's own resizes, a size of 0 (as hiding gives) and hidden columns.
void TDBGrid::sectionResized(int column, int, int newSize) {
    if (showing_ || newSize <= 0 || !ColumnVisible(column))
        return;
    model_->columns[column].given = true;  // the user's width stays
    model_->columns[column].width = newSize;
    fitTitles();
}

void TDBGrid::fitColumns() {
    // Modes: 1 Default (by type), 2 Proportional, 3 Uniform, 4 Widest Value, 5 Widest Value or
    // Title; 0 and others leave widths alone, as does a closed dataset.
    const int mode = settings_.AutoWidth;
    const bool autoSize = settings_.AutoSize;
    // Proportional keeps the widths the columns have; only AutoSize stretches them.
    if (mode < 1 || mode > 5 || (mode == 2 && !autoSize) || !model_->rows())
        return;
    // AutoSize fits every shown column into the view. Without it the mode sizes the columns
    // that have no width given, in the room the others leave, and never below the whole title.
    std::vector<int> shown;
    // Without AutoSize, the columns with a given width keep it and their width leaves the room.
    qint64 room = viewport()->width();
    for (int i = 0; i < model_->columnCount(); ++i) {
        const Model::Column& c = model_->columns[i];
        if (!c.visible)
            continue;
        if (autoSize || !c.given)
            shown.push_back(i);
        else
            room -= c.width;
    }
    if (shown.empty())
        return;

    // A value is drawn within the text margins of its cell, and the cell ends before the grid line.
    const int padding = 2 * (style()->pixelMetric(QStyle::PM_FocusFrameHMargin, nullptr, this) + 1) + (showGrid() ? 1 : 0);
    const int titlePadding = 2 * style()->pixelMetric(QStyle::PM_HeaderMargin, nullptr, horizontalHeader());
    const int checkWidth = style()->pixelMetric(QStyle::PM_IndicatorWidth, nullptr, this);
    // A title is as wide as it is drawn at its widest: bold, as the selected column's is.
    QFont boldTitle = horizontalHeader()->font();
    boldTitle.setBold(true);
    const QFontMetricsF titleMetrics(boldTitle);
    const QFontMetricsF valueMetrics(font());
    // The rows on screen, for the widest values.
    const int firstRow = std::max(rowAt(0), 0);
    const int lastRow = std::min(model_->rowCount(), firstRow + viewport()->height() / std::max(DefaultRowHeight(), 1) + 1);

    std::vector<qint64> wanted, least;
    for (const int column : shown) {
        qint64 width = 1;
        // Proportional starts from the current width; Uniform leaves every column at 1, so they
        // share equally.
        switch (mode) {
        case 1:
            if (const db::TField* f = model_->field(column))
                width = qint64(displayChars(*f)) * fontMetrics().averageCharWidth() + padding;
            break;
        case 2: width = model_->columns[column].width; break;
        case 3: break;
        default:
            for (int row = firstRow; row < lastRow; ++row) {
                const QModelIndex at = model_->index(row, column);
                // A check box column adds the indicator's width to its text.
                const int check = model_->data(at, Qt::CheckStateRole).isValid() ? checkWidth : 0;
                width = std::max<qint64>(width, drawnWidth(valueMetrics, model_->data(at, Qt::DisplayRole).toString()) + check + padding);
            }
            if (mode == 5) {
                const QString title = model_->headerData(column, Qt::Horizontal, Qt::DisplayRole).toString();
                width = std::max<qint64>(width, drawnWidth(titleMetrics, title) + titlePadding);
            }
        }
        // AutoSize may shrink a column to 1 pixel; otherwise no column falls below its whole bold
        // title.
        least.push_back(autoSize ? 1 : model_->titleWidth(column));
        wanted.push_back(mode == 3 ? 1 : std::max(width, least.back()));
    }

    // Uniform fills the view, and so does AutoSize, each column ending where its share of the
    // total ends; a column whose share is below its least width keeps that and the others share
    // the rest. The widest values are never cut to fit: they are only stretched when AutoSize
    // has room to spare.
    const qint64 total = std::accumulate(wanted.begin(), wanted.end(), qint64(0));
    const bool widest = mode == 4 || mode == 5;
    // With AutoSize the widest modes take their wanted widths only when these do not fit; without
    // AutoSize every mode but Uniform takes them. All other cases share the room.
    if (autoSize ? widest && total >= room : mode != 3) {
        for (size_t k = 0; k < shown.size(); ++k)
            model_->columns[shown[k]].width = static_cast<int>(std::min<qint64>(wanted[k], horizontalHeader()->maximumSectionSize()));
    } else {
        std::vector<bool> atLeast(shown.size(), false);
        qint64 share = total, left = room;
        // A column whose share falls below its least width keeps that width and leaves the
        // sharing; the loop repeats, since each such column changes what is left for the rest.
        for (bool changed = true; changed;) {
            changed = false;
            for (size_t k = 0; k < shown.size(); ++k)
                if (!atLeast[k] && (left <= 0 || wanted[k] * left / share < least[k])) {
                    atLeast[k] = changed = true;
                    share -= wanted[k];
                    left -= least[k];
                }
            // Stops once no column is left to share, so the division below never runs with a share
            // of 0.
            if (share <= 0)
                break;
        }
        qint64 reached = 0, edge = 0;
        for (size_t k = 0; k < shown.size(); ++k) {
            Model::Column& c = model_->columns[shown[k]];
            if (atLeast[k]) {
                c.width = static_cast<int>(std::min<qint64>(least[k], horizontalHeader()->maximumSectionSize()));
                continue;
            }
            reached += wanted[k];
            // Each column ends where its running share ends, so the rounded widths add up to
            // exactly the room left. Example: three uniform columns in 100 pixels end at 33, 66
            // and 100, widths 33, 33 and 34.
            const qint64 next = reached * left / share;
            c.width = static_cast<int>(std::max<qint64>(next - edge, 1));
            edge = next;
        }
    }
    if (autoSize)  // the widths are the fit's own now
        for (const int column : shown)
            model_->columns[column].given = false;
    showColumns();
}

void TDBGrid::fitTitles() {
    QHeaderView* titles = horizontalHeader();
    // Single-line titles drop the minimum, so the header takes its natural height.
    if (!settings_.MultiLineTitles) {
        titles->setMinimumHeight(0);
        updateGeometries();
        return;
    }
    const int margin = 2 * style()->pixelMetric(QStyle::PM_HeaderMargin, nullptr, titles);
    // Multi-line titles: the header is as tall as the tallest visible title wrapped within its
    // column's width less the margins.
    int height = titles->fontMetrics().height();
    for (int i = 0; i < model_->columnCount(); ++i) {
        if (!model_->columns[i].visible)
            continue;
        const QString title = model_->headerData(i, Qt::Horizontal, Qt::DisplayRole).toString();
        const QRect room(0, 0, std::max(model_->columns[i].width - margin, 1), 1 << 20);
        height = std::max(height, titles->fontMetrics().boundingRect(room, Qt::TextWordWrap, title).height());
    }
    titles->setMinimumHeight(height + margin);
    // The view moves its viewport below the header's new height.
    updateGeometries();
}

// -1 when no shown column follows; after -1 gives the first shown column.
int TDBGrid::nextShownColumn(int after) const {
    for (int i = after + 1; i < model_->columnCount(); ++i)
        if (model_->columns[i].visible)
            return i;
    return -1;
}

// Moves the view's current cell to the current record, staying in the current column when it is
// shown.
void TDBGrid::followRecord() {
    const int row = model_->currentRow();
    int column = currentIndex().column();
    if (!ColumnVisible(column))
        column = nextShownColumn(-1);
    // following_ keeps currentMoved from moving the dataset again for this change.
    following_ = true;
    if (row >= 0 && column >= 0)
        selectionModel()->setCurrentIndex(model_->index(row, column), QItemSelectionModel::ClearAndSelect);
    else
        selectionModel()->clear();
    following_ = false;
    // The marker leaves its row for the current one.
    const int unmarked = std::exchange(markedRow_, row);
    if (unmarked != row)
        for (const int changed : {unmarked, row})
            if (changed >= 0 && changed < model_->rowCount())
                emit model_->headerDataChanged(Qt::Vertical, changed, changed);
}

void TDBGrid::currentMoved(const QModelIndex& current, const QModelIndex& previous) {
    // Only the user's moves pass: the grid's own ones are flagged by following_.
    if (following_ || !current.isValid())
        return;
    // The dataset moves to the chosen row (records from 1); its record change then moves the
    // marker through followRecord.
    if (current.row() != model_->currentRow()) {
        try {
            if (db::TDataSet* d = model_->rows())
                d->SetRecNo(current.row() + 1);
        } catch (const std::exception& e) {
            // A refused move shows the error and the view goes back to the dataset's record.
            Ui().MessageDlg(messageOf(e), mtError, mbOK);
            followRecord();
            return;
        }
    }
    if (current.column() != previous.column()) {
        horizontalHeader()->viewport()->update();  // the titles may mark the selected column
        emit ColEnter();
    }
}

// TitleClick is sent for every title click; TitleBtnClick only with TitleButtons, with the
// column's field or null.
void TDBGrid::titleClicked(int column) {
    emit TitleClick(column);
    if (TitleButtons)
        emit TitleBtnClick(column, model_->field(column));
}

void TDBGrid::keyPressEvent(QKeyEvent* event) {
    // inputModifiers_ holds this event's modifiers while it is handled and gets its old value back
    // on return.
    const QScopedValueRollback<Qt::KeyboardModifiers> input(inputModifiers_, event->modifiers());
    int key = event->key();
    emit KeyDown(key, event->modifiers());
    // A key of 0 ends the handling here.
    if (key == 0)
        return;
    // Paste outside an editor writes the clipboard text into the current cell.
    if (event->matches(QKeySequence::Paste) && state() != EditingState) {
        pasteInto(currentIndex(), QApplication::clipboard()->text());
        return;
    }
    // Enter moves to the next shown column, then to the first shown column of the next row; on the
    // last row it stays on that row. Example: at the last shown column of row 4 it goes to row 5's
    // first shown column.
    if (settings_.EnterAsTab && (key == Qt::Key_Return || key == Qt::Key_Enter) && state() != EditingState) {
        const QModelIndex at = currentIndex();
        if (at.isValid()) {
            int row = at.row();
            int column = nextShownColumn(at.column());
            if (column < 0) {  // on to the next row's first column
                row = std::min(row + 1, model_->rowCount() - 1);
                column = nextShownColumn(-1);
            }
            setCurrentIndex(model_->index(row, column));
        }
        return;
    }
    QTableView::keyPressEvent(event);
}

void TDBGrid::mousePressEvent(QMouseEvent* event) {
    const QScopedValueRollback<Qt::KeyboardModifiers> input(inputModifiers_, event->modifiers());
    const QPoint at = event->position().toPoint();
    emit MouseDown(event->button(), event->modifiers(), at.x(), at.y());
    // The middle button pastes the selection clipboard where the platform has one, else the
    // clipboard, into the cell under the pointer, without the view's own click handling.
    if (event->button() == Qt::MiddleButton) {
        const QClipboard* clipboard = QApplication::clipboard();
        pasteInto(indexAt(at), clipboard->supportsSelection() ? clipboard->text(QClipboard::Selection) : clipboard->text());
        return;
    }
    QTableView::mousePressEvent(event);
    // Marks after the base handled the click, so the dataset has already moved to the clicked
    // record.
    if (MultiSelect && event->button() == Qt::LeftButton && indexAt(at).isValid())
        markClicked(event->modifiers());
}

void TDBGrid::markClicked(Qt::KeyboardModifiers modifiers) {
    db::TDataSet* d = model_->rows();
    if (!d || !d->Active() || d->IsEmpty())
        return;
    const int row = d->RecNo() - 1;
    // Shift marks the range from the anchor, or from this row without one, and keeps the anchor.
    if (modifiers & Qt::ShiftModifier) {
        markRows(anchorRow_ < 0 ? row : anchorRow_, row);
    } else if (modifiers & Qt::ControlModifier) {
        const QByteArray mark = d->Bookmark();
        // Ctrl toggles the record's mark and makes it the anchor; markSet_ and marks_ are kept in
        // step.
        if (markSet_.remove(mark))
            marks_.removeIf([&](const Mark& m) { return m.Bookmark == mark; });
        else
            addMark(mark, row);
        anchorRow_ = row;
    } else {
        // A plain click clears every mark and sets the anchor.
        UnselectAll();
        anchorRow_ = row;
    }
    viewport()->update();
}

// Walks the records with controls disabled, so the grid hears no move per record, and then returns
// to the record it started on. Example: from 7 to 3 is swapped and marks rows 3 to 7.
void TDBGrid::markRows(int from, int to) {
    db::TDataSet* d = model_->rows();
    if (!d || !d->Active() || d->IsEmpty())
        return;
    if (from > to)
        std::swap(from, to);
    const QByteArray back = d->Bookmark();
    d->DisableControls();
    try {
        for (int row = from; row <= to; ++row) {
            d->SetRecNo(row + 1);
            addMark(d->Bookmark(), row);
        }
        d->GotoBookmark(back);
    } catch (...) {
        d->EnableControls();
        throw;
    }
    d->EnableControls();
    viewport()->update();
}

// Each painted cell scans the marks by the row number kept when marked.
bool TDBGrid::rowMarked(int row) const {
    return std::any_of(marks_.cbegin(), marks_.cend(), [row](const Mark& m) { return m.Row == row; });
}

// The marked bookmarks in the order they were marked.
QList<QByteArray> TDBGrid::SelectedRows() const {
    QList<QByteArray> rows;
    for (const Mark& m : marks_)
        rows << m.Bookmark;
    return rows;
}

// Marks every record through markRows, row 0 through RecordCount - 1.
void TDBGrid::SelectAll() {
    if (db::TDataSet* d = model_->rows(); d && d->Active() && !d->IsEmpty())
        markRows(0, d->RecordCount() - 1);
}

QMenu* TDBGrid::OptionsMenu(bool withCellHints) {
    // A menu made before is deleted later, so only one options menu hangs under the grid.
    if (QMenu* old = findChild<QMenu*>(QStringLiteral("GridOptionsMenu"), Qt::FindDirectChildrenOnly))
        old->deleteLater();
    auto* menu = new QMenu(this);
    menu->setObjectName(QStringLiteral("GridOptionsMenu"));
    const struct {
        const char* Caption;
        bool TDBGridSettings::*Flag;
    } options[] = {
        {"Auto Size", &TDBGridSettings::AutoSize},           {"Display Boolean", &TDBGridSettings::DisplayBoolean},
        {"Display Images", &TDBGridSettings::DisplayImages}, {"Display Memo", &TDBGridSettings::DisplayMemo},
        {"Display Date/Time", &TDBGridSettings::DisplayDateTime}, {"Full Size Memo", &TDBGridSettings::FullSizeMemo},
        {"Cell Hints", &TDBGridSettings::CellHints},         {"Multi Line Titles", &TDBGridSettings::MultiLineTitles},
        {"Use Row Colors", &TDBGridSettings::UseRowColors},
    };
    // Each item shows one flag and applies a changed copy of the settings through SetSettings;
    // without withCellHints the Cell Hints item is left out.
    for (const auto& option : options) {
        if (!withCellHints && option.Flag == &TDBGridSettings::CellHints)
            continue;
        QAction* item = menu->addAction(QString::fromLatin1(option.Caption));
        item->setCheckable(true);
        item->setChecked(settings_.*option.Flag);
        connect(item, &QAction::toggled, this, [this, flag = option.Flag](bool on) {
            TDBGridSettings changed = settings_;
            changed.*flag = on;
            SetSettings(changed);
        });
        // The Auto Width submenu comes right after the Auto Size item.
        if (option.Flag == &TDBGridSettings::AutoSize)
            addWidthModes(*menu);
    }
    menu->addSeparator();
    connect(menu->addAction(QStringLiteral("Select All")), &QAction::triggered, this, [this] { SelectAll(); });
    connect(menu->addAction(QStringLiteral("Unselect All")), &QAction::triggered, this, [this] { UnselectAll(); });
    return menu;
}

// Six exclusive items, each one's index being its AutoWidth mode.
void TDBGrid::addWidthModes(QMenu& menu) {
    QMenu* modes = menu.addMenu(QStringLiteral("Auto Width"));
    modes->setObjectName(QStringLiteral("AutoWidthMenu"));
    auto* group = new QActionGroup(modes);
    const char* const names[] = {"None", "Default", "Proportional", "Uniform", "Widest Value", "Widest Value or Title"};
    for (int mode = 0; mode < 6; ++mode) {
        QAction* item = modes->addAction(QString::fromLatin1(names[mode]));
        item->setCheckable(true);
        item->setChecked(settings_.AutoWidth == mode);
        group->addAction(item);
        connect(item, &QAction::triggered, this, [this, mode] {
            TDBGridSettings changed = settings_;
            changed.AutoWidth = mode;
            // Choosing a mode clears every given width, so the new mode sizes every column.
            for (Model::Column& c : model_->columns)  // the mode chosen sizes every column again
                c.given = false;
            SetSettings(changed);
        });
    }
}

// A bookmark already marked is not added again.
void TDBGrid::addMark(const QByteArray& bookmark, int row) {
    if (!markSet_.contains(bookmark)) {
        markSet_.insert(bookmark);
        marks_.append({bookmark, row});
    }
}

// Marks the current record without touching other marks; nothing for a closed or empty dataset.
void TDBGrid::SelectCurrentRow() {
    if (db::TDataSet* d = model_->rows(); d && d->Active() && !d->IsEmpty()) {
        addMark(d->Bookmark(), d->RecNo() - 1);
        viewport()->update();
    }
}

// Also clears the anchor, so the next Shift click starts a range at its own row.
void TDBGrid::UnselectAll() {
    marks_.clear();
    markSet_.clear();
    anchorRow_ = -1;
    viewport()->update();
}

// Drops the marks the dataset no longer accepts as bookmarks, and every mark once it is closed;
// markSet_ loses the same bookmarks.
void TDBGrid::DropStaleSelections() {
    db::TDataSet* d = model_->rows();
    marks_.removeIf([this, d](const Mark& m) {
        const bool stale = !d || !d->Active() || !d->BookmarkValid(m.Bookmark);
        if (stale)
            markSet_.remove(m.Bookmark);
        return stale;
    });
}

void TDBGrid::mouseDoubleClickEvent(QMouseEvent* event) {
    // DblClick is sent after the base may have opened the editor.
    QTableView::mouseDoubleClickEvent(event);
    emit DblClick();
}

void TDBGrid::focusInEvent(QFocusEvent* event) {
    // Enter is sent after the view took the focus.
    QTableView::focusInEvent(event);
    emit Enter();
}

bool TDBGrid::edit(const QModelIndex& index, EditTrigger trigger, QEvent* event) {
    // ShowEditor is asked only for editable cells and triggers the grid takes; a handler can veto
    // by setting allow to false.
    if ((trigger & editTriggers()) && (model_->flags(index) & Qt::ItemIsEditable)) {
        bool allow = true;
        emit ShowEditor(allow);
        if (!allow)
            return false;
    }
    return QTableView::edit(index, trigger, event);
}

// Moves the current cell, and so the dataset, to the cell first; then ShowEditor can veto.
bool TDBGrid::editAllowed(const QModelIndex& index) {
    if (!index.isValid() || !(model_->flags(index) & Qt::ItemIsEditable))
        return false;
    if (currentIndex() != index)
        setCurrentIndex(index);
    // currentMoved puts the view back when the dataset refuses, so the cell is not current.
    if (currentIndex() != index)  // the dataset refused to move
        return false;
    bool allow = true;
    emit ShowEditor(allow);
    return allow;
}

void TDBGrid::pasteInto(const QModelIndex& index, const QString& text) {
    // Nothing is written while an editor is open; the text goes through setData as a string.
    if (state() == EditingState || !editAllowed(index))
        return;
    model_->setData(index, text, Qt::EditRole);
}

// Only text drags are taken in.
void TDBGrid::dragEnterEvent(QDragEnterEvent* event) {
    if (event->mimeData()->hasText())
        event->acceptProposedAction();
    else
        event->ignore();
}

// Shown as droppable only over an editable cell.
void TDBGrid::dragMoveEvent(QDragMoveEvent* event) {
    const QModelIndex at = indexAt(event->position().toPoint());
    if (event->mimeData()->hasText() && at.isValid() && (model_->flags(at) & Qt::ItemIsEditable))
        event->acceptProposedAction();
    else
        event->ignore();
}

void TDBGrid::dropEvent(QDropEvent* event) {
    const QModelIndex at = indexAt(event->position().toPoint());
    if (!event->mimeData()->hasText() || !at.isValid()) {
        event->ignore();
        return;
    }
    // The drop is accepted even when pasteInto then writes nothing.
    pasteInto(at, event->mimeData()->text());
    event->acceptProposedAction();
}

void TDBGrid::paintEvent(QPaintEvent* event) {
    // Pictures are kept for the rows on screen only.
    const int first = std::max(rowAt(0), 0);
    const int last = rowAt(viewport()->height() - 1);
    model_->keepPictures(first, last < 0 ? model_->rowCount() - 1 : last);
    QTableView::paintEvent(event);
}

// How many cell pictures are cached now.
int TDBGrid::PicturesHeld() const { return model_->picturesHeld(); }

void TDBGrid::resizeEvent(QResizeEvent* event) {
    // The widths are refitted to the new width after the view laid out.
    QTableView::resizeEvent(event);
    fitColumns();
}

bool TDBGrid::viewportEvent(QEvent* event) {
    const bool handled = QTableView::viewportEvent(event);
    // A scroll bar that comes or goes changes the room of the columns, not the grid's size.
    if (event->type() == QEvent::Resize)
        fitColumns();
    return handled;
}

}  // namespace plat
