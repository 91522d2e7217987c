/*
 * Takes a byte pattern through a Packetizer and a Reassembler in memory and compares what comes
 * out with what went in. datagrams_of cuts a stream into full datagrams, the tests remove,
 * renumber or add some, and receive puts the rest together and counts the errors. A payload of
 * 1392 bytes does not divide a unit of 4096, so payloads straddle units, and the expected
 * positions follow from these two sizes.
 */
#include "network/packetizer.h"
#include "network/reassembler.h"

#include <gtest/gtest.h>

#include <cmath>

namespace nivora {
namespace {

constexpr int UNIT = 4096;
constexpr int GAP_LIMIT = 3000;

/// No byte is 0, and the pattern does not repeat with a unit or a payload.
Bytes pattern(int size) {
    Bytes bytes(size);
    for (int i = 0; i < size; ++i)
        bytes[i] = static_cast<std::uint8_t>(1 + i % 251);
    return bytes;
}

std::vector<Datagram> datagrams_of(const Bytes& stream, int unit = UNIT, OffsetScale scale = COUNT_BYTES) {
    std::vector<Datagram> datagrams;
    Packetizer packetizer;
    // The stream must be a whole number of units, as subspan() may not reach past its end. Bytes
    // that do not fill a last payload stay in the packetizer and are not returned.
    for (std::size_t start = 0; start < stream.size(); start += unit)
        packetizer.append(ByteView(stream).subspan(start, unit), unit, scale, [&](const Datagram& full) {
            // Encoding and decoding takes the datagram through its wire format as well.
            datagrams.push_back(decode_datagram(encode_datagram(full)));
        });
    return datagrams;
}

struct Reception {
    Bytes stream;
    int errors = 0;
};

Reception receive(const std::vector<Datagram>& datagrams, int unit = UNIT,
                  OffsetScale scale = COUNT_BYTES_OF_16_BITS) {
    Reception result;
    Reassembler reassembler(unit, scale, GAP_LIMIT, [&](ByteView bytes) {
        result.stream.insert(result.stream.end(), bytes.begin(), bytes.end());
    });
    // An error does not mean that a payload is thrown away: one lost datagram costs one error,
    // although all the payloads that did come are used.
    for (const Datagram& datagram : datagrams)
        result.errors += reassembler.take(datagram) ? 0 : 1;
    return result;
}

TEST(NetStream, OffsetsNameThePayloadsPlaceInItsUnit) {
    const auto offsets = [](const std::vector<Datagram>& datagrams) {
        return std::array{datagrams[0].header.offset, datagrams[1].header.offset, datagrams[2].header.offset,
                          datagrams[3].header.offset};
    };
    // The fourth payload begins at 3 * 1392 = 4176, which is 80 into the second unit. With 24 bits
    // counted as 32, offsets grow by 4/3: 1392 becomes 1856, and 4176 - 3072 = 1104 becomes 1472.
    EXPECT_EQ(offsets(datagrams_of(pattern(2 * UNIT))), (std::array{0, 1392, 2784, 80}));
    EXPECT_EQ(offsets(datagrams_of(pattern(2 * 3072), 3072, COUNT_24_BITS_AS_32)),
              (std::array{0, 1856, 3712, 1472}));
}

TEST(NetStream, UnitsOfAnySizeArriveWhole) {
    for (const auto& [unit, scale] :
         {std::pair{64, COUNT_BYTES}, {2304, COUNT_BYTES}, {3072, COUNT_24_BITS_AS_32}}) {
        // Whole in both measures, 174 units and unit / 8 datagrams (8 for units of 64), so that
        // nothing is left over at the end.
        const Bytes stream = pattern(unit * PAYLOAD_BYTES / 8);
        const Reception reception = receive(datagrams_of(stream, unit, scale), unit, scale);
        EXPECT_EQ(reception.stream, stream);
        EXPECT_EQ(reception.errors, 0);
    }
}

TEST(NetStream, ALostDatagramBecomesZerosAlsoWhereTheSequenceWraps) {
    // If the sequence counts from 0, 65532 gives the lost datagram 4 the number 0, 65531 the one
    // after it, and 65530 the next.
    for (const int shift : {0, 65530, 65531, 65532}) {
        // 87 units are exactly 256 payloads, so the last unit is completed too.
        Bytes expected = pattern(87 * UNIT);
        std::vector<Datagram> datagrams = datagrams_of(expected);
        for (Datagram& datagram : datagrams)
            datagram.header.sequence = static_cast<std::uint16_t>(datagram.header.sequence + shift);
        datagrams.erase(datagrams.begin() + 4);
        std::fill_n(expected.begin() + 4 * PAYLOAD_BYTES, PAYLOAD_BYTES, 0);

        const Reception reception = receive(datagrams);
        EXPECT_EQ(reception.stream, expected);
        EXPECT_EQ(reception.errors, 1);
    }
}

TEST(NetStream, AfterALongGapTheStreamIsTakenUpWithoutOldSamples) {
    const Bytes stream = pattern(6 * UNIT);
    std::vector<Datagram> datagrams = datagrams_of(stream);
    datagrams.erase(datagrams.begin() + 3, datagrams.begin() + 7); // from 80 into unit 1 to 1552 into unit 2

    // Four lost payloads are 5568 bytes, more than GAP_LIMIT, so they are not all filled in. The
    // broken unit gets zeros from 80 to 1552, and the stream goes on from that place one unit
    // later. The last datagram ends inside the sixth unit, which is not handed on as it is not
    // whole.
    Bytes expected(stream.begin(), stream.begin() + UNIT + 80);
    expected.resize(UNIT + 1552);
    expected.insert(expected.end(), stream.begin() + 2 * UNIT + 1552, stream.begin() + 5 * UNIT);
    EXPECT_EQ(receive(datagrams).stream, expected);
}

TEST(NetStream, BytesLostBeforeTheSenderLeaveTheirDatagramsOutOfTheSequence) {
    // From 100 bytes into the fourth datagram to 200 into the eighth, the bytes never came to be sent.
    const Bytes stream = pattern(6 * UNIT);
    const std::size_t from = 3 * PAYLOAD_BYTES + 100, to = 7 * PAYLOAD_BYTES + 200;
    std::vector<Datagram> sent;
    Packetizer packetizer;
    const auto keep = [&](const Datagram& full) { sent.push_back(full); };
    packetizer.append(ByteView(stream).first(from), UNIT, COUNT_BYTES, keep);
    packetizer.skip(std::int64_t(to - from), UNIT, COUNT_BYTES);
    packetizer.append(ByteView(stream).subspan(to), UNIT, COUNT_BYTES, keep);

    std::vector<Datagram> expected = datagrams_of(stream);
    expected.erase(expected.begin() + 3, expected.begin() + 7);
    // The former eighth datagram, now at index 3: its first 200 bytes never came and go out as
    // zeros. The 100 bytes that waited in the fourth payload are given up.
    std::fill_n(expected[3].payload.begin(), 200, 0);
    ASSERT_EQ(sent.size(), expected.size());
    for (std::size_t i = 0; i < sent.size(); ++i) {
        EXPECT_EQ(sent[i].header.sequence, expected[i].header.sequence) << i;
        EXPECT_EQ(sent[i].header.offset, expected[i].header.offset) << i;
        EXPECT_TRUE(sent[i].payload == expected[i].payload) << i;
    }
}

TEST(NetStream, ImpossibleOffsetsAreDropped) {
    const Bytes stream = pattern(87 * UNIT);
    std::vector<Datagram> datagrams = datagrams_of(stream);
    // Below zero, odd for samples of 16 bits, just past the last place in a unit, and even but so
    // large that adding a payload would overflow an int.
    for (const int offset : {-2, 1, UNIT, INT32_MAX - 1}) {
        // Once ahead of the good datagrams and once among them. Four offsets make 8 errors, so the
        // good ones must not be counted as out of sequence because of them.
        datagrams.insert(datagrams.begin(), Datagram{{.offset = offset}});
        datagrams.insert(datagrams.begin() + 9, Datagram{{.offset = offset}});
    }
    const Reception reception = receive(datagrams);
    EXPECT_EQ(reception.stream, stream);
    EXPECT_EQ(reception.errors, 8);
}

// The limit itself is still usable. NaN has a case of its own because it compares false with any
// limit, whichever way the test is written.
TEST(NetDatagram, OnlyATuningThatAReceiverCanHaveIsFollowed) {
    const struct {
        double mhz;
        int direction;
        bool usable;
    } cases[] = {
        {50, 1, true},     {-50, -1, true},    {HIGHEST_CENTER_FREQ_MHZ, 1, true},
        {1e300, 1, false}, {-1e300, 1, false}, {std::nan(""), 1, false},
        {50, 0, false},
    };
    for (const auto& [mhz, direction, usable] : cases)
        EXPECT_EQ((DatagramHeader{.frequency_mhz = mhz, .direction = static_cast<std::int8_t>(direction)})
                      .has_usable_tuning(),
                  usable)
            << mhz << " " << direction;
}

} // namespace
} // namespace nivora
