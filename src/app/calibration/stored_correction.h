#pragma once

#include "wideband/calibration/filter_correction.h"
#include "wideband/corrections/corrections.h"
#include "wideband/rings/fft1.h"

#include <algorithm>

namespace nivora {

/// The installed filter correction at the resolution of its file, as far as the first FFT has kept that.
inline FilterCorrection stored_correction() {
    constexpr int FEWEST_POINTS = 32;
    return FilterCorrection::installed(std::clamp(filtercorr_stored_points, FEWEST_POINTS, fft1_size));
}

} // namespace nivora
