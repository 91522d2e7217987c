#pragma once

#include "core/base/ring_buffer.h"
#include "core/base/shared.h"
#include "wideband/rings/fft2.h"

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

/// How the second FFT steps through timf2 and lays out a transform, taken from the sizes of the run by its
/// caller.
struct Fft2Shape {
    int size = 0;             ///< bins of a transform; start_second_fft has made the transformer for it
    int finer_by = 0;         ///< its bins in one bin of the first FFT, as a power of two
    int timf2_step = 0;       ///< timf2 values from one transform to the next
    int block_floats = 0;     ///< values of one transform
    int point_values = 0;     ///< timf2 values of a point
    int rf_channels = 1;      ///< RF channels, side by side in a point and in a transform
    bool fixed_point = false; ///< the transforms are stored in fft2_short, not fft2_float
    float interval = 0;       ///< s between transforms
};

/// The shape of the current run.
Fft2Shape fft2_shape();

/// Makes one whole transform from the points where `reader` stands in `timf2` into the next block of
/// `fft2`, with its powers, spur removal and waterfall line; then moves the reader on by one step and
/// publishes the transform. The caller has seen to it that `shape.size` points are published in timf2 from
/// there on. The transformer works on the run's timf2 storage; the transform and its powers go into the
/// channels of `fft2`.
void run_fft2(RingPositions<1>& timf2, int reader, Fft2Ring& fft2, const Fft2Shape& shape);

} // namespace nivora
