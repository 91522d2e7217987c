#pragma once

#include "dsp/complex.h"

#include <span>

// Per-sample measurements of the baseband signal. The vector kernels do the plain twins' arithmetic,
// operation for operation and without fused products, so that both give the same results to the bit.
namespace nivora {

/// Each point of `carrier` becomes its unit phasor, where it is not zero; `amplitude` gets its former
/// magnitude, or `least` for none, and `coherent` gets `raw` x the conjugate phasor, less the magnitude on
/// the real part when `less_carrier`. The first span sets the length.
void detect_coherently(std::span<Complex> carrier, std::span<const Complex> raw, bool less_carrier,
                       float least, std::span<float> amplitude, std::span<Complex> coherent);

/// The cell of a `size` x `size` matrix (row: imaginary part) on which each point x `scale` falls, with the
/// points outside pulled in to the circle of radius `limit`, and NaN in the first row and column.
void phase_cells(std::span<const Complex> points, float scale, float limit, int size, std::span<int> cells);

/// Their plain twins, which also finish what does not fill a vector.
namespace plain {

void detect_coherently(std::span<Complex> carrier, std::span<const Complex> raw, bool less_carrier,
                       float least, std::span<float> amplitude, std::span<Complex> coherent);
void phase_cells(std::span<const Complex> points, float scale, float limit, int size, std::span<int> cells);

} // namespace plain
} // namespace nivora
