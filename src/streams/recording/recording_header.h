#pragma once

#include "core/base/little_endian.h"
#include "streams/input_format.h"

#include <optional>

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

    bool operator==(const RecordingHeader&) const = default;
};

} // namespace nivora
