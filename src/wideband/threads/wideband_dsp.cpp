#include "wideband/threads/wideband_threads.h"

#include "core/base/format.h"
#include "core/params/device_codes.h"
#include "core/params/genparm.h"
#include "core/params/network_flags.h"
#include "core/params/run_state.h"
#include "core/platform/clock.h"
#include "core/platform/processor.h"
#include "core/screen/mouse.h"
#include "core/screen/notices.h"
#include "core/threads/slots.h"
#include "streams/input_block.h"
#include "streams/recording/playback_state.h"
#include "streams/sound/snd.h"
#include "streams/timf1.h"
#include "wideband/amplitude_margins.h"
#include "wideband/fft2/second_fft.h"
#include "wideband/first_fft/power_sums.h"
#include "wideband/rings/fft1.h"
#include "wideband/threads/fft1_scheduler.h"
#include "wideband/threads/stages.h"

#include <utility>
#include <vector>

namespace nivora {
namespace {

constexpr int ERR_TIMF2_WITHOUT_NETWORK = 1319;

/// Input that arrives while a device starts, or that has waited through a pause, is thrown away.
constexpr int DISCARDED_WAKE_UPS = 3;

/// A reader of the fft1 ring need not say that it has moved on, so a wait for it looks again this often (s).
constexpr double READER_POLL_INTERVAL = 0.005;

/// A live input up to this rate (samples a second) gives a few short transforms at a time: finishing them
/// here costs less than waking another thread for them, which would then wake the narrowband thread.
constexpr int FINISHED_HERE_RATE = 192'000;

bool transforms_come_from_network() {
    return net_receives(NET_RECEIVE_FFT1);
}

/// Whether this thread finishes its transforms itself. Fixed while it runs, and told before the thread
/// that does it otherwise starts, so that the two never share the work.
bool finish_transforms_here() {
    wideband_finishes_transforms =
        no_of_processors <= 1 || (!input_is_file() && !transforms_come_from_network() &&
                                  !second_fft_enabled() && ui.rx_ad_speed <= FINISHED_HERE_RATE);
    return wideband_finishes_transforms;
}

/// The threads behind the first FFT, for as long as the wideband thread runs.
class Companions {
public:
    Companions() {
        if (second_fft_enabled())
            slots_.push_back(THREAD_FFT2);
        if (no_of_processors > 1)
            slots_.push_back(second_fft_enabled() ? THREAD_TF2 : THREAD_F1C1);
        for (const ThreadSlot slot : slots_)
            nvr_start_thread(slot);
    }
    ~Companions() {
        for (const ThreadSlot slot : slots_)
            stop_thread(slot);
    }
    Companions(const Companions&) = delete;
    Companions& operator=(const Companions&) = delete;

private:
    std::vector<ThreadSlot> slots_;
};

/// Tells the operator when the input has been piling up for about a second.
class BacklogWatch {
public:
    void check() {
        if (checked_block_ == input_block_count)
            return;
        checked_block_ = input_block_count;
        late_checks_ = backlog() > 2 * fft1_b_threads + 5 && !fast_mode_flag ? late_checks_ + 1 : 0;
        if (static_cast<float>(late_checks_) > snd[RXAD].interrupt_rate) {
            wg_message(format("BUFFER ERROR (timf1) %d", ++errors_), 3);
            late_checks_ = 0;
        }
    }

private:
    static int backlog() {
        const bool two_sound_cards = ui.rx_ad_device_no >= 256 && is_soundcard_number(ui.rx_ad_device_no);
        const int unit = snd[RXAD].block_bytes * (two_sound_cards ? 2 : 1) + timf1_blockbytes;
        return ring_waiting(timf1_block_pos, timf1_read_pos, timf1_mask) / unit;
    }

    unsigned checked_block_ = 0;
    int late_checks_ = 0;
    int errors_ = 0;
};

class WidebandLoop {
public:
    void run() {
        while (discard_stale_input()) {
            while (!pause_requested(THREAD_WDSP) && !stop_requested(THREAD_WDSP))
                if (!work())
                    wait_for_work();
            scheduler_.drain();
            pass_on_transforms();
            announce_finished_transforms();
        }
    }

private:
    /// Sits out a pause first. False when the thread is to end.
    bool discard_stale_input() {
        if (!keep_running(THREAD_WDSP))
            return false;
        if (std::exchange(starting_, false) && input_is_file())
            return skip_lead_in();
        for (int i = 0; i < DISCARDED_WAKE_UPS && !transforms_come_from_network(); ++i) {
            timf1_read_pos = timf1_announced_pos;
            while (timf1_read_pos == timf1_announced_pos)
                if (!await_wake(THREAD_WDSP))
                    return false;
        }
        timf1_read_pos = timf1_announced_pos;
        return true;
    }

