#include "core/threads/events.h"

#include "core/base/ring_waits.h"
#include "core/threads/slots.h"

#include <chrono>
#include <condition_variable>
#include <mutex>
#include <utility>

namespace nivora {

namespace {

/// The counted work, and its one waiter.
class WorkCount final : public WorkTally {
public:
    void add(int change) override {
        if (change == 0)
            return;
        const std::int64_t now = count_.fetch_add(change) + change;
        if (now == 0 && sleepers_.load() != 0)
            sleeper_.wake();
    }

    bool await_none(bool (*stop)(), RingClock::time_point deadline) {
        const std::lock_guard one_at_a_time(mutex_);
        return sleeper_.sleep_until(
            0, sleepers_, [this] { return count_.load() == 0; }, stop, deadline);
    }

private:
    std::atomic<std::int64_t> count_{0};
    std::atomic<int> sleepers_{0};
    RingSleeper sleeper_;
    RingWaitPoint wait_point_{this, [](void* work) { static_cast<WorkCount*>(work)->sleeper_.wake(); }};
    std::mutex mutex_;
};

WorkCount counted_work;

struct Event {
    /// A sleep on a ring, as a wait on the event: asleep, its waiter is not at work.
    class EventTally final : public WorkTally {
    public:
        explicit EventTally(Event* event) : event_(event) {}
        void add(int change) override;

    private:
        Event* event_;
    };

    std::mutex mutex;
    EventTally tally{this};
    std::condition_variable changed;
    bool signalled = false;
    // The counted work; under the mutex.
    bool counted = false; ///< its waiter's work is counted
    bool waited = false;  ///< a thread has waited on it since it was created
    bool at_work = false; ///< its waiter has come back from a wait and not yet waited again
    int ring_sleeps = 0;  ///< its waiter's sleeps on a ring that count as waits, less the wakes from them

    bool wait_is_over() const { return signalled || this_thread_must_stop(); }

    int work() const { return counted && waited ? int{signalled} + int{at_work && ring_sleeps <= 0} : 0; }

    /// Makes a change under the mutex and counts what it does to the work.
    template <class Change>
    void change(Change change) {
        const int before = work();
        change();
        counted_work.add(work() - before);
    }
};

std::array<Event, EVENT_COUNT> event_handle;

void Event::EventTally::add(int change) {
    Event& event = *event_;
    const std::lock_guard lock(event.mutex);
    event.change([&] { event.ring_sleeps -= change; });
}

/// Before the waiter blocks: it is no longer at work.
void begin_wait(Event& event) {
    event.change([&] {
        event.waited = true;
        event.at_work = false;
    });
}

/// The waiter is back and takes the signal. It is at work, unless it is on its way out: then it waits no
/// more, and a signal that comes later is nobody's work.
bool end_wait(Event& event) {
    bool signalled = false;
    event.change([&] {
        signalled = std::exchange(event.signalled, false);
        event.at_work = !this_thread_must_stop();
        event.waited = event.at_work;
    });
    return signalled;
}

} // namespace

void nvr_create_event(EventNumber number) {
    Event& event = event_handle[number];
    const std::lock_guard lock(event.mutex);
    event.change([&] {
        event.signalled = false;
        event.waited = false;
        event.at_work = false;
    });
}

void create_receive_events() {
    for (EventNumber event = EV_WDSP_WAKE; event <= EV_SEND_WAKE; event = event + 1)
        nvr_create_event(event);
}

void nvr_set_event(EventNumber number) {
    if (number == EV_NONE)
        return;
    Event& event = event_handle[number];
    {
        const std::lock_guard lock(event.mutex);
        // Whoever waited when the event was first set has been woken already, and whoever came since has
        // found it set: a second call costs a system call for a waiter that has not yet been given a
        // processor.
        if (event.signalled)
            return;
        event.change([&] { event.signalled = true; });
    }
    event.changed.notify_all();
}

void nvr_await_event(EventNumber number) {
    Event& event = event_handle[number];
    std::unique_lock lock(event.mutex);
    begin_wait(event);
    event.changed.wait(lock, [&] { return event.wait_is_over(); });
    end_wait(event);
}

bool nvr_await_event(EventNumber number, double seconds) {
    Event& event = event_handle[number];
    std::unique_lock lock(event.mutex);
    begin_wait(event);
    event.changed.wait_for(lock, std::chrono::duration<double>(seconds),
                           [&] { return event.wait_is_over(); });
    return end_wait(event);
}

void count_work_of(std::span<const EventNumber> events) {
    for (const EventNumber number : events) {
        Event& event = event_handle[number];
        const std::lock_guard lock(event.mutex);
        event.change([&] { event.counted = true; });
    }
}

RingSleepsAsWaits::RingSleepsAsWaits(EventNumber event) {
    WorkTally::of_this_thread() = &event_handle[event].tally;
}

RingSleepsAsWaits::~RingSleepsAsWaits() {
    WorkTally::of_this_thread() = nullptr;
}

CountedRingSleeps::CountedRingSleeps() {
    counted_work.add(1);
    WorkTally::of_this_thread() = &counted_work;
}

CountedRingSleeps::~CountedRingSleeps() {
    WorkTally::of_this_thread() = nullptr;
    counted_work.add(-1);
}

bool await_no_counted_work(bool (*stop)(), RingClock::time_point deadline) {
    return counted_work.await_none(stop, deadline);
}

bool await_no_counted_work_while_moving(bool (*stop)(), RingClock::duration patience) {
    for (auto before = RingWaitPoint::all_positions();;) {
        if (await_no_counted_work(stop, RingClock::now() + patience))
            return true;
        if (stop())
            return false;
        auto now = RingWaitPoint::all_positions();
        if (now == before)
            return false;
        before = std::move(now);
    }
}

void wake_all_waiters() {
    for (Event& event : event_handle) {
        const std::lock_guard lock(event.mutex);
        event.changed.notify_all();
    }
    RingWaitPoint::wake_everyone();
}

} // namespace nivora
