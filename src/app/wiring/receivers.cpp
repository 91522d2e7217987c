/*
 * Connects the receiver hardware to the rest of the program: input threads for the devices, Sys
 * commands for gain, frequency and calibration, and the requests that the window thread serves.
 * wire_receivers() is the way in; it fills the thread and command tables through its helpers and
 * then connects the hooks itself. No device is opened here, since the stored functions run only
 * when their slot, command or hook is used.
 */
#include "app/wiring/wiring.h"

#include "core/screen/window_thread.h"
#include "core/threads/slots.h"
#include "core/threads/sys_command.h"
#include "displays/frequency/frequency_window.h"
#include "hardware/airspy/airspy.h"
#include "hardware/airspy/airspyhf.h"
#include "hardware/bladerf/bladerf.h"
#include "hardware/dispatch.h"
#include "hardware/dongles/mirics.h"
#include "hardware/dongles/rtl2832.h"
#include "hardware/excalibur/excalibur.h"
#include "hardware/extio/extio.h"
#include "hardware/net_receivers/net_receiver.h"
#include "hardware/net_receivers/netafedri.h"
#include "hardware/net_receivers/openhpsdr.h"
#include "hardware/net_receivers/sdrip.h"
#include "hardware/pcie9842/pcie9842.h"
#include "hardware/perseus/perseus.h"
#include "hardware/receivers/starter.h"
#include "hardware/sdr14/sdr14.h"
#include "hardware/tx_control.h"
#include "wideband/listening.h"

namespace nivora {
namespace {

void wire_threads() {
    thread_entry[THREAD_SR14].connect(sdr14_input);
    thread_entry[THREAD_PERS].connect(perseus_input);
    thread_entry[THREAD_SRIP].connect(sdrip_input);
    thread_entry[THREAD_EXCA].connect(excalibur_input);
    thread_entry[THREAD_EXIO].connect(extio_input);
    thread_entry[THREAD_RTL].connect(rtl2832_input);
    thread_entry[THREAD_MIRI].connect(mirics_input);
    thread_entry[THREAD_BLAD].connect(bladerf_input);
    thread_entry[THREAD_9842].connect(pcie9842_input);
    thread_entry[THREAD_HPSD].connect(openhpsdr_input);
    thread_entry[THREAD_AFED].connect(netafedri_input);
    thread_entry[THREAD_AIR].connect(airspy_input);
    thread_entry[THREAD_CLIQ].connect(cloudiq_input);
    thread_entry[THREAD_AIRSPYHF].connect(airspyhf_input);
    // These slots share one body, and nothing bound here tells it which of them it runs for.
    for (const ThreadSlot slot : {THREAD_RTLS, THREAD_MIRS, THREAD_BL_S})
        thread_entry[slot].connect(Starter::thread_body);
    thread_entry[THREAD_HWAR].connect(hware_poll);
}

void wire_sys_commands() {
    // Gain and frequency are connected by separate lists, so a further network receiver that uses
    // the shared setters needs its codes in both.
    for (const SysCommand code :
         {SYS_COMMAND_SDRIP_GAIN, SYS_COMMAND_AFEDRI_NET_GAIN, SYS_COMMAND_CLOUDIQ_GAIN})
        connect_sys_command(code, set_net_receiver_gain);
    for (const SysCommand code :
         {SYS_COMMAND_SDRIP_FREQUENCY, SYS_COMMAND_AFEDRI_NET_FREQUENCY, SYS_COMMAND_CLOUDIQ_FREQUENCY})
        connect_sys_command(code, set_net_receiver_frequency);
    connect_sys_command(SYS_COMMAND_BLADERF_DC_CAL, bladerf_dc_calibration);
}

void serve_window_request(WindowRequest request) {
    // Each case returns the call of a void function, so none can fall through into the next.
    switch (request) {
    case WINREQ_EXTIO_LOAD: return load_extio_library();
    case WINREQ_EXTIO_UNLOAD: return unload_extio_library();
    case WINREQ_EXTIO_START: return start_extio();
    case WINREQ_EXTIO_STOP: return stop_extio();
    // A request without a case is dropped silently, and this default also keeps the compiler from
    // warning that an enumerator is not handled.
    default: return;
    }
}

} // namespace

void wire_receivers() {
    wire_threads();
    wire_sys_commands();
    window_request_handler.connect(serve_window_request);
    main_frequency_hook.connect(airspyhf_follow_listening_freq);
    redraw_gain.connect([] {
        // The pause lasts as long as this named object, to the end of the lambda, and so covers
        // the drawing. An unnamed temporary would end before show_fg_gain() ran.
        const ScreenPause pause;
        show_fg_gain();
    });
}

} // namespace nivora
