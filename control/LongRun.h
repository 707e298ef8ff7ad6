#pragma once
// The form's status area during a long run of the control: the toolbar gives way to the
// progress bar, the progress text and the Abort button; the run reports each row with Step,
// which lets the message loop answer the Abort button and returns whether the user confirmed
// an abort. Whichever way the run ends, the toolbar is as before; the status area hides, or,
// when the run told what it did (Done), keeps that text beside the toolbar for a few seconds.

#include <QString>

class TBrindle;

class TLongRun {
public:
    // `total` rows (0: the bar is not shown); `showArea` false runs with the toolbar in place
    // (a single row needs no status area) while Step still polls the flag.
    TLongRun(TBrindle& control, int total, bool showArea = true);
    ~TLongRun();
    TLongRun(const TLongRun&) = delete;
    TLongRun& operator=(const TLongRun&) = delete;

    // Row `done` of the total, with the text shown beside the bar (empty keeps it); pumps
    // messages; true when AbortRequested is set.
    bool Step(int done, const QString& text = {});
    void SetTotal(int total);
    void SetStatus(const QString& text);  // the right-hand label
    // What the run did ("Exported 12 rows to ..."), shown once it has ended.
    void Done(const QString& text);

private:
    TBrindle& control_;
    bool shown_ = false;
    bool toolBarWasVisible_ = false;
    QString done_;
};

// True while a long run shows its status area (its Abort button); a run's closing text is none.
bool LongRunUnderWay(const TBrindle& control);
