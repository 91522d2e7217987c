/*
 * Checks datagrams, follows their sequence numbers and feeds the samples to the ring. For each
 * datagram lost, take stores an equal length of silence first; late ones are dropped.
 */
#include "hardware/net_receivers/sample_stream.h"

#include "hardware/receivers/control_items.h"
#include "hardware/receivers/sample_formats.h"

#include <array>

namespace nivora {

int DatagramFormat::length() const {
    return MESSAGE_HEAD_BYTES + pairs() * (bits24 ? 6 : 4);
}

std::optional<int> SequenceTracker::lost_before(std::uint16_t number) {
    // Some units keep 0 for the first datagram of a run and go from 65535 to 1.
    if (wrapped_ && number == 1)
        expected_ = 1;
    // The 16-bit cast carries the distance across the wrap: 1 after an expected 65534 gives 3, not
    // -65533.
    const int ahead = static_cast<std::int16_t>(number - expected_);
    if (ahead < 0 && ahead >= -MAX_DISTANCE)
        return std::nullopt;
    expected_ = static_cast<std::uint16_t>(number + 1);
    wrapped_ = expected_ == 0;
    // A jump beyond MAX_DISTANCE counts as no loss, so a restarted unit brings no burst of
    // silence.
    return ahead >= 0 && ahead <= MAX_DISTANCE ? ahead : 0;
}

void SampleStream::take(ByteView datagram) {
    if (std::ssize(datagram) != format_.length() ||
        get_le<std::uint16_t>(datagram, 0) != message_header(MESSAGE_DATA, format_.length()))
        return;
    const std::optional<int> lost = sequence_.lost_before(get_le<std::uint16_t>(datagram, 2));
    if (!lost)
        return;

    static constexpr std::array<std::uint8_t, MAX_DATAGRAM_BYTES> silence{};
    const ByteView samples = datagram.subspan(MESSAGE_HEAD_BYTES);
    for (int i = 0; i < *lost; ++i)
        store(ByteView(silence).first(samples.size()));
    store(samples);
}

void SampleStream::store(ByteView samples) {
    if (!format_.bits24)
        return feed_.copy(samples);
    // Room for 481 words, where the largest 24-bit datagram holds 240 pairs, or 480.
    std::array<std::int32_t, MAX_DATAGRAM_BYTES / 3> words;
    const std::size_t count = samples.size() / 3;
    for (std::size_t i = 0; i < count; ++i)
        words[i] = packed24_at(samples, i);
    feed_.copy(bytes_at(words.data(), count * sizeof words[0]));
}

} // namespace nivora
