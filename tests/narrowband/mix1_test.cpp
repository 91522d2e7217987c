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
#include "wideband/setup/rx_sizes.h"
#include "wideband/waterfall_axis.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <optional>
#include <utility>
#include <vector>

namespace nivora {
namespace {

/// A first mixer of the test's own on rings of its own, for the sizes of the settings as they stand.
class MixerOnItsRings : public test::ReceiveChain {
protected:
    /// The rings go round `items` transforms each; the first FFT's memory holds twice as many, as it does in
    /// a run whose storage time is longer than the mixer's start may reach back.
    void make_mixer(int items) {
        ASSERT_TRUE(set_rx_sizes());
        open_fft1_passband();
        fft1_.shape(items);
        fft1_memory_.assign(2 * std::size_t(items) * fft1_block, 1.0F);
        fft1_.fft1_float = fft1_memory_;
        ready_.assign(2 * std::size_t(items), Fft1Bins{0, fft1_size - 1});
        fft1_.fft1_ready_bins = ready_;
        if (second_fft_enabled()) {
            fft2_.shape(items);
            fft2_memory_.assign(std::size_t(items) * fft2_block_floats, 1.0F);
            fft2_.fft2_float = fft2_memory_;
        }
        const int channels = genparm[GP_FIRST_MIXER_NO_OF_CHANNELS];
        timf3_memory_.assign(std::size_t(channels) * timf3_size, 0.0F);
        timf3_.attach(timf3_memory_, timf3_size, 1, channels);
        mixer_.emplace(run_sizes.mix1, channels, ui.rx_rf_channels,
                       Mix1Rings{fft1_, fft1_reader(), fft2_, fft2_reader(), timf3_});
        wg_lowest_freq = 0;
        wg_highest_freq = 48000;
        mix1_freq[0] = 12345;
    }
    ~MixerOnItsRings() override { mix1_freq[0] = -1; }

    Fft1Ring::Reader fft1_reader() { return fft1_.reader(FFT1_READ); }
    Fft1Ring::Reader fft1_post() { return fft1_.reader(FFT1_POST); }
    Fft2Ring::Reader fft2_reader() { return fft2_.reader(FFT2_MIX1); }

    Fft1Ring fft1_{"fft1", {{FFT1_POST, "post-processing"}, {FFT1_READ, "first mixer"}}};
    Fft2Ring fft2_{"fft2", {{FFT2_MIX1, "first mixer"}}};
    Timf3Ring timf3_{"timf3", {{TIMF3_FFT3, "third FFT"}}};
    std::vector<float> fft1_memory_;
    std::vector<Fft1Bins> ready_;
    std::vector<float> fft2_memory_;
    std::vector<float> timf3_memory_;
    std::optional<FirstMixer> mixer_;
};

/// The first mixer on the first FFT's ring, with the wideband side played by the test.
class FirstMixerOnTheRing : public MixerOnItsRings {
protected:
    static constexpr int BLOCKS = 16;

    FirstMixerOnTheRing() {
        make_mixer(BLOCKS);
        place_reader_at_next(fft1_reader(), 0);
    }

    /// As the wideband side does it: each transform is begun, filled, and then made available.
    void write_transforms(int count) {
        for (int i = 0; i < count; ++i) {
            fft1_.begin(1);
            fft1_.publish(1);
            fft1_post().move_to(fft1_.written());
        }
    }

