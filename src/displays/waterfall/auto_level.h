#pragma once

#include "displays/common/waterfall_colours.h"

#include <cstdint>
#include <span>

namespace nivora {

/// By how many dB the zero of a waterfall must rise for the commonest of its `levels` (in 0.01 dB), which is
/// the noise floor, to get a dark colour. A picture that is far off the scale is brought a whole scale
/// closer.
float auto_level_change(std::span<const std::int16_t> levels, ColourScale scale);

} // namespace nivora
