#pragma once

#include "streams/recording/playback.h"

#include <optional>

// Each of these opens a file and reads its header, or tells the operator why not and waits for a key.
namespace nivora {

std::optional<OpenRecording> open_rawfile(const std::string& path);
std::optional<OpenRecording> open_wavfile(const std::string& path);

} // namespace nivora
