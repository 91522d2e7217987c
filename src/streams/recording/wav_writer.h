#pragma once

#include "core/platform/files.h"
#include "streams/recording/recording_header.h"

namespace nivora {

struct AudioFormat {
    int rate = 0; ///< Hz
    int channels = 0;
    int sample_bytes = 0;

    bool operator==(const AudioFormat&) const = default;
};

/// Writes a PCM WAV file. Until it is closed the header claims the largest length, so a cut file still plays.
class WavWriter {
public:
    /// Test is_open afterwards, and `error` for why not. A file that is there is kept or replaced, as
    /// `begin_recording` does.
    WavWriter(const std::string& path, AudioFormat format, Provenance provenance,
              Existing existing = Existing::KEPT);
    ~WavWriter() { close(); }
    WavWriter(const WavWriter&) = delete;
    WavWriter& operator=(const WavWriter&) = delete;

    bool is_open() const { return static_cast<bool>(file_); }
    int error() const { return error_; }
    const AudioFormat& format() const { return format_; }
    std::int64_t file_bytes() const { return file_bytes_; }

    /// False when the disk refuses the samples or they would take the file beyond 2 GiB.
    bool write(ByteView samples);

    /// Puts the true lengths into the header. False when something was not stored.
    bool close();

private:
    Bytes wav_header(std::int64_t file_length) const;

    File file_;
    AudioFormat format_;
    Provenance provenance_;
    std::int64_t file_bytes_ = 0;
    int error_ = 0;
};

} // namespace nivora
