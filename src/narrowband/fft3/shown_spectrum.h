#pragma once

#include "core/base/shared.h"
#include "core/screen/waterfall_store.h"
#include "dsp/complex.h"

#include <cstdint>
#include <span>

// The power in that part of the main channel's spectrum which the baseband window shows, and what is
// made of it: the average, the waterfall and the squelch's verdict. The narrowband thread writes these.
namespace nivora {

class MemoryBlock;

inline int bg_first_point = 0; ///< the third-FFT point in the window's first column
inline int bg_points = 0;

/// The sum of the last fft3_avg_count spectra; with two RF channels, the main and the orthogonal
/// polarization of each point. Other threads read it with load_relaxed.
inline std::span<float> fft3_power_avg;
inline Shared<int> fft3_avg_count;

/// Lines of levels in units of 0.1 dB.
inline WaterfallStore bg_waterfall_store;

/// When the passband last held a signal.
inline Shared<double> squelch_open_time;
/// The filter is wide enough for the squelch to tell signal from noise, and all of it is shown.
inline Shared<bool> squelch_usable;
/// How much longer than bg.squelch_time the squelch stays open, in seconds.
inline constexpr double SQUELCH_GRACE = 0.1;

/// Whether the squelch lets through the transform at `fft3_position` in the fft3 ring. It is judged as the
/// transform is made, counting the signal's time since the passband last held a signal, so that it is a
/// function of the samples alone.
bool squelch_passes_transform(std::int64_t fft3_position);

// For the third FFT.
void reserve_shown_spectrum(MemoryBlock& memory);
void restart_shown_spectrum();
void add_to_shown_spectrum(std::span<const Complex> transform, std::span<const float> bin_gain);

/// Derives the scales of the spectrum, the waterfall and the power read-outs from the gain of the chain.
void set_bg_spectrum_scale();

} // namespace nivora
