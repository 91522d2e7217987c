/*
 * Opens a WAV file for sending and turns its samples into blocks for the TX output. open() walks
 * through the header in file order, and each step that fails gives a fault with its own number or
 * one shared by a few like steps. Once the data chunk is found, the file moves into a TxSoundFile
 * that remembers where the data starts. read() then delivers block after block and goes back to
 * that place when the data runs out.
 */
#include "transmitter/sound_file.h"

#include "streams/sound/tx_streams.h"

#include <algorithm>
#include <array>
#include <cmath>

namespace nivora {
namespace {

using Fault = TxSoundFile::HeaderFault;

constexpr int FORMAT_PCM = 1;
constexpr int FORMAT_FLOAT = 3;
constexpr int FORMAT_EXTENSIBLE = 0xFFFE;

// The fields read one by one: tag 2, channels 2, speed 4, bytes per second 4 and frame size 2,
// together 14.
constexpr std::uint32_t FORMAT_BYTES_READ = 14;

template <class Field>
std::optional<Field> read_field(File& file) {
    std::array<std::uint8_t, sizeof(Field)> bytes;
    // A read cut short by the end of the file gives nullopt, never a half-filled value.
    return file.read(bytes) == bytes.size() ? std::optional(get_le<Field>(bytes, 0)) : std::nullopt;
}

std::optional<std::string> read_id(File& file) {
    std::array<std::uint8_t, 4> id;
    return file.read(id) == id.size() ? std::optional(std::string(id.begin(), id.end())) : std::nullopt;
}

/// A chunk of odd size is followed by a pad byte.
bool skip_chunk(File& file, std::int64_t start, std::uint32_t size) {
    // The sum is made in 64 bits, so a huge size cannot wrap round. A chunk at 20 with size 17
    // leads to 38, pad byte included. Only the size itself is checked against the file's end, so a
    // missing last pad byte is tolerated.
    return start + size <= file.size() && file.seek(start + size + size % 2);
}

/// Most programs write samples of more than 16 bits in the extensible form, which names the format further
/// on.
std::optional<int> read_format_tag(File& file, std::uint32_t format_size) {
    // In the extensible form the subformat follows 24 bytes of other fields, and its first two
    // bytes hold the plain format tag.
    constexpr int SUBFORMAT_OFFSET = 24;
    const std::int64_t start = file.position();
    auto tag = read_field<std::uint16_t>(file);
    if (tag == FORMAT_EXTENSIBLE && format_size >= SUBFORMAT_OFFSET + 2 &&
        file.seek(start + SUBFORMAT_OFFSET)) {
        tag = read_field<std::uint16_t>(file);
        // Back to just behind the first tag, where the caller goes on with the number of channels.
        file.seek(start + 2);
    }
    return tag;
}

/// Gives the bytes of one sample.
std::variant<int, Fault> read_format_chunk(File& file, int channels, int sampling_speed) {
    if (read_id(file) != "fmt ")
        return Fault{5};
    const auto size = read_field<std::uint32_t>(file);
    if (!size)
        return Fault{6};
    const std::int64_t start = file.position();
    const auto tag = read_format_tag(file, *size);
    // An empty optional differs from both constants, so a failed read lands here as well; it is
    // told apart by having no explanation. The two checks below work in the same way.
    if (tag != FORMAT_PCM && tag != FORMAT_FLOAT)
        return Fault{7, tag ? "Unknown wFormatTag." : nullptr};
    if (const auto found = read_field<std::uint16_t>(file); found != channels)
        return Fault{8, found ? "The number of channels does not agree with your TX setup." : nullptr};
    if (const auto found = read_field<std::int32_t>(file); found != sampling_speed)
        return Fault{9, found ? "The sampling speed does not agree with your TX setup." : nullptr};
    // The bytes per second are read only to get past them.
    if (!read_field<std::uint32_t>(file))
        return Fault{10};
    const auto frame_bytes = read_field<std::uint16_t>(file);
    if (!frame_bytes)
        return Fault{11};

    // A frame of 6 bytes on two channels gives 3 bytes a sample.
    const int sample_bytes = *frame_bytes / channels;
    if (sample_bytes < 1 || sample_bytes > 4)
        return Fault{16};
    // Float samples must have 4 bytes; shorter ones give fault 12, 13 or 14 for 1, 2 or 3 bytes.
    // Integers of 1 or 4 bytes pass here, and supported() is what turns them down.
    if (sample_bytes < 4 && tag != FORMAT_PCM)
        return Fault{11 + sample_bytes};
    // A chunk smaller than the fields already read cannot be genuine. Otherwise the rest of it is
    // skipped, counted from its start and not from the present position.
    if (*size < FORMAT_BYTES_READ || !skip_chunk(file, start, *size))
        return Fault{17};
    return sample_bytes;
}

/// Half a step away from zero, which the truncation on the way out takes off again.
float output_value(const std::uint8_t* bytes, int count) {
    // The bytes go to the top of the word, so the sign bit falls into place for any width: three
    // bytes are shifted by 8, 16 and 24.
    std::uint32_t aligned = 0;
    for (int i = 0; i < count; ++i)
        aligned |= std::uint32_t{bytes[i]} << 8 * (4 - count + i);
    // In steps of a 16-bit device; a 24-bit sample of 640 becomes 2.5.
    const double steps = static_cast<std::int32_t>(aligned) / 65536.0;
    const bool device_is_wide = tx_out_format & TX_FORMAT_32_BITS;
    // A 16-bit sample of -3 goes out as -3.5 steps, which truncates to -3 even if the float
    // scaling is slightly off. Zero gets no offset, and so silence stays exact.
    const double rounding = device_is_wide || steps == 0 ? 0 : std::copysign(0.5, steps);
    return static_cast<float>((steps + rounding) / TX_FULL_SCALE);
}

} // namespace

// data_start_ is taken from the member file_, which is declared first and so already holds the
// file, standing at the first data byte.
TxSoundFile::TxSoundFile(File file, int channels, int sample_bytes, std::int64_t data_bytes)
    : file_(std::move(file)), channels_(channels), sample_bytes_(sample_bytes), data_start_(file_.position()),
      data_bytes_(data_bytes) {}

std::variant<TxSoundFile, Fault> TxSoundFile::open(File file, int channels, int sampling_speed) {
    if (const auto id = read_id(file); id != "RIFF")
        return Fault{id ? 2 : 1};
    if (!read_field<std::uint32_t>(file))
        return Fault{3};
    if (read_id(file) != "WAVE")
        return Fault{4};
    // The format chunk has to come straight after "WAVE"; other chunks are skipped only behind it.
    const auto format = read_format_chunk(file, channels, sampling_speed);
    if (const auto* fault = std::get_if<Fault>(&format))
        return *fault;

    while (const auto id = read_id(file)) {
        const auto size = read_field<std::uint32_t>(file);
        if (!size)
            return Fault{id == "data" ? 20 : 19};
        if (id == "data") {
            // A recorder that was cut short leaves a size of 0, or one beyond the end of the file.
            const std::int64_t rest = file.size() - file.position();
            return TxSoundFile(std::move(file), channels, std::get<int>(format),
                               *size != 0 && *size <= rest ? *size : rest);
        }
        if (!skip_chunk(file, file.position(), *size))
            return Fault{17};
    }
    return Fault{18};
}

void TxSoundFile::read(std::span<Complex> block) {
    const std::size_t frame_bytes = channels_ * sample_bytes_;
    // Asks for no more than is left of the data, so that chunks behind it are never played. With
    // 300 frames left and a block of 1024, 300 are read.
    raw_.resize(std::min(std::ssize(block), frames() - frames_read_) * frame_bytes);
    // Only whole frames count; a broken one at the end is dropped.
    const std::size_t count = file_.read(raw_) / frame_bytes;
    std::ranges::fill(block, 0);
    for (std::size_t i = 0; i < count; ++i) {
        const std::uint8_t* const frame = &raw_[i * frame_bytes];
        const float first = output_value(frame, sample_bytes_);
        // A two-channel device gets the two floats of a frame exchanged.
        block[i] =
            channels_ == 1 ? first : Complex(output_value(frame + sample_bytes_, sample_bytes_), first);
    }
    frames_read_ += std::ssize(block);
    // Data that ends exactly with a block is noticed one call later: that call reads nothing,
    // gives a silent block and rewinds.
    if (count < block.size()) {
        frames_read_ = 0;
        file_.seek(data_start_);
    }
}

} // namespace nivora
