/*
 * Feeds made-up transforms through the step after the first FFT and compares the averages, cross
 * sums and waterfall lines with sums worked out plainly from the same data. The fixture builds the
 * chain and selects the shown bins, and post() then puts one transform into the ring, publishes it
 * and has it processed. Processing applies the filter correction inside the ring, so tests that
 * need the uncorrected transform keep their own copy. Averaging counts and zoom are globals set
 * before the first transform is posted. The last test calls the line-drawing function directly,
 * without the chain.
 */
#include "dsp/signals.h"
#include "wideband/corrections/corrections.h"
#include "wideband/first_fft/first_fft.h"
#include "wideband/first_fft/passband.h"
#include "wideband/first_fft/power_sums.h"
#include "wideband/first_fft/waterfall_line.h"
#include "wideband/receive_chain.h"
#include "wideband/rings/fft1.h"
#include "wideband/setup/rx_run.h"
#include "wideband/spectrum_average.h"
#include "wideband/waterfall_axis.h"

#include <gmock/gmock.h>

#include <numbers>
#include <random>

namespace nivora::test {
namespace {

class PowerSums : public ReceiveChain {
protected:
    static void show_bins(int first, int count) {
        genparm[GP_FIRST_FFT_BANDWIDTH] = 500;
        // A failed assertion leaves only this helper, and the calling test runs on.
        ASSERT_TRUE(build());
        wg.first_xpoint = first;
        wg.xpoints = count;
        set_fft1_passband();
    }

