#pragma once

// Calibration of the receiver's filter response and I/Q balance, as the rest of the program sees it.
namespace nivora {

/// Offers the calibration steps and runs one. Main-menu thread; the caller frees the receive buffers.
void calibration_menu();

/// Serves one key for the keyboard command thread while run_kind is RUN_IQ_CALIBRATION, RUN_PULSE_ADJUSTMENT
/// or RUN_PULSE_COLLECTION, pausing the step's own thread meanwhile. False: the step is over and the
/// command thread is to end.
bool calibration_key(int key);

// Thread bodies.
void iqcal_collect_segments();    ///< THREAD_C_IQ
void filtercal_adjust_pulsegen(); ///< THREAD_C_IN
void filtercal_collect_pulses();  ///< THREAD_C_FI

} // namespace nivora
