#pragma once

#include "core/base/ring_buffer.h"
#include "dsp/fft_descriptor.h"

#include <array>
#include <span>

// The first mixer's transform and timf3, the ring of its output. compute_rx_sizes sets the figures; they
// hold for the run.
namespace nivora {

inline FftDescriptor mix1;                    ///< completed by init_rx_buffers; its plan is the mixer's alone
inline std::vector<float> mix1_filter_window; ///< WINDOW_RAMP of mix1.size
inline bool mix1_yield = false;

inline float timf3_sampling_speed = 0; ///< complex points per second
inline int timf3_size = 0;             ///< floats for each mixer channel, RF channels side by side
inline int timf3_block_floats = 0;     ///< that one mixer transform adds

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
inline Ring<float, 3> timf3{"timf3", {"third FFT", "second mixer", "oscilloscope"}, RingGroup::WIDEBAND};

inline std::span<float> timf3_channel(int mixer_channel) {
    return timf3.channel(mixer_channel);
}

// For the oscilloscope.
inline int timf3_display_points = 0;         ///< floats in half a second
inline int timf3_display_lead = 0;           ///< floats that must lie ahead of a picture
inline std::array<int, 8> timf3_display_y{}; ///< the screen rows of its traces

} // namespace nivora
