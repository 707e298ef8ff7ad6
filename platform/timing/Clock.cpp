/*
 * Returns the machine's boot-time clock or the wall clock, each shifted by one shared offset,
 * unless a test has frozen it. Setting or advancing the clock adds to that offset and moves any
 * frozen value by the same amount.
 */
#include "platform/timing/Clock.h"

#include <ctime>

namespace plat {
namespace {

std::optional<uint32_t> testTicks;
std::optional<QDateTime> testNow;
int64_t offsetMs = 0;  // how far both clocks were set or moved from the machine's

uint32_t bootTicks() {
    timespec ts{};
    clock_gettime(CLOCK_BOOTTIME, &ts);  // counts the time the machine was suspended too
    // Milliseconds since boot are cut to 32 bits, so the count wraps about every 49.7 days.
    const uint64_t ms = static_cast<uint64_t>(ts.tv_sec) * 1000u + static_cast<uint64_t>(ts.tv_nsec) / 1000000u;
    return static_cast<uint32_t>(ms);
}

}  // namespace

uint32_t GetTickCount() {
    if (testTicks)
        return *testTicks;
    return bootTicks() + static_cast<uint32_t>(offsetMs);
}

QDateTime CurrentDateTime() { return testNow ? *testNow : QDateTime::currentDateTime().addMSecs(offsetMs); }

void SetClock(const QDateTime& now) {
    const int64_t move = CurrentDateTime().msecsTo(now);
    AdvanceClock(move);
}

void AdvanceClock(int64_t ms) {
    offsetMs += ms;
    if (testTicks)
        *testTicks += static_cast<uint32_t>(ms);
    if (testNow)
        testNow = testNow->addMSecs(ms);
}

// Frozen test values stay set.
void ResetClock() { offsetMs = 0; }

void SetTestTickCount(std::optional<uint32_t> ticks) { testTicks = ticks; }

void SetTestDateTime(std::optional<QDateTime> now) { testNow = std::move(now); }

}  // namespace plat
