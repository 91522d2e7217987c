/*
 * Runs a spur canceller on synthetic carriers in noise and measures how much of each carrier is
 * left. The bench steps three bands together: one that is cleaned, an untouched twin, and the
 * noise alone. All three draw their noise from the same seed, so taking the noise band from the
 * other two leaves the carrier before and after cleaning. That holds only while the three advance
 * in step, as run() makes them do, and while both carrier bands get the same changes of level and
 * polarization.
 */
#include "narrowband/spurs/spur_canceller.h"
#include "narrowband/synthetic_spectra.h"

#include <gtest/gtest.h>

#include <cstdio>

namespace nivora {
namespace {

constexpr int FIT_TRANSFORMS = 11;
constexpr int SEARCH_TRANSFORMS = 3 * FIT_TRANSFORMS + 2;
constexpr int REACH = 8; // bins on each side that count as a carrier's own

/// The same band twice, once through the canceller; and its noise alone.
class Bench {
public:
    explicit Bench(const std::vector<Carrier>& carriers, bool automatic = true, int channels = 1,
                   bool sixteen_bits = false)
        : cleaned(carriers, channels, sixteen_bits), untouched(carriers, channels, sixteen_bits),
          noise({}, channels, sixteen_bits),
          canceller(cleaned.ring, {FIT_TRANSFORMS, SyntheticSpectra::HOP_RATIO,
                                   SyntheticSpectra::WINDOW_POWER, 10, automatic}),
          automatic_(automatic) {
        canceller.search().set_range(0, SyntheticSpectra::BINS - 1);
    }

    // Cleaning happens inside add_transform, after the new bins are stored and before their powers
    // are worked out, so the ring holds the powers of cleaned bins by the time the search gets the
    // block. Returns the newest block.
    int run(int transforms) {
        int block = 0;
        for (int n = 0; n < transforms; ++n) {
            untouched.add_transform();
            noise.add_transform();
            block = cleaned.add_transform([this](int fresh) {
                canceller.remove_spurs(fresh, 30, [this](int, int count) { cleaned_in_the_past += count; });
            });
            canceller.search().add(block);
            // Captures are repeated until one finds nothing, as several carriers can be waiting at
            // once. With capture by hand the loop is never entered.
            while (automatic_ && canceller.capture_next_spur(block)) {
            }
        }
        return block;
    }

    void set_level(int carrier, double db) {
        cleaned.carriers[carrier].db = untouched.carriers[carrier].db = db;
    }

    /// By how many dB the carrier's own power falls over the next transforms.
    double suppression_db(int carrier, int channel = 0, int transforms = 200) {
        double before = 0;
        double after = 0;
        for (int n = 0; n < transforms; ++n) {
            const int block = run(1);
            // Read afresh after each transform because a drifting carrier moves. The fraction is
            // cut off: 100.27 gives bins 92 to 108.
            const int centre = static_cast<int>(untouched.carriers[carrier].bin);
            for (int bin = centre - REACH; bin <= centre + REACH; ++bin) {
                // The complex values are subtracted before squaring, so the noise cancels instead
                // of adding its own power.
                before += std::norm(untouched.ring.value(block, bin, channel) -
                                    noise.ring.value(block, bin, channel));
                after += std::norm(cleaned.ring.value(block, bin, channel) -
                                   noise.ring.value(block, bin, channel));
            }
        }
        return 10 * std::log10(before / after);
    }

