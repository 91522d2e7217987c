#pragma once

#include "narrowband/spurs/spur_stage.h"

namespace nivora {

/// The bins that the mouse points at in the main waterfall or the high-resolution graph.
std::optional<PointedBins> find_bins_under_mouse();

} // namespace nivora
