/*
 * Chooses a step for the level scale that leaves room for the labels, then places lines from the
 * foot upwards until the top margin is reached.
 */
#include "displays/waterfall/db_scale.h"

#include "core/base/format.h"
#include "core/base/saturate.h"
#include "core/screen/scale_step.h"

#include <algorithm>

namespace nivora {

DbScale lay_out_db_scale(int yborder, int ybottom, float yzero, float yrange, int char_height) {
    constexpr double LEAST_LINE_SPACING = 1.3; // text rows
    DbScale scale;
    scale.db_per_pixel = 20 * std::log10(yrange) / (ybottom - yborder - 1);
    double step = LEAST_LINE_SPACING * char_height * scale.db_per_pixel;
    adjust_scale(step);
    scale.step = step;
    // A step of 0.5 gets one decimal and a step of 5 none. The small deduction keeps rounding
    // errors from giving 0.1 a second one.
    scale.decimals = std::max(0, saturate(std::ceil(-std::log10(step) - 0.01)));

    const double zero_db = 20 * std::log10(yzero);
    const double highest_y = yborder + 1.5 * char_height + (char_height / 2 - 2);
    for (int index = saturate(zero_db / step);; ++index) {
        const double db = index * step;
        const double y = ybottom - (db - zero_db) / scale.db_per_pixel;
        // Written as a negation so that a y that is not a number also ends the loop.
        if (!(y > highest_y))
            return scale;
        if (y + 2 < ybottom)
            scale.lines.push_back(
                {saturate(y), y + char_height + 2 < ybottom ? format("%.*f", scale.decimals, db) : ""});
    }
}

} // namespace nivora
