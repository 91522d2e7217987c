/*
 * Converts one polarization between coefficients, a pair of angles, and a level ratio with a
 * phase. The tangent of the angle is the ratio of the channels, which links the forms. Turning the
 * sign of all three coefficients leaves the polarization the same, and the conversions use that to
 * keep results in one range.
 */
#include "displays/polarization/pol_weights.h"

#include "displays/common/angles.h"

#include <algorithm>
#include <cmath>

namespace nivora {
namespace {

double to_tenths(double value) {
    return std::round(10 * value) / 10 + 0.0; // adding 0 takes the sign off -0
}

} // namespace

PolWeights PolWeights::from_angles(double angle, double ellipticity) {
    return {std::cos(angle), std::sin(angle) * std::cos(ellipticity),
            std::sin(angle) * std::sin(ellipticity)};
}

PolWeights PolWeights::from_phasing(Phasing phasing) {
    const double ratio = std::pow(10, std::clamp(phasing.db, -Phasing::MAX_DB, Phasing::MAX_DB) / 20);
    return from_angles(std::atan(ratio), radians(phasing.degrees)).normalised();
}

PolWeights PolWeights::normalised() const {
    const double norm = std::sqrt(c1 * c1 + c2 * c2 + c3 * c3);
    // A zero, infinite or NaN norm cannot be divided out; the result is then channel 1 alone.
    if (!std::isnormal(norm))
        return {};
    const double factor = (c2 < 0 ? -1 : 1) / norm;
    return {c1 * factor, c2 * factor, c3 * factor};
}

PolWeights PolWeights::with_ellipticity(double ellipticity) const {
    // With all the power in one channel a phase would be lost at once, so each keeps a trace.
    constexpr double TRACE = 0.0001;
    const double first = c1 != 0 ? c1 : TRACE;
    const double second = std::copysign(std::max(std::hypot(c2, c3), TRACE), c2 < 0 ? -1 : 1);
    return {first, second * std::cos(ellipticity), second * std::sin(ellipticity)};
}

Phasing PolWeights::phasing() const {
    const double db = 20 * std::log10(std::tan(std::atan2(std::hypot(c2, c3), std::abs(c1))));
    // Moves the sign of c1 over to channel 2, so the phase is against a positive channel 1.
    const double sign = c1 < 0 ? -1 : 1;
    return {to_tenths(std::clamp(db, -Phasing::MAX_DB, Phasing::MAX_DB)),
            to_tenths(degrees(std::atan2(sign * c3, sign * c2)))};
}

double PolWeights::angle() const {
    return std::atan2(std::hypot(c2, c3), c1);
}

double PolWeights::ellipticity() const {
    return c3 != 0 ? std::atan2(c3, c2) : 0;
}

std::complex<double> channel_2_correction(double gain_db, double phase_degrees) {
    constexpr double NEGLIGIBLE = 0.0001;
    const auto factor = std::polar(std::pow(10, -gain_db / 20), radians(phase_degrees));
    return std::abs(factor.real() - 1) < NEGLIGIBLE && std::abs(factor.imag()) < NEGLIGIBLE ? 1 : factor;
}

double next_multiple(double value, double step) {
    // Without this margin 0.6 with step 0.2 would stay at 0.6, as the quotient falls just below 3;
    // with it the result is 0.8.
    constexpr double ALREADY_THERE = 0.01; // of a step
    return (std::floor(value / step + ALREADY_THERE) + 1) * step;
}

} // namespace nivora
