#include "narrowband/output/resampler.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <bit>
#include <cmath>
#include <complex>
#include <numbers>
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
    std::uniform_int_distribution<int> sixteenths(1, 47);
    // Steps that leave the points between the stored rows, and steps in sixteenths of a sample that keep
    // every point on a row, as a playback at an even ratio of rates does.
    for (const auto& [signals, on_rows] : {std::pair{1, false}, {1, true}, {2, false}, {2, true}}) {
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
             ++point, resampler.advance(point % 7 == 0 ? 1
                                        : on_rows      ? sixteenths(random) / 16.0
                                                       : step(random))) {
            const Resampler::Stencil plain = resampler.plain_stencil();
            for (std::size_t kernel = 0; kernel < kernels.size(); ++kernel) {
                const Values values = kernels[kernel](resampler, ring, signals);
                for (int signal = 0; signal < signals; ++signal) {
                    const std::complex<double> expected = resampler.plain_value(plain, ring, signals, signal);
                    EXPECT_EQ(bits(values[signal].real()), bits(expected.real()))
                        << kernel << ' ' << signals << ' ' << on_rows << ' ' << signal << ' '
                        << resampler.index();
                    EXPECT_EQ(bits(values[signal].imag()), bits(expected.imag()))
                        << kernel << ' ' << signals << ' ' << on_rows << ' ' << signal << ' '
                        << resampler.index();
                }
            }
        }
    }
}

// Rounds of a small ring: a power of two's fraction of a sample is kept exactly, any other step to half a
// 2^32nd of a sample (a ratio off by 5e-10 at a quarter-sample step, which the delay's trim takes in), and
// the position goes round the end of the ring.
TEST(Resampler, StepsRoundTheRingWithoutDrift) {
    constexpr int SIZE = 64;
    for (const double step : {0.25, 1.0 / 64, 1.75, 0.3, 0.2500013, 2.9}) {
        Resampler resampler(Resampler::TAPS / 2, SIZE - 1); // starts at the ring's first sample
        for (int point = 1; point <= 10000; ++point) {
            resampler.advance(step);
            const double expected = std::fmod(point * step, SIZE);
            const double position = resampler.index() + resampler.fraction();
            const double apart =
                std::min(std::abs(position - expected), SIZE - std::abs(position - expected));
            if (step * 64 == std::floor(step * 64))
                ASSERT_EQ(position, expected) << step << ' ' << point;
            else
                ASSERT_LE(apart, point * 0x1p-33 + 1e-12) << step << ' ' << point;
            ASSERT_GE(resampler.index(), 0);
            ASSERT_LT(resampler.index(), SIZE);
            ASSERT_EQ(resampler.read_index(), (resampler.index() + Resampler::TAPS / 2) & (SIZE - 1));
        }
    }
}

// A tone read at eighths of a sample, as a narrow baseband is read for the sound card: up to 0.425 of the
// baseband's rate it keeps its level to 0.05 dB, and its images, one and more rates away, lie at least 65 dB
// down: the worst found lies 66.0 dB down, that of a tone at 0.4125 of the rate.
TEST(Resampler, KeepsThePassbandFlatAndItsImages65DbDown) {
    constexpr int SIZE = 1024;
    constexpr int STEPS = 8;
    const auto line = [](const std::vector<std::complex<double>>& signal, double frequency) {
        std::complex<double> sum;
        double weights = 0;
        for (std::size_t n = 0; n < signal.size(); ++n) {
            const double weight = std::pow(std::sin(std::numbers::pi * (n + 0.5) / signal.size()), 6);
            sum += weight * signal[n] * std::polar(1.0, -2 * std::numbers::pi * frequency * n);
            weights += weight;
        }
        return std::abs(sum / weights);
    };
    double worst_image = -999;
    for (double hz = 0.0125; hz <= 0.4251; hz += 0.0125) { // in cycles a sample
        std::vector<std::complex<float>> ring(SIZE);
        for (int n = 0; n < SIZE; ++n)
            ring[n] = std::polar(1.0F, static_cast<float>(2 * std::numbers::pi * hz * n));
        Resampler resampler(Resampler::TAPS, SIZE - 1);
        std::vector<std::complex<double>> read;
        for (int point = 0; point < (SIZE - 2 * Resampler::TAPS) * STEPS; ++point) {
            read.push_back(resampler.values<1>(ring)[0]);
            resampler.advance(1.0 / STEPS);
        }
        const double level = line(read, hz / STEPS);
        EXPECT_NEAR(20 * std::log10(level), 0, 0.05) << hz;
        for (const int rates : {-3, -2, -1, 1, 2, 3})
            worst_image = std::max(worst_image, 20 * std::log10(line(read, (hz + rates) / STEPS) / level));
    }
    RecordProperty("worst_image_db", std::to_string(worst_image));
    EXPECT_LT(worst_image, -65);
}

