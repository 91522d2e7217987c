#pragma once

#include "dsp/fft/fft.h"
#include "dsp/fft_descriptor.h"

namespace nivora {

/// Takes a few bins of a long transform back to time, as a receiver with a square filter would hear them.
class SliceMeter {
public:
    struct Power {
        float mean;
        float peak;
    };

    /// `mixer` gives the size of the short transform and the window that has to be undone.
    SliceMeter(const FftDescriptor& mixer, int filter_bins);

    /// Half the mixer's size must lie on either side of `center_bin`.
    Power measure(std::span<const Complex> transform, int center_bin);

private:
    Fft fft_;
    int half_width_;
    int first_point_;           ///< the points before it, and as many at the end, belong to other transforms
    std::vector<float> weight_; ///< for the power of the points in between
    std::vector<Complex> work_;
};

} // namespace nivora
