#pragma once

#include <vector>

namespace nivora {

/// The third FFT's window, and the facts about it that the baseband filter is built on.
struct Fft3Shape {
    std::vector<float> window;
    /// The amplitude that a tone leaks into a bin this many bins away, as far as it is above the rounding
    /// noise. Entry 0 is 1.
    std::vector<float> leakage;
    int window_halfwidth = 0; ///< bins over which that is above -100 dB
    /// For each bin, the power gain that undoes the first mixer's taper; it falls to zero at the ends.
    std::vector<float> edge_taper;

    int size() const { return static_cast<int>(window.size()); }
};

Fft3Shape make_fft3_shape(int size, int window_power);

} // namespace nivora
