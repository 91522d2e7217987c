/*
 * Transforms one isolated pulse, splits its spectrum into a smooth part and a remainder, and
 * decides whether the remainder or the phase betrays a spur. The constructor derives all curves of
 * one channel; has_spur() then judges the channels together, because a point that is suspect in
 * one of them counts for all. It also corrects the curvature in place, so whoever wants the
 * corrected curvature has to read it after that call.
 */
#include "wideband/calibration/pulse_spectrum.h"

#include <cmath>
#include <numbers>
#include <numeric>

namespace nivora {
namespace {

constexpr float PI = std::numbers::pi_v<float>;
constexpr float SILENT_POINT = 0.001F;
constexpr float PASSBAND_LEVEL = 0.1F; // of the smoothed peak
constexpr float SPUR_LEVEL = 10;       // times the mean roughness

/// A moving mean over 2 x `half` points; near the ends it stands still.
void smooth_into(std::span<const Complex> points, int half, std::span<Complex> smooth) {
    const int size = static_cast<int>(points.size());
    for (int point = 0; point < size; ++point) {
        // The window's centre is held `half` + 2 points from the ends. With 1024 points and a
        // `half` of 8, points 0 to 10 all get the mean of points 2 to 17, and the two outermost
        // points at each end enter no mean. The clamp needs at least 2 x `half` + 4 points.
        const auto first = points.begin() + std::clamp(point, half + 2, size - half - 2) - half;
        smooth[point] = std::reduce(first, first + 2 * half) / static_cast<float>(2 * half);
    }
}

/// An I/Q receiver's response may jump at the centre, so its halves are smoothed apart.
std::vector<Complex> smoothed(std::span<const Complex> spectrum, bool iq_input) {
    const int half = untrusted_points(static_cast<int>(spectrum.size()));
    const std::size_t centre = spectrum.size() / 2;
    std::vector<Complex> smooth(spectrum.size());
    if (!iq_input) {
        smooth_into(spectrum, half, smooth);
        return smooth;
    }
    smooth_into(spectrum.first(centre), half, smooth);
    smooth_into(spectrum.subspan(centre + 1), half, std::span(smooth).subspan(centre + 1));
    // The centre point itself enters neither half's mean; its smooth value is bridged from its
    // neighbours.
    smooth[centre] = (smooth[centre - 1] + smooth[centre + 1]) / 2.0F;
    return smooth;
}

std::vector<float> phase_curvature(std::span<const Complex> spectrum) {
    std::vector<float> phase;
    for (const Complex point : spectrum)
        phase.push_back(std::norm(point) > SILENT_POINT ? std::arg(point) : 0);
    // Differences are taken in place, each wrapped to half a turn either way. Phases 0, 0.1 and
    // 0.3 become 0.1 and 0.2, then 0.1, stored at the first of the three points. A delay adds the
    // same step everywhere and so cancels in the second round. The last two entries have no
    // successors and become 0.
    for (const std::size_t order : {1, 2}) {
        for (std::size_t i = 0; i + order < phase.size(); ++i)
            phase[i] = std::remainder(phase[i + 1] - phase[i], 2 * PI);
        phase[phase.size() - order] = 0;
    }
    return phase;
}

/// The tests that one channel applies to the points of its spectrum.
class SpurTest {
public:
    explicit SpurTest(PulseSpectrum& spectrum) : spectrum_(spectrum), roughness_(spectrum.size()) {
        // A steep flank departs from its own moving mean, too; that share is no spur.
        const int edge = untrusted_points(spectrum.size());
        const auto& smooth = spectrum.smooth;
        double weighted = 0;
        double weights = 0;
        for (int point = edge; point < spectrum.size() - edge; ++point) {
            const Complex bend = 2.0F * smooth[point] - smooth[point + edge / 2] - smooth[point - edge / 2];
            const float power = std::norm(smooth[point]);
            // Roughness is an amplitude, not a power. Noise can leave the deviation smaller than
            // the bend, hence the floor at 0 before the root.
            roughness_[point] = std::sqrt(std::max(spectrum.deviation[point] - std::norm(bend), 0.0F));
            weighted += static_cast<double>(roughness_[point]) * power;
            weights += power;
            passband_level_ = std::max(passband_level_, PASSBAND_LEVEL * power);
        }
        // Weighting by power keeps the points outside the passband, which are mostly noise, from
        // raising the level.
        spur_level_ = SPUR_LEVEL * static_cast<float>(weighted / weights);
    }

