#pragma once

#include "dsp/cross_power.h"
#include "dsp/fft/fft.h"
#include "dsp/fft/fft16.h"
#include "wideband/timf2/timf2_ring.h"

#include <vector>

namespace nivora {

/// Puts the weak and the strong part of timf2 together again, windows them and transforms them with e^+j,
/// which gives the bin order of the first FFT. A bin holds one value for each RF channel.
class SecondTransformer {
public:
    struct Setup {
        int fft2_size;
        int window_power;
        bool fft2_mmx; ///< transform in 16 bits, from a 16-bit ring
        int halvings;  ///< a 16-bit result is scaled by 2^-halvings, at most by 4 / size
    };

    SecondTransformer(const Setup& setup, Timf2Ring ring);

    /// The transform of the points from `first` on; the first form in floats, the second in fixed point.
    void transform(int first, std::span<Complex> bins);
    void transform(int first, std::span<Complex16> bins);

    /// Fixed-point bins as floats, valid until the next call of any kind.
    std::span<const Complex> widen(std::span<const Complex16> bins);

private:
    void load(int first, std::span<Complex> points) const;

    Timf2Ring ring_;
    bool fixed_point_;
    std::vector<float> fft2_window_;
    Fft fft_;
    Fft16 fft16_;
    std::vector<Complex> work_; ///< for fixed point only
};

/// Stores the power of each bin and adds it to `sum`: for one RF channel, and for two.
void measure_bin_power(std::span<const Complex> bins, std::span<float> power, std::span<float> sum);
void measure_bin_power(std::span<const Complex> bins, std::span<CrossPower> power, std::span<CrossPower> sum);

} // namespace nivora
