#pragma once

#include <algorithm>
#include <atomic>
#include <cstdint>
#include <mutex>
#include <vector>

// How a thread sleeps on a ring until the other side moves past a mark it has posted, with no timer.
//
// The sleeper posts its mark, raises its flag and counts itself among the ring's sleepers, then looks once
// more at the position it waits for; the mover stores its position, then looks at the count. Both the
// store and the count are sequentially consistent, so one of the two sees the other: either the sleeper
// finds the position moved and does not sleep, or the mover finds it counted and wakes it. A stop is seen
// the same way through the flag, which both sides change by exchange.
namespace nivora {

/// One party's place to sleep: the mark it waits for and a flag that the futex waits on.
class RingSleeper {
public:
    static constexpr std::int64_t NO_MARK = INT64_MIN;

    /// Sleeps until `ready()` or `stop()` holds; `mark` is the position that, once the other side reaches
    /// it, makes `ready()` true. Returns ready(). `sleepers` counts those asleep on the whole ring. ready()
    /// must load the other side's position sequentially consistently.
    template <class Ready, class Stop>
    bool sleep_until(std::int64_t mark, std::atomic<int>& sleepers, Ready ready, Stop stop) {
        while (!ready()) {
            if (stop())
                return false;
            mark_.store(mark, std::memory_order_relaxed);
            flag_.exchange(1);
            sleepers.fetch_add(1);
            if (!ready() && !stop())
                flag_.wait(1, std::memory_order_acquire);
            sleepers.fetch_sub(1, std::memory_order_relaxed);
            flag_.store(0, std::memory_order_relaxed);
            mark_.store(NO_MARK, std::memory_order_relaxed);
        }
        return true;
    }

    /// The mover, once it has found sleepers on the ring: wakes the sleeper if `reached` (the mover's new
    /// position) is at or past its mark. `beyond` tells whether a position lies at or past a mark.
    template <class Beyond>
    void wake_if(std::int64_t reached, Beyond beyond) {
        const std::int64_t mark = mark_.load(std::memory_order_relaxed);
        if (mark != NO_MARK && beyond(reached, mark))
            wake();
    }

    /// Wakes the sleeper, if any, to look again: for a stop.
    void wake() {
        if (flag_.exchange(0) == 1)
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
