/*
 * Estimates where the noise lies from the lower quartile of the values, which strong signals
 * hardly move, and tells how far a scale must shift to suit it. Points without data are left out
 * first, and with none left there is no estimate.
 */
#include "displays/common/noise_levels.h"

#include "core/screen/waterfall_store.h"

#include <algorithm>
#include <cstdlib>
#include <vector>

namespace nivora {
namespace {

/// The value that `fraction` of the values lie below.
template <typename T>
std::optional<float> quantile(std::vector<T> values, double fraction) {
    if (values.empty())
        return {};
    // Rounded to the nearest index: a quarter of five values is 0.25 * 4 + 0.5 = 1.5, so index 1,
    // the second smallest.
    const auto at = values.begin() + static_cast<std::ptrdiff_t>(fraction * double(values.size() - 1) + 0.5);
    std::ranges::nth_element(values, at);
    return static_cast<float>(*at);
}

} // namespace

double noise_band_change(double noise, NoiseBand band) {
    return noise >= band.low && noise <= band.high ? 0 : band.target - noise;
}

std::optional<float> waterfall_noise_level(std::span<const std::int16_t> levels, int step) {
    constexpr std::int16_t EMPTY_SUM = -INT16_MAX; // no power at all, as at a start
    const auto holds_data = [](std::int16_t level) { return level > EMPTY_SUM; };
    std::vector<std::int16_t> data;
    std::vector<int> differences;
    for (std::size_t n = 0; n < levels.size(); ++n) {
        if (!holds_data(levels[n]))
            continue;
        data.push_back(levels[n]);
        if (n + step < levels.size() && holds_data(levels[n + step]))
            differences.push_back(std::abs(levels[n + step] - levels[n]));
    }
    const std::optional<float> lower = quantile(std::move(data), 0.25);
    if (!lower)
        return {};
    // Levels 10, 12, 10, 14, 30 with a step of 1 have the quartile 10 and the differences 2, 2, 4,
    // 16, whose median is taken as 4, so the result is 14. Without any pair the grain counts as 0.
    return *lower + quantile(std::move(differences), 0.5).value_or(0);
}

std::optional<float> spectrum_noise_floor(std::span<const float> powers) {
    std::vector<float> data;
    std::ranges::copy_if(powers, std::back_inserter(data), [](float power) { return power > 0; });
    return quantile(std::move(data), 0.25);
}

} // namespace nivora
