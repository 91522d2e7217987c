#pragma once

#include <string>
#include <vector>

namespace nivora {

/// The level scale of the main spectrum.
struct DbScale {
    struct Line {
        int y;
        std::string label; ///< empty where the buttons at the foot leave no room
    };

    double db_per_pixel = 1;
    double step = 1;  ///< dB between two lines
    int decimals = 0; ///< of the labels
    std::vector<Line> lines;
};

/// The scale between the rows `yborder` and `ybottom` for the factors of the same names in `wg`.
DbScale lay_out_db_scale(int yborder, int ybottom, float yzero, float yrange, int char_height);

} // namespace nivora
