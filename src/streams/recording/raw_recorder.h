#pragma once

#include "core/base/shared.h"

namespace nivora {

/// The input is being written to a raw recording.
inline Shared<bool> raw_record_flag;

/// Ends the writer and closes the file, if a recording was started.
void raw_record_stop();

/// The body of THREAD_WRAW.
void raw_record_thread();

} // namespace nivora
