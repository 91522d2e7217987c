/*
 * Reads and builds the header in front of a raw file's samples. The fields carry no tags, so their
 * order is the format: the first word tells whether an origin part follows, then come channels and
 * rate, a flag byte and the corrections it announces. The helpers for reading return false on a
 * short read or an impossible value, which makes the whole header CORRUPTED. raw_header_bytes
 * writes the same order, so a change to the layout has to be made on both sides.
 */
#include "streams/recording/raw_format.h"

#include "streams/correction_framing.h"
#include "streams/recording/file_fields.h"

#include <algorithm>
#include <cmath>

namespace nivora {
namespace {

// Bits of the flag byte. With both set it is 3, and the filter block comes first.
constexpr std::uint8_t HAS_FILTER_BLOCK = 1;
constexpr std::uint8_t HAS_IQ_BLOCK = 2;

// Keeps at most MAX_CARRIED_CHUNK_BYTES but moves past the whole chunk: of 100 bytes 60 are kept
// and 40 skipped, so the next field is read from its right place. A negative length is refused
// before it can become a count.
bool read_carried_chunk(File& file, Bytes& chunk) {
    std::int32_t length = 0;
    if (!read_field(file, length) || length < 0)
        return false;
    const int kept = std::min(length, MAX_CARRIED_CHUNK_BYTES);
    return read_bytes(file, chunk, kept) && skip_bytes(file, length - kept);
}

/// What follows the format word, up to and including the input mode.
bool read_origin(File& file, RecordingHeader& header) {
    if (header.provenance.carries_chunk() && !read_carried_chunk(file, header.provenance.chunk))
        return false;
    double& center_freq_mhz = header.center_freq_mhz.emplace();
    // The && chain reads the fields in file order and stops at the first bad one. NaN and infinity
    // are refused here, as is a direction other than +1 or -1.
    return read_field(file, header.start_time) && std::isfinite(header.start_time) &&
           read_field(file, center_freq_mhz) && std::isfinite(center_freq_mhz) &&
           read_field(file, header.direction) && (header.direction == 1 || header.direction == -1) &&
           read_field(file, header.format.mode);
}

bool read_channels_and_rate(File& file, InputFormat& format) {
    return read_field(file, format.rf_channels) && read_field(file, format.ad_channels) &&
           read_field(file, format.rate) && format.is_consistent();
}

// The length of a block is known only from its own header. So the header is read first, the file
// goes back to `start`, and the block is read again as one piece with the header in it.
bool read_correction(File& file, std::optional<std::size_t> block_bytes(const CorrectionHeader&),
                     Bytes& block) {
    const std::int64_t start = file.position();
    if (!read_bytes(file, block, CORRECTION_HEADER_BYTES))
        return false;
    const std::optional<std::size_t> length = block_bytes(*correction_header(block));
    return length && file.seek(start) && read_bytes(file, block, static_cast<std::int64_t>(*length)) &&
           is_intact_correction(block);
}

bool read_corrections(File& file, RecordingHeader& header) {
    std::uint8_t rawfile_cal_flags = 0;
    if (!read_field(file, rawfile_cal_flags))
        return false;
    // A bit that is not set means that no bytes are there, so nothing is read and the block stays
    // empty.
    if ((rawfile_cal_flags & HAS_FILTER_BLOCK) != 0 &&
        !read_correction(file, filter_block_bytes, header.filtercorr_block))
        return false;
    return (rawfile_cal_flags & HAS_IQ_BLOCK) == 0 ||
           read_correction(file, iq_block_bytes, header.iqcorr_block);
}

void append(Bytes& bytes, const Bytes& more) {
    bytes.insert(bytes.end(), more.begin(), more.end());
}

} // namespace

std::variant<RecordingHeader, RawError> read_raw_header(File& file) {
    RecordingHeader header;
    std::int32_t first_word = 0;
    if (!read_field(file, first_word))
        return RawError::CORRUPTED;
    // The known words go down to -4, so -5 and below belong to a layout that this reader does not
    // know.
    if (first_word < RAW_WITH_AUXI_CHUNK)
        return RawError::NEWER_FORMAT;

    // Such a file has no origin part: the centre frequency stays unknown, the start time stays 0,
    // and the direction is set here because its default of 0 is not a valid one.
    if (first_word >= 0) { // the oldest files begin with the input mode
        header.provenance.raw_format_word = RAW_FROM_FILE;
        header.direction = 1;
        header.format.mode = first_word;
    } else {
        // Only -4 to -1 get here, and each of them is a RawFormatWord.
        header.provenance.raw_format_word = static_cast<RawFormatWord>(first_word);
        if (!read_origin(file, header))
            return RawError::CORRUPTED;
    }
    if (!read_channels_and_rate(file, header.format) || !read_corrections(file, header))
        return RawError::CORRUPTED;
    return header;
}

Bytes raw_header_bytes(const RecordingHeader& header) {
    Bytes bytes;
    append_le<std::int32_t>(bytes, header.provenance.raw_format_word);
    if (header.provenance.carries_chunk()) {
        append_le<std::int32_t>(bytes, static_cast<std::int32_t>(header.provenance.chunk.size()));
        append(bytes, header.provenance.chunk);
    }
    append_le<double>(bytes, header.start_time);
    // The layout has no way to leave the frequency out, so an unknown one is stored as 0.
    append_le<double>(bytes, header.center_freq_mhz.value_or(0));
    const InputFormat& format = header.format;
    // Mode bits outside RING_MODE_BITS are not stored.
    for (const int word : {header.direction, format.mode & RING_MODE_BITS, format.rf_channels,
                           format.ad_channels, format.rate})
        append_le<std::int32_t>(bytes, word);
    // The flags come from the blocks themselves, so they agree with what is appended below.
    bytes.push_back(static_cast<std::uint8_t>((header.filtercorr_block.empty() ? 0 : HAS_FILTER_BLOCK) |
                                              (header.iqcorr_block.empty() ? 0 : HAS_IQ_BLOCK)));
    append(bytes, header.filtercorr_block);
    append(bytes, header.iqcorr_block);
    return bytes;
}

} // namespace nivora
