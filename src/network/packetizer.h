#pragma once

#include "network/datagram.h"

#include <algorithm>

namespace nivora {

/// Cuts a stream into datagrams, and gives each its sequence number and offset.
class Packetizer {
public:
    /// Appends `bytes` to a stream whose units are `unit_bytes` of payload long. Calls `send(Datagram&)` for
    /// each datagram that becomes full, for the rest of the header and the journey.
    template <class Send>
    void append(ByteView bytes, int unit_bytes, OffsetScale scale, Send send) {
        while (!bytes.empty()) {
            position_ %= unit_bytes;
            if (filled_ == 0)
                datagram_.header.offset = position_ / scale.payload_step * scale.offset_step;
            const int count = std::min(static_cast<int>(bytes.size()), PAYLOAD_BYTES - filled_);
            std::ranges::copy(bytes.first(count), datagram_.payload.begin() + filled_);
            bytes = bytes.subspan(count);
            position_ += count;
            filled_ = (filled_ + count) % PAYLOAD_BYTES;
            if (filled_ == 0) {
                ++datagram_.header.sequence;
                send(datagram_);
            }
        }
    }

private:
    Datagram datagram_;
    int filled_ = 0;   ///< bytes of its payload
    int position_ = 0; ///< of the next byte in its unit
};

} // namespace nivora
