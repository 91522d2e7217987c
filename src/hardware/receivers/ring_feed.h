#pragma once

#include "core/base/little_endian.h"
#include "core/base/ring_buffer.h"

#include <cstring>
#include <span>

namespace nivora {

/// Where one of two units that share the ring has its part of every frame.
struct Lane {
    int unit = 0;  ///< 0 or 1
    int bytes = 0; ///< of each unit in a frame; 0 when one unit has the ring to itself
};

/// The writing end of the input ring, whose size is a power of two: a callback's samples go into `ring` and
/// are published through `arrivals`, which has the ring's size. It neither allocates nor blocks, so a
/// library's callback may use it. The arrivals move once for each delivery, after the samples are in place.
class RingFeed {
public:
    RingFeed(std::span<std::uint8_t> ring, RingPositions<1>& arrivals, Lane lane = {})
        : ring_(ring), arrivals_(arrivals), lane_(lane) {}

    /// Stores samples that are in the ring's format already.
    void copy(ByteView samples);

    /// Stores `sample_at(0)` to `sample_at(count - 1)`. Not for a feed with a lane.
    template <class Make>
    void generate(std::size_t count, Make sample_at) {
        const std::size_t mask = ring_.size() - 1;
        std::size_t at = start();
        for (std::size_t i = 0; i < count; ++i) {
            const auto sample = sample_at(i);
            std::memcpy(&ring_[at], &sample, sizeof sample);
            at = (at + sizeof sample) & mask;
        }
        publish_to(at);
    }

private:
    std::size_t start() const { return std::size_t(arrivals_.index(arrivals_.written())); }
    /// Publishes everything from start() to `end`, an index in the ring.
    void publish_to(std::size_t end) { arrivals_.publish(int((end - start()) & (ring_.size() - 1))); }

    std::span<std::uint8_t> ring_;
    RingPositions<1>& arrivals_;
    Lane lane_;
};

inline ByteView bytes_at(const void* data, std::size_t count) {
    return {static_cast<const std::uint8_t*>(data), count};
}

} // namespace nivora
