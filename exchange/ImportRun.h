#pragma once
// What the two batch engines from the linked table into ACT! (ACT! 6 and ACT! 2005+) share:
// the run's guard of the control's state, the walk over the table's rows, the counts and the
// report that ends every run.
#include "control/LongRun.h"
#include "platform/classes/Classes.h"

#include <QByteArray>
#include <QList>
#include <QString>
#include <optional>

class TBrindle;

struct TImportCounts {
    int Updated = 0;
    int Created = 0;
    int Skipped = 0;
    int Failed = 0;
};

// The log line (always) and the result box (unless the run is unattended or the box is
// switched off) of a run into ACT!. A run that a fault ended says "Stopped" and why.
void ReportImport(TBrindle& form, const TImportCounts& counts, const QString& stoppedWhy = {});

// One run of an engine into ACT!: sets FollowSuspended and BatchBusy for the run and clears
// them, with AbortRequested, however the run ends; walks the rows the run covers; shows the
// progress in the form's status area.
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
    // Row p: progress, messages and the abort test (true: the user aborted).
    bool Step(int p);
    // Puts the table on row p; false when that selected row no longer exists.
    bool GoToRow(int p);
    // After row p: the next row of a walk over the whole table.
    void NextRow();
    void SetStatus(const QString& text);

    TImportCounts Counts;
    QString StoppedWhy;  // set when a fault ended the run

private:
    TBrindle& form_;
    std::optional<TLongRun> progress_;
    QList<QByteArray> selected_;
    bool bySelection_ = false;
    int rows_ = 0;
    bool suspended_ = false;
};

// A map line's two names (the ACT! field left, the table field right), split at the first
// "->" or, without one, the first "<-"; false for a line with neither arrow.
bool SplitImportLine(const QString& line, QString& actField, QString& tableField);

// The first line of the map that has no arrow (so that no row is written in part); a null
// text when every non-blank line has one.
QString FirstLineWithoutArrow(const plat::TStringList& lines);

// The text of the notes entry that NoteEntryFields make from the current row: for each listed
// field of the table, in list order, a blank, the name, ": ", the value and CR LF; trimmed.
QString NoteEntryText(TBrindle& form);
