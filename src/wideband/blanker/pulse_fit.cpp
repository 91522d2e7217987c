/*
 * Removes a pulse from the weak signal by subtracting a scaled template, so that the signal
 * beneath it survives. subtract_pulse() chooses a width, then finds how the pulse is shared
 * between the channels, then its phase, amplitude and position between two samples; each step runs
 * only if the one before gave a result. The energy that would remain is summed before anything is
 * written, so a refusal at any stage leaves the ring as it was.
 */
#include "wideband/blanker/pulse_fit.h"

#include <optional>

namespace nivora {
namespace {

constexpr float BURIED_IN_NOISE = 0.1F;  // of the noise level
constexpr float MAX_UNPOLARIZED = 0.15F; // determinant of the normalised coherency matrix
constexpr float MAX_QUADRATURE = 0.25F;  // energy at right angles to the pulse, relative to that in phase
constexpr float MAX_REMAINDER = 0.5F;    // energy after the subtraction, relative to that before

/// How much of a pulse each RF channel has; a unit vector.
using Polarization = std::array<Complex, 2>;

struct FittedPulse {
    Complex amplitude;
    std::span<const Complex> shape;
};

/// The width to subtract over: as far as the pulse shows, but not into something else that is strong.
std::optional<int> choose_width(const Timf2Ring& ring, const ImpulseShape& shape, int peak,
                                float noise_level) {
    const float peak_power = ring.power(peak);
    std::optional<int> width;
    for (const PulseWindow& window : shape.windows()) {
        // With a noise level of 200 the threshold is 20. A peak of 4000 passes a window whose edge
        // is 0.01, since 40 is left at the rim, but stops at an edge of 0.004, which leaves 16.
        if (peak_power * window.edge < BURIED_IN_NOISE * noise_level)
            break;
        float outer_half = 0;
        for (int distance = window.width / 4; distance < window.width / 2; ++distance)
            outer_half += ring.power(peak - distance) + ring.power(peak + distance);
        if (outer_half <= window.weight * peak_power)
            width = window.width;
    }
    return width;
}

std::optional<Polarization> blanker_polarization(const Timf2Ring& ring, int peak, int half_width) {
    if (ring.channels() == 1)
        return Polarization{1, 0};

    float first = 0;
    float second = 0;
    Complex cross;
    for (int point = peak - half_width; point <= peak + half_width; ++point) {
        first += std::norm(ring.weak(point, 0));
        second += std::norm(ring.weak(point, 1));
        cross += ring.weak(point, 1) * std::conj(ring.weak(point, 0));
    }
    const float total = first + second;
    first /= total;
    second /= total;
    cross /= total;

    // This is 0 for a fully polarized pulse and 0.25 for equal, unrelated channels. Shares of 0.8
    // and 0.2 with a squared cross term of 0.06 give 0.1, which is then taken off both shares and
    // leaves 0.7 and 0.1.
    const float unpolarized = first * second - std::norm(cross);
    // Written as a negation so that the NaN from a total of 0 is refused too.
    if (!(unpolarized <= MAX_UNPOLARIZED))
        return std::nullopt;
    first -= unpolarized;
    second -= unpolarized;
    // Without a cross term there is no relative phase to find, and the division by its magnitude
    // below would be by zero.
    if (first <= 0 || second <= 0 || std::norm(cross) == 0)
        return first > second ? Polarization{1, 0} : Polarization{0, 1};
    const float polarized = first + second;
    return Polarization{std::sqrt(first / polarized),
                        std::sqrt(second / polarized) * cross / std::abs(cross)};
}

/// The channels added in the pulse's own polarization.
Complex blanker_combine(const Timf2Ring& ring, int point, const Polarization& polarization) {
    Complex sum;
    for (int channel = 0; channel < ring.channels(); ++channel)
        sum += ring.weak(point, channel) * std::conj(polarization[channel]);
    return sum;
}

/// Rid of the passband's carrier, a true pulse has one phase throughout.
std::optional<FittedPulse> blanker_fit(const Timf2Ring& ring, const ImpulseShape& shape, int peak,
                                       const Polarization& polarization) {
    const auto envelope = [&](int offset) {
        return blanker_combine(ring, peak + offset, polarization) * std::conj(shape.carrier(offset));
    };

    ComplexDouble top;
    // Each sample is weighted by its own magnitude, so the strongest of the three has the most say
    // in the phase.
    for (const int offset : {-1, 0, 1})
        top += envelope(offset) * std::abs(envelope(offset));
    const double faintest = ring.channels() == 1 ? 32 : 16;
    if (!(std::norm(top) >= faintest))
        return std::nullopt;
    const Complex phase(top / std::abs(top));
    const auto aligned = [&](int offset) { return envelope(offset) * std::conj(phase); };

    float in_phase = 0;
    float quadrature = 0;
    for (int offset = -shape.half_width(); offset <= shape.half_width(); ++offset) {
        const Complex value = aligned(offset);
        in_phase += value.real() * value.real();
        quadrature += value.imag() * value.imag();
    }
    const float before = aligned(-1).real();
    const float centre = aligned(0).real();
    const float after = aligned(1).real();
    // The second test protects the parabola in apparent_position(), which divides by this
    // difference.
    if (quadrature > MAX_QUADRATURE * in_phase || before + after == 2 * centre)
        return std::nullopt;
    return FittedPulse{phase * centre, shape.matching_template(before, centre, after)};
}

} // namespace

bool subtract_pulse(const Timf2Ring& ring, const ImpulseShape& shape, int peak, float noise_level,
                    float gain) {
    // The fit reads half_width() points to each side of the peak, and a template must reach
    // further than that.
    if (2 * shape.half_width() >= shape.size())
        return false;
    const auto width = choose_width(ring, shape, peak, noise_level);
    const auto polarization = width ? blanker_polarization(ring, peak, shape.half_width()) : std::nullopt;
    const auto pulse = polarization ? blanker_fit(ring, shape, peak, *polarization) : std::nullopt;
    if (!pulse)
        return false;

    const int first = peak - *width / 2;
    // The window has one point more than its width, to be centred on the peak. The widest has no
    // such point in the template and loses its last one. For a size of 64 and a width of 16, 17
    // points start at template index 24, which puts the peak on index 32, the template's centre.
    const int count = std::min(*width + 1, shape.size());
    const auto model = pulse->shape.subspan((shape.size() - *width) / 2, count);
    const auto remainder = [&](int i, int channel) {
        return ring.weak(first + i, channel) - gain * pulse->amplitude * (*polarization)[channel] * model[i];
    };

    float before = 0;
    float after = 0;
    for (int i = 0; i < count; ++i) {
        for (int channel = 0; channel < ring.channels(); ++channel) {
            before += std::norm(ring.weak(first + i, channel));
            after += std::norm(remainder(i, channel));
        }
    }
    // The gain counts in this test: even a perfect fit leaves (1 - gain) squared of the energy, so
    // a gain of 0.5 leaves 0.25 and passes, while 0.25 leaves 0.56 and is refused.
    if (!(after <= MAX_REMAINDER * before))
        return false;

    for (int i = 0; i < count; ++i)
        for (int channel = 0; channel < ring.channels(); ++channel)
            ring.set_weak(first + i, channel, remainder(i, channel));
    // choose_width() and others read the power, which must follow the samples just changed.
    ring.update_power(first, count);
    return true;
}

} // namespace nivora
