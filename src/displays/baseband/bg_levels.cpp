/*
 * Estimates the noise floor of waterfall and spectrum as a median, which a few strong signals
 * hardly move, and tells how far a level must shift to reach its target.
 */
#include "displays/baseband/bg_levels.h"

#include "core/screen/waterfall_store.h"

#include <algorithm>
#include <vector>

namespace nivora {
namespace {

template <typename T>
std::optional<float> median(std::vector<T> values) {
    // No usable data gives no floor, rather than a floor of 0.
    if (values.empty())
        return {};
    // Of an even number of values, this is the upper middle one.
    const auto middle = values.begin() + values.size() / 2;
    std::ranges::nth_element(values, middle);
    return static_cast<float>(*middle);
}

} // namespace

double noise_band_change(double noise, NoiseBand band) {
    // For a band of 10 to 20 with target 15, 12 gives 0 and 30 gives -15.
    return noise >= band.low && noise <= band.high ? 0 : band.target - noise;
}

std::optional<float> waterfall_noise_floor(std::span<const std::int16_t> levels) {
    std::vector<std::int16_t> data;
    std::ranges::copy_if(levels, std::back_inserter(data),
                         [](std::int16_t level) { return level != WATERFALL_NO_DATA; });
    return median(std::move(data));
}

std::optional<float> spectrum_noise_floor(std::span<const float> powers) {
    std::vector<float> data;
    std::ranges::copy_if(powers, std::back_inserter(data), [](float power) { return power > 0; });
    return median(std::move(data));
}

} // namespace nivora
