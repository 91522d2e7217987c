#include "core/platform/processor.h"
#include "core/threads/slots.h"
#include "dsp/signals.h"
#include "streams/recording/playback_state.h"
#include "support/wait_until.h"
#include "wideband/corrections/corrections.h"
#include "wideband/first_fft/first_fft.h"
#include "wideband/first_fft/power_sums.h"
#include "wideband/receive_chain.h"
#include "wideband/rings/fft1.h"
#include "wideband/threads/stages.h"
#include "wideband/threads/wideband_threads.h"

namespace nivora::test {
namespace {

class WidebandThreads : public ReceiveChain {
protected:
    WidebandThreads() {
        thread_entry[THREAD_WDSP].connect(wideband_dsp);
        thread_entry[THREAD_F1C1].connect(fft1_post_thread);
        thread_entry[THREAD_F1B1].connect([] { fft1_worker_thread(0); });
        thread_entry[THREAD_F1B2].connect([] { fft1_worker_thread(1); });
        thread_entry[THREAD_F1B3].connect([] { fft1_worker_thread(2); });
        thread_entry[THREAD_F1B4].connect([] { fft1_worker_thread(3); });
        genparm[GP_FIRST_FFT_BANDWIDTH] = 200;
        genparm[GP_FIRST_FORWARD_FFT_VERSION] = 4; // two transforms a call
    }
    ~WidebandThreads() override {
        fast_mode_flag = fft1_paused = false;
        if (thread_started(THREAD_WDSP))
            stop_thread(THREAD_WDSP);
    }

    static void start(int processors, int workers) {
        no_of_processors = processors;
        genparm[GP_FIRST_FFT_B_THREADS] = workers;
        ASSERT_TRUE(build());
        fill_input_with_noise();
        nvr_start_thread(THREAD_WDSP);
        lead_in();
    }

    static void announce(int bytes) {
        ring_advance(timf1_announced_pos, bytes, timf1_mask);
        nvr_set_event(EV_WDSP_WAKE);
    }

