/*
 * Estimates a peak from three samples and solves linear least squares for real or complex data
 * over real basis functions. The solver is a Householder QR with pivoting: each step takes the
 * basis row with the most length left and reflects the later rows and the data, and back
 * substitution then yields the coefficients. The rows and the data serve as its workspace.
 */
#include "dsp/fits.h"

#include "core/threads/kill.h"

#include <algorithm>
#include <array>
#include <cmath>

namespace nivora {
namespace {

constexpr int ERR_TOO_MANY_TERMS = 1051;

/// A basis function with less than this share of its length left, once the others are taken out, is one of
/// theirs as far as floats can tell.
constexpr double DEPENDENCE_LIMIT = 3e-7;

/// Sums are made in double precision: Sum is double or ComplexDouble.
template <class Sum, class Value>
Sum dot(std::span<const float> row, std::span<const Value> values) {
    Sum sum = 0;
    for (std::size_t i = 0; i < row.size(); ++i)
        sum += double{row[i]} * Sum(values[i]);
    return sum;
}

double length(std::span<const float> row) {
    return std::sqrt(dot<double>(row, row));
}

/// The Householder reflection in the plane normal to `mirror`; `scale` is 2 / |mirror|^2.
template <class Sum, class Value>
void reflect(std::span<Value> values, std::span<const float> mirror, double scale) {
    const Sum along = scale * dot<Sum, Value>(mirror, values);
    for (std::size_t i = 0; i < mirror.size(); ++i)
        values[i] = Value(Sum(values[i]) - along * double{mirror[i]});
}

template <class Sum, class Value>
int lsq_fit(std::span<float> lsq_basis, std::span<Value> lsq_data, std::span<Value> lsq_coef) {
    const int lsq_terms = static_cast<int>(lsq_coef.size());
    const int lsq_points = static_cast<int>(lsq_data.size());
    if (lsq_terms > LSQ_MAX_TERMS) {
        nvrerr(ERR_TOO_MANY_TERMS);
        return -1;
    }
    if (lsq_terms == 0 || lsq_terms > lsq_points)
        return -1;

    const auto row = [&](int term) { return lsq_basis.subspan(std::size_t(term) * lsq_points, lsq_points); };
    std::array<int, LSQ_MAX_TERMS> order{}; // of the terms, as the pivoting takes them
    std::array<double, LSQ_MAX_TERMS> full_length{};
    std::array<double, LSQ_MAX_TERMS> diagonal{};
    for (int term = 0; term < lsq_terms; ++term) {
        order[term] = term;
        full_length[term] = length(row(term));
    }

    for (int step = 0; step < lsq_terms; ++step) {
        // Reflections keep lengths, so the part from step on is what remains of a term once those
        // already taken are removed.
        const auto left_of = [&](int term) { return length(row(term).subspan(step)); };
        std::swap(order[step],
                  *std::ranges::max_element(std::span(order).subspan(step, lsq_terms - step), {}, left_of));
        const double left = left_of(order[step]);
        // The negated comparison also ends the fit on an all-zero row or a NaN.
        if (!(left > DEPENDENCE_LIMIT * full_length[order[step]]))
            return -1;

        const auto mirror = row(order[step]).subspan(step);
        // The sign opposite to mirror[0] lets the subtraction below add magnitudes, without
        // cancellation. A row (3, 4) has length 5, so the diagonal is -5 and the mirror becomes
        // (8, 4); with scale 2 / 80 it would reflect (3, 4) to (-5, 0).
        diagonal[step] = -std::copysign(left, mirror[0]);
        mirror[0] -= static_cast<float>(diagonal[step]);
        const double scale = 2 / dot<double, float>(mirror, mirror);
        for (int later = step + 1; later < lsq_terms; ++later)
            reflect<double>(row(order[later]).subspan(step), mirror, scale);
        reflect<Sum>(lsq_data.subspan(step), mirror, scale);
    }

    std::array<Value, LSQ_MAX_TERMS> solution{};
    for (int step = lsq_terms - 1; step >= 0; --step) {
        // Entries ahead of a row's own step still hold the triangular factor. The diagonal entry
        // itself was overwritten by the mirror, hence the separate array.
        Sum rest = lsq_data[step];
        for (int later = step + 1; later < lsq_terms; ++later)
            rest -= Sum(solution[order[later]]) * double{row(order[later])[step]};
        solution[order[step]] = Value(rest / diagonal[step]);
        if (!std::isfinite(std::abs(solution[order[step]])))
            return -1;
    }
    std::copy_n(solution.begin(), lsq_terms, lsq_coef.begin());
    return 0;
}

} // namespace

Peak parabolic_peak(float left, float middle, float right) {
    const float curvature = left + right - 2 * middle;
    // Without a downward bend there is no maximum between the samples, so the larger outer one
    // wins, and a tie goes right.
    if (curvature >= 0)
        return left <= right ? Peak{right, 1} : Peak{left, -1};
    // Samples 1, 3, 2 give curvature -3 and tilt -1, so position 1/6 and amplitude 3 + 1/12. With
    // 0, 2, 3 the vertex would lie at 1.5, and the position is clamped to 1.
    const float tilt = left - right;
    return {.amplitude = middle - tilt * (tilt / (4 * curvature)),
            .position = std::clamp(tilt / (2 * curvature), -1.0F, 1.0F)};
}

int lsq_fit_real(std::span<float> lsq_basis, std::span<float> lsq_data, std::span<float> lsq_coef) {
    return lsq_fit<double>(lsq_basis, lsq_data, lsq_coef);
}

int lsq_fit_pairs(std::span<float> lsq_basis, std::span<Complex> lsq_data, std::span<Complex> lsq_coef) {
    return lsq_fit<ComplexDouble>(lsq_basis, lsq_data, lsq_coef);
}

} // namespace nivora
