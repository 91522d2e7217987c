/*
 * Connects the windows to the redraw requests, hooks and thread slot through which the rest of the
 * program reaches them. wire_displays installs the screen thread's function and two release steps,
 * then hands over to one helper for each group of windows. Nothing is drawn here: the handlers run
 * later, when a redraw is requested.
 */
#include "app/wiring/wiring.h"

#include "core/params/genparm.h"
#include "core/screen/notices.h"
#include "core/threads/slots.h"
#include "displays/coherent/baseband_oscilloscope.h"
#include "displays/coherent/coherent_window.h"
#include "displays/eme/eme_window.h"
#include "displays/frequency/frequency_readouts.h"
#include "displays/frequency/frequency_window.h"
#include "displays/hires/hires_graph.h"
#include "displays/meter/meter_window.h"
#include "displays/polarization/polarization_window.h"
#include "displays/screen/redraw_server.h"
#include "displays/screen_thread.h"
#include "displays/waterfall/waterfall_window.h"
#include "hardware/airspy/airspyhf.h"
#include "narrowband/coherent_display.h"
#include "wideband/first_fft/power_sums.h"
#include "wideband/listening.h"
#include "wideband/setup/rx_buffers.h"

namespace nivora {
namespace {

/// The high-resolution graph shows the waterfall's colour scale, so it follows a change of that.
void repaint_wg_waterfall() {
    waterfall_window.repaint_waterfall();
    // These two functions are called directly and not through their redraw handlers, so the check
    // for a second FFT has to be made here.
    if (second_fft_enabled()) {
        make_hg_db_scale();
        make_hg_freq_scale();
    }
}

void wire_main_waterfall() {
    // A member function needs its object, so a lambda without captures supplies the global
    // waterfall_window; free functions are connected as they are.
    redraw_handler[redraw_wg_waterfall_restart].connect([] { waterfall_window.restart_waterfall(); });
    redraw_handler[redraw_wg_waterfall].connect(repaint_wg_waterfall);
    redraw_handler[redraw_wg_spectrum].connect([] { waterfall_window.draw_wg_spectrum(); });
    redraw_handler[redraw_wg_buttons].connect([] { waterfall_window.show_wg_buttons(true); });
    wg_message.connect(write_wg_message);
    erase_correlation_count.connect(erase_wg_correlation_count);
    // Lets the Airspy HF code follow changes of the main listening frequency.
    main_frequency_hook.connect(airspyhf_follow_listening_freq);
}

void wire_frequency_readouts() {
    redraw_handler[redraw_wg_freq_scale].connect(make_wg_freq_scale);
    redraw_handler[redraw_bg_freq_scale].connect(make_bg_freq_scale);
    redraw_handler[redraw_center_freq].connect(show_center_freq);
    // Separate from the handler above, which shows the centre frequency; this hook is for what
    // must follow its change.
    center_freq_follow_up.connect(follow_center_freq);
    redraw_handler[redraw_listening_freq].connect(show_listening_freq);
}

void wire_narrowband_windows() {
    redraw_handler[redraw_mg_numbers].connect(draw_cg_iq_grid);
    redraw_handler[redraw_cg_oscill].connect(show_cg_oscill);
    redraw_handler[redraw_smeter].connect(make_mg_scale);
    redraw_handler[redraw_meter].connect(mg_trace_step);
    redraw_handler[redraw_mg_readouts].connect(mg_readouts);
    redraw_handler[redraw_pg].connect(draw_pol_angle);
    redraw_handler[redraw_eme].connect(show_moon_position);
    reset_cg_oscill.connect(restart_cg_oscill);
}

} // namespace

void wire_displays() {
    thread_entry[THREAD_SCRE].connect(screen_update_thread);
    // Both stages have only a release step: pending redraw requests and the oscilloscope's state
    // are dropped with the receiver, so they do not carry over to the next run.
    add_rx_stage({.release = reset_redraw_requests});
    add_rx_stage({.release = forget_cg_oscill});
    wire_main_waterfall();
    wire_frequency_readouts();
    wire_narrowband_windows();
}

} // namespace nivora
