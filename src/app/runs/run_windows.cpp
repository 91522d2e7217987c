/*
 * Opens a run's windows and control hardware as lists of steps, each with a condition. One runner
 * takes them all, and since it checks the run before each step, a step that ends the run keeps the
 * later ones from starting.
 */
#include "app/runs/run_windows.h"

#include "app/runs/input_session.h"
#include "app/runs/memory_line.h"
#include "core/params/device_codes.h"
#include "core/params/genparm.h"
#include "core/params/network_flags.h"
#include "core/params/run_state.h"
#include "displays/afc/ag_window.h"
#include "displays/frequency/frequency_window.h"
#include "displays/hires/hires_graph.h"
#include "displays/polarization/phasing_window.h"
#include "displays/polarization/polarization_window.h"
#include "displays/tx/tx_window.h"
#include "displays/waterfall/waterfall_window.h"
#include "hardware/afedri_usb/afedri_usb.h"
#include "hardware/elektor/elektor.h"
#include "hardware/funcube/funcube.h"
#include "streams/recording/playback_state.h"
#include "wideband/blanker/noise_blanker.h"
#include "wideband/freq_scale.h"

namespace nivora {
namespace {

bool controls(SoundcardRadio radio) {
    return ui.rx_soundcard_radio == radio && !input_is_file();
}

void open_elektor_or_do_without() {
    // A failed opening does not end the run; clearing the radio makes later
    // controls(RADIO_ELEKTOR) calls false.
    if (!open_elektor())
        ui.rx_soundcard_radio = RADIO_UNDEF; // until the main menu restores `ui`
}

} // namespace

bool set_up(std::initializer_list<SetupStep> steps) {
    // The `wanted` values were worked out when the list was built, before its first step ran, so a
    // step cannot change the condition of a later one in its list.
    for (const SetupStep& step : steps)
        if (step.wanted && run_can_go_on())
            step.action();
    return run_can_go_on();
}

void open_wideband_windows() {
    // The result can be dropped: an outer set_up() tests the run again before its next step.
    set_up({
        {init_fg, !freq_from_input_flag},
        {update_freq_scale},
        {init_wg},
        {blanker_setup, second_fft_enabled() && net_receives()}, // the sender's correction came late
        {init_hg, second_fft_enabled()},
        {init_ag, afc_configured()},
        {init_pg, ui.rx_rf_channels == 2},
    });
}

void open_station_controls() {
    set_up({
        {open_fg, !freq_from_input_flag && !net_receives()},
        {init_tg, tx_active},
        {open_elektor_or_do_without, controls(RADIO_ELEKTOR)},
        {open_fcd, controls(RADIO_FCDPROPLUS)},
        {open_afedriusb, controls(RADIO_AFEDRI_USB)},
        {init_xg},
        {show_memory_line},
    });
}

void close_control_hardware() {
    // Goes by the same radio setting as the opening did, and does nothing for file input.
    if (controls(RADIO_AFEDRI_USB))
        close_afedriusb();
}

} // namespace nivora
