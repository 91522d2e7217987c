#pragma once

#include "core/base/little_endian.h"
#include "streams/input_block.h"
#include "streams/sound/snd.h"

namespace nivora {

/// Follows the input through timf1 block by block, from the next one to arrive.
class BlockReader {
public:
    bool has_block() const { return position_ < timf1.written(); }

    ByteView take_block() {
        const ByteView block = timf1_block(position_, block_bytes_);
        position_ += block_bytes_;
        ++blocks_taken_;
        return block;
    }

    /// The input has come round the ring, or is about to, so the blocks ahead are not those that follow.
    bool overtaken() const {
        constexpr int MARGIN = 1; // the count and the position were not read in the same instant
        return static_cast<int>(input_block_count - blocks_taken_) >= timf1.size() / block_bytes_ - MARGIN;
    }

private:
    int block_bytes_ = snd[RXAD].block_bytes;
    Ring<std::uint8_t, 2>::Position position_ = timf1.written();
    unsigned blocks_taken_ = input_block_count;
};

} // namespace nivora
