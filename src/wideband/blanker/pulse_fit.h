#pragma once

#include "wideband/blanker/pulse_shape.h"
#include "wideband/timf2/timf2_ring.h"

namespace nivora {

/// Fits a template to the pulse that peaks at `peak` and subtracts it from the weak signal, over the widest
/// window in which the pulse stands above `noise_level`. `gain` scales what is subtracted.
/// False, with nothing changed, when it does not look like a pulse or would lose less than half its energy.
bool subtract_pulse(const Timf2Ring& ring, const ImpulseShape& shape, int peak, float noise_level,
                    float gain);

} // namespace nivora