    static void post(std::span<const Complex> transform) {
        // The block has to be filled before it is published. Publishing moves written() on, so
        // afterwards the same block is found at written() - 1.
        std::ranges::copy(transform, fft1_transform(fft1.written()).begin());
        fft1.publish(1);
        fft1_postprocess();
    }
};

TEST_F(PowerSums, TheAverageIsThatOfTheLastTransformsHoweverItWasKept) {
    constexpr int FIRST = 21, BINS = 300, TRANSFORMS = 40, AVERAGED = 6;
    // With one channel, both settings of the AFC are tried, since the power may be kept in another
    // form for it; the sums must not depend on that.
    for (const auto& [mode, afc] : {std::pair{IQ_DATA, 0}, {IQ_DATA, 1}, {IQ_DATA | TWO_RF_CHANNELS, 1}}) {
        set_input(mode);
        genparm[GP_ENABLE_AFC_SPUR_DECODE] = genparm[GP_AFC_LOCK_RANGE] = afc;
        genparm[GP_ENABLE_CORRELATION_SPECTRUM] = 1;
        wg.avg1num = 2;
        // Groups of two transforms, three groups deep, make the average of six.
        wg_sum_count = AVERAGED / 2;
        show_bins(FIRST, BINS);
        const int channels = ui.rx_rf_channels;
        // Seed 99 keeps the correction unlike the transforms, whose seeds run from 40 down to 1.
        std::ranges::copy(noise(fft1_size * channels, 99), fft1_filtercorr.begin());

        std::vector<double> power(BINS);
        std::vector<ComplexDouble> cross(BINS), long_cross(BINS);
        for (int left = TRANSFORMS; left > 0; --left) {
            auto transform = noise(fft1_size * channels, left);
            post(transform);
            for (int i = 0; i < BINS; ++i) {
                const int at = (FIRST + i) * channels;
                const Complex x = transform[at] * fft1_filtercorr[at];
                const Complex y = channels == 2 ? transform[at + 1] * fft1_filtercorr[at + 1] : 0;
                long_cross[i] += 2.0F * x * std::conj(y);
                // Counting down makes the last six transforms those with left from 6 to 1. The
                // long cross sum above takes in all 40.
                if (left <= AVERAGED) {
                    power[i] += std::norm(x) + std::norm(y);
                    cross[i] += 2.0F * x * std::conj(y);
                }
            }
        }
        EXPECT_LT(relative_error(fft1_sums.fft1_avg_power.subspan(FIRST), power), 1e-6) << mode << ' ' << afc;
        if (channels == 2) {
            EXPECT_LT(relative_error(fft1_sums.fft1_xavg.subspan(FIRST), cross), 1e-6);
            EXPECT_LT(relative_error(fft1_sums.fft1_xlong.subspan(FIRST), long_cross), 1e-6);
            EXPECT_EQ(rx_run().sums.fft1_xlong_count, TRANSFORMS);
            // Entry 50 of block 1. With two channels interleaved, the second channel of bin 50 is
            // at 2 * 50 + 1 = 101.
            EXPECT_FLOAT_EQ(fft1.fft1_xypower[fft1_size + 50].y2, std::norm(fft1_transform(1)[101]));
        } else if (afc) {
            EXPECT_FLOAT_EQ(fft1.fft1_power[fft1_size + 50], std::norm(fft1_transform(1)[50]));
        }
    }
}

// The listening channels read beyond the shown bins: there the transform is corrected and, for the AFC, its
// power kept, as far as they reach and the first FFT corrected it, while the sums stay those of the shown
// bins.
TEST_F(PowerSums, BeyondTheShownBinsTheListeningReachIsCorrectedButNotSummed) {
    constexpr int FIRST = 100, BINS = 200, REACH = 30, EDGE = 80;
    for (const int afc : {0, 1}) {
        genparm[GP_ENABLE_AFC_SPUR_DECODE] = genparm[GP_AFC_LOCK_RANGE] = afc;
        show_bins(FIRST, BINS);
        set_fft1_listening_reach(REACH);
        std::ranges::fill(fft1_filtercorr, Complex{2});
        const struct {
            int edge; // that the first FFT left uncorrected
            // The reach takes the range from 70 to 330, both included. An edge of 80 cuts the
            // lower end to 80 and leaves the upper one alone.
            int first, last;
        } cases[] = {{0, FIRST - REACH, FIRST + BINS + REACH}, {EDGE, EDGE, FIRST + BINS + REACH}};
        for (const auto& [edge, first, last] : cases) {
            // The block and its edge are noted before post(), which processes that block and moves
            // written() past it.
            const int block = fft1.index(fft1.written());
            fft1.fft1_block_edge[block] = edge;
            post(std::vector<Complex>(fft1_size, 1));
            const auto transform = fft1_transform(fft1.written() - 1);
            EXPECT_EQ(fft1.fft1_ready_bins[block].first, first);
            EXPECT_EQ(fft1.fft1_ready_bins[block].last, last);
            // Looks just outside and just inside both ends. A corrected bin goes from 1 to 2 and
            // its power to 4.
            for (const int bin : {first - 1, first, FIRST, last, last + 1}) {
                const bool ready = bin >= first && bin <= last;
                EXPECT_EQ(transform[bin], Complex(ready ? 2 : 1)) << afc << ' ' << edge << ' ' << bin;
                if (afc) {
                    EXPECT_EQ(fft1.fft1_power[block * fft1_size + bin], ready ? 4 : 0) << edge << ' ' << bin;
                }
            }
            // Bins 99 and 301 are corrected in both cases, but lie just outside the shown 100 to
            // 300 and must add nothing.
            EXPECT_EQ(fft1_sums.fft1_sumsq[rx_run().sums.fft1_sumsq_pos + FIRST - 1], 0);
            EXPECT_EQ(fft1_sums.fft1_sumsq[rx_run().sums.fft1_sumsq_pos + FIRST + BINS + 1], 0);
        }
        set_fft1_listening_reach(0);
        EXPECT_EQ(fft1_listen_first, FIRST);
        EXPECT_EQ(fft1_listen_last, FIRST + BINS);
    }
}

// A long average is moved on entry by entry and summed anew only a bin or two at a time, so a strong carrier
// that has left must leave nothing behind, and every bin must stay the plain sum of the entries it covers.
TEST_F(PowerSums, ALongRunningAverageStaysThePlainSumAfterAStrongCarrierLeaves) {
    constexpr int FIRST = 10, BINS = 400, AVERAGED = 40, CARRIER = 200, TRANSFORMS = 300, CARRIER_UNTIL = 120;
    set_input(IQ_DATA);
    genparm[GP_ENABLE_CORRELATION_SPECTRUM] = 0;
    wg.avg1num = 1;
    wg_sum_count = AVERAGED;
    show_bins(FIRST, BINS);
    // The ring of sums must be longer than the average, so that the entry about to leave it can
    // still be read.
    ASSERT_GT(max_fft1_sumsq, AVERAGED);
    std::ranges::fill(fft1_filtercorr, Complex{1});

    std::vector<std::vector<double>> powers;
    for (int count = 0; count < TRANSFORMS; ++count) {
        auto transform = noise(fft1_size, count + 1);
        // The carrier has a power of 1e8, and 40 of them sum to 4e9, where neighbouring
        // single-precision numbers are 256 apart. A sum kept by adding and subtracting alone could
        // hold on to such errors. The last carrier leaves with the 160th transform, so 141
        // averages are checked without it.
        if (count < CARRIER_UNTIL)
            transform[CARRIER] = 1e4F;
        post(transform);
        auto& power = powers.emplace_back(BINS);
        for (int i = 0; i < BINS; ++i)
            power[i] = std::norm(transform[FIRST + i]);

        // The expected sum starts from the floor that the average includes. Early on it covers
        // fewer than 40 entries.
        std::vector<double> plain(BINS, AVERAGE_POWER_FLOOR);
        for (int age = 0; age < std::min<int>(AVERAGED, count + 1); ++age)
            for (int i = 0; i < BINS; ++i)
                plain[i] += powers[count - age][i];
        EXPECT_LT(relative_error(fft1_sums.fft1_avg_power.subspan(FIRST), plain), 1e-6)
            << "after " << count + 1;
        const double carrier_bin = plain[CARRIER - FIRST];
        // The carrier's bin is also checked by itself, so that its error cannot be lost among the
        // other bins.
        EXPECT_NEAR(fft1_sums.fft1_avg_power[CARRIER], carrier_bin, 1e-5 * carrier_bin)
            << "after " << count + 1;
    }
}

TEST_F(PowerSums, TenDecibelsRaiseAPixelByAThousandAtEveryZoom) {
    // Bin 110 is 10 above the first shown one: pixel 10 / 4 = 2 at four bins per pixel, 10 at one
    // to one, and 10 * 3 = 30 at three pixels per bin.
    const struct { int bins_per_pixel, pixels_per_bin, pixel; } zooms[] = {{4, 0, 2}, {1, 1, 10}, {0, 3, 30}};
    for (const auto& [bins_per_pixel, pixels_per_bin, pixel] : zooms) {
        show_bins(100, 200);
        wg.xpoints_per_pixel = bins_per_pixel;
        wg.pixels_per_xpoint = pixels_per_bin;
        wg.waterfall_avgnum = 4;
        wg_waterfall_memory.resize(50, 8);
        std::ranges::fill(wg_waterfall_bin_scale, 1);

        std::vector<Complex> transform(fft1_size);
        for (int count = 0; count < 9; ++count) {
            // The amplitude grows by sqrt(10) and the power by 10, from the fifth transform on,
            // exactly where the second line of four begins.
            transform[110] = count < 4 ? 100 : 100 * std::sqrt(10.0F);
            post(transform);
        }
        make_waterfall_line();
        // Nine transforms at four to a line give two whole lines from the one call, and one
        // transform stays in the sum for the next.
        ASSERT_EQ(wg_waterfall_memory.lines_made(), 2);
        EXPECT_EQ(rx_run().waterfall.wg_waterfall_sum_count, 1);
        const int step = wg_waterfall_memory.line(1)[pixel] - wg_waterfall_memory.line(0)[pixel];
        RecordProperty("step_" + std::to_string(bins_per_pixel) + "_" + std::to_string(pixels_per_bin), step);
        // Levels are kept in hundredths of a decibel, so 10 dB are 1000.
        EXPECT_NEAR(step, 1000, 1);
    }
}

TEST_F(PowerSums, TwoTonesTwentyDecibelsApartAreStoredTwoThousandApartAtEveryZoom) {
    constexpr int STRONG = 110, WEAK = 150, FIRST = 100;
    const struct { int bins_per_pixel, pixels_per_bin; } zooms[] = {{4, 0}, {1, 1}, {0, 3}};
    for (const auto& [bins_per_pixel, pixels_per_bin] : zooms) {
        show_bins(FIRST, 200);
        wg.xpoints_per_pixel = bins_per_pixel;
        wg.pixels_per_xpoint = pixels_per_bin;
        wg.waterfall_avgnum = 4;
        wg_waterfall_memory.resize(600, 8);
        std::ranges::fill(wg_waterfall_bin_scale, 1);

        // Each on a bin centre, with noise 50 dB below the stronger.
        std::mt19937 generator;
        std::normal_distribution<double> noise(0, 30);
        const auto samples = timf1_short();
        for (std::size_t frame = 0; frame < samples.size() / 2; ++frame) {
            ComplexDouble value;
            // A whole number of turns in fft1_size frames puts each tone on a bin centre. Ten
            // times the amplitude is 20 dB.
            for (const auto& [bin, amplitude] : {std::pair{STRONG, 10000.0}, {WEAK, 1000.0}})
                value += std::polar(amplitude,
                                    2 * std::numbers::pi * (bin - fft1_size / 2) * double(frame) / fft1_size);
            samples[2 * frame] = static_cast<std::int16_t>(std::lround(value.real() + noise(generator)));
            samples[2 * frame + 1] = static_cast<std::int16_t>(std::lround(value.imag() + noise(generator)));
        }
        run_fft1(4 * fft1_size, 0);
        // A copy, because post() writes into the ring and has the bins corrected there.
        const std::vector<Complex> transform(fft1_transform(0).begin(), fft1_transform(0).end());
        for (int count = 0; count < 4; ++count)
            post(transform);
        make_waterfall_line();
        ASSERT_EQ(wg_waterfall_memory.lines_made(), 1);

        const auto pixel = [&](int bin) {
            // The tones fall on pixels 2 and 12, 10 and 50, or 30 and 150, depending on the zoom.
            return bins_per_pixel ? (bin - FIRST) / bins_per_pixel : (bin - FIRST) * pixels_per_bin;
        };
        const auto line = wg_waterfall_memory.line(0);
        const int difference = line[pixel(STRONG)] - line[pixel(WEAK)];
        RecordProperty("difference_" + std::to_string(bins_per_pixel) + "_" + std::to_string(pixels_per_bin),
                       difference);
        EXPECT_NEAR(difference, 2000, 20);
        // Each tone must peak on its own pixel among the three on either side. Pixel 2 has fewer
        // to its left, so the search starts at 0 there.
        for (const int bin : {STRONG, WEAK})
            EXPECT_EQ(
                std::max_element(line.begin() + std::max(pixel(bin) - 3, 0), line.begin() + pixel(bin) + 4) -
                    line.begin(),
                pixel(bin))
                << "bin " << bin << " at " << bins_per_pixel << ":" << pixels_per_bin;
    }
}

TEST(WaterfallLine, ShowsTheStrongestInterpolatesAndEndsWithTheSpectrum) {
    const auto line = [](LineZoom zoom, int pixels) {
        // Bin 0 is the strongest, but the lines start at bin 1, so it must never show. Zero and
        // NaN have no usable logarithm and get the lowest level.
        const float power[] = {1e9, 1, 100, 0, NAN, 1e4};
        std::vector<std::int16_t> levels(pixels);
        // The array is read without a check of its bounds, so the function must heed the length of
        // 6.
        fill_waterfall_line(levels, zoom, 6, [&](int bin, int) { return power[bin]; });
        return levels;
    };
    // Bins 1 to 5 fill five pixels, and the sixth repeats the last bin.
    EXPECT_THAT(line({1, 1, 1}, 6), testing::ElementsAre(0, 2000, -32767, -32767, 4000, 4000));
    // At two bins per pixel the stronger counts: 1 and 100 give 2000. The third pixel has bin 5
    // alone, and the fourth repeats it.
    EXPECT_THAT(line({1, 2, 0}, 4), testing::ElementsAre(2000, -32767, 4000, 4000));
    // Four pixels per bin go from 0 to 2000 in steps of 500, a straight line in decibels and not
    // in power.
    EXPECT_THAT(line({1, 0, 4}, 5), testing::ElementsAre(0, 500, 1000, 1500, 2000));
}

} // namespace
} // namespace nivora::test
