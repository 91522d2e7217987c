/*
 * Checks the rules that decide which spectrum bins go to the strong path and with what factor,
 * using synthetic spectra instead of recorded ones. Two helpers make repeatable noise and carriers
 * with known skirts, so the expected factors, counts and noise levels can be worked out by hand.
 * Most tests build their own BinMask, run one step on it and read the bins back; where a step
 * remembers earlier passes, the order of calls is part of what is tested. The listening-region
 * width test works on global sizes instead, which it sets before each call and clears at its end.
 */
#include "core/params/bg.h"
#include "core/params/hg.h"
#include "wideband/mask/noise_marking.h"
#include "wideband/mask/refinement.h"
#include "wideband/mask/strong_mask.h"
#include "wideband/mask/strong_runs.h"
#include "wideband/rings/afc_source.h"
#include "wideband/rings/fft1.h"
#include "wideband/rings/fft2.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <random>

namespace nivora {
namespace {

constexpr int BINS = 1024;
constexpr MaskRange ALL{0, BINS - 1};
constexpr MaskLayout LAYOUT{ALL, ALL, 16};
constexpr int CARRIER = 300;

/// Noise of mean power 1, averaged over `transforms`.
std::vector<float> noise_spectrum(int bins, int transforms) {
    // The fixed seed makes repeated calls with the same arguments return identical noise, so tight
    // counts and tolerances hold on each run.
    std::mt19937 generator(1);
    // Shape n and scale 1/n keep the mean at 1 while the variance falls to 1/n: 20 transforms
    // scatter by about 0.22, a single one by 1.
    std::gamma_distribution<float> power(static_cast<float>(transforms),
                                         1.0F / static_cast<float>(transforms));
    std::vector<float> spectrum(bins);
    std::ranges::generate(spectrum, [&] { return power(generator); });
    return spectrum;
}

// Adds a peak that falls by 20 for each bin of distance, so 1e6 becomes 5e4, 2500 and 125 at
// offsets 1, 2 and 3. The bin must lie at least three from either end, as nothing checks the
// index.
std::vector<float> with_carrier(std::vector<float> spectrum, int bin, float peak) {
    for (int offset = -3; offset <= 3; ++offset)
        spectrum[bin + offset] += peak * std::pow(0.05F, static_cast<float>(std::abs(offset)));
    return spectrum;
}

// Runs one pass over a flat background of 1 with a limit of 1e4 and returns the carrier's factor.
// The mask keeps its state, so successive calls on the same mask act as successive spectra.
float factor_after(BinMask& mask, float peak, MaskRange spared = {}) {
    attenuate_strong_runs(mask, with_carrier(std::vector<float>(BINS, 1), CARRIER, peak), 1e4F, ALL, spared);
    return mask[CARRIER];
}

TEST(StrongRuns, BringACarrierDownToTheThresholdWithTaperedFlanks) {
    BinMask mask(BINS);
    // The factor is an amplitude: sqrt(1e4 / 1e6) = 0.1.
    EXPECT_NEAR(factor_after(mask, 1e6), 0.1, 1e-6);
    for (const int side : {-1, +1}) {
        EXPECT_EQ(mask[CARRIER + 4 * side], mask[CARRIER]) << "the steep skirt belongs to the run";
        EXPECT_NEAR(mask[CARRIER + 5 * side], std::pow(0.1, 0.9), 1e-6);
        EXPECT_NEAR(mask[CARRIER + 7 * side], std::pow(0.1, 0.9 * 0.9 * 0.9), 1e-6);
    }
    // Nine bins of the run, 296 to 304, plus three tapered ones on each side.
    EXPECT_EQ(mask.count_strong(ALL), 15);
}

TEST(StrongRuns, KeepTheirFactorThroughFadingAndSpareTheListeningRegion) {
    BinMask mask(BINS);
    const float first = factor_after(mask, 1e6);
    // Taken alone, 5e6 would give sqrt(1e4 / 5e6), about 0.045, but the earlier 0.1 stays. At 25e6
    // the change is large enough for the new factor, 0.02, to take over.
    EXPECT_EQ(factor_after(mask, 5e6), first);
    EXPECT_NEAR(factor_after(mask, 25e6), 0.02, 1e-6);

    BinMask spared(BINS);
    EXPECT_EQ(factor_after(spared, 1e6, {CARRIER - 3, CARRIER + 3}), BinMask::WEAK);
}

TEST(BinMask, HoldsABinAfterItsSignalAndRelaxesFactorsSlowly) {
    BinMask mask(BINS);
    mask[1] = mask[2] = 0.1F;
    mask.apply_hold(3);
    mask.remember();
    mask[2] = 0.9F;
    // Bin 1 is cleared before each pass, so only the hold can keep it marked. The pass that saw
    // the signal counts as the first of the three, which leaves two more.
    for (const float expected : {BinMask::MARKED, BinMask::MARKED, BinMask::WEAK}) {
        mask[1] = BinMask::WEAK;
        mask.apply_hold(3);
        EXPECT_EQ(mask[1], expected);
    }
    // Bin 2 asked for 0.9, yet after three passes it stands only 15% above the remembered 0.1.
    EXPECT_FLOAT_EQ(mask[2], 0.115F);
}

TEST(ListeningRegion, TakesOnePathAsAWhole) {
    // Only one bin of seven is set, and all seven must end alike. Headroom 2 lifts 0.6 past 1, so
    // no attenuation is needed, while 0.4 reaches just 0.8 and keeps its factor. With
    // never_attenuate the last case gives MARKED despite that same headroom.
    const struct {
        float found;
        ListeningRule rule;
        float expected;
    } cases[] = {
        {BinMask::WEAK, {.never_attenuate = true}, BinMask::WEAK},
        {BinMask::WEAK, {.always_strong = true}, BinMask::MARKED},
        {BinMask::MARKED, {.headroom = 2}, BinMask::WEAK},
        {0.6F, {.headroom = 2}, BinMask::WEAK},
        {0.4F, {.headroom = 2}, 0.4F},
        {0.6F, {.never_attenuate = true, .headroom = 2}, BinMask::MARKED},
    };
    for (const auto& [found, rule, expected] : cases) {
        BinMask mask(BINS);
        mask[12] = found;
        unify_listening_region(mask, {10, 16}, rule);
        EXPECT_EQ(std::ranges::count(mask.values().subspan(10, 7), expected), 7) << found;
    }
}

TEST(ListeningRegion, SpansSevenTenthsOfTheFilterHalfWidthEachSideOfTheListeningFrequency) {
    constexpr double FFT1_BIN_HZ = 10;
    constexpr double LISTENING_HZ = 10000; // first-FFT bin 1000
    const struct {
        int fft2_ratio;
        float filter_hz; ///< full width between the half-amplitude points
        int sellim_par6;
        int half_width; ///< first-FFT bins
    } cases[] = {
        {1, 400, 1, 14},                 // 0.7 x 20 bins
        {1, 400, 0, 17},                 // three bins more
        {4, 400, 1, 14},                 // 0.7 x 80 second-FFT bins, in first-FFT bins
        {4, 400, 0, 14},                 // (56 + 3) / 4
        {1, 2400, 1, 84}, {1, 20, 1, 3}, // never narrower than three bins
    };
    run_sizes.fft1.fft1_size = 4096;
    for (const auto& [ratio, filter_hz, par6, half_width] : cases) {
        run_sizes.fft2.fft2_fft1_ratio = ratio;
        // Uses fft1_size, so the first-FFT size has to be set before the loop.
        run_sizes.fft2.fft2_size = ratio * fft1_size;
        run_sizes.afc.afc_bins_per_hz = static_cast<float>(ratio / FFT1_BIN_HZ);
        bg_filter_bw_hz = filter_hz;
        // The width in second-FFT bins: 400 Hz at ratio 4 is 160 bins, half of which is 80. It
        // must follow the line that sets the bins per hertz.
        bg_filter_bw_nb_bins = filter_hz * afc_bins_per_hz;
        hg.sellim_par6 = par6;
        const MaskRange region = listening_region(LISTENING_HZ);
        EXPECT_EQ(region.first, 1000 - half_width)
            << filter_hz << " Hz, ratio " << ratio << ", par6 " << par6;
        EXPECT_EQ(region.last, 1000 + half_width) << filter_hz << " Hz, ratio " << ratio << ", par6 " << par6;
    }
    // The last case's half width of 3 still applies here. Bins 0 and 4095 lie closer than that to
    // the edges, so the region is cut off at the spectrum's ends.
    EXPECT_EQ(listening_region(5).first, 0);
    EXPECT_EQ(listening_region(40950).last, fft1_size - 1);
    run_sizes = {};
}

TEST(WeakPathGain, MakesUpForAtMostHalfTheEnergy) {
    BinMask mask(BINS);
    mask.fill({0, BINS / 4 - 1}, BinMask::MARKED);
    // Three quarters of the bins remain weak, and the gain is the inverse of that share.
    EXPECT_FLOAT_EQ(weak_path_gain(mask, ALL), 4.0F / 3);
    std::vector<float> desired(BINS, 1);
    std::fill_n(desired.begin(), BINS / 4, 2);
    // The marked quarter has amplitude 2, hence energy 4 per bin: 256 * 4 + 768 = 1792 = 1.75 *
    // 1024 in total. The weak bins hold 768 of it, less than half, so the gain is 0 and not 2.33.
    EXPECT_EQ(weak_path_gain(mask, ALL, desired, 1.75F * BINS), 0);
    mask.fill(ALL, BinMask::MARKED);
    EXPECT_EQ(weak_path_gain(mask, ALL), 0);
}

TEST(NoiseMarking, FindsTheNoiseBetweenFlanksAndMarksWhatStandsOut) {
    // BINS - 4 is the last bin whose skirt still fits in the spectrum.
    auto power = with_carrier(with_carrier(noise_spectrum(BINS, 20), CARRIER, 1e5), BINS - 4, 1e5);
    EXPECT_NEAR(find_noise_level(power, LAYOUT, {20}).value(), 0.8, 0.1);

    BinMask mask(BINS);
    mark_signals(mask, power, 30, ALL, 4);
    // The outermost skirt bins hold only about 12.5 above the noise, yet they must be marked too.
    EXPECT_EQ(mask.count_strong({CARRIER - 3, CARRIER + 3}), 7);
    EXPECT_LT(mask.count_strong(ALL), 25);

    // Imitates a passband whose lower half is empty, which also wipes out the first carrier.
    // Counting the empty half halves the level to 0.4; skipping the flanks, or also narrowing the
    // second range, brings back 0.8.
    std::fill_n(power.begin(), BINS / 2, 1e-3);
    EXPECT_NEAR(find_noise_level(power, LAYOUT, {20}).value(), 0.4, 0.1);
    EXPECT_NEAR(find_noise_level(power, LAYOUT, {.transforms = 20, .skip_flanks = true}).value(), 0.8, 0.1);
    EXPECT_NEAR(find_noise_level(power, {ALL, {BINS / 2 + 5, BINS - 9}, 16}, {20, true}).value(), 0.8, 0.1);
    EXPECT_FALSE(find_noise_level(std::vector<float>(BINS), LAYOUT, {20}));
}

TEST(Refinement, EveryMethodMarksAndHoldsACarrierAndLittleElse) {
    constexpr int FINER = 4;
    const std::vector<float> flat(BINS, 1);
    for (const auto refine : {refine_by_median, refine_by_quiet_stretches, refine_by_blocks}) {
        for (const int transforms : {1, 10}) {
            BinMask mask(BINS);
            mask.fill({700, 710}, 0.1F);
            // The fine spectrum has four bins for each mask bin, so fine bin 1201 falls in mask
            // bin 300.
            const auto power =
                with_carrier(noise_spectrum(FINER * BINS, transforms), FINER * CARRIER + 1, 1e5);
            refine(mask, {power, flat, transforms}, LAYOUT, {30, 5});
            EXPECT_TRUE(mask.is_marked(CARRIER));
            EXPECT_LT(mask.count_strong(ALL), BINS / 20);

            // The carrier stops: each update of the first FFT clears its bin, and the hold runs out.
            const auto quiet = noise_spectrum(FINER * BINS, transforms);
            int updates = 0;
            // The limit of 20 ends the loop even if the bin is never released. No hold is applied
            // here while the carrier is present, so the five updates count from the marking done
            // by the refinement itself.
            for (; updates < 20 && !mask.is_weak(CARRIER); ++updates) {
                mask[CARRIER] = BinMask::WEAK;
                refine(mask, {quiet, flat, transforms}, LAYOUT, {30, 5});
                mask.apply_hold(5);
            }
            EXPECT_EQ(updates, 5);
        }
        BinMask silent(BINS);
        refine(silent, {std::vector<float>(FINER * BINS), flat, 1}, LAYOUT, {30, 5});
        EXPECT_LT(silent.count_strong(ALL), 12);
    }
}

} // namespace
} // namespace nivora
