/*
 * Learns the shape of a station's dashes and dots from the elements already listed, then measures
 * the unfiltered signal with it. Averaging needs each element's earlier phase, and every template
 * made from an average measures its elements again, so a repeated pass starts from better phases.
 * The dash has to be made first: it also supplies a provisional dot, which stays in use while
 * there are too few dots to average.
 */
#include "narrowband/morse/waveforms.h"

#include "core/base/saturate.h"
#include "dsp/fits.h"

#include <algorithm>
#include <numeric>

namespace nivora {

struct Waveforms::Kind {
    std::uint8_t type;
    float flat_dots; ///< on each side of the centre
    int chirp_terms; ///< of the polynomial that the phase may follow
};

namespace {

constexpr int LEAST_DOTS = 4;

/// The polynomial through the imaginary parts, less its mean; empty when there is none.
std::vector<float> fitted_chirp(std::span<const Complex> top, int terms) {
    const int points = static_cast<int>(top.size());
    const auto power_of_place = [=](int point, int term) {
        return static_cast<float>(std::pow(2.0 * point / points - 1, term));
    };
    std::vector<float> basis, chirp, coefficients(terms);
    for (int term = 0; term < terms; ++term)
        for (int point = 0; point < points; ++point)
            basis.push_back(power_of_place(point, term));
    for (const Complex value : top)
        chirp.push_back(value.imag());
    // With fewer points than terms the polynomial would not be determined, so the fit is not
    // tried.
    if (points < terms || lsq_fit_real(basis, chirp, coefficients) != 0)
        return {};

    for (int point = 0; point < points; ++point) {
        chirp[point] = 0;
        for (int term = 0; term < terms; ++term)
            chirp[point] += coefficients[term] * power_of_place(point, term);
    }
    // A constant offset is a matter of the element's phase, not of its chirp, and is taken out.
    const float mean = std::accumulate(chirp.begin(), chirp.end(), 0.0F) / points;
    for (float& value : chirp)
        value -= mean;
    return chirp;
}

float energy_of(std::span<const Complex> values) {
    return std::accumulate(values.begin(), values.end(), 0.0F,
                           [](float sum, Complex value) { return sum + std::norm(value); });
}

} // namespace

/// The elements of one kind laid over each other in phase, with a height of 1; empty without a signal.
std::vector<Complex> Waveforms::average(const ElementList& list, const Kind& kind) const {
    // The 4 extra samples keep `half` at 2 or more, so that mean[half + 1] below exists.
    const int half = saturate(nominal_length(kind.type) * list.cwbit_pts + 4) / 2;
    std::vector<Complex> mean(2 * half);
    for (const Element& element : list)
        for (int j = 0; element.type == kind.type && j < 2 * half; ++j)
            mean[j] += interpolated(signal_.wideband, element.mid - half + j) * unturning(element.raw);
    // Three samples steady the height. The negated test also turns away NaN, and the zero that
    // remains when no element of this kind is listed.
    const float height = (mean[half - 1] + mean[half] + mean[half + 1]).real() / 3;
    if (!(height > 0))
        return {};
    for (Complex& value : mean)
        value /= height;
    return mean;
}

bool Waveforms::make_template(Template& made, const std::vector<Complex>& mean, ElementList& list,
                              const Kind& kind) {
    if (mean.empty())
        return false;
    const int size = static_cast<int>(mean.size());
    // Starts from a stretch surely inside the element, takes the top power there, and then widens
    // it while the next sample stays above the edge power. Both ends are clamped to the average's
    // bounds.
    int first = clamp_to_int(size / 2 - kind.flat_dots * list.cwbit_pts, 0, size - 1);
    int last = clamp_to_int(size / 2 + kind.flat_dots * list.cwbit_pts + 1, 0, size - 1);
    const float top_power = energy_of(std::span(mean).subspan(first, last - first)) / (last - first);
    // The average has height 1, so the two rules differ little: a top power of 0.81 puts the edge
    // at 0.405 for a dash and 0.45 for a dot.
    const float edge_power = (kind.type == DASH ? top_power : std::sqrt(top_power)) / 2;
    while (first > 0 && std::norm(mean[first - 1]) > edge_power)
        --first;
    while (last < size - 1 && std::norm(mean[last + 1]) > edge_power)
        ++last;

    const std::vector<float> chirp =
        fitted_chirp(std::span(mean).subspan(first, last + 1 - first), kind.chirp_terms);
    if (chirp.empty())
        return false;
    // Replaced only after the fit has succeeded; until then the former template stays usable.
    made = {first - size / 2};
    for (const float imaginary : chirp) {
        // The real part makes up whatever the chirp leaves of the top power, so the template is
        // flat: each weight has magnitude 1 / n, as long as the chirp stays below the top.
        const float real = std::sqrt(std::max(top_power - imaginary * imaginary, 0.0F));
        made.weights.push_back(Complex(real, imaginary) / (chirp.size() * std::sqrt(top_power)));
    }
    // The listed values still come from the earlier measurement; they are read again so that they
    // agree with the new template.
    for (int i = 0; i < list.size(); ++i)
        if (list[i].type == kind.type)
            list[i].raw = read(made, list[i].mid).value;
    return true;
}

bool Waveforms::make_dash_template(ElementList& list) {
    constexpr Kind dash{DASH, 1.275F, 3};
    const std::vector<Complex> mean = average(list, dash);
    if (!make_template(dash_template_, mean, list, dash))
        return false;
    // Needs the start and the width of the dash template just made.
    dot_template_from_dash(mean);
    return true;
}

bool Waveforms::make_dot_template(ElementList& list) {
    constexpr Kind dot{DOT, 0.425F, 2};
    // Too few dots is not a failure: the dot cut from the dash stays, and the listed dots keep
    // their values.
    return std::ranges::count(list, DOT, &Element::type) < LEAST_DOTS ||
           make_template(dot_template_, average(list, dot), list, dot);
}

void Waveforms::dot_template_from_dash(const std::vector<Complex>& mean_dash) {
    // A third of the dash, rounded up: 31 weights give a dot of 11.
    const int points = (static_cast<int>(dash_template_.weights.size()) + 2) / 3;
    const auto beginning =
        std::span(mean_dash).subspan(std::ssize(mean_dash) / 2 + dash_template_.start, points);
    // Takes out the mean phase and scales the squared magnitudes to sum to 1 / points, which for a
    // flat beginning makes each magnitude 1 / points, as in the other templates.
    const Complex scale = unturning(std::accumulate(beginning.begin(), beginning.end(), Complex())) /
                          std::sqrt(energy_of(beginning) * points);
    dot_template_ = {-(points + 1) / 2};
    for (const Complex value : beginning)
        dot_template_.weights.push_back(value * scale);
}

// Correlates with the conjugate weights, so a carrier of amplitude A that turns like the template
// reads as A with its own phase. The centre may fall between samples. Without a template both
// results are 0.
Reading Waveforms::read(const Template& shape, double mid) const {
    Reading reading{};
    double position = mid + shape.start;
    for (const Complex weight : shape.weights) {
        const Complex sample = interpolated(signal_.wideband, position);
        reading.value += sample * std::conj(weight);
        reading.power += std::norm(sample) / shape.weights.size();
        if (trace && &shape == &dot_template_)
            trace(sample_before(position), weight, sample);
        ++position;
    }
    return reading;
}

// Expects `raw` to have been read with the present dash template, as make_dash_template leaves it;
// a stale value would count as residue.
float Waveforms::collect_wb_ston(const ElementList& list) const {
    const auto points = static_cast<float>(dash_template_.weights.size());
    double total = 0, residue = 0;
    int dashes = 0;
    for (const Element& element : list) {
        if (element.type != DASH)
            continue;
        ++dashes;
        double position = element.mid + dash_template_.start;
        for (const Complex weight : dash_template_.weights) {
            const Complex sample = interpolated(signal_.wideband, position++);
            total += std::norm(sample);
            // A weight has magnitude 1 / points, so multiplying by points restores the height of
            // the sample to be expected.
            residue += std::norm(sample - points * element.raw * weight);
        }
    }
    // A total of 100 with a residue of 10 over 4 dashes gives 100 * 2 / 10 = 20. The floor under
    // the residue keeps a perfect match from dividing by zero, and without dashes the result is 0.
    return total > 0 ? static_cast<float>(total * std::sqrt(dashes) / std::max(residue, 1e-20 * total)) : 0;
}

} // namespace nivora
