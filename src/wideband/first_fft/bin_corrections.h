#pragma once

#include "dsp/complex.h"

#include <span>

// What is done to a transform of the first FFT before anybody sees it. A bin holds a value for each of
// `channels`. The `edge` bins at either end are of no use to anybody and are left as they are.
namespace nivora {

/// Takes from every bin what its mirror image has leaked into it. `leakage` has the layout of the transform.
void cancel_images(std::span<Complex> transform, std::span<const Complex> leakage, int channels, int edge);

/// Reverses the frequency axis, giving what the input would have given with I and Q exchanged.
void mirror_bins(std::span<Complex> transform, int channels, int edge);

/// Multiplies the second of two channels by `factor`.
void scale_second_channel(std::span<Complex> transform, Complex factor, int edge);

inline Complex parts_exchanged(Complex value) {
    return {value.imag(), value.real()};
}

} // namespace nivora
