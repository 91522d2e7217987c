/*
 * Checks the second FFT against a slow reference transform, in floats and in 16-bit fixed point,
 * and then together with the stages around it. The parameterised tests write weak and strong parts
 * into a timf2 ring, transform them and compare each channel with expected_bins(). The last test
 * sends two close tones through the first FFT, the back transform and the second FFT, and checks
 * that they come apart and that the waterfall keeps its scale. Most transforms start near the end
 * of the ring, so that wrapping is covered as well.
 */
#include "wideband/fft2/second_transformer.h"

#include "wideband/first_fft/waterfall_line.h"
#include "wideband/timf2/back_transformer.h"
#include "wideband/timf2_fixture.h"

#include <gtest/gtest.h>

namespace nivora::test {
namespace {

constexpr int RING_POINTS = 4096;
// The first 100 points lie before the end of the ring and the rest wrap round to its beginning.
constexpr int START = RING_POINTS - 100;

/// The largest difference from `expected`, relative to its peak.
double worst_error(std::span<const Complex> bins, int channel, int channels,
                   std::span<const ComplexDouble> expected) {
    double error = 0;
    double peak = 0;
    for (std::size_t bin = 0; bin < expected.size(); ++bin) {
        // The channels are interleaved within a bin: with two channels, bin 3 of channel 1 is at 3
        // * 2 + 1 = 7.
        error = std::max(error, std::abs(ComplexDouble(bins[bin * channels + channel]) - expected[bin]));
        peak = std::max(peak, std::abs(expected[bin]));
    }
    // `expected` must not be all zero, or this divides by zero.
    return error / peak;
}

// The reference works on the sum of the weak and strong parts, since the second FFT puts together
// again what was split. `start + i` may pass the end of the ring, whose accessors wrap it.
std::vector<ComplexDouble> expected_bins(const Timf2Ring& ring, int channel, std::span<const float> window,
                                         float scale, int start = START) {
    std::vector<Complex> points;
    for (int i = 0; i < std::ssize(window); ++i)
        points.push_back((ring.weak(start + i, channel) + ring.strong(start + i, channel)) * window[i] *
                         scale);
    return reference_dft(points, +1);
}

class SecondTransform : public testing::TestWithParam<std::tuple<int, int, int>> {
protected:
    // These come before `window` because members are initialised in the order of their
    // declaration.
    const int size = std::get<0>(GetParam());
    const int channels = std::get<1>(GetParam());
    const int window_power = std::get<2>(GetParam());
    const std::vector<float> window = make_window_float(WINDOW_FULL, size, window_power);
};

TEST_P(SecondTransform, InFloatsIsTheWindowedInverseTransformOfBothParts) {
    // Across the end of the ring, and within it.
    for (const auto& [float_ring, start] : {std::pair{true, START}, {false, START}, {true, 0}}) {
        const OwnedRing ring(RING_POINTS, channels, float_ring);
        const auto values = noise(2 * channels * size);
        // Point and channel both come from i: with two channels, i = 513 is point 256 of channel
        // 1. The parts get different noise, so leaving one out or swapping channels shows up as an
        // error.
        for (int i = 0; i < channels * size; ++i) {
            ring->set_weak(start + i / channels, i % channels, 6000.0F * values[2 * i]);
            ring.set_strong(start + i / channels, i % channels, 12000.0F * values[2 * i + 1]);
        }
        std::vector<Complex> bins(channels * size);
        SecondTransformer({size, window_power, false, 0}, ring).transform(start, bins);
        for (int channel = 0; channel < channels; ++channel)
            EXPECT_LT(worst_error(bins, channel, channels, expected_bins(ring, channel, window, 1, start)),
                      1e-5)
                << float_ring << " " << start;
    }
}

TEST_P(SecondTransform, InFixedPointIsScaledAndSaturates) {
    constexpr int HALVINGS = 6;
    // With two channels and a window the fixed-point result comes out twice as large.
    const float doubling = channels == 2 && window_power != 0 ? 2 : 1;
    // The window counts relative to its middle value, and each halving divides by two, 64 in all.
    const float scale = doubling / window[size / 2] / (1 << HALVINGS);
    // Chosen so that the peak comes to 16000, half the range of 16 bits. For 1024 points, one
    // channel and no window it is 16000 * 64 / 1024 = 1000, and 1000 * 1024 / 64 is 16000 again. A
    // window passes half of the sum, hence the last factor of 2.
    const float half_scale = 16000.0F * (1 << HALVINGS) / size / doubling * (window_power != 0 ? 2 : 1);

    const OwnedRing ring(RING_POINTS, channels, false);
    SecondTransformer stage({size, window_power, true, HALVINGS}, ring);
    std::vector<Complex16> bins(channels * size);
    // The tones fall on bins 37 and 87, so that mixed-up channels cannot agree with the reference.
    for (int channel = 0; channel < channels; ++channel)
        ring.set_weak(START, channel, tone(size, (37.0 + 50 * channel) / size, half_scale));
    stage.transform(START, bins);
    for (int channel = 0; channel < channels; ++channel)
        EXPECT_LT(
            worst_error(stage.widen(bins), channel, channels, expected_bins(ring, channel, window, scale)),
            0.01);

    // A constant 60000 in all puts 60000 * 512 / 64 = 480000 into bin 0 even at the smaller size
    // without a window. It has to stop at the 16-bit limit and not wrap round.
    for (int i = 0; i < size; ++i) {
        ring->set_weak(START + i, 0, 30000);
        ring.set_strong(START + i, 0, 30000);
    }
    stage.transform(START, bins);
    EXPECT_GT(bins[0].re, 32000);
}

/// The powers of a second FFT four times finer than the first, of `input` taken through both.
std::vector<float> finer_spectrum(std::span<const Complex> input, bool fixed_point) {
    constexpr int SIZE1 = 256;
    constexpr int SIZE2 = 4 * SIZE1;
    const OwnedRing ring(RING_POINTS, 1, !fixed_point);
    BackTransformer back({SIZE1, SIZE1 / 2, 2, 4, fixed_point}, ring);
    // Blocks overlap by half, so that the back transforms add up to the signal again.
    for (int first = 0; first + SIZE1 <= std::ssize(input); first += SIZE1 / 2) {
        back.split(first_fft_of(input.subspan(first, SIZE1), 2), std::vector<float>(SIZE1), {0, SIZE1 - 1});
        back.write(START + first);
    }
    SecondTransformer forward({SIZE2, 2, fixed_point, 6}, ring);
    std::vector<Complex> bins(SIZE2);
    if (fixed_point) {
        std::vector<Complex16> stored(SIZE2);
        // Starts one block in: the 1024 points keep clear of both ends of the 1536, where blocks
        // have no neighbour to overlap with.
        forward.transform(START + SIZE1, stored);
        std::ranges::copy(forward.widen(stored), bins.begin());
    } else {
        forward.transform(START + SIZE1, bins);
    }
    std::vector<float> power(SIZE2);
    std::vector<float> sum(SIZE2);
    measure_bin_power(bins, power, sum);
    return sum;
}

TEST(SecondFft, ResolvesTwoTonesOneFirstFftBinCouldNotAndKeepsTheWaterfallScale) {
    constexpr double FIRST = 40.3 / 256;  // off the bins' centres, so that they leak
    constexpr double SECOND = 42.3 / 256; // two first-FFT bins above
    constexpr int LENGTH = 1536;
    const auto two_tones = [&](double amplitude) {
        auto sum = tone(LENGTH, FIRST, amplitude);
        const auto other = tone(LENGTH, SECOND, amplitude);
        for (int i = 0; i < LENGTH; ++i)
            sum[i] += other[i];
        return sum;
    };
    // The bins of the first FFT where the tones fall, four times over.
    std::vector<int> expected;
    for (const double frequency : {FIRST, SECOND}) {
        const auto bins = first_fft_of(tone(256, frequency, 1), 2);
        const auto louder = [](Complex a, Complex b) { return std::norm(a) < std::norm(b); };
        // The loudest bin is searched for, not calculated, and scaled by SIZE2 / SIZE1 = 4.
        expected.push_back(4 * static_cast<int>(std::ranges::max_element(bins, louder) - bins.begin()));
    }
    ASSERT_EQ(std::abs(expected[1] - expected[0]), 8);

    for (const bool fixed_point : {false, true}) {
        SCOPED_TRACE(fixed_point ? "16 bits" : "floats");
        const auto weak = finer_spectrum(two_tones(3), fixed_point);
        const auto strong = finer_spectrum(two_tones(30), fixed_point);
        // Each within the first-FFT bin of its tone.
        const auto peak_near = [&](int bin) {
            // Looks at five fine bins. The first tone is at 4 * 40.3 = 161.2, while its coarse bin
            // 40 maps to 160, so the true peak is within two bins.
            return static_cast<int>(std::max_element(weak.begin() + bin - 2, weak.begin() + bin + 3) -
                                    weak.begin());
        };
        const int lower = peak_near(std::min(expected[0], expected[1]));
        const int upper = peak_near(std::max(expected[0], expected[1]));
        ASSERT_EQ(upper - lower, 8);
        const float dip = *std::min_element(weak.begin() + lower, weak.begin() + upper);
        EXPECT_GT(db(std::min(weak[lower], weak[upper]) / dip), 20);
        RecordProperty(fixed_point ? "dip_db_16" : "dip_db_float",
                       std::to_string(db(std::min(weak[lower], weak[upper]) / dip)));

        std::array<std::int16_t, 1> before{};
        std::array<std::int16_t, 1> after{};
        fill_waterfall_line(before, {lower, 1, 1}, 1024, [&](int bin, int) { return weak[bin]; });
        fill_waterfall_line(after, {lower, 1, 1}, 1024, [&](int bin, int) { return strong[bin]; });
        // Ten times the amplitude is 20 dB, and the line counts 100 to the dB. The tolerance of 5
        // is thus 0.05 dB.
        EXPECT_NEAR(after[0] - before[0], 2000, 5);
        RecordProperty(fixed_point ? "step_16" : "step_float", std::to_string(after[0] - before[0]));
    }
}

// Window power 0 stands for no window, which takes the other branch of each scale factor above.
INSTANTIATE_TEST_SUITE_P(SizesChannelsWindows, SecondTransform,
                         testing::Combine(testing::Values(512, 1024), testing::Values(1, 2),
                                          testing::Values(0, 2)));

} // namespace
} // namespace nivora::test
