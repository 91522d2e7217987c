#pragma once

#include <cstdint>
#include <span>
#include <vector>

namespace nivora {

struct Complex16 {
    std::int16_t re = 0;
    std::int16_t im = 0;
};

inline std::span<Complex16> as_complex16(std::span<std::int16_t> pairs) {
    return {reinterpret_cast<Complex16*>(pairs.data()), pairs.size() / 2};
}

/// A complex transform in 16-bit fixed point, in natural order. Every sum saturates, and chosen stages
/// halve their results to keep them in range. The plan is only read, so threads may share it.
class Fft16 {
public:
    Fft16() = default;
    /// Radix-2 stage i (0 is the first) halves when bit i of `halved_stages` is set.
    Fft16(int size, unsigned halved_stages);

    /// For the backward first FFT: `halvings` stages in a row, ahead of the last two or three.
    static Fft16 for_back_transform(int size, int halvings);
    /// For the second FFT: the last `halvings` stages, but never the first two.
    static Fft16 for_second_fft(int size, int halvings);

    /// With e^-j, in place. `data` holds size points, each of `lanes` sequences side by side.
    void forward(std::span<Complex16> data, int lanes = 1) const;
    /// With e^+j.
    void inverse(std::span<Complex16> data, int lanes = 1) const;

private:
    int size_ = 0;
    unsigned halved_stages_ = 0;
    std::vector<Complex16> twiddles_;
};

} // namespace nivora
