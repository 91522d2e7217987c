#pragma once

#include "core/base/shared.h"
#include "streams/sound/snd.h"

#include <cstddef>
#include <cstdint>
#include <span>

// The transmitter's two sound streams, and the rings that it shares with their PortAudio callbacks.
// The transmitter provides the memory before it sets a stream's open_flag to SND_OPEN_RUN.
namespace nivora {

/// The microphone ring: samples in one of two arrays, by ui.tx_ad_bytes. Positions are indices of samples
/// that go round the ring, plain values as the sound callback keeps its own; each has one writer.
struct MicInRing {
    std::span<std::int16_t> mic_in_short;
    std::span<std::int32_t> mic_in_int;
    int mic_in_mask = 0;
    int mic_in_block = 0;     ///< samples in one device block
    Shared<int> mic_in_wr;    ///< the end of what the microphone thread has taken over
    Shared<int> mic_in_pa_wr; ///< the end of what the PortAudio callback has delivered

    /// The index in the ring of a position that may have run past its end or before its start.
    int index(int position) const { return position & mic_in_mask; }
    /// `position` moved on by `count` samples, round the ring.
    int after(int position, int count) const { return index(position + count); }
    /// Samples from `from` on up to `to`.
    int between(int from, int to) const { return (to - from) & mic_in_mask; }
};
inline MicInRing mic_in;

/// The output ring: two floats a frame whatever the number of channels. Positions are indices of floats
/// that go round the ring, plain values as the sound callback that reads keeps them and as the keying's
/// countdowns reckon with them. One float is left free, so that a full ring does not look empty.
struct TxOutRing {
    std::span<float> tx_out_float;
    int tx_out_size = 0; ///< set before open_txda
    int tx_out_mask = 0;
    Shared<int> tx_out_wr; ///< the transmitter's
    Shared<int> tx_out_rd; ///< the sound callback's, or that of the thread that writes to a wave device

    /// `position` moved on by `count` floats, round the ring.
    int after(int position, int count) const { return (position + count) & tx_out_mask; }
    /// Floats from `from` on up to `to`.
    int between(int from, int to) const { return (to - from) & tx_out_mask; }
    /// Floats written and not yet played.
    int waiting() const {
        const int read = tx_out_rd;
        return between(read, tx_out_wr);
    }
};
inline TxOutRing tx_out;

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

/// Fills `block` with frames from tx_out_float, converted as tx_out_format says, and advances
/// tx_out.tx_out_rd.
void take_tx_frames(std::span<std::byte> block);

/// Frames that wait to be played: in tx_out_float for PortAudio, in the device for a wave device.
int txda_fill();

} // namespace nivora
