/*
 * Maps lock numbers to a table of recursive mutexes; a thread must unlock as often as it has
 * locked.
 */
#include "core/threads/locks.h"

#include "core/platform/clock.h"

#include <array>
#include <mutex>

namespace nivora {

namespace {

std::array<std::recursive_mutex, LOCK_COUNT> lock_table;

} // namespace

void nvr_lock(LockNumber lock) {
    lock_table[lock].lock();
}

void nvr_unlock(LockNumber lock) {
    lock_table[lock].unlock();
}

// Polls about every millisecond. The lock is tried before the clock is read, so even a zero limit
// gets one attempt.
bool nvr_try_lock(LockNumber lock, double seconds) {
    const double deadline = nvr_current_time() + seconds;
    while (!lock_table[lock].try_lock()) {
        if (nvr_current_time() > deadline)
            return false;
        nvr_sleep(1000);
    }
    return true;
}

} // namespace nivora
