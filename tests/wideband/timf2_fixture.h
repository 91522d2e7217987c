#pragma once

#include "dsp/signals.h"
#include "dsp/windows.h"
#include "wideband/timf2/timf2_ring.h"

#include <numbers>

namespace nivora::test {

using std::numbers::pi;

inline double db(double power_ratio) {
    return 10 * std::log10(power_ratio);
}

/// A timf2 ring with memory of its own.
class OwnedRing {
public:
    OwnedRing(int points, int channels, bool is_float)
        : floats_(is_float ? 4 * channels * points : 0), float_power_(points),
          shorts_(is_float ? 0 : 4 * channels * points), short_power_(points),
          view_(is_float ? Timf2Ring(floats_, float_power_, channels)
                         : Timf2Ring(shorts_, short_power_, channels)) {}

    const Timf2Ring* operator->() const { return &view_; }
    operator const Timf2Ring&() const { return view_; }

    void set_weak(int first, int channel, std::span<const Complex> values) const {
        for (int i = 0; i < std::ssize(values); ++i)
            view_.set_weak(first + i, channel, values[i]);
        view_.update_power(first, static_cast<int>(values.size()));
    }
    /// The strong part of a channel is stored like the weak part of a further one.
    void set_strong(int point, int channel, Complex value) const {
        view_.set_weak(point, view_.channels() + channel, value);
    }

private:
    std::vector<float> floats_, float_power_;
    std::vector<std::int16_t> shorts_;
    std::vector<std::int32_t> short_power_;
    Timf2Ring view_;
};

inline std::vector<Complex> tone(int count, double cycles_per_sample, double amplitude) {
    std::vector<Complex> samples;
    for (int i = 0; i < count; ++i)
        samples.emplace_back(std::polar(amplitude, 2 * pi * cycles_per_sample * i));
    return samples;
}

/// What the first FFT makes of I/Q samples: the conjugate spectrum, with zero frequency in the middle.
inline std::vector<Complex> first_fft_of(std::span<const Complex> samples, int window_power) {
    const int size = static_cast<int>(samples.size());
    const std::vector<float> window = make_window_float(WINDOW_FULL, size, window_power);
    std::vector<Complex> bins(size);
    for (int i = 0; i < size; ++i)
        bins[i] = samples[i] * window[i];
    const auto spectrum = reference_dft(bins);
    for (int i = 0; i < size; ++i)
        bins[i] = Complex(std::conj(spectrum[(i + size / 2) % size]));
    return bins;
}

} // namespace nivora::test
