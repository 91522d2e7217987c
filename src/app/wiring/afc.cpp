/*
 * Connects frequency control and spur removal to the receiver's stages, its redraw requests and
 * the spur hooks. The hooks must be connected before they are used, so this belongs to program
 * start.
 */
#include "app/wiring/wiring.h"

#include "core/screen/redraw.h"
#include "displays/afc/ag_window.h"
#include "displays/afc/spur_pointer.h"
#include "narrowband/afc/afc_control.h"
#include "narrowband/spurs/spur_stage.h"
#include "wideband/setup/rx_buffers.h"
#include "wideband/spur_hooks.h"

namespace nivora {

void wire_afc() {
    add_rx_stage({.start = start_afc, .release = free_afc});
    redraw_handler[redraw_ag_graph].connect(make_ag_graph);
    redraw_handler[redraw_ag].connect(update_ag_graph);

    spur_hooks.set_up.connect(set_up_spurs);
    spur_hooks.release.connect(release_spurs);
    spur_hooks.remove.connect(remove_spurs);
    spur_hooks.add_to_search.connect(add_to_spur_search);
    spur_hooks.capture_step.connect(spur_capture_step);
    bins_under_mouse.connect(find_bins_under_mouse);
}

} // namespace nivora
