#pragma once

#include "core/base/shared.h"
#include "core/params/window_rect.h"

namespace nivora {

/// The phasing window, as stored in par_<mode>_xg: channel 2 against channel 1, in dB and degrees.
struct PhasingRecord : WindowRect {
    // As shown; the screen thread keeps them in step with `pol`.
    Shared<float> ampl_ratio;
    Shared<float> phase_shift;

    // The three memories; narrowband thread.
    Shared<float> m1_ampl, m1_phase;
    Shared<float> m2_ampl, m2_phase;
    Shared<float> m3_ampl, m3_phase;
};

inline PhasingRecord xg;

} // namespace nivora
