#include "wideband/first_fft/power_sums.h"
#include "wideband/first_fft/waterfall_line.h"
#include "wideband/receive_chain.h"
#include "wideband/rings/fft1.h"
#include "wideband/rings/timf2.h"
#include "wideband/setup/rx_run.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <optional>
#include <thread>

namespace nivora::test {
namespace {

class Run : public ReceiveChain {
protected:
    Run() {
        genparm[GP_ENABLE_SECOND_FFT] = 1;
        genparm[GP_ENABLE_CORRELATION_SPECTRUM] = 1;
        set_input(IQ_DATA | TWO_RF_CHANNELS);
        wg.avg1num = 2;
        wg.waterfall_avgnum = 1000; // no line is finished
    }

    static void post_transforms(int count) {
        for (int n = 0; n < count; ++n) {
            std::ranges::fill(fft1_transform(fft1.written()), Complex(1, 1));
            fft1.publish(1);
            fft1_postprocess();
        }
        make_waterfall_line();
    }

    /// Publishes one interval of timf2 whose weak points all have the amplitude `level`.
    static void publish_interval(int step, float level) {
        const int start = timf2.index(timf2.written());
        for (int value = 0; value < step; ++value)
            timf2.timf2_float[(start + value) & timf2.mask()] = value % 4 == 0 ? level : 0;
        timf2.publish(step);
        timf2_interval_power();
    }
};

// Whatever the stages counted is the old run's: the rebuilt chain counts from zero, although nobody lists
// the counts.
TEST_F(Run, ARebuiltChainCountsFromZero) {
    ASSERT_TRUE(build());
    post_transforms(5);
    rx_run().timf2_intervals.timf2_power_step = 8;
    for (int n = 0; n < 3; ++n)
        publish_interval(8, 1);
    const RxRun& before = rx_run();
    EXPECT_NE(before.sums.fft1_sumsq_pos, 0);
    EXPECT_EQ(before.sums.fft1_sumsq_count, 1);
    EXPECT_EQ(before.sums.fft1_mask_counter, 2);
    EXPECT_EQ(before.sums.fft1_xlong_count, 4);
    EXPECT_EQ(before.waterfall.wg_waterfall_sum_count, 4);
    EXPECT_EQ(before.timf2_intervals.timf2_power_index, 2);

    ASSERT_TRUE(build());
    const RxRun& after = rx_run();
    for (const int count :
         {int(after.sums.fft1_sumsq_pos), int(after.sums.fft1_sumsq_count), int(after.sums.fft1_mask_counter),
          int(after.sums.fft1_xlong_count), int(after.waterfall.wg_waterfall_sum_count),
          int(after.waterfall.wg_power_read), int(after.timf2_intervals.timf2_power_step)})
        EXPECT_EQ(count, 0);
    EXPECT_EQ(after.timf2_intervals.timf2_power_pos, 0);
    EXPECT_EQ(after.timf2_intervals.timf2_power_index, 0);
}

// The S-meter's intervals follow timf2 round its end many times, each measured from its own values, and go on
// from wherever the baseband moves their start.
TEST_F(Run, TheNoiseIntervalsFollowTimf2RoundItsEnd) {
    set_input(IQ_DATA);
    ASSERT_TRUE(build());
    constexpr int STEP = 16; // four points
    Timf2Intervals& intervals = rx_run().timf2_intervals;
    intervals.timf2_power_step = STEP;
    const int turns = 3 * timf2.size() / STEP;
    publish_interval(STEP, 1);
    for (int n = 1; n <= turns; ++n) {
        const float level = float(n % 5 + 1);
        publish_interval(STEP, level);
        const float previous = float((n - 1) % 5 + 1);
        ASSERT_EQ(intervals.timf2_power_index, n);
        ASSERT_FLOAT_EQ(timf2_power[(n - 1) & timf2_power_mask], 4 * previous * previous) << n;
    }

    intervals.timf2_power_pos = timf2.written() + 4; // as the baseband would, a point further on
    publish_interval(STEP, 2);
    publish_interval(STEP, 3);
    EXPECT_EQ(intervals.timf2_power_index, turns + 1);
    EXPECT_FLOAT_EQ(timf2_power[turns & timf2_power_mask], 3 * 2 * 2 + 3 * 3);
}

// A window's look at the run keeps it until the look ends, so the run's end waits for the window, and a look
// after the end finds no run.
TEST(RunLook, TheRunEndsOnlyWhenNoWindowLooksAtIt) {
    using namespace std::chrono_literals;
    make_rx_run();
    std::optional<RxRunPeek> look(std::in_place);
    ASSERT_TRUE(*look);
    std::atomic<bool> dropped = false;
    std::thread end([&] {
        drop_rx_run();
        dropped = true;
    });
    std::this_thread::sleep_for(20ms);
    EXPECT_FALSE(dropped);
    EXPECT_EQ((*look)->sums.fft1_sumsq_count, 0);
    look.reset();
    end.join();
    EXPECT_FALSE(RxRunPeek());
}

} // namespace
} // namespace nivora::test
