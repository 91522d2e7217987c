/*
 * Starts and stops a run's threads and waits for its end by polling. A session starts the input
 * first, then the other threads, and stays in the waiting loop until the command thread returns or
 * the run is ended. The shared kill_all_flag and mode_result decide throughout whether to go on.
 */
#include "app/runs/input_session.h"

#include "core/base/scope_exit.h"
#include "core/params/network_flags.h"
#include "core/params/run_state.h"
#include "core/platform/clock.h"
#include "core/screen/frame_buffer.h"
#include "core/screen/keyboard.h"
#include "core/screen/redraw.h"
#include "hardware/extio/extio.h"
#include "hardware/receivers/input_status.h"

#include <utility>

namespace nivora {
namespace {

constexpr int ERR_INPUT_DID_NOT_START = 1450;

constexpr int POLL_US = 10'000;
constexpr int INPUT_START_POLLS = 1000;

ThreadSlot resolve(ThreadSlot slot) {
    return slot == INPUT_SLOT ? rx_input_thread : slot;
}

} // namespace

bool run_can_go_on() {
    return !kill_all_flag && mode_result == RESULT_NONE;
}

void start_threads(SlotList slots) {
    for (const ThreadSlot slot : slots) {
        const bool is_sender = slot == THREAD_SEND || slot == THREAD_SERV;
        if (!kill_all_flag && (!is_sender || net_sends()))
            nvr_start_thread(resolve(slot));
    }
}

void stop_threads(SlotList slots) {
    for (const ThreadSlot slot : slots)
        if (thread_started(resolve(slot)))
            stop_thread(resolve(slot));
}

bool start_input() {
    start_threads({INPUT_SLOT});
    for (int polls = 0; thread_status_flag[rx_input_thread] == THREAD_STATUS_STARTING && !kill_all_flag;) {
        nvr_sleep(POLL_US);
        // An awaited receiver has no time limit: these polls are not counted, and only X or the
        // program's end breaks off the wait.
        if (receiver_awaited) {
            if (key_to_upper(poll_key()) != 'X')
                continue;
            stop_threads({INPUT_SLOT});
            // The result makes run_can_go_on() false, so the function ends on its failure path
            // below.
            mode_result = RESULT_ENDED;
        } else if (key_waiters == 0 && ++polls > INPUT_START_POLLS) { // a message may stand for any time
            // 1000 polls of 10 ms give the input about 10 s, not counting time in which a key is
            // awaited.
            nvrerr(ERR_INPUT_DID_NOT_START);
        }
    }
    if (run_can_go_on())
        return true;
    // Lets the operator answer a message still on the screen before the input thread is stopped.
    while (key_waiters > 0 && !kill_all_flag)
        nvr_sleep(POLL_US);
    stop_threads({INPUT_SLOT});
    return false;
}

void await_end_of_commands(void (*at_input_end)()) {
    while (!thread_returned(THREAD_CMDS) && run_can_go_on()) {
        if (thread_returned(rx_input_thread)) { // it used to keep the screen alive
            // The exchange clears the pointer before the call, so later rounds of the loop do not
            // repeat it.
            if (at_input_end)
                std::exchange(at_input_end, nullptr)();
            wake_screen();
        }
        nvr_sleep(2 * POLL_US);
    }
    stop_threads({THREAD_CMDS});
}

bool run_input_session(SlotList start_order, SlotList stop_order) {
    create_receive_events();
    request_extio_start();
    // Covers the early return too, so a start request is followed by a stop even when the input
    // fails.
    const ScopeExit release_extio([] {
        if (!kill_all_flag)
            request_extio_stop();
    });
    // Nothing of start_order runs yet, so there is nothing of stop_order to stop.
    if (!run_can_go_on() || !start_input())
        return false;
    start_threads(start_order);
    rx_threads_started = true;
    nvr_refresh_screen();
    await_end_of_commands();
    stop_threads(stop_order);
    rx_threads_started = false;
    return !kill_all_flag;
}

} // namespace nivora
