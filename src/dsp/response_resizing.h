#pragma once

#include "dsp/complex.h"

#include <span>
#include <vector>

// Changing the resolution of a filter response. A point holds one complex value for each of `channels`.
namespace nivora {

/// Turns a frequency response into its impulse response, time zero first, in place.
void transform_filtercorr_double(std::span<Complex> response, int channels);

enum class Domain { TIME, FREQUENCY };
inline constexpr int MIN_RESPONSE_POINTS = 8;

/// Stretches or cuts an impulse response of at least MIN_RESPONSE_POINTS to `size` points, a power of two,
/// without leaving a step, and gives the result in the domain asked for.
std::vector<Complex> resize_filtercorr(std::span<const Complex> impulse_response, int channels, int size,
                                       Domain result);

/// Brings a curve to the length of `out`: by block means when that is shorter, else by interpolation.
/// out[0] is always 0.
void resample_floats(std::span<const float> in, std::span<float> out);

} // namespace nivora
