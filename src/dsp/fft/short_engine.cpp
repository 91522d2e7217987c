// The transforms that are too short to fill the rows of the vector engine. They do the textbook transform's
// arithmetic in the textbook's order, so their results are those of the plain engine to the bit, but they
// load the points straight into bit-reversed order and give each pass its twiddles side by side, so that the
// loops have no branches and the compiler can vectorise the longer passes.

#include "dsp/fft/engine.h"

#include "dsp/fft/radix2.h"

#include <algorithm>
#include <utility>
#include <vector>

namespace nivora {
namespace {

class ShortFft final : public FftEngine {
public:
    explicit ShortFft(int size) : size_(size), order_(size), twiddles_(size), work_(size) {
        for (int t = 0; t < size; ++t)
            order_[t] = t;
        for_each_bit_reversed_pair(size, [&](int a, int b) { std::swap(order_[a], order_[b]); });
        // The pass that joins transforms of `span` points takes its twiddles from span on.
        const std::vector<Complex> turn = make_twiddles<float>(size);
        for (int span = 1, step = size / 2; span < size; span *= 2, step /= 2)
            for (int k = 0; k < span; ++k)
                twiddles_[span + k] = turn[k * step];
    }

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
        for (int t = 0; t < size_; ++t) {
            const Complex point = window[t] * (Complex(points[4 * t], points[4 * t + 1]) +
                                               Complex(points[4 * t + 2], points[4 * t + 3]));
            work_[order_[t]] = form == FftForm::INVERSE ? std::conj(point) : point;
        }
        finish(form, out.first(size_));
    }

private:
    /// Takes the points in, in bit-reversed order. The input may be `out`, so they go to the work area.
    template <class Sample>
    void run(std::span<const Sample> pairs, FftWeights weights, FftForm form, std::span<Complex> out) {
        for (int t = 0; t < size_; ++t) {
            Complex point(static_cast<float>(pairs[2 * t]), static_cast<float>(pairs[2 * t + 1]));
            if (!weights.re.empty())
                point = {point.real() * weights.re[t], point.imag() * weights.im[t]};
            work_[order_[t]] = form == FftForm::INVERSE ? std::conj(point) : point;
        }
        finish(form, out);
    }

    void finish(FftForm form, std::span<Complex> out) {
        Complex* data = work_.data();
        const Complex* twiddles = twiddles_.data();
        for (int span = 1; span < size_; span *= 2) {
            const Complex* turn = twiddles + span;
            for (int group = 0; group < size_; group += 2 * span) {
                Complex* low = data + group;
                Complex* high = low + span;
                for (int k = 0; k < span; ++k) {
                    const Complex even = low[k];
                    const Complex odd = high[k] * turn[k];
                    low[k] = even + odd;
                    high[k] = even - odd;
                }
            }
        }
        if (form == FftForm::FORWARD)
            std::copy(work_.begin(), work_.end(), out.begin());
        else
            for (int n = 0; n < size_; ++n)
                out[n] = std::conj(data[n]);
    }

    int size_;
    std::vector<int> order_;        ///< where each input point goes
    std::vector<Complex> twiddles_; ///< from 1 on, the twiddles of each pass after one another
    std::vector<Complex> work_;
};

} // namespace

std::unique_ptr<FftEngine> make_short_fft_engine(int size) {
    return std::make_unique<ShortFft>(size);
}

} // namespace nivora
