#pragma once
// Time passing faster than the machine's: the clocks move forward and every running timer of
// the program's objects fires each time it would have fired meanwhile, in the order of their
// due times, with the clocks reading each firing's time.
#include <cstdint>

namespace plat {

// The most time PassTime moves at once: one day.
constexpr int64_t kMaxPassedMs = 24 * 3600 * 1000LL;

// Moves the clocks forward by `ms` (0 to kMaxPassedMs) and fires the QTimers of the program's
// widgets and of the application that fall due (timers of other threads and zero-interval
// timers, which do not wait for time, are left alone). The messages a timer's handler posts
// are delivered before the next timer fires. A timer that fired runs on from the end of the
// passed time; one that did not keeps what it waited, so time passed in steps fires it when
// time passed at once would. Raises plat::Exception for a time outside the range.
void PassTime(int64_t ms);

}  // namespace plat
