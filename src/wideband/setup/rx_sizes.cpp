/*
 * Turns the user's parameters and the input's rate into the dimensions of the receive chain:
 * sample formats, transform sizes and overlaps, the mixer, and the lengths of the rings between
 * stages. compute_rx_sizes collects them in one RxSizes value, in an order where each step takes
 * the results of earlier ones, and use_rx_sizes then publishes that value to the globals and
 * shapes the rings. The computation is not free of side effects: settling the mixer and describing
 * the AFC source can rewrite entries of genparm, and an unsuitable sender's size waits for a key.
 * It has to run while the receive block is not allocated.
 */
#include "wideband/setup/rx_sizes.h"

#include "core/base/format.h"
#include "core/memory/memory_block.h"
#include "core/params/network_flags.h"
#include "core/params/run_state.h"
#include "core/platform/processor.h"
#include "core/screen/frame_buffer.h"
#include "core/screen/keyboard.h"
#include "core/screen/text.h"
#include "core/threads/kill.h"
#include "streams/daout.h"
#include "streams/sound/snd.h"
#include "streams/timf1.h"
#include "wideband/rings/afc_source.h"
#include "wideband/rings/fft1.h"
#include "wideband/rings/fft2.h"
#include "wideband/rings/timf2.h"
#include "wideband/rings/timf3.h"
#include "wideband/setup/fft_versions.h"
#include "wideband/setup/rx_buffers.h"
#include "wideband/setup/sizing_steps.h"
#include "wideband/threads/wideband_threads.h"

#include <algorithm>
#include <bit>

