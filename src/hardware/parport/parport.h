#pragma once

#include "core/base/shared.h"

#include <cstdint>

// The parallel port that `qmk_parms` names: a real one, or the USB2LPT adapter. It carries the commands to
// the QMK units, the PTT line and the hand key.
namespace nivora {

inline constexpr int USB2LPT_ADDRESS = 16;

/// The port is open and its lines may be used. Written by prepare_parport.
inline Shared<bool> parport_ready;

/// Opens the port if it is not open yet, and tells whether it is. A fresh port is set to receive.
bool nvr_parport_ok();

/// `address` is the port's own for the data register, one more for status and two more for control.
/// A read that fails gives 0.
std::uint8_t nvr_parport_read(int address);
void nvr_parport_write(std::uint8_t byte, int address);

/// Reads par_qmk, opens its port and sets `parport_ready`, which it returns.
bool prepare_parport();

/// Sets the PTT line (pin 14) under LOCK_PARPORT. Does nothing unless `parport_ready`.
void parport_switch_tx_rx(bool transmit);

/// Pin 13 is low. False when the port is not ready, is the USB2LPT, or cannot be read.
bool parport_hand_key_down();

} // namespace nivora
