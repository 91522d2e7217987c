#pragma once

#include "wideband/timf2/fixed_point.h"
#include "wideband/timf2/timf2_ring.h"

namespace nivora {

/// The timf2 points of one pass of the blanker, both ends included and not wrapped.
struct BlankerPass {
    int start;
    int end;
};

/// The strongest point seen so far, for the timf2 display to show.
struct StrongestPoint {
    float power = 0;
    int point = 0;
    float amplitude = 0; ///< the largest |I| or |Q| of any point looked at

    void consider(const Timf2Ring& ring, int candidate) {
        if (ring.power(candidate) > power) {
            power = ring.power(candidate);
            point = ring.wrap(candidate);
        }
        for (int channel = 0; channel < ring.channels(); ++channel)
            amplitude = std::max(amplitude, largest_part(ring.weak(candidate, channel)));
    }
};

} // namespace nivora
