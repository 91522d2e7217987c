#pragma once

#include "core/base/ring_buffer.h"
#include "core/base/shared.h"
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

enum Fft3Reader : int {
    FFT3_MIX2, ///< the second mixer, on the same thread; holds the third FFT
};

/// The ring of transforms. An item is one step: a transform of every mixer channel, each with
/// twice_rf_channels floats for a point. Its writer is the third FFT.
inline Ring<float, 1> fft3{"fft3", {"second mixer"}};

/// Bytes in the memory block "fft3".
inline Shared<std::size_t> memory_fft3;

/// Sizes and builds the third FFT for the resolution that `bg` asks for and a spectrum of `shown_points`.
/// It may lower bg_points, and adjusts `bg` to what it could give. Returns the names of the limits it met.
std::vector<const char*> init_fft3(int shown_points);
void check_fft3_memory();
void free_fft3();

/// What the third FFT works with, taken from the settings of the run by its caller.
struct Fft3Settings {
    int size = 1;              ///< points in a transform; init_fft3 has made the plan and window for it
    int new_points = 0;        ///< timf3 points between two transforms
    int rf_channels = 1;       ///< RF channels, side by side in timf3 and in a transform
    int twice_rf_channels = 2; ///< floats of a point
    int mixer_channels = 1;    ///< mixer channels in timf3 and in a step of the fft3 ring
    /// The mixer channels' frequencies; a channel other than the main one is transformed only while it has
    /// one (not negative).
    std::span<const Shared<double>> mixer_freq;
};

/// The settings of the current run.
Fft3Settings fft3_settings();

/// Whether `timf3` holds a whole transform for `reader` and `fft3` has room for it.
bool fft3_can_run(const Ring<float, 3>& timf3, int reader, const Ring<float, 1>& fft3,
                  const Fft3Settings& settings);

/// Makes one transform of every active channel from where `reader` stands in `timf3` into the next step of
/// `fft3`, adds the main channel's to the shown spectrum, and moves the reader on by one transform's new
/// points.
void run_fft3(Ring<float, 3>& timf3, int reader, Ring<float, 1>& fft3, const Fft3Settings& settings);

inline int fft3_transforms_waiting() {
    return int(fft3.waiting(FFT3_MIX2));
}

/// The main channel's transform that the second mixer reads next; with two RF channels, two values for each
/// point.
std::span<const Complex> oldest_fft3_transform();
/// Moves the second mixer past it, and the second mixer's place in timf3, where the FIR filters work from, to
/// where the next one began.
void release_fft3_transform();

struct Fft3Shape;
/// The window and what it does to a spectrum.
const Fft3Shape& fft3_shape();

} // namespace nivora
