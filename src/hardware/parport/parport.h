#pragma once

#include "core/base/shared.h"
#include "core/platform/parallel_port.h"

// The parallel port that `qmk_parms` names: a real one, or the USB2LPT adapter. It carries the commands to
// the QMK units, the PTT line and the hand key. Every access is made under LOCK_PARPORT.
namespace nivora {

inline constexpr int USB2LPT_ADDRESS = 16;

/// The port is open and its lines may be used. Written by prepare_parport.
inline Shared<bool> parport_ready;

/// Opens the port if it is not open yet, and tells whether it is.
bool nvr_parport_ok();

/// Takes `port` as the one at the address in `qmk_parms`, and sets it to receive.
void attach_parport(std::unique_ptr<ParallelPort> port);

/// `address` is the port's own for the data register, one more for status and two more for control.
/// A read that fails gives 0.
std::uint8_t nvr_parport_read(int address);
void nvr_parport_write(std::uint8_t byte, int address);

/// Reads par_qmk, opens its port and sets `parport_ready`, which it returns.
bool prepare_parport();

// The lines to the QMK units.
inline constexpr int QMK_CLOCK_LOW = 0x01; ///< control register, pin 1
inline constexpr int QMK_DATA_LOW = 0x08;  ///< control register, pin 17

void parport_select_unit(int address);
/// Writes the control register, except for its PTT bit.
void parport_set_control(int lines);
int parport_status();
/// The bit of "Parport pin" in the status register.
int parport_acknowledge_mask();
/// A unit answers with the opposite of the level that it has clocked in.
bool parport_acknowledges(bool bit);

/// Sets the PTT line, pin 14. Does nothing unless `parport_ready`.
void parport_switch_tx_rx(bool transmit);

/// Sets an open port to receive, even while another thread is stuck with the lock.
void parport_force_receive();

/// Pin 13 is low. False when the port is not ready, is the USB2LPT, or cannot be read.
bool parport_hand_key_down();

} // namespace nivora
