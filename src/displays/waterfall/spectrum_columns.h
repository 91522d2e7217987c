#pragma once

#include "displays/waterfall/zoom.h"

#include <algorithm>
#include <cstdlib>
#include <span>

namespace nivora {

/// Turns values by bin into heights by column, in any of the three zoom states.
struct SpectrumColumns {
    Zoom zoom;
    int pixels = 0;
    int first_bin = 0; ///< the bins that hold data; beyond them the end bins are repeated
    int last_bin = 0;

    int bins_per_column() const { return std::max(zoom.xpoints_per_pixel, 1); }
    int valid(int bin) const { return std::clamp(bin, first_bin, last_bin); }

    /// Calls plot(column, height, nearest bin) from left to right, with heights from height_at(bin).
    /// Between the bins of a magnified spectrum they are interpolated.
    template <class HeightAt, class Plot>
    void walk(HeightAt height_at, Plot plot) const {
        const int spread = std::max(zoom.pixels_per_xpoint, 1);
        const int columns = bins_per_column() > 1 ? pixels - 1 : pixels;
        int bin = zoom.first_xpoint;
        float height = height_at(valid(bin));
        for (int column = 0; column < columns; column += spread) {
            const int next_bin = bin + bins_per_column();
            const float next_height = height_at(valid(next_bin));
            for (int i = 0; i < spread && column + i < columns; ++i)
                plot(column + i, height + (next_height - height) * i / spread,
                     valid(i <= spread / 2 ? bin : next_bin));
            bin = next_bin;
            height = next_height;
        }
    }

    /// The sum of value_at(bin) under a triangle two columns wide, whose weights add up to the square of
    /// `bins_per_column`. Neighbouring triangles overlap by half, so no signal falls between two columns.
    template <class ValueAt>
    float triangle_sum(int centre, ValueAt value_at) const {
        const int reach = bins_per_column();
        float sum = 0;
        for (int offset = 1 - reach; offset < reach; ++offset)
            sum += value_at(valid(centre + offset)) * static_cast<float>(reach - std::abs(offset));
        return sum;
    }

    /// The sum of value_at(bin) over the bins of one column.
    template <class ValueAt>
    double column_sum(int first, ValueAt value_at) const {
        double sum = 0;
        for (int bin = first; bin < first + bins_per_column(); ++bin)
            sum += value_at(valid(bin));
        return sum;
    }
};

} // namespace nivora
