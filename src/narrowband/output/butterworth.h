#pragma once

#include <array>
#include <cmath>
#include <complex>
#include <numbers>

namespace nivora {

/// A Butterworth low-pass for a complex signal, by the bilinear transform.
/// It works in double: in float the fifth order is several dB out at its lowest cut-offs.
template <int Order>
class Butterworth {
public:
    using Sample = std::complex<double>;

    /// `cutoff` is the -3 dB point as a fraction of the sampling rate.
    explicit Butterworth(double cutoff = 0.25) {
        const double warped = std::tan(std::numbers::pi * cutoff);
        std::array<Sample, Order + 1> denominator{1.0};
        for (int n = 0; n < Order; ++n) {
            const Sample analog = std::polar(warped, std::numbers::pi * (0.5 + (n + 0.5) / Order));
            const Sample pole = (1.0 + analog) / (1.0 - analog);
            // Multiply in this pole and one zero at half the sampling rate, keeping the gain at DC.
            for (int k = n + 1; k > 0; --k) {
                denominator[k] -= pole * denominator[k - 1];
                forward_[k] += forward_[k - 1];
            }
            for (double& tap : forward_)
                tap *= 0.5 * std::abs(1.0 - pole);
        }
        for (int k = 0; k <= Order; ++k)
            feedback_[k] = denominator[k].real();
    }

    Sample operator()(Sample input) {
        Running running(*this);
        const Sample output = running(input);
        running.keep(*this);
        return output;
    }

    /// The same over a block, in place, with the state kept in registers meanwhile.
    template <class Get>
    void filter(int count, Get get) {
        Running running(*this);
        for (int n = 0; n < count; ++n) {
            Sample& value = get(n);
            value = running(value);
        }
        running.keep(*this);
    }

    /// A copy of the filter that works on the real and the imaginary part side by side, each with the same
    /// operations as a complex sample would have: the results are the same to the bit.
    class Running {
    public:
        explicit Running(const Butterworth& filter) {
            for (int k = 0; k <= Order; ++k) {
                forward_[k] = Pair{filter.forward_[k], filter.forward_[k]};
                feedback_[k] = Pair{filter.feedback_[k], filter.feedback_[k]};
            }
            for (int k = 0; k < Order; ++k)
                state_[k] = Pair{filter.state_[k].real(), filter.state_[k].imag()};
        }

        Sample operator()(Sample sample) {
            const Pair input{sample.real(), sample.imag()};
            const Pair output = forward_[0] * input + state_[0];
            for (int k = 1; k < Order; ++k)
                state_[k - 1] = forward_[k] * input + state_[k] - feedback_[k] * output;
            state_[Order - 1] = forward_[Order] * input - feedback_[Order] * output;
            return {output[0], output[1]};
        }

        void keep(Butterworth& filter) const {
            for (int k = 0; k < Order; ++k)
                filter.state_[k] = {state_[k][0], state_[k][1]};
        }

    private:
        using Pair = double __attribute__((vector_size(16)));
        std::array<Pair, Order + 1> forward_;
        std::array<Pair, Order + 1> feedback_;
        std::array<Pair, Order> state_;
    };

private:
    std::array<double, Order + 1> forward_{1.0};
    std::array<double, Order + 1> feedback_{};
    std::array<Sample, Order> state_{};
};

} // namespace nivora
