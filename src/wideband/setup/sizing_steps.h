#pragma once

#include "core/base/ring.h"
#include "core/base/saturate.h"
#include "core/params/ui.h"

// The later steps of compute_rx_sizes, in the order in which they depend on each other.
namespace nivora {

void size_input_block();

void size_timf2_and_fft2_rings();
void size_timf3_ring();
void size_fft1_ring();
void size_power_sum_ring();
void size_timf1_ring();

inline bool iq_input() {
    return (ui.rx_input_mode & IQ_DATA) != 0;
}

/// The smallest power of two that holds the whole part of `count`, at most 2^30.
inline int ring_size_for(double count) {
    return round_up_to_power_of_2(saturate(count));
}

/// The second FFT's input ring is never larger than this, over all RF channels.
inline constexpr int MAX_TIMF2_VALUES = 1 << 25;

inline int max_timf2_points() {
    return MAX_TIMF2_VALUES / (4 * ui.rx_rf_channels);
}

} // namespace nivora
