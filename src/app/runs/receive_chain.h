#pragma once

namespace nivora {

/// Opens the network if the station uses it, then sizes and builds the receive chain. With network input
/// the mode's parameters are selected here, once the sender has said what it sends. `adjust_parameters` has
/// the last word on `genparm`. False when the run cannot go on.
bool build_receive_chain(void (*adjust_parameters)() = nullptr);

} // namespace nivora