    /// A recording's start is skipped as a device's is, but by as many of its blocks as a device gives for
    /// those wake-ups, not by what has come meanwhile: so every playback starts on the same sample. The
    /// file waits until its blocks are taken. False when the thread is to end.
    static bool skip_lead_in() {
        const int block_bytes = snd[RXAD].block_bytes;
        const int lead_in =
            DISCARDED_WAKE_UPS * ((timf1_wake_bytes + block_bytes - 1) / block_bytes) * block_bytes;
        const int start = timf1_read_pos;
        while (ring_waiting(timf1_announced_pos, start, timf1_mask) < lead_in)
            if (!await_wake(THREAD_WDSP))
                return false;
        timf1_read_pos = (start + lead_in) & timf1_mask;
        return true;
    }

    /// Tells whether it is worth looking for more at once.
    bool work() {
        if (amplitude_margin_display && timing_reset_.take())
            clear_amplitude_margins();
        poll_mouse();

        bool busy = false;
        if (!transforms_come_from_network()) {
            backlog_.check();
            busy = scheduler_.step();
        }
        busy |= pass_on_transforms();

        if (!stages_in_step())
            mask_sources_.follow();
        return busy;
    }

    /// Tells whether this thread has itself made room in the ring.
    bool pass_on_transforms() {
        if (!finishes_here_) {
            if (const int written = fft1_write_block; std::exchange(announced_block_, written) != written)
                nvr_set_event(second_fft_enabled() ? EV_TF2_WAKE : EV_F1C1_WAKE);
            return false;
        }
        const int before = fft1_post_block;
        if (second_fft_enabled())
            feed_timf2(mask_sources_);
        else
            finish_fft1_transforms();
        return fft1_post_block != before;
    }

    /// Clicks are carried out here so that no setting changes in the middle of a transform.
    void poll_mouse() {
        if (!mouse_action_pending(MouseServer::WIDEBAND))
            return;
        if (const double now = nvr_current_time(); now - mouse_poll_time_ >= MOUSE_POLL_INTERVAL) {
            mouse_poll_time_ = now;
            serve_mouse(MouseServer::WIDEBAND);
        }
    }

    void wait_for_work() const {
        announce_finished_transforms();
        thread_status_flag[THREAD_WDSP] = THREAD_STATUS_WAITING;
        if (scheduler_.held_back())
            await_room();
        else if (mouse_action_pending(MouseServer::WIDEBAND))
            nvr_await_event(EV_WDSP_WAKE, MOUSE_POLL_INTERVAL / 2);
        else
            await_input();
        thread_status_flag[THREAD_WDSP] = THREAD_STATUS_RUNNING;
    }

    /// A recording played in fast mode is read as fast as it is taken. The file is told only when this
    /// thread has taken some of it, so that the two never keep waking each other for nothing.
    void await_input() const {
        if (fast_mode_flag && std::exchange(taken_to_, timf1_read_pos) != timf1_read_pos)
            nvr_set_event(EV_FILE_ROOM);
        nvr_await_event(EV_WDSP_WAKE);
    }

    /// The flag is raised before the last look, so that a reader that moves on meanwhile sees it.
    void await_room() const {
        wideband_room_block = scheduler_.room_block();
        wideband_awaits_room.exchange(true);
        if (scheduler_.held_back())
            nvr_await_event(EV_WDSP_WAKE, READER_POLL_INTERVAL);
        wideband_awaits_room = false;
    }

    const bool finishes_here_ = finish_transforms_here(); // before the companions start
    Companions companions_;
    Fft1Scheduler scheduler_;
    BacklogWatch backlog_;
    RequestWatch timing_reset_{timing_reset_count};
    MaskSources mask_sources_; // live, and in step when this thread feeds timf2 itself
    int announced_block_ = -1;
    mutable int taken_to_ = -1; // where the input stood when the file was last told of room
    double mouse_poll_time_ = 0;
    bool starting_ = true;
};

} // namespace

void wideband_dsp() {
    if (net_receives(NET_RECEIVE_TIMF2) && ui.rx_ad_device_no != DEV_NETWORK)
        return nvrerr(ERR_TIMF2_WITHOUT_NETWORK);
    dsp_yield = ui.max_blocked_cpus <= (second_fft_enabled() ? 4 : 2);
    WidebandLoop().run();
}

} // namespace nivora
