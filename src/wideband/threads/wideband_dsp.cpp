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
#include "core/threads/events.h"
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

#include <algorithm>
#include <chrono>
#include <utility>
#include <vector>

namespace nivora {
namespace {

constexpr int ERR_TIMF2_WITHOUT_NETWORK = 1319;

/// Input that arrives while a device starts, or that has waited through a pause, is thrown away.
constexpr int DISCARDED_WAKE_UPS = 3;

/// A live input up to this rate (samples a second) gives a few short transforms at a time: finishing them
/// here costs less than waking another thread for them, which would then wake the narrowband thread.
constexpr int FINISHED_HERE_RATE = 192'000;

bool transforms_come_from_network() {
    return net_receives(NET_RECEIVE_FFT1);
}

/// Whether this thread finishes its transforms itself. Fixed while it runs.
bool finish_transforms_here() {
    return no_of_processors <= 1 || (!input_is_file() && !transforms_come_from_network() &&
                                     !second_fft_enabled() && ui.rx_ad_speed <= FINISHED_HERE_RATE);
}

/// The threads behind the first FFT, for as long as the wideband thread runs, and whether that thread
/// finishes its transforms itself instead. The thread that would do it is told before it starts, so that
/// the two never share the work.
class Companions {
public:
    Companions() {
        wideband_finishes_transforms = finishes_here_;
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

    bool finishes_here() const { return finishes_here_; }

private:
    const bool finishes_here_ = finish_transforms_here();
    std::vector<ThreadSlot> slots_;
};

/// Tells the operator when the input has been piling up for about a second.
class BacklogWatch {
public:
    void check() {
        if (checked_block_ == input_block_count)
            return;
        checked_block_ = input_block_count;
        late_checks_ = backlog() > 2 * fft1_b_threads + 5 && chain_pace.backlog_warns ? late_checks_ + 1 : 0;
        if (static_cast<float>(late_checks_) > snd[RXAD].interrupt_rate) {
            wg_message(format("BUFFER ERROR (timf1) %d", ++errors_), 3);
            late_checks_ = 0;
        }
    }

private:
    static int backlog() {
        const bool two_sound_cards = ui.rx_ad_device_no >= 256 && is_soundcard_number(ui.rx_ad_device_no);
        const int unit = snd[RXAD].block_bytes * (two_sound_cards ? 2 : 1) + timf1_blockbytes;
        return int(timf1_wideband().waiting() / unit);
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
            input_.move_to(timf1.written());
            if (!await_waiting_input(timf1_wake_bytes))
                return false;
        }
        input_.move_to(timf1.written());
        return true;
    }

    /// Sleeps on timf1 until `bytes` of input wait, sitting out a pause; false when the thread is to end.
    bool await_waiting_input(int bytes) const {
        while (input_.waiting() < bytes)
            if (!await_rings(THREAD_WDSP, [&](auto stop) { input_.await_data(bytes, stop); }))
                return false;
        return true;
    }

    /// A recording's start is skipped as a device's is, but by as many of its blocks as a device gives for
    /// those wake-ups, not by what has come meanwhile: so every playback starts on the same sample. The
    /// file waits until its blocks are taken. False when the thread is to end.
    bool skip_lead_in() const {
        const int block_bytes = snd[RXAD].block_bytes;
        const int lead_in =
            DISCARDED_WAKE_UPS * ((timf1_wake_bytes + block_bytes - 1) / block_bytes) * block_bytes;
        if (!await_waiting_input(lead_in))
            return false;
        input_.advance(lead_in);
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

    /// Tells whether this thread has itself made room in the ring. The companion that takes the transforms
    /// otherwise sleeps on the ring, and the transforms' publish wakes it.
    bool pass_on_transforms() {
        if (!companions_.finishes_here())
            return false;
        const auto before = fft1.reader(FFT1_POST).position();
        if (second_fft_enabled())
            feed_timf2(mask_sources_);
        else
            finish_fft1_transforms();
        return fft1.reader(FFT1_POST).position() != before;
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

    /// The one place where the thread sleeps for work, on the ring whose move it waits for: timf2's room,
    /// which the second FFT makes, when this thread feeds timf2 and it is full; the fft1 ring's room, which
    /// its readers make; the transforms of another station; or else its input, or a slice that a worker
    /// brings back. A press in one of its windows wakes the sleep on the input, which is then served at
    /// its turn.
    void wait_for_work() const {
        announce_finished_transforms();
        thread_status_flag[THREAD_WDSP] = THREAD_STATUS_WAITING;
        const auto stop = [] {
            return kill_all_flag || stop_requested(THREAD_WDSP) || pause_requested(THREAD_WDSP);
        };
        if (companions_.finishes_here() && second_fft_enabled() && await_timf2_room_for_transforms(stop)) {
            // timf2 has room again
        } else if (scheduler_.held_back()) {
            scheduler_.await_room(stop);
        } else if (transforms_come_from_network() && companions_.finishes_here()) {
            fft1.reader(FFT1_POST).await_data(1, stop);
        } else if (mouse_action_pending(MouseServer::WIDEBAND)) {
            scheduler_.await_input(input_wanted(), stop, operators_turn());
        } else {
            scheduler_.await_input(input_wanted(),
                                   [&] { return stop() || mouse_action_pending(MouseServer::WIDEBAND); });
        }
        thread_status_flag[THREAD_WDSP] = THREAD_STATUS_RUNNING;
    }

    /// The input that the thread sleeps for: a call's, or at full speed a batch of calls' (chain_pace), so
    /// that a single processor switches threads once for several calls. Never more than a quarter of the
    /// ring, which a file lets wait before it waits itself.
    static int input_wanted() {
        const int batch = std::max<int>(chain_pace.wideband_wake_blocks, 1) * timf1_blockbytes;
        return std::max<int>(std::min(batch, timf1.size() / 4), timf1_blockbytes);
    }

    /// When a pending press is next served.
    static RingClock::time_point operators_turn() {
        return RingClock::now() + std::chrono::duration_cast<RingClock::duration>(
                                      std::chrono::duration<double>(MOUSE_POLL_INTERVAL / 2));
    }

    Companions companions_;
    Fft1Scheduler scheduler_;
    BacklogWatch backlog_;
    RequestWatch timing_reset_{timing_reset_count};
    MaskSources mask_sources_; // live, and in step when this thread feeds timf2 itself
    const Timf1Ring::Reader input_ = timf1_wideband();
    double mouse_poll_time_ = 0;
    bool starting_ = true;
};

} // namespace

void wideband_dsp() {
    if (net_receives(NET_RECEIVE_TIMF2) && ui.rx_ad_device_no != DEV_NETWORK)
        return nvrerr(ERR_TIMF2_WITHOUT_NETWORK);
    dsp_yield = ui.max_blocked_cpus <= (second_fft_enabled() ? 4 : 2);
    // Its work counts towards the end of a fast playback: it sleeps on its rings, and whoever wakes it
    // counts it at work again.
    const CountedRingSleeps counted;
    WidebandLoop().run();
}

} // namespace nivora
