#pragma once

#include "core/base/shared.h"
#include "narrowband/baseband/filter_design.h"

#include <vector>

// The baseband filter in use. It belongs to the narrowband thread, and changes only while the screen
// thread is paused.
namespace nivora {

inline constexpr int MAX_NOTCHES = 9;
inline std::vector<Notch> bg_notches;

/// Hz, the corner of the output's low-pass, which follows the width of the filter.
inline Shared<float> da_lowpass_hz;

const BasebandFilter& baseband_filter();

/// Third-FFT bins from the centre to the farthest one, on either side, in which the filter passes a
/// thousandth or more once the window has smeared it, with its shift.
int baseband_filter_reach();

/// Fits the filter that `bg` asks for into the third FFT, writes the widths that it got back, and rebuilds
/// the baseband stage if that needs another sampling rate. `shown_bins` lie on each side of the centre.
void make_baseband_filter(int shown_bins);

} // namespace nivora
