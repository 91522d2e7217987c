#pragma once

#include "core/base/ring.h"

#include <cstdint>
#include <span>

// The receiver's audio on its way to the sound card and the WAV recorder.
namespace nivora {

// The output format. It changes only while the RX output thread is parked.
inline Shared<int> rx_da_bytes = 2;    ///< 1: unsigned 8-bit samples; 2: signed 16-bit
inline Shared<int> rx_da_channels = 1; ///< 1 or 2

constexpr std::uint8_t silence_byte(int sample_bytes) {
    return sample_bytes == 1 ? 0x80 : 0;
}

/// A ring of frames in the device's format. It is replaced only while the device is closed. A callback
/// may take blocks only while the RX output thread's status is THREAD_STATUS_RUNNING.
inline std::span<std::uint8_t> daout_buf;
inline Shared<int> daout_size = 1; ///< bytes, a power of two and at least eight device blocks
inline Shared<int> daout_mask;
inline RingPos daout_write_index; ///< bytes; the RX output thread
inline RingPos daout_read_index;  ///< bytes, in whole blocks; whoever hands them to the device

inline int daout_fill() {
    return ring_waiting(daout_write_index, daout_read_index, daout_mask);
}

/// The fewest bytes that a transfer to the device has left in the ring since the last reset.
inline Shared<int> daout_min_fill;

/// Seconds between two steps of the third FFT, from which the device's block size is chosen.
inline Shared<float> baseband_block_time;

/// Frames per second that the device really takes, or 0 before it is known. The RX output thread.
inline Shared<float> measured_da_speed;

} // namespace nivora
