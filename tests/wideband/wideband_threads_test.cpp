#include "core/platform/processor.h"
#include "core/threads/events.h"
#include "core/threads/slots.h"
#include "dsp/signals.h"
#include "streams/recording/playback_state.h"
#include "streams/sound/snd.h"
#include "support/wait_until.h"
#include "wideband/corrections/corrections.h"
#include "wideband/first_fft/first_fft.h"
#include "wideband/first_fft/power_sums.h"
#include "wideband/receive_chain.h"
#include "wideband/rings/fft1.h"
#include "wideband/threads/stages.h"
#include "wideband/threads/wideband_threads.h"

#include <chrono>
#include <thread>

namespace nivora::test {
namespace {

class WidebandThreads : public ReceiveChain {
protected:
    using Position = RingPositions<2>::Position;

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
        file_input_state = FILE_INPUT_NONE;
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

    /// From a recording, whose lead-in is skipped whole.
    static void start_playback(int processors, int workers) {
        file_input_state = FILE_INPUT_READING;
        fast_mode_flag = true;
        no_of_processors = processors;
        genparm[GP_FIRST_FFT_B_THREADS] = workers;
        ASSERT_TRUE(build());
        fill_input_with_noise();
        const int block = snd[RXAD].block_bytes;
        announce(3 * ((timf1_wake_bytes + block - 1) / block) * block);
        nvr_start_thread(THREAD_WDSP);
        ASSERT_TRUE(wait_until(all_taken));
    }

    static Position post() { return fft1.reader(FFT1_POST).position(); }

    static void announce(int bytes) { timf1.publish(bytes); }

    static bool all_taken() { return timf1_wideband().waiting() == 0; }

