/*
 * Reduces each spectrum to a peak, a background and their ratio, finds pulses as runs of lines
 * with a high ratio, and sums the lines after each pulse into a picture. analyse_line drives it
 * all for one new line: search collects pulses until lock_on fixes the interval and the bin, and
 * from then on follow picks up new ones. Accepted pulses wait in radar_pulses_ until all their
 * echo lines are in the ring. Line numbers only grow, and the masked number gives the place in the
 * ring.
 */
#include "transmitter/radar/echo_analysis.h"

#include <algorithm>
#include <cmath>
#include <numeric>
#include <utility>

namespace nivora {
namespace {

constexpr int SHORTEST_SEARCH_LINES = 500;
constexpr int PULSES_FOR_A_LOCK = 10;
constexpr float PULSE_THRESHOLD = 0.003f; ///< of the strongest line
constexpr double MUTED_BACKGROUND = 0.1;  ///< of the mean
constexpr float END_OF_PULSE = 0.01f;     ///< of its peak

constexpr int LEAD_IN_LINES = 16; ///< of the search window, before its first pulse
constexpr int LINES_BEFORE_END = 10;
// The picture starts ten lines before the end of a pulse, so twenty more than the interval take it
// ten lines past the end of the next.
constexpr int LINES_BEYOND_INTERVAL = 20;
constexpr int PEAK_SEARCH_LINES = 3;

} // namespace

EchoAnalysis::EchoAnalysis(std::span<const float> power_ring, int bins, int first_line, double line_seconds,
                           Size largest_picture)
    : power_ring_(power_ring), bins_(bins), line_mask_(std::ssize(power_ring) / bins - 1),
      line_seconds_(line_seconds), largest_picture_(largest_picture), summaries_(line_mask_ + 1),
      lines_(first_line), window_start_(first_line) {}

int EchoAnalysis::analyse_line(double averaging_seconds) {
    summaries_[lines_ & line_mask_] = summarise(line(lines_));
    ++lines_;
    const Line oldest = lines_ - line_mask_ / 2;
    window_start_ = std::max(window_start_, oldest);
    if (locked())
        follow();
    else
        search();

    int echoes = 0;
    for (; !radar_pulses_.empty(); radar_pulses_.pop_front()) {
        if (radar_pulses_.front() < oldest - line_mask_ / 4)
            continue; // a carrier that has never ended
        const Line end = end_of_pulse(radar_pulses_.front());
        // Pulses wait in order of time, so when the echo of the first is incomplete, the later
        // ones need no look.
        if (end == lines_ || end - LINES_BEFORE_END + picture_.radar_echo_lines > lines_)
            break;
        rg_average_echo(end - LINES_BEFORE_END,
                        static_cast<float>(std::exp(-period_seconds() / averaging_seconds)));
        ++echoes;
    }
    return echoes;
}

/// The background is what lies outside the slopes of the strongest signal.
EchoAnalysis::LineSummary EchoAnalysis::summarise(std::span<const float> power) {
    const int bins = static_cast<int>(power.size());
    const int peak = static_cast<int>(std::ranges::max_element(power) - power.begin());
    const auto falls = [&](int from, int step) {
        // Both of the next two bins must be lower, so from a peak of 9 followed by 6, 5, 7 the
        // slope ends at 6.
        return std::max(power[from + step], power[from + 2 * step]) < power[from];
    };
    int low = peak;
    while (low > 1 && falls(low, -1))
        --low;
    int high = peak;
    while (high < bins - 2 && falls(high, +1))
        ++high;

    const double outside = std::reduce(power.begin(), power.begin() + low, 0.0) +
                           std::reduce(power.begin() + high + 1, power.end(), 0.0);
    const auto background = static_cast<float>(outside / std::max(1, bins - (high + 1 - low)));
    // A ratio of 0 never exceeds the threshold, so a line without background cannot count as a
    // pulse.
    return {background > 0 ? power[peak] / background : 0, background, peak};
}

/// The middle of the first whole pulse from there on. Moves `from` past it, or else up to one that is under
/// way.
std::optional<EchoAnalysis::Line> EchoAnalysis::next_pulse(Line& from) const {
    while (from < lines_ && summary(from).ratio <= threshold_)
        ++from;
    Line end = from;
    while (end < lines_ && summary(end).ratio > threshold_)
        ++end;
    // A pulse may still be going on; `from` then stays at its first line, so that the next call
    // measures it whole.
    if (end >= lines_)
        return {};
    return std::midpoint(std::exchange(from, end), end);
}

void EchoAnalysis::search() {
    if (lines_ - window_start_ < std::min<Line>(SHORTEST_SEARCH_LINES, line_mask_ / 2))
        return;
    threshold_ = 0;
    for (Line n = window_start_; n < lines_; ++n)
        threshold_ = std::max(threshold_, PULSE_THRESHOLD * summary(n).ratio);

    std::vector<Line> pulses;
    Line scanned = window_start_;
    while (const auto pulse = next_pulse(scanned))
        pulses.push_back(*pulse);
    if (!pulses.empty() && pulses.front() - window_start_ >= 2 * LEAD_IN_LINES) {
        window_start_ = pulses.front() - LEAD_IN_LINES;
    } else if (pulses.size() >= PULSES_FOR_A_LOCK) {
        if (muted_around(pulses))
            lock_on(pulses);
        // Whether or not the lock came, these pulses are done with: after a failure the search
        // begins afresh, after a lock follow must not queue them twice.
        window_start_ = scanned;
    }
}

bool EchoAnalysis::muted_around(const std::vector<Line>& pulses) const {
    double at_pulses = 0;
    for (const Line pulse : pulses)
        at_pulses += summary(pulse).background / static_cast<double>(pulses.size());
    double overall = 0;
    for (Line n = window_start_; n < lines_; ++n)
        overall += summary(n).background / static_cast<double>(lines_ - window_start_);
    return at_pulses <= MUTED_BACKGROUND * overall;
}

void EchoAnalysis::lock_on(const std::vector<Line>& pulses) {
    const int count = static_cast<int>(pulses.size());
    // Just below the median, since a missed pulse gives a spacing that is too long.
    std::vector<Line> spacings(count);
    // The first element is the first pulse itself, not a spacing, so the sort leaves it out. Ten
    // pulses give nine spacings, and index 4 is the fourth smallest.
    std::adjacent_difference(pulses.begin(), pulses.end(), spacings.begin());
    std::sort(spacings.begin() + 1, spacings.end());
    radar_interval_ = static_cast<int>(spacings[(count - 1) / 2]);

    // Half the count added beforehand rounds the mean to the nearest bin.
    long bin_sum = count / 2;
    for (const Line pulse : pulses)
        bin_sum += summary(pulse).peak_bin;
    radar_pulse_bin_ = static_cast<int>(bin_sum / count);

    picture_ = {};
    fit_picture(largest_picture_);
    for (const Line pulse : pulses)
        expect_echo(pulse);
}

void EchoAnalysis::fit_picture(Size largest_picture) {
    largest_picture_ = largest_picture;
    if (!locked())
        return;
    const int bins = std::min(bins_, largest_picture_.width) / 2 * 2;
    const int echo_lines = std::min(largest_picture_.height, *radar_interval_ + LINES_BEYOND_INTERVAL);
    const int first_bin = std::clamp(radar_pulse_bin_ - bins / 2, 0, bins_ - bins);
    // The first bin follows from the width and the pulse bin, so equal sizes mean an unchanged
    // picture.
    if (bins == picture_.radar_bins && echo_lines == picture_.radar_echo_lines)
        return;
    EchoPicture fitted{bins, echo_lines, std::vector<float>(bins * echo_lines)};
    const int from = std::max(first_bin, radar_first_bin_);
    const int to = std::min(first_bin + bins, radar_first_bin_ + picture_.radar_bins);
    for (int row = 0; row < std::min(echo_lines, picture_.radar_echo_lines); ++row)
        for (int bin = from; bin < to; ++bin)
            fitted.power[row * bins + bin - first_bin] =
                picture_.power[row * picture_.radar_bins + bin - radar_first_bin_];
    picture_ = std::move(fitted);
    radar_first_bin_ = first_bin;
}

void EchoAnalysis::follow() {
    while (const auto pulse = next_pulse(window_start_)) {
        expect_echo(*pulse);
        // Nothing within half an interval after a pulse is taken for the next one: with 80 lines,
        // a pulse at 1000 moves the start to 1040.
        window_start_ = std::max(window_start_, *pulse + *radar_interval_ / 2);
    }
}

void EchoAnalysis::expect_echo(Line pulse) {
    if (std::abs(summary(pulse).peak_bin - radar_pulse_bin_) <= 1)
        radar_pulses_.push_back(pulse);
}

/// `lines_` when that is not known yet.
EchoAnalysis::Line EchoAnalysis::end_of_pulse(Line pulse) const {
    if (pulse + PEAK_SEARCH_LINES >= lines_)
        return lines_;
    const auto power = [this](Line n) { return line(n)[radar_pulse_bin_]; };
    Line peak = pulse - PEAK_SEARCH_LINES;
    for (Line n = peak; n <= pulse + PEAK_SEARCH_LINES; ++n)
        if (power(n) > power(peak))
            peak = n;
    Line end = peak;
    while (end < lines_ && power(end) > END_OF_PULSE * power(peak))
        ++end;
    return end;
}

// A sum, not a mean: with a decay of 0.8, steady power settles at five times its value.
void EchoAnalysis::rg_average_echo(Line first, float radar_decay) {
    auto sum = picture_.power.begin();
    for (Line n = first; n < first + picture_.radar_echo_lines; ++n)
        for (const float power : line(n).subspan(radar_first_bin_, picture_.radar_bins)) {
            *sum = radar_decay * *sum + power;
            ++sum;
        }
}

} // namespace nivora
