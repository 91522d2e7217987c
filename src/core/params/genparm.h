#pragma once

#include <array>

namespace nivora {

/// The rows of `genparm`, in the order of the files par_<mode>.
enum GenparmRow {
    GP_FIRST_FFT_BANDWIDTH, // Hz
    GP_FIRST_FFT_WINDOW,    // power of sine
    GP_FIRST_FORWARD_FFT_VERSION,
    GP_FIRST_FFT_B_THREADS,
    GP_FIRST_FFT_STORAGE_TIME, // s
    GP_FIRST_FFT_AMPLITUDE,
    GP_MAIN_WATERFALL_SATURATE_LIMIT,
    GP_ENABLE_CORRELATION_SPECTRUM,
    GP_ENABLE_SECOND_FFT,
    GP_FIRST_BACKWARD_FFT_VERSION,
    GP_SELLIM_MAXLEVEL,
    GP_FIRST_BACKWARD_FFT_ATT_N,
    GP_SECOND_FFT_BANDWIDTH_FACTOR, // powers of 2
    GP_SECOND_FFT_WINDOW,           // power of sine
    GP_SECOND_FORWARD_FFT_VERSION,
    GP_SECOND_FORWARD_FFT_ATT_N,
    GP_SECOND_FFT_STORAGE_TIME, // s
    GP_ENABLE_AFC_SPUR_DECODE,
    GP_AFC_LOCK_RANGE, // Hz
    GP_AFC_MAX_DRIFT,  // Hz per minute
    GP_ENABLE_MORSE_DECODING,
    GP_MAX_NO_OF_SPURS,
    GP_SPUR_TIMECONSTANT,               // 0.1 s
    GP_FIRST_MIXER_BANDWIDTH_REDUCTION, // powers of 2
    GP_FIRST_MIXER_NO_OF_CHANNELS,
    GP_THIRD_FFT_WINDOW,      // power of sine
    GP_BASEBAND_STORAGE_TIME, // s
    GP_OUTPUT_DELAY_MARGIN,   // ms
    GP_OUTPUT_SAMPLING_SPEED, // Hz
    GP_DEFAULT_OUTPUT_MODE,
    GP_AUDIO_EXPANDER_EXPONENT,
    GP_BASEBAND_WATERFALL_SATURATE_LIMIT,
    GP_METER_TXT_AVERAGES,
    GP_AD_SPEED, // Hz; the input rate the file was made for
    GP_CHECK,
    GENPARM_ROWS
};

inline constexpr int GENPARM_CHECK_VALUE = 415;

/// The processing parameters of the current receive mode. Set before a run and read-only during it.
inline std::array<int, GENPARM_ROWS> genparm{};

inline bool second_fft_enabled() {
    return genparm[GP_ENABLE_SECOND_FFT] != 0;
}

inline bool afc_configured() {
    return genparm[GP_ENABLE_AFC_SPUR_DECODE] != 0 && genparm[GP_AFC_LOCK_RANGE] != 0;
}

} // namespace nivora
