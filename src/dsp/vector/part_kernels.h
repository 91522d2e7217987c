#pragma once

#include "dsp/complex.h"

#include <span>

// A spectrum parted in two by a mask, and two parts put side by side again. The first span sets the length.
namespace nivora {

/// Each bin goes to `weak` where its factor in `mask` equals `weak_factor` and to `strong` elsewhere; the
/// other part gets zero there. Gives the number of weak bins.
int split_bins(std::span<const Complex> bins, std::span<const float> mask, float weak_factor,
               std::span<Complex> weak, std::span<Complex> strong);

/// Point p of `out` becomes (weak[p], strong[p]) x scale, added onto the point it held when `add`. Unless
/// `weak_power` is empty, it gets |weak value as stored|^2 of each point.
void interleave_parts(std::span<const Complex> weak, std::span<const Complex> strong, float scale, bool add,
                      std::span<float> out, std::span<float> weak_power);

/// Their plain twins, which also finish what does not fill a vector.
namespace plain {

int split_bins(std::span<const Complex> bins, std::span<const float> mask, float weak_factor,
               std::span<Complex> weak, std::span<Complex> strong);
void interleave_parts(std::span<const Complex> weak, std::span<const Complex> strong, float scale, bool add,
                      std::span<float> out, std::span<float> weak_power);

} // namespace plain
} // namespace nivora
