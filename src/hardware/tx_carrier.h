#pragma once

#include "core/base/shared.h"

// Where the signal lies within the TX output. The TX hardware routines place it; the modulators follow.
namespace nivora {

inline Shared<double> tx_carrier_freq; ///< Hz
inline Shared<double> tx_fq_offset;    ///< Hz: converter corrections, or the speech set-up's shift
inline Shared<float> tx_carrier_step;  ///< radians for each output sample

/// Derives `tx_carrier_step` from `tx_carrier_freq` and `tg.direction`.
void make_tx_carrier_nco();

} // namespace nivora
