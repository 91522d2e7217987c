/*
 * Converts a datagram between its struct and its bytes on the wire. Both directions go through
 * for_each_field, so the header layout is written down only once.
 */
#include "network/datagram.h"

#include <algorithm>

namespace nivora {
namespace {

/// Calls `visit(offset, field)` for each field of the header.
template <class Header, class Visit>
void for_each_field(Header& header, Visit visit) {
    // The fields leave no gaps and end with byte 23, just before the payload at
    // DATAGRAM_HEADER_BYTES.
    visit(0, header.frequency_mhz);
    visit(8, header.time_ms);
    visit(12, header.value);
    visit(16, header.offset);
    visit(20, header.sequence);
    visit(22, header.detail);
    visit(23, header.direction);
}

} // namespace

std::array<std::uint8_t, DATAGRAM_BYTES> encode_datagram(const Datagram& datagram) {
    std::array<std::uint8_t, DATAGRAM_BYTES> bytes;
    for_each_field(datagram.header, [&]<class T>(int offset, T field) { put_le<T>(bytes, offset, field); });
    // The payload is copied as it stands; only header fields get their byte order set.
    std::ranges::copy(datagram.payload, bytes.begin() + DATAGRAM_HEADER_BYTES);
    return bytes;
}

Datagram decode_datagram(ByteView bytes) {
    Datagram datagram;
    // The field comes by reference here, so that the visitor can fill it.
    for_each_field(datagram.header, [&]<class T>(int offset, T& field) { field = get_le<T>(bytes, offset); });
    std::ranges::copy(bytes.subspan(DATAGRAM_HEADER_BYTES, PAYLOAD_BYTES), datagram.payload.begin());
    return datagram;
}

} // namespace nivora
