/*
 * Prepares a run's receive chain in a fixed order: network, parameters, sizes, buffers,
 * corrections. It gives up as soon as the run has been ended.
 */
#include "app/runs/receive_chain.h"

#include "app/parameters/mode_selection.h"
#include "app/runs/input_session.h"
#include "core/params/network_flags.h"
#include "core/params/run_state.h"
#include "core/screen/frame_buffer.h"
#include "network/network.h"
#include "wideband/setup/rx_buffers.h"
#include "wideband/setup/rx_sizes.h"

namespace nivora {

bool build_receive_chain(void (*adjust_parameters)()) {
    if (ui.network_flag != 0)
        net_start();
    if (net_receives() && !calib_run_flag && run_can_go_on()) {
        select_rx_mode();
        net_adopt_sender_format();
        nvr_clear_screen();
    }
    if (!run_can_go_on())
        return false;
    if (adjust_parameters != nullptr)
        adjust_parameters();
    // Comes after the last parameter change, since the buffers are then built to these sizes.
    set_rx_sizes();
    if (!run_can_go_on() || !init_rx_buffers(true))
        return false;
    // Corrections are fetched only once the buffers exist.
    if (net_receives() && !calib_run_flag)
        net_fetch_corrections();
    return run_can_go_on();
}

} // namespace nivora
