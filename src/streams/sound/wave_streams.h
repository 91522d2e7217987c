#pragma once

#include "core/platform/wave_device.h"
#include "streams/sound/snd.h"

#include <optional>

// What the four streams have in common when they run on wave devices.
namespace nivora {

/// The format for 16-bit or 24-bit samples. Nothing, after a fatal error, for one that cannot exist.
std::optional<WaveFormat> set_waveformat(int channels, int bits, bool extensible, int rate);

/// The entry in errors.nvr that says why an input could not be opened.
int input_refusal_code(WaveError error);
/// Reports, as a fatal error, why an input could not be opened.
void report_input_refusal(WaveError error);

/// Blocks in the queue of an input that is to hold `seconds`.
int input_queue_blocks(SoundRole role, int sample_rate, double seconds);
/// Blocks in the queue of an output: about a second.
int output_queue_blocks(SoundRole role);

/// Reads one block, showing what goes wrong. False when none has come within `patience` seconds.
bool read_wave_block(SoundRole role, WaveStream& device, std::span<std::byte> block, double patience);

/// Writes the blocks of one output. A card that takes no more has them dropped, so that nobody hangs on it.
class WaveWriter {
public:
    WaveWriter(SoundRole role, WaveStream& device) : role_(role), device_(device) {}

    /// Tells whether the sound has been broken: the device had run dry, or did not take the block.
    bool write(std::span<const std::byte> block);

private:
    SoundRole role_;
    WaveStream& device_;
    bool stalled_ = false;
};

} // namespace nivora
