#pragma once

#include <cstddef>
#include <memory>
#include <span>
#include <string>
#include <vector>

// The system's own sound devices. No call here waits without limit, whatever a card or a sound server does.
namespace nivora {

enum class WaveDirection { CAPTURE, PLAYBACK };

enum class WaveError { NONE, BAD_DEVICE, BUSY, NO_DRIVER, NO_MEMORY, BAD_FORMAT, OTHER };

struct WaveFormat {
    int channels;
    int sample_bytes; ///< 1: unsigned; 2: signed; 4: signed, with the 24 valid bits at the top
    int rate;         ///< Hz; an input is never resampled

    int frame_bytes() const { return channels * sample_bytes; }
};

struct WaveDeviceInfo {
    std::string id;   ///< what the system calls it
    std::string name; ///< what a person calls it
};

/// Keeps the complaints of the sound libraries about devices and servers that are not there (ALSA's, and
/// JACK's under the audio library) off the terminal: the set-up screens say what matters.
void quiet_sound_libraries();

/// A device's number is its place in this list: the default device, the configured ones, then the cards.
std::vector<WaveDeviceInfo> wave_devices(WaveDirection direction);

/// Whether a device can be opened at all just now, and the sample widths it then offers.
struct WaveCapabilities {
    WaveError error = WaveError::OTHER;
    bool has_8_bits = false;
    bool has_16_bits = false;
};

WaveCapabilities wave_capabilities(WaveDirection direction, int device);

WaveError query_wave_format(WaveDirection direction, int device, const WaveFormat& format);

enum class WaveStatus {
    DONE,
    TIMED_OUT,
    LOST, ///< unplugged, or its server has gone; it stays so until it is opened again
};

struct WaveTransfer {
    WaveStatus status;
    bool gap = false; ///< an overrun or underrun came before it
};

/// One direction of one device, moved a block at a time. One thread transfers; any thread may make the
/// other calls.
class WaveStream {
public:
    WaveStream();
    ~WaveStream();

    /// Asks for a queue of `blocks` blocks and accepts what the device can give. The device wakes its
    /// reader or writer once a period: by default a block, or a part of one when blocks are long.
    WaveError open(WaveDirection direction, int device, const WaveFormat& format, int block_frames,
                   int blocks, int period_frames = 0);
    void close();
    bool is_open() const;

    /// Starts capturing. A read does so too, but two cards should start as close together as they can.
    bool start();
    /// Fills `block` when the result is DONE. Part of a block is kept for the next call.
    WaveTransfer read(std::span<std::byte> block, double patience_seconds);
    /// Queues `block`; playing starts by itself, and what follows an underrun is silence.
    WaveTransfer write(std::span<const std::byte> block, double patience_seconds);
    /// Frames written and not yet heard.
    int queued_frames();
    /// Whether the next read would fill a block at once.
    bool block_waiting();
    /// Drops what is queued.
    void reset();

private:
    class Device;
    std::unique_ptr<Device> device_;
};

} // namespace nivora
