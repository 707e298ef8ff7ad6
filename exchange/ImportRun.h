#pragma once
// What the two batch engines from the linked table into ACT! (ACT! 6 and ACT! 2005+) share:
// the run's guard of the control's state, the walk over the table's rows, the counts and the
// report that ends every run.
#include "exchange/ExchangeRun.h"
#include "exchange/MapLines.h"
#include "platform/classes/Classes.h"

#include <QByteArray>
#include <QElapsedTimer>
#include <QList>
#include <QString>
#include <functional>

class TBrindle;
namespace db {
class TField;
}

// One run of an engine into ACT!, in the exchange frame (ExchangeRun.h, which counts and
// reports): sets FollowSuspended for the run and clears it, with AbortRequested, however the
// run ends; walks the rows the run covers.
class TImportRun {
public:
    explicit TImportRun(TBrindle& form);
    ~TImportRun();
    TImportRun(const TImportRun&) = delete;
    TImportRun& operator=(const TImportRun&) = delete;

    // Fixes the rows to walk: the selected rows of Grid1 (the current row when none is) when
    // (bSelectedUpdate or bSingleAccessUpdate) is on and bAllAccess off, each once; otherwise
    // every row of the table from its first. Shows the progress area for more than one row.
    void Begin(const QString& status);
    int Rows() const { return rows_; }
    // Runs `row` on each row in turn, with progress, messages and the abort test between
    // rows; a selected row that no longer exists counts as skipped. `row` answers false to end
    // the walk. The table's controls (the grid) show the row the walk ends on, once it ends.
    void Walk(const std::function<bool()>& row);
    // The text beside the bar: shown at once, then at most every kStatusMs (a row sets it a
    // few times, and the label is only drawn when messages are pumped); the last one always
    // shows once the walk ends.
    void SetStatus(const QString& text);
    static constexpr int kStatusMs = 20;

    TExchangeRun& Frame() { return frame_; }

private:
    TBrindle& form_;
    TExchangeRun frame_;
    QList<QByteArray> selected_;
    bool bySelection_ = false;
    int rows_ = 0;
    bool suspended_ = false;
    QString status_;
    bool statusWaits_ = false;
    QElapsedTimer statusShown_;
    void showStatus();
};

// The pairs of a map, blank lines left out. A line without arrow is returned in `malformed`
// (and no pairs), so that a run stops before it writes any row in part.
QList<TMapLine> ImportPairs(const plat::TStringList& lines, QString& malformed);

// The text of a field of the table's current row; empty for a field the table lacks or a value
// that has no text.
QString ImportRowValue(TBrindle& form, const QString& tableField);
// The row in hand as a report names it: its link values, else its number.
QString ImportRowName(TBrindle& form);
QString ImportFieldValue(const db::TField& field);

// The text of the notes entry that NoteEntryFields make from the current row: for each listed
// field of the table, in list order, a blank, the name, ": ", the value and CR LF; trimmed.
QString NoteEntryText(TBrindle& form);
