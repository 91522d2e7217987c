#include "app/runs/supervisor.h"

#include "app/runs/input_session.h"
#include "core/base/format.h"
#include "core/base/saturate.h"
#include "core/params/cpu_load.h"
#include "core/params/run_state.h"
#include "core/platform/clock.h"
#include "core/screen/frame_buffer.h"
#include "core/screen/redraw.h"
#include "core/screen/text.h"
#include "streams/input_block.h"
#include "streams/recording/playback_state.h"
#include "streams/sound/snd.h"

#include <algorithm>

namespace nivora {
namespace {

constexpr int ERR_RADAR_INPUT_DEAD = 1284;

constexpr int TICK_US = 50'000;

bool operator_is_at_work() {
    return run_can_go_on() && !thread_returned(THREAD_CMDS);
}

/// Follows the input's block count, and owns the line that says when it stands still.
class InputWatch {
public:
    explicit InputWatch(int column) : column_(column) {}

    /// Sleeps until a block has come, `periods` have passed or `give_up` says so. Gives the new blocks.
    template <class Condition>
    int await_blocks(int periods, int period_us, Condition give_up) {
        constexpr int LAST_PASS_NUMBER = 9999;
        for (; periods > 0 && input_block_count == seen_ && !give_up(); --periods)
            nvr_sleep(period_us);
        pass_ = pass_ % LAST_PASS_NUMBER + 1;
        const unsigned before = seen_;
        seen_ = input_block_count;
        return static_cast<int>(seen_ - before);
    }

    void show_stall() { show(format("No input %d", pass_)); }

    void erase_stall() {
        if (shown_)
            show(std::string(20, ' '));
        shown_ = false;
    }

private:
    void show(const std::string& text) {
        text_at_cell(column_, screen_last_row, text);
        nvr_refresh_screen();
        shown_ = true;
    }

    int column_;
    unsigned seen_ = input_block_count;
    int pass_ = 0;
    bool shown_ = false;
};

/// Processor loads, averaged from the start of the run or the last timing reset.
class LoadMeter {
public:
    bool reset_pending() const { return reset_.pending(); }

    void measure() {
        const bool reset = reset_.take();
        const double now = nvr_current_time();
        for (int number = 0; number < THREAD_COUNT; ++number)
            if (const auto slot = static_cast<ThreadSlot>(number); thread_started(slot))
                thread_cpu_load[slot] = load_since(threads_[slot], {nvr_thread_time(slot), now}, reset);
            else
                threads_[slot] = {0, now};
        cpu_load_percent = load_since(process_, nvr_process_times(), reset);
        ++supervisor_ticks;
        wake_screen();
    }

private:
    static float load_since(ProcessTimes& reference, ProcessTimes latest, bool reset) {
        const double elapsed = latest.elapsed - reference.elapsed;
        const double load = elapsed > 0 ? 100 * (latest.cpu - reference.cpu) / elapsed : 0;
        if (reset)
            reference = latest;
        return static_cast<float>(std::max(load, 0.0));
    }

    static std::array<ProcessTimes, THREAD_COUNT> unused_since_run_start() {
        std::array<ProcessTimes, THREAD_COUNT> times;
        times.fill({0, run_start_time});
        return times;
    }

    RequestWatch reset_{timing_reset_count};
    ProcessTimes process_ = nvr_process_times();
    std::array<ProcessTimes, THREAD_COUNT> threads_ = unused_since_run_start();
};

} // namespace

void supervise_receiver() {
    constexpr int STALL_TICKS = 20;
    const auto run_is_over = [] { return !operator_is_at_work() || thread_returned(rx_input_thread); };
    const int blocks_between_measurements = 1 + saturate(snd[RXAD].interrupt_rate.load());

    InputWatch input(20);
    LoadMeter loads;
    int blocks_to_go = blocks_between_measurements;
    while (!run_is_over()) {
        nvr_sleep(TICK_US);
        const auto interrupted = [&] { return loads.reset_pending() || run_is_over(); };
        const int blocks = input.await_blocks(STALL_TICKS, TICK_US, interrupted);
        if (blocks == 0 && !interrupted() && !(input_is_file() && playback_pause_flag)) {
            input.show_stall();
            blocks_to_go = blocks_between_measurements;
        }
        blocks_to_go -= blocks;
        if (blocks_to_go <= 0)
            input.erase_stall();
        if (blocks_to_go <= 0 || (blocks == 0 && loads.reset_pending())) {
            loads.measure();
            blocks_to_go = blocks_between_measurements;
        }
    }
}

void supervise_radar() {
    constexpr int STALL_PERIODS = 30;
    const int period_us = saturate(2e6 / snd[RXAD].interrupt_rate) + TICK_US;

    InputWatch input(1);
    bool input_has_run = false;
    const auto stalls = [&](auto give_up) {
        const bool silent = input.await_blocks(STALL_PERIODS, period_us, give_up) == 0;
        input_has_run = input_has_run || !silent;
        if (!silent || !input_has_run || give_up())
            return false;
        input.show_stall();
        return true;
    };

    while (operator_is_at_work())
        stalls([] { return !operator_is_at_work(); });
    if (stalls([] { return !run_can_go_on(); }))
        nvrerr(ERR_RADAR_INPUT_DEAD);
}

} // namespace nivora
