#include "platform/core/Exceptions.h"
#include "platform/timing/Clock.h"
#include "platform/timing/Timers.h"

#include <QTimer>
#include <QWidget>
#include <gtest/gtest.h>

#include <ctime>

using namespace plat;

namespace {

uint32_t bootMs() {
    timespec ts{};
    clock_gettime(CLOCK_BOOTTIME, &ts);
    return static_cast<uint32_t>(static_cast<uint64_t>(ts.tv_sec) * 1000u + static_cast<uint64_t>(ts.tv_nsec) / 1000000u);
}

}  // namespace

TEST(Clock, TicksBetweenCountsAcrossTheWrap) {
    struct Case {
        uint32_t earlier, later, expected;
    };
    for (const Case& c : {Case{0xFFFFFF00u, 0x00000100u, 0x200u}, Case{0xFFFFFFFFu, 0u, 1u}, Case{100u, 350u, 250u},
                          Case{7u, 7u, 0u}}) {
        EXPECT_EQ(TicksBetween(c.earlier, c.later), c.expected) << c.earlier << " -> " << c.later;
    }
}

TEST(Clock, TickCountFollowsTheBootClockUnlessSet) {
    const uint32_t before = bootMs();
    const uint32_t ticks = GetTickCount();
    const uint32_t after = bootMs();
    EXPECT_LE(TicksBetween(before, ticks), TicksBetween(before, after));

    SetTestTickCount(0xFFFFFFF0u);
    EXPECT_EQ(GetTickCount(), 0xFFFFFFF0u);
    SetTestTickCount(std::nullopt);
    const uint32_t restored = GetTickCount();
    EXPECT_LE(TicksBetween(before, restored), TicksBetween(before, bootMs()));
}

TEST(Clock, CurrentDateTimeIsNowUnlessSet) {
    const QDateTime fixed(QDate(2004, 2, 29), QTime(23, 59, 58));
    SetTestDateTime(fixed);
    EXPECT_EQ(CurrentDateTime(), fixed);
    SetTestDateTime(std::nullopt);

    const QDateTime before = QDateTime::currentDateTime();
    const QDateTime now = CurrentDateTime();
    EXPECT_LE(before, now);
    EXPECT_LE(now, QDateTime::currentDateTime());
}

TEST(Clock, SettingOrAdvancingMovesWallClockAndTicksTogether) {
    const QDateTime later = QDateTime::currentDateTime().addSecs(5 * 3600);
    const uint32_t ticksBefore = GetTickCount();
    SetClock(later);
    EXPECT_LE(std::abs(CurrentDateTime().msecsTo(later)), 1000);
    // The tick count moved by as much, give or take the time the test took.
    EXPECT_NEAR(TicksBetween(ticksBefore, GetTickCount()), 5 * 3600 * 1000.0, 1000);

    const QDateTime target(QDate(2027, 3, 1), QTime(9, 0));
    SetClock(target);
    EXPECT_LE(std::abs(CurrentDateTime().msecsTo(target)), 1000);
    const uint32_t ticks = GetTickCount();
    AdvanceClock(90 * 1000);
    EXPECT_GE(TicksBetween(ticks, GetTickCount()), 90000u);
    EXPECT_GE(CurrentDateTime(), target.addSecs(90));

    // A frozen clock moves with the advance too.
    SetTestTickCount(100u);
    SetTestDateTime(target);
    AdvanceClock(2500);
    EXPECT_EQ(GetTickCount(), 2600u);
    EXPECT_EQ(CurrentDateTime(), target.addMSecs(2500));
    SetTestTickCount(std::nullopt);
    SetTestDateTime(std::nullopt);
    ResetClock();
    EXPECT_LE(std::abs(CurrentDateTime().msecsTo(QDateTime::currentDateTime())), 1000);
}

TEST(Timers, PassingTimeFiresDueTimersInOrderWithTheClockAtTheirTime) {
    SetTestTickCount(0u);
    QWidget owner;
    QStringList fired;
    auto* poll = new QTimer(&owner);  // every 250 ms, then every second once it saw something
    poll->setInterval(250);
    QObject::connect(poll, &QTimer::timeout, [&] {
        fired << QStringLiteral("poll@%1").arg(GetTickCount());
        poll->setInterval(1000);
    });
    auto* once = new QTimer(&owner);  // a start-up delay: fires once, then starts a count-down
    once->setSingleShot(true);
    once->setInterval(2000);
    auto* countDown = new QTimer(&owner);
    countDown->setInterval(700);
    QObject::connect(once, &QTimer::timeout, [&] {
        fired << QStringLiteral("once@%1").arg(GetTickCount());
        countDown->start();
    });
    QObject::connect(countDown, &QTimer::timeout, [&] { fired << QStringLiteral("count@%1").arg(GetTickCount()); });
    auto* idle = new QTimer(&owner);  // waits for no time: left to the event loop
    idle->setInterval(0);
    QObject::connect(idle, &QTimer::timeout, [&] { fired << "idle"; });
    poll->start();
    once->start();
    idle->start();
    idle->stop();  // started and stopped: never fires

    PassTime(3500);
    // The timers running before fire when their real time would have come (a coarse timer may
    // be set 5% late, and real time ran since they started); what the handlers start counts
    // from the handler's time.
    QStringList order;
    QList<uint32_t> at;
    for (const QString& f : fired) {
        order << f.section('@', 0, 0);
        at << f.section('@', 1).toUInt();
    }
    ASSERT_EQ(order, QStringList({"poll", "poll", "once", "poll", "count", "poll", "count"})) << fired.join(" ").toStdString();
    EXPECT_LE(at[0], 263u);  // no later than a coarse 250 ms timer; earlier by the time the test took
    EXPECT_EQ(at[1], at[0] + 1000);  // the new interval, from the firing that set it
    EXPECT_LE(at[2], 2100u);
    EXPECT_EQ(at[3], at[1] + 1000);
    EXPECT_EQ(at[4], at[2] + 700);
    EXPECT_EQ(at[6], at[4] + 700);
    EXPECT_EQ(GetTickCount(), 3500u);
    EXPECT_FALSE(once->isActive());
    EXPECT_TRUE(poll->isActive());
    EXPECT_TRUE(countDown->isActive());

    EXPECT_THROW(PassTime(-1), Exception);
    EXPECT_THROW(PassTime(kMaxPassedMs + 1), Exception);
    SetTestTickCount(std::nullopt);
}

TEST(Timers, TimePassedInStepsFiresWhatTimePassedAtOnceWould) {
    QWidget owner;
    int fired = 0;
    auto* startUp = new QTimer(&owner);
    startUp->setSingleShot(true);
    startUp->setInterval(2000);
    QObject::connect(startUp, &QTimer::timeout, [&] { ++fired; });
    startUp->start();
    PassTime(1000);
    EXPECT_EQ(fired, 0);
    PassTime(1500);
    EXPECT_EQ(fired, 1);
    EXPECT_FALSE(startUp->isActive());
}