    /// Serves the wake-ups that are discarded, with single frames, until one is kept.
    static void lead_in() {
        for (int i = 0; i < 3; ++i) {
            ASSERT_TRUE(wait_until([] { return thread_status_flag[THREAD_WDSP] == THREAD_STATUS_WAITING; }));
            announce(4);
            ASSERT_TRUE(wait_until([] { return timf1_read_pos == timf1_announced_pos; }));
        }
    }
};

TEST_F(WidebandThreads, AnyNumberOfWorkersGivesTheSameTransformsInOrder) {
    constexpr int CALLS = 40; // before the pause, and again after it
    std::vector<float> first_result;
    for (const auto& [processors, workers] : {std::pair{1, 0}, {8, 0}, {8, 1}, {8, 4}}) {
        start(processors, workers);
        std::mt19937 generator(workers);
        for (const int half : {1, 2}) {
            for (int left = CALLS * timf1_blockbytes; left > 0; nvr_yield()) {
                const int burst = std::min<int>(left, generator() % 30000 * 4);
                announce(burst);
                left -= burst;
            }
            // The last slices may still be out when the pause begins.
            ASSERT_TRUE(wait_until([] { return timf1_read_pos == timf1_announced_pos; }));
            if (half == 1) {
                pause_thread(THREAD_WDSP);
                announce(5000 * 4);
                resume_thread(THREAD_WDSP);
                lead_in();
            }
        }
        ASSERT_TRUE(wait_until([] { return fft1_post_block == 4 * CALLS; })) << workers << " workers";
        stop_thread(THREAD_WDSP);

        if (first_result.empty())
            first_result.assign(fft1_float.begin(), fft1_float.end());
        EXPECT_TRUE(std::ranges::equal(fft1_float, first_result)) << workers << " workers";
        const int last_call = timf1_read_pos - timf1_blockbytes;
        run_fft1(last_call, 4 * CALLS);
        EXPECT_EQ(fft1_transform(4 * CALLS - 1)[99], fft1_transform(4 * CALLS + 1)[99] * fft1_filtercorr[99]);
    }
}

TEST_F(WidebandThreads, FastPlaybackWaitsForTheMixerButLeavesTheAfcItsLead) {
    genparm[GP_ENABLE_AFC_SPUR_DECODE] = genparm[GP_AFC_LOCK_RANGE] = 1;
    afc_holdback.connect([] { return 18; });
    fast_mode_flag = true;
    start(8, 3); // each worker holds two slices
    announce(80 * timf1_blockbytes);

    // 32 calls at the least, so that the mixer is woken for a batch and the workers never run dry; the
    // AFC's lead; the call let in at it.
    constexpr int LEAD = 32 * 2 + 18 + 2;
    for (const int read : {0, 10, 20}) {
        fft1_read_block = read;
        ASSERT_TRUE(wait_until([&] { return fft1_post_block >= read + LEAD; }));
        EXPECT_EQ(fft1_write_block, read + LEAD);
    }
}

TEST_F(WidebandThreads, TheMixerWakesAWriterThatWaitsForRoomOnceItHasReadUpToTheBlockAsked) {
    ASSERT_TRUE(build());
    const int behind_the_start = fft1_block_mask;
    // Whether the writer waits, the block it waits for, where the mixer has read to, and whether it is woken.
    for (const auto& [waits, room_block, read, woken] : {std::tuple{true, 10, 9, false},
                                                         {true, 10, 10, true},
                                                         {true, 10, 14, true},
                                                         {false, 10, 10, false},
                                                         {true, 1, behind_the_start, false},
                                                         {true, 1, 2, true}}) {
        nvr_create_event(EV_WDSP_WAKE);
        wideband_room_block = room_block;
        wideband_awaits_room = waits;
        fft1_read_block = read;
        fft1_transform_read();
        EXPECT_EQ(nvr_await_event(EV_WDSP_WAKE, 0.0), woken) << room_block << " " << read;
        EXPECT_EQ(wideband_awaits_room, waits && !woken) << room_block << " " << read;
    }
    wideband_awaits_room = false;
}

TEST_F(WidebandThreads, FastPlaybackWakesTheMixerForBatchesButAlwaysBeforeItWaits) {
    fast_mode_flag = true;
    start(1, 0);
    for (const int calls : {1, 6}) { // fewer transforms than a batch, and more
        nvr_create_event(EV_NDSP_WAKE);
        const int before = fft1_post_block;
        announce(calls * timf1_blockbytes);
        ASSERT_TRUE(wait_until([&] { return fft1_post_block == before + 2 * calls; }));
        fft1_read_block = fft1_post_block; // the mixer keeps up
        EXPECT_TRUE(nvr_await_event(EV_NDSP_WAKE, 10.0)) << calls << " calls";
    }
}

TEST_F(WidebandThreads, ARecordingSkipsTheSameLeadInHoweverLateTheThreadComesToIt) {
    // The blocks may all wait before the thread starts, or come one by one after it.
    file_input_state = FILE_INPUT_READING;
    constexpr int CALLS = 12;
    std::vector<float> first_result;
    int first_count = 0;
    for (const bool waiting : {true, false}) {
        no_of_processors = 8;
        genparm[GP_FIRST_FFT_B_THREADS] = 0;
        ASSERT_TRUE(build());
        fill_input_with_noise();
        if (waiting)
            announce(CALLS * timf1_blockbytes);
        nvr_start_thread(THREAD_WDSP);
        for (int call = 0; call < CALLS && !waiting; ++call) {
            ASSERT_TRUE(wait_until([] { return thread_status_flag[THREAD_WDSP] == THREAD_STATUS_WAITING; }));
            announce(timf1_blockbytes);
        }
        ASSERT_TRUE(wait_until([] { return timf1_read_pos == timf1_announced_pos && fft1_post_block != 0; }));
        ASSERT_TRUE(wait_until([] { return fft1_post_block == fft1_write_block; }));
        stop_thread(THREAD_WDSP);
        if (first_result.empty()) {
            first_result.assign(fft1_float.begin(), fft1_float.end());
            first_count = fft1_post_block;
        } else {
            EXPECT_EQ(fft1_post_block, first_count);
            EXPECT_TRUE(std::ranges::equal(fft1_float, first_result));
        }
    }
    file_input_state = FILE_INPUT_NONE;
}

TEST_F(WidebandThreads, ASlowLiveInputIsFinishedWithoutWakingTheThreadBehindTheFirstFft) {
    constexpr int CALLS = 4;
    for (const auto& [rate, finished_here] : {std::pair{96'000, true}, {192'000, true}, {2'400'000, false}}) {
        set_input(ui.rx_input_mode, rate);
        start(8, 0);
        pause_thread(THREAD_F1C1);
        announce(CALLS * timf1_blockbytes);
        ASSERT_TRUE(wait_until([] { return fft1_write_block == 2 * CALLS; })) << rate;
        if (finished_here) {
            EXPECT_TRUE(wait_until([] { return fft1_post_block == fft1_write_block; })) << rate;
        } else {
            ASSERT_TRUE(wait_until([] { return thread_status_flag[THREAD_WDSP] == THREAD_STATUS_WAITING; }));
            EXPECT_EQ(fft1_post_block, 0) << rate;
        }
        resume_thread(THREAD_F1C1);
        EXPECT_TRUE(wait_until([] { return fft1_post_block == fft1_write_block; })) << rate;
        stop_thread(THREAD_WDSP);
    }
}

TEST_F(WidebandThreads, WhilePausedTheInputIsDropped) {
    start(8, 0);
    fft1_paused = true;
    announce(9 * timf1_blockbytes);
    ASSERT_TRUE(wait_until([] { return timf1_read_pos == timf1_announced_pos; }));
    EXPECT_EQ(fft1_write_block, 0);
}

} // namespace
} // namespace nivora::test
