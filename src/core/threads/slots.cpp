#include "core/threads/slots.h"

#include "core/base/ring_waits.h"
#include "core/memory/shortage.h"
#include "core/params/run_state.h"
#include "core/platform/clock.h"
#include "core/platform/resources.h"
#include "core/threads/events.h"
#include "core/threads/slot_table.h"

#include <chrono>
#include <condition_variable>
#include <mutex>
#include <new>
#include <optional>
#include <system_error>
#include <thread>

namespace nivora {

namespace {

constexpr int ERR_THREAD_START = 9871201;
constexpr int ERR_THREAD_OUT_OF_MEMORY = 1204;
constexpr int ERR_STOP_OF_FREE_SLOT = 765934;
constexpr int ERR_PAUSE_PENDING = 1224;

/// What the command and status words cannot do alone: make a pause airtight, and join.
struct Slot {
    std::mutex mutex; // guards the fields down to `clock`
    std::condition_variable changed;
    std::thread::id holder; // of the ThreadPause, if there is one
    int hold_depth = 0;
    bool at_work = false; // the thread is somewhere between two visits to keep_running
    ThreadClock clock;

    std::mutex handle_mutex;
    std::thread thread_handle;

    /// Waits for the next change of what the slot's waits look at: the pause fields and the status words are
    /// changed under the mutex, a command word by a controller that holds it or, on a kill, by one that
    /// calls wake_all_waiters() after it.
    void await_change(std::unique_lock<std::mutex>& lock) { changed.wait(lock); }

    /// A pause reaches the thread through its wake-up event, and a wait inside the thread's own work may take
    /// that wake-up for its own and sleep again without coming to keep_running(). So a controller that waits
    /// for the thread to pause says it again now and then: the timer is how the request gets through, not a
    /// stand-in for a change that was missed.
    void doze_and_ask_again(std::unique_lock<std::mutex>& lock) {
        changed.wait_for(lock, std::chrono::milliseconds(3));
    }

