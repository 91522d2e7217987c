#include "core/params/bg.h"
#include "core/params/genparm.h"
#include "core/params/ui.h"
#include "core/params/wg.h"
#include "narrowband/mixer/mix1.h"
#include "wideband/first_fft/passband.h"
#include "wideband/listening.h"
#include "wideband/receive_chain.h"
#include "wideband/rings/afc_source.h"
#include "wideband/rings/fft1.h"
#include "wideband/rings/fft2.h"
#include "wideband/rings/timf3.h"
#include "wideband/waterfall_axis.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <optional>
#include <utility>

namespace nivora {
namespace {

/// A first mixer of the test's own on the receive chain's rings, made once they exist.
class MixerOnTheChainsRings : public test::ReceiveChain {
protected:
    void make_mixer() {
        mixer_.emplace(run_sizes.mix1, genparm[GP_FIRST_MIXER_NO_OF_CHANNELS], ui.rx_rf_channels,
                       chain_mix1_rings());
    }

    std::optional<FirstMixer> mixer_;
};

/// The first mixer on the first FFT's ring, with the wideband side played by the test. The storage time is
/// long, so the ring goes round fewer transforms than its memory holds.
class FirstMixerOnTheRing : public MixerOnTheChainsRings {
protected:
    FirstMixerOnTheRing() {
        genparm[GP_FIRST_FFT_STORAGE_TIME] = 20;
        EXPECT_TRUE(build());
        EXPECT_LT(fft1_cycled_blocks, fft1_blocks);
        make_mixer();
        wg_lowest_freq = 0;
        wg_highest_freq = 48000;
        mix1_freq[0] = 12345;
        std::ranges::fill(fft1.fft1_float, 1.0F);
        place_first_mixer(0);
    }
    ~FirstMixerOnTheRing() override { mix1_freq[0] = -1; }

    /// As the wideband side does it: each transform is begun, filled, and then made available.
    static void write_transforms(int count) {
        for (int i = 0; i < count; ++i) {
            fft1.begin(1);
            fft1.publish(1);
            fft1.reader(FFT1_POST).move_to(fft1.written());
        }
    }
};

TEST_F(FirstMixerOnTheRing, ACopyOfABlockThatIsBeingFilledAgainIsThrownAwayAndTheChainRestarts) {
    write_transforms(2);
    const int restarts = listen_change_counter;
    mixer_->mix1_from_fft1();
    ASSERT_EQ(fft1.reader(FFT1_READ).position(), 1);
    ASSERT_EQ(timf3.written(), timf3_block_floats);
    EXPECT_EQ(listen_change_counter, restarts);

    // The narrowband side stalls while the writer comes all the way round, and it copies block 1 while the
    // writer fills that block and the one before it.
    write_transforms(fft1_cycled_blocks - 2);
    fft1.begin(2);
    mixer_->mix1_from_fft1();
    EXPECT_EQ(fft1.index(fft1.reader(FFT1_READ).position()), 1);
    EXPECT_EQ(timf3.written(), timf3_block_floats);
    EXPECT_EQ(listen_change_counter, restarts + 1);

    // It waits for the newest transform there, which is still being filled; put at the newest finished one,
    // it mixes again.
    EXPECT_EQ(fft1.reader(FFT1_READ).position(), fft1.begun() - 1);
    fft1.publish(1);
    fft1.reader(FFT1_READ).move_to(fft1.written() - 1);
    mixer_->mix1_from_fft1();
    EXPECT_EQ(timf3.written(), 2 * timf3_block_floats);
    EXPECT_EQ(listen_change_counter, restarts + 1);
}

TEST_F(FirstMixerOnTheRing, AMixerThatLostAWholeRingTakesNothingFromTheNextRound) {
    // The mixer was put at block 0 to wait for the next transform, and the writer has filled the whole
    // ring and one more before it looks: block 0 holds a whole ring later than the mixer waited for.
    write_transforms(fft1_cycled_blocks + 1);
    const int restarts = listen_change_counter;
    mixer_->mix1_from_fft1();
    EXPECT_EQ(listen_change_counter, restarts + 1);
    EXPECT_EQ(timf3.written(), 0);
    EXPECT_EQ(fft1.index(fft1.reader(FFT1_READ).position()), 0);

    // Restarted a few transforms behind the writer, it mixes again.
    place_first_mixer(fft1.index(fft1.written() - 3));
    for (int i = 0; i < 3; ++i)
        mixer_->mix1_from_fft1();
    EXPECT_EQ(timf3.written(), 3 * timf3_block_floats);
    EXPECT_EQ(listen_change_counter, restarts + 1);
}

/// Mixes a transform that holds nothing but `lit`, in which the post-processing made `ready` the bins ready,
/// with the channel centred on `centre`. Returns the energy that comes out.
double energy_heard(FirstMixer& mixer, int centre, int lit, Fft1Bins ready) {
    const auto position = fft1.written();
    const std::span<Complex> transform = fft1_transform(position);
    std::ranges::fill(transform, Complex{});
    transform[lit] = 1;
    fft1.fft1_ready_bins[fft1.index(position)] = ready;
    fft1.begin(1);
    fft1.publish(1);
    fft1.reader(FFT1_POST).move_to(fft1.written());
    fft1.reader(FFT1_READ).move_to(position);
    mix1_freq[0] = centre / afc_bins_per_hz;
    mix1_bin[0] = -1;
    std::ranges::fill(timf3_channel(0), 0.0F);
    mixer.mix1_from_fft1();
    double energy = 0;
    for (const float value : timf3_channel(0))
        energy += value * value;
    return energy;
}

TEST_F(FirstMixerOnTheRing, BeyondTheSummedBinsAChannelTakesOnlyWhatItsFilterPassesAndWhatIsReady) {
    wg.first_xpoint = 1000;
    wg.xpoints = 2000;
    set_fft1_passband();
    const float bin_hz = std::exchange(bg_hz_per_point, 0.0F); // no third FFT, so no filter to reach with
    fit_mix1_reach(); // only the window's main lobe about the centre bin
    bg_hz_per_point = bin_hz;
    ASSERT_EQ(fft1_last_bin, 3000);
    ASSERT_EQ(fft1_listen_last, 3003);
    const Fft1Bins every{fft1_listen_first, fft1_listen_last};
    const struct {
        int centre, lit;
        Fft1Bins ready;
        bool heard;
    } cases[] = {
        {2999, 3001, every, true},         // beyond the top edge, within the filter
        {1001, 998, every, true},          // and below the bottom one
        {2999, 3010, every, false},        // beyond the filter
        {2999, 3001, {1000, 3000}, false}, // not made ready in this transform
        {2980, 3001, every, false},        // the mixer's span reaches it, the filter does not: as ever
        {2980, 2990, {1000, 3000}, true},  // a summed bin
    };
    for (const auto& [centre, lit, ready, heard] : cases)
        EXPECT_EQ(energy_heard(*mixer_, centre, lit, ready) > 0, heard) << centre << ' ' << lit;
}

/// The same on the second FFT's ring, whose positions count transforms and so tell a lap by themselves.
class FirstMixerOnTheSecondFft : public MixerOnTheChainsRings {
protected:
    FirstMixerOnTheSecondFft() {
        genparm[GP_ENABLE_SECOND_FFT] = 1;
        EXPECT_TRUE(build());
        make_mixer();
        wg_lowest_freq = 0;
        wg_highest_freq = 48000;
        mix1_freq[0] = 12345;
        std::ranges::fill(fft2.fft2_float, 1.0F);
        place_first_mixer(0);
    }
    ~FirstMixerOnTheSecondFft() override { mix1_freq[0] = -1; }

