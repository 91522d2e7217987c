/*
 * Opens, feeds and closes the transmitter's microphone and output, each on a wave device or
 * through PortAudio. An opening first fits the block size that the caller has left in snd and then
 * opens the device with it. For the output, write_txda queues a finished block on a wave device,
 * while take_tx_frames turns floats from tx_out into samples and moves the read position on.
 */
#include "streams/sound/tx_streams.h"

#include "core/base/saturate.h"
#include "core/threads/kill.h"
#include "streams/sound/notices.h"
#include "streams/sound/pa_streams.h"
#include "streams/sound/wave_streams.h"

#include <algorithm>
#include <cstring>

namespace nivora {
namespace {

constexpr int ERR_NO_TX_OUTPUT = 1408;
constexpr int ERR_NO_MICROPHONE = 1409;
constexpr int ERR_MICROPHONE_GONE = 1421;
constexpr int ERR_24_BIT_MICROPHONE = 1422;
constexpr int ERR_TX_OUTPUT_OPEN = 1424;
constexpr int ERR_TX_OUTPUT_GONE = 1425;
constexpr int ERR_TX_OUTPUT_CHANNELS = 2962431;

constexpr double MIC_QUEUE_SECONDS = 0.1;
constexpr double MIC_PATIENCE = 0.25; // s

WaveStream microphone;
WaveStream output;
WaveWriter writer(TXDA, output);

void fit_requested_block(SoundRole role, int sample_rate) {
    // The request arrives in bytes: 2048 with a framesize of 4 asks for 512 frames. fit_block then
    // overwrites block_bytes with the fitted size. A framesize of 0 counts as 1, to avoid a
    // division by zero.
    fit_block(role, snd[role].block_bytes / std::max<int>(snd[role].framesize, 1), sample_rate);
}

void open_wave_microphone() {
    const bool extensible = (ui.native_alsa & EXTENSIBLE_TXAD) != 0;
    // Only a setting of 2 bytes means 16 bits; anything else is taken as 24 and needs
    // EXTENSIBLE_TXAD.
    const int bits = ui.tx_ad_bytes == 2 ? 16 : 24;
    if (bits == 24 && !extensible)
        return nvrerr(ERR_24_BIT_MICROPHONE);
    if (ui.tx_ad_device_no >= std::ssize(wave_devices(WaveDirection::CAPTURE)))
        return nvrerr(ERR_MICROPHONE_GONE);
    const auto format = set_waveformat(ui.tx_ad_channels, bits, extensible, ui.tx_ad_speed);
    if (!format)
        return;
    // The totals are multiples of the block size, so this has to follow the fitting in open_txad.
    set_queue_length(TXAD, input_queue_blocks(TXAD, ui.tx_ad_speed, MIC_QUEUE_SECONDS));
    const WaveError error = microphone.open(WaveDirection::CAPTURE, ui.tx_ad_device_no, *format,
                                            snd[TXAD].block_frames, snd[TXAD].no_of_blocks);
    if (error != WaveError::NONE)
        report_input_refusal(error);
}

void open_wave_output() {
    if (ui.tx_da_channels != 1 && ui.tx_da_channels != 2)
        return nvrerr(ERR_TX_OUTPUT_CHANNELS);
    const WaveFormat format{ui.tx_da_channels, ui.tx_da_bytes == 2 ? 2 : 4, ui.tx_da_speed};
    const WaveError error = output.open(WaveDirection::PLAYBACK, ui.tx_da_device_no, format,
                                        snd[TXDA].block_frames, snd[TXDA].no_of_blocks);
    if (error != WaveError::NONE)
        return nvrerr(error == WaveError::BAD_DEVICE ? ERR_TX_OUTPUT_GONE : ERR_TX_OUTPUT_OPEN);
    // Reached only with an open device, so that after a failure write_txda leaves the output
    // alone.
    txda_open_state = OUTPUT_WAVE;
}

// tx_out holds two floats per frame. Mono sends the first; stereo sends the second and then the
// first. The block must hold whole frames, as the loop checks for room only once per frame.
template <class Sample>
void convert_tx_frames(std::span<std::byte> block, double scale) {
    const bool stereo = (tx_out_format & TX_FORMAT_STEREO) != 0;
    const auto put = [&](float value) {
        const auto sample = saturate<Sample>(value * scale);
        // Copied as bytes because the block need not be aligned for Sample.
        std::memcpy(block.data(), &sample, sizeof sample);
        block = block.subspan(sizeof sample);
    };
    int at = tx_out.tx_out_rd;
    while (!block.empty()) {
        if (stereo)
            put(tx_out.tx_out_float[at + 1]);
        put(tx_out.tx_out_float[at]);
        at = tx_out.after(at, 2);
    }
    // The shared read position moves once, after the whole block has been taken.
    tx_out.tx_out_rd = at;
}

} // namespace

void open_txad() {
    txad_open_error = OPEN_OK;
    if (!is_soundcard_number(ui.tx_ad_device_no))
        return nvrerr(ERR_NO_MICROPHONE);
    fit_requested_block(TXAD, ui.tx_ad_speed);
    if (uses_portaudio(TXAD))
        pa_open_txad();
    else
        open_wave_microphone();
}

void close_txad() {
    pa_close_stream(TXAD);
    microphone.close();
}

bool read_txad(std::span<std::byte> block) {
    // Waits for the length of one block and a margin: at 100 blocks per second, 0.01 + 0.25 = 0.26
    // s. The rate comes from the sizing in open_txad, which has to come first.
    if (read_wave_block(TXAD, microphone, block, 1 / snd[TXAD].interrupt_rate + MIC_PATIENCE))
        return true;
    // A caller that goes on after false finds silence in the block, not old samples.
    std::ranges::fill(block, std::byte{0});
    return false;
}

void open_txda() {
    if (txda_open_state != OUTPUT_CLOSED)
        return;
    txda_open_error = OPEN_OK;
    if (!is_soundcard_number(ui.tx_da_device_no))
        return nvrerr(ERR_NO_TX_OUTPUT);
    fit_requested_block(TXDA, ui.tx_da_speed);
    set_queue_length(TXDA, output_queue_blocks(TXDA));
    // A PortAudio failure raises no error here: the state stays closed.
    if (!uses_portaudio(TXDA))
        open_wave_output();
    else if (pa_open_txda())
        txda_open_state = OUTPUT_PORTAUDIO;
}

void close_txda() {
    // Marked closed before the device goes, so that a later write_txda queues nothing.
    txda_open_state = OUTPUT_CLOSED;
    pa_close_stream(TXDA);
    output.close();
}

void write_txda(std::span<const std::byte> block) {
    // The write stands before underrun_report, so that the block is queued even when reports are
    // off.
    if (txda_open_state == OUTPUT_WAVE && writer.write(block) && underrun_report)
        report_lost_samples(TXDA);
}

void drop_txda() {
    output.reset();
}

void take_tx_frames(std::span<std::byte> block) {
    if ((tx_out_format & TX_FORMAT_32_BITS) != 0)
        convert_tx_frames<std::int32_t>(block, TX_FULL_SCALE * 65536);
    else
        convert_tx_frames<std::int16_t>(block, TX_FULL_SCALE);
}

int txda_fill() {
    show_posted_notices();
    // tx_out counts floats, two per frame, so 2048 waiting are 1024 frames; the wave device
    // already counts frames.
    return uses_portaudio(TXDA) ? tx_out.waiting() / 2 : output.queued_frames();
}

} // namespace nivora
