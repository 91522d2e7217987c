#pragma once

#include "core/base/shared.h"
#include "core/params/run_state.h"

// The transmitter as a mode run sees it: init_cwproc or init_ssbproc, start THREAD_TXDA and THREAD_TXAD,
// and in the end stop both threads and close_transmitter.
namespace nivora {

/// The operator's switch: the TX window, or F3 on the set-up screens. Every run begins with it off.
inline Shared<bool> tx_output_on;

/// FM, AM and the test modes have none, so `tx_active` stays clear in them.
bool mode_has_transmitter(RxMode mode);

// These open both TX streams and build the chain. A failure is reported with nvrerr.
void init_cwproc();
void init_ssbproc();

void tx_input_thread();
void tx_output_thread();

/// Unkeys, closes both streams and EV_TXDA_TICK, and frees the chain. Harmless when nothing is open.
void close_transmitter();

/// Silences what is queued and switches the station to receive, whatever state it is believed to be in.
/// Any thread may call it, also with `kill_all_flag` set; it does not wait long for a lock.
void unkey_transmitter();

} // namespace nivora
