#pragma once

#include "core/base/shared.h"

// The transmitter's way to its hardware, chosen by `ui.tx_soundcard_radio`.
namespace nivora {

inline Shared<int> hand_key_state;   ///< 1 while the key is down; written by read_hand_key's caller
inline Shared<int> si570_tx_state;   ///< 1 transmit, 0 receive; stays 0 while the pilot tone works the PTT
inline Shared<double> si570_tx_freq; ///< MHz: the oscillator while transmitting, in transceiver mode 2

/// Sends `tg.freq` to the hardware and places the carrier in the TX audio band.
void set_tx_frequency();

/// Brings `hand_key_state` up to date.
void read_hand_key();

/// Switches to transmit (1) or to receive (0).
void switch_tx_rx(int tx);

/// The body of THREAD_HWAR, which clocks queued commands out to the converter units.
void hware_poll();

} // namespace nivora
