/*
 * Builds a keying template and slides it along the coherent signal to place a dash to a fraction
 * of a sample. make_cw_dot_filter has to come first: it sets the window length and the ideal edge
 * that cw_refine_speed relies on. Both pass their pulse through cw_pulse_analysis to adopt, which
 * replaces the shape and its energy together. The correlation functions then read these two,
 * cw_correlate probing at most two places.
 */
#include "narrowband/morse/dash_finder.h"

#include "core/base/saturate.h"
#include "dsp/fft/fft.h"
#include "dsp/fits.h"

#include <algorithm>
#include <cmath>

namespace nivora {

namespace {

constexpr float DOTS_AROUND_A_DASH = 15;
constexpr float LEAST_COEFFICIENT = 0.33F;
constexpr int LONGEST_TRANSFORMS = 16; ///< of the filter's size, for the ideal dash

/// A rectangle three dots long as the baseband filter passes it, in the middle of a transform of at least
/// `points`. Its fractional part is shared by the two ends. A transform longer than the filter's takes the
/// filter's response between its bins.
std::vector<Complex> filtered_dash(const KeyingSignal& signal, float cwbit_pts, int points) {
    int size = signal.transform_size;
    while (size < points)
        size *= 2;
    const float width = 3 * cwbit_pts;
    const int half = static_cast<int>(width) / 2;
    std::vector<Complex> dash(size);
    std::fill_n(dash.begin() + size / 2 - half, 2 * half, 1);
    // The end samples carry the rest of the width as energy. For 7 points per dot the width is 21:
    // 20 samples of 1 and two of sqrt(0.5), whose squares add up to 21.
    dash[size / 2 + half] = dash[size / 2 - half - 1] = std::sqrt((width - 2 * half) / 2);

    const std::vector<float>& response = signal.filter_response;
    const float filter_bins_per_bin = static_cast<float>(signal.transform_size) / size;
    const auto gain_at = [&](int bin) { // the filter's bin 1 takes the response's first value
        // In a transform twice the filter's size, bin 4 lies at 4 x 0.5 - 1 = 1, the response's
        // second value.
        const float position = std::max(bin * filter_bins_per_bin - 1, 0.0F);
        const auto below = static_cast<std::size_t>(position);
        if (below + 1 >= response.size())
            return below < response.size() ? response[below] : 0.0F;
        return std::lerp(response[below], response[below + 1], position - below);
    };
    Fft fft(size);
    fft.inverse(dash);
    // The first zero gain ends the passband; whatever the response holds beyond it is ignored.
    bool in_passband = true;
    for (int bin = 1; bin <= size / 2; ++bin) {
        const float gain = in_passband ? gain_at(bin) : 0;
        in_passband = gain != 0;
        dash[bin] *= gain;
        // The mirrored conjugate keeps the filtered dash real in the time domain.
        dash[size - bin] = std::conj(dash[bin]);
    }
    fft.forward(dash);
    return dash;
}

/// Four-point Lagrange interpolation.
float profile_at(const std::vector<float>& profile, float position) {
    // Leaves room for the one point before and the two after that the formula reads.
    const int second = clamp_to_int(position, 1, static_cast<int>(profile.size()) - 3);
    const float x = position - second;
    const float* p = &profile[second];
    return (-x * (x - 1) * (x - 2) * p[-1] + (x + 1) * x * (x - 1) * p[2]) / 6 +
           ((x + 1) * (x - 1) * (x - 2) * p[0] - (x + 1) * x * (x - 2) * p[1]) / 2;
}

/// The key is always up two dots from a dash's centre, and mostly at four and six: finds the dot length that
/// makes the averaged dash lowest there.
float dot_length_from_gaps(const std::vector<Complex>& average, float cwbit_pts) {
    const int half = static_cast<int>(average.size() / 2);
    std::vector<float> profile(half); // entry k lies k + 0.5 from the centre
    for (int k = 0; k < half; ++k)
        profile[k] = average[half + k].real() + average[half - 1 - k].real();
    const auto level_in_gaps = [&](int k) {
        // Each candidate k stands for a distance of six dots. At 60 samples, the other two levels
        // are taken at 20 and 40, and each weighs three times as much.
        const float six_dots = k + 0.5F;
        return profile[std::min(k, half - 1)] +
               3 * (profile_at(profile, six_dots / 3 - 0.5F) + profile_at(profile, 2 * six_dots / 3 - 0.5F));
    };

    // The search runs from about half to twice the given dot length: for 10 points, six dots of
    // roughly 30 to 120 samples. It stops once the level has risen well above the lowest, before
    // another dip can win.
    int best = clamp_to_int(3 * cwbit_pts - 0.25, 1, half - 1);
    for (int k = best + 1; k < clamp_to_int(12 * cwbit_pts, 0, half); ++k) {
        if (level_in_gaps(k) < level_in_gaps(best))
            best = k;
        else if (level_in_gaps(k) > 1.5F * level_in_gaps(best))
            break;
    }
    // The levels are negated because a minimum is wanted from a function that finds a peak.
    const float offset =
        parabolic_peak(-level_in_gaps(best - 1), -level_in_gaps(best), -level_in_gaps(best + 1)).position;
    return (best + offset + 0.5F) / 6;
}

} // namespace

// When it refuses a shape, the former template and its energy stay in use.
bool DashFinder::adopt(std::optional<PulseShape> shape) {
    if (!shape || std::ssize(shape->keying_template) > signal_.keying_template_max)
        return false;
    shape_ = std::move(*shape);
    keying_template_energy_ = 0;
    for (const Complex value : shape_.keying_template)
        keying_template_energy_ += std::norm(value);
    return true;
}

std::optional<float> DashFinder::make_cw_dot_filter(float cwbit_pts) {
    // Made even, so that half of it is a whole number: 10 points per dot give 151, then 150. The
    // limit below also bounds the transform that filtered_dash allocates.
    cw_filter_len_ = saturate(DOTS_AROUND_A_DASH * cwbit_pts + 1) & ~1;
    if (!(cwbit_pts >= 1) || cw_filter_len_ > LONGEST_TRANSFORMS * signal_.transform_size)
        return std::nullopt;
    const std::vector<Complex> dash = filtered_dash(signal_, cwbit_pts, cw_filter_len_);
    std::vector<Complex> pulse(cw_filter_len_);
    for (int i = 0; i < cw_filter_len_; ++i)
        pulse[i] = dash[(std::ssize(dash) - cw_filter_len_) / 2 + i].real();
    if (!adopt(cw_pulse_analysis(pulse, cwbit_pts, nullptr)))
        return std::nullopt;
    // Kept apart from shape_, since each later refinement replaces the shape but still needs the
    // edge of the ideal dash.
    ideal_edge_ = shape_.pulse_edge;
    return shape_.cwbit_pts();
}

// Adds up the dashes after turning each by its own coh, so that they reinforce one another. The
// sum is not divided by their number, as the gap search compares levels only with each other.
std::optional<float> DashFinder::cw_refine_speed(const ElementList& list, int first) {
    std::vector<Complex> average(cw_filter_len_);
    for (int i = first; i < list.size(); ++i)
        for (int j = 0; list[i].type == DASH && j < cw_filter_len_; ++j)
            average[j] +=
                interpolated(signal_.coherent, list[i].mid - cw_filter_len_ / 2 + j) * unturning(list[i].coh);
    if (!adopt(cw_pulse_analysis(average, list.cwbit_pts, &ideal_edge_)))
        return std::nullopt;
    return dot_length_from_gaps(average, list.cwbit_pts);
}

// For a signal that is a times the template, the sum is a times the template's energy, so the
// amplitude comes out as a. Silence gives a coefficient of 0 instead of a division by zero.
DashFinder::Correlation DashFinder::correlation_from(SamplePos corr_pos) const {
    ComplexDouble sum;
    double energy = 0;
    for (const Complex weight : shape_.keying_template) {
        sum += ring_at(signal_.coherent, corr_pos) * std::conj(weight);
        energy += ring_at(signal_.power, corr_pos++);
    }
    const double coefficient =
        energy > 0 ? std::sqrt(std::norm(sum) / (energy * keying_template_energy_)) : 0;
    return {Complex(sum / keying_template_energy_), static_cast<float>(coefficient)};
}

std::optional<DashFinder::Probe> DashFinder::probe(SamplePos corr_pos) const {
    // Wide enough for the three coefficients to differ. A template of 120 samples is tried 10
    // samples to either side, and a peak position of 0.3 then means an offset of 3 samples.
    const int reach = std::max(3, keying_template_len() / 12);
    const float early = correlation_from(corr_pos - reach).coefficient;
    const Correlation here = correlation_from(corr_pos);
    const float late = correlation_from(corr_pos + reach).coefficient;
    // One of the three places has to reach the limit; written this way, the test also fails for a
    // NaN in the first of them.
    if (!(std::max({early, here.coefficient, late}) >= LEAST_COEFFICIENT))
        return std::nullopt;
    const Peak peak = parabolic_peak(early, here.coefficient, late);
    const float offset = reach * peak.position;
    const auto centre = static_cast<double>(corr_pos + keying_template_len() / 2);
    return Probe{{centre + offset, peak.amplitude, here.amplitude}, offset, saturate(std::round(offset))};
}

std::optional<DashMatch> DashFinder::cw_correlate(double centre) const {
    const SamplePos corr_pos = sample_before(centre) - keying_template_len() / 2;
    const auto first = probe(corr_pos);
    // The second probe starts where the first one points. If that is the same place, the first
    // result serves for both.
    const auto second = first && first->step != 0 ? probe(corr_pos + first->step) : first;
    if (!second)
        return std::nullopt;

    // A step back means that the peak lies between the two places.
    const bool turned = first->step * second->step < 0;
    // An estimate of the distance still to go, at most one sample for success. Steps of 5 and 1
    // pass, 5 and 2 do not; 3 and -3 give -3, which is halved to -1 and passes.
    int remaining = turned ? (second->step - first->step) / 2 : second->step;
    if (remaining == -first->step)
        remaining /= 2;
    if (std::abs(remaining) > 1)
        return std::nullopt;
    // After a turn, the probe that lay clearly nearer to the peak wins: with offsets of 1 and
    // -2.4, the first match is returned.
    return turned && std::abs(second->offset) > 2 * std::abs(first->offset) ? first->match : second->match;
}

} // namespace nivora
