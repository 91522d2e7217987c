#pragma once

#include "dsp/complex.h"

#include <span>

// Between points that hold a value for each channel side by side, and planes that hold one channel each.
namespace nivora {

void separate_channels(std::span<const Complex> points, int channels, std::span<Complex> planes);
void join_channels(std::span<const Complex> planes, int channels, std::span<Complex> points);

/// out = window x the sum of the two values of each point
void add_channels(std::span<const Complex> points, std::span<const float> window, std::span<Complex> out);

/// Their plain twins, which also serve the shapes that do not suit the vectors.
namespace plain {

void separate_channels(std::span<const Complex> points, int channels, std::span<Complex> planes);
void join_channels(std::span<const Complex> planes, int channels, std::span<Complex> points);
void add_channels(std::span<const Complex> points, std::span<const float> window, std::span<Complex> out);

} // namespace plain
} // namespace nivora
