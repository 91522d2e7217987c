/*
 * Serves the engine interface with the shared radix-2 loops. The transform overloads differ only
 * in sample type and lead to run, which converts, weights and if need be conjugates the points
 * into the output and transforms them there. Sums of pairs are formed in the output first and then
 * take the same path.
 */
#include "dsp/fft/engine.h"

#include "dsp/fft/radix2.h"

namespace nivora {
namespace {

class PlainFft final : public FftEngine {
public:
    explicit PlainFft(int size) : size_(size), twiddles_(make_twiddles<float>(size)) {}

    // The radix-2 loops take their length from the span, so the output is cut to size_ here.
    void transform(std::span<const std::int16_t> pairs, FftWeights weights, FftForm form,
                   std::span<Complex> out) override {
        run(pairs, weights, form, out.first(size_));
    }
    void transform(std::span<const std::int32_t> pairs, FftWeights weights, FftForm form,
                   std::span<Complex> out) override {
        run(pairs, weights, form, out.first(size_));
    }
    void transform(std::span<const float> pairs, FftWeights weights, FftForm form,
                   std::span<Complex> out) override {
        run(pairs, weights, form, out.first(size_));
    }

    void transform_sums(std::span<const float> points, std::span<const float> window, FftForm form,
                        std::span<Complex> out) override {
        out = out.first(size_);
        // The window is read at every point, so unlike the weights of transform it may not be
        // empty.
        for (int t = 0; t < size_; ++t)
            out[t] = window[t] * (Complex(points[4 * t], points[4 * t + 1]) +
                                  Complex(points[4 * t + 2], points[4 * t + 3]));
        // Input and output may coincide, since run reads point t completely before it writes
        // out[t].
        run(as_floats(std::span<const Complex>(out)), {}, form, out);
    }

private:
    template <class Sample>
    void run(std::span<const Sample> pairs, FftWeights weights, FftForm form, std::span<Complex> out) const {
        for (int t = 0; t < size_; ++t) {
            Complex point(static_cast<float>(pairs[2 * t]), static_cast<float>(pairs[2 * t + 1]));
            if (!weights.re.empty())
                point = {point.real() * weights.re[t], point.imag() * weights.im[t]};
            // INVERSE conjugates before and after, CONJUGATED only after.
            out[t] = form == FftForm::INVERSE ? std::conj(point) : point;
        }
        radix2_forward(out, twiddles_);
        if (form != FftForm::FORWARD)
            for (Complex& bin : out)
                bin = std::conj(bin);
    }

    int size_;
    std::vector<Complex> twiddles_;
};

} // namespace

std::unique_ptr<FftEngine> make_plain_fft_engine(int size) {
    return std::make_unique<PlainFft>(size);
}

} // namespace nivora
