/*
 * Wraps the engines and the radix-2 loops into plans for complex, double-precision and real
 * transforms. Fft hands its data to one engine; interleaved channels are first spread over
 * planes_, transformed there one by one and joined again. DoubleFft needs nothing but its
 * twiddles. RealFft packs pairs of samples into complex points, runs a transform of half the
 * length and untangles the result in place.
 */
#include "dsp/fft/fft.h"

#include "dsp/fft/radix2.h"
#include "dsp/vector/channel_kernels.h"

#include <algorithm>

namespace nivora {

Fft::Fft(int size) : size_(size), engine_(make_fft_engine(size)) {}

void Fft::forward(std::span<Complex> data, int channels) {
    transform(data, channels, FftForm::FORWARD);
}

void Fft::inverse(std::span<Complex> data, int channels) {
    transform(data, channels, FftForm::INVERSE);
}

void Fft::forward(std::span<const Complex> in, std::span<const float> window, std::span<Complex> out) {
    engine_->transform(as_floats(in), {window, window}, FftForm::FORWARD, out);
}

void Fft::inverse(std::span<const Complex> in, std::span<const float> window, std::span<Complex> out) {
    engine_->transform(as_floats(in), {window, window}, FftForm::INVERSE, out);
}

void Fft::inverse_of_sums(std::span<const Complex> points, std::span<const float> window,
                          std::span<Complex> out) {
    engine_->transform_sums(as_floats(points), window, FftForm::INVERSE, out);
}

void Fft::transform(std::span<Complex> data, int channels, FftForm form) {
    if (channels == 1)
        return engine_->transform(as_floats(data), {}, form, data);

    // Cutting the span to size_ points keeps the splitting and joining away from anything beyond
    // them.
    data = data.first(std::size_t(size_) * channels);
    planes_.resize(data.size());
    separate_channels(data, channels, planes_);
    for (int channel = 0; channel < channels; ++channel) {
        const auto plane = std::span(planes_).subspan(std::size_t(channel) * size_, size_);
        engine_->transform(as_floats(plane), {}, form, plane);
    }
    join_channels(planes_, channels, data);
}

DoubleFft::DoubleFft(int size) : size_(size), twiddles_(make_twiddles<double>(size)) {}

void DoubleFft::forward(std::span<ComplexDouble> data) const {
    radix2_forward(data.first(size_), twiddles_);
}

// Conjugating before and after turns the sign of the exponent, so the forward loops serve both
// directions.
void DoubleFft::inverse(std::span<ComplexDouble> data) const {
    data = data.first(size_);
    for (ComplexDouble& value : data)
        value = std::conj(value);
    forward(data);
    for (ComplexDouble& value : data)
        value = std::conj(value) / static_cast<double>(size_);
}

// An empty window leaves both weight tables empty, which the engine takes as no weighting.
// Otherwise the weights split as the samples do, so the window's length must be even.
RealFft::RealFft(int count, std::span<const float> window)
    : engine_(make_fft_engine(count / 2)), twiddles_(make_twiddles<float>(count)) {
    for (std::size_t t = 0; t < window.size(); t += 2) {
        even_weights_.push_back(window[t]);
        odd_weights_.push_back(window[t + 1]);
    }
}

void RealFft::forward(std::span<const float> samples, std::span<Complex> bins) {
    transform(samples, bins);
}

void RealFft::forward(std::span<const std::int16_t> samples, std::span<Complex> bins) {
    transform(samples, bins);
}

void RealFft::forward(std::span<const std::int32_t> samples, std::span<Complex> bins) {
    transform(samples, bins);
}

// The even samples go in as real parts and the odd ones as imaginary parts. The spectrum of a real signal is
// symmetric, so the two are told apart afterwards and joined by one last radix-2 stage.
template <class Sample>
void RealFft::transform(std::span<const Sample> samples, std::span<Complex> bins) {
    const std::size_t half = twiddles_.size();
    engine_->transform(samples, {even_weights_, odd_weights_}, FftForm::FORWARD, bins);

    // Bin 0 holds the sum of the even samples as its real part and that of the odd ones as its
    // imaginary part. Samples 1, 2, 3, 4 give 4 + 6j, hence X[2] = -2 and X[0] = 10. The last bin
    // comes first because the next line overwrites bins[0].
    bins[half] = bins[0].real() - bins[0].imag();
    bins[0] = bins[0].real() + bins[0].imag();
    // Each round reads both mirrored bins before writing either. At 2 * k == half they are one
    // bin, and both writes give it the same value.
    for (std::size_t k = 1; 2 * k <= half; ++k) {
        const Complex mirror = std::conj(bins[half - k]);
        const Complex even = 0.5F * (bins[k] + mirror);
        const Complex odd = Complex(0, -0.5F) * (bins[k] - mirror) * twiddles_[k];
        bins[k] = even + odd;
        bins[half - k] = std::conj(even - odd);
    }
}

void fft_swap_halves(std::span<Complex> spectrum) {
    const auto middle = spectrum.begin() + spectrum.size() / 2;
    std::swap_ranges(spectrum.begin(), middle, middle);
}

} // namespace nivora
