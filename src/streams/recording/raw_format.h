#pragma once

#include "core/platform/files.h"
#include "streams/recording/recording_header.h"

#include <variant>

// The header of a .raw file. docs/recording.md has the layout.
namespace nivora {

enum class RawError {
    NEWER_FORMAT,
    CORRUPTED,
};

/// On success the file stands at its first sample.
std::variant<RecordingHeader, RawError> read_raw_header(File& file);

Bytes raw_header_bytes(const RecordingHeader& header);

} // namespace nivora
