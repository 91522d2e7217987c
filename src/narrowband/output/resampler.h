#pragma once

#include <algorithm>
#include <array>
#include <cmath>
#include <complex>
#include <numbers>
#include <span>

namespace nivora {

/// Reads a ring at fractional positions through a windowed sinc of 32 points. A wide filter leaves the
/// baseband little room above its passband: up to 0.425 of the rate may be wanted, and this passes that
/// within 0.05 dB and leaves what it folds back 50 dB down, where four-point interpolation loses 4 dB. At
/// whole positions it gives the samples as they are.
class Resampler {
public:
    static constexpr int TAPS = 32;

    /// Starts so that `read_index` is the newest sample of the first point.
    Resampler(int read_index, int mask) : position_((read_index - LOOK_AHEAD) & mask), mask_(mask) {}

    /// The sample at or just before the position.
    int index() const { return static_cast<int>(position_); }
    /// The newest sample that value() needs.
    int read_index() const { return (index() + LOOK_AHEAD) & mask_; }

    /// The weights for the present position, oldest sample first.
    struct Stencil {
        int first; ///< ring index of the oldest sample, before masking
        std::array<float, TAPS> weights;
    };
    [[gnu::always_inline]] Stencil stencil() const {
        const int base = index();
        const double phase = (position_ - base) * PHASES;
        const int row = std::min(static_cast<int>(phase), PHASES - 1);
        const auto beyond = static_cast<float>(phase - row);
        const KernelTable& table = kernel_table();
        Stencil stencil{.first = base - LOOK_AHEAD + 1, .weights = {}};
        const std::array<float, TAPS>& before = table[row];
        const std::array<float, TAPS>& after = table[row + 1];
        for (int tap = 0; tap < TAPS; ++tap)
            stencil.weights[tap] = before[tap] + beyond * (after[tap] - before[tap]);
        return stencil;
    }

    /// One of `signals` interleaved signals at the position that `stencil` was made for.
    [[gnu::always_inline]] std::complex<double>
    value(const Stencil& stencil, std::span<const std::complex<float>> ring, int signals, int signal) const {
        // Four sums side by side, so that the additions need not wait for one another. Floats hold the sums
        // to a tenth of the last bit of a 16-bit sample.
        std::array<float, 4> re{}, im{};
        const int first = stencil.first & mask_;
        if (first + TAPS <= mask_ + 1) {
            const float* const samples = reinterpret_cast<const float*>(ring.data()) + 2 * signal;
            for (int tap = 0; tap < TAPS; ++tap) {
                const float* const sample = samples + 2 * (first + tap) * signals;
                re[tap % 4] += stencil.weights[tap] * sample[0];
                im[tap % 4] += stencil.weights[tap] * sample[1];
            }
        } else {
            for (int tap = 0; tap < TAPS; ++tap) {
                const std::complex<float> sample = ring[((first + tap) & mask_) * signals + signal];
                re[tap % 4] += stencil.weights[tap] * sample.real();
                im[tap % 4] += stencil.weights[tap] * sample.imag();
            }
        }
        return {(re[0] + re[1]) + (re[2] + re[3]), (im[0] + im[1]) + (im[2] + im[3])};
    }

    void advance(double samples) {
        position_ += samples;
        while (position_ >= mask_ + 1)
            position_ -= mask_ + 1;
    }

private:
    static constexpr int LOOK_AHEAD = TAPS / 2;
    /// Rows of weights from one sample to the next; between rows the weights are taken as straight.
    static constexpr int PHASES = 256;
    static constexpr double KAISER_BETA = 6;

    using KernelTable = std::array<std::array<float, TAPS>, PHASES + 1>;

    /// Row r holds the weights for a position r / PHASES of a sample past `index`.
    static const KernelTable& kernel_table() {
        static const KernelTable table = [] {
            KernelTable rows{};
            const double window_scale = 1 / std::cyl_bessel_i(0.0, KAISER_BETA);
            for (int row = 0; row <= PHASES; ++row) {
                const double offset = double(row) / PHASES;
                std::array<double, TAPS> weights;
                double sum = 0;
                for (int tap = 0; tap < TAPS; ++tap) {
                    const double distance = tap - (LOOK_AHEAD - 1) - offset;
                    const double x = std::numbers::pi * distance;
                    const double sinc = distance == 0 ? 1 : std::sin(x) / x;
                    const double edge = distance / LOOK_AHEAD;
                    const double window =
                        std::abs(edge) < 1
                            ? std::cyl_bessel_i(0.0, KAISER_BETA * std::sqrt(1 - edge * edge)) * window_scale
                            : 0;
                    weights[tap] = sinc * window;
                    sum += weights[tap];
                }
                // A steady signal keeps its level at every position.
                for (int tap = 0; tap < TAPS; ++tap)
                    rows[row][tap] = static_cast<float>(weights[tap] / sum);
            }
            return rows;
        }();
        return table;
    }

    double position_;
    int mask_;
};

} // namespace nivora
