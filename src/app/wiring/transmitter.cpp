/*
 * Connects the transmitter with its radar and test threads, and separately the control hardware,
 * whose wiring does not depend on the transmitter's. Both add stages to the receiver's set-up,
 * through which devices are closed and radar memory is freed when the receiver stages are
 * released.
 */
#include "app/wiring/wiring.h"

#include "core/screen/redraw.h"
#include "core/threads/slots.h"
#include "core/threads/sys_command.h"
#include "displays/tx/radar_window.h"
#include "displays/tx/timf2_oscill.h"
#include "displays/tx/tx_window.h"
#include "displays/waterfall/waterfall_window.h"
#include "hardware/elektor/elektor.h"
#include "hardware/funcube/funcube.h"
#include "hardware/qmk/qmk.h"
#include "transmitter/radar/radar.h"
#include "transmitter/setup/tx_menu.h"
#include "transmitter/transmitter.h"
#include "transmitter/txtest/txtest.h"
#include "wideband/setup/rx_buffers.h"

namespace nivora {

void wire_control_hardware() {
    thread_entry[THREAD_TUNE].connect(qmk_alignment);
    // Only the release is named; the stage's other members keep their defaults.
    add_rx_stage({.release = close_elektor});
    add_rx_stage({.release = close_fcd});
}

void wire_transmitter() {
    unkey_on_kill.connect(unkey_transmitter);
    thread_entry[THREAD_TXAD].connect(tx_input_thread);
    thread_entry[THREAD_TXDA].connect(tx_output_thread);
    connect_sys_command(SYS_COMMAND_TX_SETUP, [] { tx_menu(); });
    redraw_handler[redraw_tg].connect(show_tx_status);

    thread_entry[THREAD_RADR].connect(radar_thread);
    redraw_handler[redraw_rg].connect(draw_rg_picture);
    add_rx_stage({.release = free_radar});

    thread_entry[THREAD_TXTE].connect(txtest_thread);
    thread_entry[THREAD_POWT].connect(timf2_oscill_thread);
    // The pause object lives until the lambda returns, so THREAD_WDSP stays paused for the whole
    // of make_wg() and cannot use the window while it is being remade.
    txtest_remake_waterfall.connect([] {
        const ThreadPause pause(THREAD_WDSP); // the window is that thread's
        make_wg();
    });
}

} // namespace nivora
