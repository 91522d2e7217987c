#pragma once

#include <span>
#include <vector>

namespace nivora {

/// The sum of the last few spectra, for one addition and one subtraction a value. Subtracting a strong
/// signal leaves rounding errors behind, so a moving slice is summed afresh each time.
class RunningSpectrum {
public:
    RunningSpectrum() = default;
    /// Both are zeroed, and `history` is a whole number of spectra. `sum` is written with store_relaxed.
    RunningSpectrum(std::span<float> history, std::span<float> sum, float floor)
        : history_(history), sum_(sum), floor_(floor) {}

    void add(std::span<const float> spectrum);

private:
    std::span<float> history_;
    std::span<float> sum_;
    float floor_ = 0;
    std::size_t oldest_ = 0;
    std::size_t sweep_ = 0;
    std::vector<float> slice_; ///< work space for the new sums
};

/// How far the `strength`-th strongest bin of a passband, in half per cent of its bins, stands above the
/// weakest fifth, in units of the scatter to be expected of a sum of `averages` spectra. Reorders `power`.
float signal_over_scatter(std::span<float> power, int strength, int averages);

} // namespace nivora
