#include "wideband/calibration/pulse_meter.h"

#include <algorithm>
#include <cmath>
#include <numeric>

namespace nivora {
namespace {

constexpr double PULSE_FOOT = 0.05;    // of the peak power
constexpr int WIDEST_PULSE = 100;      // samples
constexpr double RISE_LEVEL = 0.03165; // of the held peak: 15 dB down
constexpr double FALL_LEVEL = 0.05;    // of the rise level

/// From `peak` in `direction`, the first of four samples in a row below the pulse's foot.
int foot_of_pulse(std::span<const double> power, int peak, int direction) {
    const double foot = PULSE_FOOT * power[peak];
    int sample = peak;
    for (; sample + 3 * direction >= 0 && sample + 3 * direction < std::ssize(power); sample += direction)
        if (std::ranges::max(power.subspan(std::min(sample, sample + 3 * direction), 4)) < foot)
            break;
    return sample;
}

/// The power smoothed over about half a pulse, valid from `length` up to as many samples before the end.
struct Envelope {
    int length;
    std::vector<double> mean;

    Envelope(std::span<const double> power, int smoothing) : length(smoothing), mean(power.size()) {
        for (int last = length; last < std::ssize(power); ++last)
            mean[last - length / 2] = std::accumulate(&power[last - length], &power[last] + 1, 0.0) / length;
    }
    int end() const { return static_cast<int>(mean.size()) - length; }
};

/// The peaks of all whole pulses, without echoes that follow one too closely.
std::vector<int> find_pulses(std::span<const double> power, const Envelope& envelope, double rise_level) {
    std::vector<int> pulses;
    for (int fall = envelope.length;;) {
        int rise = fall;
        while (rise < envelope.end() && envelope.mean[rise] <= rise_level)
            ++rise;
        for (fall = rise; fall < envelope.end() && envelope.mean[fall] >= FALL_LEVEL * rise_level;)
            ++fall;
        if (fall >= envelope.end())
            return pulses;
        const int peak = static_cast<int>(std::max_element(&power[rise], &power[fall]) - power.data());
        if (rise > envelope.length && (pulses.empty() || peak - pulses.back() >= 4 * envelope.length))
            pulses.push_back(peak);
    }
}

/// The mean of the spacings that agree with those just above the lower quartile.
std::optional<double> typical_spacing(std::vector<int> spacings) {
    std::ranges::sort(spacings);
    double sum = 0;
    int count = 0;
    for (std::size_t i = spacings.size() / 4 + 1; i < spacings.size() && spacings[i - 1] > 0.7 * spacings[i];
         ++i) {
        sum += spacings[i];
        ++count;
    }
    return count > 0 ? std::optional(sum / count) : std::nullopt;
}

/// A spacing may span one or two pulses that were missed; any other belongs to interference.
std::optional<double> find_period(std::span<const int> pulses) {
    std::vector<int> spacings;
    for (std::size_t i = 1; i < pulses.size(); ++i)
        spacings.push_back(pulses[i] - pulses[i - 1]);
    const std::optional<double> typical = typical_spacing(spacings);
    if (!typical)
        return std::nullopt;

    double samples = 0;
    int periods = 0;
    for (const int spacing : spacings) {
        for (const int multiple : {1, 2, 3}) {
            if (std::abs(spacing / *typical - multiple) < (multiple == 3 ? 0.3 : 0.2)) {
                samples += spacing;
                periods += multiple;
            }
        }
    }
    return periods > 0 ? std::optional(samples / periods) : std::nullopt;
}

/// Looks for a threshold with about half of the samples below it; their mean power is the noise.
double signal_to_noise(std::span<const double> power, const Envelope& envelope) {
    constexpr int ROUNDS = 9;
    const auto means = std::span(envelope.mean).subspan(envelope.length, envelope.end() - envelope.length);
    const auto [lowest, highest] = std::ranges::minmax(means);
    double threshold = std::min(std::max(10 * lowest, 1e-6 * highest), 0.1 * highest);

    for (int round = 0; round < ROUNDS; ++round) {
        double sum = 0;
        double below = 0;
        for (std::size_t i = 0; i < means.size(); ++i) {
            if (means[i] < threshold) {
                sum += power[envelope.length + i];
                ++below;
            }
        }
        const double share = below / static_cast<double>(means.size());
        const double noise = std::max(sum / below, 1e-15 * highest);
        if (share < 0.4)
            threshold *= 3.333;
        else if (share > 0.6 && threshold > 4 * noise)
            threshold = 3 * noise;
        else if (share > 0.6 && threshold < 2 * noise)
            threshold /= 2;
        else
            return 10 * std::log10(highest / noise);
    }
    return 0;
}

} // namespace

InputStatistics InputStatistics::of(std::span<const double> samples) {
    const auto [minimum, maximum] = std::ranges::minmax(samples);
    return {std::reduce(samples.begin(), samples.end()) / static_cast<double>(samples.size()), minimum,
            maximum};
}

std::vector<double> sample_power(const PerChannel<double>& samples) {
    std::vector<double> power(points_of(samples));
    for (const auto& channel : samples) {
        const double offset = InputStatistics::of(channel).mean;
        for (std::size_t i = 0; i < power.size(); ++i)
            power[i] += (channel[i] - offset) * (channel[i] - offset);
    }
    return power;
}

std::optional<PulseTrain> PulseMeter::measure(std::span<const double> power) {
    const int peak = static_cast<int>(std::ranges::max_element(power) - power.begin());
    const int width = foot_of_pulse(power, peak, +1) - foot_of_pulse(power, peak, -1);
    if (width > WIDEST_PULSE)
        return std::nullopt;

    const double held_peak = std::max(power[peak], peak_hold_);
    peak_hold_ = held_peak / 2;
    const int smoothing = width / 2 + 1;
    if (smoothing >= std::ssize(power) / 16)
        return std::nullopt;

    const Envelope envelope(power, smoothing);
    const std::vector<int> pulses = find_pulses(power, envelope, RISE_LEVEL * held_peak);
    const std::optional<double> period = find_period(pulses);
    if (!period)
        return std::nullopt;
    return PulseTrain{*period, power[peak], signal_to_noise(power, envelope), pulses.back()};
}

} // namespace nivora
