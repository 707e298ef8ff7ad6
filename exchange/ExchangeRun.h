#pragma once
// The frame every batch exchange engine runs in: the open check, BatchBusy, the status
// area's progress with Abort (through TLongRun), the counters and the one report of the run
// (a log line always; a result box when the user is to see one). Whatever way the engine
// leaves its frame (end, abort, a fault) BatchBusy is cleared, the status area is put back
// and the report says what was really done: rows are counted after they were written.
#include <QElapsedTimer>
#include <QString>
#include <QStringList>
#include <memory>

class TBrindle;
class TLongRun;

class TExchangeRun {
public:
    enum TDirection {
        ToTable,  // ACT! records into the linked table
        ToACT,    // the linked table's rows into ACT!
    };

    // The ACT! side can be read and written: the ACT! 6 database opens (OpenACTDatabase with
    // True); an ACT! 2005+ host has its plug-in. When false an engine returns reporting nothing.
    static bool ACTReady(TBrindle& form);

    // Sets BatchBusy (as it was before is restored at the end).
    TExchangeRun(TBrindle& form, TDirection direction);
    // Clears BatchBusy, puts the status area back, then writes the report.
    ~TExchangeRun();
    TExchangeRun(const TExchangeRun&) = delete;
    TExchangeRun& operator=(const TExchangeRun&) = delete;

    // The walk of `total` records begins: AbortRequested is cleared; the progress part shows
    // when `showBar` (more than one record walked), with the Abort button.
    void Start(int total, bool showBar);
    // Record `number` (from 1) of the walk: the bar and "Processing n of total"; every fourth
    // record pending messages are processed. True when the user asked to abort.
    bool Step(int number);

    // A fault ended the run: the report says "Stopped" for "Complete", followed by why.
    void Stop(const QString& why);
    // ACT! refused a write because another program holds its database, after ACT!'s own wait
    // for it: every later write would wait as long and fail the same way, so the run stops.
    static bool ACTLocked(const QString& why);
    // Why a run stops on that fault ("The ACT! database is locked by another program: ...");
    // any other fault's text as it is.
    static QString ACTStopReason(const QString& why);
    bool Stopped() const { return !stopReason_.isEmpty(); }
    // This run shows no result box (its log line is still written).
    bool NoBox = false;

    int Updated = 0, Created = 0, Skipped = 0, Failed = 0;
    // A record of which nothing was stored: counted as failed and named in the report with the
    // reason (the first kNamedFailures; the others by their number).
    void Fail(const QString& record, const QString& why);
    static constexpr int kNamedFailures = 25;

    // The texts of the report.
    QString LogText() const;
    QString BoxText() const;

private:
    void report();
    QString failureText() const;

    TBrindle& form_;
    TDirection direction_;
    bool wasBusy_;
    int total_ = 0;
    QString stopReason_;
    QStringList failures_;
    std::unique_ptr<TLongRun> progress_;
    static constexpr int kPumpMs = 20;
    QElapsedTimer pumped_;
};
