/*
 * Wraps one batch exchange between ACT! and the linked table as a scoped object. Construction
 * marks the control BatchBusy, Start sets the row total and progress display, Step is called per
 * row and tells whether to abort, and Fail and Stop record failures and the stop reason. The
 * destructor removes the progress display, restores the earlier busy flag, tells the control to
 * expect ACT! echoes, and reports the counts to the debug log and, for a person, in a box.
 */
#include "exchange/ExchangeRun.h"

#include "control/BrindleImpl1.h"
#include "control/HelperU.h"
#include "control/LongRun.h"

#include "platform/datetime/DateText.h"
#include "platform/datetime/DateTime.h"
#include "platform/scheduler/ScheduledEvents.h"

using namespace plat;

// Under bACT2005 ACT! is ready when the ACTNet object exists; otherwise when the database is open
// or opens now.
bool TExchangeRun::ACTReady(TBrindle& f) {
    if (f.bACT2005)
        return f.ACTNetExists();
    return f.ACTDbOpen || f.OpenACTDatabase(true);
}

TExchangeRun::TExchangeRun(TBrindle& form, TDirection direction)
    : form_(form), direction_(direction), wasBusy_(form.BatchBusy) {
    form_.BatchBusy = true;
}

TExchangeRun::~TExchangeRun() {
    // Removed first, so the progress display is gone before any box the report shows.
    progress_.reset();
    form_.BatchBusy = wasBusy_;
    // What the run wrote into ACT! 6 comes back as events once the loop runs again.
    form_.ExpectACTEcho();
    // Caught because a destructor must not throw.
    try {
        report();
    } catch (...) {
        DebugTrace(QStringLiteral("EXCEPT exchange report: ") + TBrindle::ExceptionMessage());
    }
}

// Clearing AbortRequested keeps an abort left from an earlier run from stopping this one; without
// a bar the progress gets a total of 0.
void TExchangeRun::Start(int total, bool showBar) {
    total_ = total;
    form_.AbortRequested = false;
    progress_ = std::make_unique<TLongRun>(form_, showBar ? total : 0, showBar);
}

// Rows 1 to 3 return AbortRequested without pumping; row 4 pumps if nothing has pumped yet or
// kPumpMs have passed, and row 8 within that time does not. Without Start, Step never pumps.
bool TExchangeRun::Step(int number) {
    // Every fourth row, and then at most every kPumpMs of real time: a row of an exchange is
    // short, and a run of many would otherwise spend its time drawing the bar and turning the
    // event loop (which also commits what the ACT! side has written so far).
    if (!progress_ || number % 4 != 0 || (pumped_.isValid() && !pumped_.hasExpired(kPumpMs)))
        return form_.AbortRequested;
    pumped_.start();
    return progress_->Step(number, QStringLiteral("Processing %1 of %2").arg(number).arg(total_));
}

// Every failure counts, but only the first kNamedFailures are named; an empty record leaves just
// the reason.
void TExchangeRun::Fail(const QString& record, const QString& why) {
    ++Failed;
    if (failures_.size() < kNamedFailures)
        failures_ << (record.isEmpty() ? why : record + QStringLiteral(": ") + why);
}

bool TExchangeRun::ACTLocked(const QString& why) {
    return why.contains(QLatin1String("database is locked"), Qt::CaseInsensitive) ||
           why.contains(QLatin1String("database table is locked"), Qt::CaseInsensitive);
}

// The prefix is added once: "Database is locked" gains it, a reason already starting with it comes
// back unchanged, and other reasons pass through.
QString TExchangeRun::ACTStopReason(const QString& why) {
    static const QString kLocked = QStringLiteral("The ACT! database is locked by another program: ");
    return ACTLocked(why) && !why.startsWith(kLocked) ? kLocked + why : why;
}

// The first reason wins; an empty one becomes a generic text.
void TExchangeRun::Stop(const QString& why) {
    if (stopReason_.isEmpty())
        stopReason_ = why.isEmpty() ? QStringLiteral("the run failed") : why;
}

namespace {

struct TLabels {
    const char* Updated;
    const char* Created;
    const char* Skipped;
    const char* Failed;
};

// Rows are indexed by the run's direction, so the direction must be 0 or 1.
const TLabels kLogLabels[] = {
    {"\t record(s) updated", "\t NEW record(s) created", "\t ACT record(s) skipped", "\t record(s) failed"},
    {"\t record(s) updated", "\t NEW record(s) created", "\t ACT record(s) skipped", "\t ACT records failed"},
};
const TLabels kBoxLabels[] = {
    {"\t record(s) updated", "\t NEW record(s) created", "\t ACT record(s) skipped", "\t record(s) failed"},
    {"\t ACT records updated", "\t NEW ACT records created", "\t Access records skipped", "\t ACT records failed"},
};

QStringList Counts(const TLabels& labels, int updated, int created, int skipped, int failed) {
    return {QString::number(updated) + QLatin1String(labels.Updated),
            QString::number(created) + QLatin1String(labels.Created),
            QString::number(skipped) + QLatin1String(labels.Skipped),
            QString::number(failed) + QLatin1String(labels.Failed)};
}

}  // namespace

// With three names kept and Failed 5, the text lists the three and ends "... and 2 more".
QString TExchangeRun::failureText() const {
    if (failures_.isEmpty())
        return QString();
    QString text = QStringLiteral("Not written:\r\n") + failures_.join(QStringLiteral("\r\n")) + QStringLiteral("\r\n");
    if (Failed > failures_.size())
        text += QStringLiteral("... and %1 more\r\n").arg(Failed - failures_.size());
    return text;
}

QString TExchangeRun::LogText() const {
    const QString ending = Stopped() ? QStringLiteral("Stopped") : QStringLiteral("Complete");
    QString text = direction_ == ToTable ? QStringLiteral("Sync Results: Update AccessFrom ACT %1!\r\n\r\n")
                                         : QStringLiteral("Sync Results: Update ACT From Access %1!\r\n\r\n");
    text = text.arg(ending);
    if (Stopped())
        text += stopReason_ + QStringLiteral("\r\n");
    for (const QString& line : Counts(kLogLabels[direction_], Updated, Created, Skipped, Failed))
        text += line + QStringLiteral("\r\n");
    return text + failureText() + DateTimeToStr(Now());
}

QString TExchangeRun::BoxText() const {
    QString text = Stopped() ? QStringLiteral("Update Stopped!\r\n") + stopReason_ + QStringLiteral("\r\n\r\n")
                             : QStringLiteral("Update Complete!\r\n\r\n");
    text += Counts(kBoxLabels[direction_], Updated, Created, Skipped, Failed).join(QStringLiteral("\r\n"));
    const QString failures = failureText();
    // Trimmed so the box does not end with a blank line.
    return failures.isEmpty() ? text : text + QStringLiteral("\r\n\r\n") + failures.trimmed();
}

void TExchangeRun::report() {
    AppendDebugLog(LogText());
    // A box waits for a person: never for a scheduled run, nor while any exchange is
    // scheduled (the next run would queue behind the box).
    bool scheduled = !form_.ScheduledProfile.isEmpty();
    // Any exception while checking the scheduled events counts as scheduled, so no box appears.
    try {
        scheduled = scheduled || (form_.JvScheduledXEvents && !form_.JvScheduledXEvents->Events().isEmpty());
    } catch (...) {
        scheduled = true;
    }
    // A box also needs NoBox off, auto update off and the data exchange box ticked.
    if (!NoBox && !scheduled && !form_.bAutoUpdate && form_.bDataExchangeChk)
        TBrindle::WarnBox(BoxText());
}
