/*
 * Turns spectra of a test tone into a correction curve for the image. measure() finds the tone,
 * checks it in every channel and adds it to the sums of its segment. correction() then averages
 * the complete segments, joins them by straight lines, smooths the result and brings it to the
 * layout of the first FFT. Sums change only after all checks have passed, so a rejected spectrum
 * leaves no trace.
 */
#include "wideband/calibration/iq_balance.h"

#include "core/base/saturate.h"
#include "wideband/calibration/iq_segments.h"

#include <algorithm>

namespace nivora {
namespace {

constexpr int TONE_HALF_WIDTH = 2;   // bins
constexpr int SIDEBAND_DISTANCE = 4; // bins
constexpr float MAX_SIDEBANDS = 0.02F;

int strongest_bin(const PerChannel<Complex>& spectrum) {
    // Power is added over the channels so that all of them are measured at the same peak, even
    // where one is weak.
    std::vector<float> power(points_of(spectrum));
    for (const auto& bins : spectrum)
        for (std::size_t bin = 0; bin < power.size(); ++bin)
            power[bin] += std::norm(bins[bin]);
    return static_cast<int>(std::ranges::max_element(power) - power.begin());
}

/// A mean over the bins of the tone, weighted by their power.
std::optional<ImageMeasurement> measure_image(std::span<const Complex> bins, int peak) {
    double weights = 0;
    double point = 0;
    double ratio = 0;
    ComplexDouble direction;
    for (int bin = peak - TONE_HALF_WIDTH; bin <= peak + TONE_HALF_WIDTH; ++bin) {
        const ComplexDouble tone = bins[bin];
        // Among 1024 bins the image of bin 700 is bin 324. The modulo keeps bin 0, which is its
        // own mirror, inside the array.
        const ComplexDouble image = bins[(bins.size() - bin) % bins.size()];
        const double weight = std::norm(tone);
        weights += weight;
        point += weight * bin;
        // This is the power of the tone times the ratio of amplitudes, written without a division
        // that would fail on an empty bin.
        ratio += std::abs(tone) * std::abs(image);
        direction += std::polar(weight, std::arg(tone * image));
    }
    // Written this way round so that a NaN is refused as well as a sum of zero.
    if (!(weights > 0))
        return std::nullopt;
    return ImageMeasurement{static_cast<float>(point / weights), static_cast<float>(ratio / weights),
                            static_cast<float>(std::arg(direction))};
}

/// A tone that is being tuned, or a noisy one, spreads over more bins than the window makes it.
bool is_steady(std::span<const Complex> bins, int peak, int centre) {
    const int last = static_cast<int>(bins.size()) - 1;
    const float sidebands = std::norm(bins[std::min(centre + SIDEBAND_DISTANCE, last)]) +
                            std::norm(bins[std::max(centre - SIDEBAND_DISTANCE, 0)]);
    return sidebands <= MAX_SIDEBANDS * std::norm(bins[peak]);
}

/// Straight lines from tone to tone, and level beyond the outermost.
std::vector<Complex> join_tones(std::span<const ImageMeasurement> tones, int bins) {
    const auto value_of = [](const ImageMeasurement& tone) { return std::polar(tone.ratio, tone.phase); };
    // The curve starts out filled with the last tone, which is what remains beyond it. `from`
    // begins as the first tone, so the stretch before that is level too. With tones at 100 and
    // 300, the sloping part is bins 100 to 299.
    std::vector<Complex> curve(bins, value_of(tones.back()));
    Complex from = value_of(tones.front());
    int start = 0;
    for (const ImageMeasurement& tone : tones) {
        // An end that is never before `start` leaves the loop empty when two tones round to one
        // bin, so the division by zero is not reached.
        const int end = clamp_to_int(tone.point + 0.5, start, bins);
        const Complex to = value_of(tone);
        for (int bin = start; bin < end; ++bin)
            curve[bin] =
                from + (to - from) * (static_cast<float>(bin - start) / static_cast<float>(end - start));
        from = to;
        start = end;
    }
    return curve;
}

} // namespace

IqBalance::IqBalance(int bins, int channels, int segments)
    : bins_(bins), channels_(channels), segments_(segments + 1, {.channels = std::vector<Sums>(channels)}) {}

int IqBalance::segment_of(double point) const {
    // Rounds to the nearest centre. With 1024 bins and 8 segments, point 700 gives 5.47 and so
    // segment 5, whose centre is bin 640.
    return clamp_to_int(segment_count() * point / bins_ + 0.5, 0, segment_count());
}

IqBalance::Reading IqBalance::measure(const PerChannel<Complex>& spectrum) {
    // Keeps the peak far enough from both ends for measure_image to read its neighbours without a
    // check of its own.
    const int peak = std::clamp(strongest_bin(spectrum), TONE_HALF_WIDTH, bins_ - 1 - TONE_HALF_WIDTH);
    Reading reading{Verdict::TAKEN};
    for (const auto& bins : spectrum) {
        const std::optional<ImageMeasurement> image = measure_image(bins, peak);
        if (!image)
            return {Verdict::NO_SIGNAL};
        if (!is_steady(bins, peak, saturate(image->point + 0.5)))
            return {Verdict::UNSTABLE};
        reading.channels.push_back(*image);
    }
    reading.segment = segment_of(reading.channels.front().point);
    if (segment_of(reading.channels.back().point) != reading.segment)
        return {Verdict::CHANNELS_DIFFER};

    Segment& segment = segments_[reading.segment];
    // A full segment still returns what was measured, but adds nothing. The count therefore stops
    // at MEASUREMENTS, which average() relies on as its divisor.
    if (segment.count == MEASUREMENTS) {
        reading.verdict = Verdict::SEGMENT_COMPLETE;
        return reading;
    }
    ++segment.count;
    for (int channel = 0; channel < channels_; ++channel) {
        const ImageMeasurement& image = reading.channels[channel];
        Sums& sums = segment.channels[channel];
        sums.point += image.point;
        sums.ratio += image.ratio;
        sums.direction += std::polar(1.0F, image.phase);
    }
    return reading;
}

std::optional<ImageMeasurement> IqBalance::average(int segment, int channel) const {
    if (measurements(segment) < MEASUREMENTS)
        return std::nullopt;
    const Sums& sums = segments_[segment].channels[channel];
    // The angle of a sum of unit vectors is that of their mean, so the direction needs no
    // division.
    return ImageMeasurement{sums.point / MEASUREMENTS, sums.ratio / MEASUREMENTS, std::arg(sums.direction)};
}

std::vector<ImageMeasurement> IqBalance::averages(int channel) const {
    std::vector<ImageMeasurement> tones;
    for (int segment = 0; segment < segment_count(); ++segment) {
        if (segment != segment_count() / 2) {
            if (const auto tone = average(segment, channel))
                tones.push_back(*tone);
            continue;
        }
        // In the centre a tone and its image coincide, so the neighbours stand in.
        const auto below = average(segment - 1, channel);
        const auto above = average(segment + 1, channel);
        if (below && above)
            tones.push_back({(below->point + above->point) / 2, (below->ratio + above->ratio) / 2,
                             std::arg(std::polar(1.0F, below->phase) + std::polar(1.0F, above->phase))});
    }
    return tones;
}

std::optional<std::vector<Complex>> IqBalance::correction() const {
    PerChannel<Complex> curves;
    for (int channel = 0; channel < channels_; ++channel) {
        const std::vector<ImageMeasurement> tones = averages(channel);
        // join_tones reads the first and the last tone, so an empty list must not get that far.
        if (tones.empty())
            return std::nullopt;
        curves.push_back(join_tones(tones, bins_));
    }

    // A round trip through the stored form smooths the corners.
    std::vector<Complex> smooth = interleave_channels(curves);
    iqcal_interpolate_segments(iqcal_compact_segments(smooth, segment_count(), channels_), channels_, smooth);

    // The first FFT wants the lower half conjugated. The centre bin is its own image.
    const auto centre = smooth.begin() + bins_ / 2 * channels_;
    // This has to follow the smoothing: the change of sign makes a step at the centre, which the
    // round trip would smear over its neighbours. With 1024 bins and two channels, bins 0 to 511
    // are conjugated and both values of bin 512 are cleared.
    std::transform(smooth.begin(), centre, smooth.begin(), [](Complex value) { return std::conj(value); });
    std::fill_n(centre, channels_, Complex());
    return smooth;
}

} // namespace nivora
