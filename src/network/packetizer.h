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

    /// `bytes` that were lost before they came here: the datagrams that would have held them keep their
    /// sequence numbers and are not sent. Where the stream goes on within a datagram, zeros stand for the
    /// rest.
    void skip(std::int64_t bytes, int unit_bytes, OffsetScale scale) {
        const std::int64_t through = filled_ + bytes;
        const int first_zero = through >= PAYLOAD_BYTES ? 0 : filled_;
        datagram_.header.sequence =
            static_cast<std::uint16_t>(datagram_.header.sequence + through / PAYLOAD_BYTES);
        filled_ = static_cast<int>(through % PAYLOAD_BYTES);
        position_ = static_cast<int>((position_ + bytes) % unit_bytes);
        std::fill(datagram_.payload.begin() + first_zero, datagram_.payload.begin() + filled_, 0);
        if (first_zero == 0) {
            const int start = ((position_ - filled_) % unit_bytes + unit_bytes) % unit_bytes;
            datagram_.header.offset = start / scale.payload_step * scale.offset_step;
        }
    }

private:
    Datagram datagram_;
    int filled_ = 0;   ///< bytes of its payload
    int position_ = 0; ///< of the next byte in its unit
};

} // namespace nivora
