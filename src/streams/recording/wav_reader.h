#pragma once

#include "core/platform/files.h"
#include "streams/recording/recording_header.h"

#include <variant>

namespace nivora {

/// What was wrong with a WAV header. The operator is shown the number; docs/recording.md explains it.
enum class WavError {
    EMPTY = 0,
    NOT_RIFF = 1,
    NOT_WAVE = 2,
    NO_FORMAT_CHUNK = 3,
    FORMAT_SIZE = 4,
    FORMAT_TAG = 5,
    CHANNELS = 6,
    RATE = 7,
    BYTE_RATE = 8,
    SAMPLE_WIDTH = 9,
    FLOAT_OF_8_BITS = 10,
    FLOAT_OF_16_BITS = 11,
    CHUNK_CUT_SHORT = 11,
    FLOAT_OF_24_BITS = 12,
    NO_DATA_CHUNK = 12,
    RCVR_CHUNK = 13,
    AUXI_CHUNK = 14,
    CHUNK_SIZE = 25,
};

/// On success the file stands at its first sample. Whether two channels are I and Q is not in the header:
/// the format comes back with one RF channel and no IQ_DATA, for the mode selection to complete.
std::variant<RecordingHeader, WavError> read_wav_header(File& file);

} // namespace nivora
