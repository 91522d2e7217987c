#include "hardware/receivers/ring_feed.h"

#include <algorithm>

namespace nivora {

void RingFeed::copy(ByteView samples) {
    const std::size_t mask = ring_.size() - 1;
    std::size_t at = start();
    if (lane_.bytes == 0) {
        while (!samples.empty()) {
            const std::size_t piece = std::min(samples.size(), ring_.size() - at);
            std::memcpy(&ring_[at], samples.data(), piece);
            samples = samples.subspan(piece);
            at = (at + piece) & mask;
        }
    } else {
        const std::size_t width = lane_.bytes;
        for (; samples.size() >= width; samples = samples.subspan(width)) {
            std::memcpy(&ring_[at + lane_.unit * width], samples.data(), width);
            at = (at + 2 * width) & mask;
        }
    }
    publish_to(at);
}

} // namespace nivora
