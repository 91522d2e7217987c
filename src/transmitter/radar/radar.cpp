#include "transmitter/radar/radar.h"

#include "core/base/saturate.h"
#include "core/params/genparm.h"
#include "core/params/rg.h"
#include "core/screen/mouse.h"
#include "core/screen/redraw.h"
#include "core/threads/slots.h"
#include "streams/recording/playback_state.h"
#include "wideband/first_fft/power_sums.h"
#include "wideband/rings/afc_source.h"
#include "wideband/rings/fft1.h"
#include "wideband/rings/fft2.h"
#include "wideband/setup/rx_run.h"

#include <algorithm>
#include <mutex>

namespace nivora {
namespace {

std::mutex radar_mutex; ///< guards the next two
std::optional<EchoAnalysis> analysis;
int radar_echo_count = 0;

/// In this mode the ring of summed spectra has a line for every transform.
int newest_power_line(const RxRun& run) {
    return run.sums.fft1_sumsq_pos / fft1_size;
}

/// The picture is redrawn ten times within the averaging time, and at least twice a second.
int radar_redraw_echoes() {
    return saturate(0.1 * std::min<double>(rg.time, 5) / analysis->period_seconds() + 1);
}

void analyse_new_lines() {
    const std::scoped_lock lock(radar_mutex);
    if (!analysis)
        return;
    for (const int end = newest_power_line(rx_run()); analysis->next_line() != end;)
        radar_echo_count += analysis->analyse_line(rg.time);
    if (radar_echo_count > radar_redraw_echoes()) {
        radar_echo_count = 0;
        request_redraw(redraw_rg);
    }
}

} // namespace

void fit_radar(EchoAnalysis::Size picture) {
    const std::scoped_lock lock(radar_mutex);
    if (!input_is_file() || second_fft_enabled())
        return;
    if (analysis) {
        analysis->fit_picture(picture);
        return;
    }
    const RxRunPeek run; // the window may be fitted before the run is built, or after it has ended
    if (!run)
        return;
    analysis.emplace(fft1_sums.fft1_sumsq, fft1_size, newest_power_line(*run), fft1_interval, picture);
    radar_echo_count = 0;
}

void free_radar() {
    const std::scoped_lock lock(radar_mutex);
    analysis.reset();
}

void radar_thread() {
    while (keep_running(THREAD_RADR)) {
        if (!nvr_await_event(EV_NDSP_WAKE, 0.0)) // the mouse's
            await_unread_spectrum(THREAD_RADR, operators_turn());
        serve_mouse(MouseServer::NARROWBAND); // there is no narrowband thread in this mode
        if (second_fft_enabled()) {
            fft2.reader(FFT2_MIX1).move_to(fft2.written());
        } else {
            const Fft1Ring::Position done = fft1.reader(FFT1_POST).position();
            analyse_new_lines();
            fft1.reader(FFT1_READ).move_to(done);
        }
    }
}

EchoPicture radar_picture() {
    const std::scoped_lock lock(radar_mutex);
    if (!analysis)
        return {};
    EchoPicture picture = analysis->picture();
    const auto echoes = static_cast<float>(radar_redraw_echoes());
    for (float& power : picture.power)
        power /= echoes;
    return picture;
}

} // namespace nivora
