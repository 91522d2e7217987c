/*
 * Connects the wideband threads, including one slot for each possible worker of the first FFT, and
 * the hooks for mouse wake-ups and the AFC's holdback.
 */
#include "app/wiring/wiring.h"
#include "core/screen/mouse.h"
#include "core/threads/slots.h"
#include "narrowband/afc/afc.h"
#include "streams/timf1.h"
#include "wideband/threads/wideband_threads.h"

#include <algorithm>
#include <utility>

namespace nivora {
namespace {

// Each worker number is a template constant, so its lambda captures nothing and can become a plain
// function pointer. Number 2 fills slot THREAD_F1B1 + 2 with a call of fft1_worker_thread(2), so
// the workers' slots must be consecutive.
template <int... WORKERS>
void connect_workers(std::integer_sequence<int, WORKERS...>) {
    (thread_entry[THREAD_F1B1 + WORKERS].connect([] { fft1_worker_thread(WORKERS); }), ...);
}

} // namespace

void wire_wideband() {
    thread_entry[THREAD_WDSP].connect(wideband_dsp);
    thread_entry[THREAD_F1C1].connect(fft1_post_thread);
    thread_entry[THREAD_TF2].connect(timf2_thread);
    thread_entry[THREAD_FFT2].connect(fft2_thread);
    connect_workers(std::make_integer_sequence<int, MAX_FFT1_WORKERS>());
    wideband_mouse_wake.connect(wake_for_waiting_input);
    // Both values are read at each call and the larger wins: 3 and 5 give 5.
    afc_holdback.connect([] { return std::max<int>(afc_delay, afc_latency); });
}

} // namespace nivora
