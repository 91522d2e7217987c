#pragma once

namespace nivora {

/// Builds ui.network_flag from par_network, keeping only the halves that it has now; nothing when it is 0.
/// The set-up screen is shown when `show_screen` says so, and when the station is to send but has no valid
/// file.
void network_setup(bool show_screen);

} // namespace nivora
