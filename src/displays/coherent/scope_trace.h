#pragma once

#include "core/screen/frame_buffer.h"

#include <vector>

namespace nivora {

/// An oscilloscope curve with one point in each column.
struct ScopeTrace {
    Colour colour = WHITE;
    int first_x = 0;
    std::vector<int> rows;

    void draw() const { paint(colour); }
    void erase() const { paint(BLACK); }

private:
    void paint(Colour ink) const {
        for (int i = 1; i < static_cast<int>(rows.size()); ++i)
            nvr_line(first_x + i - 1, rows[i - 1], first_x + i, rows[i], ink);
    }
};

} // namespace nivora