    /// Serves the wake-ups that are discarded, each with as much as wakes the thread, until one is kept.
    static void lead_in() {
        for (int i = 0; i < 3; ++i) {
            ASSERT_TRUE(wait_until([] { return thread_status_flag[THREAD_WDSP] == THREAD_STATUS_WAITING; }));
            announce(timf1_wake_bytes);
            ASSERT_TRUE(wait_until(all_taken));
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
            ASSERT_TRUE(wait_until(all_taken));
            if (half == 1) {
                pause_thread(THREAD_WDSP);
                announce(5000 * 4);
                resume_thread(THREAD_WDSP);
                lead_in();
            }
        }
        ASSERT_TRUE(wait_until([] { return post() == 4 * CALLS; })) << workers << " workers";
        stop_thread(THREAD_WDSP);

        if (first_result.empty())
            first_result.assign(fft1.fft1_float.begin(), fft1.fft1_float.end());
        EXPECT_TRUE(std::ranges::equal(fft1.fft1_float, first_result)) << workers << " workers";
        const int last_call = timf1.index(timf1_wideband().position() - timf1_blockbytes);
        run_fft1(last_call, 4 * CALLS);
        EXPECT_EQ(fft1_transform(4 * CALLS - 1)[99], fft1_transform(4 * CALLS + 1)[99] * fft1_filtercorr[99]);
    }
}

TEST_F(WidebandThreads, APlaybackWaitsForTheMixerButLeavesTheAfcItsLead) {
    genparm[GP_ENABLE_AFC_SPUR_DECODE] = genparm[GP_AFC_LOCK_RANGE] = 1;
    afc_holdback.connect([] { return 18; });
    start_playback(8, 3); // each worker holds eight slices

    // 32 calls beyond the 24 that the workers may hold, so that the mixer is woken for a batch and the
    // workers never run dry; the AFC's lead; the call let in at it. The writer waits for the mixer, which
    // wakes it once it has read a batch; a slice that comes back while the writer waits is entered, so that
    // its transforms are finished.
    constexpr int LEAD = (32 + 3 * 8) * 2 + 18 + 2;
    constexpr int CALLS = 3 * LEAD / 2 + 6;
    ASSERT_LT(CALLS * timf1_blockbytes, timf1.size());
    announce(CALLS * timf1_blockbytes);
    for (const Position read : {0, LEAD / 2, LEAD}) {
        fft1.reader(FFT1_READ).move_to(read);
        ASSERT_TRUE(wait_until([&] { return post() == read + LEAD && fft1.written() == post(); }))
            << read << " " << post() << " " << fft1.written();
        ASSERT_TRUE(wait_until([] { return thread_status_flag[THREAD_WDSP] == THREAD_STATUS_WAITING; }));
        EXPECT_EQ(fft1.written(), read + LEAD);
    }
}

TEST_F(WidebandThreads, APlaybackWakesTheMixerAsleepBehindThePostProcessingBeforeItWaits) {
    start_playback(1, 0);
    for (const int calls : {1, 6}) {            // one call of the first FFT, and several
        fft1.reader(FFT1_READ).move_to(post()); // the mixer keeps up, and sleeps for what comes next
        const Position before = post();
        bool woken = false;
        std::thread mixer([&] {
            woken = fft1.reader(FFT1_READ).await_passed(
                before + 1, [] { return false; }, RingClock::now() + std::chrono::seconds(30));
        });
        ASSERT_TRUE(wait_until([] { return fft1.has_sleepers(); }));
        announce(calls * timf1_blockbytes);
        wake_for_waiting_input(); // as the file does before it waits, since it is short of a batch
        mixer.join();
        EXPECT_TRUE(woken) << calls << " calls";
        ASSERT_TRUE(wait_until([&] { return post() == before + 2 * calls; }));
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
        ASSERT_TRUE(wait_until([] { return all_taken() && post() != 0; }));
        ASSERT_TRUE(wait_until([] { return post() == fft1.written(); }));
        stop_thread(THREAD_WDSP);
        if (first_result.empty()) {
            first_result.assign(fft1.fft1_float.begin(), fft1.fft1_float.end());
            first_count = int(post());
        } else {
            EXPECT_EQ(post(), first_count);
            EXPECT_TRUE(std::ranges::equal(fft1.fft1_float, first_result));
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
        ASSERT_TRUE(wait_until([] { return fft1.written() == 2 * CALLS; })) << rate;
        if (finished_here) {
            EXPECT_TRUE(wait_until([] { return post() == fft1.written(); })) << rate;
        } else {
            ASSERT_TRUE(wait_until([] { return thread_status_flag[THREAD_WDSP] == THREAD_STATUS_WAITING; }));
            EXPECT_EQ(post(), 0) << rate;
        }
        resume_thread(THREAD_F1C1);
        EXPECT_TRUE(wait_until([] { return post() == fft1.written(); })) << rate;
        stop_thread(THREAD_WDSP);
    }
}

TEST_F(WidebandThreads, AtFullSpeedTheInputWakesTheThreadForABatchAndANudgeForWhatIsLeft) {
    start_playback(1, 0);
    ASSERT_GE(timf1.size() / 4, 4 * timf1_blockbytes);
    // Asleep on the ring: the publish that wakes it counts it at work before it returns.
    const auto asleep = [] { return await_no_counted_work([] { return false; }, RingClock::now()); };
    ASSERT_TRUE(wait_until(asleep));
    const Position taken = timf1_wideband().position();

    announce(3 * timf1_blockbytes); // short of a batch
    EXPECT_TRUE(asleep());
    EXPECT_EQ(timf1_wideband().position(), taken);
    announce(timf1_blockbytes);
    ASSERT_TRUE(wait_until(all_taken));

    // Less than a batch is left at the end of the input; the file's nudge has it taken.
    ASSERT_TRUE(wait_until(asleep));
    announce(timf1_blockbytes);
    EXPECT_TRUE(asleep());
    wake_for_waiting_input();
    EXPECT_TRUE(wait_until(all_taken));
    EXPECT_EQ(fft1.written(), 2 * 5);
}

TEST_F(WidebandThreads, WhilePausedTheInputIsDropped) {
    start(8, 0);
    fft1_paused = true;
    announce(9 * timf1_blockbytes);
    ASSERT_TRUE(wait_until(all_taken));
    EXPECT_EQ(fft1.written(), 0);
}

} // namespace
} // namespace nivora::test
