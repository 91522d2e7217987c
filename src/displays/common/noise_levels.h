#pragma once

#include <cstdint>
#include <optional>
#include <span>

// A spectrum or waterfall that follows the noise floor shows the noise dark and a signal bright whatever the
// level of the input. It moves its scale only when the noise has left a band, so that the picture stands
// still while the band does.
namespace nivora {

/// Where the noise floor may lie on a scale before the scale moves, and where a move puts it.
struct NoiseBand {
    double low;
    double high;
    double target;
};

/// On a spectrum's height, from 0 at its foot to 1 at its top: low enough to leave most of the height to
/// the signals, and high enough to show the noise's grain.
inline constexpr NoiseBand SPECTRUM_NOISE_BAND{.low = 0.08, .high = 0.45, .target = 0.25};
/// In colour steps of a waterfall, for the upper part of the noise's grain: dark colours above black. The
/// grain of lines of few spectra reaches some 4 dB above their median, and stays dark too; the noise of well
/// averaged lines comes to step 3.
inline constexpr NoiseBand WATERFALL_NOISE_BAND{.low = 1.5, .high = 6.5, .target = 3};

/// By how much the noise floor must move on its scale to come to the band's target; 0 while it lies in the
/// band.
double noise_band_change(double noise, NoiseBand band);

/// Where the upper part of the noise's grain lies among the levels that hold data: their lower quartile,
/// raised by the grain, the median difference between neighbouring points (`step` values apart). Signals may
/// take most of the points, and the filter's skirts some, without being taken for the noise.
std::optional<float> waterfall_noise_level(std::span<const std::int16_t> levels, int step);
/// The lower quartile of the powers that are above zero: within a dB or two of the noise floor of an averaged
/// spectrum, however much of it signals take.
std::optional<float> spectrum_noise_floor(std::span<const float> powers);

} // namespace nivora
