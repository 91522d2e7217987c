/*
 * Splits complex factors into parts that are symmetric and antisymmetric about the centre of the
 * spectrum, and fits polynomials to such curves. The constructor pairs each point of the lower
 * half with its mirror in the upper half, and recombine() undoes this. cdisc_poly_fit() works on
 * one set of half-length curves, with weights such as calib_fit_weight.
 */
#include "wideband/calibration/centre_fit.h"

#include "dsp/fits.h"

#include <algorithm>
#include <cmath>

namespace nivora {
namespace {

/// The amplitude that stands in for a silent mirror point, relative to the point itself.
constexpr float SILENT_MIRROR = 1e-5F;

double basis(PolynomialForm form, int term, int point, int half_size) {
    if (form.constant && term == 0)
        return 1;
    // The distance runs from 1 at point 0 to nearly 0 at the last point, as the centre lies half a
    // point beyond it. Even forms use the powers 2, 4, 6 and odd ones 1, 3, 5, after the constant
    // if there is one.
    const double distance = 1 - point / (half_size - 0.5);
    return std::pow(distance, 2 * (term - form.constant) + (form.even ? 2 : 1));
}

} // namespace

SymmetricParts::SymmetricParts(const PerChannel<Complex>& factors) {
    const int half = points_of(factors) / 2;
    antisymmetric_amplitude = antisymmetric_phase = symmetric_amplitude = symmetric_phase =
        make_per_channel<float>(factors.size(), half);
    calib_fit_weight.resize(half);

    for (int point = 0; point < half; ++point) {
        float largest = 0;
        for (std::size_t channel = 0; channel < factors.size(); ++channel) {
            const Complex low = factors[channel][point];
            const Complex high = factors[channel][2 * half - 1 - point];
            const float low_gain = std::abs(low);
            const float high_gain = std::abs(high) > 0 ? std::abs(high) : SILENT_MIRROR * low_gain;
            antisymmetric_phase[channel][point] = (std::arg(low) - std::arg(high)) / 2;
            symmetric_phase[channel][point] = (std::arg(low) + std::arg(high)) / 2;
            // Without this a pair that is silent on both sides would divide 0 by 0.
            if (low_gain == 0)
                continue;
            antisymmetric_amplitude[channel][point] = low_gain / high_gain;
            // The geometric mean. Gains of 4 and 1 give a ratio of 4 and a mean of 2, from which
            // recombine() gets 2 * 2 and 2 / 2 back. Two separate roots keep the product from
            // overflowing.
            symmetric_amplitude[channel][point] = std::sqrt(low_gain) * std::sqrt(high_gain);
            if (std::abs(high) > 0)
                largest = std::max(largest, symmetric_amplitude[channel][point]);
        }
        // One weight serves all channels and evens out strong and weak points; a weight of 0 takes
        // a point out of the fit.
        calib_fit_weight[point] = largest > 0 ? 1 / largest : 0;
    }
}

void SymmetricParts::scale_to(int first, int end) {
    // The range must not be empty. A largest weight of 4 becomes 1 and the amplitudes grow
    // fourfold, so weight times amplitude stays the same. The antisymmetric amplitudes are ratios
    // and need no scaling.
    const float scale = *std::max_element(calib_fit_weight.begin() + first, calib_fit_weight.begin() + end);
    if (scale == 0)
        return;
    for (auto& curve : symmetric_amplitude)
        for (float& amplitude : curve)
            amplitude *= scale;
    for (float& weight : calib_fit_weight)
        weight /= scale;
}

PerChannel<Complex> SymmetricParts::recombine() const {
    const int half = points_of(symmetric_amplitude);
    auto factors = make_per_channel<Complex>(symmetric_amplitude.size(), 2 * half);
    for (std::size_t channel = 0; channel < factors.size(); ++channel) {
        // Starts at 1, so point 0 and its mirror, the last point, are not computed.
        for (int point = 1; point < half; ++point) {
            const float mean = symmetric_amplitude[channel][point];
            const float ratio = antisymmetric_amplitude[channel][point];
            if (!(mean > 0 && ratio > 0))
                continue;
            const Complex even = std::polar(mean, symmetric_phase[channel][point]);
            const Complex odd = std::polar(std::sqrt(ratio), antisymmetric_phase[channel][point]);
            factors[channel][point] = even * odd;
            factors[channel][2 * half - 1 - point] = even / odd;
        }
    }
    return factors;
}

std::optional<PolynomialFit> cdisc_poly_fit(const PerChannel<float>& curves, std::span<const float> weight,
                                            int first, int end, PolynomialForm form, int terms) {
    // Fewer points than terms would leave the coefficients undetermined.
    if (end - first < terms)
        return std::nullopt;
    const int half = points_of(curves);
    PolynomialFit fit;
    for (const auto& curve : curves) {
        std::vector<float> lsq_matrix;
        std::vector<float> lsq_targets;
        // The matrix is stored term by term, with all points of one term together. Matrix and
        // targets carry the same weight, so the weight scales each point's error and not the
        // solution.
        for (int term = 0; term < terms; ++term)
            for (int point = first; point < end; ++point)
                lsq_matrix.push_back(weight[point] * static_cast<float>(basis(form, term, point, half)));
        for (int point = first; point < end; ++point)
            lsq_targets.push_back(weight[point] * (curve[point] - form.offset));

        auto& coefficients = fit.coefficients.emplace_back(terms);
        // One channel that cannot be solved discards the fits of the others too.
        if (lsq_fit_real(lsq_matrix, lsq_targets, coefficients) != 0)
            return std::nullopt;

        auto& values = fit.values.emplace_back();
        // The curve is evaluated over the whole half, so outside `first` to `end` the values are
        // extrapolated.
        for (int point = 0; point < half; ++point) {
            double sum = form.offset;
            for (int term = 0; term < terms; ++term)
                sum += coefficients[term] * basis(form, term, point, half);
            values.push_back(static_cast<float>(sum));
        }
    }
    return fit;
}

} // namespace nivora
