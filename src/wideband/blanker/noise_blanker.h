#pragma once

#include "core/base/ring.h"

namespace nivora {

/// The value position up to which timf2 is cleaned. Everything that reads timf2 stops here.
inline RingPos timf2_blanker_pos;

/// Derives the receiver's pulse shape from the installed filter correction. Once a run with the second FFT
/// on, after init_rx_buffers and before the threads start.
void blanker_setup();

/// One pass over the timf2 points that have arrived since the last. Runs after fft1_back_to_timf2.
void noise_blanker();

} // namespace nivora
