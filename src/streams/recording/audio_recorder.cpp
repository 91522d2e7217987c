#include "streams/recording/audio_recorder.h"

#include "core/screen/notices.h"
#include "streams/recording/playback.h"

#include <mutex>
#include <optional>

namespace nivora {
namespace {

constexpr int NOTICE_ROWS = 6;
constexpr const char* WRITE_FAILED = "AUDIO RECORDING STOPPED: disk full or 2 GB reached";

std::mutex file_lock;
std::optional<WavWriter> wav_record_file;
bool audio_taken = false; ///< by the file that is open

/// Null, or why the recording cannot go on.
const char* append_block(ByteView samples, AudioFormat format) {
    const std::scoped_lock guard(file_lock);
    if (!wav_record_file)
        return nullptr;
    if (format != wav_record_file->format())
        return "AUDIO RECORDING STOPPED: output format changed";
    audio_taken |= !samples.empty();
    return wav_record_file->write(samples) ? nullptr : WRITE_FAILED;
}

bool close_file() {
    const std::scoped_lock guard(file_lock);
    wav_record_flag = false;
    const bool stored = !wav_record_file || wav_record_file->close();
    wav_record_file.reset();
    return stored;
}

} // namespace

int start_wav_recording(const std::string& path, AudioFormat format, Existing existing) {
    stop_wav_recording();
    const std::scoped_lock guard(file_lock);
    const int error = wav_record_file.emplace(path, format, input_provenance(), existing).error();
    if (error != 0)
        wav_record_file.reset();
    wav_record_flag = error == 0;
    audio_taken = false;
    return error;
}

bool wav_recording_holds_audio() {
    const std::scoped_lock guard(file_lock);
    return wav_record_file && audio_taken;
}

void stop_wav_recording() {
    if (!close_file())
        wg_message(WRITE_FAILED, NOTICE_ROWS);
}

void wav_record_block(ByteView samples, AudioFormat format, bool squelch_open) {
    if (!wav_record_flag || (wav_squelch_only && !squelch_open))
        return;
    if (const char* reason = append_block(samples, format)) {
        close_file();
        wg_message(reason, NOTICE_ROWS);
    }
}

} // namespace nivora
