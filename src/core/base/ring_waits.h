#pragma once

#include <algorithm>
#include <atomic>
#include <cstdint>
#include <mutex>
#include <vector>

// How a thread sleeps on a ring until the other side moves past a mark it has posted, with no timer.
//
// The sleeper posts its mark and raises its flag, then looks once more at the position it waits for; the
// mover stores its position, then looks at the flag. A full fence on each side between the store and the
// look makes sure that one of the two sees the other: either the sleeper finds the position moved and does
// not sleep, or the mover finds the flag raised and wakes it.
namespace nivora {

/// One party's place to sleep: the mark it waits for and a flag that the futex waits on.
class RingSleeper {
public:
    static constexpr std::int64_t NO_MARK = INT64_MIN;

    /// Sleeps until `ready()` or `stop()` holds; `mark` is the position that, once the other side reaches
    /// it, makes `ready()` true. Returns ready(). `sleepers` counts those asleep on the whole ring.
    template <class Ready, class Stop>
    bool sleep_until(std::int64_t mark, std::atomic<int>& sleepers, Ready ready, Stop stop) {
        while (!ready()) {
            if (stop())
                return false;
            mark_.store(mark, std::memory_order_relaxed);
            flag_.store(1, std::memory_order_relaxed);
            sleepers.fetch_add(1, std::memory_order_relaxed);
            std::atomic_thread_fence(std::memory_order_seq_cst);
            if (!ready() && !stop())
                flag_.wait(1, std::memory_order_acquire);
            sleepers.fetch_sub(1, std::memory_order_relaxed);
            flag_.store(0, std::memory_order_relaxed);
            mark_.store(NO_MARK, std::memory_order_relaxed);
        }
        return true;
    }

    /// The mover, after a full fence: wakes the sleeper if `reached` (the mover's new position) is at or
    /// past its mark. `beyond` tells whether a position lies at or past a mark.
    template <class Beyond>
    void wake_if(std::int64_t reached, Beyond beyond) {
        const std::int64_t mark = mark_.load(std::memory_order_relaxed);
        if (mark != NO_MARK && beyond(reached, mark))
            wake();
    }

    /// Wakes the sleeper, if any, to look again: for a stop.
    void wake() {
        if (flag_.exchange(0, std::memory_order_release) == 1)
            flag_.notify_one();
    }

    bool asleep() const { return flag_.load(std::memory_order_relaxed) == 1; }

private:
    std::atomic<std::int64_t> mark_{NO_MARK};
    std::atomic<int> flag_{0};
};

/// Everything with sleepers in it, so that a stop or the end of the program can wake them all to look at
/// their stop condition. An object enrols for its life with the call that wakes its sleepers.
class RingWaitPoint {
public:
    using WakeAll = void (*)(void* object);

    RingWaitPoint(void* object, WakeAll wake_all) : object_(object), wake_all_(wake_all) {
        const std::lock_guard lock(registry().mutex);
        registry().points.push_back(this);
    }
    ~RingWaitPoint() {
        const std::lock_guard lock(registry().mutex);
        std::erase(registry().points, this);
    }
    RingWaitPoint(const RingWaitPoint&) = delete;
    RingWaitPoint& operator=(const RingWaitPoint&) = delete;

    /// Call after the stop condition has been set.
    static void wake_everyone() {
        std::atomic_thread_fence(std::memory_order_seq_cst);
        const std::lock_guard lock(registry().mutex);
        for (const RingWaitPoint* point : registry().points)
            point->wake_all_(point->object_);
    }

private:
    struct Registry {
        std::mutex mutex;
        std::vector<RingWaitPoint*> points;
    };
    static Registry& registry() {
        static Registry instance;
        return instance;
    }

    void* object_;
    WakeAll wake_all_;
};

} // namespace nivora
