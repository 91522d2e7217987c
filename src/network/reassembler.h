#pragma once

#include "network/datagram.h"

#include <functional>
#include <optional>

namespace nivora {

/// Puts the units of a stream together again from datagrams that may be lost, repeated or forged.
class Reassembler {
public:
    using UnitSink = std::function<void(ByteView unit)>;

    /// A gap shorter than `gap_limit` bytes of payload is filled with zeros, so that time runs on evenly.
    /// After a longer one the stream is taken up wherever the next datagram says.
    Reassembler(int unit_bytes, OffsetScale scale, int gap_limit, UnitSink sink);

    /// False when the datagram was not the one expected. One with an impossible offset is dropped.
    bool take(const Datagram& datagram);

private:
    std::optional<std::size_t> position_of(std::int32_t offset) const;
    void append(ByteView bytes);
    void jump_to(std::size_t position);

    Bytes unit_;
    OffsetScale scale_;
    int gap_limit_;
    UnitSink sink_;
    std::size_t position_ = 0;
    std::optional<std::uint16_t> expected_;
};

} // namespace nivora
