/*
 * Refreshes a sidetone's level and pitch from the settings while keeping its phase, so that a new
 * pitch joins on smoothly.
 */
#include "streams/tx_keying.h"

#include "core/params/cwproc.h"

#include <algorithm>
#include <numbers>

namespace nivora {

void Sidetone::follow_settings(double sampling_speed) {
    constexpr int FULL_SCALE = 1000;
    amplitude_ = std::clamp<int>(cwproc.sidetone_ampl, 0, FULL_SCALE);
    sidetone_step_ = std::polar(1.0, 2 * std::numbers::pi * cwproc.sidetone_freq / sampling_speed);
    // The repeated products in next() let rounding change the length, which is brought back to 1
    // here.
    sidetone_osc_ /= std::abs(sidetone_osc_);
}

} // namespace nivora
