#pragma once

#include "dsp/complex.h"

#include <span>

// The passes that run over every bin of every transform. The first span sets the length.
namespace nivora {

/// bins *= factors
void multiply_bins(std::span<Complex> bins, std::span<const Complex> factors);
/// power = |bins|^2
void store_power(std::span<const Complex> bins, std::span<float> power);
/// bins *= factors, then sum += |bins|^2, in one pass.
void multiply_and_add_power(std::span<Complex> bins, std::span<const Complex> factors, std::span<float> sum);
/// power = |bins|^2, then sum += power, in one pass.
void store_and_add_power(std::span<const Complex> bins, std::span<float> power, std::span<float> sum);
/// sum += values
void add_values(std::span<const float> values, std::span<float> sum);
/// wide += entering - leaving in double precision; sum = wide rounded to float, but at least `floor`.
void slide_sum(std::span<const float> entering, std::span<const float> leaving, float floor,
               std::span<double> wide, std::span<float> sum);
/// logs = log10(values), for positive finite values. It may work in place.
void log10_values(std::span<const float> values, std::span<float> logs);
/// The index of the first value above `limit`, or the number of values.
std::size_t find_above(std::span<const float> values, float limit);

/// Their plain twins, which also finish what does not fill a vector.
namespace plain {

void multiply_bins(std::span<Complex> bins, std::span<const Complex> factors);
void store_power(std::span<const Complex> bins, std::span<float> power);
void multiply_and_add_power(std::span<Complex> bins, std::span<const Complex> factors, std::span<float> sum);
void store_and_add_power(std::span<const Complex> bins, std::span<float> power, std::span<float> sum);
void add_values(std::span<const float> values, std::span<float> sum);
void slide_sum(std::span<const float> entering, std::span<const float> leaving, float floor,
               std::span<double> wide, std::span<float> sum);
void log10_values(std::span<const float> values, std::span<float> logs);
std::size_t find_above(std::span<const float> values, float limit);

} // namespace plain
} // namespace nivora