    // The canceller is built on cleaned.ring, so cleaned has to be declared, and thereby
    // constructed, before it.
    SyntheticSpectra cleaned, untouched, noise;
    SpurCanceller canceller;
    int cleaned_in_the_past = 0;

private:
    bool automatic_;
};

TEST(Spurs, ACarrierIsSubtracted) {
    const struct {
        Carrier carrier;
        double least_db;
        bool sixteen_bits = false;
    } cases[] = {
        {{100.02, 60}, 38},       {{100.27, 60}, 38},       {{101.5, 60}, 38},         {{101.8, 60}, 38},
        {{100.27, 60}, 38, true}, {{100.3, 60, 0.005}, 38}, {{100.3, 60, -0.005}, 38}, {{100.27, 20}, 20},
    };
    for (const auto& [carrier, least_db, sixteen_bits] : cases) {
        SCOPED_TRACE(testing::Message()
                     << "bin " << carrier.bin << ", " << carrier.db << " dB, drift " << carrier.drift);
        Bench bench({carrier}, true, 1, sixteen_bits);
        bench.run(3 * SEARCH_TRANSFORMS);
        ASSERT_EQ(bench.canceller.spurs().size(), 1U);
        const double db = bench.suppression_db(0, 0, 400);
        std::printf("bin %.2f, %.0f dB, drift %+.3f%s: %.1f dB less\n", carrier.bin, carrier.db,
                    carrier.drift, sixteen_bits ? ", 16 bits" : "", db);
        EXPECT_GE(db, least_db);
        // Compared with the carrier's present bin, not the one in the table: a drift of 0.005 over
        // 105 + 400 transforms moves it about 2.5 bins, from 100.3 to 102.8.
        EXPECT_NEAR(bench.canceller.spurs()[0].frequency(), bench.cleaned.carriers[0].bin, 0.05);
    }
}

TEST(Spurs, TwoChannelsAreBothCleaned) {
    for (const SignalPolarization polarization :
         {SignalPolarization{0.6F, {0, 0.8F}}, {0.8F, {-0.36F, 0.48F}}}) {
        Bench bench({{90.4, 60, 0, polarization}}, true, 2);
        bench.run(2 * SEARCH_TRANSFORMS);
        const double first = bench.suppression_db(0, 0), second = bench.suppression_db(0, 1);
        std::printf("polarization (%.2f, %.2f, %.2f): %.1f and %.1f dB less\n", polarization.x,
                    polarization.y.real(), polarization.y.imag(), first, second);
        EXPECT_GE(first, 30);
        EXPECT_GE(second, 30);
    }
}

TEST(Spurs, APolarizationThatTurnsIsFollowed) {
    Bench bench({{90.4, 50, 0, {0.8F, {0.2F, 0.566F}}}}, true, 2);
    bench.run(2 * SEARCH_TRANSFORMS);
    for (int n = 0; n < 400; ++n) { // through the point where the second channel's real part changes sign
        // Both bands turn alike, or two different signals would be compared. y starts about 0.34
        // rad short of the imaginary axis, so at 0.002 rad a step its real part changes sign near
        // step 170.
        for (SyntheticSpectra* band : {&bench.cleaned, &bench.untouched})
            band->carriers[0].polarization.y *= std::polar(1.0F, 0.002F);
        // One transform at a time, so a brief failure cannot hide in an average.
        ASSERT_GE(bench.suppression_db(0, 1, 1), 15) << n;
    }
}

TEST(Spurs, CarriersGetSlotsInOrderAndAKeyedSignalIsLeftAlone) {
    Bench bench({{200.6, 50}, {60.1, 45}, {130.3, 40}, {140.3, 35, 0, {}, true}});
    bench.run(4 * SEARCH_TRANSFORMS);
    const auto& spurs = bench.canceller.spurs();
    ASSERT_EQ(spurs.size(), 3U);
    EXPECT_NEAR(spurs[0].frequency(), 60.1, 0.05);
    EXPECT_NEAR(spurs[1].frequency(), 130.3, 0.05);
    EXPECT_NEAR(spurs[2].frequency(), 200.6, 0.05);
    const int block = bench.run(2);
    // Exact equality is meant: with the same noise in both bands, bins 137 to 143 agree to the bit
    // if the canceller has not touched them.
    EXPECT_EQ(bench.cleaned.power_near(block, 140.3, 3), bench.untouched.power_near(block, 140.3, 3));

    // Index 2 counts the carriers as given to the bench, so this silences the one at 130.3. Among
    // the spurs, which are in order of frequency, that is number 1; once it is dropped, 200.6
    // moves down into its place.
    bench.set_level(2, -100);
    bench.run(4 * SEARCH_TRANSFORMS);
    ASSERT_EQ(spurs.size(), 2U);
    EXPECT_NEAR(spurs[1].frequency(), 200.6, 0.05);
}

TEST(Spurs, OneCapturedByHandIsWaitedForAndThenCleanedFromThePast) {
    Bench bench({{100.3, 50}, {150.0, 50}}, false);
    const int block = bench.run(SEARCH_TRANSFORMS);
    // The carrier at 100.3 lies 19.7 bins from 120, too far for a reach of 9. It is 4.7 bins from
    // 105 and 3.3 from 97, so both later calls find it, and it must still be held only once.
    bench.canceller.capture_spur_near(120, 9, block);
    EXPECT_TRUE(bench.canceller.spurs().empty());
    bench.canceller.capture_spur_near(105, 9, block);
    bench.canceller.capture_spur_near(97, 9, block);
    ASSERT_EQ(bench.canceller.spurs().size(), 1U);
    const Spur& spur = bench.canceller.spurs()[0];

    bench.set_level(0, -100);
    // The limit of 200 makes a spur that is never given up fail the assertion below instead of
    // hanging the test.
    for (int n = 0; n < 200 && !spur.lost(); ++n)
        bench.run(1);
    ASSERT_TRUE(spur.lost());

    bench.set_level(0, 50);
    int newest = 0;
    for (int n = 0; n < 200 && spur.lost(); ++n)
        newest = bench.run(1);
    ASSERT_FALSE(spur.lost());
    EXPECT_GE(bench.cleaned_in_the_past, FIT_TRANSFORMS);
    // Once the carrier is found again, the transforms already in the ring are cleaned too: the
    // newest 11 must each lie at least 30 dB below the untouched band in bin 100.
    for (int age = 0; age < FIT_TRANSFORMS; ++age)
        EXPECT_LT(bench.cleaned.ring.power(newest - age, 100).x2,
                  1e-3 * bench.untouched.ring.power(newest - age, 100).x2)
            << age;
    EXPECT_GE(bench.suppression_db(0), 38);
}

// Two carriers sit by the ends of the band and two drift towards them: in 700 transforms 16 goes
// to about 2 and 240 to about 254. The list is checked only at the end, so a capture on the way
// does not fail the test, but one still held does.
TEST(Spurs, NothingIsCapturedFromNoiseOrBeyondTheEdges) {
    Bench bench({{1.2, 50}, {254.1, 50}, {16, 50, -0.02}, {240, 50, 0.02}});
    bench.run(700);
    EXPECT_TRUE(bench.canceller.spurs().empty());
}

} // namespace
} // namespace nivora
