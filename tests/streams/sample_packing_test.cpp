/*
 * Tests the packing of 32-bit samples into 18 bits and the decoding of file samples into the form
 * that the ring holds. Exact bytes pin down the layout, and a sine measures what the packing costs
 * in noise.
 */
#include "streams/sample_packing.h"

#include "core/params/ui.h"
#include "streams/timf1.h"

#include <gtest/gtest.h>

#include <cmath>

namespace nivora {
namespace {

template <class T>
Bytes bytes_of(const std::vector<T>& values) {
    Bytes bytes;
    for (const T value : values)
        append_le<T>(bytes, value);
    return bytes;
}

TEST(SamplePacking, EighteenBitsHaveTheirPlaces) {
    // Bytes 0 to 7 hold the upper 16 bits of the four samples. The ninth holds the next two bits
    // of each, the first sample lowest: 01, 11, 01 and 10 make 0x9d. Decoding adds half a step,
    // 0x2000, so 0x12344000 comes back as 0x12346000.
    Bytes block = bytes_of<std::uint32_t>({0x12345678, 0x0000c000, 0xffff4000, 0x80008000});
    Bytes packed(9);
    pack18(block, packed);
    EXPECT_EQ(packed, (Bytes{0x34, 0x12, 0, 0, 0xff, 0xff, 0, 0x80, 0x9d}));
    decode_samples(SampleCoding::PACKED_18, packed, block);
    EXPECT_EQ(block, bytes_of<std::uint32_t>({0x12346000, 0x0000e000, 0xffff6000, 0x8000a000}));
}

TEST(SamplePacking, AFullScaleSineKeeps110Decibels) {
    std::vector<std::int32_t> sine(65536);
    for (std::size_t i = 0; i < sine.size(); ++i)
        sine[i] = static_cast<std::int32_t>(2147483647 * std::sin(0.1234567 * double(i)));
    Bytes block = bytes_of(sine);
    Bytes packed(coded_bytes(SampleCoding::PACKED_18, int(block.size())));
    pack18(block, packed);
    decode_samples(SampleCoding::PACKED_18, packed, block);

    double signal = 0, noise = 0, worst = 0;
    for (std::size_t i = 0; i < sine.size(); ++i) {
        const double error = double(as_samples<std::int32_t>(block)[i]) - sine[i];
        signal += double(sine[i]) * sine[i];
        noise += error * error;
        worst = std::max(worst, std::abs(error));
    }
    const double snr_db = 10 * std::log10(signal / noise);
    RecordProperty("worst_error", std::to_string(worst));
    RecordProperty("snr_db", std::to_string(snr_db));
    // One step of 18 bits is 16384 here, so half a step is the largest error. The ideal ratio is
    // 6.02 * 18 + 1.76 = 110.1 dB.
    EXPECT_LE(worst, 8192);
    EXPECT_NEAR(snr_db, 110.1, 0.1);
}

TEST(SamplePacking, FileSamplesBecomeRingSamplesAndTheMissingOnesZero) {
    constexpr std::int32_t TOP = INT32_MAX, BOTTOM = INT32_MIN;
    const struct {
        int mode;
        Bytes coded, ring;
    } cases[] = {
        {BYTE_INPUT, {0, 127, 128, 255}, bytes_of<std::int16_t>({-32640, -128, 128, 32640, 0})},
        {0, {1, 2, 3}, {1, 2, 0, 0}},
        {DWORD_INPUT | BYTE_INPUT,
         {1, 2, 0x83, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16},
         {0, 1, 2, 0x83, 0, 4, 5, 6, 0, 7, 8, 9, 0, 10, 11, 12, 0, 13, 14, 15, 0, 0, 0, 0}},
        {DWORD_INPUT | QWORD_INPUT, {1, 2, 3, 4}, {1, 2, 3, 4}},
        {DWORD_INPUT | FLOAT_INPUT,
         bytes_of<float>({0.5F, 1, -1, -7, NAN, 0x1.fffffep-1F, INFINITY, -0x1p-31F}),
         bytes_of<std::int32_t>({1 << 30, TOP, BOTTOM, BOTTOM, 0, 0x7fffff80, TOP, -1})},
    };
    for (const auto& [mode, coded, ring] : cases) {
        // The block starts as 0xaa, so a byte that the decoder leaves alone shows up. Samples that
        // are missing or incomplete must become zero, like the sixteenth byte of the 24-bit case.
        Bytes block(ring.size(), 0xaa);
        decode_samples(file_coding(mode), coded, block);
        EXPECT_EQ(block, ring) << "mode " << mode;
    }
}

} // namespace
} // namespace nivora
