#pragma once

#include "core/base/shared.h"

#include <span>

namespace nivora {

/// Channel 2 is multiplied by the conjugate of this factor. Set by the polarization set-up.
inline Shared<float> ch2_corr_re = 1.0f;
inline Shared<float> ch2_corr_im = 0.0f;

/// Makes fft1_transforms_per_call transforms, into consecutive blocks of `out`, of the timf1_blockbytes of
/// input from byte `timf1_pos` on and of the overlap before them. Calls may run side by side when their
/// `worker` differs: 0 up to fft1_b_threads - 1.
void run_fft1(int timf1_pos, std::span<float> out, int worker = 0);

} // namespace nivora
