#pragma once

#include "core/base/shared.h"
#include "dsp/complex.h"
#include "wideband/fft2/fft2_shape.h"
#include "wideband/rings/fft2.h"

#include <span>
#include <vector>

// The main waterfall's lines made from the second FFT: each transform's bin powers, their sum towards the
// line under way, and the finished line with its sum for the strong-signal mask.
namespace nivora {

/// Waterfall lines made from the second FFT.
inline Shared<int> wg_fft2_lines;

/// Stores the power of each bin of the transform `bins` in `block` of `fft2`, adds it to the line's sum,
/// and makes the line when the sum is complete. For the second FFT's thread, after each transform and
/// before it is published.
void add_to_fft2_line(std::span<const Complex> bins, int block, Fft2Ring& fft2, const Fft2Shape& shape);

/// Fetches the power of each bin, RF channels added, as summed for the newest waterfall line. Any thread.
/// False when there has been no line since the last call.
bool take_fft2_line_power(std::vector<float>& power);

/// Forgets the last line's sum. For the receive buffers to call at the run's end.
void release_fft2_line();

} // namespace nivora
