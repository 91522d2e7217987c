/*
 * Writes PCM samples behind a WAV header that is made twice, with the largest length at the start
 * and the true one at the close. Only the length fields differ between the two, so the second
 * header covers the first exactly and leaves the samples alone. file_bytes_ links the steps: it
 * starts at the header's size, grows with each stored block and gives the final length.
 */
#include "streams/recording/wav_writer.h"

#include "streams/recording/new_recording.h"

#include <limits>
#include <string_view>

namespace nivora {
namespace {

// The limit covers the header as well as the samples.
constexpr std::int64_t MAX_WAV_BYTES = std::numeric_limits<std::int32_t>::max();

void append_text(Bytes& bytes, std::string_view text) {
    for (const char letter : text)
        bytes.push_back(static_cast<std::uint8_t>(letter));
}

void append_u16(Bytes& bytes, int value) {
    append_le<std::uint16_t>(bytes, static_cast<std::uint16_t>(value));
}

void append_u32(Bytes& bytes, std::int64_t value) {
    append_le<std::uint32_t>(bytes, static_cast<std::uint32_t>(value));
}

} // namespace

WavWriter::WavWriter(const std::string& path, AudioFormat format, Provenance provenance, Existing existing)
    : format_(format), provenance_(std::move(provenance)) {
    const Bytes heading = wav_header(MAX_WAV_BYTES);
    file_ = begin_recording(path, heading, existing, error_);
    // After a failed opening the count stays 0 and error_ has the reason.
    if (is_open())
        file_bytes_ = std::ssize(heading);
}

bool WavWriter::write(ByteView samples) {
    // Flushed at once, so that file_bytes_ never counts what a full disk has refused.
    if (file_bytes_ + std::ssize(samples) > MAX_WAV_BYTES || !file_.write(samples) || !file_.flush())
        return false;
    file_bytes_ += std::ssize(samples);
    return true;
}

// A file that did not open counts as success, so the destructor can call this in any case.
bool WavWriter::close() {
    if (!is_open())
        return true;
    const bool completed = file_.seek(0) && file_.write(wav_header(file_bytes_));
    // The close comes first so that it also happens when the header could not be rewritten.
    return file_.close() && completed;
}

Bytes WavWriter::wav_header(std::int64_t file_length) const {
    constexpr int FORMAT_CHUNK_BYTES = 16;
    constexpr int FORMAT_PCM = 1;
    const int frame_bytes = format_.channels * format_.sample_bytes;

    Bytes header;
    // Each length counts what lies behind its own 4 bytes. Without a carried chunk, a file of 1044
    // bytes gets 1036 at offset 4 and 1000 at offset 40.
    const auto append_length_of_rest = [&] { append_u32(header, file_length - std::ssize(header) - 4); };
    append_text(header, "RIFF");
    append_length_of_rest();
    append_text(header, "WAVEfmt ");
    append_u32(header, FORMAT_CHUNK_BYTES);
    append_u16(header, FORMAT_PCM);
    append_u16(header, format_.channels);
    append_u32(header, format_.rate);
    append_u32(header, std::int64_t{format_.rate} * frame_bytes);
    append_u16(header, frame_bytes);
    append_u16(header, 8 * format_.sample_bytes);
    // Has to stand before "data", where read_wav_header stops looking for chunks. An odd size gets
    // no pad byte, which skip_pad_byte allows for.
    if (provenance_.carries_chunk()) {
        append_text(header, provenance_.raw_format_word == RAW_WITH_RCVR_CHUNK ? "rcvr" : "auxi");
        append_u32(header, std::ssize(provenance_.chunk));
        header.insert(header.end(), provenance_.chunk.begin(), provenance_.chunk.end());
    }
    append_text(header, "data");
    append_length_of_rest();
    return header;
}

} // namespace nivora
