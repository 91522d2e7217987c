#include "wideband/fft2/second_transformer.h"

#include "wideband/timf2_fixture.h"

#include <gtest/gtest.h>

namespace nivora::test {
namespace {

constexpr int RING_POINTS = 4096;
constexpr int START = RING_POINTS - 100;

/// The largest difference from `expected`, relative to its peak.
double worst_error(std::span<const Complex> bins, int channel, int channels,
                   std::span<const ComplexDouble> expected) {
    double error = 0;
    double peak = 0;
    for (std::size_t bin = 0; bin < expected.size(); ++bin) {
        error = std::max(error, std::abs(ComplexDouble(bins[bin * channels + channel]) - expected[bin]));
        peak = std::max(peak, std::abs(expected[bin]));
    }
    return error / peak;
}

std::vector<ComplexDouble> expected_bins(const Timf2Ring& ring, int channel, std::span<const float> window,
                                         float scale) {
    std::vector<Complex> points;
    for (int i = 0; i < std::ssize(window); ++i)
        points.push_back((ring.weak(START + i, channel) + ring.strong(START + i, channel)) * window[i] *
                         scale);
    return reference_dft(points, +1);
}

class SecondTransform : public testing::TestWithParam<std::tuple<int, int, int>> {
protected:
    const int size = std::get<0>(GetParam());
    const int channels = std::get<1>(GetParam());
    const int window_power = std::get<2>(GetParam());
    const std::vector<float> window = make_window_float(WINDOW_FULL, size, window_power);
};

TEST_P(SecondTransform, InFloatsIsTheWindowedInverseTransformOfBothParts) {
    for (const bool float_ring : {true, false}) {
        const OwnedRing ring(RING_POINTS, channels, float_ring);
        const auto values = noise(2 * channels * size);
        for (int i = 0; i < channels * size; ++i) {
            ring->set_weak(START + i / channels, i % channels, 6000.0F * values[2 * i]);
            ring.set_strong(START + i / channels, i % channels, 12000.0F * values[2 * i + 1]);
        }
        std::vector<Complex> bins(channels * size);
        SecondTransformer({size, window_power, false, 0}, ring).transform(START, bins);
        for (int channel = 0; channel < channels; ++channel)
            EXPECT_LT(worst_error(bins, channel, channels, expected_bins(ring, channel, window, 1)), 1e-5);
    }
}

TEST_P(SecondTransform, InFixedPointIsScaledAndSaturates) {
    constexpr int HALVINGS = 6;
    const float doubling = channels == 2 && window_power != 0 ? 2 : 1;
    const float scale = doubling / window[size / 2] / (1 << HALVINGS);
    const float half_scale = 16000.0F * (1 << HALVINGS) / size / doubling * (window_power != 0 ? 2 : 1);

    const OwnedRing ring(RING_POINTS, channels, false);
    SecondTransformer stage({size, window_power, true, HALVINGS}, ring);
    std::vector<Complex16> bins(channels * size);
    for (int channel = 0; channel < channels; ++channel)
        ring.set_weak(START, channel, tone(size, (37.0 + 50 * channel) / size, half_scale));
    stage.transform(START, bins);
    for (int channel = 0; channel < channels; ++channel)
        EXPECT_LT(
            worst_error(stage.widen(bins), channel, channels, expected_bins(ring, channel, window, scale)),
            0.01);

    for (int i = 0; i < size; ++i) {
        ring->set_weak(START + i, 0, 30000);
        ring.set_strong(START + i, 0, 30000);
    }
    stage.transform(START, bins);
    EXPECT_GT(bins[0].re, 32000);
}

INSTANTIATE_TEST_SUITE_P(SizesChannelsWindows, SecondTransform,
                         testing::Combine(testing::Values(512, 1024), testing::Values(1, 2),
                                          testing::Values(0, 2)));

} // namespace
} // namespace nivora::test
