/*
 * Sends real signals to its own process and checks that destroying the catcher waits for a handler
 * in progress.
 */
#include "core/platform/signals.h"
#include "support/wait_until.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <csignal>
#include <thread>
#include <unistd.h>

namespace nivora {
namespace {

std::atomic<int> handled = 0;
std::atomic<bool> handler_running = false;

void slow_handler() {
    handler_running = true;
    std::this_thread::sleep_for(std::chrono::milliseconds(50)); // long enough to be caught in the middle
    ++handled;
    handler_running = false;
}

TEST(StopSignals, TheEndWaitsForAHandlerThatIsRunning) {
    for (int round = 1; round <= 3; ++round) {
        {
            const StopSignals signals(slow_handler);
            ::kill(::getpid(), round == 2 ? SIGINT : SIGTERM);
            // Accepts a finished handler too, as its 50 ms may pass between two looks. Leaving the
            // scope then destroys the catcher, usually with the handler still asleep.
            ASSERT_TRUE(wait_until([&] { return handler_running || handled == round; }));
        }
        EXPECT_EQ(handled, round) << "the handler was still running when the catcher ended";
        EXPECT_FALSE(handler_running);
    }
}

} // namespace
} // namespace nivora
