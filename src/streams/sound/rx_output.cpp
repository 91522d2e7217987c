#include "streams/sound/rx_output.h"

#include "core/params/device_codes.h"
#include "core/params/genparm.h"
#include "core/threads/kill.h"
#include "core/threads/slots.h"
#include "streams/recording/playback_state.h"
#include "streams/sound/notices.h"
#include "streams/sound/pa_streams.h"
#include "streams/sound/wave_streams.h"

#include <algorithm>

namespace nivora {
namespace {

constexpr int ERR_OUTPUT_OPEN = 1234;
constexpr int ERR_OUTPUT_CARD_GONE = 1423;
constexpr int ERR_FILL_OF_OTHER_STREAM = 234177;
constexpr int ERR_RESET_OF_CLOSED_OUTPUT = 745251;

/// The output's blocks are short on live input, but the delay is what the queue holds, not how often the
/// card asks for more: it asks once for as many blocks as fit in this long, and each time it asks costs
/// the sound system and the program a wake-up or two.
constexpr double PERIOD_TIME = 0.05; // s
constexpr int FEWEST_PERIODS = 4;    // in the queue

WaveStream device;
WaveWriter writer(RXDA, device);
std::vector<std::uint8_t> outgoing_block;

void open_wave_output(int rate) {
    const SoundStream& stream = snd[RXDA];
    const WaveError error =
        device.open(WaveDirection::PLAYBACK, ui.rx_da_device_no, {rx_da_channels, rx_da_bytes, rate},
                    stream.block_frames, stream.no_of_blocks, rxda_period_frames(rate));
    if (error != WaveError::NONE) {
        rxda_open_fault = error == WaveError::BAD_DEVICE ? ERR_OUTPUT_CARD_GONE : ERR_OUTPUT_OPEN;
        return;
    }
    outgoing_block.resize(snd[RXDA].block_bytes);
    rxda_open_state = OUTPUT_WAVE;
}

/// The blocks that wait in daout go to the device in one transfer, as far as the device had room for them
/// when it was last looked at and as far as the ring runs before it wraps: each transfer is a call into the
/// sound system, which may wake its own thread. At least one block, which may wait for room.
int blocks_for_one_write() {
    const SoundStream& stream = snd[RXDA];
    if (std::ssize(daout.storage()) < stream.block_bytes || stream.block_frames <= 0)
        return 1;
    const int start = daout.index(daout_device().position());
    const int waiting = daout_fill() / stream.block_bytes;
    const int before_wrap = (daout.size() - start) / stream.block_bytes;
    const int room = stream.free_frames / stream.block_frames;
    return std::max(std::min({waiting, before_wrap, room}), 1);
}

int queued_frames() {
    if (!rxda_told_to_play())
        return 0;
    if (rxda_open_state == OUTPUT_PORTAUDIO)
        return snd[RXDA].block_frames;
    return std::min<int>(rxda_device_frames(), snd[RXDA].tot_frames);
}

} // namespace

// Short enough for a small delay on live input, but never much shorter than an input block.
int rxda_block_frames() {
    const int rate = genparm[GP_OUTPUT_SAMPLING_SPEED];
    const float baseband_share = file_input_state < 2 ? baseband_block_time / 4 : baseband_block_time.load();
    const float seconds = std::min(std::max<float>(baseband_share, rxad_block_time), 1.0F);
    return fitted_block_frames(RXDA, round_up_to_power_of_2(static_cast<int>(0.75 * rate * seconds)), rate);
}

bool rxda_told_to_play() {
    return thread_command_flag[THREAD_RXDA] == THREAD_CMD_RUN;
}

int rxda_period_frames(int rate) {
    const SoundStream& stream = snd[RXDA];
    int frames = stream.block_frames;
    while (2 * frames <= PERIOD_TIME * rate && 2 * frames * FEWEST_PERIODS <= stream.tot_frames)
        frames *= 2;
    return frames == stream.block_frames ? 0 : frames;
}

void open_rxda() {
    if (rxda_open_state != OUTPUT_CLOSED)
        return;
    const int rate = genparm[GP_OUTPUT_SAMPLING_SPEED];
    snd[RXDA].framesize = rx_da_bytes * rx_da_channels;
    set_block_frames(RXDA, rxda_block_frames(), rate);
    set_queue_length(RXDA, output_queue_blocks(RXDA));
    rxda_open_fault = 0;
    if (ui.rx_da_device_no == DEV_DISABLED)
        return;
    if (!uses_portaudio(RXDA))
        open_wave_output(rate);
    else if (pa_open_rxda())
        rxda_open_state = OUTPUT_PORTAUDIO;
    else
        rxda_open_fault = rxda_open_error == OPEN_ABSENT ? ERR_OUTPUT_CARD_GONE : ERR_OUTPUT_OPEN;
}

void close_rxda() {
    rxda_open_state = OUTPUT_CLOSED;
    pa_close_stream(RXDA);
    device.close();
}

void reset_rxda() {
    if (uses_portaudio(RXDA))
        await_rxda_callback();
    else if (rxda_open_state == OUTPUT_WAVE)
        device.reset();
    else
        nvrerr(ERR_RESET_OF_CLOSED_OUTPUT);
}

void take_daout_block(std::span<std::uint8_t> block) {
    const std::span<const std::uint8_t> ring = daout.storage();
    if (ring.size() < block.size()) { // the device is primed before the baseband is set up
        std::ranges::fill(block, silence_byte(rx_da_bytes));
        return;
    }
    const int bytes = static_cast<int>(block.size());
    const DaoutRing::Reader device = daout_device();
    daout.for_each_run(device.position(), bytes, [&](int at, int done, int length) {
        std::copy_n(ring.begin() + at, length, block.begin() + done);
    });
    device.advance(bytes);
}

void write_rxda() {
    if (rxda_open_state != OUTPUT_WAVE)
        return;
    const SoundStream& stream = snd[RXDA];
    // A device found played dry when it was last looked at has lost samples, whether or not it says so.
    // While the output is parked its fill reads as empty, whatever the device holds.
    const bool ran_dry = rxda_told_to_play() && stream.used_bytes < stream.block_bytes / 4;
    const int blocks = blocks_for_one_write();
    bool lost = false;
    if (blocks == 1) {
        take_daout_block(outgoing_block);
        lost = writer.write(std::as_bytes(std::span(outgoing_block)));
    } else {
        const int bytes = blocks * stream.block_bytes;
        const DaoutRing::Reader device = daout_device();
        lost = writer.write(std::as_bytes(daout.storage().subspan(daout.index(device.position()), bytes)));
        device.advance(bytes);
    }
    if ((lost || ran_dry) && underrun_report)
        report_lost_samples(RXDA);
}

void write_rxda_silence() {
    if (rxda_open_state != OUTPUT_WAVE)
        return;
    std::ranges::fill(outgoing_block, silence_byte(rx_da_bytes));
    writer.write(std::as_bytes(std::span(outgoing_block)));
}

int rxda_device_frames() {
    return device.queued_frames();
}

void update_snd_fill(SoundRole role) {
    if (role != RXDA)
        return nvrerr(ERR_FILL_OF_OTHER_STREAM);
    if (rxda_open_state == OUTPUT_CLOSED)
        return;
    show_posted_notices();
    SoundStream& stream = snd[RXDA];
    const int used = queued_frames();
    stream.used_frames = used;
    stream.used_bytes = used * stream.framesize;
    stream.free_frames = stream.tot_frames - used;
    stream.free_bytes = (stream.tot_frames - used) * stream.framesize;
    stream.min_used_frames = std::min<int>(stream.min_used_frames, used);
}

} // namespace nivora
