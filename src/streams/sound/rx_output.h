#pragma once

#include "core/base/ring.h"
#include "streams/sound/snd.h"

#include <cstdint>
#include <span>

// The receiver's audio output: the ring of finished samples and the device that plays them.
namespace nivora {

/// Filled by make_da_output and emptied a block at a time. Its size is a power of two; positions are bytes.
inline std::span<std::uint8_t> daout_buf;
inline Shared<int> daout_mask;
inline RingPos daout_write_index;
inline RingPos daout_read_index;
/// The fewest bytes that a transfer to the device has left in the ring.
inline Shared<int> daout_min_fill;

inline Shared<int> rx_da_bytes = 2;    ///< a sample: 1 (unsigned) or 2 (signed)
inline Shared<int> rx_da_channels = 1; ///< 1 or 2
/// Seconds between two blocks of baseband samples. The device's block size follows it.
inline Shared<float> baseb_block_time;

inline Shared<OutputState> rxda_open_state = OUTPUT_CLOSED;

constexpr std::uint8_t silence_byte(int sample_bytes) {
    return sample_bytes == 1 ? 0x80 : 0;
}

/// Sizes snd[RXDA] and, unless the output is disabled, opens the device.
void open_rxda();
void close_rxda();
/// Drops whatever is queued in a wave device.
void reset_rxda();
/// Queues the block at daout_read_index on a wave device and advances the index. Waits for room,
/// but never long: a dead card is reported and its blocks are dropped.
void write_rxda();
/// Refreshes the fill figures of snd[RXDA], the only stream that has any.
void update_snd_fill(SoundRole role);

} // namespace nivora
