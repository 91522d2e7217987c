#pragma once

#include "narrowband/afc/afc.h"

namespace nivora {

/// In Hz; `acceleration` is for each transform squared.
struct TrackLimits {
    double acceleration;
    double lowest;
    double highest;
};

/// Spreads a jump of the AFC's track behind transform `block` over the transforms that follow, up to
/// `newest`. A mixer that followed the jump would throw the signal out of a narrow filter.
void smooth_afc_track(AfcTrack track, int block, int newest, int mask, const TrackLimits& limits);

} // namespace nivora
