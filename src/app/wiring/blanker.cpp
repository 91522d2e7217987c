/*
 * Adds the strong-signal mask, back transform, blanker and second FFT to the receiver's stages,
 * and connects the redraws of the high-resolution graph. Each of those redraws passes through
 * if_hg_shown, which reads hg_shown at the time of the request and not when it is connected.
 */
#include "app/wiring/wiring.h"

#include "core/screen/redraw.h"
#include "displays/hires/hires_graph.h"
#include "wideband/blanker/noise_blanker.h"
#include "wideband/fft2/second_fft.h"
#include "wideband/mask/strong_mask.h"
#include "wideband/setup/rx_buffers.h"
#include "wideband/timf2/back_transform.h"

namespace nivora {
namespace {

/// Other windows ask for these redraws without knowing whether there is a high-resolution graph.
template <void (*draw)()>
void if_hg_shown() {
    if (hg_shown)
        draw();
}

} // namespace

void wire_blanker() {
    add_rx_stage({.start = start_strong_mask, .release = release_strong_mask});
    add_rx_stage({.start = start_back_transform, .release = release_back_transform});
    add_rx_stage({.start = blanker_setup, .release = release_blanker});
    add_rx_stage({.start = start_second_fft, .release = release_second_fft});
    // A stage with a release step only. Once the flag is cleared, late redraw requests do nothing
    // instead of drawing a graph that has been released.
    add_rx_stage({.release = [] { hg_shown = false; }});

    redraw_handler[redraw_hg_spectrum].connect(if_hg_shown<draw_hg_spectrum>);
    redraw_handler[redraw_hg_scale].connect(if_hg_shown<make_hg_freq_scale>);
    redraw_handler[redraw_hg_db_scale].connect(if_hg_shown<make_hg_db_scale>);
    redraw_handler[redraw_hg_afc_marker].connect(if_hg_shown<draw_hg_afc_marker>);
    redraw_handler[redraw_hg_level_bars].connect(if_hg_shown<show_hg_level_bars>);
    redraw_handler[redraw_hg_map65_buttons].connect(if_hg_shown<show_hg_map65_buttons>);
    redraw_handler[redraw_sellim_buttons].connect(if_hg_shown<show_sellim_buttons>);
    redraw_handler[redraw_input_levels].connect(if_hg_shown<show_input_levels>);
    redraw_handler[redraw_timf2_display].connect(if_hg_shown<draw_timf2_display>);
}

} // namespace nivora
