#pragma once

#include "core/base/ring.h"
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
inline int timf3_mask = 0;
inline int timf3_total = 0;        ///< floats for all mixer channels
inline int timf3_block_floats = 0; ///< that one mixer transform adds

inline std::span<float> timf3;

inline std::span<float> timf3_channel(int mixer_channel) {
    return timf3.subspan(std::size_t(mixer_channel) * timf3_size, timf3_size);
}

// In floats within a channel's part, the same for all channels.
inline RingPos timf3_write; ///< by the first mixer
inline RingPos timf3_read;  ///< by the third FFT

// For the oscilloscope.
inline int timf3_display_points = 0;         ///< floats in half a second
inline int timf3_display_lead = 0;           ///< floats that must lie ahead of a picture
inline std::array<int, 8> timf3_display_y{}; ///< the screen rows of its traces

} // namespace nivora
