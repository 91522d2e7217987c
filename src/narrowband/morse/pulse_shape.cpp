/*
 * Turns an averaged dash into a conjugate-symmetric template of height 1, or into nothing if its
 * form is doubtful. cw_pulse_analysis folds the samples about the middle, so the steps after it
 * work on one half: find_body tests width and symmetry, straighten_phase replaces the phase by a
 * line, graft_edge may replace the foot, and mirrored unfolds the half again. The order matters,
 * because the limits used after find_body assume that the peak power has been scaled to 1.
 */
#include "narrowband/morse/pulse_shape.h"

#include <algorithm>
#include <cmath>

namespace nivora {

namespace {

/// Half a pulse, from its middle outwards; point i lies 2i + 1 half-samples from the middle.
using HalfPulse = std::vector<Complex>;

struct Body {
    int points = 0; ///< down to half the amplitude
    float peak_power = 0;
};

// Walks outwards until the power drops below a quarter of the largest so far, which is half the
// amplitude. With 10 samples a dot, 15 points make 31 / 10 = 3.1 dots, inside the allowed 2.25 to
// 3.75. Silence and NaN fail the energy test.
std::optional<Body> find_body(const HalfPulse& even, const HalfPulse& odd, float cwbit_pts) {
    Body body;
    double energy = 0, odd_real = 0, odd_imaginary = 0;
    for (; body.points < std::ssize(even); ++body.points) {
        const float power = std::norm(even[body.points]);
        body.peak_power = std::max(body.peak_power, power);
        if (power < body.peak_power / 4)
            break;
        energy += power;
        // Halves that are conjugates of each other leave the odd part at zero. Its real part grows
        // when their heights differ, its imaginary part when both share a phase offset, so each
        // has a limit of its own.
        odd_real += std::pow(odd[body.points].real(), 2);
        odd_imaginary += std::pow(odd[body.points].imag(), 2);
    }
    const float dots = (2 * body.points + 1) / cwbit_pts;
    if (energy > 0 && std::isfinite(energy) && dots >= 2.25F && dots <= 3.75F && odd_real <= 0.05 * energy &&
        odd_imaginary <= 0.03 * energy)
        return body;
    return std::nullopt;
}

/// How many points there are until the power stops falling or has fallen to a twentieth.
int points_with_tail(const HalfPulse& half, int points) {
    // Needs at least one point already accepted, since it compares with the one before, and a peak
    // power of 1 for the 0.05 to mean a twentieth.
    while (points < std::ssize(half) && std::norm(half[points]) < std::norm(half[points - 1]) &&
           std::norm(half[points]) > 0.05F && half[points].real() > 0)
        ++points;
    return points;
}

Complex on_phase_line(float real, int index, float slope) {
    return {real, real * std::tan(slope * (2 * index + 1))};
}

/// Puts the points on a line of phase and gives its slope in radians a half-sample, if they were near one.
std::optional<float> straighten_phase(HalfPulse& half) {
    double weighted_slope = 0, energy = 0;
    for (int i = 0; i < std::ssize(half); ++i) {
        // An average of angle over distance, weighted by power, so that the weak tail hardly sways
        // it. The angles are not unwrapped: the phase has to stay within half a turn of the
        // middle.
        weighted_slope += std::norm(half[i]) * std::arg(half[i]) / (2 * i + 1);
        energy += std::norm(half[i]);
    }
    const auto slope = static_cast<float>(weighted_slope / energy);
    double change = 0, real_energy = 0;
    for (int i = 0; i < std::ssize(half); ++i) {
        const Complex straight = on_phase_line(half[i].real(), i, slope);
        change += std::norm(straight - half[i]);
        real_energy += std::pow(straight.real(), 2);
        half[i] = straight;
    }
    // The points have been overwritten by now, even when the line is refused for moving more than
    // a twentieth of the energy.
    return change <= 0.05 * real_energy ? std::optional(slope) : std::nullopt;
}

/// Cuts the pulse near half its height and lets it fall to zero along `edge`, at twice the pace.
bool graft_edge(HalfPulse& half, const PulseEdge& edge, float slope, std::size_t room) {
    const auto off_half = [&](std::size_t from_end) {
        return std::abs(half[half.size() - from_end].real() - 0.5F);
    };
    // Stops at the point nearest half height: of 0.8, 0.55, 0.3 the last is dropped, and the graft
    // begins at 0.55.
    while (half.size() > 1 && off_half(2) < off_half(1))
        half.pop_back();

    float level = half.back().real();
    const auto* at_level =
        std::find_if(edge.begin(), edge.end() - 1, [=](float value) { return value >= level; });
    float rise = edge[1]; // over two samples
    // Each step down uses the edge's rise over two samples. On a straight edge rising 0.1 a
    // sample, 0.5 is followed by 0.3 and 0.1, and the next step passes zero and ends the graft. At
    // k = 1 there is no edge[k - 2], so the last rise serves again without curvature.
    for (auto k = at_level - edge.begin(); k > 0 && half.size() < room; --k) {
        if (k > 1)
            rise = edge[k] - edge[k - 2];
        const float curvature = k > 1 ? edge[k] - 2 * edge[k - 1] + edge[k - 2] : 0;
        level -= rise - 0.5F * curvature;
        if (level <= 0)
            return true;
        half.push_back(on_phase_line(level, static_cast<int>(half.size()), slope));
    }
    // The edge or the room ran out before the level reached zero.
    return false;
}

PulseShape mirrored(const HalfPulse& half, float chirp_angle) {
    PulseShape shape{.keying_template = {0}, .chirp_angle = chirp_angle, .pulse_edge = {}};
    std::vector<Complex>& whole = shape.keying_template;
    // The half was folded towards the earlier side, so reversed it comes first in time and its
    // conjugates follow. With the two zeros, n points become 2n + 2.
    whole.insert(whole.end(), half.rbegin(), half.rend());
    for (const Complex value : half)
        whole.push_back(std::conj(value));
    whole.push_back(0);
    for (std::size_t i = 0; i < std::min(shape.pulse_edge.size(), whole.size()); ++i)
        shape.pulse_edge[i] = whole[i].real();
    return shape;
}

} // namespace

float PulseShape::cwbit_pts() const {
    const auto power = [](Complex value) { return std::norm(value); };
    // A sixth of the peak power is about 0.41 of the amplitude; 30 samples above it give 10
    // samples a dot.
    const float peak = power(std::ranges::max(keying_template, {}, power));
    return std::ranges::count_if(keying_template, [&](Complex value) { return power(value) > peak / 6; }) /
           3.0F;
}

std::optional<PulseShape> cw_pulse_analysis(const std::vector<Complex>& pulse, float cwbit_pts,
                                            const PulseEdge* known_edge) {
    const std::size_t middle = pulse.size() / 2;
    HalfPulse even, odd;
    for (std::size_t i = 0; i < middle; ++i) {
        even.push_back(pulse[middle - 1 - i] + std::conj(pulse[middle + i]));
        odd.push_back(pulse[middle - 1 - i] - std::conj(pulse[middle + i]));
    }
    const auto body = find_body(even, odd, cwbit_pts);
    if (!body)
        return std::nullopt;
    // The sum of two halves is twice as high as the pulse; dividing by its own peak removes that
    // factor too.
    for (Complex& value : even)
        value /= std::sqrt(body->peak_power);

    HalfPulse half(even.begin(), even.begin() + points_with_tail(even, body->points));
    const auto slope = straighten_phase(half);
    if (!slope || (known_edge && !graft_edge(half, *known_edge, *slope, middle)))
        return std::nullopt;
    // Without a known edge the foot is taken as folded, its phase not straightened, down to a
    // hundredth of the height.
    while (!known_edge && half.size() < middle && even[half.size()].real() > 0.01F)
        half.push_back(even[half.size()]);
    return mirrored(half, *slope * (2 * body->points + 3));
}

} // namespace nivora
