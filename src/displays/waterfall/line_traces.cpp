/*
 * Draws several connected curves and repaints only the screen columns whose strokes have changed.
 * In such a column all old strokes are first replaced by the background, then all new ones are
 * painted in order, which restores the parts where curves cross.
 */
#include "displays/waterfall/line_traces.h"

#include "core/screen/frame_buffer.h"

#include <algorithm>

namespace nivora {
namespace {

/// The upright stroke that joins a column's point to that of the column before.
struct Stroke {
    // Bottom above top means an empty stroke, so the paint loop does nothing where there is no
    // point.
    int top = 0;
    int bottom = -1;

    bool operator==(const Stroke&) const = default;
};

Stroke stroke_at(const LineTraces::Curve& curve, int x) {
    const int y = curve.rows[x];
    if (y == LineTraces::NO_POINT)
        return {};
    // At the left edge or after a gap the stroke is a single pixel; rows 10 and then 14 give a
    // stroke from 10 to 14.
    const int before = x > 0 && curve.rows[x - 1] != LineTraces::NO_POINT ? curve.rows[x - 1] : y;
    return {std::min(y, before), std::max(y, before)};
}

} // namespace

void LineTraces::show(std::vector<Curve> curves) {
    for (int x = 0; x < screen_width; ++x) {
        const auto same = [x](const Curve& a, const Curve& b) { return stroke_at(a, x) == stroke_at(b, x); };
        if (std::ranges::equal(curves, shown_, same))
            continue;
        const auto paint = [&](const Curve& curve, bool erase) {
            const auto [top, bottom] = stroke_at(curve, x);
            for (int y = top; y <= bottom; ++y)
                if (const int ground = background_(x, y); ground != COVERED)
                    nvr_set_pixel(x, y, erase ? ground : curve.colour);
        };
        for (const Curve& curve : shown_)
            paint(curve, true);
        for (const Curve& curve : curves)
            paint(curve, false);
    }
    shown_ = std::move(curves);
}

} // namespace nivora
