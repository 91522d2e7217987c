/*
 * Connects narrowband processing to the layers below: the bodies of its threads, a receiver stage
 * that sets up and releases its memory and mixer, and the hooks through which the baseband window
 * is rebuilt and redrawn. wire_narrowband() is the way in and leaves the window's share to
 * wire_baseband_window(). No signal is handled here; the connected functions run later, when a
 * thread, stage or hook calls them.
 */
#include "app/wiring/wiring.h"
#include "core/screen/redraw.h"
#include "core/threads/slots.h"
#include "displays/baseband/baseband_window.h"
#include "displays/hires/hires_graph.h"
#include "hardware/parport/parport.h"
#include "hardware/qmk/qmk_parms.h"
#include "narrowband/baseband/meter.h"
#include "narrowband/baseband/setup.h"
#include "narrowband/mixer/mix1.h"
#include "narrowband/morse/morse.h"
#include "narrowband/narrowband_thread.h"
#include "narrowband/output/output.h"
#include "wideband/setup/rx_buffers.h"

namespace nivora {
namespace {

/// Keeps a real parallel port awake.
void touch_parport() {
    // The readiness test comes first, so the address is compared only once a port is ready. The
    // value read is dropped, as the access itself is what counts.
    if (parport_ready && qmk_parms.parport != USB2LPT_ADDRESS)
        nvr_parport_read(qmk_parms.parport);
}

void wire_baseband_window() {
    narrowband_hooks.remake_baseband.connect(make_bg);
    narrowband_hooks.refit_filter.connect(make_bg_filter);
    narrowband_hooks.tune_by_pointer.connect(tune_by_bg_pointer);
    redraw_handler[redraw_bg_waterfall_restart].connect(restart_bg_waterfall);
    redraw_handler[redraw_bg_waterfall].connect(repaint_bg_waterfall);
    redraw_handler[redraw_bg_spectrum].connect(draw_bg_spectrum);
    redraw_handler[redraw_bg_keying].connect(draw_bg_keying_strip);
    redraw_handler[redraw_bg_buttons].connect(show_bg_buttons);
    redraw_handler[redraw_bg_wheel_step].connect(show_bg_wheel_step);
    show_cw_mark.connect(draw_cw_mark);
}

} // namespace

void wire_narrowband() {
    thread_entry[THREAD_NDSP].connect(narrowband_dsp);
    thread_entry[THREAD_RXDA].connect(rx_da_thread);
    thread_entry[THREAD_RXDB].connect(rx_da_blocking_thread);
    // Release undoes the set-up backwards: the mixer, started last, is dropped before the baseband
    // memory is freed.
    add_rx_stage({.reserve = reserve_meter, .start = init_mix1, .release = [] {
                      drop_mix1();
                      free_baseband();
                  }});
    narrowband_hooks.restart_hires_average.connect(make_hg_average);
    narrowband_hooks.poll_hardware.connect(touch_parport);
    wire_baseband_window();
}

} // namespace nivora
