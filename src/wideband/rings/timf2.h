#pragma once

#include "core/base/ring_buffer.h"
#include "core/base/shared.h"
#include "wideband/setup/rx_sizes.h"

#include <cstdint>
#include <span>

// timf2, the time signal between the first and the second FFT. It exists only with the second FFT on.
//
// A point holds the weak signal's I and Q for each RF channel, then the strong signal's.
// Positions count values, not points. The figures are the run's sizes; they hold for the run.
namespace nivora {

inline const int& timf2_points = run_sizes.timf2.timf2_points; ///< in the ring, a power of two
inline const int& timf2_point_mask = run_sizes.timf2.timf2_point_mask;
/// Values that one first-FFT transform adds.
inline const int& timf2_block_values = run_sizes.timf2.timf2_block_values;
/// The most values that the network sender lets wait.
inline const int& timf2_send_limit = run_sizes.timf2.timf2_send_limit;

inline const bool& fft1_back_mmx = run_sizes.formats.fft1_back_mmx; ///< the back-transform is a 16-bit one
/// Neither it nor the second FFT is: timf2_float exists, not timf2_short.
inline const bool& fft1_back_float = run_sizes.formats.fft1_back_float;

/// What the ring holds: the values, in one type or the other, and the weak signal's power at each point,
/// floats beside timf2_float and integers beside timf2_short.
struct Timf2Channels {
    std::span<float> timf2_float;
    std::span<std::int16_t> timf2_short;
    std::span<float> timf2_pwr_float;
    std::span<std::int32_t> timf2_pwr_int;
};

/// Who reads timf2. The S-meter's intervals keep positions of their own.
enum Timf2Reader : int {
    TIMF2_FFT2,    ///< holds the back-transform; its position is the start of its next transform
    TIMF2_NETWORK, ///< the network sender, when it sends timf2; peeks, a point at a time
};

using Timf2ChannelRing = HandledRing<ChannelRing<Timf2Channels, 2>, Timf2Reader>;

/// timf2, one item a value. Its writer works in two passes on the wideband thread: the back-transform begins
/// the values it adds, and the noise blanker publishes them once they are cleaned for good. Everything that
/// reads timf2 stops at what is published.
inline Timf2ChannelRing timf2{
    "timf2", {{TIMF2_FFT2, "second FFT"}, {TIMF2_NETWORK, "network sender"}}, RingGroup::WIDEBAND};

// The weak signal's power over fixed intervals, one value per RF channel, for the S-meter.
/// Intervals in the ring, a power of two.
inline const int& timf2_blockpower_size = run_sizes.timf2.timf2_blockpower_size;
inline const int& timf2_power_mask = run_sizes.timf2.timf2_power_mask;
inline std::span<float> timf2_power;

/// Where the intervals stand in a run (RxRun::timf2_intervals); from zero with each run. The wideband thread
/// measures them, the narrowband thread sets the step and moves the start when the baseband starts.
struct Timf2Intervals {
    Shared<int> timf2_power_step; ///< values in an interval; set with the baseband's sizes, 0 until then
    Shared<std::int64_t> timf2_power_pos; ///< in timf2, as its writer counts: the start of the next interval
    Shared<std::int64_t> timf2_power_index; ///< intervals measured; the next goes to this one of timf2_power
};

/// Measures every whole interval that the blanker has left behind.
void timf2_interval_power();

} // namespace nivora
