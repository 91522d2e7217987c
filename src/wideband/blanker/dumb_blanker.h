#pragma once

#include "wideband/blanker/pass.h"

namespace nivora {

struct DumbLevels {
    float limit; ///< power above which a point is silenced
    float noise;
    int pulse_width; ///< points; the strongest pulses lose that many more after them, and half as many before
};

/// Silences every run of points above the limit, after the start of `pass`. Returns the number silenced.
/// `strongest` may be null.
int blank_strong_points(const Timf2Ring& ring, BlankerPass pass, const DumbLevels& levels,
                        StrongestPoint* strongest);

} // namespace nivora
