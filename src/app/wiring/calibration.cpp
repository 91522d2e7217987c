/*
 * Assigns the functions that collect and adjust calibration data to the three calibration thread
 * slots.
 */
#include "app/wiring/wiring.h"

#include "app/calibration/calibration.h"
#include "core/threads/slots.h"

namespace nivora {

void wire_calibration() {
    thread_entry[THREAD_C_IQ].connect(iqcal_collect_segments);
    thread_entry[THREAD_C_IN].connect(filtercal_adjust_pulsegen);
    thread_entry[THREAD_C_FI].connect(filtercal_collect_pulses);
}

} // namespace nivora
