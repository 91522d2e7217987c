#pragma once

#include "streams/recording/playback.h"
#include "streams/recording/wav_writer.h"

#include <functional>

// A raw recording of one or two channels as a WAV file. Both passes begin where the file stands.
namespace nivora {

/// Told the steps done and the largest magnitude so far; false abandons the scan.
using ScanProgress = std::function<bool(std::int64_t steps, std::int64_t largest)>;

/// The largest magnitude among the samples of a 32-bit recording. Leaves the file where it was.
std::int64_t largest_sample(OpenRecording& recording, const ScanProgress& progress);

/// A WAV file has no passband direction, so an inverted one is undone by exchanging I and Q.
inline bool needs_iq_exchange(const RecordingHeader& header) {
    return header.direction < 0 && header.format.has(IQ_DATA);
}

/// Writes every whole frame at the writer's sample width, 32-bit samples first multiplied by `gain`.
/// False when a write fails or `progress` says so.
bool copy_samples(OpenRecording& recording, WavWriter& wav, int gain,
                  const std::function<bool(std::int64_t steps)>& progress);

} // namespace nivora
