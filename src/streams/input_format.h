#pragma once

#include "core/params/ui.h"

#include <cmath>

namespace nivora {

/// Faster than any receiver or sound card delivers. The rings and transforms are sized from the rate, and for
/// much more than this they would not fit however much memory there is.
inline constexpr int HIGHEST_INPUT_RATE = 200'000'000; // Hz

/// Beyond what any receiver, converters included, tunes to; the frequency scales have no room for more
/// digits.
inline constexpr double HIGHEST_CENTER_FREQ_MHZ = 300'000;

inline bool is_possible_rate(int hz) {
    return hz > 0 && hz <= HIGHEST_INPUT_RATE;
}

/// Below zero is kept: a mirrored converter gives it.
inline bool is_possible_center_freq(double mhz) {
    return std::isfinite(mhz) && std::abs(mhz) <= HIGHEST_CENTER_FREQ_MHZ;
}

/// The bits of an input mode that describe timf1. The others tell how a source delivered its samples.
inline constexpr int RING_MODE_BITS = DWORD_INPUT | TWO_RF_CHANNELS | IQ_DATA | DIGITAL_IQ;

/// How the samples of an input are laid out, as a recording or a sending station describes them.
struct InputFormat {
    int mode = 0; ///< DWORD_INPUT and its fellows
    int rf_channels = 0;
    int ad_channels = 0;
    int rate = 0; ///< Hz

    static InputFormat in_use() {
        return {ui.rx_input_mode, ui.rx_rf_channels, ui.rx_ad_channels, ui.rx_ad_speed};
    }

    void put_in_use() const {
        ui.rx_input_mode = mode | (rf_channels == 2 ? TWO_RF_CHANNELS : 0);
        ui.rx_rf_channels = rf_channels;
        ui.rx_ad_channels = ad_channels;
        ui.rx_ad_speed = rate;
    }

    bool has(int mode_bits) const { return (mode & mode_bits) != 0; }

    /// Bytes of a frame in timf1.
    int frame_bytes() const { return ad_channels * (has(DWORD_INPUT) ? 4 : 2); }

    bool is_consistent() const {
        if (mode < 0 || mode > 0xff || rate <= 0)
            return false;
        if (rf_channels != 2 && (rf_channels != 1 || has(TWO_RF_CHANNELS)))
            return false;
        return ad_channels == rf_channels * (has(IQ_DATA) ? 2 : 1);
    }

    bool operator==(const InputFormat&) const = default;
};

} // namespace nivora
