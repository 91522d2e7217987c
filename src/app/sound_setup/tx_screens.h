#pragma once

// The choices behind the TX set-up screen. Each is made while the streams chosen before it are running.
namespace nivora {

/// The microphone must then be chosen anew.
void choose_tx_output();
void choose_tx_input();

} // namespace nivora
