#pragma once

#include "core/base/shared.h"

namespace nivora {

/// Channel 2 is multiplied by the conjugate of this factor. Set by the polarization set-up.
inline Shared<float> ch2_corr_re = 1.0f;
inline Shared<float> ch2_corr_im = 0.0f;

/// Builds the window and a plan for each worker. For init_rx_buffers and free_rx_buffers.
void init_first_fft();
void free_first_fft();

/// Makes fft1_transforms_per_call transforms, from `first_block` of the ring on, of the timf1_blockbytes of
/// input at byte `timf1_pos` and of the overlap before them. Calls may run side by side when their `worker`
/// differs: 0 up to fft1_b_threads - 1.
void run_fft1(int timf1_pos, int first_block, int worker = 0);

} // namespace nivora
