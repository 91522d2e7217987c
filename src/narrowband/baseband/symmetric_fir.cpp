/*
 * Designs symmetric filters from a gain curve and runs them over blocks of a ring. The constructor
 * turns the curve into an impulse response, windows it, trims its weak ends and scales the rest.
 * filter_block then copies the block and the history before it into a straight buffer, so that its
 * inner loop needs no mask.
 */
#include "narrowband/baseband/symmetric_fir.h"

#include "core/base/saturate.h"
#include "dsp/fft/fft.h"
#include "dsp/windows.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <numeric>

namespace nivora {

SymmetricFir::SymmetricFir(std::span<const float> response, std::span<const float> window, float threshold,
                           float sum) {
    const std::size_t size = window.size();
    std::vector<ComplexDouble> impulse(size);
    // Mirrored about bin 0 to make the impulse response real: with size 8, bin 1 also fills bin 7,
    // and the modulo keeps bin 0 in place.
    for (std::size_t bin = 0; bin < response.size(); ++bin)
        impulse[bin] = impulse[(size - bin) % size] = response[bin];
    DoubleFft(static_cast<int>(size)).forward(impulse);

    taps_.resize(size / 2);
    for (std::size_t n = 0; n < taps_.size(); ++n)
        taps_[n] = static_cast<float>(impulse[n].real()) * window[size / 2 + n];
    while (taps_.size() > 1 && std::abs(taps_.back()) < threshold * taps_[0])
        taps_.pop_back();

    // Outer taps act on both sides, the centre once: taps 0.5 and 0.25 have gain 2 * 0.75 - 0.5 =
    // 1.
    const double gain = 2 * std::accumulate(taps_.begin(), taps_.end(), 0.0) - taps_[0];
    for (float& tap : taps_)
        tap = static_cast<float>(tap * (sum / gain));
}

std::span<const float> SymmetricFir::filter_block(std::span<const float> ring, SampleBlock block) {
    // A fixed number of outputs side by side, which the compiler keeps in vector registers.
    constexpr int LANES = 16;
    // Rounded up to whole groups of lanes, 20 samples to 32; the surplus outputs are cut off on
    // return.
    output_.resize((block.count + LANES - 1) / LANES * LANES);
    input_.resize(output_.size() + 2 * reach());
    for (int n = 0; n < block.count + 2 * reach(); ++n)
        input_[n] = ring[block.at(n - 2 * reach())];

    for (int first = 0; first < block.count; first += LANES) {
        const float* centre = &input_[first + reach()];
        std::array<float, LANES> sums{};
        for (int k = reach(); k >= 0; --k) {
            // At k = 0 both sides are the same sample, hence half the tap.
            const float tap = k == 0 ? taps_[0] / 2 : taps_[k];
#pragma GCC unroll 16
            for (int lane = 0; lane < LANES; ++lane)
                sums[lane] += tap * (centre[lane + k] + centre[lane - k]);
        }
        std::ranges::copy(sums, &output_[first]);
    }
    return std::span(output_).first(block.count);
}

SymmetricFir make_fir_lowpass(int size, double cutoff) {
    constexpr int WINDOW_POWER = 7;
    constexpr float THRESHOLD = 1e-5F;
    const std::vector<float> passband(clamp_to_int(cutoff * size, 1, size / 2 - 1), 1.0F);
    return {passband, make_window_float(WINDOW_FULL, size, WINDOW_POWER), THRESHOLD, 1};
}

} // namespace nivora
