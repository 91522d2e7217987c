#pragma once

#include "core/base/shared.h"
#include "streams/sound/snd.h"

#include <cstddef>
#include <cstdint>
#include <span>

// The transmitter's two sound streams, and the rings that it shares with their PortAudio callbacks.
// The transmitter provides the memory before it sets a stream's open_flag to SND_OPEN_RUN.
namespace nivora {

/// The microphone ring: one of the two, by ui.tx_ad_bytes. Positions are indices of samples.
inline std::span<std::int16_t> mic_in_short;
inline std::span<std::int32_t> mic_in_int;
inline int mic_in_mask = 0;
inline int mic_in_block = 0;     ///< samples in one device block
inline Shared<int> mic_in_wr;    ///< the end of what the microphone thread has taken over
inline Shared<int> mic_in_pa_wr; ///< the end of what the PortAudio callback has delivered

/// The output ring: two floats a frame whatever the number of channels. Positions are indices of floats,
/// and one float is left free, so that a full ring does not look empty.
inline std::span<float> tx_out_float;
inline int tx_out_size = 0; ///< set before open_txda
inline int tx_out_mask = 0;
inline Shared<int> tx_out_wr;
inline Shared<int> tx_out_rd;

/// Floats written and not yet played.
inline int tx_out_waiting() {
    return (tx_out_wr - tx_out_rd) & tx_out_mask;
}

/// Bits of tx_out_format.
inline constexpr int TX_FORMAT_STEREO = 1;
inline constexpr int TX_FORMAT_32_BITS = 2;
inline int tx_out_format = 0;

/// The 16-bit sample for a float of 1: 3 % below full scale, which leaves room for the pilot tone.
inline constexpr double TX_FULL_SCALE = 31783.99;

/// Frames from PortAudio's callback to the converter; written by that callback.
inline Shared<int> txda_library_latency;

inline Shared<OutputState> txda_open_state = OUTPUT_CLOSED;

/// Both take framesize and the wanted block_bytes from their entry of snd, and may change the block size.
void open_txad();
void open_txda();
void close_txad();
void close_txda();

/// Delivers the next block from a wave device. False, with silence in `block`, when none has come
/// within a quarter of a second of its time: the caller looks at its command word and tries again.
bool read_txad(std::span<std::byte> block);
/// Queues one block on a wave device. Waits for room, but never long.
void write_txda(std::span<const std::byte> block);
/// Throws away what a wave device has queued; the next write starts it again. From any thread.
void drop_txda();

/// Fills `block` with frames from tx_out_float, converted as tx_out_format says, and advances tx_out_rd.
void take_tx_frames(std::span<std::byte> block);

/// Frames that wait to be played: in tx_out_float for PortAudio, in the device for a wave device.
int txda_fill();

} // namespace nivora