// Full-scale tones over the passband read at scattered positions, one signal and two, against the kernel
// itself worked out in doubles at each exact position: the stored rows, the straight line between them and
// the sums in floats stay within half the last bit of a 16-bit sample, and about a tenth of it on the whole
// (the straight line between rows gives the most: 0.45 and 0.11).
TEST(Resampler, KeepsToTheExactKernelWithinHalfABit) {
    constexpr int SIZE = 1024;
    constexpr int HALF = Resampler::TAPS / 2;
    constexpr double FULL_SCALE = 32767;
    const auto exact_weights = [](double offset) {
        const double window_scale = 1 / std::cyl_bessel_i(0.0, 6.0);
        std::vector<double> weights(Resampler::TAPS);
        double sum = 0;
        for (int tap = 0; tap < Resampler::TAPS; ++tap) {
            const double distance = tap - (HALF - 1) - offset;
            const double x = std::numbers::pi * distance;
            const double edge = distance / HALF;
            weights[tap] = (distance == 0 ? 1 : std::sin(x) / x) *
                           std::cyl_bessel_i(0.0, 6.0 * std::sqrt(std::max(0.0, 1 - edge * edge))) *
                           window_scale;
            sum += weights[tap];
        }
        for (double& weight : weights)
            weight /= sum;
        return weights;
    };
    std::vector<Values (*)(const Resampler&, std::span<const std::complex<float>>, int)> kernels{four_lanes};
#if defined(__x86_64__)
    if (__builtin_cpu_supports("avx2"))
        kernels.push_back(eight_lanes);
#endif
    std::mt19937 random;
    std::uniform_real_distribution<double> step(0.05, 1.5);
    std::uniform_int_distribution<int> sixteenths(1, 24);
    double worst = 0, squares = 0;
    long count = 0;
    for (const int signals : {1, 2}) {
        for (double hz = 0.0125; hz <= 0.4251; hz += 0.0125) { // in cycles a sample
            // Every other tone is read on the stored rows alone.
            const bool on_rows = std::lround(hz / 0.0125) % 2 == 0;
            std::vector<std::complex<float>> ring(std::size_t(SIZE) * signals);
            for (int n = 0; n < SIZE * signals; ++n)
                ring[n] =
                    std::polar(float(FULL_SCALE),
                               static_cast<float>(2 * std::numbers::pi * hz * (n / signals) + n % signals));
            Resampler resampler(Resampler::TAPS, SIZE - 1);
            while (resampler.read_index() < SIZE - Resampler::TAPS) {
                const int index = resampler.index();
                const std::vector<double> weights = exact_weights(resampler.fraction());
                for (const auto kernel : kernels) {
                    const Values values = kernel(resampler, ring, signals);
                    for (int signal = 0; signal < signals; ++signal) {
                        std::complex<double> expected;
                        for (int tap = 0; tap < Resampler::TAPS; ++tap)
                            expected += weights[tap] * std::complex<double>(
                                                           ring[(index - HALF + 1 + tap) * signals + signal]);
                        for (const double error : {values[signal].real() - expected.real(),
                                                   values[signal].imag() - expected.imag()}) {
                            worst = std::max(worst, std::abs(error));
                            squares += error * error;
                            ++count;
                        }
                    }
                }
                resampler.advance(on_rows ? sixteenths(random) / 16.0 : step(random));
            }
        }
    }
    RecordProperty("largest_error_lsb", std::to_string(worst));
    RecordProperty("rms_error_lsb", std::to_string(std::sqrt(squares / count)));
    EXPECT_LT(worst, 0.5);
    EXPECT_LT(std::sqrt(squares / count), 0.12);
}

} // namespace
} // namespace nivora
