#pragma once
// The tick count and the wall clock. Both follow the machine's clocks, moved by one settable
// offset each: setting the wall clock or moving the time forward moves them together, and
// real time keeps running from there. Tests may also freeze either value.
#include <QDateTime>
#include <cstdint>
#include <optional>

namespace plat {

// Milliseconds since the system started, wrapping at 2^32 as the Windows tick count does.
uint32_t GetTickCount();

// Milliseconds from `earlier` to `later`, correct across one wrap of the counter.
inline uint32_t TicksBetween(uint32_t earlier, uint32_t later) { return later - earlier; }

// The local date and time now.
QDateTime CurrentDateTime();

// The wall clock reads `now` from here on; the tick count moves by as much as the wall clock
// did, so that both tell the same time passed.
void SetClock(const QDateTime& now);
// Both clocks move forward by `ms` milliseconds (a frozen value moves too). Timers are not
// told; PassTime (Timers.h) fires what falls due.
void AdvanceClock(int64_t ms);
// The offsets go back to zero: both clocks read the machine's time again.
void ResetClock();

// Test hooks: a set value replaces the clock until it is reset with std::nullopt.
void SetTestTickCount(std::optional<uint32_t> ticks);
void SetTestDateTime(std::optional<QDateTime> now);

}  // namespace plat
