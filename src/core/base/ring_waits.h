#pragma once

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdint>
#include <mutex>
#include <vector>

#include "core/platform/futex.h"

// How a thread sleeps on a ring until the other side moves past a mark it has posted, with no timer.
//
// The sleeper posts its mark, raises its flag and counts itself among the ring's sleepers, then looks once
// more at the position it waits for; the mover stores its position, then looks at the count. Both the
// store and the count are sequentially consistent, so one of the two sees the other: either the sleeper
// finds the position moved and does not sleep, or the mover finds it counted and wakes it. A stop is seen
// the same way through the flag, which both sides change by exchange.
//
// A wait with a deadline is for a sleeper that has something of its own to do at a given time (feed a
// device that would otherwise run dry); it is never a stand-in for a wake-up that might be lost.
namespace nivora {

using RingClock = FutexClock;

/// A count of work that a supervisor waits to see come to nothing. A thread whose work it counts is at work
/// but while it sleeps on a ring, and whoever wakes it counts it at work again before it wakes it: so the
/// count never passes through nothing between a move and the moment the thread that it wakes runs.
class WorkTally {
public:
    virtual void add(int change) = 0;

    /// The tally of the calling thread's work; none if its work is not counted.
    static WorkTally*& of_this_thread() {
        static thread_local WorkTally* tally = nullptr;
        return tally;
    }

protected:
    ~WorkTally() = default;
};

/// One party's place to sleep: the mark it waits for and a flag that the futex waits on.
class RingSleeper {
public:
    static constexpr std::int64_t NO_MARK = INT64_MIN;

    /// Sleeps until `ready()` or `stop()` holds; `mark` is the position that, once the other side reaches
    /// it, makes `ready()` true. Returns ready(). `sleepers` counts those asleep on the whole ring. ready()
    /// must load the other side's position sequentially consistently.
    template <class Ready, class Stop>
    bool sleep_until(std::int64_t mark, std::atomic<int>& sleepers, Ready ready, Stop stop) {
        return sleep(mark, sleepers, ready, stop, nullptr);
    }

    /// The same, but gives up at `deadline`; returns ready() then.
    template <class Ready, class Stop>
    bool sleep_until(std::int64_t mark, std::atomic<int>& sleepers, Ready ready, Stop stop,
                     RingClock::time_point deadline) {
        return sleep(mark, sleepers, ready, stop, &deadline);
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
        if (flag_.exchange(0) != 1)
            return;
        // The tally was stored before the flag was raised, which this exchange has seen.
        if (WorkTally* tally = tally_.load(std::memory_order_relaxed))
            tally->add(1);
        nvr_futex_wake_one(flag_);
    }

    bool asleep() const { return flag_.load(std::memory_order_relaxed) == 1; }

private:
    template <class Ready, class Stop>
    bool sleep(std::int64_t mark, std::atomic<int>& sleepers, Ready& ready, Stop& stop,
               const RingClock::time_point* deadline) {
        WorkTally* const tally = WorkTally::of_this_thread();
        while (!ready()) {
            if (stop() || (deadline && RingClock::now() >= *deadline))
                return false;
            mark_.store(mark, std::memory_order_relaxed);
            tally_.store(tally, std::memory_order_relaxed);
            flag_.exchange(1);
            sleepers.fetch_add(1);
            const bool sleeps = !ready() && !stop();
            if (sleeps && tally)
                tally->add(-1);
            if (sleeps)
                nvr_futex_wait(flag_, 1, deadline);
            sleepers.fetch_sub(1, std::memory_order_relaxed);
            // Whoever lowered the flag counted this thread at work again: a waker, or else the thread itself.
            const bool woken = flag_.exchange(0, std::memory_order_acquire) == 0;
            if (tally && sleeps != woken)
                tally->add(sleeps ? 1 : -1);
            mark_.store(NO_MARK, std::memory_order_relaxed);
        }
        return true;
    }

    std::atomic<std::int64_t> mark_{NO_MARK};
    std::atomic<int> flag_{0};
    std::atomic<WorkTally*> tally_{nullptr}; ///< of the sleeper's work, while it sleeps
};

/// Which rings are set back to their start together, when a run sets up the stages that use them.
enum class RingGroup : std::uint8_t {
    OWN,         ///< rewound by its owner, at a time of its own
    WIDEBAND,    ///< with the wideband's buffers, before the wideband threads start
    TRANSMITTER, ///< rewound by its owner, and left out of the receive chain's positions: the microphone
                 ///< keeps it moving while the receiver plays a recording
};

/// Everything with sleepers in it, so that a stop or the end of the program can wake them all to look at
/// their stop condition. An object enrols for its life with the call that wakes its sleepers. A ring also
/// gives the calls that rewind it and list its positions, so that the program's rings can be rewound and
/// watched as a whole, with no list of them kept by hand.
class RingWaitPoint {
public:
    using WakeAll = void (*)(void* object);
    using Rewind = void (*)(void* object);
    using Positions = void (*)(const void* object, std::vector<std::int64_t>& into);

    RingWaitPoint(void* object, WakeAll wake_all) : RingWaitPoint(object, wake_all, nullptr, nullptr, {}) {}
    RingWaitPoint(void* object, WakeAll wake_all, Rewind rewind, Positions positions, RingGroup group)
        : object_(object), wake_all_(wake_all), rewind_(rewind), positions_(positions), group_(group) {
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

    /// Rewinds every ring of the group; only while no thread uses them.
    static void rewind_group(RingGroup group) {
        const std::lock_guard lock(registry().mutex);
        for (const RingWaitPoint* point : registry().points)
            if (point->rewind_ && point->group_ == group && group != RingGroup::OWN &&
                group != RingGroup::TRANSMITTER)
                point->rewind_(point->object_);
    }

    /// Every position of every ring of the receiver, the writer's and its readers', in an order that stays
    /// the same while no ring comes or goes: two lists are equal when nothing has moved in between.
    static std::vector<std::int64_t> all_positions() {
        std::vector<std::int64_t> positions;
        const std::lock_guard lock(registry().mutex);
        for (const RingWaitPoint* point : registry().points)
            if (point->positions_ && point->group_ != RingGroup::TRANSMITTER)
                point->positions_(point->object_, positions);
        return positions;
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
    Rewind rewind_;
    Positions positions_;
    RingGroup group_;
};

} // namespace nivora
