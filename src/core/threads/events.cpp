#include "core/threads/events.h"

#include "core/base/ring_waits.h"
#include "core/threads/slots.h"

#include <chrono>
#include <condition_variable>
#include <mutex>
#include <utility>

namespace nivora {

namespace {

struct Event {
    std::mutex mutex;
    std::condition_variable changed;
    bool signalled = false;

    bool wait_is_over() const { return signalled || this_thread_must_stop(); }
};

std::array<Event, EVENT_COUNT> event_handle;

} // namespace

void nvr_create_event(EventNumber number) {
    Event& event = event_handle[number];
    const std::lock_guard lock(event.mutex);
    event.signalled = false;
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
        if (std::exchange(event.signalled, true))
            return;
    }
    event.changed.notify_all();
}

void nvr_await_event(EventNumber number) {
    Event& event = event_handle[number];
    std::unique_lock lock(event.mutex);
    event.changed.wait(lock, [&] { return event.wait_is_over(); });
    event.signalled = false;
}

bool nvr_await_event(EventNumber number, double seconds) {
    Event& event = event_handle[number];
    std::unique_lock lock(event.mutex);
    event.changed.wait_for(lock, std::chrono::duration<double>(seconds),
                           [&] { return event.wait_is_over(); });
    return std::exchange(event.signalled, false);
}

void wake_all_waiters() {
    for (Event& event : event_handle) {
        const std::lock_guard lock(event.mutex);
        event.changed.notify_all();
    }
    RingWaitPoint::wake_everyone();
}

} // namespace nivora
