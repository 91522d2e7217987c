#pragma once

#include "dsp/fft/fft.h"
#include "dsp/vector/aligned_vector.h"

#include <cstdint>
#include <span>
#include <vector>

namespace nivora {

/// How the input ring holds its samples.
struct RingFormat {
    int rx_rf_channels = 1;
    bool iq = true;
    bool dword = false;   ///< 32 bits a sample, not 16
    int sample_shift = 0; ///< frames by which Q is taken later than I

    int channel_samples() const { return iq ? 2 : 1; }
    int frame_samples() const { return rx_rf_channels * channel_samples(); }
    int frame_bytes() const { return frame_samples() * (dword ? 4 : 2); }
};

/// The spectrum of one RF channel over one stretch of the input ring.
class SegmentTransform {
public:
    /// `window` has a weight for each frame of a segment: `bins` of them for I/Q input, else twice as many.
    SegmentTransform(RingFormat format, int bins, std::span<const float> window);

    /// I/Q input gives `bins` values, conjugated, with zero frequency in the middle. Real input gives
    /// X[0] to X[bins], which is one more. `first_frame` is taken modulo the ring.
    void operator()(std::span<const std::uint8_t> ring, int first_frame, int channel, std::span<Complex> out);

private:
    template <class Sample>
    void transform(std::span<const Sample> ring, int first_frame, int channel, std::vector<Sample>& copy,
                   std::span<Complex> out);
    template <class Sample>
    std::span<const Sample> segment(std::span<const Sample> ring, int first_frame, int channel,
                                    std::vector<Sample>& copy) const;

    RingFormat format_;
    std::unique_ptr<FftEngine> iq_fft_;
    AlignedVector<float> iq_weights_;
    RealFft real_fft_;
    std::vector<std::int16_t> short_copy_; ///< of a segment that does not lie in one piece
    std::vector<std::int32_t> dword_copy_;
};

} // namespace nivora
