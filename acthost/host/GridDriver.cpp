/*
 * Drives a plat::TDBGrid the way a user would, by sending mouse presses and releases rather than
 * calling the grid's own methods. Each public action turns screen terms into model terms first:
 * modelRow turns a 1-based row on screen into a model row, counting from the row at the top of the
 * viewport. column resolves a title or field name to a logical column, and cellCentre scrolls the
 * cell into view and returns its centre. Only after that are synthetic events sent to the grid's
 * viewport or header, so the grid's own handlers react as they do to a user. Dump reads back the
 * same visible rows and columns as text, and every failure raises plat::Exception with a message
 * meant for a script's author.
 */
#include "acthost/host/GridDriver.h"

#include "platform/core/Exceptions.h"
#include "platform/widgets/DBGrid.h"
#include "platform/widgets/Panel.h"

#include <QApplication>
#include <QHeaderView>
#include <QItemSelection>
#include <QMouseEvent>
#include <QRegularExpression>

namespace acthost {
namespace {

// The event's button is always the left one; the buttons held are none on a release, because
// nothing is held once it is let go. sendEvent delivers the event synchronously, so the grid's
// handlers have run before this returns.
void mouse(QWidget* target, QEvent::Type type, const QPoint& at, Qt::KeyboardModifiers modifiers = Qt::NoModifier) {
    const Qt::MouseButtons held = type == QEvent::MouseButtonRelease ? Qt::NoButton : Qt::LeftButton;
    QMouseEvent event(type, at, target->mapToGlobal(at), Qt::LeftButton, held, modifiers);
    QApplication::sendEvent(target, &event);
}

// A click is a press and a release at the same point, with the same modifiers on both.
void click(QWidget* target, const QPoint& at, Qt::KeyboardModifiers modifiers = Qt::NoModifier) {
    mouse(target, QEvent::MouseButtonPress, at, modifiers);
    mouse(target, QEvent::MouseButtonRelease, at, modifiers);
}

// A cell with a check state reads as True or False instead of its display text. In other text,
// each run of tabs and line breaks becomes one space, so a Dump line stays one row with one field
// per cell; for example "a\r\nb" reads as "a b".
QString cellText(const QModelIndex& index) {
    const QVariant check = index.data(Qt::CheckStateRole);
    if (check.isValid())
        return check.toInt() == Qt::Checked ? QStringLiteral("True") : QStringLiteral("False");
    return index.data(Qt::DisplayRole).toString().replace(QRegularExpression(QStringLiteral("[\t\r\n]+")), QStringLiteral(" "));
}

}  // namespace

// Each comma-separated part is a number or an upward range "a-b", with blanks allowed around the
// parts. Rows already listed are not added again, and the first order is kept: "3-5,4,1" gives 3,
// 4, 5, 1.
QList<int> TGridDriver::ParseRows(const QString& rows) {
    static const QRegularExpression part(QStringLiteral("^\\s*(\\d+)\\s*(?:-\\s*(\\d+)\\s*)?$"));
    QList<int> list;
    for (const QString& text : rows.split(',')) {
        const QRegularExpressionMatch m = part.match(text);
        // These are read before the match is checked; a part that does not match gives empty
        // captures that read as 0, which the check below rejects.
        const int first = m.captured(1).toInt();
        const int last = m.captured(2).isEmpty() ? first : m.captured(2).toInt();
        // A single range may span at most 10001 rows, which keeps a mistyped range from building a
        // huge list.
        if (!m.hasMatch() || first < 1 || last < first || last - first > 10000)
            throw plat::Exception(QStringLiteral("rows read as 1,3-5 (from 1, each range upwards)"));
        for (int row = first; row <= last; ++row)
            if (!list.contains(row))
                list.append(row);
    }
    return list;
}

// Counts every row of the model, not only the rows on screen.
int TGridDriver::RowCount() const { return grid_.model()->rowCount(); }

// rowAt gives -1 below the last row. When the rows end above the viewport's bottom line, the last
// model row closes the visible range; when rowAt(0) is -1, no row is shown. For example, top row
// 10 and bottom row 24 show 15 rows, and screen row 3 is model row 12.
int TGridDriver::modelRow(int rowOnScreen) const {
    const int first = grid_.rowAt(0);
    const int bottom = grid_.rowAt(grid_.viewport()->height() - 1);
    const int last = bottom < 0 ? RowCount() - 1 : bottom;
    const int shown = first < 0 ? 0 : last - first + 1;
    if (rowOnScreen < 1 || rowOnScreen > shown)
        throw plat::Exception(shown == 0 ? QStringLiteral("the grid %1 shows no rows").arg(grid_.objectName())
                                         : QStringLiteral("the grid %1 shows rows 1 to %2, not %3")
                                               .arg(grid_.objectName())
                                               .arg(shown)
                                               .arg(rowOnScreen));
    return first + rowOnScreen - 1;
}

// Columns come in visual order, which follows any reordering of the header sections, but as
// logical indexes; hidden sections are left out.
QList<int> TGridDriver::shownColumns() const {
    QList<int> columns;
    const QHeaderView* header = grid_.horizontalHeader();
    for (int visual = 0; visual < header->count(); ++visual) {
        const int logical = header->logicalIndex(visual);
        if (!header->isSectionHidden(logical))
            columns.append(logical);
    }
    return columns;
}

// Surrounding double quotes are stripped, so "\"Name\"" matches Name. The first logical column
// whose title or field name matches (ignoring case) is taken, and a hidden match raises rather
// than searching on. The error lists the titles of the shown columns in visual order.
int TGridDriver::column(const QString& name) const {
    QString wanted = name.trimmed();
    if (wanted.size() >= 2 && wanted.startsWith('"') && wanted.endsWith('"'))
        wanted = wanted.mid(1, wanted.size() - 2);
    QStringList titles;
    for (int c = 0; c < grid_.ColumnCount(); ++c) {
        const QString title = grid_.model()->headerData(c, Qt::Horizontal, Qt::DisplayRole).toString();
        if (title.compare(wanted, Qt::CaseInsensitive) != 0 && grid_.ColumnFieldName(c).compare(wanted, Qt::CaseInsensitive) != 0)
            continue;
        if (!grid_.ColumnVisible(c))
            throw plat::Exception(QStringLiteral("the column %1 of the grid %2 is hidden").arg(wanted, grid_.objectName()));
        return c;
    }
    for (int c : shownColumns())
        titles << grid_.model()->headerData(c, Qt::Horizontal, Qt::DisplayRole).toString();
    throw plat::Exception(QStringLiteral("the grid %1 has no column \"%2\" (it shows %3)")
                              .arg(grid_.objectName(), wanted,
                                   titles.isEmpty() ? QStringLiteral("none") : '"' + titles.join(QLatin1String("\", \"")) + '"'));
}

// The grid scrolls only when the cell's centre lies outside the viewport. The rectangle is asked
// for again afterwards, because scrolling moves the cell.
QPoint TGridDriver::cellCentre(int row, int column) const {
    const QModelIndex index = grid_.model()->index(row, column);
    if (!grid_.viewport()->rect().contains(grid_.visualRect(index).center()))
        grid_.scrollTo(index);  // a user scrolls the column into view first
    return grid_.visualRect(index).center();
}

void TGridDriver::ClickCell(int row, const QString& name) {
    const int c = column(name);
    click(grid_.viewport(), cellCentre(modelRow(row), c));
}

// Press, release, double-click, release is the order in which Qt delivers a real double click,
// where the second press arrives as MouseButtonDblClick.
void TGridDriver::DoubleClickCell(int row, const QString& name) {
    const int c = column(name);
    const QPoint at = cellCentre(modelRow(row), c);
    click(grid_.viewport(), at);
    mouse(grid_.viewport(), QEvent::MouseButtonDblClick, at);
    mouse(grid_.viewport(), QEvent::MouseButtonRelease, at);
}

// Every listed row is mapped before any click is sent, so a row that is not on screen raises while
// the grid is still unchanged. The plain click on the first listed row in the first shown column
// makes that row the current one.
void TGridDriver::SelectRows(const QString& rows) {
    const QList<int> list = ParseRows(rows);
    QList<int> modelRows;
    for (int row : list)
        modelRows << modelRow(row);
    const QList<int> columns = shownColumns();
    if (columns.isEmpty())
        throw plat::Exception(QStringLiteral("the grid %1 shows no columns").arg(grid_.objectName()));
    click(grid_.viewport(), cellCentre(modelRows.first(), columns.first()));
    // A grid that marks rows gets them as a user marks them, by Ctrl+clicks in the order given;
    // the first row then becomes the current one again.
    if (grid_.MultiSelect) {
        // Each listed row, the first one included, gets a Ctrl+press and Ctrl+release at its first
        // shown column.
        for (int row : modelRows) {
            const QPoint at = cellCentre(row, columns.first());
            mouse(grid_.viewport(), QEvent::MouseButtonPress, at, Qt::ControlModifier);
            mouse(grid_.viewport(), QEvent::MouseButtonRelease, at, Qt::ControlModifier);
        }
        grid_.setCurrentIndex(grid_.model()->index(modelRows.first(), columns.first()));
    }
    // The selection is then set outright to the listed rows across all model columns, replacing
    // whatever the clicks left selected.
    QItemSelection selection;
    for (int row : modelRows)
        selection.select(grid_.model()->index(row, 0), grid_.model()->index(row, grid_.model()->columnCount() - 1));
    grid_.selectionModel()->select(selection, QItemSelectionModel::ClearAndSelect | QItemSelectionModel::Rows);
}

// Scrolling to the column's cell in the top row (row 0 when no row is shown) brings the section
// into view horizontally. The click point is taken after that, at the middle of the section.
void TGridDriver::ClickTitle(const QString& name) {
    const int c = column(name);
    QHeaderView* header = grid_.horizontalHeader();
    grid_.scrollTo(grid_.model()->index(std::max(grid_.rowAt(0), 0), c));
    const QPoint at(header->sectionViewportPosition(c) + header->sectionSize(c) / 2, header->height() / 2);
    click(header->viewport(), at);
}

// Searches the descendants of each ancestor in turn, starting with the nearest, so the counter
// panel closest to the grid is the one that is read.
QString TGridDriver::CounterText() const {
    for (QWidget* w = grid_.parentWidget(); w; w = w->parentWidget())
        if (const auto* counter = w->findChild<plat::TPanel*>(QStringLiteral("panCounter")))
            return counter->Caption();
    return {};
}

// The first line holds the titles, then one line for each row on screen, computed as modelRow
// computes them, then the counter line, which is empty when there is no counter. Every line, the
// last one included, ends in a newline.
QString TGridDriver::Dump() const {
    const QList<int> columns = shownColumns();
    QStringList lines;
    QStringList titles;
    for (int c : columns)
        titles << grid_.model()->headerData(c, Qt::Horizontal, Qt::DisplayRole).toString();
    lines << titles.join('\t');
    const int first = grid_.rowAt(0);
    if (first >= 0) {
        const int bottom = grid_.rowAt(grid_.viewport()->height() - 1);
        const int last = bottom < 0 ? RowCount() - 1 : bottom;
        for (int row = first; row <= last; ++row) {
            QStringList cells;
            for (int c : columns)
                cells << cellText(grid_.model()->index(row, c));
            lines << cells.join('\t');
        }
    }
    lines << CounterText();
    return lines.join('\n') + '\n';
}

}  // namespace acthost
