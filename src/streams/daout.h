#pragma once

#include "core/base/ring_buffer.h"
#include "core/base/shared.h"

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

/// Who reads daout.
enum DaoutReader : int {
    DAOUT_DEVICE,   ///< holds: whoever hands whole blocks to the device
    DAOUT_RECORDER, ///< peeks: the WAV recorder, behind the device, on the writer's thread
};

/// A ring of bytes, the frames in the device's format, a power of two and at least eight device blocks. Its
/// writer is the RX output thread, which keeps it at most half full, and it is replaced only while the device
/// is closed. Its readers reach their places only through the handles it gives out.
class DaoutRing : public HandledRing<Ring<std::uint8_t, 2>, DaoutReader> {
public:
    DaoutRing() : HandledRing("daout", {{DAOUT_DEVICE, "device"}, {DAOUT_RECORDER, "WAV recorder"}}) {}
};

/// A callback may take blocks only while the RX output thread's status is THREAD_STATUS_RUNNING.
inline DaoutRing daout;

/// Whoever hands whole blocks to the device: the wave writer, the PortAudio callback, or the RX output
/// thread itself when nobody plays.
inline DaoutRing::Reader daout_device() {
    return daout.reader(DAOUT_DEVICE);
}
/// The WAV recorder, behind the device.
inline DaoutRing::Reader daout_recorder() {
    return daout.reader(DAOUT_RECORDER);
}

/// Bytes that wait for the device.
inline int daout_fill() {
    return int(daout_device().waiting());
}

/// Sets the readers' roles for a run.
inline void daout_set_roles() {
    daout_device().set_role(ReaderRole::HOLDS);
    daout_recorder().set_role(ReaderRole::PEEKS);
}

/// The fewest bytes that a transfer to the device has left in the ring since the last reset.
inline Shared<int> daout_min_fill;

/// Seconds between two steps of the third FFT, from which the device's block size is chosen.
inline Shared<float> baseband_block_time;

/// Frames per second that the device really takes, or 0 before it is known. The RX output thread.
inline Shared<float> measured_da_speed;

} // namespace nivora
