/*
 * Works out the block and queue sizes in snd. The order matters: framesize has to be known before
 * set_block_frames, and the block sizes before set_queue_length, which multiplies them into the
 * totals.
 */
#include "streams/sound/snd.h"

#include <algorithm>

namespace nivora {

int fitted_block_frames(SoundRole role, int frames, int sample_rate) {
    constexpr int SHORTEST_BLOCK = 8;
    constexpr int LONGEST_BLOCK = 1 << 22;
    const auto block_rate = [&] { return static_cast<float>(sample_rate) / static_cast<float>(frames); };

    frames = std::max(frames, SHORTEST_BLOCK);
    // At 48000 frames/s and a minimum rate of 50, 1024 frames make 46.9 blocks per second and are
    // halved once, to 512.
    while (block_rate() < static_cast<float>(ui.min_dma_rate) && frames > SHORTEST_BLOCK)
        frames /= 2;
    // A microphone block that is as short as can be was asked for to key quickly, and stays so.
    const bool may_grow = role != TXAD || frames > SHORTEST_BLOCK;
    // Growing comes last, so the upper limit wins when the two cannot both be met.
    while (may_grow && block_rate() > static_cast<float>(ui.max_dma_rate) && frames < LONGEST_BLOCK)
        frames *= 2;
    return frames;
}

void set_block_frames(SoundRole role, int frames, int sample_rate) {
    SoundStream& stream = snd[role];
    stream.block_frames = frames;
    stream.block_bytes = frames * stream.framesize;
    stream.interrupt_rate = static_cast<float>(sample_rate) / static_cast<float>(frames);
}

void set_queue_length(SoundRole role, int blocks) {
    SoundStream& stream = snd[role];
    stream.no_of_blocks = blocks;
    stream.tot_frames = blocks * stream.block_frames;
    stream.tot_bytes = blocks * stream.block_bytes;
}

} // namespace nivora
