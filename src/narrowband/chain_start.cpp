#include "narrowband/chain_start.h"

#include "core/base/saturate.h"
#include "core/params/cg.h"
#include "core/params/genparm.h"
#include "core/params/network_flags.h"
#include "core/params/run_state.h"
#include "core/platform/clock.h"
#include "core/screen/redraw.h"
#include "core/threads/slots.h"
#include "narrowband/afc/afc.h"
#include "narrowband/baseband/measurements.h"
#include "narrowband/baseband/rings.h"
#include "narrowband/baseband/setup.h"
#include "narrowband/coherent_display.h"
#include "narrowband/delay_times.h"
#include "narrowband/fft3/fft3.h"
#include "narrowband/narrowband_thread.h"
#include "narrowband/output/output.h"
#include "streams/network_state.h"
#include "streams/recording/audio_recorder.h"
#include "streams/recording/playback_state.h"
#include "streams/timf1.h"
#include "wideband/blanker/noise_blanker.h"
#include "wideband/rings/afc_source.h"
#include "wideband/rings/fft1.h"
#include "wideband/rings/fft2.h"
#include "wideband/rings/timf2.h"
#include "wideband/rings/timf3.h"
#include "wideband/setup/rx_run.h"

#include <algorithm>

namespace nivora {
namespace {

constexpr int ERR_CHAIN_DID_NOT_START = 1058;
// Seconds.
constexpr double START_TIME_LIMIT = 3;
constexpr double REWIND_MARGIN = 0.1;
constexpr double SLOW_TRANSFORM_INTERVAL = 0.25;
constexpr double REFILLED_EXCESS = 0.01;

constexpr int TOLERATED_SAMPLES = 4;
/// Transforms kept between the rewound mixer and the writer coming round the ring.
constexpr int WRITER_CLEARANCE = 3;

void await_drained_input() {
    while (timf1_waiting_frames() > timf1_wake_bytes && !stop_requested(THREAD_NDSP))
        nvr_sleep(3000);
}

int afc_lag() {
    return afc_configured() ? afc_delay.load() : 0;
}

/// Seconds that the third FFT and the output need in hand.
double baseband_delay() {
    return fft3_size / timf3_sampling_speed + 0.001 * genparm[GP_OUTPUT_DELAY_MARGIN];
}

double least_delay() {
    const int source_points = second_fft_enabled() ? fft2_size : fft1_size * fft1_transforms_per_call;
    return baseband_delay() + source_points / timf2_sampling_speed + afc_lag() * afc_fft_interval;
}

int stored_transforms() {
    return second_fft_enabled() ? fft2_valid_blocks() : fft1_valid_blocks();
}

/// Transforms that a rewound mixer may reach back over, short of the writer coming round.
int kept_transforms() {
    return afc_fft_blocks - WRITER_CLEARANCE;
}

/// Fast playback needs no delay in hand. It starts on the first transform of the run while the ring still
/// holds it, so that the audio is the same every time, wherever the playback stands; else on the newest.
/// Once the playback has moved on, or the audio recording has taken some of it, it goes on where the mixer
/// stands: what was heard is not heard again.
int fast_first_mixer_start(ChainRestart restart) {
    if (restart == ChainRestart::GOING_ON || wav_recording_holds_audio())
        return afc_fft_read_block();
    return stored_transforms() < kept_transforms() ? 0 : afc_fft_write_block();
}

/// The transform at which the first mixer starts: far enough back for the delay that the output needs.
int first_mixer_start(ChainRestart restart) {
    if (chain_pace.starts_at_once)
        return fast_first_mixer_start(restart);
    const int newest = afc_fft_write_block();
    const double seconds = double(fft1_size) / ui.rx_ad_speed + baseband_delay() - timf1_delay_time() +
                           (fft3_size - fft3_new_points) / timf3_sampling_speed + REWIND_MARGIN;
    const int wanted = saturate(seconds / afc_fft_interval) +
                       (afc_fft_interval > SLOW_TRANSFORM_INTERVAL ? 1 : 0) + afc_lag();
    return (newest - std::max(std::min({wanted, stored_transforms(), kept_transforms()}), 0)) &
           afc_fft_block_mask;
}

void empty_timf3() {
    timf3.rewind();
    for (int row = 0; row < genparm[GP_FIRST_MIXER_NO_OF_CHANNELS]; ++row)
        std::ranges::fill(timf3_channel(row).first(timf3_block_floats), 0.0F);
}

void start_output() {
    if (cg.meter_graph_on != 0)
        request_redraw(redraw_smeter);
    request_redraw(redraw_bg_waterfall);
    ++timing_reset_count;
    if (net_receives())
        net_send_listen_freq();
    smeter_timf2_pos = -1;
    rx_run().timf2_intervals.timf2_power_pos = timf2.written();
    baseband_state = BASEBAND_RUNNING;
    start_rx_output();
}

} // namespace

void restart_narrowband_chain(ChainRestart restart) {
    await_drained_input();
    chain_min_delay = static_cast<float>(least_delay());
    place_first_mixer(first_mixer_start(restart));
    if (afc_configured())
        restart_afc(afc_fft_read_block());
    if (second_fft_enabled()) {
        request_redraw(redraw_hg_scale);
        narrowband_hooks.restart_hires_average();
    }
    const ScreenPause pause; // its oscilloscope reads timf3
    empty_timf3();
    reset_baseband_pointers();
}

void drop_narrowband_data() {
    afc_last_block = afc_fft_write_block();
    place_first_mixer(afc_last_block);
    timf3.reader(TIMF3_FFT3).move_to(timf3.written());
    timf3.reader(TIMF3_MIX2).move_to(timf3.written());
    fft3.reader(FFT3_MIX2).move_to(fft3.written());
    drop_unplayed_baseband();
}

void OutputStart::advance() {
    if (chain_pace.starts_at_once) { // no delay to build up
        // Nothing is heard in fast playback but what is recorded. Held while the playback is paused, the
        // audio begins when it goes on, so that a recording started meanwhile takes it from its first sample
        // however long the chain took to get there.
        if (!playback_pause_flag)
            start_output();
        return;
    }
    const double excess = buffer_delay_times().total() - chain_min_delay;
    if (baseband_state == BASEBAND_REFILLING && excess > REFILLED_EXCESS) {
        baseband_state = BASEBAND_TRIMMING;
        trim_deadline_ = nvr_current_time() + 2 * chain_min_delay + START_TIME_LIMIT;
    }
    if (baseband_state == BASEBAND_TRIMMING)
        trim(excess);
    // Starting just after an input block makes the delay the same every time.
    const bool input_came = net_receives(NET_RECEIVE_FFT1) || timf1.written() != input_position_;
    if (baseband_state == BASEBAND_AWAITS_INPUT && input_came)
        start_output();
}

void OutputStart::trim(double excess) {
    const int samples = saturate(excess * baseband_sampling_speed);
    if (samples <= TOLERATED_SAMPLES || skip_baseband(samples) == samples) {
        baseband_state = BASEBAND_AWAITS_INPUT;
        input_position_ = timf1.written();
    } else if (nvr_current_time() > trim_deadline_) {
        end_run_for(ERR_CHAIN_DID_NOT_START); // the computer is too busy for these settings
    }
}

} // namespace nivora
