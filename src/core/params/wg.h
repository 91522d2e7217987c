#pragma once

#include "core/base/shared.h"
#include "core/params/window_rect.h"

namespace nivora {

inline constexpr int WG_CHECK_VALUE = 6660024;

/// The main waterfall window, as stored in par_<mode>_wg. Its controls run on the wideband thread.
struct WaterfallRecord : WindowRect {
    int yborder = 0; ///< the line between the waterfall (above) and the spectrum

    // The zoom has three states: several bins a pixel (n, 0), one to one (1, 1), several pixels a bin (0, n).
    Shared<int> xpoints_per_pixel;
    Shared<int> pixels_per_xpoint;
    Shared<int> first_xpoint; ///< first fft1 bin shown
    Shared<int> xpoints;      ///< fft1 bins shown

    Shared<int> avg1num;          ///< transforms summed into one entry of fft1_sumsq, 1 to 9
    Shared<int> spek_avgnum;      ///< transforms in the spectrum average
    Shared<int> waterfall_avgnum; ///< transforms in one waterfall line
    Shared<int> spur_inhibit;     ///< 1 stops the automatic capture of spurs
    int check = 0;

    Shared<float> yzero;       ///< the bottom of the spectrum stands for 20 log10(yzero) dB
    float yrange = 0;          ///< its height spans 20 log10(yrange) dB
    Shared<float> wat_db_zero; ///< the colour scale starts 1 dB above this
    Shared<float> wat_db_gain; ///< colour steps per dB
};

inline WaterfallRecord wg;

} // namespace nivora
