/*
 * Estimates the signal's polarization from the power sums of successive transforms. Each call of
 * add stores one entry and tests the whole history; once the entries agree, their total is turned
 * back into the terms of the RF channels, and the present polarization moves towards it. The
 * entries are relative to the present polarization, so the history starts empty after each result.
 */
#include "narrowband/baseband/polarization.h"

#include <algorithm>
#include <cmath>
#include <numbers>
#include <span>

namespace nivora {
namespace {

constexpr int MIN_TRANSFORMS = 6;
constexpr int DROPPED_WHEN_FULL = 8;
constexpr double MAX_SCATTER = 0.2;
constexpr double MAX_DEPOLARIZED = 0.12;

/// Of sums whose powers add up to 1: the share that is noise in both channels alike.
double depolarized(const PolarizationSums& sums) {
    // This is 0 for a purely polarized signal, where the squared cross product equals the product
    // of the powers, and 0.25 for equal powers that are unrelated.
    return sums.main * sums.ortho - std::norm(sums.cross);
}

// The two parts must not both be zero. Negating the whole vector only changes the sign of the
// combined signals, not the polarization.
Polarization normalised(double c1, ComplexDouble c23, bool negated) {
    const double scale = (negated ? -1 : 1) / std::sqrt(c1 * c1 + std::norm(c23));
    return {static_cast<float>(scale * c1), Complex(scale * c23)};
}

/// The signal's polarization, on the same side of the sphere as `present`.
Polarization polarization_of(const PolarizationSums& sums, const Polarization& present) {
    const double noise = depolarized(sums);
    const double along = std::sqrt(std::max(sums.main - noise, 0.0));
    // The main signal is taken as real, so the cross product's angle is the phase of the
    // orthogonal one. Main 0.8, ortho 0.2 and cross 0.4 give no noise and amplitudes of 0.894 and
    // 0.447.
    const ComplexDouble across =
        std::polar(std::sqrt(std::max(sums.ortho - noise, 0.0)), std::arg(sums.cross));

    const double c1 = present.c1;
    const ComplexDouble c23 = present.c23;
    // Undoes Polarization::main and ortho, which works because `present` has unit length.
    const ComplexDouble x = along * c1 - across * std::conj(c23);
    const ComplexDouble y = along * c23 + across * c1;
    // The common phase means nothing, so it is chosen to make x real.
    const ComplexDouble turned_y = y * std::polar(1.0, -std::arg(x));
    // A negative dot product with `present` means the opposite side, where averaging the two would
    // cancel them.
    return normalised(std::abs(x), turned_y, std::abs(x) * c1 + (turned_y * std::conj(c23)).real() < 0);
}

/// Interference that enters both receivers alike looks like this, so it is not followed.
bool near_equal_channels(const Polarization& polarization) {
    const auto near = [](double value) { return std::abs(value - std::numbers::sqrt2 / 2) < 0.14; };
    return near(polarization.c1) && near(polarization.c23.real()) && std::abs(polarization.c23.imag()) < 0.16;
}

} // namespace

std::optional<PolarizationSums> PolarizationTracker::agreed_sums() const {
    const auto history = std::span(pol_history_).first(count_);
    PolarizationSums total;
    for (const PolarizationSums& entry : history)
        total = {total.main + entry.main, total.ortho + entry.ortho, total.cross + entry.cross};
    const double power = total.main + total.ortho;
    // Written this way, the test also turns away a power that is not a number.
    if (count_ < MIN_TRANSFORMS || !(power > 0))
        return {};
    total = {total.main / power, total.ortho / power, total.cross / power};

    double scatter = 0;
    double cross_power = 0;
    for (const PolarizationSums& entry : history) {
        // Each cross product is compared with the average scaled to that entry's power, so weak
        // transforms count for little.
        scatter += std::norm((entry.main + entry.ortho) * total.cross - entry.cross);
        cross_power += std::norm(entry.cross);
    }
    if (scatter > MAX_SCATTER * cross_power || depolarized(total) > MAX_DEPOLARIZED)
        return {};
    return total;
}

std::optional<Polarization> PolarizationTracker::add(const PolarizationSums& sums,
                                                     const Polarization& present, int averages) {
    // There is room: a history that fills up without agreement drops its 8 oldest entries, and 17
    // remain.
    pol_history_[count_++] = sums;
    const std::optional<PolarizationSums> agreed = agreed_sums();
    if (!agreed) {
        if (count_ == std::ssize(pol_history_)) {
            std::shift_left(pol_history_.begin(), pol_history_.end(), DROPPED_WHEN_FULL);
            count_ -= DROPPED_WHEN_FULL;
        }
        return {};
    }
    count_ = 0;
    const Polarization target = polarization_of(*agreed, present);
    if (near_equal_channels(target))
        return present;
    // With averages at 10 the present vector counts 9 times and the target once; at 1 or less the
    // target is taken as it is.
    const auto old_weight = static_cast<float>(std::max(averages, 1) - 1);
    const Complex c23 = old_weight * present.c23 + target.c23;
    return normalised(old_weight * present.c1 + target.c1, c23, c23.real() < 0);
}

} // namespace nivora
