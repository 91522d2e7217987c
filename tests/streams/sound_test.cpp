// The wave devices here are ALSA's own file devices; tests/e2e/test_sound_cards.py has cards that keep time.
#include "core/params/genparm.h"
#include "core/params/network_flags.h"
#include "core/platform/files.h"
#include "core/threads/kill.h"
#include "core/threads/slots.h"
#include "streams/sound/notices.h"
#include "streams/sound/pa_callbacks.h"
#include "streams/sound/rx_input.h"
#include "streams/sound/rx_output.h"
#include "streams/sound/tx_streams.h"
#include "streams/timf1.h"
#include "support/temp_folder.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <filesystem>

namespace nivora {
namespace {

// The term n / 251 keeps the pattern from repeating every 256 bytes, so a block taken from the
// wrong place is noticed: with step 1, byte 0 is 0 and byte 256 is 1.
Bytes counting_bytes(int count, int step) {
    Bytes bytes(count);
    for (int n = 0; n < count; ++n)
        bytes[n] = static_cast<std::uint8_t>(n * step + n / 251);
    return bytes;
}

// Gives each test its own ALSA configuration with two cards, whose input comes from files and
// whose output goes to files. The settings and stream state are globals that outlive a test, so
// SetUp() puts back those that matter here.
class Sound : public testing::Test {
protected:
    // The card numbers are places in the list from wave_devices(), where "default" takes place 0.
    static constexpr int FIRST_CARD = 1;
    static constexpr int SECOND_CARD = 2;
    static constexpr int BLOCK_FRAMES = 256;

    void SetUp() override {
        std::string configuration = "pcm.default { type null }\n";
        for (const std::string card : {"first", "second"})
            configuration += "pcm." + card + " { type file  slave.pcm { type null }  file \"" + card +
                             ".out\"  infile \"" + card + ".in\"  hint.description \"The " + card +
                             " card\" }\n";
        ASSERT_TRUE(replace_file("alsa.conf", configuration));
        ASSERT_TRUE(replace_file("first.in", first_samples) && replace_file("second.in", second_samples));
        setenv("ALSA_CONFIG_PATH", std::filesystem::absolute("alsa.conf").c_str(), 1);
        ui = {};
        ui.min_dma_rate = 30;
        ui.max_dma_rate = 300;
        ui.rx_ad_speed = genparm[GP_OUTPUT_SAMPLING_SPEED] = 48000;
        kill_all_flag = false;
        nvrerr_code = 0;
    }

    // Makes a ring of exactly four blocks. The frame size has to be set first, because the block
    // size in bytes follows from it: 2 channels of 2 bytes give 4 * 256 = 1024 bytes a block and a
    // ring of 4096.
    void size_input(int device_no, int channels, int sample_bytes) {
        ui.rx_ad_device_no = device_no;
        ui.rx_ad_channels = channels;
        ui.rx_input_mode = sample_bytes == 4 ? DWORD_INPUT : 0;
        ui.native_alsa = EXTENSIBLE_RXAD;
        snd[RXAD].framesize = channels * sample_bytes;
        set_block_frames(RXAD, BLOCK_FRAMES, ui.rx_ad_speed);
        ring.assign(4 * snd[RXAD].block_bytes, 0);
        timf1.attach(ring, static_cast<int>(ring.size()));
        timf1_set_roles(false);
        timf1_rewind();
        timf1_start_arrivals();
    }

    // The assignment gives the ring new memory, so it has to be attached again. After the rewind,
    // stream position p is byte p of the pattern until the ring wraps.
    void fill_output_ring(int bytes) {
        ring = counting_bytes(bytes, 7);
        daout.attach(ring, bytes);
        daout.rewind();
        daout_set_roles();
    }

