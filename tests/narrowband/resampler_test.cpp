#include "narrowband/output/resampler.h"

#include <gtest/gtest.h>

#include <bit>
#include <cmath>
#include <complex>
#include <random>
#include <vector>

namespace nivora {
namespace {

std::uint64_t bits(double value) { return std::bit_cast<std::uint64_t>(value); }

TEST(Resampler, TheVectorSumsAreThoseOfThePlainTwinToTheBit) {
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
        for (int point = 0; point < 3 * SIZE / 1.5; ++point, resampler.advance(point % 7 == 0 ? 1 : step(random))) {
            const Resampler::Stencil plain = resampler.plain_stencil();
            const auto values = signals == 1 ? std::vector{resampler.values<1>(ring)[0]}
                                             : std::vector{resampler.values<2>(ring)[0], resampler.values<2>(ring)[1]};
            for (int signal = 0; signal < signals; ++signal) {
                const std::complex<double> expected = resampler.plain_value(plain, ring, signals, signal);
                EXPECT_EQ(bits(values[signal].real()), bits(expected.real()))
                    << signals << ' ' << signal << ' ' << resampler.index();
                EXPECT_EQ(bits(values[signal].imag()), bits(expected.imag()))
                    << signals << ' ' << signal << ' ' << resampler.index();
            }
        }
    }
}

} // namespace
} // namespace nivora
