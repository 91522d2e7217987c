/*
 * Turns counted redraw requests into calls of the handlers. Each kind has a shared counter that
 * grows with the requests and a private count of what has been served; a difference between them
 * means work to do. Spectra and details are served by separate calls so that the caller can put
 * off the details when time is short.
 */
#include "displays/screen/redraw_server.h"

#include "core/params/bg.h"
#include "core/params/genparm.h"
#include "core/screen/text.h"
#include "core/threads/kill.h"
#include "displays/baseband/bg_layout.h"

#include <algorithm>
#include <utility>

namespace nivora {

// The counter is read once. A request that arrives after that still differs from the stored count
// and is left for the next pass. With 7 requests and 4 served, the handler runs once for all
// three.
bool RedrawServer::take(Redraw what) {
    const int requests = redraw_request[what];
    return std::exchange(redraw_done_[what], requests) != requests;
}

bool RedrawServer::serve(Redraw what) {
    // The flag is tested first, so during a shutdown requests are neither drawn nor marked as
    // served.
    if (kill_all_flag || !take(what))
        return false;
    redraw_handler[what]();
    return true;
}

// Unwanted requests are marked as served, or they would add up in backlog() and look like an
// overload.
void RedrawServer::serve_if(bool wanted, Redraw what) {
    if (wanted)
        serve(what);
    else
        take(what);
}

void RedrawServer::serve_spectra() {
    serve(redraw_wg_spectrum);
    // A new dB scale clears the high-resolution graph, so its curve waits for that.
    if (!pending(redraw_hg_db_scale) && serve(redraw_hg_spectrum)) {
        serve(redraw_hg_map65_buttons);
        serve(redraw_sellim_buttons);
    }
    serve(redraw_bg_spectrum);
}

void RedrawServer::serve_details() {
    // Whatever clears an area comes before what is drawn into it.
    for (const Redraw what : {redraw_bg_keying, redraw_wg_waterfall, redraw_hg_level_bars})
        serve(what);
    serve_if(second_fft_enabled(), redraw_hg_scale);
    serve(redraw_bg_freq_scale);
    serve(redraw_wg_freq_scale);
    serve_if(second_fft_enabled(), redraw_hg_db_scale);
    serve(redraw_bg_waterfall);

    // Each of these requests stands for new samples, so they cannot be merged.
    if (pending(redraw_cg_oscill)) {
        // Steps by one instead of catching up, so further requests stay pending; the screen thread
        // wakes itself for them.
        ++redraw_done_[redraw_cg_oscill];
        redraw_handler[redraw_cg_oscill]();
    }

    serve(redraw_wg_buttons);
    serve(redraw_bg_buttons);
    const bool ag_made_anew = serve(redraw_ag_graph);
    // A graph just made anew, or about to be, makes the smaller update needless, so that request
    // is dropped.
    serve_if(!ag_made_anew && !pending(redraw_ag_graph), redraw_ag);
    for (const Redraw what : {redraw_hg_afc_marker, redraw_pg, redraw_listening_freq, redraw_center_freq,
                              redraw_timf2_display, redraw_input_levels, redraw_mg_numbers, redraw_smeter,
                              redraw_meter, redraw_eme, redraw_tg, redraw_rg, redraw_mg_readouts})
        serve(what);
    serve_if(bg_wheel_step_shown(), redraw_bg_wheel_step);
}

int RedrawServer::backlog() const {
    int sum = 0;
    for (int what = 0; what < REDRAW_COUNT; ++what)
        sum += redraw_request[what] - redraw_done_[what];
    return sum;
}

// Clears the shared counters alone. The served counts start from zero in a new RedrawServer, so
// this belongs with a newly made one.
void reset_redraw_requests() {
    std::ranges::fill(redraw_request, 0);
}

} // namespace nivora
