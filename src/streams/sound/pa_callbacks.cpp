/*
 * Moves one block of samples for each PortAudio callback between the device and the program's
 * rings. begin_callback decides first whether the stream may move data, must stay idle or has to
 * abort, and answer_to turns that into PortAudio's return value. Inputs store the block and then
 * signal an event to wake the reader; outputs fill the whole block, with silence when there is
 * nothing to play. Losses are posted as notices rather than drawn here.
 */
#include "streams/sound/pa_callbacks.h"

#include "core/base/saturate.h"
#include "core/params/run_state.h"
#include "core/threads/events.h"
#include "core/threads/slots.h"
#include "streams/recording/playback_state.h"
#include "streams/sound/notices.h"
#include "streams/sound/pa_streams.h"
#include "streams/sound/rx_output.h"
#include "streams/sound/tx_streams.h"
#include "streams/timf1.h"

#include <algorithm>
#include <cstring>
#include <mutex>
#include <utility>

namespace nivora {
namespace {

/// Held by the output callback while it reads daout. The callback only ever tries it.
std::mutex daout_in_use;

enum class Turn { MOVE_DATA, IDLE, ABORT };

Turn begin_callback(SoundRole role, unsigned long frames) {
    SoundStream& stream = snd[role];
    // The first callback takes the stream out of the pending state, which is what
    // await_first_callback in pa_streams.cpp waits for. No data moves until the state becomes
    // SND_OPEN_RUN.
    stream.open_flag.replace(SND_OPEN_PENDING, SND_OPEN_IDLE);
    const SoundOpenFlag state = stream.open_flag;
    if (state != SND_OPEN_RUN)
        return state == SND_OPEN_BAD_BLOCK ? Turn::ABORT : Turn::IDLE;
    if (std::cmp_equal(frames, stream.block_frames.load()))
        return Turn::MOVE_DATA;
    // The rings are worked in blocks of block_frames, so another size cannot be served. The state
    // is kept, and later callbacks abort too.
    stream.open_flag = SND_OPEN_BAD_BLOCK;
    return Turn::ABORT;
}

int answer_to(Turn turn) {
    return turn == Turn::ABORT ? paAbort : paContinue;
}

bool rx_output_is_parked() {
    // Either the command or the status is enough, so daout is left alone from the request on and
    // until the thread has also left that status.
    const int command = thread_command_flag[THREAD_RXDA];
    const int status = thread_status_flag[THREAD_RXDA];
    return command == THREAD_CMD_PAUSE || command == THREAD_CMD_OUTPUT_RESYNC ||
           status == THREAD_STATUS_PAUSED || status == THREAD_STATUS_OUTPUT_RESYNC;
}

bool play_daout(std::span<std::uint8_t> block, PaStreamCallbackFlags flags) {
    static RequestWatch statistics_reset(timing_reset_count);
    const std::unique_lock guard(daout_in_use, std::try_to_lock);
    // At full speed, and in the tail of a recording played so, the output drops daout's blocks itself.
    if (!guard || rx_output_is_parked() || !chain_pace.output_keeps_time)
        return false;
    if (statistics_reset.take())
        daout_min_fill = daout.size();
    if ((flags & paOutputUnderflow) != 0 && underrun_report)
        post_lost_samples(RXDA);
    // A fill of exactly one block is not played: with blocks of 1024 bytes, 1024 gives silence and
    // 1025 plays. The shortage is recorded as a minimum fill of 0.
    if (daout_fill() <= std::ssize(block)) {
        daout_min_fill = 0;
        return false;
    }
    take_daout_block(block);
    daout_min_fill = std::min<int>(daout_min_fill, daout_fill());
    return true;
}

template <class Sample>
void store_microphone_block(const void* input, std::span<Sample> ring) {
    // mic_in_block counts samples, not bytes. The position wraps after each sample, so a block may
    // cross the end of the ring, and mic_in_pa_wr moves once, after the whole block.
    int at = mic_in.mic_in_pa_wr;
    for (const Sample sample : std::span(static_cast<const Sample*>(input), mic_in.mic_in_block)) {
        ring[at] = sample;
        at = mic_in.after(at, 1);
    }
    mic_in.mic_in_pa_wr = at;
}

} // namespace

// Waits until a callback that is reading daout has finished. The lock is released at once, so
// later callbacks stay out only if the output has been parked or its state changed beforehand.
void await_rxda_callback() {
    const std::scoped_lock guard(daout_in_use);
}

int pa_rxad_callback(const void* input, void*, unsigned long frames, const PaStreamCallbackTimeInfo*,
                     PaStreamCallbackFlags flags, void*) {
    const Turn turn = begin_callback(RXAD, frames);
    if (turn == Turn::MOVE_DATA) {
        const int block_bytes = snd[RXAD].block_bytes;
        const bool ring_full = timf1_arrivals.room() < block_bytes;
        if ((flags & paInputOverflow) != 0 || ring_full)
            post_lost_samples(RXAD);
        // When the ring has no room the new block is dropped, and the unread ones stay. The event
        // is set all the same.
        if (!ring_full) {
            std::memcpy(timf1_block(timf1_arrivals.written(), block_bytes).data(), input, block_bytes);
            timf1_arrivals.publish(block_bytes);
        }
        nvr_set_event(EV_PA_RX_INPUT);
    }
    return answer_to(turn);
}

int pa_txad_callback(const void* input, void*, unsigned long frames, const PaStreamCallbackTimeInfo*,
                     PaStreamCallbackFlags flags, void*) {
    const Turn turn = begin_callback(TXAD, frames);
    if (turn == Turn::MOVE_DATA) {
        if ((flags & paInputOverflow) != 0)
            post_lost_samples(TXAD);
        // This choice must match sample_bytes_of, which set the width the stream was opened with.
        if (ui.tx_ad_bytes == 2)
            store_microphone_block(input, mic_in.mic_in_short);
        else
            store_microphone_block(input, mic_in.mic_in_int);
        nvr_set_event(EV_MIC_BLOCK);
    }
    return answer_to(turn);
}

int pa_rxda_callback(const void*, void* output, unsigned long frames, const PaStreamCallbackTimeInfo*,
                     PaStreamCallbackFlags flags, void* opened_as) {
    const auto& layout = *static_cast<const PaFrameLayout*>(opened_as);
    const std::span block(static_cast<std::uint8_t*>(output), frames * layout.frame_bytes);
    const Turn turn = begin_callback(RXDA, frames);
    if (turn != Turn::MOVE_DATA || !play_daout(block, flags))
        std::ranges::fill(block, layout.silence);
    return answer_to(turn);
}

int pa_txda_callback(const void*, void* output, unsigned long frames, const PaStreamCallbackTimeInfo* time,
                     PaStreamCallbackFlags flags, void* opened_as) {
    const auto& layout = *static_cast<const PaFrameLayout*>(opened_as);
    const std::span block(static_cast<std::byte*>(output), frames * layout.frame_bytes);
    const Turn turn = begin_callback(TXDA, frames);
    // Not every host API knows the times; then the latency that was asked for has to do.
    const double reported = time ? (time->outputBufferDacTime - time->currentTime) * ui.tx_da_speed : 0;
    // Counted in frames. At 48000 Hz a reported 10 ms is 480 frames, but 4 blocks of 256 were
    // asked for, so 1024 is kept. A reported time counts for at most half a second.
    txda_library_latency =
        std::max(clamp_to_int(reported, 0, ui.tx_da_speed / 2), ui.tx_da_latency * snd[TXDA].block_frames);
    if (turn == Turn::MOVE_DATA && (flags & paOutputUnderflow) != 0 && underrun_report)
        post_lost_samples(TXDA);
    // With blocks of 256 frames, 512 waiting still gives silence and 513 plays.
    if (turn == Turn::MOVE_DATA && tx_out.waiting() > 2 * snd[TXDA].block_frames)
        take_tx_frames(block);
    else
        std::ranges::fill(block, std::byte{layout.silence});
    return answer_to(turn);
}

} // namespace nivora
