#pragma once

#include "core/base/shared.h"
#include "core/memory/memory_block.h"
#include "dsp/complex.h"

#include <vector>

namespace nivora {

inline constexpr int ERR_NO_MEMORY_FOR_TX = 1261;
inline constexpr int ERR_TX_OUTPUT_NOT_OPENED = 1407;

/// The PTT as the transmitter last set it. Written by the thread that makes the output, and by the unkeying.
enum PttState { PTT_RECEIVE, PTT_TRANSMIT };
inline Shared<PttState> tx_ptt_state = PTT_RECEIVE;

/// Asks the device for blocks of that many frames. False after a fatal error, which is `error_code` when
/// the audio library refuses the stream.
[[nodiscard]] bool open_tx_output(int block_frames, int error_code);

/// The pilot's amplitude, from `ui` within the limits of its set-up.
float tx_pilot_ampl();

/// The way to the open TX output, with the PTT kept in step with it: the station transmits before the first
/// keyed frame is handed on, and receives again only when the last has been played.
class TxOutput {
public:
    /// Registers the output ring. `largest_block` is the most frames that one `send` brings.
    TxOutput(MemoryBlock& memory, int largest_block);

    /// True until `start`, and again after unkey_transmitter. Meanwhile nothing is sent.
    bool unkeyed() const;

    /// Begins with an empty queue and that much silence.
    void start(double silence_seconds);

    /// Frames that find the ring full are lost.
    void send(std::span<const Complex> frames, bool keyed);

    int frames_in_ring() const;
    /// Frames beyond the ring, with a wave device; for the audio library the ring is its queue.
    int frames_in_device() const;
    double queued_seconds() const;

    /// The fewest frames that `txda_fill` has shown since the statistics were restarted.
    int tx_min_fill() const { return tx_min_fill_; }
    void restart_statistics();

private:
    void append(std::span<const Complex> frames);
    void tx_output_write();
    void release_ptt_when_played();

    std::vector<std::byte> device_block_;
    long frames_since_keyed_ = 0;
    int tx_min_fill_ = 0;
};

} // namespace nivora