    static void write_transforms(int count) {
        for (int i = 0; i < count; ++i) {
            fft2.begin(1);
            fft2.publish(1);
        }
    }
};

TEST_F(FirstMixerOnTheSecondFft, ACopyOfATransformBeingWrittenAgainAndARingLostAreThrownAway) {
    ASSERT_FALSE(fft2_mmx);
    write_transforms(2);
    const int restarts = listen_change_counter;
    mixer_->mix1_from_fft2();
    ASSERT_EQ(afc_fft_read_block(), 1);
    ASSERT_EQ(timf3.written(), timf3_block_floats);

    // The writer comes all the way round and begins block 1 again while the mixer copies it.
    write_transforms(fft2.size() - 2);
    fft2.begin(2);
    mixer_->mix1_from_fft2();
    EXPECT_EQ(afc_fft_read_block(), 1);
    EXPECT_EQ(timf3.written(), timf3_block_floats);
    EXPECT_EQ(listen_change_counter, restarts + 1);

    // Once the transform there is finished, the mixer takes it up.
    fft2.publish(2);
    mixer_->mix1_from_fft2();
    EXPECT_EQ(timf3.written(), 2 * timf3_block_floats);
    EXPECT_EQ(listen_change_counter, restarts + 1);

    // A whole ring and one more pass it by: what lies at its block is a ring too new.
    write_transforms(fft2.size() + 1);
    mixer_->mix1_from_fft2();
    EXPECT_EQ(timf3.written(), 2 * timf3_block_floats);
    EXPECT_EQ(listen_change_counter, restarts + 2);

    // Restarted a few transforms behind the writer, it mixes again.
    place_first_mixer((afc_fft_write_block() - 3) & fft2.mask());
    for (int i = 0; i < 3; ++i)
        mixer_->mix1_from_fft2();
    EXPECT_EQ(timf3.written(), 5 * timf3_block_floats);
    EXPECT_EQ(listen_change_counter, restarts + 2);
}

} // namespace
} // namespace nivora
