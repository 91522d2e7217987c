#pragma once

#include "core/base/little_endian.h"
#include "streams/input_block.h"
#include "streams/input_format.h"
#include "streams/recording/playback_state.h"
#include "streams/sound/snd.h"

namespace nivora {

/// An empty timf1 for an input of that format, without the rest of the receive chain.
class InputRing {
public:
    InputRing(InputFormat format, int block_frames, int ring_bytes = 1 << 20) : memory_(ring_bytes) {
        format.put_in_use();
        SoundStream& input = snd[RXAD];
        input.framesize = format.frame_bytes();
        input.block_frames = block_frames;
        input.block_bytes = block_frames * format.frame_bytes();
        input.interrupt_rate = static_cast<float>(format.rate) / static_cast<float>(block_frames);
        timf1.attach(memory_, ring_bytes);
        timf1_set_roles(input_is_file());
        timf1_rewind();
        timf1_blockbytes = timf1_wake_bytes = input.block_bytes;
        reset_input_block_state();
        start_screen_pacing();
    }

    /// Everything handed on so far; the ring has not wrapped.
    Bytes contents() const { return {memory_.begin(), memory_.begin() + timf1.written()}; }

private:
    Bytes memory_;
};

} // namespace nivora
