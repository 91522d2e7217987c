#pragma once

#include "hardware/receivers/ring_feed.h"

#include <optional>

// The UDP datagrams of a network receiver: a header, a sequence number, then I/Q pairs.
namespace nivora {

inline constexpr int MAX_DATAGRAM_BYTES = 1444;

struct DatagramFormat {
    bool bits24;
    bool small;

    int pairs() const { return bits24 ? (small ? 64 : 240) : (small ? 128 : 256); }
    int length() const;
    int ring_bytes_per_pair() const { return bits24 ? 8 : 4; }
};

/// Tells from the sequence numbers what became of the datagrams in between.
class SequenceTracker {
public:
    /// A number further off than this is taken as a new start, not as loss or lateness.
    static constexpr int MAX_DISTANCE = 24;

    /// How many were lost just before this one; nothing if it is late and must be dropped.
    std::optional<int> lost_before(std::uint16_t number);

private:
    std::uint16_t expected_ = 0;
    bool wrapped_ = false; ///< the last number was 65535
};

/// One unit's datagrams on their way into the ring. Lost ones become silence, so that time is kept.
class SampleStream {
public:
    SampleStream(DatagramFormat format, RingFeed feed) : format_(format), feed_(feed) {}

    /// Drops whatever is not a datagram of the format.
    void take(ByteView datagram);

private:
    void store(ByteView samples);

    DatagramFormat format_;
    RingFeed feed_;
    SequenceTracker sequence_;
};

} // namespace nivora
