/*
 * Changes the sampling rate of the speech by cubic interpolation. push() appends input, and pull()
 * fills a whole output block or refuses. The fractional read position is kept between pulls, so
 * successive blocks join without a jump.
 */
#include "transmitter/ssb/resampler.h"

namespace nivora {
namespace {

/// The cubic through four samples at -1, 0, 1 and 2, at `x`.
Complex lagrange(const Complex* y, float x) {
    // Halfway, at 0.5, the weights are -1/16, 9/16, 9/16 and -1/16; at 0 only y[1] counts.
    const float before = x + 1;
    const float next = x - 1;
    const float last = x - 2;
    return (before * x * next * y[3] - x * next * last * y[0]) / 6.0f +
           (before * next * last * y[1] - before * x * last * y[2]) / 2.0f;
}

} // namespace

void SpeechResampler::push(std::span<const Complex> samples) {
    input_.insert(input_.end(), samples.begin(), samples.end());
}

bool SpeechResampler::pull(std::span<Complex> output, double ratio) {
    const double span = static_cast<double>(output.size()) / ratio;
    // Refusing changes nothing, so the caller can push more and try again. The 2 leaves room for
    // the samples beyond the last position.
    if (waiting() < span + 2)
        return false;
    for (std::size_t i = 0; i < output.size(); ++i) {
        const double position = spproc_resample_pos_ + static_cast<double>(i) / ratio;
        const auto below = static_cast<int>(position);
        output[i] = lagrange(&input_[below - 1], static_cast<float>(position - below));
    }
    spproc_resample_pos_ += span;
    // One sample is kept before the position, as the cubic reads input_[below - 1]. Position 257.3
    // drops 256 samples and becomes 1.3.
    const int used_up = static_cast<int>(spproc_resample_pos_) - 1;
    input_.erase(input_.begin(), input_.begin() + used_up);
    spproc_resample_pos_ -= used_up;
    return true;
}

} // namespace nivora
