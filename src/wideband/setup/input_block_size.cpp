/*
 * Works out the input block of a run: its frames, its bytes and the rate at which blocks come.
 * size_input_block() takes the frame count from the sender's blocks, from a fixed figure for two
 * devices, or from choose_block_frames(), which starts at a block time and halves or doubles to
 * fit the rate limits. Bytes and rate are derived last, so they agree with whichever case applied.
 */
#include "core/params/device_codes.h"
#include "core/params/network_flags.h"
#include "streams/recording/playback_state.h"
#include "streams/sound/snd.h"
#include "wideband/setup/sizing_steps.h"

#include <algorithm>

namespace nivora {
namespace {

constexpr int MIN_BLOCK_FRAMES = 8;
constexpr float MAX_BLOCK_TIME = 0.1F;
constexpr float MAX_PLAYBACK_BLOCK_RATE = 200;

// What the SDR-14 and the SDR-IQ send.
constexpr int SDR14_BLOCK_FRAMES = 2048;
constexpr int SDR14_FRAME_BYTES = 4;

float block_rate(int frames) {
    return static_cast<float>(ui.rx_ad_speed) / static_cast<float>(frames);
}

float highest_block_rate() {
    const int device_limit = ui.rx_ad_device_no == DEV_PERSEUS     ? 800
                             : ui.rx_ad_device_no == DEV_EXCALIBUR ? 400
                                                                   : INT32_MAX;
    // At least 1, since a limit of 0 would send doubled_to_stay_within() on to its cap.
    return static_cast<float>(std::clamp(ui.max_dma_rate, 1, device_limit));
}

/// Sending and transmitting want small blocks, for an even flow and a quick turn-around.
float wanted_block_rate() {
    const int wanted = ui.tx_enable                                                ? 400
                       : net_sends(NET_SEND_RAW)                                   ? 200
                       : net_sends(NET_SEND_FFT1 | NET_SEND_TIMF2 | NET_SEND_FFT2) ? 400
                                                                                   : 10;
    return std::min(static_cast<float>(std::max(wanted, ui.min_dma_rate)), highest_block_rate());
}

int halved_to_reach(int frames, float rate) {
    while (block_rate(frames) < rate && frames > MIN_BLOCK_FRAMES)
        frames /= 2;
    return frames;
}

int doubled_to_stay_within(int frames, float rate) {
    while (block_rate(frames) > rate && frames < 1 << 26)
        frames *= 2;
    return frames;
}

int choose_block_frames(float rxad_block_time) {
    // The lowest rate is met first and the highest after it, so the highest wins where they
    // conflict.
    int frames = std::max(ring_size_for(double{rxad_block_time} * ui.rx_ad_speed), MIN_BLOCK_FRAMES);
    frames = halved_to_reach(frames, static_cast<float>(ui.min_dma_rate));
    frames = doubled_to_stay_within(frames, highest_block_rate());
    if (input_is_file() && !net_sends())
        return doubled_to_stay_within(frames, MAX_PLAYBACK_BLOCK_RATE);
    // Aiming at half the wanted rate keeps a halved block below the whole of it, and so within the
    // highest rate: at 96000 frames per second and 400 wanted, 16384 frames come down to 256, or
    // 375 blocks per second.
    return halved_to_reach(frames, wanted_block_rate() / 2);
}

} // namespace

InputBlockSizes size_input_block(const Fft1Sizes& fft1, const AfcSizes& afc) {
    InputBlockSizes input;
    const int device = ui.rx_ad_device_no;
    input.framesize = ui.rx_ad_channels * (ui.rx_input_mode & DWORD_INPUT ? 4 : 2);
    input.rxad_block_time =
        std::min(static_cast<float>(afc.afc_fft_size) / (3 * fft1.timf2_sampling_speed), MAX_BLOCK_TIME);

    // A sender's blocks stand in the stream's record, from when the network start adopted its format.
    const int senders_bytes = snd[RXAD].block_bytes;
    // A record of less than one frame falls through to the other cases, so block_frames cannot
    // become 0 here.
    if (net_receives() && senders_bytes >= input.framesize) {
        input.block_frames = senders_bytes / input.framesize;
    } else if ((device == DEV_SDR14 || device == DEV_SDRIQ) && file_input_state != FILE_INPUT_READING) {
        input.framesize = SDR14_FRAME_BYTES;
        input.block_frames = SDR14_BLOCK_FRAMES;
    } else {
        input.block_frames = choose_block_frames(input.rxad_block_time);
    }
    // Counts whole frames, so a remainder in the sender's block is dropped: 1000 bytes at 16 a
    // frame give 62 frames and 992 bytes.
    input.block_bytes = input.block_frames * input.framesize;
    input.interrupt_rate = block_rate(input.block_frames);
    return input;
}

} // namespace nivora
