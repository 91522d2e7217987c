#pragma once

#include "core/base/shared.h"
#include "streams/recording/recording_header.h"

#include <string>

namespace nivora {

/// The input is being written to a raw recording.
inline Shared<bool> raw_record_flag;

/// Writes the header and starts the writer with the next input block. False when the file cannot be made.
bool start_raw_recording(const std::string& path, const RecordingHeader& header);

/// Ends the writer and closes the file, if a recording was started.
void raw_record_stop();

/// The body of THREAD_WRAW.
void raw_record_thread();

} // namespace nivora
