/*
 * Derives from the desired filter response all that is needed to recognise and subtract a pulse:
 * the windows, the pulse's width, its carrier and a table of templates for positions between two
 * samples. The constructor's order matters: the windows give size(), which the templates need, and
 * the position table is made by measuring the finished templates. Afterwards matching_template()
 * is a mere table lookup.
 */
#include "wideband/blanker/pulse_shape.h"

#include "core/base/saturate.h"
#include "dsp/fft/fft.h"

#include <algorithm>
#include <numbers>

namespace nivora {
namespace {

using std::numbers::pi;

constexpr int MAX_WINDOWS = 7;
constexpr float NEGLIGIBLE_POWER = 1e-11F; // of the peak
constexpr float PULSE_FOOT = 0.033F;       // likewise

/// Multiplies bin k by e^(j (phase + k step)).
void turn(std::span<Complex> spectrum, double phase, double step) {
    for (Complex& bin : spectrum) {
        bin *= Complex(std::polar(1.0, phase));
        phase += step;
    }
}

/// The pulse's power by distance from its peak, over both sides and eight positions between two samples.
std::vector<float> power_profile(std::span<const float> response) {
    constexpr int SHIFTS = 8;
    const int size = static_cast<int>(response.size());
    Fft fft(size);
    std::vector<float> profile(size / 2);
    for (int shift = 0; shift < SHIFTS; ++shift) {
        std::vector<Complex> pulse(response.begin(), response.end());
        // A phase slope over the bins moves the pulse by a fraction of a point, here from -0.47 to
        // +0.41 in steps of an eighth.
        turn(pulse, 0, (shift - 3.75) / SHIFTS * 2 * pi / size);
        fft.forward(pulse);
        profile[0] += std::norm(pulse[0]);
        for (int distance = 1; distance < size / 2; ++distance)
            profile[distance] += std::norm(pulse[distance]) + std::norm(pulse[size - distance]);
    }
    // The sums are not normalised, as make_windows() and distance_to_foot() compare them with
    // profile[0] only.
    return profile;
}

std::vector<PulseWindow> make_windows(std::span<const float> profile) {
    std::vector<PulseWindow> windows;
    // Widths double from 4, and width / 2 must stay inside the profile because the edge is the
    // mean of the entries on either side of the rim: 7 and 8 for a width of 16.
    for (int row = 0, width = 4; row < MAX_WINDOWS && width / 2 < std::ssize(profile); ++row, width *= 2) {
        const float edge = (profile[width / 2 - 1] + profile[width / 2]) / (2 * profile[0]);
        windows.push_back({width, edge, static_cast<float>((row + 1) * (row + 1) * width)});
    }
    // Dropping the widest windows also shortens the templates, since size() is the last width. One
    // window is kept in any case.
    while (windows.size() > 1 && windows.back().edge < NEGLIGIBLE_POWER)
        windows.pop_back();
    return windows;
}

int distance_to_foot(std::span<const float> profile) {
    int distance = 2;
    while (distance + 1 < std::ssize(profile) && profile[distance] > PULSE_FOOT * profile[0])
        ++distance;
    return distance;
}

float centre_frequency(std::span<const float> response) {
    double energy = 0;
    double moment = 0;
    for (std::size_t bin = 0; bin < response.size(); ++bin) {
        energy += response[bin] * response[bin];
        moment += response[bin] * response[bin] * static_cast<double>(bin);
    }
    return static_cast<float>(moment / energy / static_cast<double>(response.size()));
}

/// The response that belongs to the pulse once it is cut to `size` points with softened ends.
std::vector<Complex> shortened_response(std::span<const float> response, int size) {
    std::vector<Complex> pulse(response.begin(), response.end());
    Fft(static_cast<int>(pulse.size())).forward(pulse);
    // The peak is at index 0 and the pulse wraps round, so its far tails lie in the middle and are
    // what is cut out.
    pulse.erase(pulse.begin() + size / 2, pulse.end() - size / 2);

    const int taper = size / 16;
    for (int i = 0; i + 1 < taper; ++i) {
        // The weights rise away from the cut on both sides: a size of 64 has a taper of 4 and
        // weights of 0.38, 0.71 and 0.92. Below a size of 32 nothing is softened.
        const auto weight = static_cast<float>(std::sin((i + 1) * pi / 2 / taper));
        pulse[size / 2 - i] *= weight;
        pulse[size / 2 + i] *= weight;
    }
    Fft(size).inverse(pulse);
    for (Complex& bin : pulse)
        bin = bin.real();
    return pulse;
}

/// Where between the samples a peak seems to lie, 0 to POSITIONS - 1. A parabola through a pulse's top
/// understates small shifts; the root spreads them over the table.
int apparent_position(float before, float peak, float after) {
    // Half the usual vertex formula, so that a vertex at half a point still gives a shift of 0.5
    // after the root. Samples of 0.6, 1 and 0.8 give 0.083, a shift of 0.29 and position 202. The
    // caller must rule out a zero divisor.
    const float vertex = (before - after) / (4 * (before + after - 2 * peak));
    const float shift = std::copysign(std::sqrt(std::abs(vertex)), vertex);
    return clamp_to_int((shift + 0.5) * ImpulseShape::POSITIONS + 0.5, 0, ImpulseShape::POSITIONS - 1);
}

} // namespace

ImpulseShape::ImpulseShape(std::span<const float> desired_response) {
    const std::vector<float> profile = power_profile(desired_response);
    blanker_widths_ = make_windows(profile);
    blanker_pulsewidth_ = distance_to_foot(profile);
    // Negative because the templates come from a forward transform; a passband centred on a
    // quarter of the bins turns by -pi / 2 per point.
    carrier_step_ = static_cast<float>(-2 * pi) * centre_frequency(desired_response);
    make_templates(desired_response);
    make_position_table();
}

std::span<const Complex> ImpulseShape::matching_template(float before, float peak, float after) const {
    return template_at(blanker_postab_[apparent_position(before, peak, after)]);
}

std::span<const Complex> ImpulseShape::template_at(int position) const {
    return std::span(blanker_templates_).subspan(position * size(), size());
}

void ImpulseShape::make_templates(std::span<const float> desired_response) {
    const std::vector<Complex> response = shortened_response(desired_response, size());
    Fft fft(size());
    for (int position = 0; position < POSITIONS; ++position) {
        // Position 0 puts the peak half a point before the centre sample, 128 puts it right on it,
        // and 255 almost half a point after.
        const double shift = 0.5 - static_cast<double>(position) / POSITIONS; // points
        std::vector<Complex> pulse = response;
        turn(pulse, pi * shift, -2 * pi * shift / size());
        fft.forward(pulse);
        // Copied before the halves are swapped, which moves this sample to size() / 2. Dividing by
        // it makes the centre exactly 1.
        const Complex peak = pulse[0];
        fft_swap_halves(pulse);
        for (const Complex value : pulse)
            blanker_templates_.push_back(value / peak);
    }
}

void ImpulseShape::make_position_table() {
    constexpr int UNKNOWN = -1;
    blanker_postab_.fill(UNKNOWN);
    for (int position = 0; position < POSITIONS; ++position) {
        const auto top = [&](int offset) {
            return (template_at(position)[size() / 2 + offset] * std::conj(carrier(offset))).real();
        };
        // Templates are measured just as blanker_fit() measures a pulse, so both err alike and the
        // table cancels the error. Where several positions look the same, the last one stays.
        blanker_postab_[apparent_position(top(-1), top(0), top(1))] = position;
    }

    // Each gap is filled from its nearer side.
    const auto begin = blanker_postab_.begin();
    const auto end = blanker_postab_.end();
    for (auto gap = std::find(begin, end, UNKNOWN); gap != end; gap = std::find(gap, end, UNKNOWN)) {
        const auto gap_end = std::find_if(gap, end, [](int position) { return position != UNKNOWN; });
        const int below = gap == begin ? 0 : gap[-1];
        const int above = gap_end == end ? POSITIONS - 1 : *gap_end;
        // Between an entry of 40 and one of 44, a gap of four becomes 40, 40, 44, 44. A gap at the
        // start is filled with 0 and one at the end with the last position.
        const auto middle = gap == begin ? gap_end : gap_end == end ? gap : gap + (gap_end - gap) / 2;
        std::fill(gap, middle, below);
        std::fill(middle, gap_end, above);
    }
}

} // namespace nivora
