/*
 * Picks the CW or the speech parameters by receive mode, and reads, checks and saves them in a
 * numbered file. A file is read into a copy that replaces the shared record only when it has been
 * accepted, so a refused file leaves the values in use alone. One table for each set names the
 * fields for reading, checking and writing, so a new parameter needs its entry there.
 */
#include "transmitter/txproc_file.h"

#include "core/base/format.h"
#include "core/params/par_file.h"
#include "core/params/tg.h"
#include "core/params/ui.h"
#include "core/screen/keyboard.h"
#include "core/screen/text.h"
#include "core/threads/kill.h"
#include "streams/tx_keying.h"

#include <algorithm>

namespace nivora {
namespace {

constexpr int ERR_TXPROC_NOT_WRITTEN = 381164;
constexpr int ERR_MODE_WITHOUT_TXPROC = 918453;

constexpr int HIGHEST_TX_DEVICE = 159;

// The limits hold in RADAR. Keying by hand takes the file as it is.
constexpr Field<CwParameters> cwproc_fields[] = {
    {"Rise time", &CwParameters::rise_time, {MIN_RISE_MICROSECONDS, MAX_RISE_MICROSECONDS}},
    {"Hand key", &CwParameters::hand_key},
    {"Tone key", &CwParameters::tone_key},
    {"ASCII input", &CwParameters::ascii_input},
    {"Radar interval", &CwParameters::radar_interval, {.max = 99999}},
    {"Radar pulse", &CwParameters::radar_pulse, {.max = 9999}},
    {"Delay margin", &CwParameters::delay_margin, {1, 25}},
    {"Carrier freq", &CwParameters::carrier_freq},
    {"Sidetone ampl", &CwParameters::sidetone_ampl},
    {"Sidetone freq", &CwParameters::sidetone_freq},
    {"wcw mute on", &CwParameters::wcw_mute_on},
    {"wcw mute off", &CwParameters::wcw_mute_off},
    {"ncw mute on", &CwParameters::ncw_mute_on},
    {"ncw mute off", &CwParameters::ncw_mute_off},
    {"ms mute on", &CwParameters::ms_mute_on},
    {"ms mute off", &CwParameters::ms_mute_off},
    {"qrss mute on", &CwParameters::qrss_mute_on},
    {"qrss mute off", &CwParameters::qrss_mute_off},
    {"radar mute on", &CwParameters::radar_mute_on},
    {"radar mute off", &CwParameters::radar_mute_off},
    {"Check", &CwParameters::check, {.exactly = CWPROC_CHECK_VALUE}},
};

// `read_ssbproc` refuses a file that breaks one of these limits, while `clamp_ssbproc` pulls the
// values in use back inside them.
constexpr Field<SsbParameters> ssbproc_fields[] = {
    {"Lowest freq", &SsbParameters::lowest_freq, {50, 3000}},
    {"Highest freq", &SsbParameters::highest_freq, {1000, 8000}},
    {"Slope", &SsbParameters::slope, {-50, 50}},
    {"Bass", &SsbParameters::bass, {-50, 50}},
    {"Treble", &SsbParameters::treble, {-50, 50}},
    {"Mic gain", &SsbParameters::mic_gain, {0, 120}},
    {"Mic AGC time", &SsbParameters::mic_agc_time, {0, 1000}},
    {"Mic F threshold", &SsbParameters::mic_f_threshold, {0, 120}},
    {"Mic T threshold", &SsbParameters::mic_t_threshold, {0, 120}},
    {"RF1 gain", &SsbParameters::rf1_gain, {-50, 120}},
    {"ALC time", &SsbParameters::alc_time, {0, 1000}},
    {"Block time", &SsbParameters::block_time, {5, 100}},
    {"Delay margin", &SsbParameters::delay_margin, {1, 50}},
    {"Freq shift", &SsbParameters::freq_shift},
    {"Check", &SsbParameters::check, {.exactly = SSBPROC_CHECK_VALUE}},
};

// Where a CW mode keeps its mute times in `cwproc`. Both pointers are null in the other modes, and
// `txproc_kind` tells the CW modes by that.
struct MuteFields {
    Shared<int>* on = nullptr;
    Shared<int>* off = nullptr;
};

MuteFields mute_fields(RxMode mode) {
    switch (mode) {
    case RX_MODE_WCW: return {&cwproc.wcw_mute_on, &cwproc.wcw_mute_off};
    case RX_MODE_CW: return {&cwproc.ncw_mute_on, &cwproc.ncw_mute_off};
    case RX_MODE_HSMS: return {&cwproc.ms_mute_on, &cwproc.ms_mute_off};
    case RX_MODE_QRSS: return {&cwproc.qrss_mute_on, &cwproc.qrss_mute_off};
    case RX_MODE_RADAR: return {&cwproc.radar_mute_on, &cwproc.radar_mute_off};
    default: return {};
    }
}

/// A pulse lasts at least a tenth of its rise time and at most a quarter of the interval.
bool radar_timing_valid(const CwParameters& cw) {
    // The rise time is in microseconds and the pulse in milliseconds, hence 0.0001 for a tenth. A
    // rise of 20000 asks for a pulse of at least 2, and a pulse of 250 for an interval of at least
    // 1000.
    return cw.radar_pulse >= 0.0001 * cw.rise_time && cw.radar_interval >= 4L * cw.radar_pulse;
}

bool read_cwproc() {
    CwParameters read = cwproc;
    const auto parameters = bind_fields(read, cwproc_fields);
    if (!read_par_file(txproc_filename(), parameters))
        return false;
    if (rx_mode == RX_MODE_RADAR && !(within_limits(parameters) && radar_timing_valid(read)))
        return false;
    // Outside RADAR no limits have been checked, so the rise time is brought into range here.
    read.rise_time = std::clamp<int>(read.rise_time, MIN_RISE_MICROSECONDS, MAX_RISE_MICROSECONDS);
    cwproc = read;
    const MuteFields mute = mute_fields(rx_mode);
    // The pointers are not null, because `read_txproc_par` comes here only in a CW mode. The call
    // puts the mode's times from the file into use.
    set_tx_mute_times(*mute.on, *mute.off);
    return true;
}

bool read_ssbproc() {
    SsbParameters read = ssbproc;
    const auto parameters = bind_fields(read, ssbproc_fields);
    // One value outside its limits, or a wrong check value, refuses the whole file; nothing is
    // clamped.
    if (!read_par_file(txproc_filename(), parameters) || !within_limits(parameters))
        return false;
    ssbproc = read;
    return true;
}

void show_saved(Parameters parameters) {
    int row = 4;
    for (const Parameter& parameter : parameters)
        if (row < screen_last_row)
            text_at_cell(5, row++, parameter_line(parameter));
    // The 15 speech parameters fill rows 4 to 18, which puts this line on row 21. On a low screen
    // the parameters that do not fit are left out, and this line takes the last row.
    text_at_cell(10, std::min(row + 2, screen_last_row),
                 format("Parameters saved to %s.   %s", txproc_filename().c_str(), PRESS_ANY_KEY));
    await_key();
}

} // namespace

TxprocKind txproc_kind(RxMode mode) {
    // A new CW mode needs only its case in `mute_fields` to be recognised here.
    return mute_fields(mode).on ? TXPROC_CW : mode == RX_MODE_SSB ? TXPROC_SSB : TXPROC_NONE;
}

// Number 3 in SSB gives par_ssbproc03. In a mode without a transmitter the name is empty, so
// callers test the kind first.
std::string txproc_filename() {
    switch (txproc_kind()) {
    case TXPROC_CW: return format("par_cwproc%02d", tg.spproc_no.load());
    case TXPROC_SSB: return format("par_ssbproc%02d", tg.spproc_no.load());
    default: return {};
    }
}

bool read_txproc_par() {
    // False means the same to the caller whether the devices are not set up, the mode has no
    // transmitter or the file was missing or refused.
    if (!tx_setup_valid() || txproc_kind() == TXPROC_NONE)
        return false;
    return txproc_kind() == TXPROC_CW ? read_cwproc() : read_ssbproc();
}

void save_txproc_par(bool show) {
    if (txproc_kind() == TXPROC_NONE)
        return nvrerr(ERR_MODE_WITHOUT_TXPROC);
    // The speech defaults leave the check at 0, which `read_ssbproc` would refuse, so the right
    // value goes in before writing.
    cwproc.check = CWPROC_CHECK_VALUE;
    ssbproc.check = SSBPROC_CHECK_VALUE;
    const auto parameters = txproc_kind() == TXPROC_CW ? bind_fields(cwproc, cwproc_fields)
                                                       : bind_fields(ssbproc, ssbproc_fields);
    if (!write_par_file(txproc_filename(), parameters))
        return nvrerr(ERR_TXPROC_NOT_WRITTEN);
    if (show)
        show_saved(parameters);
}

void cwproc_defaults() {
    cwproc = {};
}

void ssbproc_defaults() {
    // The initialiser reads the old shift before the assignment replaces the record, so the shift
    // survives while the rest returns to its defaults.
    ssbproc = {.freq_shift = ssbproc.freq_shift};
}

void clamp_ssbproc() {
    // The fields are bound to the shared record itself, so it changes in place: a highest
    // frequency of 9000 becomes 8000.
    clamp_to_limits(bind_fields(ssbproc, ssbproc_fields));
}

void set_tx_mute_times(int on_blocks, int off_blocks) {
    // Sets the times in use, and in a CW mode also that mode's own pair in `cwproc`, so that the
    // next save keeps them.
    tx_mute_on_time = on_blocks;
    tx_mute_off_time = off_blocks;
    if (const MuteFields mute = mute_fields(rx_mode); mute.on) {
        *mute.on = on_blocks;
        *mute.off = off_blocks;
    }
}

bool tx_setup_valid() {
    // Checks ranges only; whether a device exists shows when it is opened.
    const auto within = [](int value, int low, int high) { return low <= value && value <= high; };
    return within(ui.tx_ad_device_no, 0, HIGHEST_TX_DEVICE) &&
           within(ui.tx_da_device_no, 0, HIGHEST_TX_DEVICE) && within(ui.tx_da_channels, 1, 2) &&
           within(ui.tx_da_bytes, 2, 4) && within(ui.tx_ad_bytes, 2, 4);
}

} // namespace nivora
