#pragma once

#include "wideband/calibration/filter_correction.h"

#include <optional>

// Near the centre of an I/Q receiver's band the measured correction is spoilt by the AC coupling of the audio
// stages. Its parts that are even and odd about the centre are smooth, so polynomials carry them across.
namespace nivora {

/// A correction as four curves over the lower half of the band.
struct SymmetricParts {
    PerChannel<float> antisymmetric_amplitude; ///< a point over its mirror image
    PerChannel<float> antisymmetric_phase;
    PerChannel<float> symmetric_amplitude; ///< the geometric mean of the two
    PerChannel<float> symmetric_phase;
    /// How far a point is to be trusted: less where the correction had to raise it much.
    std::vector<float> calib_fit_weight;

    explicit SymmetricParts(const PerChannel<Complex>& factors);

    /// Scales the symmetric amplitude so that it is 1 at its lowest from point `first` up to `end`.
    void scale_to(int first, int end);

    /// The whole correction again. Its two outermost points are 0.
    PerChannel<Complex> recombine() const;
};

/// A polynomial in the distance from the centre, which is 1 at the end of the band.
struct PolynomialForm {
    bool even = false;     ///< only even powers, or else only odd ones
    bool constant = false; ///< with a constant term, whatever the others
    float offset = 0;      ///< added to the polynomial
};

struct PolynomialFit {
    PerChannel<float> coefficients;
    PerChannel<float> values; ///< at every point of the curve that was fitted

    int terms() const { return points_of(coefficients); }
};

/// Fits the points from `first` up to `end`. Nothing when they cannot tell that many terms apart.
std::optional<PolynomialFit> cdisc_poly_fit(const PerChannel<float>& curves, std::span<const float> weight,
                                            int first, int end, PolynomialForm form, int terms);

} // namespace nivora
