/*
 * Sizes and paces the queues of wave devices and turns their refusals into fatal error codes. A
 * read or write waits a bounded time, so a thread gets control back even when the card has
 * stopped. The outcome goes to the caller as a bool, which for a read means success and for a
 * write means broken sound.
 */
#include "streams/sound/wave_streams.h"

#include "core/base/ring.h"
#include "core/platform/clock.h"
#include "core/threads/kill.h"
#include "streams/sound/notices.h"

#include <algorithm>

namespace nivora {
namespace {

constexpr int ERR_INPUT_BAD_DEVICE = 1146;
constexpr int ERR_INPUT_NO_DRIVER = 1147;
constexpr int ERR_INPUT_NO_MEMORY = 1155;
constexpr int ERR_INPUT_BAD_FORMAT = 1156;
constexpr int ERR_INPUT_BUSY = 1192;
constexpr int ERR_INPUT_OPEN = 1227;
constexpr int ERR_24_BITS_NOT_EXTENSIBLE = 2654844;
constexpr int ERR_WAVE_CHANNELS = 2963432;

constexpr int FEWEST_INPUT_BLOCKS = 12;
constexpr int FEWEST_OUTPUT_BLOCKS = 8;

constexpr double WRITE_PATIENCE = 0.25; // s beyond the block's own length
constexpr double DEAD_CARD_PACE = 0.01; // s for each block that is dropped

} // namespace

std::optional<WaveFormat> set_waveformat(int channels, int bits, bool extensible, int rate) {
    // Samples of 24 bits travel in 4-byte words, and any other width passed here gets 2 bytes.
    if (bits == 24 && !extensible)
        nvrerr(ERR_24_BITS_NOT_EXTENSIBLE);
    else if (channels != 1 && channels != 2 && channels != 4)
        nvrerr(ERR_WAVE_CHANNELS);
    else
        return WaveFormat{channels, bits == 24 ? 4 : 2, rate};
    return std::nullopt;
}

int input_refusal_code(WaveError error) {
    switch (error) {
    case WaveError::BAD_DEVICE: return ERR_INPUT_BAD_DEVICE;
    case WaveError::BUSY: return ERR_INPUT_BUSY;
    case WaveError::NO_DRIVER: return ERR_INPUT_NO_DRIVER;
    case WaveError::NO_MEMORY: return ERR_INPUT_NO_MEMORY;
    case WaveError::BAD_FORMAT: return ERR_INPUT_BAD_FORMAT;
    default: return ERR_INPUT_OPEN;
    }
}

void report_input_refusal(WaveError error) {
    nvrerr(input_refusal_code(error));
}

int input_queue_blocks(SoundRole role, int sample_rate, double seconds) {
    // With 48000 Hz, 0.5 s and blocks of 1024 frames this gives 23 blocks; 0.1 s would give 4 and
    // is raised to 12.
    return std::max(FEWEST_INPUT_BLOCKS, static_cast<int>(sample_rate * seconds / snd[role].block_frames));
}

int output_queue_blocks(SoundRole role) {
    // The interrupt rate is blocks a second, so 93.75 becomes 93 and then 128 blocks, or 1.37 s.
    return std::max(FEWEST_OUTPUT_BLOCKS, round_up_to_power_of_2(static_cast<int>(snd[role].interrupt_rate)));
}

bool read_wave_block(SoundRole role, WaveStream& device, std::span<std::byte> block, double patience) {
    const auto [status, overrun] = device.read(block, patience);
    if (overrun)
        report_lost_samples(role);
    if (status == WaveStatus::LOST) {
        report_sound_error(role);
        // The sleep keeps a caller that tries again at once from spinning on a lost device.
        nvr_sleep(static_cast<int>(patience * 1e6));
    }
    return status == WaveStatus::DONE;
}

bool WaveWriter::write(std::span<const std::byte> block) {
    // At 50 blocks a second a working card gets 0.27 s. After a failure each block waits only 0.01
    // s, until one is taken and restores the full patience.
    const double patience = stalled_ ? DEAD_CARD_PACE : 1 / snd[role_].interrupt_rate + WRITE_PATIENCE;
    const auto [status, underrun] = device_.write(block, patience);
    stalled_ = status != WaveStatus::DONE;
    if (status == WaveStatus::LOST)
        nvr_sleep(static_cast<int>(DEAD_CARD_PACE * 1e6));
    return underrun || stalled_;
}

} // namespace nivora
