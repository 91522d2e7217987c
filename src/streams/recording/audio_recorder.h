#pragma once

#include "core/base/little_endian.h"
#include "core/base/shared.h"
#include "streams/recording/wav_writer.h"

#include <string>

// Records what the receiver plays into a WAV file. Any thread may call these.
namespace nivora {

inline Shared<bool> wav_record_flag;

/// Only what passes an open squelch is recorded. Set before the recording starts.
inline Shared<bool> wav_squelch_only;

/// 0 when the recording runs, else why the file could not be made (EBUSY for one that is being played or
/// recorded). A file that is there is kept or replaced, as `begin_recording` does.
int start_wav_recording(const std::string& path, AudioFormat format, Existing existing = Existing::KEPT);

/// Completes the header and closes the file, if one is open.
void stop_wav_recording();

/// Whether a recording runs and has taken any audio yet.
bool wav_recording_holds_audio();

/// Offers every block that the output has played; does nothing while no recording runs. The recording ends
/// by itself when the disk is full, the file reaches 2 GiB or the format is no longer the header's.
void wav_record_block(ByteView samples, AudioFormat format, bool squelch_open);

} // namespace nivora
