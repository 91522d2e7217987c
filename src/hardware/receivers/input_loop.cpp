#include "hardware/receivers/input_loop.h"

#include "core/base/format.h"
#include "core/base/saturate.h"
#include "core/base/scope_exit.h"
#include "core/params/fg.h"
#include "core/platform/clock.h"
#include "core/screen/frame_buffer.h"
#include "core/screen/text.h"
#include "hardware/dispatch.h"
#include "hardware/receivers/input_status.h"
#include "streams/input_block.h"
#include "streams/rate_meter.h"
#include "streams/sound/snd.h"
#include "wideband/setup/rx_sizes.h"

#include <cmath>

namespace nivora {
namespace {

/// The slot of the one input thread, or THREAD_COUNT between runs.
Shared<ThreadSlot> input_slot = THREAD_COUNT;

using Opener = std::function<std::unique_ptr<ReceiverDriver>()>;

std::unique_ptr<ReceiverDriver> await_receiver(const Opener& open) {
    receiver_awaited = true;
    const ScopeExit end_of_wait([] { receiver_awaited = false; });
    return open();
}

void await_screen_thread() {
    while (thread_started(THREAD_SCRE) && thread_status_flag[THREAD_SCRE] == THREAD_STATUS_STARTING) {
        abandon_if_stopping();
        nvr_sleep(10'000);
    }
}

void pause_search(double seconds) {
    for (const double end = nvr_current_time() + seconds; nvr_current_time() < end;) {
        abandon_if_stopping();
        nvr_sleep(10'000);
    }
}

void stream(ThreadSlot slot, const Opener& open) {
    // Watched from before the open, so that no change slips between the driver's first look and the loop.
    RequestWatch gain(rx_gain_counter), frequency(rx_freq_counter);
    nvr_create_event(EV_SDR_CALLBACK);
    timf1_start_arrivals();

    const std::unique_ptr<ReceiverDriver> driver = await_receiver(open);
    update_fft1_timing();
    await_screen_thread();
    start_screen_pacing();
    RateMeter rate_meter;
    driver->start();
    mode_result = RESULT_NONE;

    while (keep_running(slot)) {
        if (gain.take())
            driver->send_gain();
        if (frequency.take())
            driver->send_frequency();
        driver->await_samples();
        while (driver->block_ready() && !stop_requested(slot)) {
            rate_meter.count_block();
            rx_input_block_done();
        }
    }
}

} // namespace

void ReceiverDriver::await_samples() {
    nvr_await_event(EV_SDR_CALLBACK, WAIT_SLICE_S);
}

bool ReceiverDriver::block_ready() const {
    return bytes_waiting(timf1_arrivals) >= snd[RXAD].block_bytes;
}

void run_receiver(ThreadSlot slot, const Opener& open) {
    input_slot = slot;
    if (const auto failure_screen = attempt([&] { stream(slot, open); })) {
        const ScreenPause pause;
        failure_screen();
        mode_result = RESULT_OPEN_FAILED;
    }
    input_slot = THREAD_COUNT;
}

bool input_stopping() {
    const ThreadSlot slot = input_slot;
    return slot == THREAD_COUNT ? kill_all_flag.load() : stop_requested(slot);
}

void abandon_if_stopping() {
    if (input_stopping())
        throw Abandoned{};
}

RingFeed ring_feed() {
    return {timf1.storage(), timf1_arrivals};
}

int bytes_waiting(const InputArrivals& arrivals) {
    // A callback that does not wait may come round the ring while the input thread stalls: what lay between
    // is lost, and the input goes on from the same place in the ring.
    return int((arrivals.written() - timf1.written()) & timf1.mask());
}

void announce_samples() {
    if (bytes_waiting(timf1_arrivals) >= snd[RXAD].block_bytes)
        nvr_set_event(EV_SDR_CALLBACK);
}

void draw_on_last_row(const std::string& text) {
    text_at_cell(0, screen_last_row, text);
}

void search_for_device(const SearchNotice& notice, const std::function<bool()>& try_to_open) {
    const auto show = [&](const std::string& text) {
        notice.draw ? notice.draw(text) : text_at_cell(3, 5, text);
        nvr_refresh_screen();
    };
    const double start = nvr_current_time();
    std::string line;
    for (int quiet_tries = notice.quiet_tries; !try_to_open();) {
        if (quiet_tries > 0) {
            --quiet_tries;
            continue;
        }
        line = format("%s %.2f", notice.text.c_str(), nvr_current_time() - start);
        show(line);
        pause_search(notice.pause_s);
    }
    if (!line.empty())
        show(std::string(line.size(), ' '));
}

void require_rate_near(double exact_hz, double tolerance, int error_code) {
    if (std::abs(ui.rx_ad_speed - exact_hz) > tolerance * ui.rx_ad_speed)
        throw_error_text(error_code); // two set-up files that disagree: the set-up mends them
}

void adopt_exact_rate(double exact_hz) {
    if (ui.rx_ad_speed == saturate(exact_hz))
        return;
    const ScreenPause pause; // the signal threads have had no samples yet
    ui.rx_ad_speed = saturate(exact_hz);
}

void settle_gain() {
    set_hardware_gain();
    redraw_gain();
}

double reachable_frequency_hz(double highest_hz) {
    constexpr double FALLBACK_MHZ = 7.05;
    const double hz = fg.center_freq * 1e6;
    if (hz >= 0 && hz <= highest_hz)
        return hz;
    // Tuned again, or the scale would go on showing the frequency that was asked for.
    set_center_freq(FALLBACK_MHZ, {.tune = true, .redraw = true});
    return FALLBACK_MHZ * 1e6;
}

} // namespace nivora
