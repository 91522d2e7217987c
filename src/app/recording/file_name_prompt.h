#pragma once

#include "core/platform/files.h"

#include <string>
#include <string_view>

namespace nivora {

/// Where a new recording goes, and whether the operator has agreed to replace a file of that name.
struct RecordingChoice {
    std::string path; ///< empty to skip
    Existing existing = Existing::KEPT;
};

/// Asks, in a green box from `row` on, for the name of a new recording. A file of that name is replaced only
/// when the operator says so; one that is being played or recorded is refused with a message.
RecordingChoice ask_recording_path(int row, std::string_view question, std::string_view extension,
                                   std::string_view remark = {});

RecordingChoice ask_wav_path(int row, bool squelch_only);

} // namespace nivora
