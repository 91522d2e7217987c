#include "app/wiring/wiring.h"
#include "core/params/genparm.h"
#include "core/params/run_state.h"
#include "core/platform/clock.h"
#include "core/threads/slots.h"
#include "narrowband/baseband/rings.h"
#include "narrowband/delay_times.h"
#include "narrowband/fft3/fft3.h"
#include "narrowband/narrowband_thread.h"
#include "narrowband/output/output.h"
#include "streams/daout.h"
#include "streams/recording/playback.h"
#include "streams/recording/raw_recorder.h"
#include "streams/timf1.h"
#include "wideband/blanker/noise_blanker.h"
#include "wideband/rings/fft1.h"
#include "wideband/rings/fft2.h"
#include "wideband/rings/timf2.h"
#include "wideband/rings/timf3.h"
#include "wideband/threads/stages.h"

#include <array>
#include <chrono>
#include <cstdint>
#include <vector>

namespace nivora {
namespace {

constexpr int ERR_CHAIN_NEVER_IDLE = 88777;

/// The events that wake the stages of the chain, whose work the file input waits for. A stage that sleeps on
/// its rings instead counts its work itself (CountedRingSleeps).
constexpr std::array CHAIN_WAKES{EV_NDSP_WAKE};
/// And those of the first FFT's workers, which the wideband thread wakes when it has work for them.
constexpr std::array WORKER_WAKES{EV_F1B_WAKE,     EV_F1B_WAKE + 1, EV_F1B_WAKE + 2,
                                  EV_F1B_WAKE + 3, EV_F1B_WAKE + 4, EV_F1B_WAKE + 5};

bool file_input_stops() {
    return stop_requested(THREAD_RXFI);
}

bool fast_playback_ends() {
    return !fast_mode_flag || stop_requested(THREAD_RXFI);
}

/// Returns once every stage of the chain waits for work and none has been woken for any. On a busy
/// computer that can take many seconds, and a chain that still moves its rings is only slow; one that has
/// moved none of them for so long while a stage is at work is stuck, and that is a fault.
void await_idle_processing() {
    constexpr auto PATIENCE = std::chrono::seconds(4);
    if (!await_no_counted_work_while_moving(file_input_stops, PATIENCE) && !file_input_stops())
        nvrerr(ERR_CHAIN_NEVER_IDLE);
}

/// Where every ring of the chain stands, its writer and its readers: they all stand still once it has
/// nothing left that it can do.
std::vector<std::int64_t> chain_positions() {
    return RingWaitPoint::all_positions();
}

/// Every stage is woken and left to do what it can, until a round in which none of them has moved: then
/// each has looked for work and found none, and every ring holds only what its reader cannot use without
/// more input. An output that plays on by itself would keep the rings moving; the deadline keeps such a
/// chain from holding the playback's end for long.
void await_processed_input() {
    constexpr auto LONGEST_WAIT = std::chrono::seconds(10); // far more than the rings hold at any rate
    const auto give_up = RingClock::now() + LONGEST_WAIT;
    for (auto before = chain_positions(); !fast_playback_ends();) {
        for (const EventNumber event : CHAIN_WAKES)
            nvr_set_event(event);
        wake_for_waiting_input(); // the wideband thread, which may sleep for a batch
        if (!await_no_counted_work(fast_playback_ends, give_up))
            return;
        auto now = chain_positions();
        if (now == before)
            return;
        before = std::move(now);
    }
}

} // namespace

void wire_recording() {
    count_work_of(CHAIN_WAKES);
    count_work_of(WORKER_WAKES);
    thread_entry[THREAD_RXFI].connect(file_input_thread);
    thread_entry[THREAD_WRAW].connect(raw_record_thread);
    playback_hooks.await_idle_processing.connect(await_idle_processing);
    playback_hooks.await_processed_input.connect(await_processed_input);
    playback_hooks.processing_delay.connect([] { return double{buffer_delay_times().total()}; });
    playback_hooks.least_processing_delay.connect(
        [] { return baseband_state == BASEBAND_IDLE ? 0.0 : double{chain_min_delay}; });
    playback_hooks.follow_speed.connect(follow_playback_speed);
}

} // namespace nivora
