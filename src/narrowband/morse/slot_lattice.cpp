/*
 * Scores a guessed keying pattern by fitting a polynomial carrier of up to four terms to its
 * key-down slots and comparing the carrier's power with what is left over. A higher score means a
 * better guess.
 */
#include "narrowband/morse/slot_lattice.h"

#include "dsp/fits.h"

#include <algorithm>
#include <cmath>
#include <vector>

namespace nivora {

double cw_guess_fit(std::span<const Slot> msig) {
    constexpr std::size_t CUBIC = 4;
    // Positions are scaled to -1 to 1 for the fit, so the span must not be empty and its first and
    // last positions must differ.
    const double centre = (msig.front().pos + msig.back().pos) / 2;
    const auto place = [&](const Slot& slot) {
        return static_cast<float>((slot.pos - centre) / (msig.back().pos - centre));
    };

    std::vector<Slot> keyed;
    std::ranges::copy_if(msig, std::back_inserter(keyed), [](const Slot& slot) { return slot.weight > 0; });
    // With four keyed slots or fewer there are as many terms as slots, so the curve can meet each
    // value and the key-up slots supply nearly all the noise.
    std::vector<Complex> data, coefficients(std::min(CUBIC, keyed.size()));
    std::vector<float> basis;
    for (const Slot& slot : keyed)
        data.push_back(slot.value * static_cast<float>(slot.weight));
    for (std::size_t term = 0; term < coefficients.size(); ++term)
        for (const Slot& slot : keyed)
            basis.push_back(static_cast<float>(slot.weight * std::pow(place(slot), term)));
    if (keyed.empty() || lsq_fit_pairs(basis, data, coefficients) != 0)
        return 0;

    double signal = 0, noise = 0, keyed_dots = 0;
    for (const Slot& slot : keyed) {
        Complex carrier;
        for (auto term = coefficients.rbegin(); term != coefficients.rend(); ++term)
            carrier = carrier * place(slot) + *term;
        signal += slot.weight * std::norm(carrier);
        noise += std::pow(slot.weight, 3) * std::norm(carrier - slot.value);
        keyed_dots += slot.weight;
    }
    for (const Slot& slot : msig)
        if (slot.weight == Slot::KEY_UP)
            noise += std::norm(slot.value);
    // Undecided slots add no noise but count in the size. Three dots of amplitude 2 with two
    // key-up values of 0.5 between them give sqrt(4 / (0.5 / 5)), about 6.3.
    return std::sqrt((signal / keyed_dots) / (noise / msig.size()));
}

} // namespace nivora
