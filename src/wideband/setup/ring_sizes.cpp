#include "core/base/saturate.h"
#include "core/params/genparm.h"
#include "core/params/run_state.h"
#include "core/params/ui.h"
#include "core/platform/processor.h"
#include "core/screen/frame_buffer.h"
#include "streams/recording/playback_state.h"
#include "streams/sound/snd.h"
#include "streams/timf1.h"
#include "wideband/first_fft/power_sums.h"
#include "wideband/rings/afc_source.h"
#include "wideband/rings/fft1.h"
#include "wideband/rings/fft2.h"
#include "wideband/rings/timf2.h"
#include "wideband/rings/timf3.h"
#include "wideband/setup/sizing_steps.h"
#include "wideband/threads/wideband_threads.h"

#include <algorithm>

namespace nivora {
namespace {

constexpr int MIN_FFT1_BLOCKS = 8;
constexpr int MIN_FFT2_BLOCKS = 4;

// A ring that would be larger is shortened to these.
constexpr int MAX_FFT1_BYTES = 1 << 30;
constexpr int MAX_FFT2_FLOATS = 1 << 29;
constexpr int MAX_POWER_SUM_FLOATS = 1 << 27;
constexpr int MAX_TIMF3_FLOATS = (1 << 28) - 32;

void size_timf2_ring() {
    // The second stage of the transmitter test keeps its whole trace here.
    const int seconds = mode_result == RESULT_RESTART ? genparm[GP_FIRST_FFT_STORAGE_TIME] : 2;
    double points = std::max(double{timf2_sampling_speed} * seconds, 8.0 * fft2_size);
    while (points < twice_rf_channels * screen_width)
        points *= 2;

    const int point_values = 2 * twice_rf_channels;
    timf2_points = std::min(ring_size_for(points), max_timf2_points());
    timf2_point_mask = timf2_points - 1;
    timf2.shape(timf2_points * point_values);
    timf2_send_limit = timf2.mask() - fft2_size;
    timf2_block_values = fft1_new_points * point_values;
    fft2_timf2_step = fft2_new_points * point_values;

    timf2_blockpower_size =
        ring_size_for(2.0 * genparm[GP_BASEBAND_STORAGE_TIME] * timf2_sampling_speed / fft1_new_points);
    timf2_power_mask = timf2_blockpower_size - 1;
}

void size_fft2_ring() {
    fft2_block_floats = twice_rf_channels * fft2_size;
    fft2.shape(std::clamp(ring_size_for(genparm[GP_SECOND_FFT_STORAGE_TIME] / double{fft2_interval}),
                          MIN_FFT2_BLOCKS, MAX_FFT2_FLOATS / fft2_block_floats));
    fft2_ring_floats = fft2.size() * fft2_block_floats;
    fft2_ring_mask = fft2_ring_floats - 1;
}

void size_strong_mask_segments() {
    constexpr float SEGMENT_HZ = 500;
    constexpr int MIN_BINS = 16;
    constexpr int MIN_SEGMENTS = 16;
    const int bins = std::max(saturate(SEGMENT_HZ / fft1_hz_per_bin), MIN_BINS);
    strong_mask_seg_bins = round_up_to_power_of_2(std::min(bins, fft1_size / MIN_SEGMENTS));
    strong_mask_segs = fft1_size / strong_mask_seg_bins;
}

void lay_out_timf3_display() {
    timf3_display_points = saturate(0.5 * timf3_sampling_speed) * twice_rf_channels;
    timf3_display_lead = (mix1.new_points + screen_width / 2) * twice_rf_channels + timf3_display_points;
    const int spacing = screen_height / (2 * twice_rf_channels + 2);
    for (int trace = 0; trace < std::ssize(timf3_display_y); ++trace)
        timf3_display_y[trace] = screen_height - (trace + 1) * spacing;
}

/// Bins enough to take a few input blocks that arrive at once.
int fft1_points_for_input_bursts() {
    constexpr int LARGE_BLOCK_BYTES = 500'000;
    const int block_bytes = snd[RXAD].block_bytes;
    const int blocks =
        block_bytes > LARGE_BLOCK_BYTES ? std::max(8 / (block_bytes / LARGE_BLOCK_BYTES), 1) : 8;
    return ring_size_for(double(blocks) * block_bytes);
}

/// Whether a reader of the ring looks further back than the first mixer's start on live input: the AFC and
/// the spur removal on the first FFT's spectra, the modes that analyse the stored transforms, and the start
/// of a fast playback, which goes back to the first transform of the run for as long as the ring holds it.
bool fft1_readers_look_back() {
    return fft1_afc_mode || rx_mode > RX_MODE_QRSS || input_is_file();
}

/// How far back the first mixer's start on live input may reach, in transforms: the source transform, the
/// delay that the output wants in hand (a third FFT lasts at most half the baseband storage time, and its
/// overlap less than that, and the output's margin), a margin, and the blocks kept clear of the writer.
int fft1_rewind_blocks() {
    constexpr double MARGIN = 0.1; // s
    constexpr int CLEARANCE = 4;
    const double seconds = double(fft1_size) / ui.rx_ad_speed + genparm[GP_BASEBAND_STORAGE_TIME] +
                           0.001 * genparm[GP_OUTPUT_DELAY_MARGIN] + MARGIN;
    return saturate(seconds / fft1_interval) + CLEARANCE;
}

int power_sum_entries() {
    const int transforms = saturate((genparm[GP_FIRST_FFT_STORAGE_TIME] + 1.0) / fft1_interval);
    if (rx_mode == RX_MODE_RADAR) // keeps every transform, for ten times as long
        return std::max(ring_size_for(std::min(10.0 * transforms, 1e8 / fft1_size)), MIN_FFT1_BLOCKS);
    const int entries = round_up_to_power_of_2(transforms / 5 + 1);
    return entries < 64 ? fft1_blocks : entries;
}

} // namespace

void size_timf2_and_fft2_rings() {
    if (!second_fft_enabled()) {
        strong_mask_seg_bins = 0;
        return;
    }
    size_timf2_ring();
    size_fft2_ring();
    size_strong_mask_segments();
}

void size_timf3_ring() {
    constexpr double SPARE_SECONDS = 5;
    const int storage =
        genparm[second_fft_enabled() ? GP_SECOND_FFT_STORAGE_TIME : GP_FIRST_FFT_STORAGE_TIME];
    const int channels = std::max(genparm[GP_FIRST_MIXER_NO_OF_CHANNELS], 1);
    const double seconds = afc_fft_size / double{timf2_sampling_speed} + storage + SPARE_SECONDS;

    int points = ring_size_for(std::max(seconds * timf3_sampling_speed, 2.0 * screen_width));
    while (points > MAX_TIMF3_FLOATS / (channels * twice_rf_channels))
        points /= 2;
    timf3_size = points * twice_rf_channels;
    timf3_block_floats = mix1.new_points * twice_rf_channels;
    lay_out_timf3_display();
}

void size_fft1_ring() {
    const int stored =
        second_fft_enabled() ? 0 : ring_size_for(genparm[GP_FIRST_FFT_STORAGE_TIME] / double{fft1_interval});
    const int for_workers = round_up_to_power_of_2(2 * fft1_b_threads * fft1_transforms_per_call);
    const int for_bursts = fft1_points_for_input_bursts() / fft1_size;
    const int wanted = std::max({MIN_FFT1_BLOCKS, stored, for_workers, for_bursts});
    fft1_blocks = std::min(wanted, MAX_FFT1_BYTES / fft1_blockbytes);
    // The memory is had for the storage time all the same, so that the memory line and what a run asks of
    // the machine do not depend on the readers it has.
    const int for_rewind = round_up_to_power_of_2(fft1_rewind_blocks());
    fft1_cycled_blocks =
        fft1_readers_look_back()
            ? fft1_blocks
            : std::min(std::max({MIN_FFT1_BLOCKS, for_rewind, for_workers, for_bursts}), fft1_blocks);
    fft1.shape(fft1_cycled_blocks);
    fft1_bytes = fft1_blocks * fft1_blockbytes;
}

void size_power_sum_ring() {
    const int entries = std::min(power_sum_entries(), MAX_POWER_SUM_FLOATS / fft1_size);
    max_fft1_sumsq = entries - 1;
    fft1_sumsq_size = entries * fft1_size;
    fft1_sumsq_mask = fft1_sumsq_size - 1;
    correlation_on = genparm[GP_ENABLE_CORRELATION_SPECTRUM] != 0 && ui.rx_rf_channels == 2;
}

void size_timf1_ring() {
    constexpr double MAX_BYTES_FOR_TIME = 32e6;
    const int frame_bytes = snd[RXAD].framesize;
    const int block_bytes = snd[RXAD].block_bytes;
    timf1_blockbytes = fft1_transforms_per_call * fft1_new_points * frame_bytes * (iq_input() ? 1 : 2);
    timf1_wake_bytes = std::max<int>(block_bytes, timf1_blockbytes);

    const double for_transforms = 4.0 * fft1_blockbytes * std::max(fft1_b_threads, 1);
    const double for_blocks = 4.0 * block_bytes + 2.0 * fft1_size * frame_bytes;
    const double seconds = os_flag == 16 ? 2 : 1;
    const double for_time = std::min(seconds * frame_bytes * ui.rx_ad_speed, MAX_BYTES_FOR_TIME);
    timf1_shape(ring_size_for(rx_mode == RX_MODE_TUNE
                                  ? 2.0 * fft1_bytes
                                  : std::max(frame_bytes + std::max(for_transforms, for_blocks), for_time)));
}

} // namespace nivora
