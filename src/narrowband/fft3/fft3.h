#pragma once

#include "core/base/ring.h"
#include "dsp/complex.h"

#include <cstddef>
#include <span>
#include <vector>

// The third FFT: timf3 into the spectra that the second mixer filters and the baseband window shows.
// The narrowband thread writes all this; sizes and arrays change only while the screen thread is paused.
namespace nivora {

inline Shared<int> fft3_size = 1;   ///< points; the listening frequency is point fft3_size / 2
inline Shared<int> fft3_n;          ///< log2 of fft3_size
inline Shared<int> fft3_new_points; ///< timf3 points between two transforms

// The ring of transforms, counted in floats.
inline Shared<int> fft3_block = 1; ///< one step: a transform of every mixer channel
inline Shared<int> fft3_total = 1;
inline Shared<int> fft3_mask;
inline RingPos fft3_write;
inline RingPos fft3_read;

/// Bytes in the memory block "fft3".
inline Shared<std::size_t> memory_fft3;

/// Sizes and builds the third FFT for the resolution that `bg` asks for and a spectrum of `shown_points`.
/// It may lower bg_points, and adjusts `bg` to what it could give. Returns the names of the limits it met.
std::vector<const char*> init_fft3(int shown_points);
void check_fft3_memory();
void free_fft3();

/// Whether timf3 holds a whole transform and the ring has room for it.
bool fft3_can_run();

/// Makes one transform of every active channel, and the main channel's averages, squelch and waterfall.
void run_fft3();

inline int fft3_transforms_waiting() {
    return ring_waiting(fft3_write, fft3_read, fft3_mask) / fft3_block;
}

/// The main channel's transform at fft3_read; with two RF channels, two values for each point.
std::span<const Complex> oldest_fft3_transform();
/// Moves fft3_read past it, and the second mixer's place in timf3, where the FIR filters work from, to where
/// the next one began.
void release_fft3_transform();

struct Fft3Shape;
/// The window and what it does to a spectrum.
const Fft3Shape& fft3_shape();

} // namespace nivora
