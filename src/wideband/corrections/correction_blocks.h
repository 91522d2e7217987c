#pragma once

#include "core/base/little_endian.h"
#include "dsp/complex.h"

#include <array>
#include <cstdint>
#include <optional>
#include <span>
#include <vector>

// The stored form of the corrections, the same in their files and inside raw recordings: a header of ten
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

/// A block for the input that `ui` describes. `values` has a point for each value of `desired`: the
/// frequency response, or with `reduced` the impulse response of a first FFT of fft1_size bins.
Bytes encode_filter_block(std::span<const Complex> values, std::span<const float> desired, bool reduced);
/// The installed filter correction as a full set, in the bin order of passband direction +1.
Bytes encode_installed_filter_block();
Bytes encode_iq_block(int segments, std::span<const Complex> segment_data);

/// Fills `values` from the start of `bytes`, which must hold them. False when one is not a finite number.
bool decode_floats(ByteView bytes, std::span<float> values);

} // namespace nivora
