#pragma once

#include "core/base/shared.h"
#include "core/params/window_rect.h"

#include <cmath>

namespace nivora {

inline constexpr int HG_CHECK_VALUE = 7770050;

/// How each of the two noise blankers gets its limit.
enum BlankerMode { BLANKER_OFF, BLANKER_AUTO, BLANKER_MANUAL, BLANKER_MODES };

/// The high-resolution graph's record, in the order of par_<mode>_hg. It also holds the settings of the noise
/// blanker and of the strong-signal mask. The mouse writes it on the wideband thread; a blanker in
/// automatic mode writes its own limit.
struct HiresGraphParams : WindowRect {
    Shared<int> mode_dumb = BLANKER_AUTO;   ///< BlankerMode
    Shared<int> mode_clever = BLANKER_AUTO; ///< BlankerMode
    Shared<int> timf2_display;              ///< 0: off; 1 to 6: ever more pictures a second
    Shared<int> timf2_display_lines;
    Shared<int> timf2_display_hold;
    Shared<int> spek_avgnum = 1;  ///< second-FFT transforms in the curve
    Shared<int> limit_dumb;       ///< power of a timf2 point
    Shared<int> limit_clever;     ///< power of a timf2 point
    Shared<int> spek_gain = 500;  ///< in spite of its name, the zero of the dB scale
    Shared<int> spek_zero = 500;  ///< in spite of its name, the gain of the dB scale
    Shared<int> map65_gain;       ///< dB of attenuation for timf2 on the network
    Shared<int> map65_strong = 1; ///< 1: timf2 on the network includes the strong signals
    Shared<int> sellim_par1 = 2;  ///< how the second FFT refines the mask: a MaskRefinement
    Shared<int> sellim_par2;      ///< 1: noise is measured inside the passband only
    Shared<int> sellim_par3;      ///< 1: filter flanks do not count as noise
    Shared<int> sellim_par4;      ///< 1: a gentler slope at the low end already counts as a signal
    Shared<int> sellim_par5;      ///< 0 to 2: how readily the signal listened to takes the strong path
    Shared<int> sellim_par6;      ///< 0: the listening region is three bins wider on each side
    Shared<int> sellim_par7;      ///< 1: the search for strong signals leaves the listening region alone
    Shared<int> sellim_par8;      ///< 1: the top bins keep the factor of a strong signal
    int check = HG_CHECK_VALUE;
    Shared<float> factor_dumb = 5.0F;     ///< automatic limit / noise level
    Shared<float> factor_clever = 10.0F;  ///< automatic limit / noise level
    Shared<float> sellim_fft1_sn = 30.0F; ///< power ratio above which a first-FFT bin is a signal
    Shared<float> sellim_fft2_sn = 30.0F; ///< likewise for a second-FFT bin
    Shared<float> timf2_display_gain_wk = 1.0F;
    Shared<float> timf2_display_gain_st = 1.0F;
};

inline HiresGraphParams hg;

/// The amplitude factor for timf2 on the network.
inline float hg_map65_att() {
    return std::pow(10.0F, -0.05F * static_cast<float>(hg.map65_gain));
}

} // namespace nivora
