/*
 * Works out where the first FFT's band lies on the dial and keeps the filter correction in step
 * with the passband's direction. update_freq_scale settles the direction first, then derives the
 * band's low edge and centre.
 */
#include "wideband/freq_scale.h"

#include "core/params/converter.h"
#include "core/params/fg.h"
#include "core/params/ui.h"
#include "core/threads/locks.h"
#include "wideband/corrections/corrections.h"
#include "wideband/first_fft/power_sums.h"
#include "wideband/rings/fft1.h"

#include <algorithm>

namespace nivora {
namespace {

void follow_passband_direction() {
    const ScopedLock lock(LOCK_WG_SPECTRUM);
    if (passband_direction * fft1_direction >= 0)
        return;
    // The direction, the mirrored correction and the emptied sums change under one lock, so that
    // its other holders never meet half of the change.
    fft1_direction = passband_direction;
    mirror_filter_correction(fft1_filtercorr, fft1_desired);
    std::ranges::fill(fft1_sums.fft1_avg_power, 0);
    std::ranges::fill(fft1_sums.fft1_avg_sum, 0);
    std::ranges::fill(fft1_sums.fft1_sumsq, 0);
}

} // namespace

void update_freq_scale() {
    follow_passband_direction();

    const double width_mhz = 1e-6 * timf2_sampling_speed;
    const bool centred = fg.center_freq != 0 && ((ui.rx_input_mode & IQ_DATA) != 0 || ui.rx_input_mode == 0);
    // A centre of 14.1 MHz and a width of 0.096 MHz give 14.052 MHz; a band that is not centred
    // starts at 0.
    const double hardware_low_mhz = centred ? fg.center_freq - width_mhz / 2 : 0;

    // A converter may turn the band over, so that either end of it is the lower one on the dial.
    const double low_mhz = std::min(dial_mhz(hardware_low_mhz), dial_mhz(hardware_low_mhz + width_mhz)) +
                           1e-6 * qmk_freq_correction;
    spectrum_low_edge = 10 * low_mhz;
    spectrum_low_edge_hz = 1e6 * low_mhz;
    passband_center_mhz = low_mhz + width_mhz / 2;
}

} // namespace nivora
