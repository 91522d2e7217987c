/*
 * Averages the power left in the weak signal over several passes and turns it into the noise level
 * that the automatic limits follow. add_pass() gathers sums, due() tells when there are enough of
 * them, and update() makes the report and clears them. update() divides by the number of passes,
 * so at least one pass with points in it must have come before.
 */
#include "wideband/blanker/noise_statistics.h"

#include "core/base/saturate.h"

namespace nivora {
namespace {

constexpr int ASSUMED_NOISE = 200; // per channel, until it is measured
constexpr double LOWEST_NOISE = 10;
constexpr int STRIDE = 4; // every fourth point is sample enough
constexpr float MAX_PERCENT = 99;
constexpr float TOLERATED_PERCENT = 20;

float percent(std::int64_t part, std::int64_t whole) {
    return std::min(MAX_PERCENT,
                    100 * static_cast<float>(part) / static_cast<float>(std::max<std::int64_t>(whole, 1)));
}

double sampled_energy(const Timf2Ring& ring, BlankerPass pass, int channel) {
    double energy = 0;
    for (int point = pass.start + STRIDE; point <= pass.end; point += STRIDE)
        energy += ring.channels() == 1 ? ring.power(point) : std::norm(ring.weak(point, channel));
    return energy;
}

} // namespace

NoiseStatistics::NoiseStatistics(int channels, int transforms_per_second)
    : channels_(channels), blanker_avg_len_(std::max(transforms_per_second, 1)),
      blanker_stat_passes_(std::max(transforms_per_second / 8, 1)) {
    std::fill_n(report_.channel_noise.begin(), channels, ASSUMED_NOISE);
    report_.noise_level = channels * ASSUMED_NOISE;
}

void NoiseStatistics::add_pass(const Timf2Ring& ring, BlankerPass pass, int pulses, int blanked) {
    const int points = pass.end - pass.start;
    pulses_ += pulses;
    blanked_ += blanked;
    points_ += points;
    if (points == 0)
        return;

    // The energy is divided by the points left alone, not by all of them: 1000 points with 300
    // blanked and 20 pulses leave 680, or 170 samples. The floor of a 25th keeps the divisor
    // reasonable when nearly everything is blanked.
    const int untouched = std::max(points - blanked - pulses, points / 25);
    const int samples = std::max((untouched + STRIDE / 2) / STRIDE, 1);
    last_pass_noise_ = 0;
    for (int channel = 0; channel < channels_; ++channel) {
        const double noise = std::max(LOWEST_NOISE, sampled_energy(ring, pass, channel) / samples);
        noise_sum_[channel] += noise;
        last_pass_noise_ += noise;
    }
    ++passes_;
}

void NoiseStatistics::update(float weak_fraction, bool steers_dumb_limit) {
    // The percentages must be set first because steered_level() reads blank_percent.
    report_.pulse_percent = percent(pulses_, points_);
    report_.blank_percent = percent(blanked_, points_);
    for (int channel = 0; channel < channels_; ++channel)
        report_.channel_noise[channel] = static_cast<float>(noise_sum_[channel] / passes_ / weak_fraction);

    // With one channel the second entry stays 0, so the sum over the channel count is right for
    // both cases.
    const double measured =
        std::trunc((report_.channel_noise[0] + report_.channel_noise[1]) / static_cast<float>(channels_));
    report_.noise_level = saturate(steers_dumb_limit ? steered_level(measured) : measured);

    noise_sum_ = {};
    passes_ = 0;
    pulses_ = blanked_ = points_ = 0;
}

double NoiseStatistics::steered_level(double measured) const {
    const double excess = report_.blank_percent - TOLERATED_PERCENT;
    if (excess <= 0)
        return ((blanker_avg_len_ - 1) * measured + last_pass_noise_) / blanker_avg_len_;

    // The limit cuts into the noise itself, so what is measured is too low. When next to nothing is left to
    // measure, only climbing on from the old level leads out.
    const bool nothing_left = report_.blank_percent >= MAX_PERCENT;
    // The factor grows with the square of the excess: 30 percent blanked doubles the base, and
    // from about 52 percent on the factor stays at 11. With 99 percent blanked and little
    // measured, an old level of 200 becomes 2200.
    const double base = std::max({30.0, measured, nothing_left ? report_.noise_level : 0.0});
    return base * (1 + std::min(10.0, 0.01 * excess * excess));
}

} // namespace nivora
