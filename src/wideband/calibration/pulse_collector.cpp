/*
 * Gathers calibration pulses from successive transforms and averages them into a power and phase
 * response for each channel. A pulse passes the checks of the finder, is cut out and transformed,
 * and first helps to build a reference. Once that is complete, pulses are compared with it, and
 * those that are alike and without a spur are added to the sums. Phases are summed as second
 * differences, because the unknown phase and arrival time of a pulse add only a constant and a
 * slope, which vanish there. average() integrates twice to get the phase back and can be called at
 * any time.
 */
#include "wideband/calibration/pulse_collector.h"

#include <numbers>
#include <numeric>

namespace nivora {
namespace {

using std::numbers::pi;

constexpr int TIMING_PULSES = 100;    // with two RF channels, before any is analysed
constexpr float WIDEST_PULSE = 0.25F; // periods
constexpr double CLEANEST = 0.4;      // noise ratio, relative to the reference
constexpr double WEAKEST = 1 / 1.5;   // peak power, likewise

float ratio_db(double signal, double noise) {
    return static_cast<float>(10 * std::log10(signal / noise));
}

/// Sums from the top down, after setting the point `top` to 0.
void integrate_down(std::span<double> curve, int top) {
    curve[top] = 0;
    // Each entry becomes the sum of the differences from itself up to `top`: 1, 2, 3 with top 3
    // turn into 6, 5, 3, 0. Entries above `top` are left as they were.
    for (int point = top - 1; point >= 0; --point)
        curve[point] += curve[point + 1];
}

template <class Weight>
void remove_weighted_mean(std::span<double> curve, int margin, Weight weight) {
    double sum = 0;
    double weights = 0;
    // The margin keeps points near the ends out of the mean, and lets `weight` look at neighbours;
    // the mean is still taken off the whole curve.
    for (int point = margin; point < std::ssize(curve) - margin; ++point) {
        sum += weight(point) * curve[point];
        weights += weight(point);
    }
    for (double& value : curve)
        value -= weights > 0 ? sum / weights : 0;
}

/// The phase whose second difference is `curve`. It has no slope but `fall`, radians a point, and no mean.
std::vector<double> phase_from_curvature(std::vector<double> curve, std::span<const double> power,
                                         double fall) {
    const int size = static_cast<int>(curve.size());
    // The first pass gives the step from point to point. Its weighted mean is the slope, which is
    // removed before `fall` is put in its place. The last entry is not part of this pass, but the
    // second one sets it to 0.
    integrate_down(curve, size - 2);
    remove_weighted_mean(curve, size / 16, [&](int k) { return power[k - 1] + power[k] + power[k + 1]; });
    for (double& step : curve)
        step += fall;
    integrate_down(curve, size - 1);
    remove_weighted_mean(curve, 1, [&](int k) { return power[k]; });
    return curve;
}

} // namespace

// Members are constructed in the order in which the class declares them, so fft_ must be declared
// before calib_pulse_sum_, which takes its size from it.
PulseCollector::PulseCollector(int bins, int channels, float pulse_period, bool iq_input)
    : period_(pulse_period), iq_input_(iq_input), finder_(bins, pulse_period, iq_input),
      fft_(calibration_size(pulse_period)), quality_(channels),
      calib_pulse_sum_(channels, {.power = std::vector<double>(fft_.size()),
                                  .curvature = std::vector<double>(fft_.size())}) {}

PulseCollector::Outcome PulseCollector::add_transform(PerChannel<Complex> spectrum) {
    Outcome outcome{finder_.load(std::move(spectrum))};
    while (const std::optional<int> peak = finder_.next_peak()) {
        if (!is_usable(*peak))
            continue;
        std::vector<PulseSpectrum> spectra = analyse(*peak);

        // Each pulse of the reference comes from a transform of its own.
        if (reference_pulses_ < REFERENCE_PULSES) {
            // The pulse that completes the reference does not end the loop: unless the reference
            // is too noisy, it goes on to the checks below and may be accepted itself.
            add_to_reference(spectra);
            if (reference_pulses_ < REFERENCE_PULSES)
                break;
            // Judged once, when the reference is completed; later calls do not repeat it. The
            // negation makes a NaN count as too noisy.
            outcome.too_noisy = !(worst_reference_db() >= LOWEST_SN_DB);
            if (outcome.too_noisy)
                break;
        }
        if (!is_like_reference(spectra))
            continue;
        if (has_spur(spectra))
            ++counts_.spur;
        else
            accept(spectra);
    }
    return outcome;
}

bool PulseCollector::is_usable(int peak) {
    if (finder_.is_weak(peak)) {
        ++counts_.weak;
        return false;
    }
    if (static_cast<float>(finder_.width(peak)) > WIDEST_PULSE * period_) {
        ++counts_.wide;
        return false;
    }
    if (quality_.size() == 1)
        return true;
    // With two channels the first 99 good pulses serve the time difference alone, and the
    // hundredth is the first to be analysed. Later ones keep refining the sum.
    time_difference_sum_ += finder_.time_difference(peak);
    return ++time_differences_ >= TIMING_PULSES;
}

std::vector<PulseSpectrum> PulseCollector::analyse(int peak) {
    latest_pulse_ = finder_.cut_out(peak);
    std::vector<PulseSpectrum> spectra;
    for (std::size_t channel = 0; channel < quality_.size(); ++channel) {
        const PulseSpectrum& spectrum = spectra.emplace_back(latest_pulse_[channel], fft_, iq_input_);
        quality_[channel].latest = ratio_db(spectrum.peak, spectrum.noise);
    }
    return spectra;
}

void PulseCollector::add_to_reference(std::span<const PulseSpectrum> spectra) {
    ++reference_pulses_;
    for (std::size_t channel = 0; channel < spectra.size(); ++channel) {
        ChannelSums& sums = calib_pulse_sum_[channel];
        // The sums are means only when all REFERENCE_PULSES are in. The ratio is right before
        // that, as both carry the same factor.
        sums.reference_noise += spectra[channel].noise / REFERENCE_PULSES;
        sums.reference_peak += spectra[channel].peak / REFERENCE_PULSES;
        // A silent channel has no ratio; it is as bad as they come.
        quality_[channel].reference =
            sums.reference_peak > 0 ? ratio_db(sums.reference_peak, sums.reference_noise) : 0;
    }
}

bool PulseCollector::is_like_reference(std::span<const PulseSpectrum> spectra) {
    // The first test that fails ends the comparison, so a pulse is counted under one reason only.
    // With a reference peak of 90, one below 60 is weak.
    for (std::size_t channel = 0; channel < spectra.size(); ++channel) {
        const ChannelSums& sums = calib_pulse_sum_[channel];
        if (spectra[channel].noise_to_signal() < CLEANEST * sums.reference_noise / sums.reference_peak) {
            ++counts_.signal_to_noise;
            return false;
        }
        if (spectra[channel].peak < WEAKEST * sums.reference_peak) {
            ++counts_.weak;
            return false;
        }
    }
    return true;
}

void PulseCollector::accept(std::span<const PulseSpectrum> spectra) {
    double weight = 0;
    // The weight is the mean power of the pulse, summed over its channels. One weight for all of
    // them preserves their relative levels.
    for (const PulseSpectrum& spectrum : spectra)
        weight += std::accumulate(spectrum.power.begin(), spectrum.power.end(), 0.0) / spectrum.size();
    for (std::size_t channel = 0; channel < spectra.size(); ++channel) {
        for (int point = 0; point < fft_.size(); ++point) {
            // Power is added as it is, since it already grows with the weight; curvature does not
            // and has to be multiplied. Mean powers of 3 and 1 in a single pulse give a weight of
            // 4, and average() returns means of 0.75 and 0.25.
            calib_pulse_sum_[channel].power[point] += spectra[channel].power[point];
            calib_pulse_sum_[channel].curvature[point] += weight * spectra[channel].curvature[point];
        }
    }
    total_weight_ += weight;
    ++counts_.accepted;
}

std::optional<PerChannel<PowerAndPhase>> PulseCollector::average() const {
    if (counts_.accepted == 0)
        return std::nullopt;

    // The channels share the delay between them, in opposite directions.
    double fall = time_difference() * pi / fft_.size();
    PerChannel<PowerAndPhase> calib_pulse_avg;
    for (const ChannelSums& sums : calib_pulse_sum_) {
        std::vector<double> curvature = sums.curvature;
        for (double& value : curvature)
            value /= total_weight_;
        const std::vector<double> phase = phase_from_curvature(std::move(curvature), sums.power, fall);
        auto& response = calib_pulse_avg.emplace_back();
        for (int point = 0; point < fft_.size(); ++point)
            response.push_back({static_cast<float>(sums.power[point] / total_weight_),
                                static_cast<float>(std::remainder(phase[point], 2 * pi))});
        fall = -fall;
    }
    return calib_pulse_avg;
}

float PulseCollector::worst_reference_db() const {
    // First and last are the same with one channel. Before any reference pulse the answer is 0.
    return std::min(quality_.front().reference.value_or(0), quality_.back().reference.value_or(0));
}

float PulseCollector::time_difference() const {
    return time_differences_ > 0 ? static_cast<float>(time_difference_sum_ / time_differences_) : 0;
}

} // namespace nivora
