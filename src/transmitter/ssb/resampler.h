#pragma once

#include "dsp/complex.h"

#include <vector>

namespace nivora {

/// Changes the rate of a well oversampled signal by a ratio that may drift, with four-point Lagrange
/// interpolation.
class SpeechResampler {
public:
    void push(std::span<const Complex> samples);

    /// Fills `output`, with `ratio` output samples for each input sample. False when the input is too short.
    bool pull(std::span<Complex> output, double ratio);

    double waiting() const { return static_cast<double>(input_.size()) - spproc_resample_pos_; }

private:
    std::vector<Complex> input_{0};
    double spproc_resample_pos_ = 1; ///< of the next output sample in `input_`
};

} // namespace nivora
