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

void lay_out_timf3_display(Timf3Sizes& timf3, int twice_rf_channels, const Mix1Sizes& mix1) {
    timf3.timf3_display_points = saturate(0.5 * timf3.timf3_sampling_speed) * twice_rf_channels;
    timf3.timf3_display_lead =
        (mix1.new_points + screen_width / 2) * twice_rf_channels + timf3.timf3_display_points;
    const int spacing = screen_height / (2 * twice_rf_channels + 2);
    for (int trace = 0; trace < std::ssize(timf3.timf3_display_y); ++trace)
        timf3.timf3_display_y[trace] = screen_height - (trace + 1) * spacing;
}

/// Bins enough to take a few input blocks that arrive at once.
int fft1_points_for_input_bursts(const InputBlockSizes& input) {
    constexpr int LARGE_BLOCK_BYTES = 500'000;
    const int block_bytes = input.block_bytes;
    const int blocks =
        block_bytes > LARGE_BLOCK_BYTES ? std::max(8 / (block_bytes / LARGE_BLOCK_BYTES), 1) : 8;
    return ring_size_for(double(blocks) * block_bytes);
}

/// Whether a reader of the ring looks further back than the first mixer's start on live input: the AFC and
/// the spur removal on the first FFT's spectra, the modes that analyse the stored transforms, and the start
/// of a fast playback, which goes back to the first transform of the run for as long as the ring holds it.
bool fft1_readers_look_back(const AfcSizes& afc) {
    return afc.fft1_afc_mode || rx_mode > RX_MODE_QRSS || input_is_file();
}

/// How far back the first mixer's start on live input may reach, in transforms: the source transform, the
/// delay that the output wants in hand (a third FFT lasts at most half the baseband storage time, and its
/// overlap less than that, and the output's margin), a margin, and the blocks kept clear of the writer.
int fft1_rewind_blocks(const Fft1Sizes& fft1) {
    constexpr double MARGIN = 0.1; // s
    constexpr int CLEARANCE = 4;
    const double seconds = double(fft1.fft1_size) / ui.rx_ad_speed + genparm[GP_BASEBAND_STORAGE_TIME] +
                           0.001 * genparm[GP_OUTPUT_DELAY_MARGIN] + MARGIN;
    return saturate(seconds / fft1.fft1_interval) + CLEARANCE;
}

int power_sum_entries(const Fft1Sizes& fft1, const Fft1RingSizes& ring) {
    const int transforms = saturate((genparm[GP_FIRST_FFT_STORAGE_TIME] + 1.0) / fft1.fft1_interval);
    if (rx_mode == RX_MODE_RADAR) // keeps every transform, for ten times as long
        return std::max(ring_size_for(std::min(10.0 * transforms, 1e8 / fft1.fft1_size)), MIN_FFT1_BLOCKS);
    const int entries = round_up_to_power_of_2(transforms / 5 + 1);
    return entries < 64 ? ring.fft1_blocks : entries;
}

} // namespace

Timf2Sizes size_timf2_ring(const SampleFormats& formats, const Fft1Sizes& fft1, const Fft2Sizes& fft2) {
    // The second stage of the transmitter test keeps its whole trace here.
    const int seconds = mode_result == RESULT_RESTART ? genparm[GP_FIRST_FFT_STORAGE_TIME] : 2;
    const int twice_rf_channels = formats.twice_rf_channels;
    double points = std::max(double{fft1.timf2_sampling_speed} * seconds, 8.0 * fft2.fft2_size);
    while (points < twice_rf_channels * screen_width)
        points *= 2;

    Timf2Sizes timf2;
    const int point_values = 2 * twice_rf_channels;
    timf2.timf2_points = std::min(ring_size_for(points), max_timf2_points());
    timf2.timf2_point_mask = timf2.timf2_points - 1;
    timf2.timf2_size = timf2.timf2_points * point_values;
    timf2.timf2_send_limit = timf2.timf2_size - 1 - fft2.fft2_size;
    timf2.timf2_block_values = fft1.fft1_new_points * point_values;

    timf2.timf2_blockpower_size = ring_size_for(2.0 * genparm[GP_BASEBAND_STORAGE_TIME] *
                                                fft1.timf2_sampling_speed / fft1.fft1_new_points);
    timf2.timf2_power_mask = timf2.timf2_blockpower_size - 1;
    return timf2;
}

Fft2RingSizes size_fft2_ring(const SampleFormats& formats, const Fft2Sizes& fft2) {
    Fft2RingSizes ring;
    ring.fft2_block_floats = formats.twice_rf_channels * fft2.fft2_size;
    ring.fft2_blocks =
        std::clamp(ring_size_for(genparm[GP_SECOND_FFT_STORAGE_TIME] / double{fft2.fft2_interval}),
                   MIN_FFT2_BLOCKS, MAX_FFT2_FLOATS / ring.fft2_block_floats);
    ring.fft2_ring_floats = ring.fft2_blocks * ring.fft2_block_floats;
    ring.fft2_ring_mask = ring.fft2_ring_floats - 1;
    ring.fft2_timf2_step = fft2.fft2_new_points * 2 * formats.twice_rf_channels;
    return ring;
}

