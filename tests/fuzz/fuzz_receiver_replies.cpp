// What the receivers send back: the network units' UDP datagrams of samples, into the input ring as one unit
// or as one of a pair of units, and their answers to control items on the TCP connection; and the byte stream
// of the SDR-14 and SDR-IQ on USB, where answers and blocks of samples follow one another.
//
// The first byte of an input picks the USB stream (bit 6), the answers (bit 5), or else the datagram format,
// the lane and which of the two it is. A datagram
// of samples is given either as a length byte and that many bytes, or (length byte with its top bit set)
// as a sequence number and samples, framed the way the unit frames them.
#include "fuzz/fuzz_support.h"
#include "hardware/net_receivers/control_link.h"
#include "hardware/net_receivers/sample_stream.h"
#include "hardware/receivers/control_items.h"
#include "hardware/receivers/device_text.h"
#include "hardware/sdr14/sdr14_link.h"

#include <algorithm>
#include <cstdlib>

using namespace nivora;

namespace {

constexpr IpAddress LOOPBACK{{127, 0, 0, 1}};

void take_datagrams(DatagramFormat format, Lane lane, ByteView input) {
    static std::array<std::uint8_t, 1 << 16> ring;
    static RingPositions<1> arrivals{"arrivals", {"reader"}};
    arrivals.shape(int(ring.size()));
    SampleStream stream(format, RingFeed(ring, arrivals, lane));
    Bytes datagram;
    while (!input.empty()) {
        const int head = input[0];
        input = input.subspan(1);
        if ((head & 0x80) != 0) {
            datagram.assign(static_cast<std::size_t>(format.length()), 0);
            put_le<std::uint16_t>(datagram, 0, message_header(MESSAGE_DATA, format.length()));
            const std::size_t given = std::min(input.size(), std::size_t(2 + (head & 0x7F)));
            std::ranges::copy(input.first(given), datagram.begin() + 2);
            input = input.subspan(given);
        } else {
            const std::size_t given = std::min(input.size(), std::size_t(head) * 12);
            datagram.assign(input.begin(), input.begin() + static_cast<std::ptrdiff_t>(given));
            input = input.subspan(given);
        }
        // The ring's positions count bytes and its stores are masked: the sanitizers watch the copying.
        stream.take(datagram);
    }
}

/// A unit on the loopback interface, with the program's link to it.
struct Unit {
    Unit() {
        Socket listener = Socket::tcp();
        if (!listener.bind({LOOPBACK}) || !listener.listen(1) ||
            !link.try_to_connect({LOOPBACK, listener.local_port()}))
            std::abort();
        for (int i = 0; i < 100 && !socket.is_open(); ++i)
            if (Socket::Interest interest{&listener}; Socket::wait_for_any({&interest, 1}, 0.1))
                socket = listener.accept();
        if (!socket.is_open())
            std::abort();
    }
    ControlLink link;
    Socket socket;
};

/// As the set-up dialogues read the answers: a text, a version, or the Afedri's 64-bit numbers.
void take_reply(ByteView input) {
    static Unit unit;
    input = input.first(std::min(input.size(), sizeof(ControlLink::Reply)));
    if (input.empty() || !unit.socket.send(input, 1).done())
        return;
    const ControlLink::Reply reply = unit.link.read_replies();
    const Bytes answer(reply.begin() + MESSAGE_HEAD_BYTES, reply.end());
    device_text(answer.data(), answer.size());
    get_le<std::uint16_t>(answer, 0);
    get_le<std::int64_t>(reply, MESSAGE_HEAD_BYTES);
}

/// Cut into messages as the link cuts them, each answer read as the set-up dialogue reads it.
void take_usb_stream(ByteView input) {
    constexpr std::size_t HEADER_BYTES = 2;
    while (input.size() >= HEADER_BYTES) {
        const auto header = get_le<std::uint16_t>(input, 0);
        input = input.subspan(HEADER_BYTES);
        const std::size_t wanted = static_cast<std::size_t>(sdr14_body_bytes(header));
        if (wanted > input.size())
            return; // the link would wait for the rest
        const Sdr14Link::Reply reply = sdr14_reply(header, input.first(wanted));
        input = input.subspan(wanted);
        if (!reply.parameters.empty() &&
            reply.parameters.size() + MESSAGE_HEAD_BYTES != wanted + HEADER_BYTES)
            std::abort();
        device_text(reply.parameters.data(), reply.parameters.size());
    }
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    fuzz::Seeds::write_if_asked([](fuzz::Seeds& seeds) {
        for (std::uint8_t pick = 0; pick < 16; ++pick) {
            Bytes input{pick};
            for (std::uint8_t sequence = 0; sequence < 4; ++sequence)
                input.insert(input.end(), {0x80 | 8, sequence, 0, 1, 2, 3, 4, 5, 6, 7, 8, 9});
            seeds.add(input);
        }
        Bytes name = control_message(MESSAGE_SET, ITEM_TARGET_NAME);
        for (const char c : std::string_view("NetSDR\0"))
            name.push_back(static_cast<std::uint8_t>(c));
        put_le<std::uint16_t>(name, 0, message_header(MESSAGE_SET, static_cast<int>(name.size())));
        seeds.add(0x20, name);
        seeds.add(0x20, set_item(ITEM_VERSION, 0, 123, 1));

        Bytes usb{10, 0, 1, 0, 'S', 'D', 'R', '-', 'I', 'Q', 0};
        const Bytes version = set_item(ITEM_VERSION, 1, 123);
        usb.insert(usb.end(), version.begin(), version.end());
        Bytes block(2 + SDR14_BLOCK_BYTES, 7);
        put_le<std::uint16_t>(block, 0, SDR14_BLOCK_HEADER);
        usb.insert(usb.end(), block.begin(), block.end());
        const Bytes state = sdr14_state_message(RECEIVER_IDLE);
        usb.insert(usb.end(), state.begin(), state.end());
        seeds.add(0x40, usb);
    });
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size == 0)
        return 0;
    const int pick = data[0];
    const ByteView rest(data + 1, size - 1);
    if ((pick & 0x40) != 0)
        return take_usb_stream(rest), 0;
    if ((pick & 0x20) != 0)
        return take_reply(rest), 0;
    const DatagramFormat format{.bits24 = (pick & 1) != 0, .small = (pick & 2) != 0};
    const bool pair = (pick & 4) != 0;
    const Lane lane{.unit = (pick >> 3) & 1, .bytes = pair ? format.ring_bytes_per_pair() : 0};
    take_datagrams(format, lane, rest);
    return 0;
}
