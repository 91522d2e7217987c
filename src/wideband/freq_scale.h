#pragma once

namespace nivora {

/// The direction that the filter correction is stored for, +1 or -1.
inline int fft1_direction = 1;

/// Places the first FFT on the dial: derives `spectrum_low_edge` and its kin from the centre frequency and
/// the converter, and mirrors the filter correction if the passband has changed direction.
void update_freq_scale();

} // namespace nivora