    ~Slot() {
        if (thread_handle.joinable())
            thread_handle.detach();
    }
};

std::array<Slot, THREAD_COUNT> slots;
thread_local std::optional<ThreadSlot> own_slot;

/// A kill sets its flag and then wakes every waiter, the slots' among them.
void notify_every_slot(void*) {
    for (Slot& slot : slots) {
        const std::lock_guard lock(slot.mutex);
        slot.changed.notify_all();
    }
}
const RingWaitPoint slots_wait_point(nullptr, notify_every_slot);

void wake(ThreadSlot n) {
    nvr_set_event(slot_traits(n).wake_event);
}

void leave_work(ThreadSlot n, int status) {
    const std::lock_guard lock(slots[n].mutex);
    slots[n].at_work = false;
    thread_status_flag[n] = status;
    slots[n].changed.notify_all();
}

void begin_work(ThreadSlot n) {
    Slot& slot = slots[n];
    std::unique_lock lock(slot.mutex);
    slot.clock = ThreadClock::of_this_thread();
    while (slot.hold_depth > 0 && !stop_requested(n))
        slot.await_change(lock);
    slot.at_work = true;
}

/// A thread of a run that could not start or go on ends the run, and the menu says what ran out. The Sys
/// thread serves the menu itself, and the transmitter's set-up screens are no run: there the program ends.
void end_run_or_program_for(ThreadSlot n, int code) {
    if (n == THREAD_SYS || tx_setup_mode)
        nvrerr(code);
    else
        end_run_for(code);
}

void run_slot(ThreadSlot n) {
    own_slot = n;
    set_thread_name(thread_name(n));
    set_thread_priority(slot_traits(n).priority);
    flush_denormals();
    begin_work(n);
    try {
        thread_entry[n]();
    } catch (const std::bad_alloc&) {
        // Near a limit of the address space any allocation may fail, a small one too.
        note_shortage(0);
        end_run_or_program_for(n, ERR_THREAD_OUT_OF_MEMORY);
    }
    leave_work(n, THREAD_STATUS_RETURNED);
    nvr_set_event(EV_RUN_WATCH);
}

} // namespace

void nvr_start_thread(ThreadSlot n) {
    nvr_join_thread(n);
    const std::lock_guard lock(slots[n].handle_mutex);
    thread_status_flag[n] = THREAD_STATUS_STARTING;
    thread_command_flag[n] = THREAD_CMD_RUN;
    try {
        slots[n].thread_handle = std::thread(run_slot, n);
    } catch (const std::system_error&) {
        // For want of memory, address space or processes.
        thread_status_flag[n] = THREAD_STATUS_RETURNED;
        note_shortage(thread_stack_bytes());
        end_run_or_program_for(n, ERR_THREAD_START);
    }
}

void nvr_join_thread(ThreadSlot n) {
    const std::lock_guard lock(slots[n].handle_mutex);
    if (slots[n].thread_handle.joinable())
        slots[n].thread_handle.join();
    thread_command_flag[n] = THREAD_CMD_NONE;
    thread_status_flag[n] = THREAD_STATUS_NONE;
}

void stop_thread(ThreadSlot n) {
    if (!thread_started(n)) {
        nvrerr(ERR_STOP_OF_FREE_SLOT);
        return;
    }
    // Said again at every change: another controller's last word may have crossed this one. Every wait of the
    // thread ends once it is told to stop and woken, so the thread comes back without being asked again.
    Slot& slot = slots[n];
    for (std::unique_lock lock(slot.mutex); thread_started(n) && !thread_returned(n);) {
        if (const int command = thread_command_flag[n]; command != THREAD_CMD_NONE)
            thread_command_flag[n].replace(command, THREAD_CMD_STOP);
        slot.changed.notify_all();
        lock.unlock(); // waking every waiter takes every slot's mutex
        wake(n);
        wake_all_waiters();
        lock.lock();
        if (thread_started(n) && !thread_returned(n))
            slot.await_change(lock);
    }
    nvr_join_thread(n);
}

void stop_all_threads() {
    for (ThreadSlot n = THREAD_RXAD; n < THREAD_COUNT; n = n + 1)
        if (n != THREAD_SYS && thread_started(n))
            stop_thread(n);
}

bool thread_alive(ThreadSlot n) {
    const int status = thread_status_flag[n];
    return status != THREAD_STATUS_NONE && status != THREAD_STATUS_STARTING &&
           status != THREAD_STATUS_RETURNED;
}

namespace {

/// Tells the thread of a pause through its wake-up event; the first time also to whatever sleeps on a ring,
/// since the thread may be asleep on one with a wait that ends on a pause request. The request is set before,
/// so one look suffices there, and waking every ring's sleepers at each ask would cost every other thread.
void ask_to_pause(ThreadSlot n, std::unique_lock<std::mutex>& lock, bool first) {
    wake(n);
    if (!first)
        return;
    lock.unlock(); // waking every waiter takes every slot's mutex
    wake_all_waiters();
    lock.lock();
}

} // namespace

void pause_thread(ThreadSlot n) {
    // Another controller's pause is resumed or the thread ends; one that is never resumed is a fault, which
    // the time limit reports.
    constexpr auto LONGEST_PAUSE = std::chrono::milliseconds(500);
    const auto gone = [n] { return stop_requested(n) || thread_returned(n); };
    std::unique_lock lock(slots[n].mutex);
    if (!slots[n].changed.wait_for(lock, LONGEST_PAUSE,
                                   [&] { return gone() || thread_command_flag[n] != THREAD_CMD_PAUSE; })) {
        lock.unlock(); // the error wakes every waiter, which takes every slot's mutex
        return nvrerr(ERR_PAUSE_PENDING);
    }
    if (const int command = thread_command_flag[n]; command > THREAD_CMD_NONE && !gone())
        thread_command_flag[n].replace(command, THREAD_CMD_PAUSE);
    for (bool first = true; !gone() && thread_status_flag[n] != THREAD_STATUS_PAUSED;
         slots[n].doze_and_ask_again(lock), first = false)
        ask_to_pause(n, lock, first);
}

void resume_thread(ThreadSlot n) {
    const std::lock_guard lock(slots[n].mutex);
    thread_command_flag[n].replace(THREAD_CMD_PAUSE, THREAD_CMD_RUN);
    slots[n].changed.notify_all();
}

double nvr_thread_time(ThreadSlot n) {
    const std::lock_guard lock(slots[n].mutex);
    return slots[n].clock.seconds();
}

ThreadPause::ThreadPause(ThreadSlot n) : slot_(n) {
    if (own_slot == n)
        return;
    Slot& slot = slots[n];
    const auto self = std::this_thread::get_id();
    std::unique_lock lock(slot.mutex);
    while (slot.hold_depth > 0 && slot.holder != self)
        slot.await_change(lock);
    slot.holder = self;
    ++slot.hold_depth;
    for (bool first = true; slot.at_work; slot.doze_and_ask_again(lock), first = false)
        ask_to_pause(n, lock, first);
    holds_ = true;
}

ThreadPause::~ThreadPause() {
    if (!holds_)
        return;
    const std::lock_guard lock(slots[slot_].mutex);
    if (--slots[slot_].hold_depth > 0)
        return;
    slots[slot_].changed.notify_all();
    if (slot_ == THREAD_SCRE) // to show what has been drawn meanwhile
        wake(slot_);
}

bool this_thread_must_stop() {
    return own_slot ? stop_requested(*own_slot) : kill_all_flag.load();
}

bool pause_requested(ThreadSlot n) {
    const std::lock_guard lock(slots[n].mutex);
    return slots[n].hold_depth > 0 || thread_command_flag[n] == THREAD_CMD_PAUSE;
}

bool keep_running(ThreadSlot n) {
    Slot& slot = slots[n];
    std::unique_lock lock(slot.mutex);
    while (!stop_requested(n) && (slot.hold_depth > 0 || thread_command_flag[n] == THREAD_CMD_PAUSE)) {
        if (thread_status_flag[n].exchange(THREAD_STATUS_PAUSED) != THREAD_STATUS_PAUSED)
            slot.changed.notify_all();
        slot.at_work = false;
        slot.await_change(lock);
    }
    slot.at_work = true;
    thread_status_flag[n] = THREAD_STATUS_RUNNING;
    return !stop_requested(n);
}

bool await_wake(ThreadSlot n, EventNumber event) {
    leave_work(n, THREAD_STATUS_WAITING);
    nvr_await_event(event);
    return keep_running(n);
}

void report_waiting(ThreadSlot n) {
    leave_work(n, THREAD_STATUS_WAITING);
}

bool await_wake(ThreadSlot n) {
    return await_wake(n, slot_traits(n).wake_event);
}

} // namespace nivora
