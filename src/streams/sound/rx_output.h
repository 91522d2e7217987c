#pragma once

#include "streams/daout.h"
#include "streams/sound/snd.h"

// The device that plays daout.
namespace nivora {

inline Shared<OutputState> rxda_open_state = OUTPUT_CLOSED;
/// Why the last open_rxda left the device closed, as an entry in errors.nvr; 0 when it did not. Written on
/// the Sys command thread.
inline Shared<int> rxda_open_fault;

/// Frames in a block of the output as open_rxda would size it now.
int rxda_block_frames();
/// Frames in a period of a wave output sized as snd[RXDA] is, at `rate`; 0 when a period is the block.
int rxda_period_frames(int rate);
/// The output thread's command is to play. While it is not, update_snd_fill finds the device empty.
bool rxda_told_to_play();
/// Sizes snd[RXDA] and, unless the output is disabled, opens the device. A device that cannot be opened
/// is left closed, with the reason in rxda_open_fault.
void open_rxda();
void close_rxda();
/// Drops whatever is queued in a wave device, or waits until a PortAudio callback has left daout.
void reset_rxda();
/// Queues the block at the device's position in daout on a wave device, with the whole blocks behind it that
/// the device had room for at the last update_snd_fill, and moves the position on. Waits for room, but never
/// long: a dead card is reported and its blocks are dropped.
void write_rxda();
/// Queues one block of silence and leaves daout alone.
void write_rxda_silence();
/// Copies the block at the device's position in daout and moves the position on.
void take_daout_block(std::span<std::uint8_t> block);
/// Frames that a wave device has yet to play.
int rxda_device_frames();
/// Refreshes the fill figures of snd[RXDA], the only stream that has any.
void update_snd_fill(SoundRole role);

} // namespace nivora
