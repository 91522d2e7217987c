#pragma once

#include "dsp/complex.h"

#include <cstdint>
#include <memory>
#include <span>

namespace nivora {

enum class FftForm {
    FORWARD,    ///< X[k] = sum of x[t] e^(-j 2 pi k t / size)
    INVERSE,    ///< the same with e^+j
    CONJUGATED, ///< conj(X[k])
};

/// Factors for the two parts of every input point, or none. A window gives the same table twice.
struct FftWeights {
    std::span<const float> re;
    std::span<const float> im;
};

/// The one complex transform behind all the others: converts (re, im) pairs, weights them and transforms them
/// into `out`, in natural order and unscaled. `out` may be the input. An engine has a work area, so it serves
/// one thread at a time.
class FftEngine {
public:
    virtual ~FftEngine() = default;

    virtual void transform(std::span<const std::int16_t> pairs, FftWeights, FftForm,
                           std::span<Complex> out) = 0;
    virtual void transform(std::span<const std::int32_t> pairs, FftWeights, FftForm,
                           std::span<Complex> out) = 0;
    virtual void transform(std::span<const float> pairs, FftWeights, FftForm, std::span<Complex> out) = 0;
    /// The same of `window` x (a + b), where each point of `points` is the pair a followed by the pair b.
    virtual void transform_sums(std::span<const float> points, std::span<const float> window, FftForm,
                                std::span<Complex> out) = 0;
};

/// The fastest engine for this processor. `size` is a power of two.
std::unique_ptr<FftEngine> make_fft_engine(int size);

/// Its plain twin.
std::unique_ptr<FftEngine> make_plain_fft_engine(int size);

/// The engine for the sizes that are too small for the vectors: the plain twin's arithmetic, and its
/// results to the bit, in loops without branches.
std::unique_ptr<FftEngine> make_short_fft_engine(int size);

} // namespace nivora
