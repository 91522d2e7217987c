#pragma once

#include "core/base/shared.h"
#include "core/platform/files.h"
#include "streams/recording/recording_header.h"

#include <string>

namespace nivora {

/// The input is being written to a raw recording.
inline Shared<bool> raw_record_flag;

/// Writes the header and starts the writer with the next input block. 0 when the recording runs, else why
/// the file could not be made (EBUSY for one that is being played or recorded). A file that is there is kept
/// or replaced, as `begin_recording` does.
int start_raw_recording(const std::string& path, const RecordingHeader& header,
                        Existing existing = Existing::KEPT);

/// Ends the writer and closes the file, if a recording was started.
void raw_record_stop();

/// The body of THREAD_WRAW.
void raw_record_thread();

} // namespace nivora
