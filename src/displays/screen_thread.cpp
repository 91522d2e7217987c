/*
 * Runs the screen thread: each wake-up gives one pass over the pending work, then a refresh of the
 * screen. A pass draws the waterfalls and spectra first, then scales, buttons and timed read-outs,
 * and twice a second looks at the backlog of requests. ScreenUpdater holds the timers and the
 * served counts for one run of the thread and is made anew at the next. Other threads reach it
 * through the shared flags and request counters.
 */
#include "displays/screen_thread.h"

#include "core/params/par_file.h"

#include "core/base/format.h"
#include "core/params/fg.h"
#include "core/params/genparm.h"
#include "core/params/readout_flags.h"
#include "core/platform/clock.h"
#include "core/platform/processor.h"
#include "core/screen/frame_buffer.h"
#include "core/screen/notices.h"
#include "core/threads/slots.h"
#include "displays/afc/ag_window.h"
#include "displays/baseband/baseband_window.h"
#include "displays/coherent/timf3_oscilloscope.h"
#include "displays/common/shown_windows.h"
#include "displays/polarization/phasing_window.h"
#include "displays/readouts/corner_boxes.h"
#include "displays/screen/redraw_server.h"
#include "displays/screen/status_texts.h"
#include "displays/waterfall/waterfall_window.h"
#include "narrowband/output/output.h"

#include <utility>

namespace nivora {
namespace {

// Set by any thread and taken down by the screen thread when it acts on it, so requests made in
// quick succession count as one.
Shared<bool> rates_wanted_now;

/// Something that is done every so often. Times are in seconds.
class Timer {
public:
    explicit Timer(double first_due) : due_(first_due) {}

    /// Tells whether the time has come, and then sets the next one.
    bool fires(double now, double interval) {
        if (now <= due_)
            return false;
        // Counted from now and not from the time that was due, so a late pass is not followed by a
        // burst of catching up.
        due_ = now + interval;
        return true;
    }

private:
    double due_;
};

class ScreenUpdater {
public:
    void pass() {
        // Read once, so all timers in a pass judge by the same moment.
        now_ = nvr_current_time();
        draw_waterfalls();
        requests_.serve_spectra();
        if (time_for_details())
            draw_details();
        if (now_ - overload_check_time_ > OVERLOAD_CHECK_INTERVAL)
            check_overload();
        // One oscilloscope request is served per detailed pass, so the thread wakes itself while
        // more are waiting.
        if (requests_.pending(redraw_cg_oscill))
            wake_screen();
    }

private:
    static constexpr double OVERLOAD_CHECK_INTERVAL = 0.5;

    void draw_waterfalls() {
        // A restart is served before new lines are drawn, so that these land in the restarted
        // waterfall.
        requests_.serve(redraw_wg_waterfall_restart);
        waterfall_window.draw_wg_waterfall_lines();
        requests_.serve(redraw_bg_waterfall_restart);
        if (window_shown(WINTYPE_BG))
            draw_bg_waterfall_lines();
    }

    /// A single processor is left to the signal for a while after each overload check.
    bool time_for_details() const { return no_of_processors > 1 || now_ - overload_check_time_ >= 0.1; }

    void draw_details() {
        // The frequency is watched here, so whoever changes it need not ask for a redraw. The
        // request comes before serve_details() and is thus served in the same pass.
        if (const double centre = fg.center_freq; std::exchange(shown_center_freq_, centre) != centre)
            request_redraw(redraw_center_freq);
        requests_.serve_details();
        status_.update(now_);
        if (file_faults_timer_.fires(now_, 1))
            show_file_faults();
        refresh_xg();
        // Both branches use the margins_ timer, with 0.2 s here and 0.3 s for the receiver's
        // margin box.
        if (rx_mode == RX_MODE_TXTEST || rx_mode == RX_MODE_RADAR) {
            if (margins_.fires(now_, 0.2))
                status_.show_ad_margin();
        } else {
            draw_receiver_readouts();
        }
    }

