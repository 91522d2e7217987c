#pragma once

#include "core/base/ring_buffer.h"
#include "core/params/genparm.h"
#include "dsp/fft_descriptor.h"
#include "wideband/setup/rx_sizes.h"

#include <array>
#include <span>

// The first mixer's transform and timf3, the ring of its output. The figures are the run's sizes; they hold
// for the run.
namespace nivora {

/// The window of the first mixer's transform: the second FFT's where that runs, else the first FFT's.
inline GenparmRow mix1_window_row() {
    return second_fft_enabled() ? GP_SECOND_FFT_WINDOW : GP_FIRST_FFT_WINDOW;
}

/// The first mixer's transform for the run's sizes, as the mixer and the transmitter test make it.
inline FftDescriptor make_mix1_descriptor(const Mix1Sizes& sizes) {
    FftDescriptor mix1{.size = sizes.size,
                       .n = sizes.n,
                       .interleave_points = sizes.interleave_points,
                       .new_points = sizes.new_points};
    make_fft_descriptor(mix1, mix1_window_row());
    return mix1;
}

inline const bool& mix1_yield = run_sizes.mix1.mix1_yield;

/// Complex points per second.
inline const float& timf3_sampling_speed = run_sizes.timf3.timf3_sampling_speed;
/// Floats for each mixer channel, RF channels side by side.
inline const int& timf3_size = run_sizes.timf3.timf3_size;
/// Floats that one mixer transform adds.
inline const int& timf3_block_floats = run_sizes.timf3.timf3_block_floats;

/// Who reads timf3. All but the oscilloscope run on the narrowband thread, as the writer does. The second
/// mixer's FIR filters read from where the oldest stored third-FFT transform began, behind the third FFT; the
/// sizes keep that within the ring.
enum Timf3Reader : int {
    TIMF3_FFT3,         ///< holds the first mixer
    TIMF3_MIX2,         ///< holds in a run from a recording, else peeks
    TIMF3_OSCILLOSCOPE, ///< peeks, on the screen thread
};

/// The first mixer's output, one ring of floats for each mixer channel, all moved by one position. Its
/// writer is the first mixer.
using Timf3Ring = HandledRing<Ring<float, 3>, Timf3Reader>;

inline Timf3Ring timf3{
    "timf3",
    {{TIMF3_FFT3, "third FFT"}, {TIMF3_MIX2, "second mixer"}, {TIMF3_OSCILLOSCOPE, "oscilloscope"}},
    RingGroup::WIDEBAND};

inline std::span<float> timf3_channel(int mixer_channel) {
    return timf3.channel(mixer_channel);
}

// For the oscilloscope.
inline const int& timf3_display_points = run_sizes.timf3.timf3_display_points; ///< floats in half a second
/// Floats that must lie ahead of a picture.
inline const int& timf3_display_lead = run_sizes.timf3.timf3_display_lead;
/// The screen rows of its traces.
inline const std::array<int, 8>& timf3_display_y = run_sizes.timf3.timf3_display_y;

} // namespace nivora
