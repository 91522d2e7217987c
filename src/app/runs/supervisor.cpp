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
constexpr double TICK_SECONDS = 1e-6 * TICK_US;
constexpr int STALL_TICKS = 20;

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
        for (; periods > 0 && input_block_count == seen_ && !give_up(); --periods)
            nvr_sleep(period_us);
        return take_blocks();
    }

    /// For live input, which gives each block the time it came: sleeps until `blocks_wanted` blocks have
    /// come or the run ends, and gives the new blocks. Once the input has been silent for a tick it looks
    /// tick by tick, as await_blocks does, for what is left of the stall time since the last block, so a
    /// stall is told at the same time as with ticks all along.
    template <class Condition>
    int await_live_blocks(int blocks_wanted, double blocks_per_second, Condition run_is_over) {
        // The stall notice's number counts the ticks of the run, as when every tick is looked at.
        const double start = nvr_current_time();
        const auto passed_ticks = [&] {
            return static_cast<int>((nvr_current_time() - start) / TICK_SECONDS);
        };
        for (;;) {
            const int come = static_cast<int>(input_block_count - seen_);
            if (run_is_over() || come >= blocks_wanted)
                return take_blocks(passed_ticks());
            if (const double silence = seconds_since_last_block(); silence >= TICK_SECONDS) {
                if (come > 0)
                    return take_blocks(passed_ticks());
                advance_passes(passed_ticks());
                // The first tick slept before looking, as in the loop below.
                const int ticks_left = STALL_TICKS + 1 - static_cast<int>(silence / TICK_SECONDS);
                return await_blocks(std::max(ticks_left, 1), TICK_US, run_is_over);
            }
            const double until_wanted = (blocks_wanted - come) / std::max(blocks_per_second, 1.0);
            nvr_await_event(EV_RUN_WATCH, std::clamp(until_wanted, TICK_SECONDS, STALL_TICKS * TICK_SECONDS));
        }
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

    void advance_passes(int passes) { pass_ = (pass_ + std::max(passes, 0)) % LAST_PASS_NUMBER; }

    /// `passes` of the tick loop that ended with this look, one at least.
    int take_blocks(int passes = 1) {
        advance_passes(std::max(passes, 1) - 1);
        pass_ = pass_ % LAST_PASS_NUMBER + 1;
        const unsigned before = seen_;
        seen_ = input_block_count;
        return static_cast<int>(seen_ - before);
    }

    /// Since the watch began, if no block has come since.
    double seconds_since_last_block() const {
        constexpr int DAY_MS = 86'400'000;
        const int now = nvr_day_ms();
        const auto since = [&](int then) { return 1e-3 * ((now - then + DAY_MS) % DAY_MS); };
        return std::min(since(block_time_ms), since(start_ms_));
    }

    static constexpr int LAST_PASS_NUMBER = 9999;
    int column_;
    int start_ms_ = nvr_day_ms();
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
    const auto run_is_over = [] { return !operator_is_at_work() || thread_returned(rx_input_thread); };
    const double blocks_per_second = snd[RXAD].interrupt_rate;
    const int blocks_between_measurements = 1 + saturate(blocks_per_second);
    // A recording's blocks come paced by its playback, which may pause or race: it is looked at each tick.
    const bool live = !input_is_file();

    InputWatch input(20);
    LoadMeter loads;
    int blocks_to_go = blocks_between_measurements;
    bool stalled = false;
    while (!run_is_over()) {
        const auto interrupted = [&] { return loads.reset_pending() || run_is_over(); };
        int blocks = 0;
        if (live && !stalled) {
            blocks = input.await_live_blocks(blocks_to_go, blocks_per_second, run_is_over);
        } else {
            nvr_sleep(TICK_US);
            blocks = input.await_blocks(STALL_TICKS, TICK_US, interrupted);
        }
        stalled = blocks == 0;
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
