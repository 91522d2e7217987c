#pragma once

#include "core/base/little_endian.h"

#include <cstdint>

// What goes to the eight pins of the FTDI chip. Every function starts from the pins' present state and gives
// the states to be written one after the other.
namespace nivora {

inline constexpr double ELEKTOR_MIN_MHZ = 0.13;
inline constexpr double ELEKTOR_MAX_MHZ = 30;
inline constexpr int ELEKTOR_BANDS = 6;

/// Band 0 is the highest.
int elektor_band(double mhz);

/// The setting of the oscillator, which runs at four times the receive frequency.
struct ElektorOscillator {
    explicit ElektorOscillator(double mhz);

    int band;
    int divider;
    bool q_flag;       ///< the doubled reference of the highest band
    int reference_khz; ///< after the divider
    int p_total;

    int receive_hz() const { return p_total * reference_khz * 250; }
};

Bytes elektor_pll_write(std::uint8_t pins, const ElektorOscillator& oscillator, int xtal_fine);
Bytes elektor_preselector_write(std::uint8_t pins, int dac_value);
Bytes elektor_mux_write(std::uint8_t pins, int aerial_input);
/// `gain_db` is 0, -10 or -20.
Bytes elektor_att_write(std::uint8_t pins, int gain_db);

} // namespace nivora
