#include "displays/baseband/gain_bar_scale.h"

#include <algorithm>
#include <cmath>

namespace nivora {
namespace {

// dB = LINEAR u + CUBIC u³ for u from -1 to 1: a quarter of the reach in the middle half of the bar, at 0.4
// dB a row in the middle of a bar of 110 rows.
constexpr double LINEAR = 22;
constexpr double CUBIC = GAIN_BAR_REACH_DB - LINEAR;

} // namespace

double gain_bar_db(double height) {
    const double u = 2 * std::clamp(height, 0.0, 1.0) - 1;
    return LINEAR * u + CUBIC * u * u * u;
}

double gain_bar_height(double db) {
    // The one real root of u³ + p u + q = 0, p > 0.
    const double p = LINEAR / CUBIC;
    const double q = -std::clamp(db, -GAIN_BAR_REACH_DB, GAIN_BAR_REACH_DB) / CUBIC;
    const double root = std::sqrt(q * q / 4 + p * p * p / 27);
    const double u = std::cbrt(-q / 2 + root) + std::cbrt(-q / 2 - root);
    return std::clamp((u + 1) / 2, 0.0, 1.0);
}

} // namespace nivora
