/*
 * Turns datagrams back into whole units: take() checks the offset, fills a short gap with zeros,
 * moves to the place that the datagram names and copies its payload, while append() hands each
 * completed unit to the sink.
 */
#include "network/reassembler.h"

#include <algorithm>

namespace nivora {

Reassembler::Reassembler(int unit_bytes, OffsetScale scale, int gap_limit, UnitSink sink)
    : unit_(unit_bytes), scale_(scale), gap_limit_(gap_limit), sink_(std::move(sink)) {}

bool Reassembler::take(const Datagram& datagram) {
    static constexpr std::array<std::uint8_t, PAYLOAD_BYTES> SILENCE{};
    const std::optional<std::size_t> position = position_of(datagram.header.offset);
    if (!position)
        return false;

    const std::uint16_t sequence = datagram.header.sequence;
    // Counting modulo 65536 survives the wrap: with 65535 expected and 1 received, 2 are lost. A
    // repeat of the last datagram counts as 65535.
    const int lost = static_cast<std::uint16_t>(sequence - expected_.value_or(sequence));
    const bool in_step = !expected_ || (lost == 0 && *position == position_);
    if (lost * PAYLOAD_BYTES < gap_limit_)
        for (int i = 0; i < lost; ++i)
            append(SILENCE);
    // After a filled gap this usually changes nothing; otherwise the datagram's own offset wins.
    jump_to(*position);
    append(datagram.payload);
    expected_ = static_cast<std::uint16_t>(sequence + 1);
    return in_step;
}

std::optional<std::size_t> Reassembler::position_of(std::int32_t offset) const {
    if (offset < 0 || offset % scale_.offset_step != 0)
        return std::nullopt;
    const auto position = static_cast<std::size_t>(offset / scale_.offset_step * scale_.payload_step);
    return position < unit_.size() ? std::optional(position) : std::nullopt;
}

void Reassembler::append(ByteView bytes) {
    while (!bytes.empty()) {
        const std::size_t count = std::min(bytes.size(), unit_.size() - position_);
        std::ranges::copy(bytes.first(count), &unit_[position_]);
        bytes = bytes.subspan(count);
        position_ = (position_ + count) % unit_.size();
        if (position_ == 0)
            sink_(unit_);
    }
}

// Forward, the skipped stretch is zeroed, lest bytes of the previous unit show through. Backward,
// nothing is cleared or handed on.
void Reassembler::jump_to(std::size_t position) {
    if (position > position_)
        std::fill(&unit_[position_], &unit_[position], 0);
    position_ = position;
}

} // namespace nivora
