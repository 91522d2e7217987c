#pragma once

#include "core/base/shared.h"
#include "core/params/window_rect.h"

namespace nivora {

/// The radar window, par_<mode>_rg. Its number entries write it.
struct RadarWindowRecord : WindowRect {
    Shared<float> time = 3.0f;  ///< s, the averaging time of the echoes
    Shared<float> zero = 10.0f; ///< where the colour scale begins
    Shared<float> gain = 1.0f;  ///< colours for each dB
};

inline RadarWindowRecord rg;

} // namespace nivora
