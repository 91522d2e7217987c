#pragma once

#include "core/base/ring.h"

#include <cstdint>
#include <span>

// The baseband streams on their way to the network. The RX output thread fills them, and the sender
// empties them. The arrays live from init_bg to the end of the run, and exist only for streams that are sent.
namespace nivora {

struct BasebandTap {
    std::span<std::uint8_t> ring; ///< little-endian values; a power of two in size
    RingPos write;                ///< bytes
    RingPos read;                 ///< bytes; the sender moves it
    Shared<int> chunk_bytes;      ///< what the sender takes at a time
    int mask() const { return static_cast<int>(ring.size()) - 1; }
};

inline BasebandTap netsend_baseb16_ring; ///< the resampled output, 16-bit
inline BasebandTap netsend_baseb24_ring; ///< the raw baseband, 32-bit

} // namespace nivora
