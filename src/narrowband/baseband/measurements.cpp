#include "narrowband/baseband/measurements.h"

#include "core/base/saturate.h"
#include "core/memory/memory_block.h"
#include "core/params/bg.h"
#include "core/screen/redraw.h"
#include "core/screen/text.h"
#include "dsp/fft/fft.h"
#include "dsp/windows.h"
#include "narrowband/baseband/demodulation.h"
#include "narrowband/baseband/rings.h"
#include "narrowband/baseband/setup.h"
#include "narrowband/morse/morse.h"
#include "narrowband/output/output.h"

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstdint>

namespace nivora {
namespace {

constexpr double READOUT_AVERAGE_TIME = 5; // s
constexpr int READOUTS_PER_AVERAGE = 20;
/// Stands for a carrier of nothing, so that others may divide by it.
constexpr float LEAST_CARRIER = 1e-13F;
/// Keeps the square of the product of two amplitudes within a float.
constexpr float KEYING_SCALE = 3.1622777e-27F;

int steps_since_readout = 0;

std::vector<float> cw_keying_window;
std::vector<Complex> cw_keying_work;
Fft keying_fft;

void measure_power(SampleBlock block) {
    float peak = 0;
    double sum = 0;
    for (int n = 0; n < block.count; ++n) {
        const float power = baseb_power[block.at(n)] = std::norm(baseb_raw[block.at(n)]);
        peak = std::max(peak, power);
        sum += power;
    }
    store_relaxed(cg_peak_ring[cg_power_pos], peak);
    store_relaxed(cg_power_ring[cg_power_pos], static_cast<float>(sum / block.count));
    ring_advance(cg_power_pos, 1, cg_power_mask);
}

void detect_coherently(SampleBlock block) {
    // With an AGC on each part, the carrier itself would set the level of the in-phase one.
    const bool without_carrier = bg.agc_flag == AGC_TWIN && !baseb_xy_output;
    for (int n = 0; n < block.count; ++n) {
        const int index = block.at(n);
        const float amplitude = std::sqrt(std::norm(baseb_carrier[index]));
        baseb_carrier_amp[index] = amplitude > 0 ? amplitude : LEAST_CARRIER;
        if (amplitude > 0)
            baseb_carrier[index] *= 1 / amplitude;
        baseb_coherent[index] =
            baseb_raw[index] * std::conj(baseb_carrier[index]) - (without_carrier ? amplitude : 0);
    }
}

/// `condition ? yes : no`, without the branch that the compiler makes when `yes` takes long: noise falls on
/// either side of the matrix's edge at random, and the branch would be mispredicted half of the time.
float choose(bool condition, float yes, float no) {
    const std::uint32_t mask = 0U - static_cast<std::uint32_t>(condition);
    return std::bit_cast<float>((std::bit_cast<std::uint32_t>(yes) & mask) |
                                (std::bit_cast<std::uint32_t>(no) & ~mask));
}

/// What falls outside the matrix is pulled in to the circle that just fits.
void count_phase_hits(SampleBlock block) {
    const float scale = cg_size * da_output_gain / da_max_amplitude;
    const float limit = 0.499F * cg_size;
    // As clamp_to_int, NaN included, but by a minimum and a maximum: the points pulled in onto the circle
    // fall at random on both sides of the last cell's edge.
    const auto cell = [last = double(cg_size - 1), middle = cg_size / 2](float offset) {
        const double value = offset + middle;
        const double above_first = 0 < value ? value : 0;
        return static_cast<int>(last < above_first ? last : above_first);
    };
    for (int n = 0; n < block.count; ++n) {
        Complex point = scale * baseb_coherent[block.at(n)];
        const bool outside = std::max(std::abs(point.real()), std::abs(point.imag())) > limit;
        point *= choose(outside, limit / std::sqrt(std::norm(point)), 1.0F);
        float& hits = cg_matrix[cell(point.imag()) * cg_size + cell(point.real())];
        store_relaxed(hits, load_relaxed(hits) + 1);
    }
}

/// The spectrum of the unfiltered signal's in-phase part, weighted by the strength of the carrier.
void add_keying_spectrum(SampleBlock block) {
    const int size = keying_fft.size();
    const SampleBlock newest{block.at(block.count - size - 1), size, block.mask};
    if (ring_waiting(newest.first, cw_decode_start, block.mask) >= baseb_fill_limit)
        return;
    for (int n = 0; n < size; ++n) {
        const int index = newest.at(n);
        const float keying = (baseb_wideband[index] * std::conj(baseb_carrier[index])).real();
        cw_keying_work[n] = KEYING_SCALE * baseb_carrier_amp[index] * keying * cw_keying_window[n];
    }
    keying_fft.inverse(cw_keying_work);
    for (std::size_t bin = 0; bin < cw_spectrum.size(); ++bin)
        store_relaxed(cw_spectrum[bin],
                      std::lerp(std::norm(cw_keying_work[bin]), cw_spectrum[bin], cw_spectrum_weight));
    ++cw_spectrum_count;
    request_redraw(redraw_bg_keying);
}

} // namespace

void reserve_measurements(MemoryBlock& memory) {
    const int steps = 2 * (baseb_size / mix2_size);
    cg_power_mask = steps - 1;
    cg_power_avgnum =
        clamp_to_int(2 * READOUT_AVERAGE_TIME * baseband_sampling_speed / mix2_size, 3, steps - 1);
    cg_size = (7 * text_width / 3 + 2) & ~1;
    memory.add_memalloc(11, cg_matrix, cg_size * cg_size);
    memory.add_memalloc(16, cg_peak_ring, steps);
    memory.add_memalloc(17, cg_power_ring, steps);
    if (morse_decoding())
        memory.add_memalloc(31, cw_spectrum,
                            clamp_to_int(mix2_size / baseb_response_points, 1, mix2_size / 2));
}

void init_measurements() {
    cg_power_pos = steps_since_readout = 0;
    if (!morse_decoding())
        return;
    cw_keying_window = make_window_float(WINDOW_FULL, mix2_size, genparm[GP_THIRD_FFT_WINDOW]);
    cw_keying_work.resize(mix2_size);
    keying_fft = Fft(mix2_size);
}

void clear_measurements() {
    for (const std::span<float> values : {cg_matrix, cg_peak_ring, cg_power_ring})
        std::ranges::fill(values, 0.0F);
}

void measure_baseband(SampleBlock block) {
    measure_power(block);
    if (!fm_stereo_possible()) {
        detect_coherently(block);
        count_phase_hits(block);
    }
    if (morse_decoding())
        add_keying_spectrum(block);
    if (++steps_since_readout > cg_power_avgnum / READOUTS_PER_AVERAGE) {
        steps_since_readout = 0;
        request_redraw(redraw_mg_numbers);
    }
}

} // namespace nivora
