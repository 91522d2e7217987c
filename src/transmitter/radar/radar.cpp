#include "transmitter/radar/radar.h"

#include "core/base/saturate.h"
#include "core/memory/memory_block.h"
#include "core/params/genparm.h"
#include "core/params/rg.h"
#include "core/screen/mouse.h"
#include "core/screen/redraw.h"
#include "core/threads/slots.h"
#include "streams/recording/playback_state.h"
#include "wideband/first_fft/passband.h"
#include "wideband/rings/fft1.h"
#include "wideband/rings/fft2.h"

#include <algorithm>
#include <mutex>

namespace nivora {
namespace {

constexpr int ERR_NO_MEMORY_FOR_RADAR = 1314;

constexpr double LARGEST_POWER_RING = 1e8; ///< floats, before rounding up

std::mutex radar_mutex; ///< guards the next four
std::span<float> power_ring;
MemoryBlock memory("rad");
std::optional<EchoAnalysis> analysis;
int radar_echo_count = 0;

/// Ten times the first FFT's storage time: the search needs ten pulses in half of it.
int power_ring_lines() {
    const double lines = 10 * (genparm[GP_FIRST_FFT_STORAGE_TIME] + 1) / fft1_interval;
    return round_up_to_power_of_2(std::max(64, saturate(std::min(lines, LARGEST_POWER_RING / fft1_size))));
}

/// The picture is redrawn ten times within the averaging time, and at least twice a second.
int radar_redraw_echoes() {
    return saturate(0.1 * std::min<double>(rg.time, 5) / analysis->period_seconds() + 1);
}

void analyse_transform(std::span<const Complex> transform) {
    const std::scoped_lock lock(radar_mutex);
    if (!analysis)
        return;
    const std::span<float> power = analysis->next_line();
    std::ranges::fill(power, 0);
    const int channels = twice_rf_channels / 2;
    for (int bin = fft1_first_bin, last = fft1_last_bin; bin <= last; ++bin)
        for (const Complex value : transform.subspan(bin * channels, channels))
            power[bin] += std::norm(value);

    radar_echo_count += analysis->analyse_line(rg.time);
    if (radar_echo_count > radar_redraw_echoes()) {
        radar_echo_count = 0;
        request_redraw(redraw_rg);
    }
}

} // namespace

void restart_radar(EchoAnalysis::Size picture) {
    const std::scoped_lock lock(radar_mutex);
    if (!input_is_file() || second_fft_enabled())
        return;
    if (!memory.allocated()) {
        memory.add_memalloc(1, power_ring, std::int64_t{power_ring_lines()} * fft1_size);
        if (!memory.memalloc())
            return nvrerr(ERR_NO_MEMORY_FOR_RADAR);
    }
    analysis.emplace(power_ring, fft1_size, fft1_interval, picture);
    radar_echo_count = 0;
}

void free_radar() {
    const std::scoped_lock lock(radar_mutex);
    analysis.reset();
    memory.chk_free();
}

void radar_thread() {
    while (keep_running(THREAD_RADR)) {
        nvr_await_event(EV_NDSP_WAKE, MOUSE_POLL_INTERVAL);
        serve_mouse(MouseServer::NARROWBAND); // there is no narrowband thread in this mode
        if (second_fft_enabled()) {
            fft2_read_block = fft2_write_block;
            continue;
        }
        for (; fft1_read_block != fft1_post_block && !stop_requested(THREAD_RADR);
             ring_advance(fft1_read_block, 1, fft1_block_mask))
            if (file_input_state == FILE_INPUT_READING)
                analyse_transform(fft1_transform(fft1_read_block));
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
