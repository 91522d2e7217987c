#pragma once

#include "core/base/hook.h"

#include <optional>

// Spur removal as a stage of the running receiver; see wideband/spur_hooks.h for when each is called.
namespace nivora {

void set_up_spurs();
void release_spurs();
void remove_spurs(int block);
void add_to_spur_search(int block);
void spur_capture_step(int next_block, int stored);

/// Where the operator is pointing, in bins of the spectrum that spurs are removed from.
struct PointedBins {
    int centre;
    int reach; ///< to either side
};

/// Nothing when the mouse is not over a spectrum.
inline Hook<std::optional<PointedBins>()> bins_under_mouse;

} // namespace nivora
