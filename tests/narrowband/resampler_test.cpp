#include "narrowband/output/resampler.h"

#include <gtest/gtest.h>

#include <bit>
#include <cmath>
#include <complex>
#include <random>
#include <span>
#include <vector>

namespace nivora {
namespace {

std::uint64_t bits(double value) {
    return std::bit_cast<std::uint64_t>(value);
}

using Values = std::vector<std::complex<double>>;

template <bool Wide>
[[gnu::always_inline]] inline Values values_as(const Resampler& resampler,
                                               std::span<const std::complex<float>> ring, int signals) {
    if (signals == 1)
        return {resampler.values<1, Wide>(ring)[0]};
    const auto both = resampler.values<2, Wide>(ring);
    return {both[0], both[1]};
}

Values four_lanes(const Resampler& resampler, std::span<const std::complex<float>> ring, int signals) {
    return values_as<false>(resampler, ring, signals);
}

#if defined(__x86_64__)
[[gnu::target("avx2")]] Values eight_lanes(const Resampler& resampler,
                                           std::span<const std::complex<float>> ring, int signals) {
    return values_as<true>(resampler, ring, signals);
}
#endif

TEST(Resampler, TheVectorSumsAreThoseOfThePlainTwinToTheBit) {
    std::vector<Values (*)(const Resampler&, std::span<const std::complex<float>>, int)> kernels{four_lanes};
#if defined(__x86_64__)
    if (__builtin_cpu_supports("avx2"))
        kernels.push_back(eight_lanes);
#endif
    constexpr int SIZE = 256;
    std::mt19937 random;
    std::normal_distribution<float> amplitude(0, 3000);
    std::uniform_real_distribution<double> step(0, 3);
    for (const int signals : {1, 2}) {
        std::vector<std::complex<float>> ring(std::size_t(SIZE) * signals);
        for (std::complex<float>& sample : ring)
            sample = {amplitude(random), amplitude(random)};
        // Silence, overload, signed zeros, infinities and values that are not numbers.
        for (const auto& [at, value] : {std::pair{10, std::complex<float>(0, -0.0f)},
                                        {60, {3e38f, -3e38f}},
                                        {110, {INFINITY, 1}},
                                        {160, {NAN, -INFINITY}},
                                        {200, {1e-40f, -1e-40f}}})
            ring[std::size_t(at) * signals] = value;
        // Every point of three rounds of the ring, so that the stencils also reach across its end.
        Resampler resampler(0, SIZE - 1);
        for (int point = 0; point < 3 * SIZE / 1.5;
             ++point, resampler.advance(point % 7 == 0 ? 1 : step(random))) {
            const Resampler::Stencil plain = resampler.plain_stencil();
            for (std::size_t kernel = 0; kernel < kernels.size(); ++kernel) {
                const Values values = kernels[kernel](resampler, ring, signals);
                for (int signal = 0; signal < signals; ++signal) {
                    const std::complex<double> expected = resampler.plain_value(plain, ring, signals, signal);
                    EXPECT_EQ(bits(values[signal].real()), bits(expected.real()))
                        << kernel << ' ' << signals << ' ' << signal << ' ' << resampler.index();
                    EXPECT_EQ(bits(values[signal].imag()), bits(expected.imag()))
                        << kernel << ' ' << signals << ' ' << signal << ' ' << resampler.index();
                }
            }
        }
    }
}

} // namespace
} // namespace nivora
