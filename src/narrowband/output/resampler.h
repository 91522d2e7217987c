#pragma once

#include <complex>
#include <span>

namespace nivora {

/// Reads a ring at fractional positions, by four-point Lagrange interpolation.
class Resampler {
public:
    /// Starts so that `read_index` is the newest sample of the first point.
    Resampler(int read_index, int mask) : position_((read_index - LOOK_AHEAD) & mask), mask_(mask) {}

    /// The sample at or just before the position.
    int index() const { return static_cast<int>(position_); }
    /// The newest sample that value() needs.
    int read_index() const { return (index() + LOOK_AHEAD) & mask_; }

    /// One of `signals` interleaved signals at the position.
    [[gnu::always_inline]] std::complex<double> value(std::span<const std::complex<float>> ring, int signals,
                                                      int signal) const {
        const int base = index();
        const auto at = [&](int offset) {
            return std::complex<double>(ring[((base + offset) & mask_) * signals + signal]);
        };
        const double t = position_ - base;
        const double outer = t * (t - 1) * (1.0 / 6);
        const double inner = (t + 1) * (t - 2) * 0.5;
        return outer * ((t + 1) * at(2) - (t - 2) * at(-1)) + inner * ((t - 1) * at(0) - t * at(1));
    }

    void advance(double samples) {
        position_ += samples;
        while (position_ >= mask_ + 1)
            position_ -= mask_ + 1;
    }

private:
    static constexpr int LOOK_AHEAD = 2;

    double position_;
    int mask_;
};

} // namespace nivora
