/*
 * Brings the frequency scales and the main listening frequency up to date. show_center_freq()
 * redraws all of them after a change of the dial, while show_listening_freq() will also do alone
 * when just the tuning has moved. The numbers shown include `hardware_freq_error`, but an Elektor
 * receiver is tuned by the nominal frequency without it.
 */
#include "displays/frequency/frequency_readouts.h"

#include "core/base/format.h"
#include "core/params/ag.h"
#include "core/params/bg.h"
#include "core/params/device_codes.h"
#include "core/params/genparm.h"
#include "core/params/run_state.h"
#include "core/params/ui.h"
#include "core/screen/frame_buffer.h"
#include "core/screen/text.h"
#include "displays/baseband/baseband_window.h"
#include "displays/common/freq_scale.h"
#include "displays/common/shown_windows.h"
#include "displays/frequency/frequency_window.h"
#include "displays/hires/hires_graph.h"
#include "displays/waterfall/waterfall_window.h"
#include "hardware/dispatch.h"
#include "hardware/elektor/elektor.h"
#include "narrowband/afc/afc.h"
#include "narrowband/fft3/fft3.h"
#include "narrowband/fft3/shown_spectrum.h"
#include "streams/recording/playback_state.h"
#include "wideband/listening.h"

namespace nivora {
namespace {

/// Where the signal that is heard lies, in Hz above fft1 bin 0. In SSB that is its suppressed carrier.
double heard_frequency(double tuned) {
    // Copied once, so that the test and the result use the same value even if it changes
    // meanwhile. A negative one means there is nothing to follow, and the tuned frequency counts.
    const double tracked = afc_tracked_freq;
    const bool tracking = afc_configured() && ag.mode != AFC_MODE_OFF && tracked >= 0;
    return (tracking ? tracked : tuned) + (rx_mode == RX_MODE_SSB ? bg.bfo_freq.load() : 0);
}

void clear_frequency_box() {
    nvr_fill_box(bg_freq_box_x1 - 1, bg_freq_box_y, bg_freq_box_x2 - bg_freq_box_x1 + 2, text_height + 1,
                 BLACK);
}

void fill_frequency_box(double khz) {
    constexpr double FINE_RESOLUTION_HZ = 0.1;
    constexpr double MEDIUM_WAVE_END_KHZ = 1500;
    // The fine resolution decides first: at 0.05 Hz per point any frequency gets 6 decimals.
    // Otherwise 1000 kHz gets 3 and 14100 kHz gets 2.
    const int decimals = bg_hz_per_point < FINE_RESOLUTION_HZ ? 6 : khz <= MEDIUM_WAVE_END_KHZ ? 3 : 2;
    const std::size_t room = std::max(bg_freq_box_x2 - bg_freq_box_x1, 0) / text_width;
    const std::string number = format("%.*f     ", decimals, khz);
    // The digits before the point must fit, because a number cut there would read as a different
    // frequency. "14100.00" needs room for 5 characters; with less, the box is left as it was.
    if (room < number.find('.'))
        return;
    const std::string text = number.substr(0, room);
    clear_frequency_box();
    text_at_pixel(bg_freq_box_x1 + text_width * static_cast<int>(room - text.size()) / 2, bg_freq_box_y + 2,
                  text);
}

} // namespace

void make_wg_freq_scale() {
    waterfall_window.draw_scale();
}

void make_bg_freq_scale() {
    const double tuned = mix1_freq[0];
    if (tuned < 0 || !window_shown(WINTYPE_BG))
        return;
    const double hz_per_point = bg_hz_per_point;
    // Point fft3_size / 2 lies at the tuned frequency. With 4096 points, a first point of 1948 and
    // 0.5 Hz per point, the left edge is 50 Hz below it.
    const double first = tuned + hz_per_point * (bg_first_point - fft3_size / 2) + hardware_freq_error;
    draw_freq_scale(bg_scale_x1, bg_scale_x2, bg.ytop, bg_first_x, first, hz_per_point / bg.pixels_per_point);
}

void show_center_freq() {
    show_fg_frequency();
    make_wg_freq_scale();
    if (window_shown(WINTYPE_HG))
        make_hg_freq_scale();
    make_bg_freq_scale();
    show_listening_freq();
}

void show_listening_freq() {
    if (!window_shown(WINTYPE_BG))
        return;
    const double tuned = mix1_freq[0];
    // A negative value means nothing is tuned. The box is emptied, but `listening_freq_khz` keeps
    // its last value.
    if (tuned < 0)
        return clear_frequency_box();

    const double nominal_khz = 0.001 * (spectrum_low_edge_hz + heard_frequency(tuned));
    // While a file is played, the hardware has no part in what is heard and is left alone.
    if (ui.rx_soundcard_radio == RADIO_ELEKTOR && !input_is_file())
        elektor_freq_update(nominal_khz);
    listening_freq_khz = nominal_khz + 0.001 * hardware_freq_error;
    fill_frequency_box(listening_freq_khz);
}

} // namespace nivora
