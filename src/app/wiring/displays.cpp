#include "app/wiring/wiring.h"

#include "core/params/genparm.h"
#include "core/screen/notices.h"
#include "core/threads/slots.h"
#include "displays/frequency/frequency_readouts.h"
#include "displays/hires/hires_graph.h"
#include "displays/screen/redraw_server.h"
#include "displays/screen_thread.h"
#include "displays/waterfall/waterfall_window.h"
#include "hardware/airspy/airspyhf.h"
#include "wideband/first_fft/power_sums.h"
#include "wideband/listening.h"
#include "wideband/setup/rx_buffers.h"

namespace nivora {
namespace {

/// The high-resolution graph shows the waterfall's colour scale, so it follows a change of that.
void repaint_wg_waterfall() {
    waterfall_window.repaint_waterfall();
    if (second_fft_enabled()) {
        make_hg_db_scale();
        make_hg_freq_scale();
    }
}

void wire_main_waterfall() {
    redraw_handler[redraw_wg_waterfall_restart].connect([] { waterfall_window.restart_waterfall(); });
    redraw_handler[redraw_wg_waterfall].connect(repaint_wg_waterfall);
    redraw_handler[redraw_wg_spectrum].connect([] { waterfall_window.draw_spectrum(); });
    redraw_handler[redraw_wg_buttons].connect([] { waterfall_window.show_buttons(true); });
    wg_message.connect(write_wg_message);
    erase_correlation_count.connect(erase_wg_correlation_count);
    main_frequency_hook.connect(airspyhf_follow_listening_freq);
}

void wire_frequency_readouts() {
    redraw_handler[redraw_wg_freq_scale].connect(make_wg_freq_scale);
    redraw_handler[redraw_bg_freq_scale].connect(make_bg_freq_scale);
    redraw_handler[redraw_center_freq].connect(show_center_freq);
    redraw_handler[redraw_listening_freq].connect(show_listening_freq);
}

} // namespace

void wire_displays() {
    thread_entry[THREAD_SCRE].connect(screen_update_thread);
    add_rx_stage({.release = reset_redraw_requests});
    wire_main_waterfall();
    wire_frequency_readouts();
}

} // namespace nivora
