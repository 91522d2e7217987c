#pragma once

#include "dsp/complex.h"

#include <span>

// The two parts of a signal, weak and strong, put side by side. The first span sets the length.
namespace nivora {

/// Point p of `out` becomes (weak[p], strong[p]) x scale, added onto the point it held when `add`. Unless
/// `weak_power` is empty, it gets |weak value as stored|^2 of each point.
void interleave_parts(std::span<const Complex> weak, std::span<const Complex> strong, float scale, bool add,
                      std::span<float> out, std::span<float> weak_power);

/// Point p of `out` becomes (weak[p] + weak_before[p], strong[p] + strong_before[p]) x scale: the parts of a
/// transform joined to those that the transform before left for the same points. `weak_power` as above.
void interleave_part_sums(std::span<const Complex> weak, std::span<const Complex> weak_before,
                          std::span<const Complex> strong, std::span<const Complex> strong_before,
                          float scale, std::span<float> out, std::span<float> weak_power);

/// Their plain twins, which also finish what does not fill a vector.
namespace plain {

void interleave_parts(std::span<const Complex> weak, std::span<const Complex> strong, float scale, bool add,
                      std::span<float> out, std::span<float> weak_power);
void interleave_part_sums(std::span<const Complex> weak, std::span<const Complex> weak_before,
                          std::span<const Complex> strong, std::span<const Complex> strong_before,
                          float scale, std::span<float> out, std::span<float> weak_power);

} // namespace plain
} // namespace nivora
