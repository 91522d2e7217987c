#pragma once

#include "dsp/complex.h"

#include <span>

// Between points that hold a value for each channel side by side, and planes that hold one channel each.
// Both spans have the same length.
namespace nivora {

void separate_channels(std::span<const Complex> points, int channels, std::span<Complex> planes);
void join_channels(std::span<const Complex> planes, int channels, std::span<Complex> points);

/// Their plain twins, which also serve the shapes that do not suit the vectors.
namespace plain {

void separate_channels(std::span<const Complex> points, int channels, std::span<Complex> planes);
void join_channels(std::span<const Complex> planes, int channels, std::span<Complex> points);

} // namespace plain
} // namespace nivora
