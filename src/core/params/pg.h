#pragma once

#include "core/base/shared.h"
#include "core/params/window_rect.h"

namespace nivora {

inline constexpr int PG_CHECK_VALUE = 9990024;

/// Values of `pol.adapt`.
enum PolarizationMode { POL_ADAPTIVE, POL_FIXED };

/// How two RF channels X and Y are combined: c1 weighs X, c2 and c3 the in-phase and quadrature parts of Y.
/// The squares of the three add up to 1, but another thread may read them while they are half updated.
struct PolarizationRecord : WindowRect {
    Shared<int> adapt = POL_ADAPTIVE;
    Shared<int> avg;            ///< averages of the adaptive estimate
    int startpol = 0;           ///< degrees
    Shared<int> enable_phasing; ///< 1 shows the phasing window
    int check = 0;

    float angle = 0; ///< of the channel-1 antenna, degrees from the horizontal
    Shared<float> c1 = 1.0f;
    Shared<float> c2;
    Shared<float> c3;
    float ch2_amp = 0;   ///< dB
    float ch2_phase = 0; ///< degrees
};

/// The image of par_<mode>_pg.
inline PolarizationRecord pg;
/// The working copy of a run, written by the narrowband thread.
inline PolarizationRecord pol;

/// The first FFT multiplies channel 2 by the conjugate of this; exactly (1, 0) is no correction. Set by
/// init_pg.
inline float ch2_corr_re = 1;
inline float ch2_corr_im = 0;

/// When the polarization display was last asked for. Narrowband thread.
inline double pol_display_time = 0;

} // namespace nivora
