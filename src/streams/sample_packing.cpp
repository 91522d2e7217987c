/*
 * Converts blocks of samples between their stored codings and the 16-bit or 32-bit samples used in
 * memory. Decoding enters at decode_samples, which picks the routine for the coding and zeroes the
 * part of the block that the routine left unfilled. The routines stop where either span runs out
 * and return the bytes written, on which that zero fill relies. pack18 writes the nine-byte groups
 * that unpack18 reads, and narrow_samples drops low bytes. Nothing is kept between calls.
 */
#include "streams/sample_packing.h"

#include "core/params/ui.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstring>

namespace nivora {
namespace {

constexpr std::size_t GROUP_SAMPLES = 4;
constexpr std::size_t GROUP_BYTES = 16;
constexpr std::size_t PACKED_GROUP_BYTES = 9;
constexpr int LOST_BITS = 14;

/// Converts sample by sample and gives the bytes written. The loop goes over plain bytes with no check of
/// its own for each sample, so that the compiler converts several at once: a block holds tens of thousands.
template <class Sample, std::size_t CODED_WIDTH, class Convert>
std::size_t convert_each(ByteView coded, std::span<std::uint8_t> block, Convert convert) {
    // The shorter span decides, and a sample cut off at the end is left out: 7 coded bytes of
    // width 3 give 2 samples.
    const std::size_t count = std::min(coded.size() / CODED_WIDTH, block.size() / sizeof(Sample));
    const std::uint8_t* in = coded.data();
    std::uint8_t* out = block.data();
    for (std::size_t i = 0; i < count; ++i) {
        const Sample sample = convert(in + i * CODED_WIDTH);
        std::memcpy(out + i * sizeof(Sample), &sample, sizeof sample);
    }
    return count * sizeof(Sample);
}

/// Puts code 127.5, the middle of the range, at zero.
std::int16_t from_unsigned_8(const std::uint8_t* sample) {
    // Code 0 becomes -32640, 127 becomes -128, 128 becomes 128 and 255 becomes 32640, so the
    // result fits 16 bits.
    return static_cast<std::int16_t>(256 * sample[0] - 32640);
}

// The bytes go to the top of the word, which puts the sign bit in place without sign extension: 01
// 02 03 gives 0x03020100.
std::uint32_t from_int_24(const std::uint8_t* sample) {
    return std::uint32_t{sample[0]} << 8 | std::uint32_t{sample[1]} << 16 | std::uint32_t{sample[2]} << 24;
}

/// Four samples at a time from three words, then one by one.
std::size_t from_int_24s(ByteView coded, std::span<std::uint8_t> block) {
    constexpr std::size_t GROUP_CODED_BYTES = 3 * GROUP_SAMPLES;
    const std::size_t count = std::min(coded.size() / 3, block.size() / 4);
    const std::uint8_t* in = coded.data();
    std::uint8_t* out = block.data();
    std::size_t done = 0;
    for (; done + GROUP_SAMPLES <= count;
         done += GROUP_SAMPLES, in += GROUP_CODED_BYTES, out += GROUP_BYTES) {
        std::array<std::uint32_t, 3> words{};
        std::memcpy(words.data(), in, GROUP_CODED_BYTES);
        // Samples straddle the little-endian words. With coded bytes b0 to b11, the second sample
        // takes b3 from the first word and b4 and b5 from the second. The lowest byte of each
        // result stays zero.
        const std::array<std::uint32_t, GROUP_SAMPLES> samples{
            words[0] << 8, (words[0] >> 16 & 0xff00U) | words[1] << 16,
            (words[1] >> 8 & 0xffff00U) | words[2] << 24, words[2] & 0xffffff00U};
        std::memcpy(out, samples.data(), GROUP_BYTES);
    }
    return 4 * done +
           convert_each<std::uint32_t, 3>(coded.subspan(3 * done), block.subspan(4 * done), from_int_24);
}

/// Full scale is 1. Beyond it the sample saturates, and NaN becomes 0.
std::int32_t from_float(const std::uint8_t* sample) {
    float value = 0;
    std::memcpy(&value, sample, sizeof value);
    // Exact in float: the factor is a power of two. Every float below 2^31 converts.
    const float scaled = value * 0x1p31F;
    // The limits come before the cast, because casting a float outside the range of int32 is
    // undefined. 1.0 scales to 2^31, is cast as 2147483520 and then replaced by INT32_MAX; 0.5
    // gives 1073741824.
    const float held = std::isnan(scaled) ? 0 : std::max(scaled, -0x1p31F);
    const auto converted = static_cast<std::int32_t>(std::min(held, 0x1.fffffep30F));
    return held >= 0x1p31F ? INT32_MAX : converted;
}

/// The lost bits are set to the middle of their range, so that packing adds no offset.
std::size_t unpack18(ByteView packed, std::span<std::uint8_t> block) {
    const std::size_t groups = std::min(packed.size() / PACKED_GROUP_BYTES, block.size() / GROUP_BYTES);
    for (std::size_t group = 0; group < groups; ++group) {
        const ByteView in = packed.subspan(group * PACKED_GROUP_BYTES, PACKED_GROUP_BYTES);
        for (std::size_t i = 0; i < GROUP_SAMPLES; ++i) {
            const std::uint32_t upper = get_le<std::uint16_t>(in, 2 * i);
            const std::uint32_t extra = in.back() >> 2 * i & 3U;
            // An upper half of 0x1234 with extra bits 2 gives 0x1234A000: 0x8000 from the extra
            // bits and 0x2000 as the middle.
            put_le<std::uint32_t>(block, group * GROUP_BYTES + 4 * i,
                                  upper << 16 | extra << LOST_BITS | 1U << (LOST_BITS - 1));
        }
    }
    return groups * GROUP_BYTES;
}

std::size_t decode_present(SampleCoding coding, ByteView coded, std::span<std::uint8_t> block) {
    using enum SampleCoding;
    switch (coding) {
    case UNSIGNED_8: return convert_each<std::int16_t, 1>(coded, block, from_unsigned_8);
    case PACKED_18: return unpack18(coded, block);
    case INT_24: return from_int_24s(coded, block);
    case FLOAT_32: return convert_each<std::int32_t, 4>(coded, block, from_float);
    case INT_16:
    case INT_32: break;
    }
    const std::size_t width = coding == INT_16 ? 2 : 4;
    const std::size_t count = std::min(coded.size() / width * width, block.size());
    std::ranges::copy(coded.first(count), block.begin());
    return count;
}

} // namespace

// BYTE_INPUT means 8 bits without DWORD_INPUT but 24 bits with it. QWORD_INPUT is tested before
// FLOAT_INPUT, and that before BYTE_INPUT, so the first one set wins.
SampleCoding file_coding(int input_mode) {
    using enum SampleCoding;
    if ((input_mode & DWORD_INPUT) == 0)
        return (input_mode & BYTE_INPUT) != 0 ? UNSIGNED_8 : INT_16;
    if ((input_mode & QWORD_INPUT) != 0)
        return INT_32;
    if ((input_mode & FLOAT_INPUT) != 0)
        return FLOAT_32;
    return (input_mode & BYTE_INPUT) != 0 ? INT_24 : PACKED_18;
}

// 4096 ring bytes correspond to 2048 bytes of UNSIGNED_8, 2304 of PACKED_18 and 3072 of INT_24.
// Dividing first is exact for multiples of 16.
int coded_bytes(SampleCoding coding, int ring_bytes) {
    switch (coding) {
    case SampleCoding::UNSIGNED_8: return ring_bytes / 2;
    case SampleCoding::PACKED_18: return ring_bytes / int{GROUP_BYTES} * int{PACKED_GROUP_BYTES};
    case SampleCoding::INT_24: return ring_bytes / 4 * 3;
    default: return ring_bytes;
    }
}

std::size_t decode_samples(SampleCoding coding, ByteView coded, std::span<std::uint8_t> block) {
    const std::size_t decoded = decode_present(coding, coded, block);
    std::ranges::fill(block.subspan(decoded), 0);
    return decoded;
}

// `packed` needs nine bytes for each whole group of four samples; samples after the last whole
// group are not written. The low 14 bits are cut off, not rounded.
void pack18(ByteView block, std::span<std::uint8_t> packed) {
    for (std::size_t group = 0; group < block.size() / GROUP_BYTES; ++group) {
        const auto out = packed.subspan(group * PACKED_GROUP_BYTES, PACKED_GROUP_BYTES);
        std::uint32_t extras = 0;
        for (std::size_t i = 0; i < GROUP_SAMPLES; ++i) {
            const auto sample = get_le<std::uint32_t>(block, group * GROUP_BYTES + 4 * i);
            put_le<std::uint16_t>(out, 2 * i, static_cast<std::uint16_t>(sample >> 16));
            extras |= (sample >> LOST_BITS & 3U) << 2 * i;
        }
        out.back() = static_cast<std::uint8_t>(extras);
    }
}

// The last bytes of a little-endian sample are its most significant: with kept_bytes 3, 01 02 03
// 04 becomes 02 03 04. kept_bytes must not exceed 4, and `narrowed` needs that many bytes for each
// sample.
void narrow_samples(ByteView block, int kept_bytes, std::span<std::uint8_t> narrowed) {
    auto out = narrowed.begin();
    for (std::size_t end = 4; end <= block.size(); end += 4)
        out = std::ranges::copy(block.first(end).last(kept_bytes), out).out;
}

} // namespace nivora
