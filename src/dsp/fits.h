#pragma once

#include "dsp/complex.h"

#include <span>

namespace nivora {

struct Peak {
    float amplitude;
    float position; ///< -1 to 1
};

/// The maximum among three samples at -1, 0 and 1. The amplitude lies twice as far above the middle sample
/// as the vertex of the parabola does, which the callers' thresholds allow for.
Peak parabolic_peak(float left, float middle, float right);

inline constexpr int LSQ_MAX_TERMS = 25;

/// Least squares: finds the `lsq_coef` whose sum over the basis functions comes nearest to `lsq_data`.
/// `lsq_basis` holds lsq_coef.size() rows of lsq_data.size() values; it and the data are overwritten.
/// Returns 0, or -1 with `lsq_coef` untouched when the basis functions are not independent.
[[nodiscard]] int lsq_fit_real(std::span<float> lsq_basis, std::span<float> lsq_data,
                               std::span<float> lsq_coef);
[[nodiscard]] int lsq_fit_pairs(std::span<float> lsq_basis, std::span<Complex> lsq_data,
                                std::span<Complex> lsq_coef);

} // namespace nivora
