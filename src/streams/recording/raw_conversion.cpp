/*
 * Takes a recording step by step through decoding, either to find its largest magnitude or to
 * write it out as WAV samples. Both passes pull from a StepReader until it returns an empty step,
 * and both begin at the file's current position. largest_sample puts the position back, so a copy
 * can follow on the same open file with a gain chosen from the result. Both report after each step
 * and stop when the callback says false.
 */
#include "streams/recording/raw_conversion.h"

#include "core/base/saturate.h"
#include "streams/sample_packing.h"
#include "streams/timf1.h"

#include <algorithm>
#include <cstdlib>

namespace nivora {
namespace {

// Counted after decoding; the coded buffer is sized from it for the coding at hand.
constexpr int STEP_BYTES = 8192;

class StepReader {
public:
    explicit StepReader(OpenRecording& recording)
        : recording_(recording), coding_(file_coding(recording.header.format.mode)),
          coded_(coded_bytes(coding_, STEP_BYTES)) {
        // Taken from the current position, so the reader has to be built while the file stands at
        // the first sample.
        if (recording.header.sample_bytes)
            end_ = recording.file.position() + *recording.header.sample_bytes;
    }

    /// The next whole frames as timf1 would hold them; none at the end of the samples.
    std::span<std::uint8_t> next() {
        std::span<std::uint8_t> wanted(coded_);
        // With 3000 bytes left only 3000 are asked for, and at the end 0, so a chunk behind the
        // samples is not decoded.
        if (end_)
            wanted = wanted.first(static_cast<std::size_t>(
                std::clamp<std::int64_t>(*end_ - recording_.file.position(), 0, std::ssize(wanted))));
        const std::size_t count = recording_.file.read(wanted);
        const std::size_t decoded = decode_samples(coding_, ByteView(coded_).first(count), samples_);
        // An incomplete frame is cut off: 8190 decoded bytes in frames of 8 give 8184. The span
        // points into samples_ and holds only until the next call.
        return std::span(samples_).first(decoded - decoded % recording_.header.format.frame_bytes());
    }

private:
    OpenRecording& recording_;
    SampleCoding coding_;
    Bytes coded_;
    Bytes samples_ = Bytes(STEP_BYTES);
    std::optional<std::int64_t> end_; ///< of the samples, where the header says where
};

// A frame of bytes 0 1 2 3 becomes 2 3 0 1. The length must be a multiple of frame_bytes, or the
// loop steps over the end; next() sees to that.
void exchange_halves_of_frames(std::span<std::uint8_t> frames, int frame_bytes) {
    for (auto frame = frames.begin(); frame != frames.end(); frame += frame_bytes)
        std::rotate(frame, frame + frame_bytes / 2, frame + frame_bytes);
}

// Overwrites the step with the scaled samples and returns a view of `narrowed`, which holds until
// the next call. The product is formed in 64 bits: 2^30 times 4 does not fit 32 bits and becomes
// the largest 32-bit value instead of wrapping.
ByteView scale_and_narrow(std::span<std::uint8_t> step, int gain, int sample_bytes, Bytes& narrowed) {
    for (std::int32_t& sample : as_samples<std::int32_t>(step))
        sample = saturate<std::int32_t>(std::int64_t{sample} * gain);
    // A step of 8192 bytes holds 2048 samples, which take 6144 bytes at 3 bytes each.
    narrowed.resize(step.size() / 4 * sample_bytes);
    narrow_samples(step, sample_bytes, narrowed);
    return narrowed;
}

} // namespace

std::int64_t largest_sample(OpenRecording& recording, const ScanProgress& progress) {
    const std::int64_t first_sample = recording.file.position();
    StepReader reader(recording);
    std::int64_t largest = 0;
    std::int64_t steps = 0;
    for (auto step = reader.next(); !step.empty(); step = reader.next()) {
        // Widened to 64 bits because the magnitude of the most negative 32-bit sample does not fit
        // 32 bits.
        for (const std::int64_t sample : as_samples<std::int32_t>(step))
            largest = std::max(largest, std::abs(sample));
        if (!progress(++steps, largest))
            break;
    }
    // Reached after an abandoned scan too, which returns the largest magnitude found so far.
    recording.file.seek(first_sample);
    return largest;
}

bool copy_samples(OpenRecording& recording, WavWriter& wav, int gain,
                  const std::function<bool(std::int64_t steps)>& progress) {
    const InputFormat& format = recording.header.format;
    StepReader reader(recording);
    Bytes narrowed;
    std::int64_t steps = 0;
    for (auto step = reader.next(); !step.empty(); step = reader.next()) {
        // Done before narrowing, while the frames still have the size that format.frame_bytes()
        // gives.
        if (needs_iq_exchange(recording.header))
            exchange_halves_of_frames(step, format.frame_bytes());
        // Samples that are not 32 bits wide go out as decoded, and `gain` has no effect on them.
        const ByteView samples = format.has(DWORD_INPUT)
                                     ? scale_and_narrow(step, gain, wav.format().sample_bytes, narrowed)
                                     : step;
        if (!wav.write(samples) || !progress(++steps))
            return false;
    }
    return true;
}

} // namespace nivora
