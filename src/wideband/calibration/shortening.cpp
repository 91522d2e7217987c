/*
 * Prepares a measured filter correction for storage as a short impulse response. remove_spikes
 * scales the channels, looks for narrow peaks in the roughness summed over them, and levels the
 * amplitude across each peak in every channel. impulse_response turns the factors into a time
 * response, and ShorteningAdvice works out from such a response how many points are worth keeping.
 * The passband, found once from the desired shape, bounds both the scaling and the search.
 */
#include "wideband/calibration/shortening.h"

#include "dsp/response_resizing.h"

#include <algorithm>
#include <numeric>
#include <optional>

namespace nivora {
namespace {

// Also keeps the second differences inside the array: the roughness at a point reads three points
// to either side.
constexpr int END_MARGIN = 5;    // points
constexpr float SPIKE_TOP = 100; // times the mean roughness
constexpr float SPIKE_FOOT = 20;
constexpr float SPIKE_SKIRT = 4; // ratio by which the roughness still falls beside a spike
constexpr double NEGLIGIBLE_LOSS = 0.0001;

struct Stretch {
    int first;
    int end;
};

Stretch find_passband(std::span<const float> desired) {
    Stretch band{END_MARGIN, static_cast<int>(desired.size()) - 1 - END_MARGIN};
    while (band.first < band.end && desired[band.first] < 0.5F)
        ++band.first;
    while (band.end > band.first && desired[band.end] < 0.5F)
        --band.end;
    return band;
}

// The largest value is sought in the passband only, but the whole channel is divided by it. A
// channel that is zero there stays as it is.
void scale_to_one(std::span<Complex> factors, Stretch band) {
    float largest = 0;
    for (int point = band.first; point < band.end; ++point)
        largest = std::max(largest, std::abs(factors[point].real()) + std::abs(factors[point].imag()));
    if (largest > 0)
        for (Complex& factor : factors)
            factor /= largest;
}

/// The power of the second difference over five points, relative to its mean, summed over the channels.
std::vector<float> measure_roughness(const PerChannel<Complex>& channels, Stretch band) {
    std::vector<float> roughness(points_of(channels));
    for (const auto& factors : channels) {
        std::vector<float> own(roughness.size());
        for (int point = band.first; point <= band.end; ++point)
            for (int k = point - 2; k <= point + 2; ++k)
                own[point] += std::norm(factors[k - 1] - 2.0F * factors[k] + factors[k + 1]);
        // Each channel is measured against its own mean, so a weak channel counts as much as a
        // strong one and the thresholds do not depend on the scale.
        const float mean =
            std::reduce(own.begin(), own.end()) / static_cast<float>(band.end - band.first + 1);
        if (mean > 0)
            for (std::size_t point = 0; point < own.size(); ++point)
                roughness[point] += own[point] / mean;
    }
    return roughness;
}

struct Spike {
    Stretch points;
    int margin; ///< points on either side that give the level across it
};

/// The next spike from `point` on that ends inside the band.
std::optional<Spike> next_spike(std::span<const float> roughness, int point, Stretch band) {
    while (point < band.end && roughness[point] < SPIKE_TOP)
        ++point;
    // A spike must reach SPIKE_TOP to be noticed, but extends on both sides down to SPIKE_FOOT.
    auto [first, end] = Stretch{point, point};
    while (end < band.end && roughness[end] > SPIKE_FOOT)
        ++end;
    if (end >= band.end || end == first)
        return std::nullopt;
    while (first > band.first && roughness[first] > SPIKE_FOOT)
        --first;

    // Set before the skirts are added, so it does not grow with them: 8 points give 8 / 4 + 4 = 6.
    const int margin = (end - first) / 4 + 4;
    while (first > band.first + margin && roughness[first] > SPIKE_SKIRT * roughness[first - margin])
        --first;
    while (end < band.end - margin && roughness[end] > SPIKE_SKIRT * roughness[end + margin])
        ++end;
    return Spike{{first, end}, margin};
}

// Replaces the amplitude by the mean of `margin` points from each edge, 12 values for a margin of
// 6, and keeps the phase of each point. The sum is complete before the first point is overwritten.
void level_across(std::span<Complex> factors, const Spike& spike) {
    const auto [first, end] = spike.points;
    const int last_point = static_cast<int>(factors.size()) - 1;
    float sum = 0;
    for (int i = 0; i < spike.margin; ++i)
        sum += std::abs(factors[std::max(first - i, 0)]) + std::abs(factors[std::min(end + i, last_point)]);
    for (int point = first; point < end; ++point)
        factors[point] = std::polar(sum / static_cast<float>(2 * spike.margin), std::arg(factors[point]));
}

} // namespace

void remove_spikes(FilterCorrection& correction) {
    const Stretch band = find_passband(correction.desired);
    for (auto& factors : correction.factors)
        scale_to_one(factors, band);

    // Measured once, before any levelling, so the edges that levelling leaves are not taken for
    // new spikes.
    const std::vector<float> roughness = measure_roughness(correction.factors, band);
    int point = band.first;
    while (const std::optional<Spike> spike = next_spike(roughness, point, band)) {
        for (auto& factors : correction.factors)
            level_across(factors, *spike);
        // The end lies beyond the point where the search began, so each round moves on and the
        // loop finishes.
        point = spike->points.end;
    }
}

std::vector<Complex> impulse_response(const FilterCorrection& correction) {
    std::vector<Complex> response = interleave_channels(correction.factors);
    transform_filtercorr_double(response, correction.channels());
    return response;
}

ShorteningAdvice::ShorteningAdvice(std::span<const Complex> impulse_response, int channels) {
    const int points = static_cast<int>(impulse_response.size()) / channels;
    // The response is circular, with negative times at its upper end, so the part to drop is the
    // middle.
    const auto energy = [&](int first, int end) {
        double sum = 0;
        for (const Complex value : impulse_response.subspan(first * channels, (end - first) * channels))
            sum += std::norm(ComplexDouble(value));
        return sum;
    };

    // Noise is spread evenly, so what lies outside tells how much there is in all.
    const double total = energy(1, points);
    // Evenly spread noise alone gives about 1 in each row. With 1024 points and half = 256, the
    // dropped half counts 1024 / 512 = 2 times.
    for (int half = 2; half < points / 2; half *= 2)
        lost.push_back(total > 0 ? energy(half, points - half + 1) / total * points / (points - 2 * half)
                                 : 0);
    lost.push_back(0);

    const auto enough =
        std::find_if(lost.begin() + 1, lost.end(), [](double loss) { return loss <= NEGLIGIBLE_LOSS; });
    const auto row = enough - lost.begin();
    // Row 0 stands for 4 points and row 3 for 32. The search starts at row 1, so the advice is at
    // least 8.
    size = 4 << row;
    // True when all points or half of them are needed, and that is 128 or more.
    noisy = lost.end() - enough < 3 && row > 4;
}

} // namespace nivora
