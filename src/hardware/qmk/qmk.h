#pragma once

#include "core/base/shared.h"
#include "core/params/fg.h"
#include "hardware/qmk/qmk_parms.h"

// The QMK converter units, whose select registers are clocked bit by bit over the parallel port.
namespace nivora {

/// Non-zero while commands wait or one is being clocked out.
inline Shared<int> qmk_state;

/// Forgets what the units hold, so that the next frequency sets them all.
void init_qmk_units();

// These move `fg` or `tg` to what the units can do, and queue the commands.
void set_qmk_frequency();
void set_qmk_gain();
void set_qmk_tx_frequency();

/// One step of the serial protocol. The polling thread calls it every 3 ms while `qmk_state` is non-zero.
void qmk_clock();

void qmk_setup();
void parport_test();

/// The body of THREAD_TUNE in the ANALOG HARDWARE TUNE mode.
void qmk_alignment();

/// Input bytes that the alignment measures at each step. The mode run sets it.
inline int qmk_alignment_bytes = 0;

/// The keys of that mode, on the command thread: A to D choose the unit, '+' and '-' shift the plot by 1 dB.
void qmk_alignment_key(int key);

} // namespace nivora