namespace nivora {
namespace {

constexpr int ERR_BUFFERS_STILL_EXIST = 1002;
constexpr int ERR_NO_OPENCL = 1459;
constexpr int ERR_NO_CUDA = 1460;

// The limits ending in _N are exponents of two: 6 stands for 64 points and 16 for 65536.
// MAX_MIX1_SIZE is a count of points.
constexpr int MIN_FFT1_N = 6;
constexpr int MAX_FFT1_N = 16;
constexpr int MAX_FFT1_N_WITH_SECOND_FFT = 15;
constexpr int MAX_TUNE_FFT1_N = 22;
constexpr int MIN_MIX1_N = 3;
constexpr int MAX_MIX1_SIZE = 32768;
constexpr int YIELDING_N = 13; ///< transforms from this size up are long enough to give way after

// The transmitter test looks at a speech channel.
constexpr float TXTEST_MIN_HZ = 2550;
constexpr float TXTEST_MAX_HZ = 5300;

// Two real samples make one complex point, so real input at 96000 samples per second counts as
// 48000 here, while I/Q input keeps its full rate.
double complex_rate() {
    return iq_input() ? ui.rx_ad_speed : 0.5 * ui.rx_ad_speed;
}

// Each transform advances by the part of its points that does not overlap. At 48000 points per
// second, 1024 points with an overlap of 0.5 give 93.75 transforms per second. The overlap must
// stay below 1.
float transforms_per_second(int size, float overlap) {
    return static_cast<float>(complex_rate() / ((1.0 - overlap) * size));
}

int round_down_to_even(double value) {
    return static_cast<int>(value) & ~1;
}

// Finds the exponent of the smallest power of two above the wanted number of points. With real
// input at 96000, a bandwidth of 100 and an overlap of 0.5, points is 678 and the result 10, for
// 1024 bins. The result has no upper limit here; size_first_fft applies largest_fft1_n.
int fft1_n_for_bandwidth(float interleave_ratio) {
    constexpr unsigned WIDEST_POINTS = 65536; // for a bandwidth of 0, which asks for the finest bins
    const int bandwidth = genparm[GP_FIRST_FFT_BANDWIDTH];
    const auto points =
        bandwidth == 0 ? WIDEST_POINTS
                       : saturate<unsigned>(0.3536 * ui.rx_ad_speed / (bandwidth * (1.0 - interleave_ratio)));
    // The doubling is done in 64 bits, so that even a saturated count of points cannot wrap to a
    // small one.
    return std::max<int>(std::bit_width(iq_input() ? 2ULL * points : points), MIN_FFT1_N);
}

int largest_fft1_n() {
    int n = 0;
    if (rx_mode == RX_MODE_TUNE && !net_receives(NET_RECEIVE_FFT1)) {
        // Aligning analog hardware needs the finest bins that the input gives; only the size of int and of
        // memory set a limit.
        n = MAX_TUNE_FFT1_N;
    } else {
        // The sixth slot has always been held to half the size. Stored bandwidths rely on what they get.
        n = genparm[GP_FIRST_FORWARD_FFT_VERSION] == 5 ? MAX_FFT1_N - 1 : MAX_FFT1_N;
        if (!iq_input() && !net_receives(NET_RECEIVE_FFT1))
            --n; // the limit is on the samples, two to a bin
    }
    // The second FFT's limit overrides the tuning limit of 22 as well; only a calibration run is
    // exempt.
    return second_fft_enabled() && !calib_run_flag ? std::min(n, MAX_FFT1_N_WITH_SECOND_FFT) : n;
}

/// The sender's size cannot be changed here, so it either suits or ends the run.
bool accept_senders_fft1_size() {
    const SendersFft1& sender = senders_fft1;
    // The range is tested first, so the shift at the end is only done with an exponent that suits
    // an int.
    if (sender.fft1_n >= MIN_FFT1_N && sender.fft1_n <= largest_fft1_n() &&
        sender.fft1_size == 1 << sender.fft1_n)
        return true;
    nvr_clear_screen();
    text_at_cell(1, 3, format("The sender's first FFT has %d points.", sender.fft1_size));
    text_at_cell(1, 4,
                 format("These parameters allow a power of two from %d to %d.", 1 << MIN_FFT1_N,
                        1 << largest_fft1_n()));
    text_at_cell(1, 6, PRESS_ANY_KEY);
    await_key();
    mode_result = RESULT_OPEN_FAILED;
    return false;
}

/// Fills in the first FFT's rates for its size and overlap.
void time_first_fft(Fft1Sizes& fft1) {
    // Needs only fft1_size and interleave_points. The ratio is derived again from the whole number
    // of points, because rounding may have moved it away from the window's own value.
    fft1.fft1_new_points = fft1.fft1_size - fft1.interleave_points;
    fft1.interleave_ratio = static_cast<float>(fft1.interleave_points) / static_cast<float>(fft1.fft1_size);
    fft1.timf2_sampling_speed = static_cast<float>(complex_rate());
    fft1.fft1_interval = static_cast<float>(fft1.fft1_new_points) / fft1.timf2_sampling_speed;
}

/// Sizes the mixer that takes its bins from a transform of 2^source_n points, and returns the overlap that
/// this transform must have for the two to stay in step.
int size_mixer(Mix1Sizes& mix1, int source_n, float overlap) {
    // The clamp keeps the mixer from having more points than its source, even for a negative
    // reduction, and from falling below 8 points.
    mix1.n = std::clamp(source_n - genparm[GP_FIRST_MIXER_BANDWIDTH_REDUCTION], MIN_MIX1_N, source_n);
    mix1.size = 1 << mix1.n;
    mix1.interleave_points = round_down_to_even(double{overlap} * mix1.size);
    mix1.new_points = mix1.size - mix1.interleave_points;
    // Scaling the mixer's rounded overlap back up makes both advance by the same time. For 4096
    // source points, a reduction of 4 and an overlap of 0.3, the mixer has 256 points and overlaps
    // by 76; the source must overlap by 76 * 16 = 1216, so 180 new mixer points match 2880 new
    // source points.
    return mix1.interleave_points << (source_n - mix1.n);
}

// The mixer dictates the first FFT's overlap here, so the rates can only be filled in after
// size_mixer has returned it.
FittedMixer size_mixer_on_first_fft(Fft1Sizes fft1) {
    FittedMixer fitted{.fft1 = fft1};
    fitted.fft1.interleave_points = size_mixer(fitted.mix1, fft1.fft1_n, fft1.interleave_ratio);
    time_first_fft(fitted.fft1);
    return fitted;
}

// The first FFT keeps its own overlap here and is timed at once; it is the second FFT whose
// overlap is fitted to the mixer.
FittedMixer size_mixer_on_second_fft(Fft1Sizes fft1) {
    time_first_fft(fft1);
    FittedMixer fitted{.fft1 = fft1};
    Fft2Sizes& fft2 = fitted.fft2;
    Mix1Sizes& mix1 = fitted.mix1;
    const float overlap = window_interleave_ratio(GP_SECOND_FFT_WINDOW);
    const double wanted_rate =
        std::ldexp(1.5 * fft1.fft1_transform_rate, -genparm[GP_SECOND_FFT_BANDWIDTH_FACTOR]);
    fft2.fft2_n = fft1.fft1_n;
    // Doubles the size until transforms come more slowly than wanted or the limit set by timf2 is
    // reached. From 1024 points at 93.75 per second and a factor of 3, the wanted rate is about
    // 17.6; with an overlap of 0.5, 4096 points still give 23.4, so it ends at 8192. It starts at
    // the first FFT's size, so the ratio below is a whole number of at least 1.
    while (transforms_per_second(1 << fft2.fft2_n, overlap) >= wanted_rate &&
           1 << fft2.fft2_n < max_timf2_points() / 8)
        ++fft2.fft2_n;
    fft2.fft2_size = 1 << fft2.fft2_n;
    fft2.fft2_fft1_ratio = fft2.fft2_size / fft1.fft1_size;
    fft2.fft2_transform_rate = transforms_per_second(fft2.fft2_size, overlap);
    fft2.fft2_yield = fft2.fft2_n >= YIELDING_N && ui.max_blocked_cpus == 0;

    fft2.fft2_interleave_points = size_mixer(mix1, fft2.fft2_n, overlap);
    mix1.mix1_yield = mix1.n >= YIELDING_N && ui.max_blocked_cpus <= 3;
    fft2.fft2_new_points = fft2.fft2_size - fft2.fft2_interleave_points;
    fft2.fft2_interleave_ratio =
        static_cast<float>(fft2.fft2_interleave_points) / static_cast<float>(fft2.fft2_size);
    fft2.fft2_interval = static_cast<float>(fft2.fft2_new_points) / fft1.timf2_sampling_speed;
    return fitted;
}

/// Which way the bandwidth reduction must step for the transmitter test; 0 when it need not or cannot.
int txtest_reduction_step(const Mix1Sizes& mix1, const Fft1Sizes& fft1) {
    if (rx_mode != RX_MODE_TXTEST)
        return 0;
    // A step of 1 halves the mixer's span: 256 bins of 23.4 Hz cover 6000 Hz, which is too wide,
    // and 128 bins cover 3000 Hz, which fits. The limits on both directions also end the loop in
    // settle_mixer_bandwidth, since a step that size_mixer clamps away would change nothing.
    const float span_hz = static_cast<float>(mix1.size) * fft1.fft1_hz_per_bin;
    if (span_hz > TXTEST_MAX_HZ && mix1.n > MIN_MIX1_N)
        return 1;
    const bool can_widen = genparm[GP_FIRST_MIXER_BANDWIDTH_REDUCTION] > 0 && mix1.size < MAX_MIX1_SIZE;
    return span_hz < TXTEST_MIN_HZ && can_widen ? -1 : 0;
}

} // namespace

SampleFormats choose_sample_formats() {
    SampleFormats formats;
    formats.twice_rf_channels = 2 * ui.rx_rf_channels;
    formats.fft1_back_mmx = second_fft_enabled() && fft1_back_version().mmx;
    formats.fft2_mmx = second_fft_enabled() && fft2_version().mmx;
    // Float is used only if neither transform works in integers, which includes every run without
    // the second FFT. reserve_second_fft picks the arrays of timf2 by this flag.
    formats.fft1_back_float = !formats.fft1_back_mmx && !formats.fft2_mmx;

    const int output_mode = genparm[GP_DEFAULT_OUTPUT_MODE];
    // Bit 0 of the mode selects two bytes per sample, bit 1 two channels. Mode 3 gives both; mode
    // 0 gives one byte and one channel, unless rx_min_da_channels asks for more.
    formats.rx_da_bytes = 1 + (output_mode & 1);
    formats.rx_da_channels = std::max(ui.rx_min_da_channels, 1 + (output_mode >> 1 & 1));
    return formats;
}

// Returns nothing only when a sender's size was refused; mode_result then already holds the
// reason.
std::optional<Fft1Sizes> size_first_fft(const SampleFormats& formats) {
    Fft1Sizes fft1;
    fft1.interleave_ratio = window_interleave_ratio(GP_FIRST_FFT_WINDOW);
    if (!net_receives(NET_RECEIVE_FFT1))
        fft1.fft1_n = std::min(fft1_n_for_bandwidth(fft1.interleave_ratio), largest_fft1_n());
    else if (accept_senders_fft1_size())
        fft1.fft1_n = senders_fft1.fft1_n;
    else
        return std::nullopt;

    fft1.fft1_size = 1 << fft1.fft1_n;
    // Counted in floats, two for each bin and channel: 1024 bins and two channels make 4096
    // floats, or 16384 bytes.
    fft1.fft1_block = fft1.fft1_size * formats.twice_rf_channels;
    fft1.fft1_blockbytes = fft1.fft1_block * static_cast<int>(sizeof(float));
    fft1.fft1_hz_per_bin = static_cast<float>(complex_rate() / fft1.fft1_size);
    fft1.fft1_yield = fft1.fft1_n >= YIELDING_N && ui.max_blocked_cpus <= (second_fft_enabled() ? 2 : 0);
    fft1.fft1_transforms_per_call = fft1_version().transforms_per_call();
    fft1.fft1_transform_rate = transforms_per_second(fft1.fft1_size, fft1.interleave_ratio);
    // Adding 1 before rounding down gives the nearest even number: 19.2 becomes 20, not 18.
    fft1.interleave_points = round_down_to_even(double{fft1.interleave_ratio} * fft1.fft1_size + 1);
    // At least one processor is left over, so on a single one the count is 0, whatever was asked
    // for.
    fft1.fft1_b_threads =
        std::max(std::min({genparm[GP_FIRST_FFT_B_THREADS], no_of_processors - 1, MAX_FFT1_WORKERS}), 0);
    return fft1;
}

/// The test's range is wider than an octave, so no step is ever taken back.
FittedMixer settle_mixer_bandwidth(Fft1Sizes fft1) {
    // Each try starts from the overlap that the one before fitted.
    FittedMixer fitted{.fft1 = fft1};
    // The step is added after each try, so the reduction in genparm ends at the value that the
    // returned sizes were made with; the last addition is of 0.
    for (int step = 1; step != 0; genparm[GP_FIRST_MIXER_BANDWIDTH_REDUCTION] += step) {
        fitted = second_fft_enabled() ? size_mixer_on_second_fft(fitted.fft1)
                                      : size_mixer_on_first_fft(fitted.fft1);
        // The size limit goes before the test's wishes. A mixer of 131072 points takes two steps
        // to come down to 32768.
        step = fitted.mix1.size > MAX_MIX1_SIZE ? 1 : txtest_reduction_step(fitted.mix1, fitted.fft1);
    }
    return fitted;
}

AfcSizes describe_afc_source(const Fft1Sizes& fft1, const Fft2Sizes& fft2, const Mix1Sizes& mix1) {
    const bool second = second_fft_enabled();
    AfcSizes afc;
    afc.afc_fft_size = second ? fft2.fft2_size : fft1.fft1_size;
    afc.afc_fft_interval = second ? fft2.fft2_interval : fft1.fft1_interval;
    afc.spur_hop_ratio = static_cast<float>(mix1.new_points) / static_cast<float>(mix1.size);
    afc.afc_bins_per_hz = static_cast<float>(fft2.fft2_fft1_ratio) / fft1.fft1_hz_per_bin;
    const bool spurs = genparm[GP_ENABLE_AFC_SPUR_DECODE] != 0 && genparm[GP_MAX_NO_OF_SPURS] != 0;
    // Only used without the second FFT, whose transforms otherwise feed the AFC. The flag makes
    // reserve_first_fft set aside a ring of powers.
    afc.fft1_afc_mode = !second && (afc_configured() || spurs);
    // The lock range stays: the AFC needs the switch as well, and the range is kept ready for when it
    // is switched on (the parameter screens size the chain too, and their values are stored).
    if (genparm[GP_ENABLE_AFC_SPUR_DECODE] == 0)
        genparm[GP_MAX_NO_OF_SPURS] = genparm[GP_ENABLE_MORSE_DECODING] = 0;
    return afc;
}

// A separate step because size_fft1_ring needs the other AFC sizes before the number of blocks is
// known. The mask wraps an index correctly only for a power of two, such as 7 for 8 blocks.
AfcSizes with_afc_ring(AfcSizes afc, const Fft2RingSizes& fft2_ring, const Fft1RingSizes& fft1_ring) {
    afc.afc_fft_blocks = second_fft_enabled() ? fft2_ring.fft2_blocks : fft1_ring.fft1_cycled_blocks;
    afc.afc_fft_block_mask = afc.afc_fft_blocks - 1;
    return afc;
}

// Brings the four derived globals back in line with the current fft1_size and interleave_points;
// no ring is reshaped.
void update_fft1_timing() {
    Fft1Sizes fft1{.fft1_size = fft1_size, .interleave_points = interleave_points};
    time_first_fft(fft1);
    fft1_new_points = fft1.fft1_new_points;
    interleave_ratio = fft1.interleave_ratio;
    timf2_sampling_speed = fft1.timf2_sampling_speed;
    fft1_interval = fft1.fft1_interval;
}

std::optional<RxSizes> compute_rx_sizes() {
    // New sizes would no longer match arrays that are already allocated, so the buffers must be
    // freed first.
    if (rx_buffer_block().allocated()) {
        nvrerr(ERR_BUFFERS_STILL_EXIST);
        return std::nullopt;
    }
    if (const FftGpu gpu = fft1_version().gpu; gpu != FftGpu::NONE) {
        nvrerr(gpu == FftGpu::OPENCL ? ERR_NO_OPENCL : ERR_NO_CUDA);
        return std::nullopt;
    }
    RxSizes sizes;
    sizes.formats = choose_sample_formats();
    const std::optional<Fft1Sizes> first = size_first_fft(sizes.formats);
    if (!first)
        return std::nullopt;
    const auto [fft1, fft2, mix1] = settle_mixer_bandwidth(*first);
    sizes.fft1 = fft1;
    sizes.fft2 = fft2;
    sizes.mix1 = mix1;
    const AfcSizes afc = describe_afc_source(fft1, fft2, mix1);

    sizes.input = size_input_block(fft1, afc);
    if (second_fft_enabled()) {
        sizes.timf2 = size_timf2_ring(sizes.formats, fft1, fft2);
        sizes.fft2_ring = size_fft2_ring(sizes.formats, fft2);
        sizes.strong_mask = size_strong_mask_segments(fft1);
    }
    sizes.timf3 = size_timf3_ring(sizes.formats, fft1, mix1, afc);
    // The first FFT's ring depends on the input block, and the power sums, timf1 and the AFC's
    // block count depend on that ring, so these steps cannot move ahead of it.
    sizes.fft1_ring = size_fft1_ring(fft1, afc, sizes.input);
    sizes.power_sums = size_power_sum_ring(fft1, sizes.fft1_ring);
    sizes.timf1 = size_timf1_ring(fft1, sizes.input, sizes.fft1_ring);
    sizes.afc = with_afc_ring(afc, sizes.fft2_ring, sizes.fft1_ring);
    return sizes;
}

void use_rx_sizes(const RxSizes& sizes) {
    run_sizes = sizes;

    const Fft1Sizes& first = sizes.fft1;
    fft1_new_points = first.fft1_new_points;
    interleave_ratio = first.interleave_ratio;
    timf2_sampling_speed = first.timf2_sampling_speed;
    fft1_interval = first.fft1_interval;

    SoundStream& input = snd[RXAD];
    rxad_block_time = sizes.input.rxad_block_time;
    input.framesize = sizes.input.framesize;
    input.block_frames = sizes.input.block_frames;
    input.block_bytes = sizes.input.block_bytes;
    input.interrupt_rate = sizes.input.interrupt_rate;
    rx_da_bytes = sizes.formats.rx_da_bytes;
    rx_da_channels = sizes.formats.rx_da_channels;
    timf1_blockbytes = sizes.timf1.timf1_blockbytes;
    timf1_wake_bytes = sizes.timf1.timf1_wake_bytes;

    // The shapes must be set before init_rx_buffers, which reads the rings' sizes when it reserves
    // their arrays.
    timf1_shape(sizes.timf1.timf1_bytes);
    fft1.shape(sizes.fft1_ring.fft1_cycled_blocks);
    if (second_fft_enabled()) {
        timf2.shape(sizes.timf2.timf2_size);
        fft2.shape(sizes.fft2_ring.fft2_blocks);
    }
}

// When no sizes come back, the rings and published sizes stay as they were.
bool set_rx_sizes() {
    const std::optional<RxSizes> sizes = compute_rx_sizes();
    if (sizes)
        use_rx_sizes(*sizes);
    return sizes.has_value();
}

} // namespace nivora
