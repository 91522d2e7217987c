/*
 * Keeps the recognised keying sorted by centre and expresses the space between neighbours as an
 * even number of dot lengths. These gaps depend on cwbit_pts, so a new dot length leaves them out
 * of date until they are measured again.
 */
#include "narrowband/morse/element_list.h"

#include "core/base/saturate.h"

#include <algorithm>

namespace nivora {

namespace {

/// Every element and every space is an even number of dot lengths long.
int nearest_even(double dots) {
    constexpr int LONGEST_GAP = 254;
    // Rounds down to even first: 5.2 gives 4, is more than 1 above it and becomes 6, while 4.9
    // stays at 4.
    const int below = clamp_to_int(dots, 0, LONGEST_GAP) & ~1;
    return dots - below > 1 ? std::min(below + 2, LONGEST_GAP) : below;
}

} // namespace

MorsePattern ElementList::pattern(int first, int end) const {
    MorsePattern pattern;
    for (int i = first; i < end; ++i)
        pattern = pattern + (cw_list_[i].type == DASH ? DASH_PATTERN : DOT_PATTERN);
    return pattern;
}

bool ElementList::cw_insert_element(const Element& element) {
    if (size() >= capacity_) {
        overflowed_ = true;
        return false;
    }
    const auto place = std::ranges::upper_bound(cw_list_, element.mid, {}, &Element::mid);
    const int index = static_cast<int>(place - cw_list_.begin());
    cw_list_.insert(place, element);
    // The new element splits a gap in two, so its successor's is measured as well.
    measure_gap(index);
    measure_gap(index + 1);
    return true;
}

void ElementList::cw_remove_element(int index, int count) {
    cw_list_.erase(cw_list_.begin() + index, cw_list_.begin() + index + count);
}

void ElementList::clear() {
    cw_list_.clear();
    overflowed_ = false;
}

double ElementList::gap_in_dots(int index) const {
    // Half of each neighbour lies between the centres: a dash and a dot 5 dot lengths apart leave
    // 5 - 3 = 2.
    const int both_lengths = cw_list_[index].len + (index > 0 ? cw_list_[index - 1].len : 0);
    return std::max(sep(index) / cwbit_pts - both_lengths / 2, 0.0);
}

void ElementList::measure_gap(int index) {
    if (index < size())
        cw_list_[index].unk = nearest_even(gap_in_dots(index));
}

void ElementList::decoded_cwspeed() {
    constexpr int LONGEST_CLEAN_GAP = 8;
    // Least squares over the stretches: a long one measures the speed better than many short ones.
    double samples_by_dots = 0, dots_squared = 0;
    double samples = 0, dots = 0;
    for (int i = 1; i <= size(); ++i) {
        // The infinite gap after the last element is never clean, and so closes the final stretch.
        const double gap = i < size() ? gap_in_dots(i) : INFINITY;
        const int even = nearest_even(gap);
        if (even <= LONGEST_CLEAN_GAP && std::abs(gap - even) < 0.5) {
            samples += sep(i);
            dots += (cw_list_[i].len + cw_list_[i - 1].len) / 2 + even;
        } else {
            samples_by_dots += samples * dots;
            dots_squared += dots * dots;
            samples = dots = 0;
        }
    }
    // Stretches of 100 dots in 1010 samples and 10 dots in 90 give 101900 / 10100, about 10.09.
    if (samples_by_dots > 0)
        cwbit_pts = static_cast<float>(samples_by_dots / dots_squared);
    for (int i = 0; i < size(); ++i)
        measure_gap(i);
}

} // namespace nivora
