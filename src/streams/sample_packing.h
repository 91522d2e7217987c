#pragma once

#include "core/base/little_endian.h"

// Samples as files and datagrams hold them, and as timf1 does.
namespace nivora {

enum class SampleCoding {
    UNSIGNED_8, ///< becomes a 16-bit sample
    INT_16,
    PACKED_18, ///< this one and the rest become 32-bit samples
    INT_24,
    INT_32,
    FLOAT_32,
};

/// What a file with these bits of ui.rx_input_mode holds.
SampleCoding file_coding(int input_mode);

/// The coded size of `ring_bytes` of timf1, which is a multiple of 16.
int coded_bytes(SampleCoding coding, int ring_bytes);

/// Fills `block` from `coded`. When that is too short, the samples that it lacks become 0.
/// Gives the bytes of `block` that came from `coded`.
std::size_t decode_samples(SampleCoding coding, ByteView coded, std::span<std::uint8_t> block);

/// Four 32-bit samples become nine bytes: their upper halves, then the next two bits of each.
void pack18(ByteView block, std::span<std::uint8_t> packed);

/// Keeps the `kept_bytes` most significant bytes of every 32-bit sample.
void narrow_samples(ByteView block, int kept_bytes, std::span<std::uint8_t> narrowed);

} // namespace nivora
