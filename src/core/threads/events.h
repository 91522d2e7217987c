#pragma once

#include "core/base/ring_waits.h"

#include <span>

// Numbered wake-up events. They are permanent and reset themselves when they wake a waiter. Two signals
// may give one wake-up and a wait may end for no reason of the waiter's, so it tests its condition again.
namespace nivora {

enum EventNumber {
    EV_NONE = -1,
    EV_WDSP_WAKE = 0,
    EV_NDSP_WAKE,
    EV_RXDA_RESYNC,
    EV_TF2_WAKE,
    EV_FFT2_WAKE,
    EV_SCREEN_WAKE,
    EV_PERSEUS_WAKE,
    EV_F1C1_WAKE,
    EV_F1B_WAKE, ///< the first of six, one for each worker
    EV_SEND_WAKE = 16,
    EV_RXDB_WAKE,
    EV_PA_RX_INPUT,
    EV_WRAW_WAKE,
    EV_SYS_COMMAND,
    EV_KILL_ALL,
    EV_TXDA_TICK = 23,
    EV_KEYBOARD,
    EV_EXTIO_BLOCK,
    EV_SDR_CALLBACK = 27,
    EV_MIC_BLOCK = 29,
    rxin_data_ready, ///< from the Perseus or Excalibur callback to its input thread
    EV_RUN_WATCH,    ///< to the run's supervisor: a thread has returned or the run's result was written
    EVENT_COUNT
};

constexpr EventNumber operator+(EventNumber first, int offset) {
    return static_cast<EventNumber>(static_cast<int>(first) + offset);
}

/// Begins a new use of the event: a signal left over from the last one is forgotten.
void nvr_create_event(EventNumber event);

/// nvr_create_event for the events of a mode run, EV_WDSP_WAKE to EV_SEND_WAKE.
void create_receive_events();

void nvr_set_event(EventNumber event);

/// Waits for a signal. Does not block a thread that has been told to stop, nor any once the program is
/// killed.
void nvr_await_event(EventNumber event);

/// The same with a time limit; false when no signal came.
bool nvr_await_event(EventNumber event, double seconds);

/// Lets every waiter see whether it must stop, those asleep on a ring too.
void wake_all_waiters();

// The work of the threads that these events wake, each its own event's only waiter. A signal that no
// thread has taken yet counts as work, and so does a thread from the moment it comes back from a wait on
// its event (for whatever reason) until it waits there again. An event counts only once a thread has waited
// on it since it was created, so that a signal to a thread that this run does not have is not work.

/// The events whose waiters' work is counted.
void count_work_of(std::span<const EventNumber> events);

/// For its life, the calling thread's work is counted too: it is at work except while it sleeps on a ring,
/// and from the move that wakes it. For a thread of the chain that sleeps on its rings and on no event.
class CountedRingSleeps {
public:
    CountedRingSleeps();
    ~CountedRingSleeps();
    CountedRingSleeps(const CountedRingSleeps&) = delete;
    CountedRingSleeps& operator=(const CountedRingSleeps&) = delete;
};

/// For its life, a sleep of the calling thread on a ring counts as a wait on `event`, whose waiter the thread
/// is: it is not at work while it sleeps there, and the mover that wakes it counts it at work again. A signal
/// of the event meanwhile waits for the thread's next wait on the event.
class RingSleepsAsWaits {
public:
    explicit RingSleepsAsWaits(EventNumber event);
    ~RingSleepsAsWaits();
    RingSleepsAsWaits(const RingSleepsAsWaits&) = delete;
    RingSleepsAsWaits& operator=(const RingSleepsAsWaits&) = delete;
};

/// Sleeps until no work is counted: every counted thread waits on its event or sleeps on a ring, and none of
/// them has been signalled or woken. False when `stop()` held or `deadline` passed first. One caller at a
/// time.
bool await_no_counted_work(bool (*stop)(), RingClock::time_point deadline);

/// The same for as long as the counted threads move any ring: a busy computer makes them slow, not stuck.
/// False when `stop()` held, or when no ring's position moved over a whole `patience` while there was work.
bool await_no_counted_work_while_moving(bool (*stop)(), RingClock::duration patience);

} // namespace nivora
