/*
 * Builds, measures and checks the frame around a filter or I/Q correction, with its numbers stored
 * little-endian. A reader first takes the header, then gets the length of the whole block from it
 * through filter_block_bytes or iq_block_bytes, which refuse impossible sizes. The functions that
 * touch the body rely on a block of that length and do not test it again.
 */
#include "streams/correction_framing.h"

#include <algorithm>
#include <cmath>

namespace nivora {
namespace {

constexpr int MIN_FILTER_LOG2_SIZE = 3;
constexpr int MAX_FILTER_LOG2_SIZE = 16;
constexpr int MAX_IQ_SEGMENTS = 256;
constexpr int RECORDS_PER_IQ_SEGMENT = 4;

bool within(int value, int low, int high) {
    return value >= low && value <= high;
}

// Two headers of 40 bytes and four bytes for each float: 8 floats make 112 bytes.
std::size_t framed_bytes(int floats) {
    return 2 * sizeof(CorrectionHeader) + floats * sizeof(float);
}

} // namespace

std::optional<CorrectionHeader> correction_header(ByteView block) {
    if (block.size() < sizeof(CorrectionHeader))
        return std::nullopt;
    CorrectionHeader header;
    for (std::size_t word = 0; word < header.size(); ++word)
        header[word] = get_le<std::int32_t>(block, 4 * word);
    return header;
}

std::optional<std::size_t> filter_block_bytes(const CorrectionHeader& header) {
    const int log2_size = header[FILTER_LOG2_SIZE];
    const int size = header[FILTER_SIZE];
    const int channels = header[FILTER_RF_CHANNELS];
    const int points = header[FILTER_POINTS] == 0 ? size : header[FILTER_POINTS];
    // The range of log2_size is tested first, so that the shift after it is never made with a
    // negative or oversized count.
    if (!within(log2_size, MIN_FILTER_LOG2_SIZE, MAX_FILTER_LOG2_SIZE) || size != 1 << log2_size ||
        !within(points, 1 << MIN_FILTER_LOG2_SIZE, size) || !within(channels, 1, 2))
        return std::nullopt;
    // For a size of 1024, a points word of 0 and two channels this is 1024 * 5 = 5120 floats, or
    // 20560 bytes with both headers.
    return framed_bytes(points * (2 * channels + 1)); // a complex factor a channel, and the desired response
}

std::optional<std::size_t> iq_block_bytes(const CorrectionHeader& header) {
    const int segments = header[IQ_SEGMENTS];
    const int channels = header[IQ_RF_CHANNELS];
    if (!within(segments, 1, MAX_IQ_SEGMENTS) || !within(channels, 1, 2))
        return std::nullopt;
    // One segment and one channel give 1 * 4 * 2 = 8 floats.
    return framed_bytes(segments * RECORDS_PER_IQ_SEGMENT * 2 * channels);
}

Bytes frame_correction(const CorrectionHeader& header, ByteView body) {
    Bytes block;
    for (const auto word : header)
        append_le<std::int32_t>(block, word);
    block.insert(block.end(), body.begin(), body.end());
    for (const auto word : header)
        append_le<std::int32_t>(block, word);
    return block;
}

ByteView correction_body(ByteView block) {
    // The block must hold at least both headers, 80 bytes, since the unsigned subtraction would
    // wrap below that.
    return block.subspan(sizeof(CorrectionHeader), block.size() - 2 * sizeof(CorrectionHeader));
}

bool is_intact_correction(ByteView block) {
    const ByteView body = correction_body(block);
    for (std::size_t offset = 0; offset < body.size(); offset += sizeof(float))
        if (!std::isfinite(get_le<float>(body, offset)))
            return false;
    return std::ranges::equal(block.first(sizeof(CorrectionHeader)), block.last(sizeof(CorrectionHeader)));
}

Bytes with_word_replaced(ByteView block, int word, int old_value, int new_value) {
    std::optional<CorrectionHeader> header = correction_header(block);
    if (!header)
        return {};
    if ((*header)[word] == old_value)
        (*header)[word] = new_value;
    // Framing writes header and trailer from the same words, so they still agree, as
    // is_intact_correction demands. A word with another value leaves the header unchanged.
    return frame_correction(*header, correction_body(block));
}

} // namespace nivora
