/*
 * Checks the arithmetic between raw receiver data and the ring: sample conversion, decimation,
 * tuner frequencies, gaps in numbered datagrams, and filter design. Conversions write through a
 * feed into a small ring and are read back by position, so wrapping is tested along with the
 * values. The remaining checks call functions directly, and the filter is judged by its computed
 * frequency response.
 */
#include "hardware/net_receivers/sample_stream.h"
#include "hardware/perseus/perseus_device.h"
#include "hardware/receivers/crystal.h"
#include "hardware/receivers/sample_formats.h"
#include "hardware/sdr14/sdr14_parms.h"

#include <gtest/gtest.h>

#include <complex>
#include <numbers>

namespace nivora {
namespace {

/// What `store` puts into a small ring, starting near its end so that it has to wrap.
template <class Sample>
std::vector<Sample> stored(const std::function<void(RingFeed)>& store) {
    // Eight bytes fit before the end, so the fifth short or the third word is the first to wrap.
    // Positions keep counting past the ring's size, and index() turns them into offsets.
    constexpr int SIZE = 64, START = SIZE - 8;
    Bytes ring(SIZE);
    RingPositions<1> arrivals{"arrivals", {"reader"}};
    arrivals.shape(SIZE);
    arrivals.rewind(START);
    store({ring, arrivals});
    std::vector<Sample> samples;
    for (auto at = arrivals.position(0); at != arrivals.written(); at += sizeof(Sample))
        samples.push_back(get_le<Sample>(ring, arrivals.index(at)));
    return samples;
}

using Shorts = std::vector<std::int16_t>;
using Words = std::vector<std::int32_t>;

TEST(SampleFormats, ReachFullScaleAndKeepIAndQInStep) {
    EXPECT_EQ(stored<std::int16_t>([](RingFeed feed) {
                  store_offset_bytes(feed, Bytes{0, 255, 127, 128, 1, 2, 9});
              }),
              (Shorts{-32604, 32676, -92, 164, -32348, -32092}));
    EXPECT_EQ(stored<std::int16_t>([](RingFeed feed) {
                  store_signed_bytes(feed, Bytes{0x7F, 0x80});
              }),
              (Shorts{32512, -32768}));
    EXPECT_EQ(stored<std::int32_t>([](RingFeed feed) {
                  store_packed24(feed, Bytes{0x56, 0x34, 0x12, 0, 0, 0x80, 7});
              }),
              (Words{0x12345600, INT32_MIN}));
    // 1 times 2^31 is one more than a word can hold and has to saturate. NAN becomes 0, and the
    // infinities and 1e30 go to the limits.
    const std::vector<float> floats{0.5f, -1, 1, NAN, 1e30f, -INFINITY};
    EXPECT_EQ(stored<std::int32_t>([&](RingFeed feed) { store_floats(feed, floats, 0x1p31); }),
              (Words{1 << 30, INT32_MIN, INT32_MAX, 0, INT32_MAX, INT32_MIN}));
}

TEST(SampleFormats, DecimationKeepsTheScale) {
    const Shorts iq{2047, 0x0800, 2047, -2048, 1, 10, 3, 30}; // the upper four bits do not count
    const auto iq12 = [&](int factor) {
        return stored<std::int16_t>([&](RingFeed feed) { store_decimated_iq12(feed, iq, factor); });
    };
    // The factor is a power of two and the scale stays at 16: with factor 1, 1 and 3 give (1 + 3)
    // * 8 = 32, and with factor 2 four values are summed and multiplied by 4.
    EXPECT_EQ(iq12(0), (Shorts{32752, -32768, 32752, -32768, 16, 160, 48, 480}));
    EXPECT_EQ(iq12(1), (Shorts{32752, -32768, 32, 320}));
    EXPECT_EQ(iq12(2), (Shorts{4 * 4098, 4 * -4056}));

    const auto real = [](const Shorts& samples, int factor) {
        return [=](RingFeed feed) { store_decimated_real16(feed, samples, factor); };
    };
    // The results are not the plain average: two samples of 32767 give 32766. Factors 3 and 4
    // below yield 32-bit words, one for each 8 or 16 samples.
    EXPECT_EQ(stored<std::int16_t>(real({-3, -3, 32767, 32767}, 1)), (Shorts{-2, 32766}));
    EXPECT_EQ(stored<std::int16_t>(real({-3, -3, -3, -3}, 2)), Shorts{-4});
    EXPECT_EQ(stored<std::int32_t>(real(Shorts(16, -32768), 3)), (Words{INT32_MIN, INT32_MIN}));
    EXPECT_EQ(stored<std::int32_t>(real(Shorts(16, 32767), 4)), Words{32767 << 16});
}

TEST(Crystal, EveryWholeKilohertzIsHitExactly) {
    // Most of these values have no exact double, so cutting off instead of rounding would land 1
    // Hz low. The largest product stays below 2^32.
    for (std::uint32_t khz = 100; khz < 4'000'000; khz += 7)
        ASSERT_EQ(tuner_hz(khz / 1000.0), khz * 1000);
    // A correction of 100 is one part in a million. It lowers the tuner's frequency and raises the
    // sample rate.
    EXPECT_EQ(tuner_hz(100, 100), 99'999'900u);
    EXPECT_EQ(corrected_rate(1e6, 100), 1'000'001);
}

TEST(SequenceTracker, TellsLossFromLatenessAndFromANewStart) {
    constexpr int LATE = -1;
    // Each row depends on those before it. From 4 to 29 there are 24 lost, but from 29 to 55 there
    // would be 25, which counts as a new start. Going back by 2 is late, by 24 a new start. After
    // 65535 both 0 and 1 follow without loss, while 65534 to 2 counts three.
    const std::vector<std::pair<int, int>> numbers_and_losses{
        {0, 0},      {4, 3},      {2, LATE},     {4, LATE},  {29, 24},   {55, 0},       {56, 0}, {32, 0},
        {32766, 0},  {32770, 3},  {32767, LATE}, {65535, 0}, {0, 0},     {65535, LATE}, {1, 0},  {65500, 0},
        {65524, 23}, {65535, 10}, {1, 0},        {2, 0},     {65400, 0}, {65534, 0},    {2, 3}};
    SequenceTracker tracker;
    for (const auto& [number, lost] : numbers_and_losses)
        EXPECT_EQ(tracker.lost_before(number).value_or(LATE), lost) << "at " << number;
}

TEST(RcfDesign, IsFlatToFortyKilohertzAndDeadFromEighty) {
    constexpr Ad6620Decimation DECIMATION{10, 10, 5};
    const auto taps = sdr14_rcf_design(DECIMATION);
    EXPECT_EQ(rcf_half_width(DECIMATION), 22);
    // The middle tap is at index 128 and has the largest value of a signed 20-bit number, 2^19 -
    // 1.
    EXPECT_NEAR(taps[128], 524287, 2);
    EXPECT_NEAR(taps[129], 497557, 2);
    EXPECT_NEAR(taps[130], 422361, 2);

    const auto response = [&](double khz) {
        const int count = rcf_tap_count(DECIMATION), first = 128 - count / 2;
        std::complex<double> sum;
        // The taps run at the rate behind both CIC stages, 666.667 kHz for a decimation of 10 *
        // 10, so the check up to 333 kHz covers the whole band up to half that rate.
        for (int i = first; i < first + count; ++i)
            sum += double(taps[i]) * std::polar(1.0, 2 * std::numbers::pi * i * khz / 666.667);
        return std::abs(sum);
    };
    // Relative to the response at 0, so the overall gain of the taps does not matter.
    const auto db = [&](double khz) { return 20 * std::log10(response(khz) / response(0)); };
    for (double khz = 0; khz <= 40; khz += 0.25)
        ASSERT_NEAR(db(khz), 0, 0.01) << khz;
    EXPECT_NEAR(db(58.6), -6, 0.1);
    for (double khz = 80; khz <= 333; khz += 0.25)
        ASSERT_LT(db(khz), -100) << khz;
}

TEST(RcfDesign, FourteenUsableRatesHaveNoFilter) {
    int without_filter = 0;
    for (int cic2 = 2; cic2 <= 16; ++cic2)
        for (int cic5 = 2; cic5 <= 32 && cic2 * cic5 <= 16; ++cic5) // beyond that the taps are at their most
            for (int rcf = 2; rcf <= 32; ++rcf) {
                const Sdr14Parms parms{.decimation = {cic2, cic5, rcf}};
                // A negative half width means that no filter exists for the decimation. The
                // comparison adds 1 for each such case whose rate is within the limit.
                without_filter += parms.rate() <= SDR14_MAX_RATE && rcf_half_width(parms.decimation) < 0;
            }
    EXPECT_EQ(without_filter, 14);
}

TEST(RcfDesign, CicScalesFollowTheGainUpToTheLimit) {
    // The scale is the number of bits needed for half the decimation raised to the order: 5^2 = 25
    // needs 5, 8^2 = 64 needs 6, which just meets the limit, and 5^5 = 3125 needs 12.
    EXPECT_EQ(cic_scale(10, 2, 6), 5);
    EXPECT_EQ(cic_scale(16, 2, 6), 6);
    EXPECT_EQ(cic_scale(10, 5, 20), 12);
}

TEST(Perseus, PreselectorBands) {
    // A band includes its upper edge: 1.7 still belongs to band 0 and 1.71 to band 1.
    for (const auto& [mhz, band] : {std::pair{1.7, 0}, {1.71, 1}, {2.1, 2}, {32.0, 9}, {33.0, 10}})
        EXPECT_EQ(perseus_band(mhz), band) << mhz;
}

} // namespace
} // namespace nivora
