/*
 * Translates control messages and stream descriptions to and from little-endian 32-bit words. A
 * description is eight words, and encode and decode must agree on their order. Decoding also
 * adapts the description to the stream being received, and only then applies the checks on sample
 * width, unit size and FFT sizes.
 */
#include "network/control_protocol.h"

#include <bit>
#include <limits>

namespace nivora {
namespace {

constexpr int MAX_UNIT_BYTES = 1 << 24;
constexpr int PACKING_GROUP_BYTES = 16;

bool has_plausible_unit(const StreamDescription& description, StreamId stream) {
    const int least = stream == STREAM_RAW18 ? PACKING_GROUP_BYTES : description.format.frame_bytes();
    const int bytes = description.unit_bytes;
    // The unit must be a power of two: 4096 passes where the frame allows it, 6144 does not.
    return bytes >= least && bytes <= MAX_UNIT_BYTES && std::has_single_bit(static_cast<unsigned>(bytes));
}

bool has_sample_width_of(const InputFormat& format, StreamId stream) {
    if (stream == STREAM_FFT1 || stream == STREAM_TIMF2)
        return true;
    // The 16-bit streams must lack DWORD_INPUT and the remaining ones must have it.
    return format.has(DWORD_INPUT) == (stream != STREAM_RAW16 && stream != STREAM_BASEB16);
}

bool has_plausible_fft1(const StreamDescription& description) {
    // The range of fft1_n is tested first, which keeps the shift below valid. An fft1_n of 10
    // requires an fft1_size of 1024.
    return description.fft1_n >= 6 && description.fft1_n <= 16 &&
           description.fft1_size == 1 << description.fft1_n && description.fft1_window >= 0 &&
           description.fft1_window <= 9;
}

} // namespace

MilliHz to_millihertz(double hz) {
    const double millihertz = 1000 * hz;
    // Tested before the cast, because converting a value out of range is undefined. The limit is
    // 2147483.647 Hz, and a NaN fails both comparisons and gives NOT_LISTENING.
    return millihertz >= 0 && millihertz <= std::numeric_limits<MilliHz>::max()
               ? static_cast<MilliHz>(millihertz)
               : NOT_LISTENING;
}

Bytes wire_words(std::initializer_list<std::int32_t> words) {
    Bytes bytes;
    for (const std::int32_t word : words)
        append_le<std::int32_t>(bytes, word);
    return bytes;
}

Bytes StreamDescription::encode() const {
    return wire_words({format.rate, format.ad_channels, format.rf_channels,
                       format.mode | (format.rf_channels == 2 ? TWO_RF_CHANNELS : 0), unit_bytes, fft1_size,
                       fft1_n, fft1_window});
}

std::optional<StreamDescription> StreamDescription::decode(ByteView answer, StreamId stream) {
    // Reads word `number` at byte 4 * number, so `answer` must hold all BYTES bytes.
    const auto word = [answer](int number) { return get_le<std::int32_t>(answer, 4 * number); };
    StreamDescription description{
        .format = {.mode = word(3), .rf_channels = word(2), .ad_channels = word(1), .rate = word(0)},
        .unit_bytes = word(4),
        .fft1_size = word(5),
        .fft1_n = word(6),
        .fft1_window = word(7),
    };
    InputFormat& format = description.format;
    if (!format.is_consistent())
        return std::nullopt;
    format.mode &= RING_MODE_BITS;
    if (stream == STREAM_RAW16 && format.has(DWORD_INPUT)) { // the sender keeps the lower halves to itself
        format.mode &= ~DWORD_INPUT;
        // Half the sample width halves the unit: 8192 bytes become 4096. This must precede the
        // checks below, which expect a RAW16 format without DWORD_INPUT.
        description.unit_bytes /= 2;
    }
    if (!has_sample_width_of(format, stream) || !has_plausible_unit(description, stream) ||
        (stream == STREAM_FFT1 && !has_plausible_fft1(description)))
        return std::nullopt;
    return description;
}

} // namespace nivora
