#pragma once

#include "dsp/complex.h"

#include <fftw3.h>

#include <cmath>
#include <random>
#include <vector>

// Stimuli, and an independent transform to hold the results against.
namespace nivora::test {

inline std::vector<Complex> noise(int count, unsigned seed = 1) {
    std::mt19937 generator(seed);
    std::normal_distribution<float> normal;
    std::vector<Complex> values(count);
    for (Complex& value : values)
        value = {normal(generator), normal(generator)};
    return values;
}

/// `sign` is that of the exponent.
template <class Values>
std::vector<ComplexDouble> reference_dft(const Values& values, int sign = -1) {
    std::vector<ComplexDouble> data(values.begin(), values.end());
    auto* const points = reinterpret_cast<fftw_complex*>(data.data());
    fftw_plan plan = fftw_plan_dft_1d(static_cast<int>(data.size()), points, points, sign, FFTW_ESTIMATE);
    fftw_execute(plan);
    fftw_destroy_plan(plan);
    return data;
}

/// The rms error over the length of `expected`, relative to its rms.
template <class Actual, class Expected>
double relative_error(const Actual& actual, const Expected& expected) {
    double error = 0, total = 0;
    for (std::size_t i = 0; i < expected.size(); ++i) {
        error += std::norm(ComplexDouble(actual[i]) - ComplexDouble(expected[i]));
        total += std::norm(ComplexDouble(expected[i]));
    }
    return std::sqrt(error / total);
}

} // namespace nivora::test
