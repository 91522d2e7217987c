#pragma once

#include <cstdint>
#include <vector>

// Window tables. A window is named by its power: 0 is no window at all, 8 and 9 are the two special shapes,
// and any other number is that power of a sine.
namespace nivora {

inline constexpr int WINDOW_POWER_GAUSSIAN = 8;
inline constexpr int WINDOW_POWER_FLAT_TOP = 9; ///< with erfc edges

/// The numbers stand in `fft_versions`.
enum WindowKind {
    WINDOW_HALF = 0,       ///< size / 2 + 1 values, up to the centre; mean square 1
    WINDOW_PAIRED = 1,     ///< size values: w[0], w[size / 2], w[1], w[size / 2 + 1], ...; mean square 1
    WINDOW_REAL_HALF = 2,  ///< size + 1 values: WINDOW_HALF of twice the size
    WINDOW_RECIPROCAL = 3, ///< size / 2 + 1 values: 1, then 1 / w[i] of the window with peak 1
    WINDOW_FULL = 4,       ///< size values; mean square 1
    WINDOW_RAMP = 5,       ///< size / 2 + 1 values rising from 0 to 1 along an erfc; the power is ignored
    WINDOW_RAMP_WEIGHT = 6 ///< size values, symmetric: 1 / (ramp + 0.0005)^2; the power is ignored
};

/// Power 0 gives a table of ones.
std::vector<float> make_window_float(WindowKind kind, int size, int power);

/// WINDOW_FULL: size values with 32767 at the peak. WINDOW_RECIPROCAL: size / 2 + 1 values of 16256 / w[i],
/// at most 32766, and 0 where w[i] is 0.
std::vector<std::int16_t> make_window_short(WindowKind kind, int size, int power);

/// The fraction by which consecutive transforms overlap so that their windows meet at half height.
float window_overlap(int power);

} // namespace nivora
