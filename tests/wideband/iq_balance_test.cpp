#include "wideband/calibration/iq_balance.h"

#include "wideband/calibration/iq_segments.h"
#include "wideband/timf2_fixture.h"

#include <gtest/gtest.h>

namespace nivora::test {
namespace {

constexpr int BINS = 2048;
constexpr int SEGMENTS = 32;
constexpr int WINDOW_POWER = 4;

/// A receiver whose Q channel is too strong, turned and late.
struct Imbalance {
    double gain = 1.02;
    double degrees = 0;
    double skew = 0; ///< samples

    std::vector<Complex> spectrum_of_tone(double bin, double phase = 0) const {
        const double step = 2 * pi * (bin - BINS / 2) / BINS;
        std::vector<Complex> samples;
        for (int i = 0; i < BINS; ++i)
            samples.emplace_back(std::cos(phase + step * i),
                                 gain * std::sin(phase + step * (i - skew) + degrees * pi / 180));
        auto spectrum = first_fft_of(samples, WINDOW_POWER);
        // The seed follows the phase, so the measurements at phases 0, 1 and 2 take seeds 0, 100
        // and 200 and differ in noise as well.
        const auto floor = noise(BINS, static_cast<unsigned>(100 * phase));
        for (int i = 0; i < BINS; ++i)
            spectrum[i] += 0.01F * floor[i];
        return spectrum;
    }
};

/// Calibrates, and takes the result through its stored form.
std::vector<Complex> calibrate(const Imbalance& receiver) {
    IqBalance balance(BINS, 1, SEGMENTS);
    for (int segment = 0; segment <= SEGMENTS; ++segment) {
        // There are 33 tones for 32 segments, since the first and last positions are half segments
        // at the ends. The clamp keeps these tones off the edge: 0.3 becomes 12.3, and 2048.3
        // becomes 2035.7.
        const double bin = std::clamp(segment * BINS / SEGMENTS + 0.3, 12.3, BINS - 12.3);
        for (int i = 0; i < IqBalance::MEASUREMENTS; ++i)
            EXPECT_EQ(balance.measure({receiver.spectrum_of_tone(bin, i)}).segment, segment);
    }
    std::vector<Complex> correction = balance.correction().value();
    iqcal_interpolate_segments(iqcal_compact_segments(correction, SEGMENTS, 1), 1, correction);
    return correction;
}

double rejection_db(const Imbalance& receiver, std::span<const Complex> correction, int bin) {
    // The image of a bin lies at BINS - bin, so the bin must be from 1 to BINS - 1. Below the
    // centre the factor applies conjugated.
    const auto spectrum = receiver.spectrum_of_tone(bin);
    const Complex leak = bin < BINS / 2 ? std::conj(correction[bin]) : correction[bin];
    return db(std::norm(spectrum[bin]) / std::norm(spectrum[BINS - bin] - leak * std::conj(spectrum[bin])));
}

TEST(IqBalance, TakesTheImageSixtyDbDown) {
    constexpr int SEGMENT = BINS / SEGMENTS;
    // With a skew the phase crosses pi at the centre, where an arithmetic mean would turn it round.
    for (const auto& [receiver, nearest] :
         {std::pair{Imbalance{.degrees = 2}, 2 * SEGMENT}, {{.skew = 0.01}, 8}}) {
        const auto correction = calibrate(receiver);
        double worst = 200;
        for (int offset = nearest; offset <= BINS / 2 - SEGMENT; offset += 13)
            for (const int bin : {BINS / 2 - offset, BINS / 2 + offset})
                worst = std::min(worst, rejection_db(receiver, correction, bin));
        // An all-zero correction changes nothing. With 2 percent of gain and 2 degrees the image
        // is then about 34 dB down.
        EXPECT_LT(rejection_db(receiver, std::vector<Complex>(BINS), 500), 40);
        EXPECT_GT(worst, 60);
        RecordProperty("worst_db_" + std::to_string(nearest), std::to_string(worst));
    }
}

TEST(IqBalance, TakesOnlySteadyTonesThatBothChannelsAgreeOn) {
    using enum IqBalance::Verdict;
    const auto at = [](double bin) { return Imbalance().spectrum_of_tone(bin); };
    IqBalance balance(BINS, 2, SEGMENTS);
    EXPECT_EQ(balance.measure({noise(BINS), noise(BINS)}).verdict, UNSTABLE);
    EXPECT_EQ(balance.measure(make_per_channel<Complex>(2, BINS)).verdict, NO_SIGNAL);
    // Only 0.4 bins apart, but 96 is the border between the segments centred on 64 and 128.
    EXPECT_EQ(balance.measure({at(95.8), at(96.2)}).verdict, CHANNELS_DIFFER);

    // Neither the half segment at the top nor the centre is of any use alone.
    for (const double bin : {BINS - 10.0, BINS / 2 + 20.0}) {
        // Tones at 2038 and 1044 belong to segments 32 and 16. Each takes its full number of
        // measurements and refuses one more.
        for (int i = 0; i < IqBalance::MEASUREMENTS; ++i)
            EXPECT_EQ(balance.measure({at(bin), at(bin)}).verdict, TAKEN);
        EXPECT_EQ(balance.measure({at(bin), at(bin)}).verdict, SEGMENT_COMPLETE);
    }
    EXPECT_FALSE(balance.correction());
}

} // namespace
} // namespace nivora::test
