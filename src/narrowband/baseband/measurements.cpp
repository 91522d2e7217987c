#include "narrowband/baseband/measurements.h"

#include "core/base/saturate.h"
#include "core/memory/memory_block.h"
#include "core/params/bg.h"
#include "core/screen/redraw.h"
#include "core/screen/text.h"
#include "dsp/fft/fft.h"
#include "dsp/vector/baseband_kernels.h"
#include "dsp/windows.h"
#include "narrowband/baseband/demodulation.h"
#include "narrowband/baseband/rings.h"
#include "narrowband/baseband/setup.h"
#include "narrowband/morse/morse.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <vector>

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
std::vector<int> phase_cells; ///< of the coherent display's matrix, for one run of a block

void measure_power(SampleBlock block) {
    float peak = 0;
    double sum = 0;
    block.for_each_run([&](int first, int, int length) {
        const Complex* const raw = &baseband.baseb_raw[first];
        float* const power = &baseband.baseb_power[first];
        for (int n = 0; n < length; ++n)
            power[n] = std::norm(raw[n]);
        for (int n = 0; n < length; ++n) {
            peak = std::max(peak, power[n]);
            sum += power[n];
        }
    });
    const std::int64_t at = cg_power.written();
    store_relaxed(cg_power.item(at, CG_PEAK_POWER)[0], peak);
    store_relaxed(cg_power.item(at, CG_MEAN_POWER)[0], static_cast<float>(sum / block.count));
    cg_power.publish(1);
}

void detect_coherently(SampleBlock block) {
    // With an AGC on each part, the carrier itself would set the level of the in-phase one.
    const bool without_carrier = bg.agc_flag == AGC_TWIN && !baseb_xy_output;
    block.for_each_run([&](int first, int, int length) {
        nivora::detect_coherently(baseband.baseb_carrier.subspan(first, length),
                                  baseband.baseb_raw.subspan(first, length), without_carrier, LEAST_CARRIER,
                                  baseband.baseb_carrier_amp.subspan(first, length),
                                  baseband.baseb_coherent.subspan(first, length));
    });
}

/// What falls outside the matrix is pulled in to the circle that just fits.
void count_phase_hits(SampleBlock block) {
    const float scale = cg_size * da_output_gain / da_max_amplitude;
    phase_cells.resize(block.count);
    block.for_each_run([&](int first, int, int length) {
        const std::span<int> cells = std::span(phase_cells).first(length);
        nivora::phase_cells(baseband.baseb_coherent.subspan(first, length), scale, 0.499F * cg_size, cg_size,
                            cells);
        for (const int cell : cells) {
            float& hits = cg_matrix[cell];
            store_relaxed(hits, load_relaxed(hits) + 1);
        }
    });
}

/// The spectrum of the unfiltered signal's in-phase part, weighted by the strength of the carrier.
void add_keying_spectrum(SampleBlock block) {
    const int size = keying_fft.size();
    const SampleBlock newest{block.at(block.count - size - 1), size, block.mask};
    // Not over samples from before the decoder's start, nor once it has fallen too far behind.
    const std::int64_t behind =
        baseband.written() + block.count - size - 1 - baseband.reader(BASEB_MORSE).position();
    if (behind < 0 || behind >= baseband.baseb_fill_limit())
        return;
    for (int n = 0; n < size; ++n) {
        const int index = newest.at(n);
        const float keying =
            (baseband.baseb_wideband[index] * std::conj(baseband.baseb_carrier[index])).real();
        cw_keying_work[n] = KEYING_SCALE * baseband.baseb_carrier_amp[index] * keying * cw_keying_window[n];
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
    cg_power_avgnum =
        clamp_to_int(2 * READOUT_AVERAGE_TIME * baseband_sampling_speed / mix2_size, 3, steps - 1);
    cg_size = (7 * text_width / 3 + 2) & ~1;
    memory.add_memalloc(11, cg_matrix, cg_size * cg_size);
    cg_power.reserve(memory, 16, steps, 1, 2);
    if (morse_decoding())
        memory.add_memalloc(31, cw_spectrum,
                            clamp_to_int(mix2_size / baseb_response_points, 1, mix2_size / 2));
}

void init_measurements() {
    cg_power.rewind();
    steps_since_readout = 0;
    if (!morse_decoding())
        return;
    cw_keying_window = make_window_float(WINDOW_FULL, mix2_size, genparm[GP_THIRD_FFT_WINDOW]);
    cw_keying_work.resize(mix2_size);
    keying_fft = Fft(mix2_size);
}

void clear_measurements() {
    for (const std::span<float> values : {cg_matrix, cg_power.storage()})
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
