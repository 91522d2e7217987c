#pragma once

#include <atomic>
#include <chrono>

namespace nivora {

/// The clock that a wait with a deadline is measured on: the one the kernel measures a relative wait with.
using FutexClock = std::chrono::steady_clock;

/// Blocks while `word` holds `expected`, at most until `deadline` when one is given. May return early for
/// no reason, so the caller looks again at what it waits for.
void nvr_futex_wait(std::atomic<int>& word, int expected, const FutexClock::time_point* deadline);

/// Wakes one thread blocked on `word`, if any.
void nvr_futex_wake_one(std::atomic<int>& word);

} // namespace nivora
