#pragma once

#include "core/base/ring_buffer.h"
#include "core/base/shared.h"

#include <cstdint>
#include <span>

// timf2, the time signal between the first and the second FFT. It exists only with the second FFT on.
//
// A point holds the weak signal's I and Q for each RF channel, then the strong signal's.
// Positions count values, not points. compute_rx_sizes sets the figures; they hold for the run.
namespace nivora {

inline int timf2_points = 0; ///< in the ring, a power of two
inline int timf2_point_mask = 0;
inline int timf2_block_values = 0; ///< that one first-FFT transform adds
inline int timf2_send_limit = 0;   ///< the most values that the network sender lets wait

inline bool fft1_back_mmx = false;  ///< the back-transform is a 16-bit one
inline bool fft1_back_float = true; ///< neither it nor the second FFT is: timf2_float exists, not timf2_short
inline std::span<float> timf2_float;
inline std::span<std::int16_t> timf2_short;

/// The weak signal's power at each point: floats beside timf2_float, integers beside timf2_short.
inline std::span<float> timf2_pwr_float;
inline std::span<std::int32_t> timf2_pwr_int;

/// Who reads timf2. The S-meter's intervals and the network sender keep positions of their own.
enum Timf2Reader : int {
    TIMF2_FFT2, ///< holds the back-transform; its position is the start of its next transform
};

/// The positions of timf2, in values. Its writer works in two passes on the wideband thread: the
/// back-transform begins the values it adds, and the noise blanker publishes them once they are cleaned
/// for good. Everything that reads timf2 stops at what is published.
inline RingPositions<1> timf2{"timf2", {"second FFT"}, RingGroup::WIDEBAND};

// The weak signal's power over fixed intervals, one value per RF channel, for the S-meter.
inline int timf2_blockpower_size = 0; ///< intervals in the ring, a power of two
inline int timf2_power_mask = 0;
inline std::span<float> timf2_power;
inline Shared<int> timf2_power_step;  ///< values in an interval; set with the baseband's sizes, 0 until then
inline Shared<int> timf2_power_pos;   ///< in timf2: the start of the next interval
inline Shared<int> timf2_power_index; ///< in timf2_power: the interval written next

/// Measures every whole interval that the blanker has left behind.
void timf2_interval_power();

} // namespace nivora
