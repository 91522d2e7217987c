#pragma once

#include "dsp/complex.h"

#include <span>

namespace nivora {

/// One dot length of a stretch of keying, as a guess would have it.
struct Slot {
    static constexpr int UNDECIDED = -1;
    static constexpr int KEY_UP = 0;

    double pos;
    Complex value;
    int weight; ///< or the dot lengths of key-down that `value` stands for: 1, or 3 in the middle of a dash
};

/// How well one smoothly changing carrier, keyed as the slots say, explains them: its amplitude over what is
/// left. 0 when it cannot be fitted.
double cw_guess_fit(std::span<const Slot> msig);

} // namespace nivora
