#pragma once

#include "core/base/little_endian.h"

#include <array>
#include <optional>

// The frame of a filter or I/Q correction, the same in its file and inside a raw recording: a header of ten
// 32-bit words, a body of floats, and the header once more.
namespace nivora {

using CorrectionHeader = std::array<std::int32_t, 10>;
inline constexpr int CORRECTION_HEADER_BYTES = sizeof(CorrectionHeader);
inline constexpr std::int32_t IQCORR_MAGIC = 0x3b5f0001;

enum FilterHeaderWord {
    FILTER_LOG2_SIZE,
    FILTER_SIZE,
    FILTER_RX_MODE,
    FILTER_INPUT_MODE,
    FILTER_FFT_VERSION,
    FILTER_RATE,
    FILTER_RF_CHANNELS,
    FILTER_POINTS, ///< 0: a frequency response of FILTER_SIZE points; else the points of an impulse response
};

enum IqHeaderWord { IQ_SEGMENTS, IQ_INPUT_MODE, IQ_RATE, IQ_RF_CHANNELS, IQ_MAGIC };

/// The header at the start of `block`; none when the block is too short.
std::optional<CorrectionHeader> correction_header(ByteView block);

/// The length of the whole block that starts with `header`; none when its sizes are impossible.
std::optional<std::size_t> filter_block_bytes(const CorrectionHeader& header);
std::optional<std::size_t> iq_block_bytes(const CorrectionHeader& header);

Bytes frame_correction(const CorrectionHeader& header, ByteView body);

// These three take a block of the length that its header announces.

ByteView correction_body(ByteView block);

/// The trailer repeats the header, and the body holds only finite numbers.
bool is_intact_correction(ByteView block);

/// Changes one word of header and trailer, if it has `old_value`.
Bytes with_word_replaced(ByteView block, int word, int old_value, int new_value);

} // namespace nivora
