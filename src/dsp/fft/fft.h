#pragma once

#include "dsp/complex.h"
#include "dsp/fft/engine.h"
#include "dsp/vector/aligned_vector.h"

#include <memory>
#include <span>
#include <vector>

namespace nivora {

/// A complex transform of one power-of-two size, in natural order and unscaled: a forward and an inverse
/// transform in a row multiply by size(). A plan holds its own work area,
/// so each thread needs its own.
class Fft {
public:
    Fft() = default; ///< of size 0, to be assigned to
    explicit Fft(int size);

    int size() const { return size_; }

    /// X[k] = sum of x[t] e^(-j 2 pi k t / size), in place. `data` holds size() points, each of `channels`
    /// values side by side, and every channel is transformed. Anything beyond is left alone.
    void forward(std::span<Complex> data, int channels = 1);
    /// The same with e^(+j 2 pi k t / size).
    void inverse(std::span<Complex> data, int channels = 1);

    /// One channel from `in` to `out`, through `window` unless that is empty.
    void forward(std::span<const Complex> in, std::span<const float> window, std::span<Complex> out);
    void inverse(std::span<const Complex> in, std::span<const float> window, std::span<Complex> out);
    /// The inverse of window[t] x (points[2t] + points[2t + 1]), in one pass over the points.
    void inverse_of_sums(std::span<const Complex> points, std::span<const float> window,
                         std::span<Complex> out);

private:
    void transform(std::span<Complex> data, int channels, FftForm form);

    int size_ = 0;
    std::unique_ptr<FftEngine> engine_;
    AlignedVector<Complex> planes_; ///< made by the first call with several channels
};

/// The transform in double precision, for set-up work. Unlike Fft's, its inverse divides by the size.
class DoubleFft {
public:
    explicit DoubleFft(int size = 0);

    int size() const { return size_; }
    void forward(std::span<ComplexDouble> data) const;
    void inverse(std::span<ComplexDouble> data) const;

private:
    int size_;
    std::vector<ComplexDouble> twiddles_;
};

/// The forward transform of `count` real samples, at half the cost of a complex one.
class RealFft {
public:
    RealFft() = default;
    /// `window` is empty, or has a weight for each sample.
    explicit RealFft(int count, std::span<const float> window = {});

    /// Writes X[0] to X[count / 2], which is count / 2 + 1 bins. Unscaled.
    void forward(std::span<const float> samples, std::span<Complex> bins);
    void forward(std::span<const std::int16_t> samples, std::span<Complex> bins);
    void forward(std::span<const std::int32_t> samples, std::span<Complex> bins);

private:
    template <class Sample>
    void transform(std::span<const Sample> samples, std::span<Complex> bins);

    std::unique_ptr<FftEngine> engine_;
    std::vector<float> even_weights_;
    std::vector<float> odd_weights_;
    std::vector<Complex> twiddles_;
};

/// Moves zero frequency from the start of a spectrum to its middle, or back.
void fft_swap_halves(std::span<Complex> spectrum);

} // namespace nivora