StrongMaskSizes size_strong_mask_segments(const Fft1Sizes& fft1) {
    constexpr float SEGMENT_HZ = 500;
    constexpr int MIN_BINS = 16;
    constexpr int MIN_SEGMENTS = 16;
    const int bins = std::max(saturate(SEGMENT_HZ / fft1.fft1_hz_per_bin), MIN_BINS);
    StrongMaskSizes mask;
    mask.strong_mask_seg_bins = round_up_to_power_of_2(std::min(bins, fft1.fft1_size / MIN_SEGMENTS));
    mask.strong_mask_segs = fft1.fft1_size / mask.strong_mask_seg_bins;
    return mask;
}

Timf3Sizes size_timf3_ring(const SampleFormats& formats, const Fft1Sizes& fft1, const Mix1Sizes& mix1,
                           const AfcSizes& afc) {
    constexpr double SPARE_SECONDS = 5;
    const int twice_rf_channels = formats.twice_rf_channels;
    Timf3Sizes timf3;
    timf3.timf3_sampling_speed = fft1.timf2_sampling_speed / static_cast<float>(afc.afc_fft_size / mix1.size);

    const int storage =
        genparm[second_fft_enabled() ? GP_SECOND_FFT_STORAGE_TIME : GP_FIRST_FFT_STORAGE_TIME];
    const int channels = std::max(genparm[GP_FIRST_MIXER_NO_OF_CHANNELS], 1);
    const double seconds = afc.afc_fft_size / double{fft1.timf2_sampling_speed} + storage + SPARE_SECONDS;

    int points = ring_size_for(std::max(seconds * timf3.timf3_sampling_speed, 2.0 * screen_width));
    while (points > MAX_TIMF3_FLOATS / (channels * twice_rf_channels))
        points /= 2;
    timf3.timf3_size = points * twice_rf_channels;
    timf3.timf3_block_floats = mix1.new_points * twice_rf_channels;
    lay_out_timf3_display(timf3, twice_rf_channels, mix1);
    return timf3;
}

Fft1RingSizes size_fft1_ring(const Fft1Sizes& fft1, const AfcSizes& afc, const InputBlockSizes& input) {
    const int stored = second_fft_enabled()
                           ? 0
                           : ring_size_for(genparm[GP_FIRST_FFT_STORAGE_TIME] / double{fft1.fft1_interval});
    const int for_workers = round_up_to_power_of_2(2 * fft1.fft1_b_threads * fft1.fft1_transforms_per_call);
    const int for_bursts = fft1_points_for_input_bursts(input) / fft1.fft1_size;
    const int wanted = std::max({MIN_FFT1_BLOCKS, stored, for_workers, for_bursts});
    Fft1RingSizes ring;
    ring.fft1_blocks = std::min(wanted, MAX_FFT1_BYTES / fft1.fft1_blockbytes);
    // The memory is had for the storage time all the same, so that the memory line and what a run asks of
    // the machine do not depend on the readers it has.
    const int for_rewind = round_up_to_power_of_2(fft1_rewind_blocks(fft1));
    ring.fft1_cycled_blocks =
        fft1_readers_look_back(afc)
            ? ring.fft1_blocks
            : std::min(std::max({MIN_FFT1_BLOCKS, for_rewind, for_workers, for_bursts}), ring.fft1_blocks);
    ring.fft1_bytes = ring.fft1_blocks * fft1.fft1_blockbytes;
    return ring;
}

PowerSumSizes size_power_sum_ring(const Fft1Sizes& fft1, const Fft1RingSizes& ring) {
    const int entries = std::min(power_sum_entries(fft1, ring), MAX_POWER_SUM_FLOATS / fft1.fft1_size);
    PowerSumSizes sums;
    sums.max_fft1_sumsq = entries - 1;
    sums.fft1_sumsq_size = entries * fft1.fft1_size;
    sums.fft1_sumsq_mask = sums.fft1_sumsq_size - 1;
    sums.correlation_on = genparm[GP_ENABLE_CORRELATION_SPECTRUM] != 0 && ui.rx_rf_channels == 2;
    return sums;
}

Timf1Sizes size_timf1_ring(const Fft1Sizes& fft1, const InputBlockSizes& input, const Fft1RingSizes& ring) {
    constexpr double MAX_BYTES_FOR_TIME = 32e6;
    const int frame_bytes = input.framesize;
    const int block_bytes = input.block_bytes;
    Timf1Sizes timf1;
    timf1.timf1_blockbytes =
        fft1.fft1_transforms_per_call * fft1.fft1_new_points * frame_bytes * (iq_input() ? 1 : 2);
    timf1.timf1_wake_bytes = std::max<int>(block_bytes, timf1.timf1_blockbytes);

    const double for_transforms = 4.0 * fft1.fft1_blockbytes * std::max(fft1.fft1_b_threads, 1);
    const double for_blocks = 4.0 * block_bytes + 2.0 * fft1.fft1_size * frame_bytes;
    const double seconds = os_flag == 16 ? 2 : 1;
    const double for_time = std::min(seconds * frame_bytes * ui.rx_ad_speed, MAX_BYTES_FOR_TIME);
    timf1.timf1_bytes = ring_size_for(
        rx_mode == RX_MODE_TUNE ? 2.0 * ring.fft1_bytes
                                : std::max(frame_bytes + std::max(for_transforms, for_blocks), for_time));
    return timf1;
}

} // namespace nivora
