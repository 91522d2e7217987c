#pragma once

#include "core/base/shared.h"
#include "core/params/window_rect.h"

namespace nivora {

inline constexpr int AFC_MODE_OFF = 0;
inline constexpr int AFC_MODE_ON = 2;

/// The AFC window and the settings it holds; changed on the narrowband thread.
struct AfcWindow : WindowRect {
    Shared<int> mode = AFC_MODE_OFF;
    int avgnum = 0;     ///< transforms averaged for each peak search, as asked for
    int window = 0;     ///< 1: sine-shaped averaging weights, 0: flat
    int fit_points = 0; ///< transforms in the drift fit
    int delay = 0;      ///< transforms by which the mixer waits behind the AFC
    int check = 0;
    float min_snr = 0;      ///< the power ratio that a signal must reach
    float search_range = 0; ///< the search window, as a multiple of the mode's lock range
    float lock_range = 0;   ///< Hz; the width of the peak search in each transform
    float freq_range = 0;   ///< Hz; the span of the graph
};

inline AfcWindow ag;

} // namespace nivora
