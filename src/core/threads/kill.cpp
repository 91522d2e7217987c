/*
 * Stops the program in two stages. Any thread may record the verdict and raise the flag; the kill
 * thread, woken by that, then repeats the stop command to the running slots until all have
 * returned. If they do not within about four seconds (400 polls of 10 ms), the process is aborted.
 */
#include "core/threads/kill.h"

#include "core/platform/clock.h"
#include "core/threads/slot_table.h"

#include <cstdio>
#include <cstdlib>
#include <mutex>

namespace nivora {

namespace {

constexpr int POLL_MICROSECONDS = 10000;
constexpr int QUIET_POLLS = 100; // after these the console counts along
constexpr int MAX_POLLS = 400;
constexpr int READING_TIME_MICROSECONDS = 5000000;

std::mutex verdict_mutex; // the first to stop the program decides whether it was an error

bool still_running(ThreadSlot slot) {
    return slot != THREAD_SYS && thread_started(slot) && !thread_returned(slot);
}

/// Returns how many have yet to obey.
int tell_threads_to_stop() {
    int running = 0;
    for (ThreadSlot slot = THREAD_RXAD; slot < THREAD_COUNT; slot = slot + 1) {
        if (!still_running(slot))
            continue;
        ++running;
        const int command = thread_command_flag[slot];
        // Replaces only the command just read, so that one changed meanwhile is left for the next
        // poll. Library starters get no command but are still counted as running.
        if (command != THREAD_CMD_NONE && !slot_traits(slot).library_starter)
            thread_command_flag[slot].replace(command, THREAD_CMD_STOP);
    }
    // A thread asleep on an event or a ring would not look at its command otherwise.
    wake_all_waiters();
    return running;
}

[[noreturn]] void give_up() {
    unkey_on_kill();
    std::fputs("\n\nTHREAD(S) FAIL TO STOP", stderr);
    for (ThreadSlot slot = THREAD_RXAD; slot < THREAD_COUNT; slot = slot + 1)
        if (still_running(slot))
            std::fprintf(stderr, "\nThr=%d status=%d   cmd=%d", slot, thread_status_flag[slot].load(),
                         thread_command_flag[slot].load());
    std::fputs("\n", stderr);
    show_stop_failure();
    nvr_sleep(READING_TIME_MICROSECONDS);
    std::abort();
}

void kill_all() {
    unkey_on_kill();
    for (int poll = 0; tell_threads_to_stop() > 0; ++poll) {
        if (poll == MAX_POLLS)
            give_up();
        if (poll > QUIET_POLLS)
            std::fprintf(stderr, "%d ", poll - QUIET_POLLS);
        nvr_sleep(POLL_MICROSECONDS);
    }
    std::fflush(nullptr);
}

} // namespace

void nvrerr(int code) {
    {
        const std::lock_guard lock(verdict_mutex);
        if (kill_all_flag)
            return;
        // Set before the flag, so that whoever sees the flag finds the code already there.
        nvrerr_code = code;
        kill_all_flag = true;
    }
    wake_all_waiters();
}

void request_kill() {
    nvrerr(0);
}

void kill_thread() {
    // A wait may end without a kill request, so the flag decides.
    while (!kill_all_flag)
        nvr_await_event(EV_KILL_ALL);
    kill_all();
}

} // namespace nivora
