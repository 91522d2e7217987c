/*
 * Feeds the AFC with synthetic spectra whose carriers have known positions and drifts, and
 * compares the frequency it finds or tracks with the true one. Bench fills the ring first, since
 * the search looks at stored transforms; tune() then searches and starts the channel, and run()
 * adds transforms one by one and lets the channel track. The track is judged at the mixer's block,
 * which lies behind the newest transform, so a drifting carrier has to be traced back to that
 * moment.
 */
#include "narrowband/afc/afc_channel.h"
#include "narrowband/synthetic_spectra.h"

#include <gtest/gtest.h>

#include <cstdio>

namespace nivora {
namespace {

constexpr double HZ_PER_BIN = 11.7;
constexpr double INTERVAL = SyntheticSpectra::HOP_RATIO / HZ_PER_BIN; // s between transforms
constexpr AfcLimits LIMITS{SyntheticSpectra::BLOCKS, 1 / HZ_PER_BIN, INTERVAL, 150, 100, 1024, 250};

AfcWindow default_window() {
    AfcWindow window;
    window.avgnum = 11;
    window.window = 1;
    window.fit_points = 25;
    window.delay = 17;
    window.min_snr = 1.5F;
    window.search_range = 1;
    window.lock_range = 15;
    return window;
}

// The unit of Carrier::drift. 60 Hz a minute is 1 Hz a second, which gives INTERVAL / 11.7 bins
// from one transform to the next.
double bins_per_transform(double hz_per_minute) {
    return hz_per_minute / 60 * INTERVAL / HZ_PER_BIN;
}

class Bench {
public:
    // The two buffers are sized from settings, and cross_sums_ from sums_, so the members must
    // stay declared in that order. The ring is filled completely before a test can search it.
    explicit Bench(std::vector<Carrier> carriers, AfcWindow window = default_window(),
                   AfcLimits limits = LIMITS, int channels = 1)
        : band(std::move(carriers), channels), settings(make_afc_settings(window, limits)),
          sums_(settings.drift_count * settings.window_bins), cross_sums_(sums_.size()) {
        for (int n = 0; n < SyntheticSpectra::BLOCKS; ++n)
            band.add_transform();
    }

    // Holds positions in the ring as they are at the call, so it is taken anew after each added
    // transform. The read block lies delay + 1 behind band.made, 18 for a delay of 17.
    AfcSpectra spectra() const {
        return {band.ring,
                band.ring.wrap(band.made),
                band.ring.wrap(band.made - settings.delay - 1),
                band.ring.blocks - 1,
                1 / HZ_PER_BIN,
                0,
                SyntheticSpectra::BINS * HZ_PER_BIN,
                filter_bins,
                polarization};
    }

    SearchMemory memory() { return {sums_, cross_sums_}; }

    // The channel is started even when nothing was found; it then holds hz.
    std::optional<FoundSignal> tune(double hz) {
        const auto found = afc_acquire(spectra(), settings, hz, memory());
        channel.start(spectra(), found, hz);
        return found;
    }

    // At least one step is made for a positive time, and run(INTERVAL) makes exactly one, as n = 1
    // no longer passes the test. The new transform takes over a block of the ring, so that block's
    // old peaks are forgotten before the tracking step.
    void run(double seconds) {
        for (int n = 0; n * INTERVAL < seconds; ++n) {
            const int block = band.add_transform();
            channel.forget_peaks(spectra(), block);
            channel.afc_track_step(spectra(), settings);
        }
    }

    /// Of the mixer's frequency, against the carrier as it was in the middle of the mixer's transform.
    double error_hz() const {
        // carrier.bin has moved on with the transforms, while the mixer works delay + 1 behind.
        // With a drift of 0.2 bins and a delay of 17 the carrier was 18 * 0.2 = 3.6 bins, or 42
        // Hz, lower there.
        const Carrier& carrier = band.carriers[0];
        return channel.track_at(spectra().read_block) -
               HZ_PER_BIN * (carrier.bin - carrier.drift * (settings.delay + 1));
    }