    void draw_receiver_readouts() {
        if (output_level_.fires(now_, 0.05) && da_output_peak != 0)
            show_bg_output_level();
        if (amplitude_margin_display && margins_.fires(now_, 0.3))
            show_amplitude_margin_values();
        // A timer due at time zero has already expired, so the rates are shown in this very pass.
        if (rates_wanted_now.exchange(false))
            rates_ = Timer(0);
        if (rates_.fires(now_, 0.2))
            show_rates();
        timf3_oscilloscope_.update();
    }

    /// Shown again and again: the waterfall may run over them.
    void show_file_faults() {
        constexpr std::size_t MOST_SHOWN = 4;
        constexpr int FIRST_ROW = 12;
        for (std::string& fault : take_file_faults())
            file_faults_.push_back(std::move(fault));
        // The oldest faults are dropped so that the latest four remain. They get message rows 12
        // down to 9, the newest the lowest number.
        if (file_faults_.size() > MOST_SHOWN)
            file_faults_.erase(file_faults_.begin(), file_faults_.end() - MOST_SHOWN);
        for (std::size_t i = 0; i < file_faults_.size(); ++i)
            wg_message(file_faults_[i], FIRST_ROW - static_cast<int>(i));
    }

    void check_overload() {
        constexpr int MOST_WAITING = 200;
        constexpr int MESSAGE_ROW = 2;
        constexpr int SINGLE_PROCESSOR_REST_US = 25000;
        // The count of overloads goes back to zero when the backlog is empty; a backlog of 1 to
        // 200 leaves it as it is.
        const int backlog = requests_.backlog();
        if (backlog > MOST_WAITING)
            wg_message(format("SCREEN OVERLOAD %d", ++overloads_), MESSAGE_ROW);
        else if (backlog == 0)
            overloads_ = 0;
        if (no_of_processors < 2)
            nvr_sleep(SINGLE_PROCESSOR_REST_US);
        // This is the time at the start of the pass, so the 0.1 s during which a single processor
        // skips the details includes the sleep above.
        overload_check_time_ = now_;
    }

    // Declared first because the members below take their starting times from it, and members are
    // initialised in the order of declaration.
    double now_ = nvr_current_time();
    RedrawServer requests_;
    StatusTexts status_{now_};
    Timf3Oscilloscope timf3_oscilloscope_;
    Timer output_level_{now_};
    Timer margins_{now_ + 0.3};
    /// Unless the rates are on show, they get ten seconds to settle before a wrong one is warned of.
    Timer rates_{now_ + (delay_time_display ? 0.5 : 10.5)};
    // Starts at the current frequency, so the first pass asks for no redraw unless it has changed
    // since.
    double shown_center_freq_ = fg.center_freq;
    double overload_check_time_ = now_;
    int overloads_ = 0;
    Timer file_faults_timer_{now_};
    std::vector<std::string> file_faults_;
};

} // namespace

void screen_update_thread() {
    // Made before the thread reports in, so the timers count from the start of the thread.
    ScreenUpdater updater;
    if (!keep_running(THREAD_SCRE))
        return;
    if (window_shown(WINTYPE_AG))
        show_ag_buttons();
    if (run_kind == RUN_RECEIVE && rx_mode != RX_MODE_TXTEST && rx_mode != RX_MODE_RADAR) {
        // A box that was on when the last run ended comes back with its labels.
        if (delay_time_display)
            show_delay_times();
        else if (amplitude_margin_display)
            show_amplitude_margins();
    }
    // The first pass does not wait to be woken, so requests made before the thread started are
    // served at once.
    do {
        updater.pass();
        nvr_refresh_screen();
    } while (await_wake(THREAD_SCRE));
}

void request_rates_now() {
    rates_wanted_now = true;
}

} // namespace nivora
