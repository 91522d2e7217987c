#pragma once

#include "core/platform/files.h"
#include "dsp/complex.h"

#include <variant>

namespace nivora {

/// A WAV file that suits the TX output, read round and round.
class TxSoundFile {
public:
    struct HeaderFault {
        int number;
        const char* explanation = nullptr;
    };

    static std::variant<TxSoundFile, HeaderFault> open(File file, int channels, int sampling_speed);

    /// Only 16-bit and 24-bit integers can be sent.
    bool supported() const { return sample_bytes_ == 2 || sample_bytes_ == 3; }
    int sample_bytes() const { return sample_bytes_; }
    std::int64_t frames() const { return data_bytes_ / (channels_ * sample_bytes_); }

    /// Frames for the output ring, scaled so that the device gets the file's own sample values. The block in
    /// which the data end is filled up with silence.
    void read(std::span<Complex> block);

private:
    TxSoundFile(File file, int channels, int sample_bytes, std::int64_t data_bytes);

    File file_;
    int channels_;
    int sample_bytes_;
    std::int64_t data_start_;
    std::int64_t data_bytes_;
    std::int64_t frames_read_ = 0;
    Bytes raw_;
};

} // namespace nivora