    TempFolder folder;
    Bytes first_samples = counting_bytes(1 << 16, 1);
    Bytes second_samples = counting_bytes(1 << 16, 3);
    Bytes ring;
};

TEST_F(Sound, DevicesAreListedByNameWithTheDefaultFirst) {
    const auto devices = wave_devices(WaveDirection::CAPTURE);
    ASSERT_GE(devices.size(), 3U);
    EXPECT_EQ(devices[0].id, "default");
    EXPECT_EQ(devices[FIRST_CARD].name, "The first card");
    EXPECT_EQ(devices[SECOND_CARD].name, "The second card");
}

TEST_F(Sound, CapturedBlocksAreWhatWasFedAndTwoCardsInterleave) {
    const struct {
        int cards, channels, sample_bytes;
    } cases[] = {{1, 1, 2}, {1, 2, 2}, {1, 4, 4}, {2, 4, 2}, {2, 4, 4}, {2, 2, 2}};
    for (const auto [cards, channels, sample_bytes] : cases) {
        SCOPED_TRACE(testing::Message()
                     << cards << " cards, " << channels << " channels of " << sample_bytes);
        // The second card is stored plus one, times a factor, on top of the first. That leaves
        // zero there to mean that one card is used alone.
        size_input(FIRST_CARD + (cards == 2 ? SECOND_CARD_FACTOR * (SECOND_CARD + 1) : 0), channels,
                   sample_bytes);
        ASSERT_EQ(open_rxad(), WaveError::NONE);
        ASSERT_TRUE(start_rxad());
        for (int block = 0; block < 4; ++block) {
            ASSERT_TRUE(await_rxad_block());
            timf1.publish(snd[RXAD].block_bytes);
            timf1_arrivals.advance(0, snd[RXAD].block_bytes);
        }
        close_rxad();

        // Two cards share each frame, the first card's part in front. With 4 channels of 2 bytes,
        // each card gives 4 of the 8 bytes.
        const int share = channels * sample_bytes / cards; // of each frame
        Bytes expected;
        for (int frame = 0; frame < 4 * BLOCK_FRAMES; ++frame)
            for (int card = 0; card < cards; ++card)
                std::copy_n(&(card == 0 ? first_samples : second_samples)[frame * share], share,
                            std::back_inserter(expected));
        EXPECT_EQ(ring, expected);
    }
}

// A caller that asks to be told gets BAD_DEVICE and no error is raised, so it can try another
// device. Without that argument the same failure raises error 1420.
TEST_F(Sound, AnAbsentCardIsFatalExceptInATrial) {
    size_input(200, 2, 2);
    EXPECT_EQ(open_rxad(OnFailure::TELL_CALLER), WaveError::BAD_DEVICE);
    EXPECT_EQ(nvrerr_code, 0);
    open_rxad();
    EXPECT_EQ(nvrerr_code, 1420);
}

TEST_F(Sound, PlayedBytesAreThoseOfTheRing) {
    for (const int bytes : {1, 2}) {
        ui.rx_da_device_no = SECOND_CARD;
        rx_da_bytes = rx_da_channels = bytes;
        open_rxda();
        ASSERT_EQ(rxda_open_state, OUTPUT_WAVE);
        const int block_bytes = snd[RXDA].block_bytes;
        fill_output_ring(4 * block_bytes);
        for (int block = 0; block < 5; ++block)
            write_rxda();
        write_rxda_silence();
        close_rxda();

        // Five writes go once round the ring of four blocks and take its first block again. The
        // block of silence comes last, as 0x80 for 8-bit samples and 0 for 16-bit ones, and it
        // leaves the reader where it was, at five blocks.
        Bytes expected = ring;
        expected.insert(expected.end(), ring.begin(), ring.begin() + block_bytes);
        expected.resize(6 * block_bytes, bytes == 1 ? 0x80 : 0);
        EXPECT_EQ(read_binary_file("second.out"), expected);
        EXPECT_EQ(daout.reader(DAOUT_DEVICE).position(), 5 * block_bytes);
    }
}

TEST_F(Sound, WaitingBlocksGoOutTogetherAsFarAsTheDeviceHasRoomAndTheRingRuns) {
    ui.rx_da_device_no = SECOND_CARD;
    rx_da_bytes = 2;
    rx_da_channels = 1;
    // Blocks waiting, blocks of room in the device, the first block; the blocks that one write takes.
    for (const auto& [waiting, room, first, taken] :
         {std::tuple{3, 8, 0, 3}, {3, 2, 0, 2}, {3, 0, 0, 1}, {0, 8, 0, 1}, {3, 8, 6, 2}}) {
        // At least one block goes out, even with no room or nothing waiting. Otherwise the
        // smallest limit counts: in the last case three blocks wait, but from block 6 only two are
        // left before the end of the ring of eight.
        open_rxda();
        ASSERT_EQ(rxda_open_state, OUTPUT_WAVE);
        const int block_bytes = snd[RXDA].block_bytes;
        fill_output_ring(8 * block_bytes);
        daout.reader(DAOUT_DEVICE).move_to(first * block_bytes);
        daout.publish((first + waiting) * block_bytes);
        snd[RXDA].free_frames = room * snd[RXDA].block_frames;
        write_rxda();
        close_rxda();

        const auto from = ring.begin() + first * block_bytes;
        EXPECT_EQ(read_binary_file("second.out"), Bytes(from, from + taken * block_bytes)) << waiting << room;
        EXPECT_EQ(daout.reader(DAOUT_DEVICE).position(), (first + taken) * block_bytes) << waiting << room;
    }
    daout.rewind();
}

// A file device never says that samples were lost: a device found played dry when it was last looked at
// (after a stopped process, say) has lost them all the same. An output that is parked for a restart of the
// chain reads as empty, and has lost nothing.
TEST_F(Sound, AWriteToADeviceFoundDryReportsTheLostSamples) {
    ui.rx_da_device_no = SECOND_CARD;
    rx_da_bytes = 2;
    rx_da_channels = 1;
    const struct {
        int queued_blocks, command, reported;
    } cases[] = {{0, THREAD_CMD_RUN, 1}, {2, THREAD_CMD_RUN, 0}, {0, THREAD_CMD_PAUSE, 0}};
    for (const auto& [queued_blocks, command, reported] : cases) {
        thread_command_flag[THREAD_RXDA] = command;
        open_rxda();
        ASSERT_EQ(rxda_open_state, OUTPUT_WAVE);
        fill_output_ring(4 * snd[RXDA].block_bytes);
        daout.publish(2 * snd[RXDA].block_bytes);
        // Set by hand after the opening, to look like a device that has played all it had or still
        // holds two blocks.
        snd[RXDA].used_bytes = queued_blocks * snd[RXDA].block_bytes;
        snd[RXDA].free_frames = snd[RXDA].block_frames;
        // The count is a global that is not reset here, so only its growth is compared.
        const int before = underrun_count;
        underrun_report = true;
        write_rxda();
        underrun_report = false;
        close_rxda();
        EXPECT_EQ(underrun_count - before, reported) << queued_blocks << ' ' << command;
    }
    thread_command_flag[THREAD_RXDA] = 0;
    daout.rewind();
}

TEST_F(Sound, BlocksFitTheDmaRates) {
    // The block size is doubled or halved until the rate of blocks fits. Two frames at 48000 Hz
    // would make 24000 blocks a second; 256 make 187.5, while 128 would still make 375, over the
    // limit of 300. Where both limits cannot hold, the upper one wins, as in the first two cases.
    // TXAD keeps its 8 frames in spite of the upper limit, and halving stops at 8.
    const struct {
        SoundRole role;
        int frames, rate, min_dma, max_dma, fitted;
    } cases[] = {{RXDA, 8, 48000, 10, 10, 8192},       {RXDA, 65536, 48000, 10, 10, 8192},
                 {RXAD, 16384, 96000, 10, 5000, 8192}, {TXDA, 2, 48000, 30, 300, 256},
                 {TXAD, 8, 48000, 30, 300, 8},         {RXDA, 64, 5000, 5000, 5000, 8}};
    for (const auto [role, frames, rate, min_dma, max_dma, fitted] : cases) {
        ui.min_dma_rate = min_dma;
        ui.max_dma_rate = max_dma;
        EXPECT_EQ(fitted_block_frames(role, frames, rate), fitted) << role << ' ' << frames;
    }
}

// Short output blocks share a period of about 50 ms, but the queue keeps at least four periods.
TEST_F(Sound, OutputPeriodsSpanShortBlocksWithinTheQueue) {
    // At 48000 Hz, 50 ms are 2400 frames, which hold four whole blocks of 512, so the period is
    // 2048. With only 8 such blocks in the queue, a quarter of it sets the limit at 1024. Zero
    // means that a period would not span more than one block.
    const struct {
        int block_frames, blocks, rate, period;
    } cases[] = {{512, 128, 48000, 2048},
                 {256, 256, 96000, 4096},
                 {512, 8, 48000, 1024},
                 {2048, 32, 48000, 0},
                 {4096, 8, 48000, 0}};
    for (const auto [block_frames, blocks, rate, period] : cases) {
        set_block_frames(RXDA, block_frames, rate);
        snd[RXDA].tot_frames = block_frames * blocks;
        EXPECT_EQ(rxda_period_frames(rate), period) << block_frames << " x " << blocks << " at " << rate;
    }
}

// A live input's period spans as many blocks as "Min DMA rate" allows, unless the transmitter or the
// network wants them one by one.
TEST_F(Sound, InputPeriodsSpanShortBlocksUnlessTheyAreWantedOneByOne) {
    // At 96000 Hz and a rate of 30, a period may have 3200 frames, so three blocks of 1024 fit. A
    // quarter of the queue limits it too: 8 blocks allow two, and 6 allow just one, which gives
    // zero.
    const struct {
        int block_frames, blocks, min_dma, tx_enable, network_flag, period;
    } cases[] = {{1024, 94, 30, 0, 0, 3072},
                 {1024, 94, 10, 0, 0, 9216},
                 {1024, 8, 10, 0, 0, 2048},
                 {1024, 6, 30, 0, 0, 0},
                 {4096, 24, 30, 0, 0, 0},
                 {1024, 94, 30, 1, 0, 0},
                 {1024, 94, 30, 0, NET_SEND_FFT1, 0},
                 {1024, 94, 30, 0, NET_RECEIVE_RAW16, 3072}};
    for (const auto [block_frames, blocks, min_dma, tx_enable, network_flag, period] : cases) {
        ui.min_dma_rate = min_dma;
        ui.tx_enable = tx_enable;
        ui.network_flag = network_flag;
        // The frame size comes before the block size, as in size_input().
        snd[RXAD].framesize = 4;
        set_block_frames(RXAD, block_frames, 96000);
        set_queue_length(RXAD, blocks);
        EXPECT_EQ(rxad_period_frames(96000), period) << block_frames << " x " << blocks << ", " << min_dma;
    }
}

TEST_F(Sound, TxFramesPutTheSecondFloatFirstAndSaturate) {
    // Reading starts at index 2 and wraps at 4, so the first frame is 0.5 and -0.25 and the second
    // is 2.0 and NAN. Full scale is about 31784, which makes 15891 and -7945 of the first pair.
    // NAN becomes 0 and 2.0 the highest value.
    std::array floats{2.0F, NAN, 0.5F, -0.25F};
    tx_out.tx_out_float = floats;
    tx_out.tx_out_mask = 3;
    tx_out.tx_out_rd = 2;

    std::array<std::int16_t, 4> stereo;
    tx_out_format = TX_FORMAT_STEREO;
    take_tx_frames(std::as_writable_bytes(std::span(stereo)));
    EXPECT_EQ(stereo, (std::array<std::int16_t, 4>{-7945, 15891, 0, INT16_MAX}));

    // The two stereo frames went once round the ring, so the same floats are read again. Mono
    // takes the first float of each pair.
    std::array<std::int32_t, 2> mono;
    tx_out_format = TX_FORMAT_32_BITS;
    take_tx_frames(std::as_writable_bytes(std::span(mono)));
    EXPECT_EQ(mono, (std::array<std::int32_t, 2>{1041497784, INT32_MAX}));
}

TEST_F(Sound, TheInputCallbackNeverOverwritesWhatHasNotBeenTaken) {
    size_input(0, 2, 2);
    const auto deliver = [&](int block, int frames = BLOCK_FRAMES) {
        return pa_rxad_callback(&first_samples[block * 4 * BLOCK_FRAMES], nullptr, frames, nullptr, 0,
                                nullptr);
    };
    // A block that arrives while the opening is pending only moves the state on to idle; the
    // blocks after it start the ring.
    snd[RXAD].open_flag = SND_OPEN_PENDING;
    deliver(9);
    EXPECT_EQ(snd[RXAD].open_flag, SND_OPEN_IDLE);

    snd[RXAD].open_flag = SND_OPEN_RUN;
    overrun_count = 0;
    for (int block = 0; block < 5; ++block)
        EXPECT_EQ(deliver(block), paContinue);
    EXPECT_EQ(overrun_count, 1); // the ring holds four blocks
    // The fifth block finds the ring full and is dropped and counted, while the stream goes on.
    // Had it been stored, it would have replaced the first block.
    EXPECT_TRUE(std::equal(ring.begin(), ring.begin() + timf1_arrivals.written(), first_samples.begin()));

    // A block of the wrong length cannot be fitted in, so it ends the stream.
    EXPECT_EQ(deliver(0, BLOCK_FRAMES / 2), paAbort);
    EXPECT_EQ(snd[RXAD].open_flag, SND_OPEN_BAD_BLOCK);
}

TEST_F(Sound, TheOutputCallbackPlaysSilenceWhenTheRingRunsLow) {
    snd[RXDA].framesize = 1;
    set_block_frames(RXDA, BLOCK_FRAMES, 48000);
    snd[RXDA].open_flag = SND_OPEN_RUN;
    fill_output_ring(8 * BLOCK_FRAMES);
    daout.publish(2 * BLOCK_FRAMES);
    PaFrameLayout layout{1, 0x80};
    Bytes played(BLOCK_FRAMES);

    pa_rxda_callback(nullptr, played.data(), BLOCK_FRAMES, nullptr, 0, &layout);
    EXPECT_EQ(played, Bytes(ring.begin(), ring.begin() + BLOCK_FRAMES));
    // One block is still waiting, but that already counts as low. Silence is played instead and
    // the reader does not move, so the block is kept for later.
    pa_rxda_callback(nullptr, played.data(), BLOCK_FRAMES, nullptr, 0, &layout);
    EXPECT_EQ(played, Bytes(BLOCK_FRAMES, 0x80));
    EXPECT_EQ(daout.reader(DAOUT_DEVICE).position(), BLOCK_FRAMES);
}

} // namespace
} // namespace nivora
