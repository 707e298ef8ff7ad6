#pragma once
// A user's hands on a data grid: cells, rows and titles named as a user sees them. Rows count
// from 1 at the top row on screen; a column is named by its title or its field name (ignoring
// case). Clicks are mouse presses and releases on the grid, so the grid's own events follow.
// What cannot be done raises plat::Exception saying why.
#include <QList>
#include <QPoint>
#include <QString>

namespace plat {
class TDBGrid;
}

namespace acthost {

class TGridDriver {
public:
    explicit TGridDriver(plat::TDBGrid& grid) : grid_(grid) {}

    void ClickCell(int row, const QString& column);
    void DoubleClickCell(int row, const QString& column);
    // Rows on screen such as "1,3-5": the first becomes the current row, all are selected.
    void SelectRows(const QString& rows);
    void ClickTitle(const QString& column);

    int RowCount() const;
    // The control's record counter ("n/m") beside the grid; empty without one.
    QString CounterText() const;
    // The titles of the shown columns and the rows on screen, tab-separated, one a line, then
    // the counter text.
    QString Dump() const;

    // "1,3-5" as rows 1, 3, 4, 5; raises for another form.
    static QList<int> ParseRows(const QString& rows);

private:
    int modelRow(int rowOnScreen) const;
    int column(const QString& name) const;
    QPoint cellCentre(int row, int column) const;
    QList<int> shownColumns() const;

    plat::TDBGrid& grid_;
};

}  // namespace acthost
