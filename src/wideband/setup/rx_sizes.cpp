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

double complex_rate() {
    return iq_input() ? ui.rx_ad_speed : 0.5 * ui.rx_ad_speed;
}

float transforms_per_second(int size, float overlap) {
    return static_cast<float>(complex_rate() / ((1.0 - overlap) * size));
}

int round_down_to_even(double value) {
    return static_cast<int>(value) & ~1;
}

int fft1_n_for_bandwidth() {
    constexpr unsigned WIDEST_POINTS = 65536; // for a bandwidth of 0, which asks for the finest bins
    const int bandwidth = genparm[GP_FIRST_FFT_BANDWIDTH];
    const auto points =
        bandwidth == 0 ? WIDEST_POINTS
                       : saturate<unsigned>(0.3536 * ui.rx_ad_speed / (bandwidth * (1.0 - interleave_ratio)));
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
    return second_fft_enabled() && !calib_run_flag ? std::min(n, MAX_FFT1_N_WITH_SECOND_FFT) : n;
}

/// The sender's size cannot be changed here, so it either suits or ends the run.
bool accept_senders_fft1_size() {
    if (fft1_n >= MIN_FFT1_N && fft1_n <= largest_fft1_n() && fft1_size == 1 << fft1_n)
        return true;
    nvr_clear_screen();
    text_at_cell(1, 3, format("The sender's first FFT has %d points.", fft1_size));
    text_at_cell(1, 4,
                 format("These parameters allow a power of two from %d to %d.", 1 << MIN_FFT1_N,
                        1 << largest_fft1_n()));
    text_at_cell(1, 6, PRESS_ANY_KEY);
    await_key();
    mode_result = RESULT_OPEN_FAILED;
    return false;
}

bool size_first_fft() {
    interleave_ratio = window_interleave_ratio(GP_FIRST_FFT_WINDOW);
    if (!net_receives(NET_RECEIVE_FFT1))
        fft1_n = std::min(fft1_n_for_bandwidth(), largest_fft1_n());
    else if (!accept_senders_fft1_size())
        return false;

    fft1_size = 1 << fft1_n;
    fft1_block = fft1_size * twice_rf_channels;
    fft1_blockbytes = fft1_block * static_cast<int>(sizeof(float));
    fft1_hz_per_bin = static_cast<float>(complex_rate() / fft1_size);
    fft1_yield = fft1_n >= YIELDING_N && ui.max_blocked_cpus <= (second_fft_enabled() ? 2 : 0);
    fft1_transforms_per_call = fft1_version().transforms_per_call();
    fft1_transform_rate = transforms_per_second(fft1_size, interleave_ratio);
    interleave_points = round_down_to_even(double{interleave_ratio} * fft1_size + 1);
    fft1_b_threads =
        std::max(std::min({genparm[GP_FIRST_FFT_B_THREADS], no_of_processors - 1, MAX_FFT1_WORKERS}), 0);
    return true;
}

/// Sizes the mixer that takes its bins from a transform of 2^source_n points, and returns the overlap that
/// this transform must have for the two to stay in step.
int size_mixer(int source_n, float overlap) {
    mix1.n = std::clamp(source_n - genparm[GP_FIRST_MIXER_BANDWIDTH_REDUCTION], MIN_MIX1_N, source_n);
    mix1.size = 1 << mix1.n;
    mix1.interleave_points = round_down_to_even(double{overlap} * mix1.size);
    mix1.new_points = mix1.size - mix1.interleave_points;
    return mix1.interleave_points << (source_n - mix1.n);
}

void size_mixer_on_first_fft() {
    fft2_size = timf2_points = 0;
    fft2_fft1_ratio = 1;
    mix1_yield = false;
    interleave_points = size_mixer(fft1_n, interleave_ratio);
    update_fft1_timing();
}

void size_mixer_on_second_fft() {
    update_fft1_timing();
    const float overlap = window_interleave_ratio(GP_SECOND_FFT_WINDOW);
    const double wanted_rate =
        std::ldexp(1.5 * fft1_transform_rate, -genparm[GP_SECOND_FFT_BANDWIDTH_FACTOR]);
    fft2_n = fft1_n;
    while (transforms_per_second(1 << fft2_n, overlap) >= wanted_rate && 1 << fft2_n < max_timf2_points() / 8)
        ++fft2_n;
    fft2_size = 1 << fft2_n;
    fft2_fft1_ratio = fft2_size / fft1_size;
    fft2_transform_rate = transforms_per_second(fft2_size, overlap);
    fft2_yield = fft2_n >= YIELDING_N && ui.max_blocked_cpus == 0;

    fft2_interleave_points = size_mixer(fft2_n, overlap);
    mix1_yield = mix1.n >= YIELDING_N && ui.max_blocked_cpus <= 3;
    fft2_new_points = fft2_size - fft2_interleave_points;
    fft2_interleave_ratio = static_cast<float>(fft2_interleave_points) / static_cast<float>(fft2_size);
    fft2_interval = static_cast<float>(fft2_new_points) / timf2_sampling_speed;
}

