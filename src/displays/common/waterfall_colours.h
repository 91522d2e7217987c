#pragma once

#include "core/base/saturate.h"

#include <array>
#include <cstdint>

namespace nivora {

inline constexpr int LAST_COLOUR_STEP = 22;

/// Black, twenty colours from cold to hot, and white.
inline constexpr std::array<std::uint8_t, LAST_COLOUR_STEP + 1> waterfall_colours{
    0, 36, 37, 38, 39, 40, 41, 42, 43, 44, 45, 46, 47, 48, 49, 50, 51, 52, 53, 54, 55, 15, 15};

/// The colour of any step, whole or not, in range or not.
constexpr int waterfall_colour(double step) {
    return waterfall_colours[clamp_to_int(step, 0, LAST_COLOUR_STEP)];
}

/// Turns a stored level into a colour step.
struct ColourScale {
    float zero = 0; ///< the level of step 0
    float gain = 0; ///< steps per unit of level

    constexpr float step(float level) const { return (level - zero) * gain; }
};

} // namespace nivora
