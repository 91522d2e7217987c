#pragma once

#include "core/base/shared.h"
#include "core/params/window_rect.h"

namespace nivora {

/// The coherent CW window, as stored in par_<mode>_cg. Its controls run on the narrowband thread.
struct CoherentRecord : WindowRect {
    Shared<int> meter_graph_on; ///< 1 shows the S-meter window
    Shared<int> oscill_on;      ///< 1 shows the baseband oscilloscope
};

inline CoherentRecord cg;

} // namespace nivora