/// Which way the bandwidth reduction must step for the transmitter test; 0 when it need not or cannot.
int txtest_reduction_step() {
    if (rx_mode != RX_MODE_TXTEST)
        return 0;
    const float span_hz = static_cast<float>(mix1.size) * fft1_hz_per_bin;
    if (span_hz > TXTEST_MAX_HZ && mix1.n > MIN_MIX1_N)
        return 1;
    const bool can_widen = genparm[GP_FIRST_MIXER_BANDWIDTH_REDUCTION] > 0 && mix1.size < MAX_MIX1_SIZE;
    return span_hz < TXTEST_MIN_HZ && can_widen ? -1 : 0;
}

/// The test's range is wider than an octave, so no step is ever taken back.
void settle_mixer_bandwidth() {
    for (int step = 1; step != 0; genparm[GP_FIRST_MIXER_BANDWIDTH_REDUCTION] += step) {
        if (second_fft_enabled())
            size_mixer_on_second_fft();
        else
            size_mixer_on_first_fft();
        step = mix1.size > MAX_MIX1_SIZE ? 1 : txtest_reduction_step();
    }
}

void describe_afc_source() {
    const bool second = second_fft_enabled();
    afc_fft_size = second ? fft2_size : fft1_size;
    afc_fft_interval = second ? fft2_interval : fft1_interval.load();
    spur_hop_ratio = static_cast<float>(mix1.new_points) / static_cast<float>(mix1.size);
    afc_bins_per_hz = static_cast<float>(fft2_fft1_ratio) / fft1_hz_per_bin;
    timf3_sampling_speed = timf2_sampling_speed / static_cast<float>(afc_fft_size / mix1.size);
    const bool spurs = genparm[GP_ENABLE_AFC_SPUR_DECODE] != 0 && genparm[GP_MAX_NO_OF_SPURS] != 0;
    fft1_afc_mode = !second && (afc_configured() || spurs);
    // The lock range stays: the AFC needs the switch as well, and the range is kept ready for when it
    // is switched on (the parameter screens size the chain too, and their values are stored).
    if (genparm[GP_ENABLE_AFC_SPUR_DECODE] == 0)
        genparm[GP_MAX_NO_OF_SPURS] = genparm[GP_ENABLE_MORSE_DECODING] = 0;
}

void choose_sample_formats() {
    twice_rf_channels = 2 * ui.rx_rf_channels;
    fft1_back_mmx = second_fft_enabled() && fft1_back_version().mmx;
    fft2_mmx = second_fft_enabled() && fft2_version().mmx;
    fft1_back_float = !fft1_back_mmx && !fft2_mmx;

    const int output_mode = genparm[GP_DEFAULT_OUTPUT_MODE];
    rx_da_bytes = 1 + (output_mode & 1);
    rx_da_channels = std::max(ui.rx_min_da_channels, 1 + (output_mode >> 1 & 1));
}

} // namespace

void update_fft1_timing() {
    fft1_new_points = fft1_size - interleave_points;
    interleave_ratio = static_cast<float>(interleave_points) / static_cast<float>(fft1_size);
    timf2_sampling_speed = static_cast<float>(complex_rate());
    fft1_interval = static_cast<float>(fft1_new_points) / timf2_sampling_speed;
}

bool compute_rx_sizes() {
    if (rx_buffer_block().allocated()) {
        nvrerr(ERR_BUFFERS_STILL_EXIST);
        return false;
    }
    if (const FftGpu gpu = fft1_version().gpu; gpu != FftGpu::NONE) {
        nvrerr(gpu == FftGpu::OPENCL ? ERR_NO_OPENCL : ERR_NO_CUDA);
        return false;
    }
    choose_sample_formats();
    if (!size_first_fft())
        return false;
    settle_mixer_bandwidth();
    describe_afc_source();

    size_input_block();
    size_timf2_and_fft2_rings();
    size_timf3_ring();
    size_fft1_ring();
    size_power_sum_ring();
    size_timf1_ring();
    afc_fft_blocks = second_fft_enabled() ? fft2.size() : fft1_cycled_blocks;
    afc_fft_block_mask = afc_fft_blocks - 1;
    return true;
}

} // namespace nivora
