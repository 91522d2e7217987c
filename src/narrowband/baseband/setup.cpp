/*
 * Sizes, allocates and restarts the rings that hold the second mixer's output. A rebuild goes
 * through init_baseband: it parks the output and the screen, derives the rates, tries ring sizes
 * until one fits in memory, gives the readers their roles and sets up the stages that use the
 * rings. It ends in reset_baseband_pointers, which also serves alone as a restart without new
 * memory. Freeing raises the reinit request, so the next fit_baseband builds anew.
 */
#include "narrowband/baseband/setup.h"

#include "core/base/saturate.h"
#include "core/memory/memory_block.h"
#include "core/params/bg.h"
#include "core/params/network_flags.h"
#include "core/params/run_state.h"
#include "core/threads/kill.h"
#include "core/threads/slots.h"
#include "dsp/windows.h"
#include "narrowband/baseband/demodulation.h"
#include "narrowband/baseband/filter.h"
#include "narrowband/baseband/levels.h"
#include "narrowband/baseband/measurements.h"
#include "narrowband/baseband/meter.h"
#include "narrowband/baseband/mix2.h"
#include "narrowband/baseband/rings.h"
#include "narrowband/coherent_display.h"
#include "narrowband/fft3/fft3.h"
#include "narrowband/morse/morse.h"
#include "streams/daout.h"
#include "streams/network_state.h"
#include "streams/sound/rx_output.h"
#include "wideband/rings/afc_source.h"
#include "wideband/rings/timf3.h"

#include <algorithm>

