#pragma once

#include "core/base/format.h"
#include "core/base/little_endian.h"
#include "streams/input_format.h"

#include <optional>
#include <string>

namespace nivora {

/// The first word of a raw file: where its samples came from.
enum RawFormatWord {
    RAW_FROM_RECEIVER = -1,
    RAW_FROM_FILE = -2,
    RAW_WITH_RCVR_CHUNK = -3, ///< from a WAV file, whose receiver information is carried along
    RAW_WITH_AUXI_CHUNK = -4,
};

inline constexpr int MAX_CARRIED_CHUNK_BYTES = 60;

/// What the program that made a WAV file said about its receiver. It passes into every recording made from
/// it.
struct Provenance {
    RawFormatWord raw_format_word = RAW_FROM_RECEIVER;
    Bytes chunk;

    bool carries_chunk() const { return raw_format_word <= RAW_WITH_RCVR_CHUNK; }
    bool operator==(const Provenance&) const = default;
};

/// Everything in front of the samples of a raw or WAV file.
struct RecordingHeader {
    Provenance provenance;
    double start_time = 0;                 ///< seconds, since 1970 or since midnight
    std::optional<double> center_freq_mhz; ///< not every file knows it
    int direction = 0;                     ///< +1 or -1; 0 in a WAV file, which leaves it to the operator
    InputFormat format;
    Bytes filtercorr_block; ///< laid out as the correction files; empty when there is none
    Bytes iqcorr_block;
    /// The bytes of samples that a WAV file's "data" chunk says it holds, when that can be trusted; otherwise
    /// the samples run to the end of the file.
    std::optional<std::int64_t> sample_bytes;

    bool operator==(const RecordingHeader&) const = default;
};

/// What a header says that no input can be, as a sentence; nothing when the recording may be played.
inline std::optional<std::string> impossible_in_header(const RecordingHeader& header) {
    if (!is_possible_rate(header.format.rate))
        return format("says its sampling rate is %d Hz. No input is faster than %d Hz.", header.format.rate,
                      HIGHEST_INPUT_RATE);
    if (header.center_freq_mhz && !is_possible_center_freq(*header.center_freq_mhz))
        return format("says its centre frequency is %g MHz. No receiver tunes beyond %g MHz.",
                      *header.center_freq_mhz, HIGHEST_CENTER_FREQ_MHZ);
    return std::nullopt;
}

} // namespace nivora
