#pragma once

#include "dsp/fft/fft.h"
#include "dsp/fft/fft16.h"
#include "wideband/amplitude_margins.h"
#include "wideband/mask/bin_mask.h"
#include "wideband/timf2/timf2_ring.h"

#include <vector>

namespace nivora {

/// Splits each first-FFT transform by the strong-signal mask, takes both parts back to the time domain, and
/// joins them to those of the transform before. timf2 gets the conjugate of the input, times (-1)^n for I/Q.
class BackTransformer {
public:
    struct Setup {
        int size;              ///< bins
        int interleave_points; ///< shared by consecutive transforms
        int window_power;      ///< of the first FFT
        int halvings;          ///< the result is scaled by 2^-halvings
        bool fixed_point;      ///< transform in 16 bits; the ring is then a 16-bit one too
    };

    BackTransformer(const Setup& setup, Timf2Ring ring);

    /// Takes in a transform and returns the number of its weak bins. Another thread may be updating `mask`.
    /// On the way to a 16-bit ring a strong bin is attenuated by its factor.
    int split(std::span<const Complex> bins, std::span<const float> mask, MaskRange usable);

    /// Raises `peaks` by the spectrum just split, in a 16-bit ring.
    void measure_peaks(SplitPeaks& peaks) const;

    /// Finishes size - interleave_points points from `point` on. It may use as many after them as scratch.
    void write(int point);

private:
    /// The weak signal of each RF channel, then the strong one: the order within a timf2 point.
    using Parts = std::vector<std::vector<Complex>>;

    int split_one_channel(std::span<const Complex> bins, std::span<const float> mask, MaskRange usable);
    void transform(std::span<Complex> part);
    /// With `with_power`, also the power of the weak signal at the points stored.
    template <bool ADD>
    void store(int point, int first, int count, bool with_power) const;

    Setup setup_;
    Timf2Ring ring_;
    float scale_;
    Fft fft_;
    Fft16 fft16_;
    std::vector<float> fft1_back_window_; ///< 1 / window, up to the centre
    Parts parts_;
    bool transformed_ = false;          ///< split has already transformed the parts
    std::vector<float> weak_weights_;   ///< one for a weak bin, else zero
    std::vector<float> strong_weights_; ///< the other way round
    std::vector<Complex16> work16_;
};

} // namespace nivora
