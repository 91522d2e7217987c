/*
 * Turns the keying spectrum into a speed, given as a fractional bin, and judges whether successive
 * speeds agree. One class wants three close estimates in a row; the other pools four, weighted by
 * power, and drops outliers. A bin of 0 means that no peak was found.
 */
#include "narrowband/morse/keying_speed.h"

#include "dsp/fits.h"

#include <algorithm>
#include <cmath>

namespace nivora {

namespace {

constexpr std::size_t ESTIMATES_TO_AVERAGE = 4;
/// Machine keying holds its speed to well within this share; the peak of noise wanders further.
constexpr float STEADY_SPREAD = 0.05F;

int largest_between(std::span<const float> spectrum, int first, int end) {
    // The range holds at least the bin `first`, so the result is a valid index even when `end` is
    // not beyond it.
    return static_cast<int>(
        std::max_element(spectrum.begin() + first, spectrum.begin() + std::max(first + 1, end)) -
        spectrum.begin());
}

} // namespace

float cw_speed_peak(std::span<const float> spectrum) {
    const int size = static_cast<int>(spectrum.size());
    const int end = size / 2;
    int first = size / 6 + 3;
    if (first > end)
        return 0;
    while (first < end && spectrum[first + 1] < spectrum[first - 1]) // down the slope of the slow changes
        ++first;

    int peak = largest_between(spectrum, first, end);
    // Dashes repeat at half the rate of dots, and may give the stronger line.
    if (const int from = peak * 3 / 2; from < end) {
        // For a peak in bin 100 this searches bins 150 to 250, around the dots' expected 200, as
        // far as `end` allows.
        const int harmonic = largest_between(spectrum, from, std::min(end, peak * 5 / 2 + 1));
        if (2 * spectrum[harmonic] > spectrum[peak])
            peak = harmonic;
    }
    if (!(spectrum[peak] > 0))
        return 0;
    // The peak lies between bin 3 and `end`, so both neighbours exist.
    const float offset = parabolic_peak(std::sqrt(spectrum[peak - 1]), std::sqrt(spectrum[peak]),
                                        std::sqrt(spectrum[peak + 1]))
                             .position;
    return std::isfinite(offset) ? peak + offset : 0;
}

bool SteadySpeed::add(float bin) {
    if (!(bin > 0)) {
        // A spectrum without a peak breaks the row, and three new estimates are needed.
        count_ = 0;
        return false;
    }
    std::shift_left(bins_.begin(), bins_.end(), 1);
    bins_.back() = bin;
    count_ = std::min(count_ + 1, ESTIMATES);
    if (count_ < ESTIMATES)
        return false;
    const auto [low, high] = std::ranges::minmax(bins_);
    // Bins 40, 41 and 42 agree, as 2 is within 2.05; 40 to 43 do not.
    return high - low <= STEADY_SPREAD * (low + high) / 2;
}

bool SpeedEstimates::enough() {
    if (estimates_.size() < ESTIMATES_TO_AVERAGE)
        return false;
    float mean_power = 0;
    for (const Estimate& estimate : estimates_)
        mean_power += estimate.cw_speed_power / ESTIMATES_TO_AVERAGE;
    const auto is_strong = [=](const Estimate& estimate) {
        return estimate.cw_speed_power >= mean_power / 3;
    };
    // Only the weak ones at the front go. Powers 1, 20, 24 and 27 have a mean of 18 and a limit of
    // 6, so the first is dropped and another estimate is awaited.
    estimates_.erase(estimates_.begin(), std::ranges::find_if(estimates_, is_strong));
    return estimates_.size() == ESTIMATES_TO_AVERAGE;
}

std::optional<float> SpeedEstimates::mean_within(float centre, float tolerance) const {
    double weighted = 0, weight = 0;
    for (const auto [bin, power] : estimates_)
        if (std::abs(bin - centre) < tolerance) {
            weighted += static_cast<double>(power) * bin;
            weight += power;
        }
    return weight > 0 ? std::optional(static_cast<float>(weighted / weight)) : std::nullopt;
}

std::optional<float> SpeedEstimates::agreed_bin(float tolerance) const {
    const auto mean = mean_within(0, INFINITY);
    // With a tolerance of 20 and equal powers, bins 100, 102, 104 and 150 average 114; the second
    // pass leaves out 150 and gives 102.
    const auto near_mean = mean ? mean_within(*mean, tolerance) : std::nullopt;
    return near_mean && std::abs(*near_mean - *mean) <= tolerance ? near_mean : std::nullopt;
}

} // namespace nivora
