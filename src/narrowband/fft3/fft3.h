#pragma once

#include "core/base/ring_buffer.h"
#include "core/base/shared.h"
#include "core/memory/memory_block.h"
#include "dsp/complex.h"
#include "dsp/fft/fft.h"
#include "narrowband/fft3/fft3_shape.h"
#include "wideband/rings/timf3.h"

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
class Fft3Ring : public HandledRing<Ring<float, 1>, Fft3Reader> {
public:
    Fft3Ring() : HandledRing("fft3", {{FFT3_MIX2, "second mixer"}}) {}

    /// The memory block "fft3": the ring, and the shown spectrum made of it.
    MemoryBlock& memory() { return memory_; }

private:
    MemoryBlock memory_{"fft3"};
};

inline Fft3Ring fft3;

/// Bytes in the memory block "fft3".
inline Shared<std::size_t> memory_fft3;

/// Sizes and builds the third FFT for the resolution that `bg` asks for and a spectrum of `shown_points`.
/// It may lower bg_points, and adjusts `bg` to what it could give. Returns the names of the limits it met.
std::vector<const char*> init_fft3(int shown_points);
void check_fft3_memory();
void free_fft3();

/// What the third FFT works with, taken from the settings of the run by its caller.
struct Fft3Settings {
    int fft3_size = 1;         ///< points in a transform; the stage's plan and window are made for it
    int fft3_new_points = 0;   ///< timf3 points between two transforms
    int rx_rf_channels = 1;    ///< RF channels, side by side in timf3 and in a transform
    int twice_rf_channels = 2; ///< floats of a point
    int mixer_channels = 1;    ///< mixer channels in timf3 and in a step of the fft3 ring
    /// The mixer channels' frequencies; a channel other than the main one is transformed only while it has
    /// one (not negative).
    std::span<const Shared<double>> mix1_freq;
};

/// The settings of the current run.
Fft3Settings fft3_settings();

/// One transform of every active mixer channel for each step: from timf3 where its reader stands into the
/// next step of the fft3 ring. It owns its plan and its window, made for one size.
class Fft3 {
public:
    using Timf3Reader = Timf3Ring::Reader;

    /// A stage of `size` points with the window of `window_power`, reading `timf3` and writing `fft3`.
    Fft3(int size, int window_power, Timf3Reader timf3, Ring<float, 1>& fft3);

    /// Whether timf3 holds a whole transform for the reader and the fft3 ring has room for a step.
    bool can_run(const Fft3Settings& settings) const;

    /// Makes the next step, not yet published.
    void make(const Fft3Settings& settings);
    /// The main channel's transform in the step that is made but not yet published.
    std::span<const Complex> made_main_transform(const Fft3Settings& settings) const;
    /// Publishes it, and moves the reader on by one transform's new points.
    void publish(const Fft3Settings& settings);

    void run(const Fft3Settings& settings) {
        make(settings);
        publish(settings);
    }

    int size() const { return plan_.size(); }
    /// The window and what it does to a spectrum.
    const Fft3Shape& shape() const { return shape_; }

private:
    void transform_channel(const Fft3Settings& settings, int row);

    Timf3Reader timf3_;
    Ring<float, 1>& fft3_;
    Fft plan_;
    Fft3Shape shape_;
};

/// Whether the run's third FFT has a step to make.
bool fft3_can_run(const Fft3Settings& settings);
/// Makes it, and adds the main channel's transform to the shown spectrum.
void run_fft3(const Fft3Settings& settings);

inline int fft3_transforms_waiting() {
    return int(fft3.reader(FFT3_MIX2).waiting());
}

/// The main channel's transform that the second mixer reads next; with two RF channels, two values for each
/// point.
std::span<const Complex> oldest_fft3_transform();
/// Moves the second mixer past it, and the second mixer's place in timf3, where the FIR filters work from, to
/// where the next one began.
void release_fft3_transform();

/// The window of the run's third FFT and what it does to a spectrum.
const Fft3Shape& fft3_shape();

} // namespace nivora