namespace nivora {
namespace {

/// Steps of the second mixer that the rings hold at the least.
constexpr int MIN_RING_STEPS = 8;

constexpr int MIN_DAOUT_BYTES = 8192;
constexpr int MIN_DAOUT_BLOCKS = 8;

// The fft3_size that the present rates were derived from; a different one forces a rebuild even if
// the mixer's size stays.
int built_for_fft3_size = 0;

// With fft3_size 4096 and a mixer of 512 points the decimation is 8, so 256 new mixer points take
// 2048 new points of the third FFT. `size` must not exceed fft3_size, or the decimation becomes 0.
void set_rates(int size) {
    const int window_power = genparm[GP_THIRD_FFT_WINDOW];
    const int decimation = fft3_size / size;
    mix2_size = size;
    init_second_mixer();
    fft3_new_points = mix2_new_points * decimation;
    baseband_sampling_speed = timf3_sampling_speed / decimation;
    baseband_block_time = fft3_new_points / timf3_sampling_speed;

    // Half the mixer's size over the filter's width in bins, skirts and window included: 1024
    // points, flat 20, curved 10 and window power 2 give 512 / 42, about 12.2.
    const FilterWidths widths = baseband_filter().widths;
    const int window_bins = window_power == WINDOW_POWER_GAUSSIAN ? 6 : window_power >= 4 ? 4 : 2;
    baseb_response_points = 0.5F * size / (widths.flat + 2 * widths.curved + window_bins);
}

int oscilloscope_lag() {
    return saturate(mix2_size + 50 * baseb_response_points);
}

// The largest need wins, rounded up because ring indices are masked. 2 s at 6000 Hz need 12000
// samples; with a mixer of 512 points and a lag of 1112 the others need 4096 and 4448, so the ring
// gets 16384.
int wanted_ring_size() {
    const double output_time = 3.0 * daout_bytes_needed() / genparm[GP_OUTPUT_SAMPLING_SPEED];
    const double time = std::max<double>(genparm[GP_BASEBAND_STORAGE_TIME], output_time);
    return round_up_to_power_of_2(std::max(
        {saturate(time * baseband_sampling_speed), 4 * oscilloscope_lag(), MIN_RING_STEPS * mix2_size}));
}

bool allocate(int size) {
    baseb_size = size;
    baseband.reserve(size, baseb_out_pairs, morse_decoding());
    reserve_measurements(baseband.memory());
    reserve_levels(baseband.memory());
    reserve_demodulation();
    memory_baseband = baseband.memory().memalloc();
    return baseband.memory().allocated();
}

void init_baseband(int size) {
    pause_rx_output();
    const ScreenPause pause;
    reset_cg_oscill();
    baseband_reinit_request = false;
    // Noted before memory is sought, so that after a failure fit_baseband does not try again until
    // a setting or size changes.
    built_for_fft3_size = fft3_size;
    set_rates(size);

    baseb_buffers_reduced = false;
    // With 512 points and 16384 samples wanted, this tries 16384, 8192 and 4096, then gives up,
    // since 4096 is the least of 8 steps.
    for (int samples = wanted_ring_size(); !allocate(samples); samples /= 2) {
        if (samples <= MIN_RING_STEPS * size) {
            mode_result = RESULT_OUT_OF_MEMORY;
            return;
        }
        baseb_buffers_reduced = true;
    }
    baseband.rewind();
    baseband.reader(BASEB_OUTPUT).set_role(ReaderRole::HOLDS);
    baseband.reader(BASEB_NETWORK).set_role(ReaderRole::PEEKS);
    baseband.reader(BASEB_OSCILLOSCOPE).set_role(ReaderRole::PEEKS);
    baseband.reader(BASEB_METER).set_role(ReaderRole::PEEKS);
    baseband.reader(BASEB_MORSE).set_role(morse_decoding() ? ReaderRole::PEEKS : ReaderRole::OFF);
    baseb_settled_index = 0;
    // The ring was asked to hold four lags, so the quarter takes effect only when memory forced a
    // smaller one.
    cg_oscill_delay = std::min(oscilloscope_lag(), baseb_size / 4);
    cg_oscill_inc = cg_oscill_delay / 2;

    init_measurements();
    init_agc_constants();
    init_demodulation();
    init_meter();
    init_cw_decoder();
    if (net_sends(NET_SEND_BASEB24))
        configure_baseb24_stream(baseband_sampling_speed);
    // Comes last, because the clearing depends on cg_oscill_delay and the reset reaches the stages
    // set up above.
    reset_baseband_pointers();
}

/// Clears what the oscilloscope can show, what the AGC looks back at, and the tail of the last transform.
void clear_around_write_index() {
    const int behind = std::max(cg_oscill_delay + cg_oscill_width, 4 * mix2_size);
    // Reaches one mixer size past the write index. If the ring is shorter than that, the whole of
    // it is cleared once.
    const int count = std::min<int>(behind + mix2_size, baseb_size);
    baseband.for_each_run(baseband.written() - behind, count,
                          [](int first, int, int length) { baseband.clear(first, length); });
}

void reset_coherent_display() {
    baseband.reader(BASEB_OSCILLOSCOPE).move_to(baseband.written());
    cg_marker_x = cg_xcenter;
    cg_marker_y = cg_ycenter;
    cg_peak_max = 0;
    // A negative count means that the average is switched off, and has to survive the reset.
    if (cg_long_avg_count > 0) {
        cg_long_avg_count = 0;
        cg_long_avg_sum = 0;
    }
}

} // namespace

void fit_baseband(int size) {
    if (baseband_reinit_request || size != mix2_size || fft3_size != built_for_fft3_size)
        init_baseband(size);
}

int daout_bytes_needed() {
    const double seconds = std::max<double>(6 * afc_fft_size / ui.rx_ad_speed, 0.5);
    const int block_bytes = rxda_block_frames() * rx_da_bytes * rx_da_channels;
    return round_up_to_power_of_2(std::max({saturate(seconds * genparm[GP_OUTPUT_SAMPLING_SPEED]),
                                            MIN_DAOUT_BYTES, MIN_DAOUT_BLOCKS * block_bytes}));
}

void drop_unplayed_baseband() {
    baseb_settled_index = baseband.written();
    baseband.reader(BASEB_OUTPUT).move_to(baseband.written());
}

bool baseband_ready() {
    return baseband.memory().allocated() && memory_fft3 != 0;
}

void BasebandRing::clear(int first, int count) const {
    const auto clear = [&](auto... rings) { (clear_samples(rings, first, count), ...); };
    clear(baseb_out, baseb_squelch_shut, baseb_raw, baseb_raw2, baseb_carrier, baseb_coherent, baseb_wideband,
          baseb_power, baseb_carrier_amp, baseb_peak_power, baseb_agc_input, baseb_agc_history,
          baseb_agc_level);
}

void reset_baseband_pointers() {
    if (!baseband_ready())
        return;
    pause_rx_output();
    // init_baseband and restart_narrowband_chain already hold a pause when they call this, so
    // pauses must nest.
    const ScreenPause pause;
    clear_around_write_index();
    drop_unplayed_baseband();
    baseband.reader(BASEB_METER).move_to(baseband.written());
    clear_measurements();
    reset_coherent_display();
    restart_polarization_tracking();
    if (morse_decoding()) {
        reset_cg_oscill();
        reset_cw_decoder();
    }
}

void check_baseband_memory() {
    baseband.memory().memcheck(298);
    check_fft3_memory();
}

void free_baseband() {
    if (!kill_all_flag)
        check_baseband_memory();
    baseband.memory().chk_free();
    free_demodulation();
    memory_baseband = 0;
    baseband_reinit_request = true;
    free_cw_decoder();
    free_fft3();
}

} // namespace nivora
