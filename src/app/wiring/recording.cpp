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

#include <array>

namespace nivora {
namespace {

constexpr int ERR_WIDEBAND_NEVER_IDLE = 88777;
constexpr int ERR_SECOND_FFT_NEVER_IDLE = 88778;
constexpr int ERR_NARROWBAND_NEVER_IDLE = 88779;

void await_idle_processing() {
    constexpr int POLL_US = 5000;
    int polls_left = 800;
    const auto await_idle = [&](ThreadSlot slot, int error) {
        while (thread_status_flag[slot] == THREAD_STATUS_RUNNING && !stop_requested(THREAD_RXFI)) {
            nvr_sleep(POLL_US);
            if (--polls_left < 0)
                nvrerr(error);
        }
    };
    await_idle(THREAD_WDSP, ERR_WIDEBAND_NEVER_IDLE);
    await_idle(THREAD_SCRE, ERR_WIDEBAND_NEVER_IDLE);
    await_idle(THREAD_FFT2, ERR_SECOND_FFT_NEVER_IDLE);
    if (baseband_state <= BASEBAND_RUNNING)
        await_idle(THREAD_NDSP, ERR_NARROWBAND_NEVER_IDLE);
}

/// Where each stage of the chain stands: they all stand still once it has nothing left that it can do.
auto chain_positions() {
    return std::array{int{timf1_read_pos},
                      int{fft1_write_block},
                      int{fft1_post_block},
                      int{fft1_read_block},
                      int(timf2.begun()),
                      int(timf2.written()),
                      int(timf2.position(TIMF2_FFT2)),
                      int(fft2.written()),
                      int(timf3.written()),
                      int{fft3_write},
                      int(baseband.written()),
                      int(daout.written()),
                      int(daout.position(DAOUT_DEVICE))};
}

bool chain_at_rest() {
    constexpr std::array SLOTS{THREAD_WDSP, THREAD_F1C1, THREAD_TF2,  THREAD_FFT2, THREAD_NDSP, THREAD_F1B1,
                               THREAD_F1B2, THREAD_F1B3, THREAD_F1B4, THREAD_F1B5, THREAD_F1B6};
    for (const ThreadSlot slot : SLOTS)
        if (thread_status_flag[slot] == THREAD_STATUS_RUNNING)
            return false;
    return baseband_state != BASEBAND_RUNNING || playable_baseband() <= da_baseb_block;
}

/// Every stage is woken in turn; when none of them has moved on for a few turns, each has looked for work
/// and found none. A chain that keeps moving (an output that plays on by itself) is not waited for long.
void await_processed_input() {
    constexpr int POLL_US = 1000;
    constexpr int STILL_TURNS = 3;
    constexpr double LONGEST_WAIT = 10; // s, far more than the rings hold at any rate
    const double give_up = nvr_current_time() + LONGEST_WAIT;
    constexpr std::array WAKES{EV_WDSP_WAKE, EV_F1C1_WAKE, EV_TF2_WAKE,
                               EV_FFT2_WAKE, EV_NDSP_WAKE, EV_RXDA_WAKE};
    auto last = chain_positions();
    for (int still = 0; still < STILL_TURNS && fast_mode_flag && !stop_requested(THREAD_RXFI) &&
                        nvr_current_time() < give_up;) {
        for (const EventNumber event : WAKES)
            nvr_set_event(event);
        nvr_sleep(POLL_US);
        const auto now = chain_positions();
        still = now == last && chain_at_rest() ? still + 1 : 0;
        last = now;
    }
}

} // namespace

void wire_recording() {
    thread_entry[THREAD_RXFI].connect(file_input_thread);
    thread_entry[THREAD_WRAW].connect(raw_record_thread);
    playback_hooks.await_idle_processing.connect(await_idle_processing);
    playback_hooks.await_processed_input.connect(await_processed_input);
    playback_hooks.processing_delay.connect([] { return double{buffer_delay_times().total()}; });
    playback_hooks.least_processing_delay.connect(
        [] { return baseband_state == BASEBAND_IDLE ? 0.0 : double{chain_min_delay}; });
}

} // namespace nivora
