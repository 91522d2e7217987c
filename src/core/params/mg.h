#pragma once

#include "core/base/shared.h"
#include "core/params/window_rect.h"

namespace nivora {

inline constexpr int MG_CHECK_VALUE = 1290024;

enum MeterScaleType { MG_SCALE_S_UNITS, MG_SCALE_DB, MG_SCALE_DBM, MG_SCALE_SN };

/// Bits of `mg.tracks`.
enum MeterTracks { MG_HIDE_MEAN = 1, MG_HIDE_PEAK = 2 };

/// The S-meter window, as stored in par_<mode>_mg. The narrowband thread changes it, with the screen paused.
struct MeterRecord : WindowRect {
    Shared<int> scale_type = MG_SCALE_S_UNITS;
    int avgnum = 0; ///< baseband samples in one meter point; 0 until the window has been opened
    int tracks = 0;
    int check = 0;

    float ygain = 0; ///< pixels per bel
    float yzero = 0; ///< pixels

    // Calibrations, dB.
    float cal_dbm = 0;
    float cal_sn = 0;
    float cal_sn_sigshift = 0;
    float cal_s_units = 0;
};

inline MeterRecord mg;

} // namespace nivora
