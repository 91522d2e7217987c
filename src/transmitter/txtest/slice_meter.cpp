/*
 * Measures the mean and peak power of a narrow band by moving its bins to zero frequency in a
 * short transform, going back to time and weighting the middle points by the squared window.
 */
#include "transmitter/txtest/slice_meter.h"

#include <algorithm>

namespace nivora {

SliceMeter::SliceMeter(const FftDescriptor& mixer, int filter_bins)
    : fft_(mixer.size), half_width_(std::min((filter_bins + 1) / 2, mixer.size / 2 - 1)),
      first_point_(mixer.interleave_points / 2), weight_(mixer.new_points, 1), work_(mixer.size) {
    for (int i = 0; i < mixer.new_points && !mixer.window.empty(); ++i) {
        const int point = first_point_ + i;
        const float gain = mixer.window[std::min(point, mixer.size - point)];
        weight_[i] = gain * gain;
    }
}

SliceMeter::Power SliceMeter::measure(std::span<const Complex> transform, int center_bin) {
    // The transform before left its output here. Negative offsets wrap to the top: with a size of
    // 64, offset -1 lands in bin 63.
    std::ranges::fill(work_, 0);
    for (int offset = -half_width_; offset <= half_width_; ++offset)
        work_[offset & (fft_.size() - 1)] = transform[center_bin + offset];
    fft_.forward(work_);

    Power result{};
    for (std::size_t i = 0; i < weight_.size(); ++i) {
        const float power = weight_[i] * std::norm(work_[first_point_ + i]);
        result.mean += power;
        result.peak = std::max(result.peak, power);
    }
    result.mean /= static_cast<float>(weight_.size());
    return result;
}

} // namespace nivora
