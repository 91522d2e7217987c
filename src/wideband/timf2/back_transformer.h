#pragma once

#include "dsp/fft/fft.h"
#include "dsp/fft/fft16.h"
#include "wideband/amplitude_margins.h"
#include "wideband/mask/bin_mask.h"
#include "wideband/timf2/timf2_ring.h"

#include <optional>
#include <vector>

namespace nivora {

/// Splits each first-FFT transform by the strong-signal mask, takes both parts back to the time domain, and
/// joins them to those of the transform before. timf2 gets the conjugate of the input, times (-1)^n for I/Q.
class BackTransformer {
public:
    struct Setup {
        int fft1_size;         ///< bins
        int interleave_points; ///< shared by consecutive transforms
        int window_power;      ///< of the first FFT
        int halvings;          ///< the result is scaled by 2^-halvings
        bool fft1_back_mmx;    ///< transform in 16 bits; the ring is then a 16-bit one too
    };

    BackTransformer(const Setup& setup, Timf2Ring ring);

    /// Takes in a transform and returns the number of its weak bins. Another thread may be updating `mask`.
    /// On the way to a 16-bit ring a strong bin is attenuated by its factor. `mask_update` numbers the mask's
    /// updates, read before the mask: with the number and range of the call before, the mask is not read
    /// again.
    int split(std::span<const Complex> bins, std::span<const float> mask, MaskRange usable,
              std::optional<int> mask_update = {});

    /// Raises `peaks` by the spectrum just split, in a 16-bit ring.
    void measure_peaks(SplitPeaks& peaks) const;

    /// Finishes size - interleave_points points from `point` on. It may use as many after them as scratch.
    void write(int point);

private:
    /// The weak signal of each RF channel, then the strong one: the order within a timf2 point.
    using Parts = std::vector<std::vector<Complex>>;

    int split_one_channel(std::span<const Complex> bins, std::span<const float> mask, MaskRange usable,
                          std::optional<int> mask_update);
    int make_weights(std::span<const float> mask, MaskRange usable);
    void transform(std::span<Complex> part);
    /// With `with_power`, also the power of the weak signal at the points stored.
    template <bool ADD>
    void store(int point, int first, int count, bool with_power) const;
    /// Stores the first half, joined to the second half of the transform before, which was kept for `point`.
    void store_joined(int point, int count) const;

    Setup setup_;
    Timf2Ring ring_;
    float scale_;
    Fft fft_;
    Fft16 fft16_;
    std::vector<float> fft1_back_window_; ///< 1 / window, up to the centre
    Parts parts_;
    /// With one channel in a float ring and windows half a transform apart, the parts of the transform
    /// before: their second half waits here for the next transform, not in timf2, which then is written only
    /// once.
    Parts held_parts_;
    std::optional<int> held_point_;     ///< where the held half belongs
    bool transformed_ = false;          ///< split has already transformed the parts
    std::vector<float> weak_weights_;   ///< one for a weak bin, else zero
    std::vector<float> strong_weights_; ///< the other way round
    std::optional<int> weights_update_; ///< the mask update that the weights were made of
    MaskRange weights_range_;
    int weights_weak_bins_ = 0;
    std::vector<Complex16> work16_;
};

} // namespace nivora
