#pragma once

#include "core/platform/files.h"

#include <string>

namespace nivora {

/// A new recording at `path` that begins with `heading`. It is never written into a file that is there: with
/// `Existing::REPLACED` it is written beside that one and takes its name once the heading is in, unless some
/// process plays or records the file of that name (EBUSY); with `Existing::KEPT` a name that is taken is
/// refused (EEXIST). No link is followed. The recording is marked as in use while it is open. One that cannot
/// be begun leaves no file behind, and `error` says why; it is 0 for an open file.
File begin_recording(const std::string& path, ByteView heading, Existing existing, int& error);

} // namespace nivora
