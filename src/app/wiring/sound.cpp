/*
 * Connects sound input and output: thread bodies, the Sys commands that open and close the receive
 * and transmit streams, and the hooks by which the transmit menu reaches sound setup and its
 * tests. Opening and closing are separate commands for each stream, so one can be reopened while
 * the others are left alone.
 */
#include "app/wiring/wiring.h"

#include "app/sound_setup/sound_setup.h"
#include "app/sound_setup/sound_tests.h"
#include "core/threads/slots.h"
#include "core/threads/sys_command.h"
#include "displays/ad_test.h"
#include "hardware/parport/parport.h"
#include "streams/sound/portaudio.h"
#include "streams/sound/rx_input.h"
#include "streams/sound/rx_output.h"
#include "streams/sound/tx_streams.h"
#include "transmitter/setup/tx_menu.h"

namespace nivora {

void wire_sound() {
    thread_entry[THREAD_RXAD].connect(rxad_sound_thread);
    thread_entry[THREAD_ADTE].connect(adtest_thread);
    // The flag is loaded at each call, not once at wiring, so a port that becomes ready later is
    // noticed.
    hardware_needs_polling.connect([] { return parport_ready.load(); });

    connect_sys_command(SYS_COMMAND_PORTAUDIO_START, [] { update_portaudio(); });
    connect_sys_command(SYS_COMMAND_PORTAUDIO_STOP, pa_terminate);
    // The command passes no argument, so the lambda settles here what a failed opening does.
    connect_sys_command(SYS_COMMAND_OPEN_RX_INPUT, [] { open_rxad(OnFailure::END_RUN); });
    connect_sys_command(SYS_COMMAND_CLOSE_RX_INPUT, close_rxad);
    connect_sys_command(SYS_COMMAND_OPEN_RX_OUTPUT, open_rxda);
    connect_sys_command(SYS_COMMAND_CLOSE_RX_OUTPUT, close_rxda);
    connect_sys_command(SYS_COMMAND_OPEN_TX_INPUT, open_txad);
    connect_sys_command(SYS_COMMAND_CLOSE_TX_INPUT, close_txad);
    connect_sys_command(SYS_COMMAND_OPEN_TX_OUTPUT, open_txda);
    connect_sys_command(SYS_COMMAND_CLOSE_TX_OUTPUT, close_txda);
    connect_sys_command(SYS_COMMAND_RX_SETUP, set_rx_io);

    tx_menu_hooks.set_tx_io.connect(set_tx_io);
    tx_menu_hooks.ask_tx_enable.connect(ask_tx_enable);
    // The menu names no devices: the lambda picks both receive directions and hands the result of
    // the start back to it.
    tx_menu_hooks.start_rx_sound_tests.connect([] { return start_sound_tests({RXAD, RXDA}); });
    tx_menu_hooks.end_rx_sound_tests.connect(end_sound_tests);
}

} // namespace nivora
