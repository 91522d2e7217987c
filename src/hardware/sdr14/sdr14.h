#pragma once

#include "core/base/shared.h"

#include <cmath>

// The SDR-14 and the SDR-IQ.
namespace nivora {

inline constexpr double SDR14_NOMINAL_CLOCK_MHZ = 66.66666666;

/// The A/D clock in MHz, with the operator's correction. Written by the input thread.
inline Shared<double> sdr_clock = SDR14_NOMINAL_CLOCK_MHZ;

/// Where sampling puts a frequency above half the clock.
struct Alias {
    float mhz;
    int direction; ///< -1 in the Nyquist zones that come out mirrored
};

inline Alias fold_into_first_zone(double mhz, double clock_mhz) {
    const auto rest = static_cast<float>(mhz > clock_mhz ? std::fmod(mhz, clock_mhz) : mhz);
    return rest > clock_mhz / 2 ? Alias{static_cast<float>(clock_mhz - rest), -1} : Alias{rest, 1};
}

void sdr14_setup();
int sdr14_show_parms(int& row);
void sdr14_input();

} // namespace nivora
