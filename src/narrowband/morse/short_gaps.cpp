/*
 * Fills short gaps between recognised elements by comparing what could have been sent there. For
 * each qualifying pair of neighbours, cw_short_region_guesses measures the gap, and guess_two or
 * guess_four weighs the possibilities by two independent measures: noise, which compares amplitude
 * and phase with the neighbours' carrier, and contrast, which compares power alone. An undecided
 * gap stays as it is. Inserted elements are stepped over, so the walk goes on from the old
 * right-hand neighbour.
 */
#include "narrowband/morse/gap_guesses.h"

#include <algorithm>
#include <numbers>

namespace nivora {

namespace {

/// One thing that may have been sent in a gap.
struct Hypothesis {
    std::vector<Element> elements;
    double noise;    ///< the power that it leaves unexplained
    double contrast; ///< the power where it has the key down over that where it has it up
};

/// The carrier that is to be expected at `share` of the way from one neighbour to the other.
Complex carrier_between(const Element& before, const Element& after, float share) {
    // Takes the shorter way round: from 3.0 to -3.0 radians the turn is +0.28, not -6.0, so the
    // halfway phase is near pi instead of 0.
    const float turn =
        std::remainder(std::arg(after.raw) - std::arg(before.raw), 2 * std::numbers::pi_v<float>);
    const float amplitude = std::lerp(std::abs(before.raw), std::abs(after.raw), share);
    return amplitude * std::polar(1.0F, std::arg(before.raw) + share * turn);
}

double squared(Complex value) {
    return std::norm(ComplexDouble(value));
}

// A contrast above 10 is accepted whatever the noise, and one of 0.4 or less is refused whatever
// the noise.
bool is_convincing(double contrast, double noise, double rival_noise) {
    return contrast > 10 || (contrast > 3 && noise < 1.5 * rival_noise) ||
           (contrast > 0.4 && noise < 2 * rival_noise);
}

/// Room for one dot: it is there, or it is a space between characters, or it cannot be told.
std::vector<Element> guess_two(const Waveforms& waveforms, const Element& before, const Element& after,
                               double mid, float dot) {
    const Reading early = waveforms.dot_at(mid - dot), middle = waveforms.dot_at(mid),
                  late = waveforms.dot_at(mid + dot);
    // The key is up on both sides in either case, so this part is common to the two noises.
    const double beside = squared(early.value) + squared(late.value);
    const double noise_if_dot = beside + squared(carrier_between(before, after, 0.5F) - middle.value);
    const double noise_if_space = beside + squared(middle.value);
    // Zero when the middle is as strong as the mean of its sides. Powers of 12 in the middle and 1
    // on each side give 11, enough for a dot without regard to phase.
    const double excess = 2.0 * middle.power / (early.power + late.power) - 1;
    if (is_convincing(excess, noise_if_dot, noise_if_space))
        return {{DOT, mid, middle.value}};
    // Reached only when the dot has been refused; where both tests would pass, the dot wins.
    if (excess < 4 && noise_if_space < 2 * noise_if_dot)
        return {{SPACE, mid}};
    return {};
}

std::array<Hypothesis, 5> hypotheses_for_four(const Waveforms& waveforms, const Element& before,
                                              const Element& after, double mid, float dot) {
    const Reading opening = waveforms.dot_at(mid - 2 * dot), closing = waveforms.dot_at(mid + 2 * dot);
    const Reading first = waveforms.dot_at(mid - dot), middle = waveforms.dot_at(mid),
                  second = waveforms.dot_at(mid + dot);
    const Reading dash = waveforms.dash_at(mid);

    // The key is up at both ends whatever was sent.
    const double ends_noise = squared(opening.value) + squared(closing.value);
    const double ends = static_cast<double>(opening.power) + closing.power;
    const double no_dash = ends_noise + squared(middle.value);
    const double first_up = squared(first.value), second_up = squared(second.value);
    // Between two dashes the centres lie 8 dots apart, and the first dot is 3 dots after the
    // former: 3/8 of the way, and 5/8 for the second.
    const double first_down = squared(carrier_between(before, after, 0.375F) - first.value);
    const double second_down = squared(carrier_between(before, after, 0.625F) - second.value);
    const Element first_dot{DOT, mid - dot, first.value}, second_dot{DOT, mid + dot, second.value};
    // The factors turn sums into means, so that contrasts can be compared across guesses. With 4
    // in each key-down place and 1 in each key-up place, two dots give 1.5 * 8 / 3 = 4 and a
    // single dot gives 4 * 4 / 4 = 4. The dash's misfit counts three times because its one reading
    // stands for three dot lengths.
    return {{
        {{{DASH, mid, dash.value}},
         ends_noise + 3 * squared(carrier_between(before, after, 0.5F) - dash.value),
         2 * dash.power / ends},
        {{first_dot, second_dot},
         no_dash + first_down + second_down,
         1.5 * (first.power + second.power) / (ends + middle.power)},
        {{first_dot, {SPACE, mid + dot}},
         no_dash + first_down + second_up,
         4 * first.power / (ends + middle.power + second.power)},
        {{{SPACE, mid - dot}, second_dot},
         no_dash + first_up + second_down,
         4 * second.power / (ends + first.power + middle.power)},
        {{{WORDSEP, mid}},
         no_dash + first_up + second_up,
         2.5 * (ends + squared(before.raw) + squared(after.raw)) / (ends + 3 * dash.power)},
    }};
}

/// Room for a dash or two dots. Where phase and power tell different stories, only a clear contrast decides.
std::vector<Element> guess_four(const std::array<Hypothesis, 5>& hypotheses) {
    const Hypothesis& quietest = *std::ranges::min_element(hypotheses, {}, &Hypothesis::noise);
    const Hypothesis& clearest = *std::ranges::max_element(hypotheses, {}, &Hypothesis::contrast);
    // When the two measures favour different guesses, a contrast of 4 with noise 1.2 still passes
    // against a quietest noise of 1.0, since 1.25 > 1.2; with noise 1.3 the gap is left open.
    if (&clearest != &quietest &&
        !(clearest.contrast > 10 || (clearest.contrast > 3 && 1.25 * quietest.noise > clearest.noise)))
        return {};
    double rival_noise = INFINITY;
    for (const Hypothesis& rival : hypotheses)
        if (&rival != &clearest)
            rival_noise = std::min(rival_noise, rival.noise);
    return is_convincing(clearest.contrast, clearest.noise, rival_noise) ? clearest.elements
                                                                         : std::vector<Element>{};
}

} // namespace

int cw_short_region_guesses(ElementList& list, const Waveforms& waveforms, Neighbours neighbours) {
    const auto qualifies = [=](const Element& element) {
        return neighbours == Neighbours::DASHES ? element.type == DASH : element.is_keyed();
    };
    int dashes = 0;
    for (int i = 1; i < list.size(); ++i) {
        if (!qualifies(list[i - 1]) || !qualifies(list[i]))
            continue;
        list.measure_gap(i);
        // Copies, because insertion changes the list while the old neighbours are still needed.
        const Element before = list[i - 1], after = list[i];
        // The middle of the gap, not of the two centres. With lengths of 1 and 3 dots at 10
        // samples a dot, it lies 5 samples earlier than the halfway point.
        const double mid = (before.mid + after.mid) / 2 - (after.len - before.len) * list.cwbit_pts / 4;
        std::vector<Element> guessed;
        if (after.unk == 2)
            guessed = guess_two(waveforms, before, after, mid, list.cwbit_pts);
        else if (after.unk == 4)
            guessed = guess_four(hypotheses_for_four(waveforms, before, after, mid, list.cwbit_pts));

        for (const Element& element : guessed) {
            // If the list refuses an element, the walk ends, and the dashes added until then are
            // still reported.
            if (!list.cw_insert_element(element))
                return dashes;
            dashes += element.type == DASH;
            // The new element is now at i and the old neighbour at i + 1. Both gaps are settled,
            // and moving i on puts the next insertion after this one.
            list[i].unk = list[i + 1].unk = 0;
            ++i;
        }
    }
    return dashes;
}

} // namespace nivora
