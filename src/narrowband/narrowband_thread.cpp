#include "narrowband/narrowband_thread.h"

#include "core/base/format.h"
#include "core/memory/memory_block.h"
#include "core/params/bg.h"
#include "core/params/cg.h"
#include "core/params/eg.h"
#include "core/params/fg.h"
#include "core/params/network_flags.h"
#include "core/params/run_state.h"
#include "core/platform/clock.h"
#include "core/screen/mouse.h"
#include "core/screen/notices.h"
#include "core/screen/redraw.h"
#include "core/threads/slots.h"
#include "narrowband/afc/afc.h"
#include "narrowband/baseband/mix2.h"
#include "narrowband/baseband/rings.h"
#include "narrowband/baseband/setup.h"
#include "narrowband/chain_start.h"
#include "narrowband/fft3/fft3.h"
#include "narrowband/mixer/mix1.h"
#include "narrowband/morse/morse.h"
#include "narrowband/output/output.h"
#include "streams/network_state.h"
#include "streams/timf1.h"
#include "wideband/listening.h"
#include "wideband/rings/afc_source.h"
#include "wideband/rings/fft1.h"
#include "wideband/rings/timf3.h"
#include "wideband/setup/rx_buffers.h"
#include "wideband/threads/stages.h"

#include <algorithm>
#include <optional>

namespace nivora {
namespace {

// Seconds.
constexpr double UPKEEP_INTERVAL = 0.2;
constexpr double MOON_INTERVAL = 3;

/// Passes in a row with a backlog before the operator is told.
constexpr int BACKLOG_PASSES = 6;

bool is_due(double& last_time, double interval, double now) {
    if (now - last_time <= interval)
        return false;
    last_time = now;
    return true;
}

void tune_as_last_time() {
    if (const double resumed = resume_listening_hz.exchange(-1.0); resumed >= 0) {
        set_mix1_freq(0, limit_listening_freq(resumed));
        ++listen_change_counter;
        return;
    }
    if (autostart_tune != 1 || ui.autostart < 'A' || ui.autostart > 'A' + RX_MODE_QRSS)
        return;
    set_mix1_freq(0, limit_listening_freq(fg.tune_freq));
    ++listen_change_counter;
    autostart_tune = 2;
}

bool step_afc() {
    if (!afc_configured() || afc_last_block == afc_fft_write_block())
        return false;
    run_afc();
    return true;
}

/// With the AFC the mixer keeps behind, so that a frequency is chosen in the light of what follows it.
bool transform_waits_for_mixer() {
    if (!afc_configured())
        return afc_fft_read_block() != afc_fft_write_block();
    return ((afc_last_block - afc_fft_read_block()) & afc_fft_block_mask) > afc_delay &&
           (second_fft_enabled() || fft1_valid_blocks() >= afc_latency);
}

bool step_first_mixer() {
    // From a recording the second mixer holds timf3 too, so that the past that its FIR filters need stays
    // there while it waits for the output.
    FirstMixer& mixer = first_mixer();
    if (!transform_waits_for_mixer() || !mixer.timf3_has_room())
        return false;
    if (second_fft_enabled())
        afc_configured() ? mixer.mix1_from_fft2_afc() : mixer.mix1_from_fft2();
    else
        afc_configured() ? mixer.mix1_from_fft1_afc() : mixer.mix1_from_fft1();
    return true;
}

void step_second_mixer() {
    mix2();
    if (baseband_state != BASEBAND_RUNNING)
        return;
    if (morse_decoding())
        cw_decode();
    if (cg.oscill_on != 0)
        request_redraw(redraw_cg_oscill);
}

class NarrowbandLoop {
public:
    void run() {
        tune_as_last_time();
        while (keep_running(THREAD_NDSP) && baseband_ready()) {
            const double now = nvr_current_time();
            if (is_due(upkeep_time_, UPKEEP_INTERVAL, now))
                keep_up(now);
            if (is_due(mouse_time_, MOUSE_POLL_INTERVAL, now))
                serve_operator();
            if (restarts_.pending() || (baseband_state != BASEBAND_IDLE && mix1_freq[0] < 0))
                restart();
            else if (baseband_ready() && !step_chain())
                wait_for_work();
        }
    }

private:
    static void keep_up(double now) {
        if (eg_full && is_due(moon_request_time, MOON_INTERVAL, now))
            request_redraw(redraw_eme);
        rx_buffer_block().memcheck(198);
        afc_block.memcheck(398);
        check_baseband_memory();
        narrowband_hooks.poll_hardware();
    }

    /// The windows' controls run here, between two steps, so that no change meets half-processed data.
    void serve_operator() {
        narrowband_hooks.tune_by_pointer();
        if (filter_changes_.take())
            narrowband_hooks.refit_filter();
        serve_mouse(MouseServer::NARROWBAND);
    }

