#pragma once

#include "hardware/receivers/ring_feed.h"

// What receivers deliver, turned into the ring's 16-bit or 32-bit integers at full scale.
namespace nivora {

/// Value number `index` of a run of packed 24-bit values, in the upper bytes of a word.
inline std::int32_t packed24_at(ByteView bytes, std::size_t index) {
    const std::uint8_t* value = &bytes[3 * index];
    return static_cast<std::int32_t>(value[0] << 8 | value[1] << 16 | std::uint32_t{value[2]} << 24);
}

/// The RTL2832's unsigned I and Q bytes, less the chip's DC level, as 16-bit values.
void store_offset_bytes(RingFeed feed, ByteView bytes);

/// Signed I and Q bytes as 16-bit values.
void store_signed_bytes(RingFeed feed, ByteView bytes);

/// Packed 24-bit I and Q as 32-bit values.
void store_packed24(RingFeed feed, ByteView bytes);

/// Floats times `full_scale` as 32-bit values. They saturate, and NaN gives 0.
void store_floats(RingFeed feed, std::span<const float> values, double full_scale);

/// I/Q pairs that carry 12 bits in each 16-bit word, summed 2^factor at a time (factor 0 to 2).
void store_decimated_iq12(RingFeed feed, std::span<const std::int16_t> words, int factor);

/// Above this factor the sums of store_decimated_real16 need 32 bits.
inline constexpr int REAL16_MAX_SHORT_FACTOR = 2;

/// Real 16-bit samples averaged 2^factor at a time (factor 0 to 4).
void store_decimated_real16(RingFeed feed, std::span<const std::int16_t> samples, int factor);

} // namespace nivora
