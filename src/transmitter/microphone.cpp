/*
 * Keeps the samples of the TX input in a ring between the device and the transmitter.
 * open_microphone fixes the size of a device block, which set_micsize and reserve_mic_ring then
 * build on, so it has to run first. take_mic_block moves the write position by one block; the peek
 * functions read from the read position without moving it, and skip_mic_frames moves it. Positions
 * count samples, not frames, so a stereo frame is two steps.
 */
#include "transmitter/microphone.h"

#include "core/base/ring.h"
#include "core/base/saturate.h"
#include "core/threads/events.h"
#include "core/threads/kill.h"
#include "core/threads/sys_command.h"
#include "streams/sound/tx_streams.h"

#include <algorithm>

namespace nivora {
namespace {

constexpr int ERR_TX_INPUT_NOT_OPENED = 1410;

constexpr double PATIENCE_SECONDS = 0.1;

Shared<int> mic_in_rd;

int sample_bytes() {
    return mic_has_wide_samples() ? 4 : 2;
}

float sample_at(int position) {
    position = mic_in.index(position);
    return mic_has_wide_samples() ? static_cast<float>(mic_in.mic_in_int[position])
                                  : mic_in.mic_in_short[position];
}

// Returns at once when the library is already ahead. The loop looks at the positions again after
// each event, since a wake-up alone does not prove that a block has come.
bool await_library_block() {
    while (mic_in.mic_in_pa_wr == mic_in.mic_in_wr)
        if (!nvr_await_event(EV_MIC_BLOCK, PATIENCE_SECONDS) || kill_all_flag)
            return false;
    return true;
}

bool read_device_block() {
    return read_txad(
        mic_has_wide_samples()
            ? std::as_writable_bytes(mic_in.mic_in_int.subspan(mic_in.mic_in_wr, mic_in.mic_in_block))
            : std::as_writable_bytes(mic_in.mic_in_short.subspan(mic_in.mic_in_wr, mic_in.mic_in_block)));
}

} // namespace

int mic_channels() {
    return ui.tx_ad_channels == 2 ? 2 : 1;
}

bool mic_has_wide_samples() {
    return ui.tx_ad_bytes != 2;
}

bool open_microphone(double block_time) {
    SoundStream& stream = snd[TXAD];
    stream.framesize = mic_channels() * sample_bytes();
    stream.block_bytes = stream.framesize * round_up_to_power_of_2(saturate(ui.tx_ad_speed * block_time));
    sys_command_wait(SYS_COMMAND_OPEN_TX_INPUT);
    if (txad_open_error != OPEN_OK)
        nvrerr(ERR_TX_INPUT_NOT_OPENED);
    return !kill_all_flag;
}

int set_micsize(double block_time, bool may_grow) {
    constexpr int SMALLEST_HOP = 8;
    const double wanted = block_time * ui.tx_ad_speed / mic_channels();
    int micsize = snd[TXAD].block_bytes / sample_bytes();
    // Halving stops between 0.7075 and 1.415 of the wanted size, just above the 0.706 where
    // doubling starts, so above the smallest hop the loops do not undo each other: 2048 with 480
    // wanted becomes 512.
    while (micsize > 1.415 * wanted && micsize > 1)
        micsize /= 2;
    while (may_grow && micsize < std::max<double>(0.706 * wanted, SMALLEST_HOP))
        micsize *= 2;
    return micsize;
}

void reserve_mic_ring(MemoryBlock& memory, int micsize) {
    mic_in.mic_in_block = snd[TXAD].block_bytes / sample_bytes();
    const int half_a_second = mic_channels() * ui.tx_ad_speed / 2;
    const int size =
        round_up_to_power_of_2(std::max({16 * mic_in.mic_in_block, 16 * micsize, half_a_second}));
    mic_in.mic_in_mask = size - 1;
    mic_in.mic_in_pa_wr = mic_in.mic_in_wr = mic_in_rd = 0;
    if (mic_has_wide_samples())
        memory.add_memalloc(1, mic_in.mic_in_int, size);
    else
        memory.add_memalloc(1, mic_in.mic_in_short, size);
}

bool take_mic_block() {
    if (!(uses_portaudio(TXAD) ? await_library_block() : read_device_block()))
        return false;
    // Moved only after the block is in the ring, so that mic_waiting_frames does not count samples
    // that are still to come.
    mic_in.mic_in_wr = mic_in.after(mic_in.mic_in_wr, mic_in.mic_in_block);
    return true;
}

int mic_waiting_frames() {
    const int read = mic_in_rd; // first, so that another thread never sees it ahead of the write position
    return mic_in.between(read, mic_in.mic_in_wr) / mic_channels();
}

void skip_mic_frames(int frames) {
    mic_in_rd = mic_in.after(mic_in_rd, frames * mic_channels());
}

void peek_mic_frames(std::span<float> samples) {
    int position = mic_in_rd;
    for (float& sample : samples)
        sample = sample_at(position++);
}

void peek_mic_speech(std::span<float> samples, int frames_back) {
    // Wide samples reach 2147483648, which divided by 65536 gives 32768, the range of 16 bits.
    const float scale = mic_has_wide_samples() ? 1.0f / 65536 : 1;
    int position = mic_in_rd - frames_back * mic_channels();
    for (float& sample : samples) {
        sample = scale * sample_at(position);
        position += mic_channels();
    }
}

} // namespace nivora
