#pragma once

#include "core/screen/colours.h"
#include "displays/common/dot_trace.h"

#include <vector>

namespace nivora {

/// Connected curves that share an area. Later ones lie on top, and erasing one leaves the others whole.
class LineTraces {
public:
    static constexpr int NO_POINT = -1;

    struct Curve {
        Colour colour;
        std::vector<int> rows; ///< by screen column, or NO_POINT
    };

    explicit LineTraces(Background background) : background_(std::move(background)) {}

    /// Forgets the curves, after the window was cleared.
    void reset() { shown_.clear(); }

    /// Replaces the curves, redrawing only the columns that differ.
    void show(std::vector<Curve> curves);

private:
    Background background_;
    std::vector<Curve> shown_;
};

} // namespace nivora