    void restart() {
        pause_rx_output();
        baseband_state = BASEBAND_IDLE; // so that what follows asks for no further restart
        restarts_.take();
        if (mix1_freq[0] < 0) {
            if (net_receives())
                net_send_listen_freq();
            return;
        }
        narrowband_hooks.remake_baseband();
        if (!baseband_ready())
            return;
        const bool moved_on = fast_start_input_ && *fast_start_input_ != timf1.written();
        restart_narrowband_chain(moved_on ? ChainRestart::GOING_ON : ChainRestart::AT_THE_START);
        if (chain_pace.starts_at_once && !fast_start_input_)
            fast_start_input_ = timf1.written(); // the input has been drained meanwhile
        baseband_state = BASEBAND_REFILLING;
    }

    /// Gives each stage one turn, and tells whether any had work.
    bool step_chain() {
        spectra_seen_ = finished_spectra(); // before the stages look, so that none comes unseen meanwhile
        if (baseband_state == BASEBAND_IDLE) {
            drop_narrowband_data();
            return false;
        }
        bool worked = step_afc();
        worked |= step_first_mixer();
        const Fft3Settings fft3_run = fft3_settings();
        if (fft3_can_run(fft3_run)) {
            run_fft3(fft3_run);
            watch_backlog();
            worked = true;
        }
        if (mix2_can_run()) {
            step_second_mixer();
            worked = true;
        }
        if (baseband_state != BASEBAND_RUNNING)
            output_start_.advance();
        return worked;
    }

    void watch_backlog() {
        backlog_passes_ =
            fft3_transforms_waiting() >= 2 && chain_pace.backlog_warns ? backlog_passes_ + 1 : 0;
        if (backlog_passes_ == BACKLOG_PASSES) {
            backlog_passes_ = 0;
            wg_message(format("BUFFER ERROR (fft3) %d", ++buffer_errors_), 0);
        }
    }

    /// The thread sleeps on the ring that it reads: for the next finished transform, a starting output for
    /// the next input block, a second mixer that waits for the output for its room in the baseband ring.
    /// The operator's controls, which wake it on its event, are looked at every MOUSE_POLL_INTERVAL.
    void wait_for_work() const {
        const bool starting = baseband_state == BASEBAND_AWAITS_INPUT;
        const bool blocked = fft3_transforms_waiting() > 0 && baseband.room() < mix2_room_needed();
        // Readers woken in batches are woken for what is left before this thread sleeps, which may be less.
        if (chain_pace.wideband_wake_blocks > 0)
            wake_for_waiting_input();
        if (chain_pace.output_wake_blocks > 1 && baseband_state == BASEBAND_RUNNING &&
            playable_baseband() > da_baseb_block)
            baseband_output().nudge();
        thread_status_flag[THREAD_NDSP] = THREAD_STATUS_WAITING;
        // A wake-up that has come meanwhile is looked at first; one that comes during the sleep on the ring
        // waits for the operator's next turn.
        if (nvr_await_event(EV_NDSP_WAKE, 0.0))
            return;
        const RingSleepsAsWaits as_waits(EV_NDSP_WAKE);
        const auto stop = [] { return stop_requested(THREAD_NDSP) || pause_requested(THREAD_NDSP); };
        if (starting) { // until the block after the one that the output start has seen is in
            const Timf1Ring::Reader output_start = timf1.reader(TIMF1_OUTPUT_START);
            output_start.move_to(output_start_.input_position());
            output_start.await_data(1, stop, operators_turn());
        } else if (blocked) { // until the output has taken what the second mixer needs
            baseband.await_room(mix2_room_needed(), stop, operators_turn());
        } else {
            await_new_spectrum(THREAD_NDSP, spectra_seen_, operators_turn());
        }
    }

    RequestWatch restarts_{listen_change_counter};
    RequestWatch filter_changes_{bg_change_count};
    OutputStart output_start_;
    /// Where the input stood when the chain first started in fast playback.
    std::optional<std::int64_t> fast_start_input_;
    /// The spectra that were finished when the stages last looked for work.
    std::int64_t spectra_seen_ = 0;
    double upkeep_time_ = 0;
    double mouse_time_ = 0;
    int backlog_passes_ = 0;
    int buffer_errors_ = 0;
};

} // namespace

void narrowband_dsp() {
    NarrowbandLoop loop; // before the wait, so that it sees a frequency that is picked meanwhile
    thread_status_flag[THREAD_NDSP] = THREAD_STATUS_WAITING;
    while (!rx_threads_started && !stop_requested(THREAD_NDSP))
        nvr_await_event(EV_NDSP_WAKE, MOUSE_POLL_INTERVAL);
    loop.run();
    baseband_state = BASEBAND_IDLE;
}

} // namespace nivora
