#pragma once

namespace nivora {

/// Derives every size and rate of the receive chain from `ui` and `genparm`. The figures stand in the headers
/// of wideband/rings/ and hold until the next call. A setting that asks for too much gets less, and `genparm`
/// is changed where the mixer's bandwidth or the AFC's rows had to be. The receive buffers must not exist.
/// False after a fatal error, or when the transforms that come from the network cannot be used.
bool compute_rx_sizes();

/// Brings the first FFT's rates up to date with ui.rx_ad_speed.
void update_fft1_timing();

} // namespace nivora
