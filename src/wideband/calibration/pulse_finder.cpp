/*
 * Brings a windowed spectrum back to the time domain and isolates the single pulses in it. load()
 * has to come first: it replaces the samples and the summed power that the other methods read, and
 * sets where the search begins. next_peak() then hands out one sample index after another, which
 * is the argument for judging, measuring or cutting out that pulse. The average peak level and the
 * count of samples seen carry over from one transform to the next.
 */
#include "wideband/calibration/pulse_finder.h"

#include "core/base/ring.h"
#include "core/base/saturate.h"
#include "dsp/windows.h"

#include <algorithm>
#include <numbers>

namespace nivora {
namespace {

constexpr int SMALLEST_SIZE = 32;
constexpr float LEARNING_PERIODS = 8;
constexpr float PULSE_THRESHOLD = 1.0F / 30; // of the average peak power
constexpr float WEAKEST_PULSE = 0.05F;       // likewise
constexpr float CLEARLY_HIGHER = 1.1F; // of nearly equal maxima the first counts, so that all pulses agree

/// Takes away the straight line between the levels at the two cuts, and fades the ends out.
void level_and_taper(std::span<Complex> kept, Complex level_before, Complex level_after, int taper) {
    const int last = static_cast<int>(kept.size()) - 1;
    // The line reaches the level after the pulse exactly at the last sample. A step left at a cut
    // would spread over the whole spectrum.
    for (int i = 0; i <= last; ++i)
        kept[i] -= level_before +
                   (level_after - level_before) * (static_cast<float>(i + 1) / static_cast<float>(last + 1));
    for (int i = 0; i < taper; ++i) {
        const auto weight = static_cast<float>(std::pow(std::sin((i + 1) * std::numbers::pi / 2 / taper), 2));
        kept[i] *= weight;
        kept[last - i] *= weight;
    }
}

} // namespace

int calibration_size(float pulse_period) {
    // A period of 1000 samples gives 1100 and so 2048 points; one of 20 gives 22 and so the
    // minimum of 32.
    return round_up_to_power_of_2(std::max(saturate(1.1 * pulse_period), SMALLEST_SIZE));
}

PulseFinder::PulseFinder(int bins, float pulse_period, bool iq_input)
    : period_(pulse_period), size_(calibration_size(pulse_period)), iq_input_(iq_input), fft_(bins),
      calib_window_(make_window_float(WINDOW_FULL, bins, CALIBRATION_WINDOW_POWER)), calib_power_(bins) {}

std::optional<PulseFinder::Range> PulseFinder::load(PerChannel<Complex> spectrum) {
    const int quarter = fft_.size() / 4;
    time_ = std::move(spectrum);
    std::ranges::fill(calib_power_, 0);
    for (auto& samples : time_) {
        if (iq_input_)
            fft_swap_halves(samples);
        fft_.forward(samples);
        undo_window(samples);
        for (int i = quarter; i <= 3 * quarter; ++i)
            calib_power_[i] += std::norm(samples[i]);
    }

    const float peak = std::ranges::max(calib_power_);
    // The first transform sets the average outright, later ones count for an eighth: 8 followed by
    // a peak of 16 gives 9.
    average_peak_ = average_peak_ == 0 ? peak : (7 * average_peak_ + peak) / 8;
    search_ = {0, 0};
    // With 1024 bins and a period of 1000, each transform adds 512 samples, so the 16th is the
    // first to pass 8000. Until then the empty search range makes next_peak() return nothing.
    samples_seen_ += static_cast<float>(2 * quarter);
    if (samples_seen_ <= LEARNING_PERIODS * period_)
        return std::nullopt;

    const float threshold = PULSE_THRESHOLD * average_peak_;
    Range range{saturate(static_cast<float>(quarter) + period_),
                saturate(static_cast<float>(3 * quarter) - period_)};
    while (!range.empty() && calib_power_[range.start] > threshold / 4) // a pulse is under way
        ++range.start;
    for (search_ = range; !search_.empty() && calib_power_[search_.start] < threshold;)
        ++search_.start;
    return range;
}

void PulseFinder::undo_window(std::span<Complex> samples) const {
    const int quarter = fft_.size() / 4;
    Complex sum;
    for (int i = quarter; i <= 3 * quarter; ++i)
        sum += samples[i] /= calib_window_[i];
    // The mean can only go after the division, since an offset is constant only once the window is
    // undone.
    for (int i = quarter; i <= 3 * quarter; ++i)
        samples[i] -= sum / static_cast<float>(2 * quarter + 1);
}

std::optional<int> PulseFinder::next_peak() {
    const int half_period = saturate(period_ / 2);
    if (search_.start + half_period >= search_.end)
        return std::nullopt;
    int peak = search_.start;
    float highest = 0;
    // Only the first start is known to reach the threshold. Later ones are merely a period past
    // the last peak, so a mere noise maximum can come back and is_weak() has to judge it.
    for (int i = search_.start - half_period; i <= search_.start + half_period; ++i) {
        if (calib_power_[i] > CLEARLY_HIGHER * highest) {
            highest = calib_power_[i];
            peak = i;
        }
    }
    search_.start = peak + std::max(saturate(period_), 1);
    return peak;
}

bool PulseFinder::is_weak(int peak) const {
    // Negated so that a NaN, or silence with an average of zero, counts as weak.
    return !(calib_power_[peak] > WEAKEST_PULSE * average_peak_);
}

/// Nothing is known farther from the peak than the calibration's transform reaches.
float PulseFinder::power_near(int peak, int offset) const {
    return offset >= -size_ / 2 && offset < size_ / 2 ? calib_power_[peak + offset] : 0;
}

int PulseFinder::width(int peak) const {
    // The result is the distance between the first samples on either side that are not above the
    // foot. Powers 0.9, 3, 8, 4, 0.5 have a foot of 1 and a width of 4. Both loops end at the
    // latest where power_near() gives 0.
    const float foot = calib_power_[peak] / 8;
    int after = 0;
    int before = 1;
    while (power_near(peak, after) > foot)
        ++after;
    while (power_near(peak, -before) > foot)
        ++before;
    return after + before;
}

float PulseFinder::time_difference(int peak) const {
    // Both channels are weighed over the same offsets, and the centre of gravity resolves
    // fractions of a sample. With a single channel the difference is 0.
    const int reach = width(peak);
    const auto centre_of_gravity = [&](std::span<const Complex> samples) {
        double energy = 0;
        double moment = 0;
        for (int offset = -reach; offset < reach; ++offset) {
            const double power = std::norm(samples[peak + offset]);
            energy += power;
            moment += power * offset;
        }
        return energy > 0 ? static_cast<float>(moment / energy) : 0;
    };
    return centre_of_gravity(time_.back()) - centre_of_gravity(time_.front());
}

/// How far off the smoothed power is greatest among the offsets from `first` up to `end`.
int PulseFinder::distance_to_neighbour(int peak, int first, int end) const {
    const int smoothing = std::max({width(peak) / 2, saturate(period_ / 64), 4});
    int best = first;
    float highest = 0;
    for (int offset = first; offset < end; ++offset) {
        float sum = 0;
        for (int i = -smoothing; i <= smoothing; ++i)
            sum += power_near(peak, offset + i);
        // Equal sums keep the earlier offset; without any power the result is the distance of
        // `first`.
        if (sum > highest) {
            highest = sum;
            best = offset;
        }
    }
    return std::abs(best);
}

PerChannel<Complex> PulseFinder::cut_out(int peak) const {
    // A filter rings longer after a pulse than before it.
    const int near = saturate(period_ / 2);
    const int far = saturate(1.5 * period_);
    int after = std::max(saturate(0.85 * distance_to_neighbour(peak, near, far)), 1);
    int before = std::max(saturate(0.7 * distance_to_neighbour(peak, -far, -near)), 1);
    // With a period of 100 and neighbours 100 away, 85 and 70 span 155 but only 128 points exist,
    // so they shrink to 70 and 57, which keeps 126 samples.
    if (const int span = after + before; span - 1 > size_) {
        after = after * size_ / span;
        before = before * size_ / span;
    }

    PerChannel<Complex> pulse = make_per_channel<Complex>(time_.size(), size_);
    for (std::size_t channel = 0; channel < time_.size(); ++channel) {
        const auto sample = [&](int offset) {
            return offset >= -size_ / 2 && offset < size_ / 2 ? time_[channel][peak + offset] : Complex();
        };
        const auto level = [&](int first) {
            // Each level averages the outermost kept sample and the three beyond it, so that noise
            // in one sample does not tilt the line.
            return (sample(first) + sample(first + 1) + sample(first + 2) + sample(first + 3)) / 4.0F;
        };
        const auto kept = std::span(pulse[channel]).first(before + after - 1);
        for (int offset = 1 - before; offset < after; ++offset)
            kept[offset + before - 1] = sample(offset);
        level_and_taper(kept, level(-before - 2), level(after - 1), std::min(before, after) / 2);
        // The peak moves from index before - 1 to 0 and the samples ahead of it wrap round to the
        // end, so its position adds no slope to the phase.
        std::ranges::rotate(pulse[channel], pulse[channel].begin() + before - 1);
    }
    return pulse;
}

} // namespace nivora
