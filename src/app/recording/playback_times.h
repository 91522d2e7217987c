#pragma once

#include <optional>
#include <string_view>

namespace nivora {

/// The screen on which the operator picks a stretch of the recording being played. Keyboard command thread.
void edit_playback_times();

/// The seconds from `start_of_file` (seconds since midnight) until the clock next shows `entry`, "hh.mm.ss".
/// Nothing when that is no time of day.
std::optional<int> seconds_into_file(std::string_view entry, int start_of_file);

} // namespace nivora