    bool suspects(int point) const {
        constexpr int LOOK_BACK = 11;
        const auto& curvature = spectrum_.curvature;
        const float earlier = point >= LOOK_BACK ? curvature[point - LOOK_BACK] : 0;
        // Reads one point ahead, so `point` must not be the last. A sum of curvatures is a change
        // in the phase's slope, which shows a jump spread over several points.
        return roughness_[point] > spur_level_ ||
               std::abs(curvature[point] - curvature[point + 1]) > PI / 2 ||
               std::abs(curvature[point] + curvature[point + 1] + earlier) > PI;
    }

    bool in_passband(int point) const { return std::norm(spectrum_.smooth[point]) > passband_level_; }

    /// Takes whole turns out of the points from `first` up to `end`; true if the phase still breaks there.
    bool breaks_phase(int first, int end) const {
        constexpr int MAX_TURNS = 4;
        const auto run = std::span(spectrum_.curvature).subspan(first, end - first);
        // The curvatures add up to the change of the phase step across the run. A sum of 7 exceeds
        // half a turn and loses one turn, leaving 0.72; that is below a quarter of pi, so no break
        // is reported.
        const auto sum = [&] { return std::reduce(run.begin(), run.end()); };
        for (int turn = 0; turn < MAX_TURNS && std::abs(sum()) > PI; ++turn)
            *std::ranges::min_element(run) -= std::copysign(2 * PI, sum());
        return std::abs(sum()) > PI / 4 && in_passband(first) && in_passband(end);
    }

private:
    PulseSpectrum& spectrum_;
    std::vector<float> roughness_;
    float passband_level_ = 0;
    float spur_level_ = 0;
};

} // namespace

PulseSpectrum::PulseSpectrum(std::vector<Complex> pulse, Fft& fft, bool iq_input) {
    std::vector<Complex>& spectrum = pulse;
    fft.inverse(spectrum);
    if (iq_input)
        fft_swap_halves(spectrum);
    smooth = smoothed(spectrum, iq_input);
    curvature = phase_curvature(spectrum);

    const int points = fft.size();
    const int edge = untrusted_points(points);
    double weighted = 0;
    double weights = 0;
    for (int point = 0; point < points; ++point) {
        const float weight = std::norm(smooth[point]);
        power.push_back(std::norm(spectrum[point]));
        deviation.push_back(std::norm(spectrum[point] - smooth[point]));
        peak = std::max(peak, weight);
        const bool at_centre = iq_input && point >= points / 2 - edge && point < points / 2 + edge;
        // The peak above is taken over all points, the noise only over the trusted ones.
        // Deviations of 2 at weight 9 and 10 at weight 1 give a noise of 2.8.
        if (point >= edge && point < points - edge && !at_centre) {
            weighted += static_cast<double>(deviation[point]) * weight;
            weights += weight;
        }
    }
    noise = static_cast<float>(weighted / weights);
}

bool has_spur(std::span<PulseSpectrum> channels) {
    // The tests refer to the spectra rather than copy them, so what they take out of the curvature
    // reaches the caller.
    const std::vector<SpurTest> tests(channels.begin(), channels.end());
    const auto any_channel = [&](auto test) { return std::ranges::any_of(tests, test); };
    const int size = channels.front().size();
    const int edge = untrusted_points(size);
    const int margin = size / 256;

    int suspect_points = 0; // in the passband
    for (int first = edge + 1; first < size - edge; ++first) {
        // A run may pass from one channel to another: it lasts as long as at least one channel
        // suspects the point.
        int end = first;
        while (end < size - edge && any_channel([&](const SpurTest& test) { return test.suspects(end); }))
            ++end;
        if (end == first)
            continue;

        if (any_channel(
                [&](const SpurTest& test) { return test.in_passband(first) || test.in_passband(end); })) {
            suspect_points += end - first;
            // With 1024 points, a single run of 10 is too long, and shorter ones are tolerated
            // until they total more than 32.
            if (end - first > edge + 1 || suspect_points > size / 32)
                return true;
        }
        // Runs outside the passband come here too and have their turns removed. The margin is at
        // most half the untrusted edge, so the widened run stays on the spectrum. The first
        // channel that breaks ends the check, leaving later channels uncorrected for this run.
        if (any_channel(
                [&](const SpurTest& test) { return test.breaks_phase(first - margin, end + margin); }))
            return true;
        first = end + 1;
    }
    return false;
}

} // namespace nivora
