/*
 * Compares the float, double, real and 16-bit transforms with FFTW's double-precision result for
 * the same input. The inverse of Fft is unscaled, that of DoubleFft restores its input, and Fft16
 * halves its values on the way to stay within 16 bits, which the tests undo before comparing.
 */
#include "dsp/fft/fft.h"
#include "dsp/fft/fft16.h"
#include "dsp/signals.h"

#include <gtest/gtest.h>

#include <numbers>

namespace nivora::test {
namespace {

TEST(Fft, TransformsEveryChannelAndLeavesTheRestAlone) {
    constexpr int SIZE = 512;
    for (const int channels : {1, 2, 4}) {
        // One point more than the interleaved channels need, to show a write past the end.
        const auto input = noise(SIZE * channels + 1);
        auto data = input;
        Fft(SIZE).inverse(data, channels);
        EXPECT_EQ(data.back(), input.back());
        for (int channel = 0; channel < channels; ++channel) {
            std::vector<Complex> before, after;
            for (int t = 0; t < SIZE; ++t) {
                before.push_back(input[t * channels + channel]);
                after.push_back(data[t * channels + channel]);
            }
            EXPECT_LT(relative_error(after, reference_dft(before, 1)), 1e-6) << channel << " of " << channels;
        }
    }
}

TEST(DoubleFft, IsExactToDoublePrecisionAndItsInverseRestores) {
    const auto input = noise(1024);
    std::vector<ComplexDouble> data(input.begin(), input.end());
    const DoubleFft fft(1024);
    fft.forward(data);
    EXPECT_LT(relative_error(data, reference_dft(input)), 1e-14);
    // The division by 1024 is part of this inverse, so no scaling is needed before the comparison.
    fft.inverse(data);
    EXPECT_LT(relative_error(data, input), 1e-14);
}

TEST(RealFft, GivesTheLowerHalfOfTheSpectrumAtEverySize) {
    for (int count = 4; count <= 65536; count *= 2) {
        const auto pairs = noise(count / 2);
        // The same memory seen as `count` real samples.
        const auto samples = as_floats(std::span(pairs));
        auto expected = reference_dft(samples);
        // The upper half of a real signal's spectrum mirrors the lower, so count / 2 + 1 bins are
        // enough: 3 for 4 samples.
        expected.resize(count / 2 + 1);
        std::vector<Complex> bins(expected.size());
        RealFft(count).forward(samples, bins);
        EXPECT_LT(relative_error(bins, expected), 1e-6) << count;
    }
}

std::vector<Complex16> tone16(int size, int bin, double amplitude) {
    std::vector<Complex16> points(size);
    for (int t = 0; t < size; ++t) {
        const auto value = std::polar(amplitude, 2 * std::numbers::pi * bin * t / size + 0.5);
        points[t] = {std::int16_t(std::lround(value.real())), std::int16_t(std::lround(value.imag()))};
    }
    return points;
}

std::vector<Complex> widened(const std::vector<Complex16>& points, float scale = 1) {
    std::vector<Complex> values;
    for (const Complex16 point : points)
        values.push_back(scale * Complex(point.re, point.im));
    return values;
}

TEST(Fft16, EqualsTheExactTransformHalvedAsOftenAsAskedFor) {
    // The number of halvings done can be less than asked: 256 points asked for 7 get 6.
    const struct {
        int size, asked, halvings;
        bool back;
    } cases[] = {
        {256, 7, 6, false}, {256, 4, 4, false}, {512, 5, 5, false}, {256, 4, 4, true}, {2048, 5, 5, true}};
    for (const auto& [size, asked, halvings, back] : cases) {
        // The amplitude is chosen so that the peak ends near 16000, within 16 bits. For 256 points
        // and 6 halvings it is 1024000 / 256 = 4000, which sums to 1024000 and is halved to 16000.
        const auto input = tone16(size, 37, (16000 << halvings) / size);
        auto data = input;
        if (back)
            Fft16::for_back_transform(size, asked).forward(data);
        else
            Fft16::for_second_fft(size, asked).inverse(data);
        const auto expected = reference_dft(widened(input), back ? -1 : 1);
        // Multiplying by 2^halvings restores the scale. The tolerance of 0.5% is for the rounding
        // to 16 bits.
        EXPECT_LT(relative_error(widened(data, 1 << halvings), expected), 0.005) << size << ' ' << asked;
    }
}

TEST(Fft16, AnOverloadSaturatesWithoutTurningItsSign) {
    // Without halving, bin 0 would be 64 * 30000 = 1920000, far beyond 16 bits. It must stop at
    // the limits, as wrapping round could turn the sign.
    std::vector<Complex16> data(64, {30000, -30000});
    Fft16(64, 0).forward(data);
    EXPECT_EQ(data[0].re, INT16_MAX);
    EXPECT_EQ(data[0].im, INT16_MIN);
}

} // namespace
} // namespace nivora::test
