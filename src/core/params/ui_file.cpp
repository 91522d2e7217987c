/*
 * Loads and saves the global `ui` through a table that ties each line of its file to a member.
 * Loading accepts the file only if its lines, the limits and the screen size all pass; otherwise
 * `ui` goes back to its defaults and the caller learns which kind of failure it was. Saving stamps
 * the check number and returns an empty string, or the text that explains the refusal.
 */
#include "core/params/ui_file.h"

#include "core/base/format.h"
#include "core/params/device_codes.h"
#include "core/params/ui.h"
#include "core/platform/files.h"

namespace nivora {

namespace {

using Ui = UserParameters;

// The order is the file format: parse_parameters expects the keys in exactly this sequence. A line
// added before "check" makes an existing file fail at that index, and load_par_userint then drops
// all its values. Entries without limits accept whatever their type can hold.
constexpr Field<Ui> ui_fields[] = {
    {"vga mode", &Ui::vga_mode},
    {"Screen width (%)", &Ui::screen_width_pct},
    {"Screen height (%)", &Ui::screen_height_pct},
    {"font scale", &Ui::font_scale, {.min = 0, .max = 5}},
    {"mouse speed", &Ui::mouse_speed},
    {"Max DMA rate", &Ui::max_dma_rate},
    {"Process priority", &Ui::process_priority, {.min = 0, .max = 3}},
    {"Native ALSA", &Ui::native_alsa},
    {"Rx input mode", &Ui::rx_input_mode},
    {"Rx rf channels", &Ui::rx_rf_channels},
    {"Rx ad channels", &Ui::rx_ad_channels},
    {"Rx ad speed", &Ui::rx_ad_speed},
    {"Rx ad device no", &Ui::rx_ad_device_no},
    {"Rx ad mode", &Ui::rx_ad_mode},
    {"Rx da mode", &Ui::rx_da_mode},
    {"Rx da device no", &Ui::rx_da_device_no},
    {"Rx min da speed", &Ui::rx_min_da_speed},
    {"Rx max da speed", &Ui::rx_max_da_speed},
    {"Rx max da channels", &Ui::rx_max_da_channels},
    {"Rx max da bytes", &Ui::rx_max_da_bytes},
    {"Rx min da channels", &Ui::rx_min_da_channels},
    {"Rx min da bytes", &Ui::rx_min_da_bytes},
    {"Rx soundcard radio", &Ui::rx_soundcard_radio, {.min = RADIO_UNDEF, .max = RADIO_AFEDRI_USB}},
    {"Converter Hz", &Ui::converter_hz},
    {"Converter MHz", &Ui::converter_mhz},
    {"Converter mode", &Ui::converter_mode},
    {"network flag", &Ui::network_flag},
    {"Tx ad speed", &Ui::tx_ad_speed},
    {"Tx da speed", &Ui::tx_da_speed},
    {"Tx ad device no", &Ui::tx_ad_device_no},
    {"Tx da device no", &Ui::tx_da_device_no},
    {"Tx da channels", &Ui::tx_da_channels},
    {"Tx ad channels", &Ui::tx_ad_channels},
    {"Tx da bytes", &Ui::tx_da_bytes},
    {"Tx ad bytes", &Ui::tx_ad_bytes},
    {"Tx enable", &Ui::tx_enable},
    {"Tx pilot tone dB", &Ui::tx_pilot_tone_db},
    {"Tx pilot microsec.", &Ui::tx_pilot_microsec},
    {"Tx soundcard radio", &Ui::tx_soundcard_radio},
    {"Operator skil", &Ui::operator_skil, {.min = OPERATOR_NEWCOMER, .max = OPERATOR_EXPERT}},
    {"Max blocked CPUs", &Ui::max_blocked_cpus},
    {"Timer resolution", &Ui::timer_resolution},
    {"Autostart", &Ui::autostart},
    {"Rx ad latency", &Ui::rx_ad_latency},
    {"Rx da latency", &Ui::rx_da_latency},
    {"Tx ad latency", &Ui::tx_ad_latency},
    {"Tx da latency", &Ui::tx_da_latency},
    {"Sample shift", &Ui::sample_shift},
    {"Min DMA rate", &Ui::min_dma_rate},
    {"Use ExtIO", &Ui::use_extio},
    {"ExtIO type", &Ui::extio_type},
    {"Transceiver mode", &Ui::transceiver_mode},
    {"PTT control", &Ui::ptt_control},
    {"check", &Ui::check, {.exactly = UI_CHECK_VALUE}},
};

// Limits holds one range for one value, but here there are two ranges and both sides must use the
// same one. 50 by 50 passes as per cent and -1024 by -768 as pixels; 50 by -768 fails, and so does
// the default 0 by 0.
bool screen_size_is_sound() {
    const auto within = [](int value, int low, int high) { return value >= low && value <= high; };
    const int width = ui.screen_width_pct;
    const int height = ui.screen_height_pct;
    return (within(width, 25, 100) && within(height, 25, 100)) ||
           (within(width, -10000, -500) && within(height, -10000, -400));
}

} // namespace

// The list points into `ui` itself, so it shows the present values and stays valid when `ui` is
// assigned as a whole.
std::vector<Parameter> ui_parameters() {
    return bind_fields(ui, ui_fields);
}

UiFileState load_par_userint(int* error) {
    const auto parameters = ui_parameters();
    const ParFileResult result = read_par_file(USERINT_FILE, parameters);
    // The order matters: the limits and the screen size are read from `ui`, which holds the file's
    // values only after a successful read.
    if (result && within_limits(parameters) && screen_size_is_sound())
        return UiFileState::GOOD;
    // A file that fails only the limits or the screen size has already filled `ui`, so its values
    // are cleared here.
    ui = {};
    switch (result.fault) {
    case ParFileResult::MISSING: return UiFileState::MISSING;
    case ParFileResult::UNREADABLE:
        hold_file(USERINT_FILE);
        if (error)
            *error = result.error;
        return UiFileState::UNREADABLE;
    // Also taken when each line was readable but a limit or the screen size failed; the fault is
    // then NONE.
    default: return UiFileState::HAS_ERRORS;
    }
}

std::string write_par_userint() {
    ui.check = UI_CHECK_VALUE;
    int error = 0;
    // The heading stays empty because the reader expects the first key at the start of the text.
    if (write_par_file(USERINT_FILE, ui_parameters(), {}, &error))
        return {};
    return write_refusal(USERINT_FILE, error, "the setup");
}

} // namespace nivora
