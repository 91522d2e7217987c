#pragma once

#include <string>
#include <string_view>

namespace nivora {

/// Asks, in a green box from `row` on, for the name of a new recording. Gives its path, or nothing to skip.
std::string ask_recording_path(int row, std::string_view question, std::string_view extension,
                               std::string_view remark = {});

std::string ask_wav_path(int row, bool squelch_only);

} // namespace nivora