    /// Mixes a transform that holds nothing but `lit`, in which the post-processing made `ready` the bins
    /// ready, with the channel centred on `centre`. Returns the energy that comes out.
    double energy_heard(int centre, int lit, Fft1Bins ready) {
        const auto position = fft1_.written();
        const std::span<Complex> transform = fft1_transform(fft1_, position);
        std::ranges::fill(transform, Complex{});
        transform[lit] = 1;
        fft1_.fft1_ready_bins[fft1_.index(position)] = ready;
        fft1_.begin(1);
        fft1_.publish(1);
        fft1_post().move_to(fft1_.written());
        fft1_reader().move_to(position);
        mix1_freq[0] = centre / afc_bins_per_hz;
        mix1_bin[0] = -1;
        std::ranges::fill(timf3_memory_, 0.0F);
        mixer_->mix1_from_fft1();
        double energy = 0;
        for (const float value : timf3_.channel(0))
            energy += value * value;
        return energy;
    }
};

TEST_F(FirstMixerOnTheRing, ACopyOfABlockThatIsBeingFilledAgainIsThrownAwayAndTheChainRestarts) {
    write_transforms(2);
    const int restarts = listen_change_counter;
    mixer_->mix1_from_fft1();
    ASSERT_EQ(fft1_reader().position(), 1);
    ASSERT_EQ(timf3_.written(), timf3_block_floats);
    EXPECT_EQ(listen_change_counter, restarts);

    // The narrowband side stalls while the writer comes all the way round, and it copies block 1 while the
    // writer fills that block and the one before it.
    write_transforms(BLOCKS - 2);
    fft1_.begin(2);
    mixer_->mix1_from_fft1();
    EXPECT_EQ(fft1_.index(fft1_reader().position()), 1);
    EXPECT_EQ(timf3_.written(), timf3_block_floats);
    EXPECT_EQ(listen_change_counter, restarts + 1);

    // It waits for the newest transform there, which is still being filled; put at the newest finished one,
    // it mixes again.
    EXPECT_EQ(fft1_reader().position(), fft1_.begun() - 1);
    fft1_.publish(1);
    fft1_reader().move_to(fft1_.written() - 1);
    mixer_->mix1_from_fft1();
    EXPECT_EQ(timf3_.written(), 2 * timf3_block_floats);
    EXPECT_EQ(listen_change_counter, restarts + 1);
}

TEST_F(FirstMixerOnTheRing, AMixerThatLostAWholeRingTakesNothingFromTheNextRound) {
    // The mixer was put at block 0 to wait for the next transform, and the writer has filled the whole
    // ring and one more before it looks: block 0 holds a whole ring later than the mixer waited for.
    write_transforms(BLOCKS + 1);
    const int restarts = listen_change_counter;
    mixer_->mix1_from_fft1();
    EXPECT_EQ(listen_change_counter, restarts + 1);
    EXPECT_EQ(timf3_.written(), 0);
    EXPECT_EQ(fft1_.index(fft1_reader().position()), 0);

    // Restarted a few transforms behind the writer, it mixes again.
    place_reader_at_next(fft1_reader(), fft1_.index(fft1_.written() - 3));
    for (int i = 0; i < 3; ++i)
        mixer_->mix1_from_fft1();
    EXPECT_EQ(timf3_.written(), 3 * timf3_block_floats);
    EXPECT_EQ(listen_change_counter, restarts + 1);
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
        EXPECT_EQ(energy_heard(centre, lit, ready) > 0, heard) << centre << ' ' << lit;
}

/// The same on the second FFT's ring, whose positions count transforms and so tell a lap by themselves.
class FirstMixerOnTheSecondFft : public MixerOnItsRings {
protected:
    static constexpr int BLOCKS = 8;

    FirstMixerOnTheSecondFft() {
        genparm[GP_ENABLE_SECOND_FFT] = 1;
        make_mixer(BLOCKS);
        place_reader_at_next(fft2_reader(), 0);
    }

    int read_block() { return fft2_.index(fft2_reader().position()); }

    void write_transforms(int count) {
        for (int i = 0; i < count; ++i) {
            fft2_.begin(1);
            fft2_.publish(1);
        }
    }
};

TEST_F(FirstMixerOnTheSecondFft, ACopyOfATransformBeingWrittenAgainAndARingLostAreThrownAway) {
    ASSERT_FALSE(fft2_mmx);
    write_transforms(2);
    const int restarts = listen_change_counter;
    mixer_->mix1_from_fft2();
    ASSERT_EQ(read_block(), 1);
    ASSERT_EQ(timf3_.written(), timf3_block_floats);

    // The writer comes all the way round and begins block 1 again while the mixer copies it.
    write_transforms(fft2_.size() - 2);
    fft2_.begin(2);
    mixer_->mix1_from_fft2();
    EXPECT_EQ(read_block(), 1);
    EXPECT_EQ(timf3_.written(), timf3_block_floats);
    EXPECT_EQ(listen_change_counter, restarts + 1);

    // Once the transform there is finished, the mixer takes it up.
    fft2_.publish(2);
    mixer_->mix1_from_fft2();
    EXPECT_EQ(timf3_.written(), 2 * timf3_block_floats);
    EXPECT_EQ(listen_change_counter, restarts + 1);

    // A whole ring and one more pass it by: what lies at its block is a ring too new.
    write_transforms(fft2_.size() + 1);
    mixer_->mix1_from_fft2();
    EXPECT_EQ(timf3_.written(), 2 * timf3_block_floats);
    EXPECT_EQ(listen_change_counter, restarts + 2);

    // Restarted a few transforms behind the writer, it mixes again.
    place_reader_at_next(fft2_reader(), fft2_.index(fft2_.written() - 3));
    for (int i = 0; i < 3; ++i)
        mixer_->mix1_from_fft2();
    EXPECT_EQ(timf3_.written(), 5 * timf3_block_floats);
    EXPECT_EQ(listen_change_counter, restarts + 2);
}

} // namespace
} // namespace nivora