    SyntheticSpectra band;
    AfcSettings settings;
    AfcChannel channel{SyntheticSpectra::BLOCKS};
    float filter_bins = 2;
    SignalPolarization polarization;

private:
    std::vector<float> sums_;
    std::vector<CrossPower> cross_sums_;
};

TEST(Afc, FollowsADriftingCarrier) {
    const struct {
        double bin, off_tune_hz, hz_per_minute;
    } cases[] = {{100, 40, 60},  {100.4, -40, -60}, {120.7, 10, 0},
                 {100, 20, 600}, {6.2, 0, 0},       {249.5, 0, 0}};
    for (const auto [bin, off_tune_hz, hz_per_minute] : cases) {
        SCOPED_TRACE(testing::Message() << "bin " << bin << ", " << hz_per_minute << " Hz a minute");
        Bench bench({{bin, 20, bins_per_transform(hz_per_minute)}});
        // The carrier has drifted while the ring was filled, so its present bin is used, not the
        // one in the table.
        ASSERT_TRUE(bench.tune(bench.band.carriers[0].bin * HZ_PER_BIN + off_tune_hz));
        bench.run(3);
        double worst = 0;
        for (int n = 0; n < 600; ++n) {
            bench.run(INTERVAL);
            worst = std::max(worst, std::abs(bench.error_hz()));
        }
        std::printf("bin %.1f, %+.0f Hz off, %+.0f Hz a minute: within %.2f Hz\n", bin, off_tune_hz,
                    hz_per_minute, worst);
        EXPECT_LT(worst, 3);
    }
}

TEST(Afc, TwoChannelsFollowTwoSignals) {
    // One drifts up, the other down; each channel is tuned a little beside its own.
    Bench bench({{60.2, 20, bins_per_transform(60)}, {190.6, 20, bins_per_transform(-60)}});
    AfcChannel second{SyntheticSpectra::BLOCKS};
    const auto carrier_hz = [&](int index) { return bench.band.carriers[index].bin * HZ_PER_BIN; };
    ASSERT_TRUE(bench.tune(carrier_hz(0) + 30));
    const double second_hz = carrier_hz(1) - 30;
    second.start(bench.spectra(), afc_acquire(bench.spectra(), bench.settings, second_hz, bench.memory()),
                 second_hz);
    ASSERT_EQ(second.afc_state, AfcState::FOUND);
    double worst = 0;
    for (int n = 0; n * INTERVAL < 20; ++n) {
        // One transform serves both channels; bench.run() would advance only the first.
        const int block = bench.band.add_transform();
        for (AfcChannel* channel : {&bench.channel, &second}) {
            channel->forget_peaks(bench.spectra(), block);
            channel->afc_track_step(bench.spectra(), bench.settings);
        }
        if (n * INTERVAL < 3)
            continue;
        const int mixed = bench.spectra().read_block;
        const double lag = bench.settings.delay + 1;
        worst =
            std::max({worst, std::abs(bench.error_hz()),
                      std::abs(second.track_at(mixed) - HZ_PER_BIN * (bench.band.carriers[1].bin -
                                                                      bench.band.carriers[1].drift * lag))});
    }
    EXPECT_LT(worst, 3);
}

TEST(Afc, TheSearchMeasuresAFastDrift) {
    AfcLimits limits = LIMITS;
    limits.max_drift_hz_per_minute = 5000;
    for (const double drift : {0.2, -0.15}) {
        Bench bench({{128, 15, drift}}, default_window(), limits);
        // The bin is already that of the next transform, so one drift is taken off to get the
        // newest stored one, which found->hz refers to.
        const double hz = (bench.band.carriers[0].bin - drift) * HZ_PER_BIN;
        const auto found = bench.tune(hz + 30);
        ASSERT_TRUE(found);
        EXPECT_NEAR(found->hz, hz, HZ_PER_BIN);
        EXPECT_NEAR(found->drift, drift * HZ_PER_BIN, 0.04 * HZ_PER_BIN);
    }
}

TEST(Afc, NoiseAloneLeavesTheListeningFrequency) {
    AfcWindow window = default_window();
    window.min_snr = 5;
    for (const double hz : {0.0, 1234.5, SyntheticSpectra::BINS * HZ_PER_BIN}) {
        Bench bench({}, window);
        EXPECT_FALSE(bench.tune(hz));
        EXPECT_EQ(bench.channel.afc_state, AfcState::HOLD);
        // The whole track is filled with the frequency, so the mixer reads it from any block.
        for (const double track_hz : bench.channel.track().fq)
            EXPECT_EQ(track_hz, hz);
    }
}

TEST(Afc, PrefersAKeyedSignalToAStrongerCarrier) {
    AfcLimits limits = LIMITS;
    limits.lock_range_hz = 2400;
    // Seen from bin 128, the stronger carrier lies 38 bins (445 Hz) below and the keyed signal 32
    // bins (376 Hz) above, so the lock range is widened to take in both. The keying shows as
    // weaker lines about two bins on either side of 160.1.
    Bench bench({{90, 25}, {158, 15}, {160.1, 18}, {162.3, 15}}, default_window(), limits);
    bench.filter_bins = 24;
    const auto found = bench.tune(128 * HZ_PER_BIN);
    ASSERT_TRUE(found);
    EXPECT_NEAR(found->hz / HZ_PER_BIN, 160, 1);
}

TEST(Afc, FindsThePolarizationAndTracksInIt) {
    for (const SignalPolarization sent :
         {SignalPolarization{0.6F, {0, 0.8F}}, {0.6F, {0.64F, -0.48F}}, {0, 1}}) {
        Bench bench({{100.3, 20, bins_per_transform(60), sent}}, default_window(), LIMITS, 2);
        const auto found = afc_find_polarization(bench.spectra(), bench.settings, 1200, bench.memory());
        ASSERT_TRUE(found);
        // The polarizations sent have unit power, for example 0.36 + 0.64, so a perfect match
        // gives 1 and 0.98 is a loss of 0.09 dB. The result must be stored in the bench before
        // tune(), as spectra() hands it to the search and the tracking.
        EXPECT_GT(std::norm(found->matched(sent.x, sent.y)), 0.98);
        bench.polarization = *found;
        ASSERT_TRUE(bench.tune(1200));
        bench.run(5);
        EXPECT_NEAR(bench.error_hz(), 0, 3);
    }
}

TEST(Afc, SettingsStayWithinTheStoredTransforms) {
    for (const int stored : {4, 8, 32}) {
        for (const int asked : {-5, 0, 2, 30, 999}) {
            AfcWindow window = default_window();
            // With 8 stored transforms at most 6 may be used: an odd avgnum is then 5 or less, and
            // with 5 there is room for 2 fit points, since 2 + 5 - 1 = 6.
            window.avgnum = window.fit_points = window.delay = asked;
            AfcLimits limits = LIMITS;
            limits.stored_transforms = stored;
            const AfcSettings settings = make_afc_settings(window, limits);
            EXPECT_EQ(settings.avgnum() % 2, 1);
            EXPECT_LE(settings.avgnum(), stored - 2);
            EXPECT_GE(settings.fit_points, 1);
            // clear of the transform being written and the next one
            EXPECT_LE(settings.fit_points + settings.avgnum() - 1, stored - 2);
            EXPECT_GE(settings.delay, 0);
            EXPECT_LT(settings.delay, settings.latency());
        }
    }
}

} // namespace
} // namespace nivora
