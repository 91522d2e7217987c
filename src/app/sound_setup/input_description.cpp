/*
 * Puts the receive input chosen in ui into words for the operator. The receiver catalogue is
 * searched first, then the special device codes, and whatever remains is described as a soundcard
 * with the radio or ExtIO library behind it. For a QMK radio this is more than a look-up, because
 * the parallel port is prepared on the way.
 */
#include "app/sound_setup/rx_screens.h"
#include "app/sound_setup/sound_setup.h"

#include "core/base/format.h"
#include "core/params/device_codes.h"
#include "core/params/network_flags.h"
#include "hardware/extio/extio.h"
#include "hardware/parport/parport.h"
#include "hardware/qmk/qmk_parms.h"
#include "hardware/receivers/catalogue.h"

namespace nivora {
namespace {

std::string describe_qmk_port() {
    // Port 0 is reported ahead of a failed preparation, so the operator reads the more exact
    // reason.
    const bool ready = prepare_parport();
    if (qmk_parms.parport == 0)
        return "Disabled (port=0 illegal)";
    if (!ready)
        return "QMK Parport disabled";
    // One address stands for the USB adapter and is shown by name; port 888 with pin 10 gives
    // "Parport 888:10".
    const std::string port =
        qmk_parms.parport == USB2LPT_ADDRESS ? "USB2LPT" : std::to_string(qmk_parms.parport);
    return format("Parport %s:%d", port.c_str(), qmk_parms.parport_pin);
}

std::string describe_soundcard() {
    // ExtIO comes first: while it is in use the radio chosen for the soundcard is not looked at.
    if (ui.use_extio != 0)
        return (ui.extio_type == EXTIO_TYPE_SOUNDCARD ? "Soundcard " : "Callback ") + extio_name();
    switch (ui.rx_soundcard_radio) {
    case RADIO_QMK: return "QMK " + describe_qmk_port();
    case RADIO_SI570: return "Soundcard Si570";
    case RADIO_SOFT66: return "Soundcard Soft66";
    case RADIO_ELEKTOR: return "Soundcard Elektor";
    case RADIO_FCDPROPLUS: return "Soundcard Funcube Pro+";
    case RADIO_AFEDRI_USB: return "Soundcard Afedri USB";
    default: return "Soundcard";
    }
}

} // namespace

const char* net_rx_format_name() {
    // Other bits of the flag are masked off. No receive format, or a combination that is not
    // listed, gives "ERROR".
    switch (ui.network_flag & NET_RECEIVE_BITS) {
    case NET_RECEIVE_RAW16: return "RAW16";
    case NET_RECEIVE_RAW18: return "RAW18";
    case NET_RECEIVE_RAW24: return "RAW24";
    case NET_RECEIVE_FFT1: return "FFT1";
    case NET_RECEIVE_BASEB16: return "BASEB16";
    case NET_RECEIVE_BASEB24: return "BASEB24";
    case NET_RECEIVE_TIMF2: return "TIMF2";
    default: return "ERROR";
    }
}

std::string rx_input_description() {
    if (const Receiver* receiver = find_receiver(ui.rx_ad_device_no))
        return receiver->name;
    switch (ui.rx_ad_device_no) {
    case DEV_NETWORK: return format("NETWORK %s", net_rx_format_name());
    case DEV_DISABLED: return "Hardware disabled";
    case DEV_NOT_DEFINED: return "Not defined";
    // Ordinary device numbers end up here.
    default: return describe_soundcard();
    }
}

} // namespace nivora
