#include "narrowband/spurs/track_fit.h"

#include <algorithm>
#include <cmath>
#include <numbers>
#include <numeric>

namespace nivora {
namespace {

constexpr double TURN = 2 * std::numbers::pi;
constexpr int WIDEST_SMOOTHING = 10;

double wrapped_angle(double radians) {
    return std::remainder(radians, TURN);
}

/// 0 for a value too small to have a direction.
ComplexDouble direction_of(ComplexDouble value, double smallest) {
    const double size = std::sqrt(std::norm(value));
    return size > smallest ? value / size : 0;
}

/// A centred moving average over an odd width; the ends repeat the nearest whole average.
void box_smooth_complex(std::span<const ComplexDouble> source, std::span<ComplexDouble> smoothed, int width) {
    const int count = static_cast<int>(source.size());
    if (width % 2 == 0)
        width += count / 4 < width + 1 ? -1 : 1;
    for (int n = 0; n < count; ++n) {
        const auto box = source.subspan(std::clamp(n - width / 2, 0, count - width), width);
        smoothed[n] = std::accumulate(box.begin(), box.end(), ComplexDouble{}) / static_cast<double>(width);
    }
}

/// The slope between the means of the two halves.
double half_slope(std::span<const double> values) {
    const int half = static_cast<int>(values.size()) / 2;
    double rise = 0;
    for (int n = 0; n < half; ++n)
        rise += values[half + n] - values[n];
    return rise / (half * half);
}

} // namespace

PhaseTrack PhaseTrack::wrapped() const {
    return {wrapped_angle(phase), wrapped_angle(step), wrapped_angle(accel)};
}

TrackFitter::TrackFitter(int spur_avgnum, double hop_ratio)
    : smooth_width_(std::min(spur_avgnum / 3, WIDEST_SMOOTHING)),
      accel_limit_(std::numbers::pi * hop_ratio / spur_avgnum), samples_(spur_avgnum),
      raw_steps_(spur_avgnum - 1), steps_(spur_avgnum - 1), phases_(spur_avgnum) {}

double TrackFitter::averaged_accel(double average, double accel) const {
    return std::lerp(average, accel, 1 / (0.5 * count() + 1));
}

void TrackFitter::smooth_phase_steps() {
    for (int t = 1; t < count(); ++t)
        raw_steps_[t - 1] = direction_of(samples_[t] * std::conj(samples_[t - 1]), 1e-9);
    box_smooth_complex(raw_steps_, steps_, smooth_width_);
}

double TrackFitter::accel_correction(const SpurModel& model) const {
    ComplexDouble turning;
    for (int t = smooth_width_ / 2 + 1; t < count() - 1 - smooth_width_ / 2; ++t)
        turning += direction_of(steps_[t] * std::conj(steps_[t - 1]), 1e-5);
    const double measured = std::arg(turning);
    const double accel = model.track.accel;
    if (std::abs(accel + measured) > accel_limit_ && std::abs(measured) > accel_limit_)
        return -accel / count(); // no spur drifts so fast: let the acceleration die away

    // A strong spur follows its own measurement; a weak one leans on the average.
    const bool known = model.noise > 1e-6 && std::abs(model.ampl) > 1e-6;
    const double weakness = known ? 1 / (1 + 0.1 * std::abs(model.ampl) / model.noise) : 1;
    return std::lerp(measured, averaged_accel(model.avg_accel, accel + measured) - accel, weakness);
}

/// From the smoothed steps, summed to phases that count back from the newest transform.
double TrackFitter::rough_step_correction(double accel) {
    double step = std::arg(steps_[0]);
    phases_[0] = 0;
    for (int t = 1; t < count(); ++t) {
        step += wrapped_angle(std::arg(steps_[t - 1]) - step);
        phases_[t] = phases_[t - 1] + step;
    }
    for (int age = 2; age < count(); ++age)
        phases_[count() - 1 - age] -= 0.5 * accel * age * (age - 1);

    int used = count() - smooth_width_;
    if (used < 10)
        used = count() - smooth_width_ / 2;
    return half_slope(std::span(phases_).last(used));
}

/// Turns the samples back along the corrected track and then onto the real axis. Returns that last angle.
double TrackFitter::remove_track(double step, double accel) {
    ComplexDouble direction;
    PhaseTrack track{step, step, accel};
    for (int t = count() - 1; t >= 0; --t, track = track.previous()) {
        samples_[t] *= std::polar(1.0, -track.phase);
        direction += direction_of(samples_[t], 0);
    }
    const double phase = std::arg(direction);
    const ComplexDouble turn = std::polar(1.0, -phase);
    for (ComplexDouble& sample : samples_)
        sample *= turn;
    return phase;
}

/// Fits a straight line to the phases that remain and takes it out. Returns its slope.
double TrackFitter::remove_ramp() {
    const double middle = 0.5 * (count() - 1);
    double moment = 0;
    double ramp_sumsq = 0;
    for (int t = 0; t < count(); ++t) {
        const ComplexDouble sample = samples_[t];
        const bool near_axis = sample.real() > std::abs(sample.imag());
        moment += (t - middle) * (near_axis ? sample.imag() / sample.real() : std::arg(sample));
        ramp_sumsq += (t - middle) * (t - middle);
    }
    const double slope = moment / ramp_sumsq;
    for (int t = 0; t < count(); ++t)
        samples_[t] *= std::polar(1.0, -(t - middle) * slope);
    return slope;
}

PhaseTrack TrackFitter::fit_spur_track(SpurModel& model) {
    smooth_phase_steps();
    PhaseTrack correction;
    correction.accel = accel_correction(model);
    correction.step = rough_step_correction(correction.accel);
    correction.phase = remove_track(correction.step, correction.accel);
    correction.step += remove_ramp();

    model.ampl = std::accumulate(samples_.begin(), samples_.end(), ComplexDouble{}).real() / count();
    double scatter = 0;
    for (const ComplexDouble sample : samples_)
        scatter += std::norm(sample - model.ampl);
    model.noise = std::sqrt(scatter / count());
    return correction;
}

} // namespace nivora
