// The UDP datagrams of another station, put together again into the units of a stream as the receiving
// threads do it. The first byte of an input picks the stream and the size of its unit; then come datagrams,
// each as a header and the first bytes of its payload (the rest of the payload is zeros).
#include "fuzz/fuzz_support.h"
#include "network/datagram.h"
#include "network/reassembler.h"
#include "streams/sample_packing.h"

#include <algorithm>
#include <array>

using namespace nivora;

namespace {

constexpr std::size_t PAYLOAD_GIVEN = 16;
constexpr std::size_t DATAGRAM_GIVEN = DATAGRAM_HEADER_BYTES + PAYLOAD_GIVEN;

struct Wire {
    SampleCoding coding;
    OffsetScale scale;
};

constexpr std::array<Wire, 5> WIRES{{
    {SampleCoding::INT_16, COUNT_BYTES_OF_16_BITS},
    {SampleCoding::PACKED_18, COUNT_BYTES},
    {SampleCoding::INT_24, COUNT_24_BITS_AS_32},
    {SampleCoding::FLOAT_32, COUNT_BYTES_OF_32_BITS},
    {SampleCoding::FLOAT_32, COUNT_BYTES_OF_32_BITS}, // a row of transforms
}};

} // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    fuzz::Seeds::write_if_asked([](fuzz::Seeds& seeds) {
        for (std::uint8_t pick = 0; pick < WIRES.size(); ++pick) {
            Bytes input{static_cast<std::uint8_t>(pick | 0x10)}; // units of 512 bytes in the ring
            Datagram datagram{.header = {.frequency_mhz = 10.1, .direction = 1}};
            for (std::uint16_t sequence = 0; sequence < 6; ++sequence) {
                datagram.header.sequence = sequence;
                datagram.header.offset = sequence * PAYLOAD_BYTES / WIRES[pick].scale.payload_step *
                                         WIRES[pick].scale.offset_step % 2048;
                datagram.payload.fill(static_cast<std::uint8_t>(sequence));
                const auto bytes = encode_datagram(datagram);
                input.insert(input.end(), bytes.begin(), bytes.begin() + DATAGRAM_GIVEN);
            }
            seeds.add(input);
        }
    });
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size == 0)
        return 0;
    const Wire& wire = WIRES[data[0] % WIRES.size()];
    const int block_bytes = 1 << (8 + (data[0] >> 4) % 8); // of the input ring, 256 to 32768
    const bool transforms = data[0] % WIRES.size() == WIRES.size() - 1;
    const int unit_bytes = transforms ? block_bytes : coded_bytes(wire.coding, block_bytes);
    const int gap_limit = wire.coding == SampleCoding::PACKED_18 ? block_bytes * 36 / 32 : 2 * block_bytes;

    Bytes block(static_cast<std::size_t>(block_bytes));
    const auto hand_on = [&](ByteView unit) {
        if (unit.size() != static_cast<std::size_t>(unit_bytes))
            std::abort();
        if (!transforms)
            decode_samples(wire.coding, unit, block);
    };
    Reassembler stream(unit_bytes, wire.scale, gap_limit, hand_on);

    std::array<std::uint8_t, DATAGRAM_BYTES> bytes{};
    for (std::size_t at = 1; at < size; at += DATAGRAM_GIVEN) {
        const std::size_t given = std::min(DATAGRAM_GIVEN, size - at);
        std::fill(std::copy(data + at, data + at + given, bytes.begin()), bytes.end(), 0);
        const Datagram datagram = decode_datagram(bytes);
        datagram.header.has_usable_tuning();
        stream.take(datagram);
    }
    return 0;
}
