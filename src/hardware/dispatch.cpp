/*
 * Routes a change of gain or frequency to whichever radio is in use. Files, ExtIO, receivers with
 * an input thread and control hardware beside a sound card each take their own path. Receivers are
 * only signalled, through counters that their input threads watch, while control hardware is
 * called directly. A change of frequency also settles the passband direction, which combines that
 * of the hardware with that of a converter, and then updates the frequency scale.
 */
#include "hardware/dispatch.h"

#include "core/params/converter.h"
#include "core/params/device_codes.h"
#include "core/params/fg.h"
#include "core/params/ui.h"
#include "core/screen/redraw.h"
#include "hardware/afedri_usb/afedri_usb.h"
#include "hardware/airspy/airspy.h"
#include "hardware/airspy/airspyhf.h"
#include "hardware/dongles/rtl2832.h"
#include "hardware/elektor/elektor.h"
#include "hardware/extio/extio.h"
#include "hardware/funcube/funcube.h"
#include "hardware/qmk/qmk.h"
#include "hardware/receivers/gain_steps.h"
#include "hardware/sdr14/sdr14.h"
#include "hardware/si570/si570.h"
#include "hardware/soft66/soft66.h"
#include "streams/recording/playback_state.h"
#include "wideband/freq_scale.h"

namespace nivora {
namespace {

constexpr int CONVERTER_IN_USE = 1; ///< bit of ui.converter_mode

// The counter moves last, so an input thread that sees it change finds the new gain already in
// place.
void request_gain(int gain_db, int step_db) {
    fg.gain_inc = step_db;
    fg.gain = gain_db;
    ++rx_gain_counter;
}

void request_listed_gain(GainList& gains) {
    fg.gain_inc = 1;
    // When the list offers no choice, the gain stays as it is and no request goes out.
    if (const std::optional<int> gain_db = gains.choose(fg.gain))
        request_gain(*gain_db, 1);
}

void set_control_hardware_gain() {
    switch (ui.rx_soundcard_radio) {
    case RADIO_QMK: return set_qmk_gain();
    case RADIO_SI570: fg.gain = 0; return;
    case RADIO_ELEKTOR: return set_elektor_gain();
    case RADIO_FCDPROPLUS: return set_fcd_gain();
    case RADIO_AFEDRI_USB: return set_afedriusb_gain();
    default: return;
    }
}

/// Gives the hardware's passband direction.
int tune_control_hardware() {
    switch (ui.rx_soundcard_radio) {
    case RADIO_UNDEF_REVERSED: return -1;
    case RADIO_QMK:
        // Set to normal first, because the call below may turn it round; otherwise the direction
        // of an earlier band could remain.
        fg.direction = 1;
        set_qmk_frequency(); // some of its band segments are reversed
        return fg.direction;
    // The direction is asked for after tuning, since it may depend on the frequency just set.
    case RADIO_SI570: set_si570_frequency(); return si570_rx_direction();
    case RADIO_SOFT66: set_soft66_frequency(); return 1;
    case RADIO_ELEKTOR: set_elektor_frequency(); return 1;
    case RADIO_FCDPROPLUS: set_fcd_frequency(); return 1;
    case RADIO_AFEDRI_USB: set_afedriusb_frequency(); return 1;
    default: return 1;
    }
}

bool is_sdr14_family(int device) {
    return device == DEV_SDR14 || device == DEV_SDRIQ;
}

int receiver_direction(int device) {
    // These sample the antenna signal directly, so the direction follows from where the centre
    // frequency falls in relation to the sampling clock.
    if (is_sdr14_family(device))
        return fold_into_first_zone(fg.center_freq, sdr_clock).direction;
    return device == DEV_AIRSPY ? airspy_direction() : 1;
}

} // namespace

void set_hardware_gain() {
    const int device = ui.rx_ad_device_no;
    if (input_is_file())
        return;
    if (ui.use_extio != 0)
        return set_extio_gain();

    // The order of the tests matters: automatic gain comes before the manual case of the same
    // device. With it on, the gain is shown as 0 and no request is made. The FDM-S1 knows two
    // settings only, so -10 becomes -20 and -9 becomes 0. For the CLOUDIQ the counter moves
    // without any fitting here. Whatever matches no test is treated as control hardware.
    if (device == DEV_AIRSPY_HF && airspyhf_agc_on)
        fg.gain = fg.gain_inc = 0;
    else if (const std::optional<GainSteps> steps = gain_steps_of(device))
        request_gain(steps->fit(fg.gain), steps->step);
    else if (device == DEV_RTL2832 && rtl2832_auto_gain)
        fg.gain = 0;
    else if (device == DEV_RTL2832)
        request_listed_gain(rtl2832_gains);
    else if (device == DEV_MIRICS)
        request_listed_gain(mirics_gains);
    else if (device == DEV_ELAD_FDMS1)
        request_gain(fg.gain < -9 ? -20 : 0, 20);
    else if (device == DEV_CLOUDIQ)
        ++rx_gain_counter;
    else
        set_control_hardware_gain();
}

void set_hardware_frequency() {
    if (input_is_file()) {
        update_freq_scale(); // there is nothing to tune, but the operator may know where the recording was
                             // made
        return request_redraw(redraw_wg_freq_scale);
    }
    // Unlike the gain, this does not end the function: direction and scale are still brought up to
    // date below.
    if (ui.use_extio != 0) {
        limit_extio_frequency_step();
        set_extio_frequency();
    }
    const int device = ui.rx_ad_device_no;
    // Relies on the receivers' device codes forming one unbroken range, so the code of a new
    // receiver has to lie within it.
    const bool is_receiver = device >= DEV_SDR14 && device <= DEV_AIRSPY_HF;
    if (is_sdr14_family(device))
        fg.fq_inc = 0.1;
    // For control hardware this call does the tuning as well as giving the direction. A receiver
    // gives its direction only and is tuned through the counter.
    set_passband_direction(is_receiver ? receiver_direction(device) : tune_control_hardware());
    update_freq_scale();
    if (is_receiver)
        ++rx_freq_counter; // last, because the input thread may answer with a frequency of its own
}

void set_passband_direction(int hardware_direction) {
    // Two reversals cancel: -1 from the hardware and -1 from the converter give +1. The
    // converter's sign counts only while its bit is set.
    const int direction = hardware_direction * (ui.converter_mode & CONVERTER_IN_USE ? converter_lo_sign : 1);
    fg.direction = direction;
    passband_direction = direction;
}

} // namespace nivora
