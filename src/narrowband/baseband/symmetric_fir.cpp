#include "narrowband/baseband/symmetric_fir.h"

#include "core/base/saturate.h"
#include "dsp/fft/fft.h"
#include "dsp/windows.h"

#include <cmath>
#include <numeric>

namespace nivora {

SymmetricFir::SymmetricFir(std::span<const float> response, std::span<const float> window, float threshold,
                           float sum) {
    const std::size_t size = window.size();
    std::vector<ComplexDouble> impulse(size);
    for (std::size_t bin = 0; bin < response.size(); ++bin)
        impulse[bin] = impulse[(size - bin) % size] = response[bin];
    DoubleFft(static_cast<int>(size)).forward(impulse);

    taps_.resize(size / 2);
    for (std::size_t n = 0; n < taps_.size(); ++n)
        taps_[n] = static_cast<float>(impulse[n].real()) * window[size / 2 + n];
    while (taps_.size() > 1 && std::abs(taps_.back()) < threshold * taps_[0])
        taps_.pop_back();

    const double gain = 2 * std::accumulate(taps_.begin(), taps_.end(), 0.0) - taps_[0];
    for (float& tap : taps_)
        tap = static_cast<float>(tap * (sum / gain));
}

SymmetricFir make_fir_lowpass(int size, double cutoff) {
    constexpr int WINDOW_POWER = 7;
    constexpr float THRESHOLD = 1e-5F;
    const std::vector<float> passband(clamp_to_int(cutoff * size, 1, size / 2 - 1), 1.0F);
    return {passband, make_window_float(WINDOW_FULL, size, WINDOW_POWER), THRESHOLD, 1};
}

} // namespace nivora
