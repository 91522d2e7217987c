#pragma once

#include "core/base/shared.h"
#include "core/params/run_state.h"
#include "core/params/window_rect.h"

namespace nivora {

enum AgcFlag {
    AGC_OFF,
    AGC_ON,
    AGC_TWIN, ///< one level for each part of the coherent product, or for each polarization
};

/// What the arrow keys and the wheel move.
enum ArrowMode { ARROW_TUNES, ARROW_MOVES_PASSBAND, ARROW_MOVES_BFO, ARROW_MODES };

enum FilterKind { FILTER_FFT = 1, FILTER_FIR = 2 };

enum FmSubtract { FM_SUBTRACT_STEREO, FM_SUBTRACT_NETWORK, FM_SUBTRACT_MONO };

/// The second D/A channel when there is only one signal to play.
enum Ch2Phase { CH2_IN_PHASE, CH2_INVERTED, CH2_QUADRATURE };

/// The baseband window and the settings of the baseband stage, saved in par_<mode>_bg.
/// The narrowband thread writes them; keys and the wheel also change the tuning step, filter and BFO.
struct BasebandWindow : WindowRect {
    int yborder = 0;                      ///< the line between waterfall and spectrum
    Shared<int> fft3_avgnum = 50;         ///< spectra in the average
    Shared<int> pixels_per_point = 1;     ///< columns for each spectrum point
    Shared<int> coh_factor = 8;           ///< width of the baseband filter over that of the carrier filter
    Shared<int> delay_points = 4;         ///< baseband samples between the two output channels
    Shared<int> agc_flag;                 ///< AgcFlag
    Shared<int> agc_attack = 2;           ///< halves in 2^n ms
    Shared<int> agc_release = 4;          ///< halves in 2 x 2^n ms
    Shared<int> agc_hang = 2;             ///< 10 ms x 1.7^n; 0 is off
    Shared<int> waterfall_avgnum = 1;     ///< spectra in a waterfall line
    Shared<int> wheel_step;               ///< a notch is 2^n / 256 of a first-mixer bin
    Shared<int> oscill_on;                ///< the timf3 oscilloscope
    Shared<int> arrow_mode;               ///< ArrowMode
    Shared<int> filter_kind = FILTER_FFT; ///< FilterKind
    Shared<int> filter_shift;             ///< AM only; thousandths of a quarter of the third FFT
    Shared<int> fm_mode;                  ///< 0: phase difference; n: the peak of an FFT of 2^(n+2) points
    Shared<int> fm_subtract;              ///< FmSubtract
    Shared<int> fm_factor = 10;           ///< FM audio bandwidth, kHz
    Shared<int> ch2_phase;                ///< Ch2Phase
    Shared<int> squelch_level;            ///< dB; 0 is off
    Shared<int> squelch_time;             ///< s
    Shared<int> squelch_point; ///< which of the passband's strongest bins decides, in half per cent
    int check = 0;

    Shared<float> filter_flat;      ///< half the flat passband, Hz
    Shared<float> filter_curved;    ///< ten times the skirt width in Hz
    Shared<float> yzero = 1.0F;     ///< amplitude at the foot of the spectrum
    Shared<float> yrange = 4096.0F; ///< amplitude ratio from its foot to its top
    Shared<float> db_per_pixel;
    Shared<float> yfac_power; ///< scales a power to the foot of the spectrum
    Shared<float> yfac_log;   ///< rows for a factor of ten in power
    Shared<float> bandwidth;  ///< resolution asked for: 1.9 third-FFT bins, Hz
    Shared<float> first_freq; ///< only kept in the file
    Shared<float> bfo_freq;   ///< Hz
    Shared<float> output_gain;
    Shared<float> waterfall_gain = 1.0F;
    Shared<float> waterfall_zero = 20.0F; ///< dB
    Shared<float> oscill_gain = 0.1F;
};

inline constexpr int BG_CHECK_VALUE = 8880309;
inline constexpr int BG_MAX_WHEEL_STEP = 30;

inline BasebandWindow bg;

/// In SSB and AM the gain bar is the AGC's ceiling with the AGC on, high enough for the weakest station, and
/// the volume with it off, where the same place on the bar stands for this much less gain: the middle then
/// puts the band noise of a quiet 16-bit card (30 steps rms in I and in Q) in the default filter at about a
/// sixth of full scale. Switching the AGC moves the gain by this ratio, so that it keeps its place on the
/// bar. 1 in the other modes.
inline double gain_ratio_without_agc() {
    constexpr double VOICE_RATIO = 0.2 / 5000;
    return rx_mode == RX_MODE_SSB || rx_mode == RX_MODE_AM ? VOICE_RATIO : 1;
}

/// Counts changes of `bg` that other threads make; the narrowband thread then rebuilds the filter.
inline Shared<int> bg_change_count;

/// Counts requests, from any thread, to restart the narrowband chain.
inline Shared<int> listen_change_counter;

// The baseband filter as the rest of the receiver sees it. The narrowband thread writes these.
inline Shared<float> bg_filter_bw_hz;      ///< full width between the half-amplitude points
inline Shared<float> bg_filter_bw_nb_bins; ///< the same in bins of the spectrum that feeds the first mixer
inline Shared<float> bg_hz_per_point;      ///< third-FFT bin spacing
inline Shared<int> bg_flat_bins;           ///< half the flat passband in third-FFT bins

/// Hz from the centre of the baseband filter to either half-amplitude point. The correlation read-out and the
/// first mixer's track limit measure with it.
inline float bg_filter_half_width() {
    return 0.5F * bg_filter_bw_hz;
}

/// The same in bins of the spectrum that feeds the first mixer: the AFC and the strong-signal mask's
/// listening region measure with it.
inline float bg_filter_bins() {
    return 0.5F * bg_filter_bw_nb_bins;
}

} // namespace nivora
