/*
 * Separates the receiver's own response from the correction that was installed while the pulses
 * were averaged, and derives new correction gains. The measurement first finds the band the pulses
 * fill, then divides the old factors out, scales each channel to a peak of 1 and marks the
 * passband's edges. Points without a usable value keep a power of 0, and the gain calculation
 * relies on that mark. Refining a correction skips this separation, because it multiplies the old
 * factors by whatever is still missing.
 */
#include "wideband/calibration/receiver_response.h"

#include <ranges>

namespace nivora {
namespace {

constexpr float BAND_EDGE = 0.01F;         // of the level in mid-band
constexpr float PASSBAND_EDGE = 0.1F;      // of the peak
constexpr double FAINT_CORRECTION = 0.001; // of its mean power; dividing by less would only give noise

/// The points from `first` up to `end` that lie on the spectrum and clear of an I/Q receiver's centre.
struct TrustedPoints {
    int size;
    bool iq_input;

    auto operator()(int first, int end) const {
        const int centre = size / 2;
        const int gap = iq_input ? untrusted_points(size) : 0;
        // The start is clamped first because it is the lower bound for the end; a reversed range
        // thus becomes empty. For I/Q input with 1024 points, 504 to 519 are left out.
        first = std::clamp(first, 0, size);
        return std::views::iota(first, std::clamp(end, first, size)) |
               std::views::filter([=](int point) { return point < centre - gap || point >= centre + gap; });
    }
};

/// The first point from `start` towards `stop` at which every channel exceeds its level, or else `stop`.
int first_above(const PerChannel<PowerAndPhase>& curves, std::span<const float> levels, int start, int stop) {
    // A power equal to its level does not pass, so points of power 0 are not taken for signal even
    // at a level of 0.
    const auto all_above = [&](int point) {
        for (std::size_t channel = 0; channel < curves.size(); ++channel)
            if (!(curves[channel][point].power > levels[channel]))
                return false;
        return true;
    };
    // Works in either direction. `stop` is returned untested, so the result alone does not tell
    // whether a point was found.
    while (start != stop && !all_above(start))
        start += stop > start ? 1 : -1;
    return start;
}

/// The points just inside the stretch in which the pulses rise well above the noise.
std::optional<std::pair<int, int>> find_band(const PerChannel<PowerAndPhase>& pulses,
                                             const FilterCorrection& correction, TrustedPoints trusted) {
    const int size = correction.points();
    const int edge = untrusted_points(size);
    auto rough = make_per_channel<PowerAndPhase>(pulses.size(), size);
    double centres = 0;
    for (int channel = 0; channel < correction.channels(); ++channel) {
        double sum = 0;
        double moment = 0;
        for (const int point : trusted(edge, size - edge)) {
            const float gain = std::abs(correction.factors[channel][point]);
            if (correction.desired[point] > 0 && gain > 0) {
                const double level = rough[channel][point].power = pulses[channel][point].power / gain;
                sum += level;
                moment += level * point;
            }
        }
        if (!(sum > 0))
            return std::nullopt;
        // Each channel contributes its centre of gravity, whatever its overall level: centres at
        // 500 and 520 give 510.
        centres += moment / sum;
    }

    const int centre = static_cast<int>(centres / correction.channels());
    std::vector<float> levels(pulses.size());
    // Each channel gets its own level from its highest point near the common centre, so channels
    // of unequal gain are treated alike. A single peak elsewhere does not raise it.
    for (std::size_t channel = 0; channel < levels.size(); ++channel)
        for (const int point : trusted(centre - size / 16, centre + size / 16))
            levels[channel] = std::max(levels[channel], BAND_EDGE * rough[channel][point].power);
    // Both scans run inwards from the ends and step one point further in, but not past the centre,
    // so the lower bound does not exceed the upper.
    return std::pair{std::min(first_above(rough, levels, 0, centre) + 1, centre),
                     std::max(first_above(rough, levels, size - 1, centre) - 1, centre)};
}

template <class Gains>
float first_maximum(Gains gains, int patience) {
    float maximum = 0;
    int since = 0;
    for (const float gain : gains) {
        // Leading zeros do not use up patience. With a patience of 2, the gains 0, 0, 1, 3, 2,
        // 2.5, 9 give 3: two points without a new maximum end the search before the 9.
        since = gain > maximum || maximum == 0 ? 0 : since + 1;
        maximum = std::max(maximum, gain);
        if (since >= patience)
            break;
    }
    return maximum;
}

} // namespace

std::optional<ReceiverResponse> ReceiverResponse::measure(const PerChannel<PowerAndPhase>& pulses,
                                                          const FilterCorrection& correction, bool iq_input) {
    const int size = correction.points();
    const TrustedPoints trusted{size, iq_input};
    const auto band = find_band(pulses, correction, trusted);
    if (!band)
        return std::nullopt;
    const auto [first, last] = *band;

    ReceiverResponse response{make_per_channel<PowerAndPhase>(pulses.size(), size)};
    for (int channel = 0; channel < correction.channels(); ++channel) {
        const auto& factors = correction.factors[channel];
        auto& points = response.points[channel];

        double sum = 0;
        int count = 0;
        for (const int point : trusted(first + 1, last)) {
            sum += std::norm(factors[point]);
            ++count;
        }
        // With no point inside the band the divisor is 1 and the limit 0, so only factors of
        // exactly 0 are left out.
        const double faintest = FAINT_CORRECTION * sum / std::max(count, 1);
        for (int point = 0; point < size; ++point)
            if (std::norm(factors[point]) > faintest && correction.desired[point] > 0)
                points[point] = {pulses[channel][point].power / std::norm(factors[point]),
                                 pulses[channel][point].phase - std::arg(factors[point])};

        float peak = 0;
        for (const int point : trusted(first + 1, iq_input ? last : size))
            peak = std::max(peak, points[point].power);
        if (!(peak > 0))
            return std::nullopt;
        for (PowerAndPhase& point : points)
            point.power /= peak;
    }

    // The curves now peak at 1, so the same level serves all channels.
    const std::vector<float> levels(pulses.size(), PASSBAND_EDGE);
    response.low_edge = first_above(response.points, levels, std::min(first + 1, last), last);
    // This scan stops at the lower edge, which keeps the two in order; if no point exceeds the
    // level, both end up at `last`.
    response.high_edge =
        first_above(response.points, levels, std::max(last - 1, response.low_edge), response.low_edge);
    return response;
}

std::vector<float> ReceiverResponse::gain_for(int channel, std::span<const float> shape) const {
    std::vector<float> gain(shape.size());
    for (std::size_t point = 0; point < gain.size(); ++point)
        if (const float power = points[channel][point].power; power > 0)
            gain[point] = shape[point] / std::sqrt(power);
    return gain;
}

std::pair<float, float> edge_gains(std::span<const float> gain) {
    const int patience = untrusted_points(static_cast<int>(gain.size()));
    return {first_maximum(gain, patience), first_maximum(std::views::reverse(gain), patience)};
}

FilterCorrection improve_correction(const FilterCorrection& old, const PerChannel<PowerAndPhase>& pulses,
                                    std::span<const float> shape) {
    FilterCorrection improved{old.factors, {shape.begin(), shape.end()}};
    for (int channel = 0; channel < old.channels(); ++channel) {
        for (int point = 0; point < old.points(); ++point) {
            const auto [power, phase] = pulses[channel][point];
            // The pulses include the old correction, so the new factor multiplies it. Shape 1 with
            // power 4 and phase 0.3 halves the factor and turns it by -0.3. A factor that becomes
            // 0 stays 0 in later rounds. The shape must not be negative, as std::polar requires.
            improved.factors[channel][point] *=
                power > 0 ? std::polar(shape[point] / std::sqrt(power), -phase) : 0;
        }
    }
    return improved;
}

} // namespace nivora
