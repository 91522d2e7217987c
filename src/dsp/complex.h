#pragma once

#include <complex>
#include <span>

namespace nivora {

using Complex = std::complex<float>;
using ComplexDouble = std::complex<double>;

/// Views (re, im) pairs as complex values, and back. The standard guarantees the layout.
inline std::span<Complex> as_complex(std::span<float> pairs) {
    return {reinterpret_cast<Complex*>(pairs.data()), pairs.size() / 2};
}

inline std::span<const Complex> as_complex(std::span<const float> pairs) {
    return {reinterpret_cast<const Complex*>(pairs.data()), pairs.size() / 2};
}

inline std::span<float> as_floats(std::span<Complex> values) {
    return {reinterpret_cast<float*>(values.data()), 2 * values.size()};
}

inline std::span<const float> as_floats(std::span<const Complex> values) {
    return {reinterpret_cast<const float*>(values.data()), 2 * values.size()};
}

} // namespace nivora
