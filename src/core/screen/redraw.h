#pragma once

#include "core/base/hook.h"
#include "core/base/shared.h"

#include <array>

// Processing threads never draw. They count a request up, and the screen thread, which compares each
// counter with its own copy, serves any number of them with one redraw.
namespace nivora {

enum Redraw {
    redraw_wg_waterfall_restart,
    redraw_bg_waterfall_restart,
    redraw_wg_spectrum,
    redraw_hg_spectrum,
    redraw_bg_spectrum,
    redraw_wg_waterfall, // 5
    redraw_bg_waterfall,
    redraw_cg_oscill,
    redraw_wg_buttons,
    redraw_ag_graph,
    redraw_ag, // 10
    redraw_timf2_display,
    redraw_input_levels,
    redraw_hg_scale,
    redraw_hg_db_scale,
    redraw_bg_freq_scale, // 15
    redraw_wg_freq_scale,
    redraw_bg_buttons,
    redraw_pg,
    redraw_listening_freq,
    redraw_center_freq, // 20
    redraw_mg_numbers,  ///< the coherent CW window's I/Q grid and its level figures
    redraw_hg_afc_marker,
    redraw_smeter,    ///< the meter window's scale
    redraw_meter,     ///< the meter window's trace
    redraw_bg_keying, // 25
    redraw_eme,
    redraw_tg,
    redraw_bg_wheel_step,
    redraw_hg_level_bars,
    redraw_rg, // 30
    redraw_hg_map65_buttons,
    redraw_sellim_buttons,
    redraw_mg_readouts,
    REDRAW_COUNT
};

inline std::array<Shared<int>, REDRAW_COUNT> redraw_request;

/// What the screen thread calls for each request; connected by app/wiring/.
inline std::array<Hook<void()>, REDRAW_COUNT> redraw_handler;

/// Served when the screen thread next wakes.
inline void request_redraw(Redraw what) {
    ++redraw_request[what];
}

/// The input wakes the screen thread every so many blocks, unless somebody else has.
inline Shared<int> screen_wake_blocks;
inline Shared<int> screen_wake_countdown;

void wake_screen();

} // namespace nivora
