/*
 * Holds the constant tables that tie device codes, menu keys and control-hardware numbers to the
 * functions of the separate drivers. The menus walk the choices and call a set-up function; a
 * device code is later turned back by find_receiver into a name, a thread slot and a parameter
 * display. The tables last as long as the program, so the pointers and spans handed out stay
 * valid.
 */
#include "hardware/receivers/catalogue.h"

#include "core/params/device_codes.h"
#include "core/threads/slots.h"
#include "hardware/afedri_usb/afedri_usb.h"
#include "hardware/airspy/airspy.h"
#include "hardware/airspy/airspyhf.h"
#include "hardware/bladerf/bladerf.h"
#include "hardware/dongles/mirics.h"
#include "hardware/dongles/rtl2832.h"
#include "hardware/elektor/elektor.h"
#include "hardware/excalibur/excalibur.h"
#include "hardware/extio/extio.h"
#include "hardware/funcube/funcube.h"
#include "hardware/net_receivers/netafedri.h"
#include "hardware/net_receivers/openhpsdr.h"
#include "hardware/net_receivers/sdrip.h"
#include "hardware/pcie9842/pcie9842.h"
#include "hardware/perseus/perseus.h"
#include "hardware/qmk/qmk.h"
#include "hardware/sdr14/sdr14.h"
#include "hardware/si570/si570.h"
#include "hardware/soft66/soft66.h"

#include <algorithm>

namespace nivora {
namespace {

// Rows are found by device code, so their order does not matter to find_receiver. The SDR-14 and
// SDR-IQ have a row each but share a thread slot and a display function. Test show_parms for null
// before calling it.
constexpr Receiver RECEIVERS[] = {
    {DEV_SDR14, "SDR-14", THREAD_SR14, sdr14_show_parms},
    {DEV_SDRIQ, "SDR-IQ", THREAD_SR14, sdr14_show_parms},
    {DEV_PERSEUS, "Perseus", THREAD_PERS, perseus_show_parms},
    {DEV_SDRIP, "SDR-IP", THREAD_SRIP, sdrip_show_parms},
    {DEV_EXCALIBUR, "Excalibur", THREAD_EXCA, excalibur_show_parms},
    {DEV_RTL2832, "RTL2832 USB", THREAD_RTL, rtl2832_show_parms},
    {DEV_MIRICS, "Mirics USB", THREAD_MIRI, mirics_show_parms},
    {DEV_BLADERF, "bladeRF", THREAD_BLAD, bladerf_show_parms},
    {DEV_PCIE9842, "PCIe9842", THREAD_9842, pcie9842_show_parms},
    {DEV_OPENHPSDR, "OpenHPSDR", THREAD_HPSD, openhpsdr_show_parms},
    {DEV_AFEDRI_NET, "Afedri NET", THREAD_AFED, netafedri_show_parms},
    {DEV_ELAD_FDMS1, "ELAD FDM-S1", THREAD_RXAD, nullptr}, // its samples come through a sound card
    {DEV_AIRSPY, "AIRSPY", THREAD_AIR, airspy_show_parms},
    {DEV_CLOUDIQ, "CloudIQ", THREAD_CLIQ, cloudiq_show_parms},
    {DEV_AIRSPY_HF, "Airspy HF+", THREAD_AIRSPYHF, airspyhf_show_parms},
};

// These lines do not match the receivers above one to one: B serves two of them, F leads to ExtIO,
// which has no row there, and the ELAD FDM-S1 has no line here.
constexpr ReceiverChoice CHOICES[] = {
    {'B', "B = SDR-14 or SDR-IQ", sdr14_setup},
    {'C', "C = Perseus", perseus_setup},
    {'D', "D = SDR-IP", sdrip_setup},
    {'E', "E = Excalibur", excalibur_setup},
    {'F', "F = libExtIO hardwares", extio_setup},
    {'H', "H = RTL2832 USB dongle", rtl2832_setup},
    {'I', "I = SDRplay or Mirics USB dongle", mirics_setup},
    {'J', "J = bladeRF", bladerf_setup},
    {'K', "K = PCIe 9842", pcie9842_setup},
    {'L', "L = OpenHPSDR", openhpsdr_setup},
    {'M', "M = Afedri-NET", netafedri_setup},
    {'O', "O = Airspy", airspy_setup},
    {'P', "P = CloudIQ", cloudiq_setup},
    {'Q', "Q = Airspy HF+", airspyhf_setup},
};

// The position is the key: entry 2 is QMK, so a new or moved entry must agree with the RADIO_*
// numbers. The Undef entries keep their places and have no function to call.
constexpr ControlHardware CONTROL_HARDWARE[] = {
    {"Undef", nullptr},          {"Undef reversed", nullptr},     {"QMK", qmk_setup},
    {"SI570", si570_setup},      {"Soft66", soft66_setup},        {"Elektor", elektor_setup},
    {"FCD Pro Plus", fcd_setup}, {"Afedri USB", afedriusb_setup},
};

} // namespace

const Receiver* find_receiver(int device_code) {
    const auto found = std::ranges::find(RECEIVERS, device_code, &Receiver::device_code);
    // The end of the array means that no row has the code, and must not reach the caller as if it
    // were a row.
    return found == std::end(RECEIVERS) ? nullptr : found;
}

std::span<const ReceiverChoice> receiver_choices() {
    return CHOICES;
}

std::span<const ControlHardware> control_hardware() {
    return CONTROL_HARDWARE;
}

} // namespace nivora
