#include "platform/scheduler/ScheduledEvents.h"

#include "platform/core/Home.h"
#include "platform/core/Trace.h"
#include "platform/registry/Registry.h"
#include "platform/timing/Clock.h"

#include <QAtomicInteger>
#include <QDir>
#include <QFile>
#include <QLockFile>
#include <QMutex>
#include <QSet>
#include <cerrno>
#include <csignal>
#include <unistd.h>

namespace plat::sched {
namespace {

constexpr int kLockTimeoutMs = 10000;
const QString kEvents = QStringLiteral("Events");
const QString kPending = QStringLiteral("Pending");

QString iso(const QDateTime& dt) { return dt.isValid() ? dt.toString(Qt::ISODate) : QString(); }
QDateTime fromIso(const QString& text) { return QDateTime::fromString(text, Qt::ISODate); }

// The start time of a process in clock ticks since boot, which tells a live process from a
// later one that got the same id.
QString processStart(qint64 pid) {
    QFile stat(QStringLiteral("/proc/%1/stat").arg(pid));
    if (!stat.open(QIODevice::ReadOnly))
        return {};
    const QByteArray text = stat.readAll();
    const qsizetype close = text.lastIndexOf(')');  // the program name may hold blanks
    const QList<QByteArray> fields = text.mid(close + 2).split(' ');
    return fields.size() > 19 ? QString::fromLatin1(fields[19]) : QString();  // field 22 of the line
}

QMutex ownersMutex;
QSet<QString> liveOwners;  // components of this process that hold their runs

QString newOwner() {
    static QAtomicInteger<int> serial;
    const qint64 pid = ::getpid();
    const QString owner = QStringLiteral("%1:%2:%3").arg(pid).arg(processStart(pid)).arg(serial.fetchAndAddRelaxed(1));
    QMutexLocker locker(&ownersMutex);
    liveOwners.insert(owner);
    return owner;
}

bool ownerAlive(const QString& owner) {
    const QStringList parts = owner.split(':');
    bool ok = false;
    const qint64 pid = parts.value(0).toLongLong(&ok);
    if (parts.size() != 3 || !ok || pid <= 0)
        return false;
    if (pid == ::getpid()) {
        QMutexLocker locker(&ownersMutex);
        return liveOwners.contains(owner);
    }
    if (::kill(static_cast<pid_t>(pid), 0) != 0 && errno != EPERM)
        return false;
    return processStart(pid) == parts[1];
}

// Runs `work` holding the store's lock; false when the lock could not be had.
template <typename Work>
bool locked(Work work) {
    const QString folder = BrindleHome() + QStringLiteral("/scheduler");
    QDir().mkpath(folder);
    QLockFile lock(folder + QStringLiteral("/events.lock"));
    if (!lock.tryLock(kLockTimeoutMs)) {
        Trace(QStringLiteral("Scheduled events: the store is locked"));
        return false;
    }
    work();
    return true;
}

std::optional<TScheduledEvent> readEvent(const QString& base, const QString& key) {
    TRegistry reg(HKEY_CURRENT_USER);
    if (!reg.OpenKeyReadOnly(base + '\\' + kEvents + '\\' + key))
        return std::nullopt;
    try {
        TScheduledEvent e;
        e.key = key;
        e.name = reg.ReadString(QStringLiteral("Name"));
        TSchedule& s = e.schedule;
        s.start = fromIso(reg.ReadString(QStringLiteral("Start")));
        const int recurrence = reg.ReadInteger(QStringLiteral("Recurrence"));
        const int end = reg.ReadInteger(QStringLiteral("End"));
        const int state = reg.ReadInteger(QStringLiteral("State"));
        if (e.name.isEmpty() || !s.start.isValid() || recurrence < 0 || recurrence > int(TRecurrence::Yearly) ||
            end < 0 || end > int(TScheduleEnd::AtDate) || state < 0 || state > int(TEventState::Ended))
            throw ERegistryException(QStringLiteral("a value is out of range"));
        s.recurrence = TRecurrence(recurrence);
        s.end = TScheduleEnd(end);
        s.interval = reg.ReadInteger(QStringLiteral("Interval"));
        s.weekDays = reg.ReadInteger(QStringLiteral("WeekDays"));
        s.endEvents = reg.ReadInteger(QStringLiteral("EndEvents"));
        s.endDays = reg.ReadInteger(QStringLiteral("EndDays"));
        s.endDate = QDate::fromString(reg.ReadString(QStringLiteral("EndDate")), Qt::ISODate);
        e.state = TEventState(state);
        e.startedAt = fromIso(reg.ReadString(QStringLiteral("StartedAt")));
        e.lastFired = fromIso(reg.ReadString(QStringLiteral("LastFired")));
        e.fired = reg.ReadInteger(QStringLiteral("Fired"));
        if (e.state != TEventState::NotStarted && !s.Problem().isEmpty())
            throw ERegistryException(s.Problem());
        if (e.state == TEventState::Waiting)
            e.nextStart = s.FirstStartAfter(std::max(CurrentDateTime(), e.lastFired));
        return e;
    } catch (const Exception& error) {
        Trace(QStringLiteral("Scheduled events: entry %1 skipped: %2").arg(key, error.Message()));
        return std::nullopt;
    }
}

void writeEvent(const QString& base, const TScheduledEvent& e) {
    TRegistry reg(HKEY_CURRENT_USER);
    reg.OpenKey(base + '\\' + kEvents + '\\' + e.key, true);
    const TSchedule& s = e.schedule;
    reg.WriteString(QStringLiteral("Name"), e.name);
    reg.WriteString(QStringLiteral("Start"), iso(s.start));
    reg.WriteInteger(QStringLiteral("Recurrence"), int(s.recurrence));
    reg.WriteInteger(QStringLiteral("Interval"), s.interval);
    reg.WriteInteger(QStringLiteral("WeekDays"), s.weekDays);
    reg.WriteInteger(QStringLiteral("End"), int(s.end));
    reg.WriteInteger(QStringLiteral("EndEvents"), s.endEvents);
    reg.WriteInteger(QStringLiteral("EndDays"), s.endDays);
    reg.WriteString(QStringLiteral("EndDate"), s.endDate.toString(Qt::ISODate));
    reg.WriteInteger(QStringLiteral("State"), int(e.state));
    reg.WriteString(QStringLiteral("StartedAt"), iso(e.startedAt));
    reg.WriteString(QStringLiteral("LastFired"), iso(e.lastFired));
    reg.WriteInteger(QStringLiteral("Fired"), e.fired);
}

QStringList subKeys(const QString& path) {
    TRegistry reg(HKEY_CURRENT_USER);
    return reg.OpenKeyReadOnly(path) ? reg.GetKeyNames() : QStringList();
}

// A fresh entry name under `path`: numbered on from the store's counter.
QString newKey(const QString& base, const QString& path) {
    TRegistry reg(HKEY_CURRENT_USER);
    reg.OpenKey(base, true);
    int next = reg.ValueExists(QStringLiteral("NextKey")) && reg.GetDataType(QStringLiteral("NextKey")) == TRegDataType::rdInteger
                   ? reg.ReadInteger(QStringLiteral("NextKey"))
                   : 1;
    const QStringList taken = subKeys(path);
    QString key;
    do
        key = QStringLiteral("%1").arg(next++, 6, 10, QChar('0'));
    while (taken.contains(key, Qt::CaseInsensitive));
    reg.WriteInteger(QStringLiteral("NextKey"), next);
    return key;
}

struct Pending {
    QString key, name, owner;
};

QList<Pending> readPending(const QString& base) {
    QList<Pending> list;
    const QString path = base + '\\' + kPending;
    for (const QString& key : subKeys(path)) {
        TRegistry reg(HKEY_CURRENT_USER);
        if (!reg.OpenKeyReadOnly(path + '\\' + key))
            continue;
        const QString name = reg.ReadString(QStringLiteral("Name"));
        if (name.isEmpty()) {
            Trace(QStringLiteral("Scheduled events: pending run %1 skipped: no name").arg(key));
            continue;
        }
        list.append({key, name, reg.ReadString(QStringLiteral("Owner"))});
    }
    return list;
}

void writePending(const QString& base, const Pending& p) {
    TRegistry reg(HKEY_CURRENT_USER);
    reg.OpenKey(base + '\\' + kPending + '\\' + p.key, true);
    reg.WriteString(QStringLiteral("Name"), p.name);
    reg.WriteString(QStringLiteral("Owner"), p.owner);
}

void deleteKey(const QString& path) {
    TRegistry reg(HKEY_CURRENT_USER);
    reg.DeleteKey(QStringLiteral("\\") + path);
}

}  // namespace

TScheduledEvents::TScheduledEvents(const QString& storeKey) : storeKey_(storeKey), owner_(newOwner()) {}

TScheduledEvents::~TScheduledEvents() {
    try {
        Release();
    } catch (const Exception& error) {
        Trace(QStringLiteral("Scheduled events: release failed: ") + error.Message());
    }
    QMutexLocker locker(&ownersMutex);
    liveOwners.remove(owner_);
}

QList<TScheduledEvent> TScheduledEvents::Events() const {
    QList<TScheduledEvent> events;
    for (const QString& key : subKeys(storeKey_ + '\\' + kEvents)) {
        if (auto e = readEvent(storeKey_, key))
            events.append(*e);
    }
    return events;
}

std::optional<TScheduledEvent> TScheduledEvents::Find(const QString& name) const {
    for (const TScheduledEvent& e : Events()) {
        if (e.name == name)
            return e;
    }
    return std::nullopt;
}

QString TScheduledEvents::Add(const QString& name, const TSchedule& schedule) {
    QString key;
    locked([&] {
        TScheduledEvent e;
        e.key = key = newKey(storeKey_, storeKey_ + '\\' + kEvents);
        e.name = name;
        e.schedule = schedule;
        writeEvent(storeKey_, e);
    });
    return key;
}

bool TScheduledEvents::Start(const QString& name, const TSchedule& schedule, QString* error) {
    QString problem = schedule.Problem();
    const QDateTime now = CurrentDateTime();
    if (problem.isEmpty() && !schedule.FirstStartAfter(now))
        problem = QStringLiteral("The schedule has no start after now.");
    if (!problem.isEmpty()) {
        if (error)
            *error = problem;
        return false;
    }
    const bool done = locked([&] {
        std::optional<TScheduledEvent> e = Find(name);
        if (!e) {
            e = TScheduledEvent{};
            e->key = newKey(storeKey_, storeKey_ + '\\' + kEvents);
            e->name = name;
        }
        e->schedule = schedule;
        e->state = TEventState::Waiting;
        e->startedAt = now;
        e->lastFired = QDateTime();
        e->fired = 0;
        writeEvent(storeKey_, *e);
    });
    if (!done && error)
        *error = QStringLiteral("The scheduled events are locked by another program.");
    return done;
}

bool TScheduledEvents::Delete(const QString& name) {
    bool any = false;
    locked([&] {
        for (const TScheduledEvent& e : Events()) {
            if (e.name == name) {
                deleteKey(storeKey_ + '\\' + kEvents + '\\' + e.key);
                any = true;
            }
        }
    });
    return any;
}

bool TScheduledEvents::DeleteKey(const QString& key) {
    bool done = false;
    locked([&] {
        TRegistry reg(HKEY_CURRENT_USER);
        done = reg.DeleteKey(QStringLiteral("\\") + storeKey_ + '\\' + kEvents + '\\' + key);
    });
    return done;
}

void TScheduledEvents::Poll() {
    struct Fired {
        QString name;
        bool recurs;
        bool adopted;
    };
    QList<Fired> fired;
    locked([&] {
        const QDateTime now = CurrentDateTime();
        for (TScheduledEvent e : Events()) {
            if (e.state != TEventState::Waiting)
                continue;
            const TSchedule& s = e.schedule;
            const bool countDone = s.end == TScheduleEnd::AfterEvents && e.fired >= s.endEvents;
            const QDateTime watermark = e.lastFired.isValid() ? std::max(e.lastFired, e.startedAt) : e.startedAt;
            const std::optional<QDateTime> due = countDone ? std::nullopt : s.LastStartAtOrBefore(now);
            const bool fires = due && *due > watermark;
            if (fires) {
                e.lastFired = *due;
                ++e.fired;
                writePending(storeKey_, {newKey(storeKey_, storeKey_ + '\\' + kPending), e.name, owner_});
                fired.append({e.name, s.recurrence != TRecurrence::OneShot, false});
            }
            const bool exhausted = s.end == TScheduleEnd::AfterEvents && e.fired >= s.endEvents;
            const bool waits = !exhausted && s.FirstStartAfter(std::max(now, watermark));
            if (fires || !waits) {
                e.state = waits ? TEventState::Waiting : TEventState::Ended;
                writeEvent(storeKey_, e);
            }
        }
        for (Pending p : readPending(storeKey_)) {
            if (p.owner == owner_ || ownerAlive(p.owner))
                continue;
            p.owner = owner_;
            writePending(storeKey_, p);
            fired.append({p.name, false, true});
        }
    });
    for (const Fired& f : fired) {
        if (OnExecute)
            OnExecute(f.name);
        if (!f.adopted && OnEndEvent)
            OnEndEvent(f.name, f.recurs);
    }
}

void TScheduledEvents::RunStarted(const QString& name) {
    locked([&] {
        for (const Pending& p : readPending(storeKey_)) {
            if (p.owner == owner_ && p.name == name) {
                deleteKey(storeKey_ + '\\' + kPending + '\\' + p.key);
                return;
            }
        }
    });
}

QStringList TScheduledEvents::PendingRuns() const {
    QStringList names;
    for (const Pending& p : readPending(storeKey_)) {
        if (p.owner == owner_)
            names.append(p.name);
    }
    return names;
}

void TScheduledEvents::Release() {
    locked([&] {
        for (Pending p : readPending(storeKey_)) {
            if (p.owner == owner_) {
                p.owner.clear();
                writePending(storeKey_, p);
            }
        }
    });
}

}  // namespace plat::sched
