/*
 * Runs small bodies in the program's thread slots and checks how they are started, paused, stopped
 * and killed. The event tests follow the count of work: a signal or a ring's move adds a thread to
 * it, and its next wait takes it off again. Bodies and tests talk through static shared flags,
 * often a go flag that holds a body at work while the test looks. A last test posts system
 * commands from several threads at once.
 */
#include "core/base/ring_buffer.h"
#include "core/threads/slots.h"
#include "core/threads/sys_command.h"
#include "support/wait_until.h"

#include <gtest/gtest.h>

#include <array>
#include <chrono>
#include <thread>
#include <vector>

namespace nivora {
namespace {

// A body without work of its own: it sleeps until a stop makes the wait return false.
void wait_for_work() {
    while (await_wake(THREAD_FFT2)) {
    }
}

TEST(Slots, AStoppedSlotCanStartAgainAtOnce) {
    static Shared<int> bodies_running;
    thread_entry[THREAD_FFT2].connect([] {
        EXPECT_EQ(++bodies_running, 1);
        wait_for_work();
        --bodies_running;
    });
    for (int round = 0; round < 200; ++round) {
        nvr_start_thread(THREAD_FFT2);
        // In odd rounds the stop meets a paused thread, which has to end without being resumed
        // first.
        if (round % 2)
            pause_thread(THREAD_FFT2);
        stop_thread(THREAD_FFT2);
        // The stop must return after the body has ended. Otherwise the next round could start a
        // second body beside it, and the count would reach 2.
        ASSERT_EQ(bodies_running, 0);
    }
    nvr_start_thread(THREAD_HPSD); // a slot with no body
    stop_thread(THREAD_HPSD);
    EXPECT_EQ(nvrerr_code, 0);

    // The slot is already stopped by now, so a second stop is an error.
    stop_thread(THREAD_FFT2);
    EXPECT_EQ(nvrerr_code, 765934);
}

TEST(Slots, APauseExcludesTheThreadAndOtherControllers) {
    static Shared<int> inside;
    static Shared<int> passes;
    // Run by the screen thread and by its controllers. The yield in the middle gives another
    // thread the chance to come in, which would raise the count to 2.
    static const auto enter_alone = [] {
        EXPECT_EQ(++inside, 1);
        nvr_yield();
        --inside;
    };
    thread_entry[THREAD_SCRE].connect([] {
        for (; keep_running(THREAD_SCRE); ++passes) {
            const ScreenPause harmless_on_its_own_thread;
            enter_alone();
        }
    });
    nvr_start_thread(THREAD_SCRE);
    {
        // The controllers are joined at the end of this scope, so no pause is left when the passes
        // are looked at below.
        std::vector<std::jthread> controllers;
        for (int i = 0; i < 3; ++i)
            controllers.emplace_back([] {
                for (int round = 0; round < 100; ++round) {
                    const ScreenPause outer;
                    { const ScreenPause nested; }
                    // The nested pause has ended by now, but the outer one must still keep the
                    // screen thread out.
                    enter_alone();
                }
            });
    }
    // With the pauses gone the thread has to go round again, not stay parked.
    EXPECT_TRUE(wait_until([before = passes.load()] { return passes != before; }));
    stop_thread(THREAD_SCRE);
}

TEST(Slots, APauseReachesAThreadAsleepOnARing) {
    static RingPositions<1> ring{"input", {"reader"}};
    ring.shape(16);
    thread_entry[THREAD_FFT2].connect([] {
        // The predicate ends the sleep on a pause as well as on a stop. The thread then comes back
        // to keep_running, outside the ring's wait.
        while (keep_running(THREAD_FFT2))
            ring.await_data(0, 1, [] { return this_thread_must_stop() || pause_requested(THREAD_FFT2); });
    });
    nvr_start_thread(THREAD_FFT2);
    // The pause must find the thread asleep, or the test would not show that it wakes it.
    ASSERT_TRUE(wait_until([] { return ring.has_sleepers(); }));
    Shared<bool> paused = false;
    std::jthread controller([&] {
        const ThreadPause pause(THREAD_FFT2);
        paused = true;
    });
    // Noted before the publish below, which would wake the thread anyway and hide a pause that
    // never reached it.
    const bool reached = wait_until([&] { return paused.load(); });
    ring.publish(1); // lets a thread that never heard of the pause come round to it, so that the test can end
    controller.join();
    EXPECT_TRUE(reached);
    stop_thread(THREAD_FFT2);
}

TEST(Events, CountedWorkLastsFromASignalUntilItsThreadWaitsAgain) {
    using namespace std::chrono_literals;
    constexpr std::array COUNTED{EV_TF2_WAKE};
    static Shared<bool> go, stop;
    static Shared<int> done;
    const auto never = [] { return false; };
    nvr_create_event(EV_TF2_WAKE);
    count_work_of(COUNTED);
    // A signal that no thread has ever waited for is nobody's work.
    nvr_set_event(EV_TF2_WAKE);
    EXPECT_TRUE(await_no_counted_work(never, RingClock::now()));
    // The signal set above must be gone before the thread starts, or it would begin with work,
    // spin on the go flag and not be seen waiting.
    nvr_create_event(EV_TF2_WAKE);

    thread_entry[THREAD_TF2].connect([] {
        while (await_wake(THREAD_TF2, EV_TF2_WAKE)) {
            // Keeps the thread at work for as long as the test wants to look. A stop lets it out
            // too, so that it can be joined.
            while (!go && !stop_requested(THREAD_TF2))
                std::this_thread::yield();
            go = false;
            ++done;
        }
    });
    nvr_start_thread(THREAD_TF2);
    ASSERT_TRUE(wait_until([] { return thread_status_flag[THREAD_TF2] == THREAD_STATUS_WAITING; }));
    // No work is counted, so this returns at once. The hour is there to make a failure plain, not
    // to be waited for.
    EXPECT_TRUE(await_no_counted_work(never, RingClock::now() + 1h));

    // From the signal until the thread waits again, through the moment it takes the signal.
    nvr_set_event(EV_TF2_WAKE);
    EXPECT_FALSE(await_no_counted_work(never, RingClock::now() + 20ms));
    ASSERT_TRUE(wait_until([] { return thread_status_flag[THREAD_TF2] == THREAD_STATUS_RUNNING; }));
    EXPECT_FALSE(await_no_counted_work(never, RingClock::now() + 20ms));
    go = true;
    EXPECT_TRUE(await_no_counted_work(never, RingClock::now() + 1h));
    EXPECT_EQ(done, 1);

    // A stop ends the wait.
    nvr_set_event(EV_TF2_WAKE);
    bool result = true;
    // The go flag is down, so the work cannot finish and only the stop can end this wait. The flag
    // is set before the waiters are woken, so that a woken waiter finds it set.
    std::thread waiter(
        [&] { result = await_no_counted_work([] { return bool{stop}; }, RingClock::now() + 1h); });
    stop = true;
    wake_all_waiters();
    waiter.join();
    EXPECT_FALSE(result);
    stop_thread(THREAD_TF2);
    // A thread that has stopped is no longer at work, nor is a signal to it that comes later.
    EXPECT_TRUE(await_no_counted_work(never, RingClock::now()));
    nvr_set_event(EV_TF2_WAKE);
    EXPECT_TRUE(await_no_counted_work(never, RingClock::now()));
}

TEST(Events, AThreadThatSleepsOnARingIsAtWorkFromTheMoveThatWakesItUntilItSleepsAgain) {
    using namespace std::chrono_literals;
    static RingPositions<1> ring{"counted", {"reader"}};
    static Shared<bool> go;
    static Shared<int> taken;
    const auto never = [] { return false; };
    ring.shape(16);
    ring.set_role(0, ReaderRole::HOLDS);
    thread_entry[THREAD_FFT2].connect([] {
        const CountedRingSleeps counted;
        while (await_rings(THREAD_FFT2, [](auto stop) { ring.await_data(0, 1, stop); }))
            while (ring.waiting(0) > 0 && !stop_requested(THREAD_FFT2)) {
                while (!go && !stop_requested(THREAD_FFT2))
                    std::this_thread::yield();
                go = false;
                ring.advance(0, 1);
                ++taken;
            }
    });
    nvr_start_thread(THREAD_FFT2);
    ASSERT_TRUE(wait_until([] { return ring.has_sleepers(); }));
    EXPECT_TRUE(await_no_counted_work(never, RingClock::now() + 1h));

    // The publish counts the sleeper at work before it wakes it: no moment without work can come between.
    ring.publish(1);
    // A deadline of now leaves no time for the woken thread to count itself, so the publish must
    // have done it.
    EXPECT_FALSE(await_no_counted_work(never, RingClock::now()));
    EXPECT_FALSE(await_no_counted_work(never, RingClock::now() + 20ms));
    go = true;
    EXPECT_TRUE(await_no_counted_work(never, RingClock::now() + 1h));
    EXPECT_EQ(taken, 1);

    // A stopped thread is no longer at work.
    stop_thread(THREAD_FFT2);
    EXPECT_TRUE(await_no_counted_work(never, RingClock::now()));
}

TEST(Events, ASleepOnARingThatCountsAsAWaitOnTheEventEndsTheWorkUntilTheMoveThatWakesIt) {
    using namespace std::chrono_literals;
    constexpr std::array COUNTED{EV_NDSP_WAKE};
    static RingPositions<1> ring{"as a wait", {"reader"}};
    static Shared<bool> go;
    const auto never = [] { return false; };
    ring.shape(16);
    nvr_create_event(EV_NDSP_WAKE);
    count_work_of(COUNTED);
    thread_entry[THREAD_NDSP].connect([] {
        nvr_await_event(EV_NDSP_WAKE, 0.0); // the event has been waited on: its thread's work counts
        while (keep_running(THREAD_NDSP)) {
            {
                // The scope ends before the loop below, so the sleep counts as a wait on the event
                // but the work after it does not.
                const RingSleepsAsWaits as_waits(EV_NDSP_WAKE);
                ring.await_data(0, 1, [] { return stop_requested(THREAD_NDSP); });
            }
            while (!go && !stop_requested(THREAD_NDSP))
                std::this_thread::yield();
            go = false;
            ring.advance(0, 1);
        }
    });
    nvr_start_thread(THREAD_NDSP);
    ASSERT_TRUE(wait_until([] { return ring.has_sleepers(); }));
    EXPECT_TRUE(await_no_counted_work(never, RingClock::now() + 1h));
    ring.publish(1);
    EXPECT_FALSE(await_no_counted_work(never, RingClock::now() + 20ms));
    go = true;
    EXPECT_TRUE(await_no_counted_work(never, RingClock::now() + 1h));
    stop_thread(THREAD_NDSP);
}

// Patience runs from the last move of a ring, not from the start of the wait.
TEST(Events, AWaitForRestGivesUpOnlyOnWorkThatMovesNoRing) {
    using namespace std::chrono_literals;
    constexpr std::array COUNTED{EV_F1C1_WAKE};
    static RingPositions<1> ring{"moved", {"reader"}};
    static Shared<bool> moving, go;
    const auto never = [] { return false; };
    ring.shape(16);
    nvr_create_event(EV_F1C1_WAKE);
    count_work_of(COUNTED);
    thread_entry[THREAD_F1C1].connect([] {
        while (await_wake(THREAD_F1C1, EV_F1C1_WAKE)) {
            // Slow work, as on a busy computer: far longer than the patience, but it moves the ring.
            for (int step = 0; moving && step < 60; ++step) {
                ring.publish(1);
                ring.advance(0, 1);
                std::this_thread::sleep_for(5ms);
            }
            while (!moving && !go && !stop_requested(THREAD_F1C1)) // stuck
                std::this_thread::yield();
            go = false;
        }
    });
    nvr_start_thread(THREAD_F1C1);
    ASSERT_TRUE(wait_until([] { return thread_status_flag[THREAD_F1C1] == THREAD_STATUS_WAITING; }));

    moving = true;
    nvr_set_event(EV_F1C1_WAKE);
    const auto start = RingClock::now();
    EXPECT_TRUE(await_no_counted_work_while_moving(never, 100ms));
    // Less than the full 300 ms, because the thread may have done some steps before the start time
    // was read.
    EXPECT_GE(RingClock::now() - start, 250ms);
    EXPECT_EQ(ring.written(), 60);

    // Cleared before the signal, so that the thread skips the steps and goes straight to the loop
    // that moves nothing.
    moving = false;
    nvr_set_event(EV_F1C1_WAKE);
    EXPECT_FALSE(await_no_counted_work_while_moving(never, 100ms));
    go = true;
    EXPECT_TRUE(await_no_counted_work_while_moving(never, 1h));
    stop_thread(THREAD_F1C1);
}

TEST(Kill, EndsEveryWaitAndKeepsTheFirstError) {
    static Shared<bool> unkeyed;
    unkey_on_kill.connect([] { unkeyed = true; });
    thread_entry[THREAD_FFT2].connect(wait_for_work);
    // No one sets this event, so the kill has to end the wait.
    thread_entry[THREAD_TXAD].connect([] { nvr_await_event(EV_MIC_BLOCK); });
    std::thread killer(kill_thread);
    nvr_start_thread(THREAD_FFT2);
    nvr_start_thread(THREAD_TXAD);
    // The kill must also end a thread that is paused.
    pause_thread(THREAD_FFT2);

    nvrerr(1240);
    // Comes after the first error and must not replace it.
    nvrerr(89);
    killer.join();
    EXPECT_TRUE(thread_returned(THREAD_FFT2) && thread_returned(THREAD_TXAD) && unkeyed);
    EXPECT_EQ(nvrerr_code, 1240);
    stop_all_threads();
}

Shared<int> routines_running;
std::array<Shared<int>, 4> times_run;

// One instance for each poster, so that a plain function pointer without arguments still reaches
// its own counter. The count of running routines is shared by all four and shows whether two ever
// overlap.
template <int poster>
void count_request() {
    EXPECT_EQ(++routines_running, 1);
    ++times_run[poster];
    --routines_running;
}

TEST(SysCommand, EachRequestRunsOnceAndAlone) {
    constexpr SysCommand codes[] = {SYS_COMMAND_PORTAUDIO_START, SYS_COMMAND_SDRIP_GAIN,
                                    SYS_COMMAND_SDRIP_FREQUENCY, SYS_COMMAND_CLOUDIQ_FREQUENCY};
    constexpr void (*routines[])() = {count_request<0>, count_request<1>, count_request<2>, count_request<3>};
    for (int i = 0; i < 4; ++i)
        connect_sys_command(codes[i], routines[i]);
    thread_entry[THREAD_SYS].connect(sys_command_thread);
    nvr_start_thread(THREAD_SYS);
    {
        std::vector<std::jthread> posters;
        for (int i = 0; i < 4; ++i)
            posters.emplace_back([i, code = codes[i]] {
                for (int n = 1; n <= 200; ++n) {
                    // Odd requests block until they are done. Even ones are posted again until
                    // accepted and then polled, so both ways of asking mix across the four
                    // posters.
                    if (n % 2)
                        sys_command_wait(code);
                    else
                        ASSERT_TRUE(wait_until([=] { return sys_command_post(code); }) &&
                                    wait_until([=] { return sys_command_done(code); }));
                    // Checked after each request: a lost one would leave the counter at n - 1, one
                    // run twice would take it to n + 1.
                    ASSERT_EQ(times_run[i], n);
                }
            });
    }
    // The posters have been joined at the end of the scope above, so no request is outstanding
    // when the thread that serves them stops.
    stop_thread(THREAD_SYS);
}

} // namespace
} // namespace nivora
