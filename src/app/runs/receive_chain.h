#pragma once

namespace nivora {

/// Sizes and builds the receive chain for `genparm`, and opens the network if the station uses it.
/// With network input the sender decides the format, and select_rx_mode is called once that is known
/// (but not while calib_run_flag is set). False when the run cannot go on.
bool build_receive_chain();

} // namespace nivora
