#pragma once

#include "core/base/ring.h"

#include <cstdint>
#include <span>

// The input ring: interleaved frames of ui.rx_ad_channels samples, 16 bits each or 32 with DWORD_INPUT.
// Sizes and positions count bytes. compute_rx_sizes sets the sizes and init_rx_buffers the memory.
namespace nivora {

inline std::span<std::uint8_t> timf1;
inline int timf1_bytes = 0; ///< a power of two, and a whole number of input blocks
inline int timf1_mask = 0;

/// What one call of the first FFT consumes.
inline Shared<int> timf1_blockbytes;
/// The wideband thread is woken when this much is new; in fast playback when several calls' worth waits.
inline Shared<int> timf1_wake_bytes;

/// Where the input thread writes its next block. Everything before it is complete.
inline RingPos timf1_block_pos;
/// How far a device callback has filled the ring; the input thread follows with timf1_block_pos.
inline RingPos timf1_callback_pos;
/// timf1_block_pos when the input thread last woke the wideband thread.
inline RingPos timf1_announced_pos;
/// The next input to be transformed; moved by the thread that takes the input.
inline RingPos timf1_read_pos;

/// Bytes of the ring as std::int16_t or std::int32_t samples.
template <class Sample>
std::span<Sample> as_samples(std::span<std::uint8_t> bytes) {
    return {reinterpret_cast<Sample*>(bytes.data()), bytes.size() / sizeof(Sample)};
}

inline std::span<std::int16_t> timf1_short() {
    return as_samples<std::int16_t>(timf1);
}

inline std::span<std::int32_t> timf1_int() {
    return as_samples<std::int32_t>(timf1);
}

} // namespace nivora
