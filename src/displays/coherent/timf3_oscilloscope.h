#pragma once

#include "displays/coherent/scope_trace.h"

#include <cstdint>
#include <vector>

namespace nivora {

/// I and Q of the first mixer's output across the left half of the screen: of every half second, the stretch
/// around its strongest point. It belongs to the screen thread.
class Timf3Oscilloscope {
public:
    /// Draws the next picture if the oscilloscope is switched on and the data are there.
    void update();

private:
    void draw_timf3_oscilloscope(std::int64_t strongest);

    std::vector<ScopeTrace> traces_;
};

} // namespace nivora
