#include "platform/timing/Timers.h"

#include "platform/core/Exceptions.h"
#include "platform/timing/Clock.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QPointer>
#include <QSet>
#include <QThread>
#include <QTimer>
#include <QTimerEvent>
#include <QWidget>
#include <map>
#include <vector>

namespace plat {
namespace {

// A timer of a millisecond over a day would never end.
constexpr int kMaxFirings = 1000000;

// A timer's next firing within the passed time, tied to the timer's run (a restart or a new
// interval starts another run with another id).
struct TDue {
    QPointer<QTimer> timer;
    int id = 0;
    int64_t at = 0;
    int64_t order = 0;  // first seen first, among timers due at the same time
};

// The time the timers live in: the machine's time and all the time passed on top of it. A
// timer that a passing did not fire keeps the due time it reached, so that time passed in
// steps fires it as time passed at once would.
int64_t passedMs = 0;
std::map<QTimer*, TDue> owed;

int64_t timerTime() {
    static QElapsedTimer real;
    if (!real.isValid())
        real.start();
    return real.elapsed() + passedMs;
}

std::vector<QTimer*> runningTimers() {
    std::vector<QTimer*> timers;
    QSet<QTimer*> seen;
    const auto take = [&](QObject* owner) {
        for (QTimer* t : owner->findChildren<QTimer*>(Qt::FindDirectChildrenOnly))
            if (t->isActive() && t->interval() > 0 && t->thread() == QThread::currentThread() && !seen.contains(t)) {
                seen.insert(t);
                timers.push_back(t);
            }
    };
    if (QCoreApplication* app = QCoreApplication::instance())
        take(app);
    if (qobject_cast<QApplication*>(QCoreApplication::instance()))
        for (QWidget* w : QApplication::allWidgets())
            take(w);
    return timers;
}

}  // namespace

void PassTime(int64_t ms) {
    if (ms < 0 || ms > kMaxPassedMs)
        throw Exception(QStringLiteral("time passes forward by at most %1 seconds at once").arg(kMaxPassedMs / 1000));
    std::map<QTimer*, TDue> due;
    QSet<QTimer*> fired;
    int64_t elapsed = 0, seen = 0;
    const int64_t start = timerTime();
    // Timers running before fall due when they would have; timers started or restarted by a
    // handler count their interval from the time that handler ran.
    const auto rescan = [&](bool first) {
        std::map<QTimer*, TDue> next;
        for (QTimer* t : runningTimers()) {
            const auto known = due.find(t);
            const auto kept = owed.find(t);
            if (known != due.end() && known->second.timer && known->second.id == t->timerId())
                next[t] = known->second;
            else if (first && kept != owed.end() && kept->second.timer && kept->second.id == t->timerId())
                next[t] = {t, t->timerId(), std::max<int64_t>(kept->second.at - start, 0), seen++};
            else
                next[t] = {t, t->timerId(), elapsed + (first ? std::max(t->remainingTime(), 0) : t->interval()), seen++};
        }
        due = std::move(next);
    };
    rescan(true);
    for (int firings = 0;; ++firings) {
        if (firings == kMaxFirings)
            throw Exception(QStringLiteral("the timers fired more than %1 times in the passed time").arg(kMaxFirings));
        const TDue* first = nullptr;
        for (const auto& [t, d] : due)
            if (d.at <= ms && (!first || d.at < first->at || (d.at == first->at && d.order < first->order)))
                first = &d;
        if (!first)
            break;
        QPointer<QTimer> timer = first->timer;
        const int id = first->id;
        AdvanceClock(first->at - elapsed);
        elapsed = first->at;
        fired.insert(timer.data());
        QTimerEvent event(id);
        QCoreApplication::sendEvent(timer.data(), &event);
        // The next firing is an interval on, the interval the handler may have set.
        if (timer)
            due[timer.data()].at = elapsed + std::max(timer->interval(), 1);
        QCoreApplication::processEvents();
        rescan(false);
    }
    AdvanceClock(ms - elapsed);
    passedMs += ms;
    owed.clear();
    for (QTimer* t : runningTimers()) {
        if (fired.contains(t))
            t->start();  // its next real firing an interval from now
        const auto d = due.find(t);
        if (d != due.end())
            owed[t] = {t, t->timerId(), start + d->second.at, 0};
    }
}

}  // namespace plat
