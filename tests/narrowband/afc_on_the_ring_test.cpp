// The AFC and the first mixer as the narrowband thread runs them, on the first FFT's ring and with the
// baseband filter's width as the receiver publishes it.

#include "core/params/ag.h"
#include "core/params/bg.h"
#include "narrowband/afc/afc.h"
#include "narrowband/afc/afc_control.h"
#include "narrowband/mixer/mix1.h"
#include "narrowband/synthetic_spectra.h"
#include "wideband/listening.h"
#include "wideband/receive_chain.h"
#include "wideband/rings/afc_source.h"
#include "wideband/rings/fft1.h"
#include "wideband/waterfall_axis.h"

#include <gtest/gtest.h>

#include <algorithm>

namespace nivora {
namespace {

class AfcOnTheRing : public test::ReceiveChain {
protected:
    /// The scene of `carriers` lies in the first SyntheticSpectra::BINS bins of the ring.
    explicit AfcOnTheRing(std::vector<Carrier> carriers = {}) : band_(std::move(carriers)) {
        genparm[GP_ENABLE_AFC_SPUR_DECODE] = 1;
        genparm[GP_AFC_LOCK_RANGE] = 2400;
        genparm[GP_AFC_MAX_DRIFT] = 100;
        genparm[GP_FIRST_FFT_STORAGE_TIME] = 3;
        EXPECT_TRUE(build());
        EXPECT_EQ(afc_fft_size, fft1_size);
        init_mix1();
        start_afc();
        ag.avgnum = 11;
        ag.window = 1;
        ag.fit_points = 25;
        ag.delay = 17;
        ag.min_snr = 1.5F;
        ag.search_range = 1;
        ag.lock_range = 15;
        apply_afc_settings(250);
        ag.mode = AFC_MODE_ON;
        wg_lowest_freq = 0;
        wg_highest_freq = 48000;
        std::ranges::fill(afc_fft_power(), float(SyntheticSpectra::NOISE_POWER));
        std::ranges::fill(fft1.fft1_float, 1.0F);
    }
    ~AfcOnTheRing() override {
        free_afc();
        drop_mix1();
        mix1_freq[0] = -1;
    }

    /// Puts that many transforms of the scene into the ring, as the wideband side publishes them.
    void write_transforms(int count) {
        for (int n = 0; n < count; ++n) {
            const int from = band_.add_transform();
            const int to = fft1.index(fft1.reader(FFT1_POST).position());
            std::copy_n(band_.ring.powers.begin() + from * SyntheticSpectra::BINS, SyntheticSpectra::BINS,
                        afc_fft_power().begin() + std::ptrdiff_t{to} * afc_fft_size);
            fft1.begin(1);
            fft1.publish(1);
            fft1.reader(FFT1_POST).move_to(fft1.written());
        }
    }

    /// Listens at `hz` with the mixer as far behind the newest transform as the AFC keeps it.
    void listen(double hz) {
        mix1_freq[0] = hz;
        const int mixed = fft1.index(fft1.reader(FFT1_POST).position() - afc_delay - 1);
        place_first_mixer(mixed);
        restart_afc(mixed);
    }

    static double hz_per_bin() { return 1 / afc_bins_per_hz; }

    SyntheticSpectra band_;
};

class AfcBesideAStrongerCarrier : public AfcOnTheRing {
protected:
    AfcBesideAStrongerCarrier() : AfcOnTheRing({{90, 25}, {158, 15}, {160.1, 18}, {162.3, 15}}) {}
};

TEST_F(AfcBesideAStrongerCarrier, TheSearchMeasuresWithTheFilterHalfWidth) {
    // With the filter's full width for its half width, the window of the lock range holds too few filter
    // widths to look around the strongest signal, and the AFC would take the unkeyed carrier.
    bg_filter_bw_nb_bins = 48;
    write_transforms(fft1_blocks - 4);
    listen(128 * hz_per_bin());
    run_afc();
    EXPECT_NEAR(afc_tracked_freq / hz_per_bin(), 160, 1);
}

TEST_F(AfcOnTheRing, TheMixerFollowsAJumpOfTheTrackNoFasterThanTheFilterHalfWidthAllows) {
    bg_filter_bw_hz = 200;
    const double limit = 0.03 * bg_filter_half_width(); // Hz per transform, each transform
    ag.min_snr = 5;                                     // noise alone: the AFC holds the frequency
    write_transforms(fft1_blocks - 4);
    listen(12000);
    run_afc();
    const AfcTrack track = afc_track(0);
    const int first = fft1.index(fft1.reader(FFT1_READ).position());
    for (int n = 4; n < fft1_blocks; ++n)
        track.fq[fft1.index(first + n)] = 12100;

    std::vector<double> heard;
    for (int n = 0; n < fft1_blocks - 8; ++n) {
        write_transforms(1);
        const int block = fft1.index(fft1.reader(FFT1_READ).position());
        first_mixer().mix1_from_fft1_afc();
        heard.push_back(track.fq[block]);
    }
    double fastest = 0;
    for (std::size_t n = 2; n < heard.size(); ++n)
        fastest = std::max(fastest, std::abs(heard[n] - 2 * heard[n - 1] + heard[n - 2]));
    EXPECT_LE(fastest, 1.001 * limit);
    EXPECT_GT(fastest, 0.5 * limit);
    EXPECT_GT(std::ranges::max(heard), 12090); // it does follow
}

} // namespace
} // namespace nivora
