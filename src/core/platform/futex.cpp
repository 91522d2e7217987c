#include "core/platform/futex.h"

#include <ctime>

#include <linux/futex.h>
#include <sys/syscall.h>
#include <unistd.h>

namespace nivora {

static_assert(sizeof(std::atomic<int>) == sizeof(int) && std::atomic<int>::is_always_lock_free);

void nvr_futex_wait(std::atomic<int>& word, int expected, const FutexClock::time_point* deadline) {
    timespec relative{};
    if (deadline) {
        const auto left = std::chrono::duration_cast<std::chrono::nanoseconds>(*deadline - FutexClock::now());
        if (left.count() <= 0)
            return;
        relative.tv_sec = static_cast<time_t>(left.count() / 1000000000);
        relative.tv_nsec = static_cast<long>(left.count() % 1000000000);
    }
    syscall(SYS_futex, reinterpret_cast<int*>(&word), FUTEX_WAIT_PRIVATE, expected,
            deadline ? &relative : nullptr, nullptr, 0);
}

void nvr_futex_wake_one(std::atomic<int>& word) {
    syscall(SYS_futex, reinterpret_cast<int*>(&word), FUTEX_WAKE_PRIVATE, 1, nullptr, nullptr, 0);
}

} // namespace nivora
