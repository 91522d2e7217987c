/*
 * Turns the chunks in front of a WAV file's samples into a RecordingHeader. read_wav_header checks
 * the outer tags, wants "fmt " as the first chunk and then walks from chunk to chunk until "data",
 * picking up receiver information on the way. Chunks follow each other without an index, so each
 * one has to be consumed to its end or the next tag is read from the wrong place. The helpers
 * return an empty Problem when all went well, and the first real one ends the reading.
 */
#include "streams/recording/wav_reader.h"

#include "streams/recording/file_fields.h"

#include <algorithm>
#include <array>
#include <charconv>
#include <string_view>

namespace nivora {
namespace {

using Problem = std::optional<WavError>;

constexpr std::uint16_t FORMAT_PCM = 1;
constexpr std::uint16_t FORMAT_FLOAT = 3;
// Tag 2, channels 2, rate 4, byte rate 4 and frame size 2 bytes. The bits per sample behind them
// are skipped with the rest of the chunk.
constexpr std::uint32_t FORMAT_FIELD_BYTES = 14; ///< the part of "fmt " that is read
// Limits the memory that a size field in the file can ask for.
constexpr std::uint32_t MAX_AUXI_BYTES = 1 << 20;

// An empty string stands for fewer than four bytes left, which callers take as the end of the
// file.
std::string read_tag(File& file) {
    std::array<std::uint8_t, 4> tag{};
    return file.read(tag) == tag.size() ? std::string(tag.begin(), tag.end()) : std::string();
}

/// Some writers pad a chunk of odd size and some, like this program, do not. No tag begins with 0.
void skip_pad_byte(File& file, std::uint32_t chunk_size) {
    const std::int64_t end_of_chunk = file.position();
    std::uint8_t pad = 0;
    // Reading has already moved past the byte, which is right for a pad. Any other value is the
    // first letter of the next tag, so the file goes back.
    if (chunk_size % 2 != 0 && read_field(file, pad) && pad != 0)
        file.seek(end_of_chunk);
}

Problem choose_input_mode(std::uint16_t format_tag, int sample_bytes, int& mode) {
    // Indexed by sample_bytes - 1: 24-bit PCM has 3 bytes and takes the third entry, while 16-bit
    // needs no mode bit at all.
    constexpr std::array PCM_MODES{BYTE_INPUT, 0, DWORD_INPUT | BYTE_INPUT, DWORD_INPUT | QWORD_INPUT};
    constexpr std::array NARROW_FLOATS{WavError::FLOAT_OF_8_BITS, WavError::FLOAT_OF_16_BITS,
                                       WavError::FLOAT_OF_24_BITS};
    // Has to come first, as it keeps both table lookups below in range.
    if (sample_bytes < 1 || sample_bytes > 4)
        return WavError::SAMPLE_WIDTH;
    if (format_tag == FORMAT_FLOAT && sample_bytes < 4)
        return NARROW_FLOATS[sample_bytes - 1];
    mode = format_tag == FORMAT_FLOAT ? DWORD_INPUT | FLOAT_INPUT : PCM_MODES[sample_bytes - 1];
    return {};
}

Problem read_format_chunk(File& file, InputFormat& format) {
    std::uint32_t size = 0;
    std::uint16_t format_tag = 0;
    std::uint16_t channels = 0;
    std::uint32_t byte_rate = 0;
    std::uint16_t frame_bytes = 0;
    if (read_tag(file) != "fmt ")
        return WavError::NO_FORMAT_CHUNK;
    if (!read_field(file, size) || size < FORMAT_FIELD_BYTES)
        return WavError::FORMAT_SIZE;
    if (!read_field(file, format_tag) || (format_tag != FORMAT_PCM && format_tag != FORMAT_FLOAT))
        return WavError::FORMAT_TAG;
    if (!read_field(file, channels) || channels < 1 || channels > 2)
        return WavError::CHANNELS;
    if (!read_field(file, format.rate) || format.rate <= 0)
        return WavError::RATE;
    // Read only to get past it; the value is not used.
    if (!read_field(file, byte_rate))
        return WavError::BYTE_RATE;
    if (!read_field(file, frame_bytes))
        return WavError::SAMPLE_WIDTH;
    // The sample width comes from the frame size: 6 bytes for 2 channels give 3, that is 24 bits.
    // The check above has ruled out a division by zero, and a frame size of 0 gives width 0, which
    // is refused.
    if (const Problem problem = choose_input_mode(format_tag, frame_bytes / channels, format.mode))
        return problem;
    // The size was checked to be at least 14, so this cannot wrap. The usual size of 16 leaves 2
    // bytes to skip.
    if (!skip_bytes(file, size - FORMAT_FIELD_BYTES))
        return WavError::CHUNK_CUT_SHORT;
    skip_pad_byte(file, size);
    format.ad_channels = channels;
    format.rf_channels = 1;
    return {};
}

double seconds_of_day(double hours, double minutes, double seconds) {
    return hours * 3600 + minutes * 60 + seconds;
}

bool parse_rcvr(const Bytes& chunk, RecordingHeader& header) {
    constexpr std::size_t FREQUENCY = 0, START_TIME = 8, END_OF_FIELDS = 12;
    if (chunk.size() < END_OF_FIELDS)
        return false;
    // The file holds Hz: 144100000 becomes 144.1 MHz.
    header.center_freq_mhz = get_le<std::uint32_t>(chunk, FREQUENCY) * 1e-6;
    header.start_time = get_le<std::int32_t>(chunk, START_TIME);
    header.provenance = {RAW_WITH_RCVR_CHUNK, chunk};
    return true;
}

// Takes a copy because it shortens the chunk to the part that is carried along. The fields read
// here end at byte 36, within the 60 that are kept.
bool parse_fixed_auxi(Bytes chunk, RecordingHeader& header) {
    constexpr std::size_t HOUR = 8, MINUTE = 10, SECOND = 12, FREQUENCY = 32, END_OF_FIELDS = 36;
    if (chunk.size() < END_OF_FIELDS)
        return false;
    header.center_freq_mhz = get_le<std::uint32_t>(chunk, FREQUENCY) * 1e-6;
    // The date is not used, so the time counts from midnight: 13:05:30 gives 46800 + 300 + 30 =
    // 47130.
    header.start_time =
        seconds_of_day(get_le<std::uint16_t>(chunk, HOUR), get_le<std::uint16_t>(chunk, MINUTE),
                       get_le<std::uint16_t>(chunk, SECOND));
    chunk.resize(std::min<std::size_t>(chunk.size(), MAX_CARRIED_CHUNK_BYTES));
    header.provenance = {RAW_WITH_AUXI_CHUNK, chunk};
    return true;
}

/// Drops `text` up to the end of the first `marker`.
bool skip_past(std::string_view& text, std::string_view marker) {
    const std::size_t found = text.find(marker);
    if (found != std::string_view::npos)
        text.remove_prefix(found + marker.size());
    return found != std::string_view::npos;
}

/// Drops one separator, whichever it is, and the number behind it.
bool take_number(std::string_view& text, std::int64_t& number) {
    if (text.empty())
        return false;
    // Starts one character in, which passes the blank or colon before a part of the time and the
    // opening quote before the frequency. Without a digit there it fails.
    const auto [rest, error] = std::from_chars(text.data() + 1, text.data() + text.size(), number);
    text.remove_prefix(static_cast<std::size_t>(rest - text.data()));
    return error == std::errc{};
}

/// The values look like CurrentTimeUTC="31-12-2020 23:59:00" and RadioCenterFreq="144100000".
bool parse_xml_auxi(std::string_view xml, RecordingHeader& header) {
    // Two views of the same text, so the attributes may come in either order.
    std::string_view time = xml;
    std::string_view frequency = xml;
    if (!skip_past(time, "CurrentTimeUTC=") || !skip_past(frequency, "RadioCenterFreq="))
        return false;
    // Jumps over the date to the blank before the hours. Without a blank the text becomes empty
    // and take_number fails.
    time.remove_prefix(std::min(time.find(' '), time.size()));
    std::int64_t hours = 0, minutes = 0, seconds = 0, hz = 0;
    if (!take_number(time, hours) || !take_number(time, minutes) || !take_number(time, seconds) ||
        !take_number(frequency, hz))
        return false;
    // Stored only after all numbers have parsed. The provenance is left alone, so an XML chunk is
    // not carried into new recordings.
    header.start_time = seconds_of_day(double(hours), double(minutes), double(seconds));
    header.center_freq_mhz = double(hz) * 1e-6;
    return true;
}

bool parse_auxi(const Bytes& chunk, RecordingHeader& header) {
    std::string low_bytes; // of what may be UTF-16 text
    // Taking every second byte turns UTF-16 text with the low byte first into plain characters. If
    // the result does not begin as XML, the untouched chunk is read as the binary layout.
    for (std::size_t i = 0; i < chunk.size(); i += 2)
        low_bytes += static_cast<char>(chunk[i]);
    return low_bytes.starts_with(R"(<?xml version="1.0"?>)") ? parse_xml_auxi(low_bytes, header)
                                                             : parse_fixed_auxi(chunk, header);
}

Problem read_chunk(File& file, const std::string& tag, std::uint32_t size, RecordingHeader& header) {
    // Receiver information may come only once: a second "rcvr" or "auxi" chunk is an error, even
    // when the first was of the other kind.
    const bool receiver_known = header.center_freq_mhz.has_value();
    Bytes chunk;
    if (tag == "rcvr") {
        // The size is tested before the bytes are read. At most 60 are accepted, so this chunk is
        // carried whole.
        if (receiver_known || size > MAX_CARRIED_CHUNK_BYTES || !read_bytes(file, chunk, size) ||
            !parse_rcvr(chunk, header))
            return WavError::RCVR_CHUNK;
    } else if (tag == "auxi") {
        if (receiver_known || size > MAX_AUXI_BYTES || !read_bytes(file, chunk, size) ||
            !parse_auxi(chunk, header))
            return WavError::AUXI_CHUNK;
    } else if (!skip_bytes(file, size)) {
        return WavError::CHUNK_CUT_SHORT;
    }
    // Only the presence of this chunk counts; its content was skipped above.
    if (tag == "esdr")
        header.format.mode |= DIGITAL_IQ;
    skip_pad_byte(file, size);
    return {};
}

/// The size of "data" is believed when it ends inside the file, so that a chunk behind the samples (a "LIST"
/// that an editor has added) is not played as samples. Unfinished recordings say 0, -1 or more than they
/// hold, and a file of more than 4 GiB cannot state its size: those play to their end.
std::optional<std::int64_t> trusted_data_size(const File& file, std::uint32_t size,
                                              std::int64_t first_sample) {
    constexpr std::int64_t LARGEST_STATED_FILE = std::int64_t{1} << 32;
    const std::int64_t file_bytes = file.size();
    // With samples from byte 44 and a size of 1000, a file of 1044 bytes or more is believed, one
    // of 900 is not. The sum is formed in 64 bits and cannot wrap.
    if (size == 0 || size == UINT32_MAX || file_bytes > LARGEST_STATED_FILE ||
        first_sample + size > file_bytes)
        return std::nullopt;
    return size;
}

Problem read_chunks_up_to_data(File& file, RecordingHeader& header) {
    for (;;) {
        const std::string tag = read_tag(file);
        std::uint32_t size = 0;
        if (tag.empty())
            return WavError::NO_DATA_CHUNK;
        if (!read_field(file, size))
            return WavError::CHUNK_SIZE;
        if (tag == "data") {
            header.sample_bytes = trusted_data_size(file, size, file.position());
            break;
        }
        if (const Problem problem = read_chunk(file, tag, size, header))
            return problem;
    }
    // The byte is skipped even when no size is known. A known size shrinks with it, from 1001 to
    // 1000, so that the end of the samples stays where it was.
    if (header.format.has(DIGITAL_IQ) && skip_bytes(file, 1) && header.sample_bytes) // a stray byte before
        header.sample_bytes =
            std::max<std::int64_t>(*header.sample_bytes - 1, 0); // the samples of "esdr" files
    return {};
}

} // namespace

std::variant<RecordingHeader, WavError> read_wav_header(File& file) {
    const std::string first_tag = read_tag(file);
    if (first_tag != "RIFF")
        return first_tag.empty() ? WavError::EMPTY : WavError::NOT_RIFF;
    if (!skip_bytes(file, 4) || read_tag(file) != "WAVE")
        return WavError::NOT_WAVE;

    RecordingHeader header;
    // Set before the chunks are read, because a "rcvr" or binary "auxi" chunk replaces it.
    header.provenance.raw_format_word = RAW_FROM_FILE;
    if (const Problem problem = read_format_chunk(file, header.format))
        return *problem;
    if (const Problem problem = read_chunks_up_to_data(file, header))
        return *problem;
    return header;
}

} // namespace nivora
