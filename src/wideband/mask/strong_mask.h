#pragma once

#include "core/base/shared.h"
#include "wideband/mask/bin_mask.h"

// The strong-signal mask, fft1_strong_mask, sends each first-FFT bin down the weak path (0), where the
// blanker works, or the strong path (the signal's attenuation factor, or -1). The wideband thread writes it
// with store_relaxed; other threads read it with load_relaxed.
namespace nivora {

/// Noise power per bin, transform and channel, as the last update found it.
inline Shared<float> fft1_noise_floor;

/// What a pulse on the weak path lacks for the bins taken out; 0 when it lacks more than half.
inline Shared<float> weak_signal_gain = 1.0F;

// For the receive buffers to call.
void start_strong_mask();
void release_strong_mask();

/// Rebuilds the mask from the power sum just completed. Called when fft1_mask_counter has moved.
void strong_mask_from_fft1();

/// The first-FFT bins around a listening frequency `hz` that take one path as a whole: the signal within
/// 0.7 of the baseband filter's half width of the centre, and three bins more unless hg.sellim_par6 says not.
MaskRange listening_region(double hz);

/// Adds the signals that only the finer second FFT shows. Called when wg_fft2_lines has moved.
void strong_mask_from_fft2();

} // namespace nivora
