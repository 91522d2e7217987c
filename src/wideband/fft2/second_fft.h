#pragma once

#include "core/base/shared.h"

#include <vector>

namespace nivora {

/// Waterfall lines made from the second FFT.
inline Shared<int> wg_fft2_lines;

// For the receive buffers to call.
void start_second_fft();
void release_second_fft();

/// Fetches the power of each bin, RF channels added, as summed for the newest waterfall line. Any thread.
/// False when there has been no line since the last call.
bool take_fft2_line_power(std::vector<float>& power);

/// Makes one whole transform from the points at its place in timf2, with its powers, spur removal and
/// waterfall line; then advances that place and publishes the transform. The caller has seen to
/// it that fft2_size points are published in timf2 from there on.
void run_fft2();

} // namespace nivora
