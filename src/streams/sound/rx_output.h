#pragma once

#include "streams/daout.h"
#include "streams/sound/snd.h"

#include <cstdint>
#include <span>

// The receiver's audio output: the ring of finished samples and the device that plays them.
namespace nivora {

inline Shared<OutputState> rxda_open_state = OUTPUT_CLOSED;

/// Frames in a block of the output as open_rxda would size it now.
int rxda_block_frames();
/// Sizes snd[RXDA] and, unless the output is disabled, opens the device.
void open_rxda();
void close_rxda();
/// Drops whatever is queued in a wave device.
void reset_rxda();
/// Queues the block at daout_read_index on a wave device and advances the index. Waits for room,
/// but never long: a dead card is reported and its blocks are dropped.
void write_rxda();
/// Queues one block of silence and leaves daout_buf alone.
void write_rxda_silence();
/// Refreshes the fill figures of snd[RXDA], the only stream that has any.
void update_snd_fill(SoundRole role);

} // namespace nivora
